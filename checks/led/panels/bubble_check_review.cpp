// The LED check window's stored-picture review (tab "1"): showing one stored picture as stored or
// evaluated against the reference, and the only-NG analysis that narrows the slider. The list,
// the slider's position and the evaluation itself are the LED checks' (led_review.h); this file
// shows their answers.
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSlider>

#include <algorithm>

#include "checks/led/led_dust.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_review.h"
#include "checks/led/led_settings.h"
#include "checks/led/panels/bubble_check_window.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::led {
namespace {

// A buffer of A, R, G, B bytes as the toolkit's picture.
QImage imageOf(const vImage_Buffer& b) {
    QImage image(int(b.width), int(b.height), QImage::Format_ARGB32);
    for (std::size_t y = 0; y < b.height; ++y) {
        const auto* s = static_cast<const UInt8*>(b.data) + y * b.rowBytes;
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::size_t x = 0; x < b.width; ++x)
            d[x] = qRgba(s[4 * x + 1], s[4 * x + 2], s[4 * x + 3], s[4 * x]);
    }
    return image;
}

void show(QLabel* view, const vImage_Buffer& b) {
    if (!view) return;
    if (!b.data)
        view->clear();
    else
        view->setPixmap(QPixmap::fromImage(imageOf(b)));
}

// Blends green at half opacity into one pixel of the buffer (outside it nothing).
void greenHalf(vImage_Buffer& b, int x, int y) {
    if (x < 0 || y < 0 || std::size_t(x) >= b.width || std::size_t(y) >= b.height) return;
    UInt8* p = static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + 4 * std::size_t(x);
    p[1] = UInt8(p[1] / 2), p[2] = UInt8((p[2] + 255) / 2), p[3] = UInt8(p[3] / 2);
}

// The terminal rectangles of the object, each grown by 3 on every side, framed in half-opaque
// green (the four-corner-terminal variant's look at the stored picture).
void frameTerminals(OBJ** o, vImage_Buffer& b) {
    for (int k = 0; k < 4; ++k) {
        Rect r = obj::get<Rect>(o, kObjLedTerminals + std::size_t(k) * sizeof(Rect));
        if (r.right <= r.left || r.bottom <= r.top) continue;
        r = Rect{short(r.top - 3), short(r.left - 3), short(r.bottom + 3), short(r.right + 3)};
        for (int x = r.left; x < r.right; ++x) greenHalf(b, x, r.top), greenHalf(b, x, r.bottom - 1);
        for (int y = r.top + 1; y < r.bottom - 1; ++y) greenHalf(b, r.left, y), greenHalf(b, r.right - 1, y);
    }
}

// The picture slider over a list of count entries. The toolkit's slider cannot reach below its
// minimum 0, so an empty list keeps 0 there; the tick marks are its count.
void coverList(QSlider* slider, std::size_t count) {
    if (!slider) return;
    const ReviewSliderRange range = reviewSliderRange(count);
    slider->setRange(0, std::max(0, range.maximum));
    slider->setProperty("numberOfTickMarks", range.tickMarks);
    slider->setTickPosition(range.tickMarks > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
}

} // namespace

void BubbleCheckVuzo::sliderAction() {
    const ReviewList& list = currentReviewList(pathList, detect_pathList);
    const int i = reviewIndex(_slider ? _slider->value() : 0);
    if (i < 0 || std::size_t(i) >= list.size()) {
        if (_imageView) _imageView->clear();
        return;
    }
    if (_viewItem == 0) {
        if (checkKey(kKeyMaskShift) && averageVim.data) {
            show(_imageView, averageVim);
            return;
        }
        OwnedVimageBuffer picture;
        if (decodeStoredPicture(list[std::size_t(i)], &picture.b) != StoredPicture::decoded) {
            if (_imageView) _imageView->clear();
            return;
        }
        if (checkKey(kKeyMaskOption) && (gLEDItem & 0x2)) frameTerminals(list[std::size_t(i)], picture.b);
        show(_imageView, picture.b);
        return;
    }
    if (_viewItem == 1 || _viewItem == 2) {
        _exDotsMinRejectCountW = 0;
        _exDotsMinRejectCountB = 0;
        detect_difference(list, i);
        if (_exDotMinCountStr2W) _exDotMinCountStr2W->setText(QString::number(_exDotsMinRejectCountW));
        if (_exDotMinCountStr2B) _exDotMinCountStr2B->setText(QString::number(_exDotsMinRejectCountB));
        return;
    }
    if (_exDotMinCountStr2W) _exDotMinCountStr2W->clear();
    if (_exDotMinCountStr2B) _exDotMinCountStr2B->clear();
}

void BubbleCheckVuzo::sliderActionWithObjHandle() {
    const int at = reviewPosition(currentReviewList(pathList, detect_pathList), targetOh);
    if (at >= 0 && _slider) _slider->setValue(at);
    sliderAction();
}

SInt32 BubbleCheckVuzo::detect_difference(const std::vector<OBJ**>& list, SInt32 index) {
    if (index < 0 || std::size_t(index) >= list.size()) return 0;
    ReviewBuffers reference{averageVim, edgeMaskVim, ledAreaVim, ledBaseAreaVim, ledAreaVim_Rect};
    ReviewSettings settings;
    settings.viewItem = _viewItem;
    settings.detectLevel = _detectLevel;
    settings.exDotsLevel = _exDotsLevel;
    settings.dust = dustFindParam;
    settings.terminalTabShown = selectedTabIdentifier() == QLatin1String("3");
    OwnedVimageBuffer shown;
    const SInt32 n = q7n::led::detect_difference(
        list[std::size_t(index)], reference, settings, &shown.b,
        [this](int item) { setTerminalResult(checkTerminal_valueCopy, checkTerminal_NGCopy, item); });
    // The evaluation works on the window's own dust settings, as the batch does on an object's.
    dustFindParam = settings.dust;
    if (shown.b.data) show(_imageView, shown.b);
    return n;
}

void BubbleCheckVuzo::onlyNGAction() {
    detect_pathList.clear();
    if (_onlyNG && _onlyNG->isChecked()) {
        detect_pathList = onlyNGAnalysis(
            pathList, [this](std::size_t i) { return detect_difference(pathList, SInt32(i)); });
        coverList(_slider, detect_pathList.size());
    } else {
        coverList(_slider, pathList.size());
    }
    if (_slider) _slider->setValue(0);
    sliderActionWithObjHandle();
}

} // namespace q7n::led
