// The flexible-PCB setting panel. Invariants: the controller's fields follow the controls at once
// (so the previews and the trial use what is shown), and nothing reaches the object's parameters
// before OK; isIgnoreChange_ is set while the panel itself puts values into the controls, so that
// no preview runs for it; the magnifier timer lives exactly as long as the modal run, and the
// controller's image and kept FFT candidates are dropped when the run ends.
#include "checks/measure/panels/flexi_panel.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/live_view_step.h"
#include "checks/measure/flexi_fft.h"
#include "checks/measure/flexi_pattern.h"
#include "inspection/view_zoom.h"
#include "machine/controller_flags.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::measure {

namespace {

// The modal run fires the run loop's timers this often, so that the magnifier keeps its pace.
constexpr int kFlexiIdleMillis = 33;
// The keys that, held with Cancel, toggle the debug view.
constexpr int kFlexiKeyJ = 38;
constexpr int kFlexiKeyL = 37;
// The trial's modes are the controller's test flags: a check shown, the FFT stage alone, and with
// it the transformed picture while the debug view is on.
constexpr int kFlexiModeCheck = kFlexiTestShow;
constexpr int kFlexiModeFFT = kFlexiTestFFTOnly;
constexpr int kFlexiModeDebugImage = kFlexiTestFFTImage;

// One row describes one number box. The key does triple duty: it names the entry in record_, is
// the box's object name, by which showRecord finds the entry again, and is the label's key for
// localisation. A new row also needs an entry in open_FlexiPCB_Win and a case in myAction.
struct FlexiNumber {
    SInt32 tag;
    const char* key;
    double lo, hi, step;
    int decimals;
};
constexpr FlexiNumber kFlexiNumbers[] = {
    {kFlexiTagIntegralW, kFlexiIntegralWKey, 1, 255, 1, 0},
    {kFlexiTagIntegralH, kFlexiIntegralHKey, 1, 255, 1, 0},
    {kFlexiTagContrast, kFlexiContrastKey, 0, 4, 0.1, 2},
    {kFlexiTagBlack, kFlexiBlackKey, -50, 50, 1, 0},
    {kFlexiTagWhite, kFlexiWhiteKey, -50, 50, 1, 0},
    {kFlexiTagBlackEx, kFlexiBlackExKey, 0, 100, 1, 0},
};

struct FlexiButton {
    SInt32 tag;
    const char* title;
};
constexpr FlexiButton kFlexiButtons[] = {
    {kFlexiTagTest, "Test"}, {kFlexiTagCancel, "Cancel"}, {kFlexiTagOK, "OK"}};

// A text of the panel, localised from its own table (the text itself is the key and the fallback).
QString flexiText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kFlexiStringTable).value_or(key));
}

// Rounds to the nearest whole number, halves away from zero (2.5 gives 3, -2.5 gives -3), so a
// double lying just below a whole number is not cut down to the one before.
int flexiNearest(double v) {
    return int(std::lround(v));
}

// The object's stamp when it exists.
OBJ** flexiStampOf(OBJ** o) {
    return (**o).stampNo != 0 ? getShapeObj2((**o).stampNo) : nullptr;
}

// Each value is clamped to its field's range before it is narrowed; a black offset of 200 is
// stored as 127, where a bare conversion would wrap it to -56. The contrast is not among the
// stored values. The same function serves the object and its stamp, which keeps the two alike.
void flexiWriteParams(OBJ** to, const FlexiPCB& k) {
    obj::set<SInt8>(to, kObjFlexiBlack, SInt8(std::clamp(k.aAddBlack, -128, 127)));
    obj::set<SInt8>(to, kObjFlexiWhite, SInt8(std::clamp(k.aAddWhite, -128, 127)));
    obj::set<SInt16>(to, kObjFlexiIntegralW, SInt16(std::clamp(k.integralW, -32768, 32767)));
    obj::set<SInt16>(to, kObjFlexiIntegralH, SInt16(std::clamp(k.integralH, -32768, 32767)));
    obj::set<UInt8>(to, kObjFlexiBlackEx, UInt8(std::clamp(k.aBlackEx, 0, 255)));
}

