// The chip editor's image experiments on its own images: reset, electrode search, clustering,
// equalisation, colour painting and the lighting choice. They change no stored data: each works
// on a copy and shows it in a layer, and only the lighting choice keeps its image (per world).
#include "checks/chip/panels/chip_parts.h"

#include <QComboBox>
#include <QSpinBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_param.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/point_ops.h"

namespace q7n::chip {

namespace {

// Radius 3 of the paint's blur.
constexpr int kPaintBlurSize = 7;
// A pixel within this squared distance of the mean in each channel is painted.
constexpr int kPaintNear = 32 * 32;
// The difference image of world 4, and its gamma.
constexpr int kDifferenceWorld = 4;
constexpr double kDifferenceGamma = 0.75;

// The world of a lighting pop-up item: item 1 is world 9, every other its own number.
int worldOfLightingItem(int item) {
    return item == 1 ? 9 : item;
}

UInt8* pixelAt(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + y * long(b.rowBytes) + 4 * x;
}

// The image of the world, or the sample image when there is none (null data when neither).
void worldOrSample(ChipParts& editor, int world, vImage_Buffer* out) {
    *out = {};
    if (!editor.myOh) return;
    if (GetTargetVimage(editor.myOh, short(world), out) && out->data) return;
    editor.copyVimage(out);
}

// The pixel rectangle of a layer path (image coordinates, origin at the bottom left) clipped to
// the image.
struct PixelBox {
    long left = 0, top = 0, right = 0, bottom = 0;
};
PixelBox pixelBoxOf(const QRectF& r, const vImage_Buffer& b) {
    const long h = long(b.height), w = long(b.width);
    PixelBox box{long(r.left()), h - long(r.top() + r.height()), long(r.left() + r.width()),
                 h - long(r.top())};
    box.left = std::clamp(box.left, 0L, w);
    box.right = std::clamp(box.right, 0L, w);
    box.top = std::clamp(box.top, 0L, h);
    box.bottom = std::clamp(box.bottom, 0L, h);
    return box;
}

} // namespace

bool ChipParts::copyVimage(vImage_Buffer* buffer) {
    return buffer && duplicateVimage(vimage, buffer);
}

bool ChipParts::copyEachVim(vImage_Buffer* buffer, int kindOfWorld) {
    if (!buffer || kindOfWorld < 0 || kindOfWorld >= int(std::size(eachVim))) return false;
    return duplicateVimage(eachVim[kindOfWorld], buffer);
}

void ChipParts::Reset() {
    for (DrawImageView* layer : subviews)
        if (layer) layer->clear();
    drawSamplingInfo0(myOh);
}

void ChipParts::FindPole() {
    if (!myOh) return;
    vImage_Buffer image{};
    if (!GetTargetVimage(myOh, 1, &image) || !image.data) return;
    makeChipParam(myOh, &image, &chipParam);
    setMy(myOh);
    if (paintView() != 0) setImageToSubView(&image, 0);
    freeVimage(&image);
}

void ChipParts::Simple() {
    vImage_Buffer image{};
    worldOrSample(*this, worldOfLightingItem(mLightingButton ? mLightingButton->currentIndex() : 0), &image);
    if (!image.data) return;
    const auto start = std::chrono::steady_clock::now();
    cvClustering(&image, 2);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%f\n", took.count());
    setImageToSubView(&image, 1);
    freeVimage(&image);
}

void ChipParts::Equalization() {
    vImage_Buffer image{};
    if (!copyVimage(&image)) return;
    vImage_Equalization(&image, 255, 0);
    ContrastStretch(&image);
    setImageToSubView(&image, 1);
    freeVimage(&image);
}

void ChipParts::Paint() {
    if (!subviews[2]) return;
    vImage_Buffer image{};
    worldOrSample(*this, worldOfLightingItem(mLightingButton ? mLightingButton->currentIndex() : 0), &image);
    if (!image.data) return;
    vImageBlur(&image, kPaintBlurSize);
    vImage_Buffer painted{};
    if (!duplicateVimage(image, &painted)) {
        freeVimage(&image);
        return;
    }
    for (const ChipPath& path : subviews[2]->pathList) {
        const PixelBox box = pixelBoxOf(path.rect, image);
        const long n = (box.right - box.left) * (box.bottom - box.top);
        if (n <= 0) continue;
        long sum[3] = {};
        for (long y = box.top; y < box.bottom; ++y)
            for (long x = box.left; x < box.right; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += pixelAt(image, x, y)[1 + c];
        const long mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
        for (long y = box.top; y < box.bottom; ++y) {
            for (long x = box.left; x < box.right; ++x) {
                const UInt8* s = pixelAt(image, x, y);
                bool near = true;
                for (int c = 0; c < 3; ++c) {
                    const long d = long(s[1 + c]) - mean[c];
                    near = near && d * d <= kPaintNear;
                }
                if (!near) continue;
                UInt8* t = pixelAt(painted, x, y);
                t[1] = 0;
                t[2] = 255;
                t[3] = 0;
            }
        }
    }
    setImageToSubView(&painted, 1);
    freeVimage(&painted);
    freeVimage(&image);
}

void ChipParts::Lighting(QObject* sender) {
    if (!myOh) return;
    int world = worldOfLightingItem(mLightingButton ? mLightingButton->currentIndex() : 0);
    auto* stepper = qobject_cast<QSpinBox*>(sender);
    if (stepper) world = stepper->value();
    vImage_Buffer image{};
    if (world == kDifferenceWorld) {
        vImage_Buffer nine{}, two{};
        if (GetTargetVimage(myOh, 9, &nine) && nine.data && GetTargetVimage(myOh, 2, &two) && two.data &&
            nine.width == two.width && nine.height == two.height) {
            for (vImagePixelCount y = 0; y < nine.height; ++y)
                for (vImagePixelCount x = 0; x < nine.width; ++x) {
                    UInt8* a = pixelAt(nine, long(x), long(y));
                    const UInt8* b = pixelAt(two, long(x), long(y));
                    for (int c = 1; c < 4; ++c) a[c] = UInt8(std::max(0, int(a[c]) - int(b[c])));
                }
            vImage_Gamma(&nine, kDifferenceGamma);
            image = nine;
            nine = {};
        }
        freeVimage(&nine);
        freeVimage(&two);
    } else {
        GetTargetVimage(myOh, short(world), &image);
    }
    if (image.data) {
        if (stepper) {
            freeVimage(&vimage);
            duplicateVimage(image, &vimage);
        }
        setImageToSubView(&image, 1);
        if (world >= 0 && world < int(std::size(eachVim))) {
            freeVimage(&eachVim[world]);
            eachVim[world] = image;
        } else {
            freeVimage(&image);
        }
    }
    SwitchWorld(UInt8(world));
    doSGIdleIdle();
    drawSamplingInfo0(myOh);
}

} // namespace q7n::chip
