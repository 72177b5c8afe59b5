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
#include "checks/chip/chip_pole_images.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/point_ops.h"

namespace q7n::chip {

namespace {

// Radius 3 of the paint's blur.
constexpr int kPaintBlurSize = 7;
// The difference image of world 4, and its gamma.
constexpr int kDifferenceWorld = 4;
constexpr double kDifferenceGamma = 0.75;

int selectedWorld(const QComboBox* lighting) {
    return chipWorldOfLightingItem(lighting ? lighting->currentIndex() : 0);
}

// The image of the world, or the sample image when there is none (null data when neither).
void worldOrSample(ChipParts& editor, int world, vImage_Buffer* out) {
    *out = {};
    if (!editor.myOh) return;
    if (GetTargetVimage(editor.myOh, short(world), out) && out->data) return;
    editor.copyVimage(out);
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
    worldOrSample(*this, selectedWorld(mLightingButton), &image);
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
    worldOrSample(*this, selectedWorld(mLightingButton), &image);
    if (!image.data) return;
    vImageBlur(&image, kPaintBlurSize);
    vImage_Buffer painted{};
    if (!duplicateVimage(image, &painted)) {
        freeVimage(&image);
        return;
    }
    // Layer paths are in image coordinates with the origin at the bottom left.
    const long h = long(image.height);
    for (const ChipPath& path : subviews[2]->pathList) {
        const QRectF& r = path.rect;
        paintNearMeanColour(image, &painted, long(r.left()), h - long(r.top() + r.height()),
                            long(r.left() + r.width()), h - long(r.top()));
    }
    setImageToSubView(&painted, 1);
    freeVimage(&painted);
    freeVimage(&image);
}

void ChipParts::Lighting(QObject* sender) {
    if (!myOh) return;
    int world = selectedWorld(mLightingButton);
    auto* stepper = qobject_cast<QSpinBox*>(sender);
    if (stepper) world = stepper->value();
    vImage_Buffer image{};
    if (world == kDifferenceWorld) {
        vImage_Buffer two{};
        const bool both = GetTargetVimage(myOh, 9, &image) && image.data && GetTargetVimage(myOh, 2, &two);
        if (!both || !chipWorldDifference(&image, two, kDifferenceGamma)) freeVimage(&image);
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