// The mouse in the main window's coordinates.
Point flexiMainWindowMouse() {
    // GetMouse answers in the local coordinates of the current port, so the main window's port has
    // to be current for this call.
    const q7n::qd::SavedPort saved(gMainWin ? GetWindowPort(gMainWin) : nullptr,
                                   q7n::qd::IfNoneWasCurrent::leaveAsIs);
    Point mouse{};
    GetMouse(&mouse);
    return mouse;
}

// The main window's pixels of the patch, as shown there.
QImage flexiMainWindowPatch(const Rect& patch) {
    // Copies the patch into a 32-bit offscreen world and from there, pixel by pixel, into an image
    // that owns its data. A null image means no main window or no world; timerJob then clears the
    // magnifier.
    CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr;
    if (!port) return {};
    const Rect size{0, 0, short(patch.bottom - patch.top), short(patch.right - patch.left)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &size, nullptr, nullptr, 0) != noErr || !world) return {};
    CopyBits(reinterpret_cast<const BitMap*>(*GetPortPixMap(port)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), &patch, &size, srcCopy, nullptr);
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    // Rows are stepped by the world's own row length, which may be longer than 4 bytes times the
    // width.
    const long rowBytes = long(QDGetPixRowBytes(pm));
    QImage image(size.right, size.bottom, QImage::Format_RGB32);
    for (int y = 0; y < size.bottom; ++y)
        for (int x = 0; x < size.right; ++x) {
            // Byte 0 of a 32-bit pixel holds no colour; red, green and blue follow in bytes 1 to
            // 3.
            const UInt8* p = base + y * rowBytes + x * 4;
            image.setPixel(x, y, qRgb(p[1], p[2], p[3]));
        }
    DisposeGWorld(world);
    return image;
}

} // namespace

FlexiPCBPanel::FlexiPCBPanel() : FlexiPCBPanel(QApplication::instance() != nullptr) {}

// Without a window the panel still exists, but _window and _imageView stay null, open_FlexiPCB_Win
// answers 0 and showRecord does nothing.
FlexiPCBPanel::FlexiPCBPanel(bool canMakeWindow) {
    if (canMakeWindow)
        build();
    else
        DebugPrintfWithTime("failed to load FlexiPCB nib");
}

FlexiPCBPanel::~FlexiPCBPanel() {
    // The timer's callback holds this panel's pointer, so it must not be able to fire once the
    // panel is gone.
    if (magnifierTimer_) runloop::RunLoop::main().invalidate(magnifierTimer_);
    delete _window;
}

void FlexiPCBPanel::build() {
    auto* w = new ui::CloseBoxDialog();
    _window = w;
    w->setObjectName(QStringLiteral("FlexiPCB"));
    w->setWindowTitle(flexiText("FlexiPCB"));
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The close box ends the run with code 2, as Cancel does, but without looking at the debug
    // keys.
    w->closeBox = [this] { windowShouldClose(); };
    auto* layout = new QVBoxLayout(w);
    auto* top = new QHBoxLayout;
    auto* form = new QFormLayout;
    for (const FlexiNumber& n : kFlexiNumbers) {
        auto* box = new QDoubleSpinBox(w);
        box->setProperty("tag", n.tag);
        box->setObjectName(QString::fromLatin1(n.key));
        box->setDecimals(n.decimals);
        box->setRange(n.lo, n.hi);
        box->setSingleStep(n.step);
        // Reports a typed value only when the entry is finished: typing 120 runs one preview, not
        // further ones for 1 and 12.
        box->setKeyboardTracking(false);
        form->addRow(flexiText(n.key), box);
        // The table row is captured by value, and its key points to a constant, so the handler
        // does not depend on the loop variable.
        QObject::connect(box, &QDoubleSpinBox::valueChanged, w, [this, n](double v) {
            if (isIgnoreChange_) return;
            // The record has to be updated first, because myAction takes the new value from
            // record_ and not from the box.
            record_[n.key] = plist::Value(v);
            myAction(n.tag);
        });
    }
    top->addLayout(form);
    _imageView = new QLabel(w);
    _imageView->setObjectName(QStringLiteral("imageView"));
    // The label is four times the patch's side and scales its contents, so one screen pixel is
    // shown as a block of about 4 by 4.
    _imageView->setFixedSize(4 * kFlexiMagnifierSide, 4 * kFlexiMagnifierSide);
    _imageView->setScaledContents(true);
    top->addWidget(_imageView);
    layout->addLayout(top);
    auto* bottom = new QHBoxLayout;
    for (const FlexiButton& b : kFlexiButtons) {
        QPushButton* button = ui::taggedButton(w, b.tag, b.title);
        button->setText(flexiText(b.title));
        bottom->addWidget(button);
        const SInt32 tag = b.tag;
        QObject::connect(button, &QPushButton::clicked, w, [this, tag] { myAction(tag); });
    }
    layout->addLayout(bottom);
}

double FlexiPCBPanel::number(const char* key) const {
    return plist::numberIn(record_, key);
}

// A missing entry and one that is not a string both answer an empty text, which showRecord treats
// as a colour other than blue.
std::string FlexiPCBPanel::text(const char* key) const {
    const auto it = record_.find(key);
    if (it == record_.end() || !it->second.string()) return {};
    return *it->second.string();
}

// Carries record_ into the controls, matching each box to its entry by object name. Besides the
// value it sets whether the contrast and black-extension boxes can be used, and colours the two
// window sizes. It is called again after each batch of changes to record_ in open_FlexiPCB_Win.
void FlexiPCBPanel::showRecord() {
    if (!_window) return;
    isIgnoreChange_ = true;
    for (auto* box : _window->findChildren<QDoubleSpinBox*>()) {
        const std::string key = box->objectName().toStdString();
        box->setValue(number(key.c_str()));
        const int tag = box->property("tag").toInt();
        if (tag == kFlexiTagContrast) box->setEnabled(number(kFlexiContrastENKey) != 0);
        if (tag == kFlexiTagBlackEx) box->setEnabled(number(kFlexiBlackExENKey) != 0);
        const char* colourKey = tag == kFlexiTagIntegralW   ? kFlexiIntegralWColorKey
                                : tag == kFlexiTagIntegralH ? kFlexiIntegralHColorKey
                                                            : nullptr;
        if (colourKey) {
            QPalette palette = box->palette();
            palette.setColor(QPalette::Text, text(colourKey) == kFlexiColorBlue ? Qt::blue : Qt::black);
            box->setPalette(palette);
        }
    }
    isIgnoreChange_ = false;
}

bool FlexiPCBPanel::isWindowVisible() const {
    return _window && _window->isVisible();
}

bool FlexiPCBPanel::windowShouldClose() {
    endModal(2);
    return true;
}

// loop_ is null outside a modal run, so a late button or close event does nothing.
void FlexiPCBPanel::endModal(int code) {
    if (loop_) loop_->exit(code);
}

// A live-view refresh without the board view's hit object, then the object's picture from it.
void FlexiPCBPanel::refreshImage() {
    FlexiPCB* k = FlexiPCB::sharedController();
    if (!k || !k->obj) return;
    // The hit object is set aside only for the refresh and put back before the picture is taken;
    // the order matters, since takeObjectImage is to find the live view just drawn.
    OBJ** hit = gHitObj;
    gHitObj = nullptr;
    doSGIdle();
    gHitObj = hit;
    k->takeObjectImage(k->obj);
}

// Answers 0 when the panel did not run, 1 after OK and 2 for any other end. A non-null loop_ means
// a run is in progress, and a second one would overwrite its record and controller values.
int FlexiPCBPanel::open_FlexiPCB_Win(OBJ** o) {
    FlexiPCB* k = FlexiPCB::sharedController();
    if (!_window || !k || !o || !*o || loop_) return 0;
    _imageView->clear();
    // A position the mouse will not have, so that the first timer tick counts as a movement and
    // fills the magnifier.
    lastMouse_ = Point{-32768, -32768};
    k->readParams(o);

    record_.clear();
    record_[kFlexiIntegralWKey] = plist::Value(double(k->integralW));
    record_[kFlexiIntegralHKey] = plist::Value(double(k->integralH));
    record_[kFlexiIntegralWColorKey] = plist::Value(std::string(kFlexiColorBlack));
    record_[kFlexiIntegralHColorKey] = plist::Value(std::string(kFlexiColorBlack));
    record_[kFlexiBlackKey] = plist::Value(double(k->aAddBlack));
    record_[kFlexiWhiteKey] = plist::Value(double(k->aAddWhite));
    record_[kFlexiContrastKey] = plist::Value(1.0);
    record_[kFlexiContrastENKey] = plist::Value(0.0);
    record_[kFlexiBlackExKey] = plist::Value(double(k->aBlackEx));
    record_[kFlexiBlackExENKey] = plist::Value(0.0);
    // Shows the stored values at once; the picture, the FFT stage and the pattern check follow
    // with the window already visible, and the second call shows what they changed.
    showRecord();
    _window->show();
    _window->raise();

    refreshImage();
    // The candidates are worked out once per run and kept for later use. Without a picture the
    // list is empty but still counts as present.
    if (!k->haveResultFFT) {
        k->resultFFT = k->myVim.b.data ? k->checkByFFT(k->myVim.b, false) : FlexiCandidates{};
        k->haveResultFFT = true;
    }
    // The black-extension box starts disabled and is opened only when at least one candidate is a
    // pair.
    if (std::any_of(k->resultFFT.begin(), k->resultFFT.end(),
                    [](const FlexiCandidate& c) { return c.item == flexi::kFlexiPair; }))
        record_[kFlexiBlackExENKey] = plist::Value(1.0);
    // A stamped object keeps the stamp's window: the stamp serves objects of other wiring too.
    if (!flexiStampOf(o) && k->myVim.b.data) {
        // A direction of 0 means no proposal, and the stored window sizes stay. Otherwise both
        // sizes are taken over, and the blue text marks the height for direction 1 and the width
        // for any other.
        const FlexiWindowProposal p = pattern_check(k->myVim.b);
        if (p.direction != 0) {
            // The controller is set here directly, since showRecord suppresses the change handlers
            // that would otherwise pass the new sizes on.
            k->integralW = p.integralW;
            k->integralH = p.integralH;
            record_[kFlexiIntegralWKey] = plist::Value(double(p.integralW));
            record_[kFlexiIntegralHKey] = plist::Value(double(p.integralH));
            record_[p.direction == 1 ? kFlexiIntegralHColorKey : kFlexiIntegralWColorKey] =
                plist::Value(std::string(kFlexiColorBlue));
        }
    }
    showRecord();

    magnifierTimer_ = runloop::RunLoop::main().addTimer(kFlexiMagnifierSeconds, kFlexiMagnifierSeconds, true,
                                                        [this] { timerJob(); });
    const int code = ui::runModalWindow(*_window, loop_, kFlexiIdleMillis);
    // Every code other than that of OK counts as a cancel, so no other way of ending the run can
    // store parameters.
    const int result = code == 1 ? 1 : 2;
    if (result == 1) {
        flexiWriteParams(o, *k);
        // The stamp gets the same values, so a stamped object and its stamp do not drift apart.
        if (OBJ** stamp = flexiStampOf(o)) flexiWriteParams(stamp, *k);
        ++upeddata;
    }
    k->resultFFT.clear();
    k->haveResultFFT = false;
    runloop::RunLoop::main().invalidate(magnifierTimer_);
    // A zero handle tells the destructor that no timer is left to invalidate.
    magnifierTimer_ = 0;
    _window->hide();
    k->myVim.reset();
    return result;
}

// The preview reads its offsets from the controller, so they are swapped in for the one drawing
// and put back afterwards. This lets a caller hide one class with kFlexiPreviewOff without losing
// the operator's setting.
void FlexiPCBPanel::preview(int displayMode, int blackFor, int whiteFor) {
    FlexiPCB* k = FlexiPCB::sharedController();
    if (!k) return;
    const int black = k->aAddBlack, white = k->aAddWhite;
    k->aAddBlack = blackFor;
    k->aAddWhite = whiteFor;
    k->AM_BGW(nullptr, displayMode);
    k->aAddBlack = black;
    k->aAddWhite = white;
}

// Common entry for buttons and number boxes. A number's case copies the value from record_ into
// the controller and draws the matching preview: the mean picture for window sizes and contrast,
// the classes for black, white and black extension.
void FlexiPCBPanel::myAction(SInt32 tag) {
    FlexiPCB* k = FlexiPCB::sharedController();
    if (!k) return;
    switch (tag) {
    case kFlexiTagOK:
        endModal(1);
        return;
    case kFlexiTagCancel: {
        const auto& keys = input::inputState();
        // Toggled before the run ends; it is a global setting, so it outlasts this panel.
        if (keys.keyDown(kFlexiKeyJ) && keys.keyDown(kFlexiKeyL)) gFlexiDebugView = !gFlexiDebugView;
        endModal(2);
        return;
    }
    case 0:
    case kFlexiTagTest: {
        // Option selects the FFT stage alone, and Command adds the transformed picture only
        // together with Option; Command by itself leaves the normal check.
        int mode = kFlexiModeCheck;
        if (checkKey(kKeyMaskOption))
            mode = kFlexiModeFFT | (checkKey(kKeyMaskCommand) ? kFlexiModeDebugImage : 0);
        // Candidates kept from the earlier picture must go before a new one is taken, or the test
        // could work with results that do not belong to it.
        k->resultFFT.clear();
        k->haveResultFFT = false;
        refreshImage();
        FlexiCandidates found = k->test(mode);
        OBJ** o = k->obj;
        // Only the full check leaves a result on the object; the FFT modes are for viewing and
        // change neither its mark nor its NG points.
        if (mode == kFlexiModeCheck && o && *o) {
            (**o).inspected = 1;
            FlexiPCB::setNGPoints(found, o);
        }
        return;
    }
    case kFlexiTagIntegralW:
        k->integralW = flexiNearest(number(kFlexiIntegralWKey));
        preview(kFlexiPreviewMean, k->aAddBlack, k->aAddWhite);
        return;
    case kFlexiTagIntegralH:
        k->integralH = flexiNearest(number(kFlexiIntegralHKey));
        preview(kFlexiPreviewMean, k->aAddBlack, k->aAddWhite);
        return;
    case kFlexiTagContrast:
        k->aContrast = float(number(kFlexiContrastKey));
        preview(kFlexiPreviewMean, k->aAddBlack, k->aAddWhite);
        return;
    case kFlexiTagBlack:
        k->aAddBlack = flexiNearest(number(kFlexiBlackKey));
        // White is switched off for this drawing so that the effect of the black offset is seen
        // alone; the white case below does the reverse.
        preview(kFlexiPreviewClasses, k->aAddBlack, kFlexiPreviewOff);
        return;
    case kFlexiTagWhite:
        k->aAddWhite = flexiNearest(number(kFlexiWhiteKey));
        preview(kFlexiPreviewClasses, kFlexiPreviewOff, k->aAddWhite);
        return;
    case kFlexiTagBlackEx:
        k->aBlackEx = flexiNearest(number(kFlexiBlackExKey));
        preview(kFlexiPreviewClasses, k->aAddBlack, k->aAddWhite);
        return;
    default:
        return;
    }
}

void FlexiPCBPanel::timerJob() {
    FlexiPCB* k = FlexiPCB::sharedController();
    if (!_imageView || !k) return;
    const Point mouse = flexiMainWindowMouse();
    // The magnifier is redrawn only when the mouse has moved, so a change of the picture under a
    // resting mouse is not followed.
    if (mouse.h == lastMouse_.h && mouse.v == lastMouse_.v) return;
    lastMouse_ = mouse;
    Rect field = inspection::viewZoomState().tvRect;
    InsetRect(&field, 2, 2);
    OBJ** o = k->obj;
    const Rect shown = o && *o ? (**o).viewRect : Rect{0, 0, 0, 0};
    // The mouse must be inside both the field, less a border of 2 pixels, and the object's
    // rectangle. Without an object that rectangle is empty and contains no point, so the magnifier
    // is cleared.
    if (!PtInRect(mouse, &field) || !PtInRect(mouse, &shown)) {
        _imageView->clear();
        return;
    }
    const short half = kFlexiMagnifierSide / 2;
    // Rect lists top, left, bottom, right, hence v before h. With a half side of 16, a mouse at h
    // 200, v 100 gives top 84, left 184, bottom 116 and right 216.
    const Rect patch{short(mouse.v - half), short(mouse.h - half), short(mouse.v + half),
                     short(mouse.h + half)};
    const QImage image = flexiMainWindowPatch(patch);
    if (image.isNull())
        _imageView->clear();
    else
        _imageView->setPixmap(QPixmap::fromImage(image));
}

} // namespace q7n::measure

short Open_FlexiPCB_Win(OBJ** obj) {
    using q7n::measure::FlexiPCBPanel;
    // With this flag set the panel is not opened, and the caller gets the same 0 as for a missing
    // panel or object.
    if (gMMCBIs198_RGB) return 0;
    FlexiPCBPanel* panel = FlexiPCBPanel::defaultObject();
    return short(panel ? panel->open_FlexiPCB_Win(obj) : 0);
}
