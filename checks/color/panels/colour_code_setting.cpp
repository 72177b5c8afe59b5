// The colour-code settings panel. Invariants: myoh_ is the object of the running opening (null
// between openings); observer_ is registered exactly while an opening runs; the preview's buffers
// are made and freed within one notification.
#include "checks/color/panels/colour_code_setting.h"

#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/color/colour_code_hist.h"
#include "checks/color/panels/lighting_selection.h"
#include "checks/color/spuit_color.h"
#include "checks/color/spuit_tool.h"
#include "checks/color/view_layer.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/integral_search.h"
#include "checks/matching/open_cv_utility.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/snapshot_files.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/tm_utility.h"

namespace q7n::color {

namespace {

constexpr int kCodeIdleMillis = 100;
constexpr int kCodeLightingKinds = 6; // "None" .. "Light_Side+DOAL."
constexpr int kCodePipetteOptions = 29;
constexpr int kCodePreviewLayer = 2;
constexpr double kCodeFrameWidth = 2;
constexpr const char* kCodeViewNames[3] = {"Hue", "Saturation", "Lightness"};

// Reduces the object's zoom flag to 0 or 1, the form in which both the histograms and the preview
// pass it to GetTargetWorld, so both read the same image of the object.
UInt8 codeZoomOf(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

// A 32-bit buffer that frees its block with the holder.
struct CodeBuffer {
    // Starts with a null data pointer, so a copy that fails before allocating leaves the
    // destructor nothing to free. Copying is deleted because two holders of one block would free
    // it twice.
    vImage_Buffer b{};
    CodeBuffer() = default;
    CodeBuffer(const CodeBuffer&) = delete;
    CodeBuffer& operator=(const CodeBuffer&) = delete;
    ~CodeBuffer() { std::free(b.data); }
};

// A missing key and a value that is not a number both read as 0, so a caller cannot tell them from
// a stored 0.
std::int64_t codeNumber(const plist::Value& info, const char* key) {
    const plist::Value* v = info.find(key);
    return v && v->number() ? std::int64_t(*v->number()) : 0;
}

// Frames a window rectangle in layer 2 of the live view.
void frameInPreviewLayer(Rect view) {
    CGContextRef c = getCGImageContext(kCodePreviewLayer);
    if (!c) return;
    const Rect tv = ::tvRect;
    const float height = float(CGBitmapContextGetHeight(c));
    CGContextSetRGBStrokeColor(c, 1, 0.5, 0, 1);
    CGContextSetLineWidth(c, kCodeFrameWidth);
    // Window coordinates grow downwards and the context's upwards, so the rectangle's bottom edge
    // becomes its y. With tv.top 20, a context height of 400 and a view from top 80 to bottom 120,
    // y is 400 - (120 - 20) = 300 and the frame reaches up to 340.
    CGContextStrokeRect(c, CGRectMake(float(view.left - tv.left), height - float(view.bottom - tv.top),
                                      float(view.right - view.left), float(view.bottom - view.top)));
    CGContextFlush(c);
    CGContextRelease(c);
    drawLayerItem(kCodePreviewLayer);
}

} // namespace

ColorCodeSetting::ColorCodeSetting() {
    // When the panel cannot be built, window_, lighting_ and the views all stay null, which is why
    // the other methods test them before use.
    if (ui::panelCanBeBuilt("ColorCodeSetting")) build();
}

ColorCodeSetting::~ColorCodeSetting() {
    // The observer's callback captures this, so it has to be gone before the object is.
    removeObserver();
    delete window_;
}

void ColorCodeSetting::build() {
    auto* w = new ui::CloseBoxDialog();
    window_ = w;
    w->setObjectName(QStringLiteral("ColorCodeSetting"));
    w->setWindowTitle(QStringLiteral("Color Code Setting"));
    w->closeBox = [this] { endModal(0); };
    auto* layout = new QVBoxLayout(w);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Lighting"), w));
    lighting_ = new QComboBox(w);
    lighting_->setProperty("tag", kColourCodeLighting);
    const LightingStringTransformer names;
    for (int kind = 0; kind < kCodeLightingKinds; ++kind)
        lighting_->addItem(QString::fromStdString(names.transformedValue(kind)));
    top->addWidget(lighting_);
    top->addStretch();
    top->addWidget(ui::taggedButton(w, kColourCodePipette, "Pipette"));
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        auto* view = new HistLevelView(w);
        view->setObjectName(QString::fromLatin1(kCodeViewNames[i]));
        // The views' own tags say which window a notification moved.
        view->setTag(i);
        views_[std::size_t(i)] = view;
        grid->addWidget(new QLabel(QString::fromLatin1(kCodeViewNames[i]), w), i, 0);
        grid->addWidget(view, i, 1);
    }
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kColourCodeCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kColourCodeOK, "OK"));
    layout->addLayout(buttons);

    // Runs after all the tagged buttons exist, since findChildren sees only those already made; a
    // button added below this loop would do nothing when clicked.
    for (auto* b : w->findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, w, [this, b] { myAction(ui::tagOf(b)); });
    // Qt also emits this signal when code changes the index. Without the showing_ test,
    // openEditor's preselection would act like a user's choice and switch the lighting a second
    // time.
    QObject::connect(lighting_, &QComboBox::currentIndexChanged, w, [this](int) {
        if (!showing_) myAction(kColourCodeLighting);
    });
    ui::TMUtility::localizeWindow(w, QString());
}

bool ColorCodeSetting::isWindowVisible() const {
    return window_ && window_->isVisible();
}

// ---- Opening and closing ------------------------------------------------------------------------

int ColorCodeSetting::openEditor(OBJ** obj, int) {
    // A set loop_ means an opening is still running; a nested one would overwrite myoh_ and clear
    // it under the outer one.
    if (!obj || !*obj || loop_) return 0;
    myoh_ = obj;
    // Read before the pop-up can write worldNo, as this copy is what a cancelled opening puts
    // back.
    const UInt8 keptKind = (**obj).worldNo;
    SwitchWorld(keptKind);
    doSGIdleIdle();
    updateHistgram();
    addObserver();
    int result = 0;
    if (window_) {
        showing_ = true;
        // A kind of 6 or more has no item, so the pop-up then keeps the item it showed before.
        if (keptKind < kCodeLightingKinds) lighting_->setCurrentIndex(keptKind);
        showing_ = false;
        // Only exit code 1 counts as OK; any other code takes the cancel path below.
        result = ui::runModalWindow(*window_, loop_, kCodeIdleMillis) == 1 ? 1 : 0;
        window_->hide();
    }
    // The panel only looks: a lighting tried and then cancelled is not left in the object.
    if (result != 1 && myoh_ && *myoh_) (**myoh_).worldNo = keptKind;
    removeObserver();
    myoh_ = nullptr;
    return result;
}

// The code becomes the result of the modal run in openEditor; outside a run there is no loop and
// the call does nothing.
void ColorCodeSetting::endModal(int code) {
    if (loop_) loop_->exit(code);
}

void ColorCodeSetting::myAction(SInt32 tag) {
    switch (tag) {
    case kColourCodeOK:
        endModal(1);
        return;
    case kColourCodeCancel:
        endModal(0);
        return;
    case kColourCodeLighting: {
        if (!myoh_ || !lighting_) return;
        const int index = lighting_->currentIndex();
        // Qt reports -1 when no item is current, and cast to UInt8 that would be stored as kind
        // 255.
        if (index < 0) return;
        (**myoh_).worldNo = UInt8(index);
        // The object's worldNo is set first because updateHistgram chooses its image by that field
        // and not by this argument; in the other order the histograms would be those of the
        // previous lighting.
        switchWorld(index, true);
        return;
    }
    case kColourCodePipette:
        spuitAction();
        return;
    default:
        return;
    }
}

void ColorCodeSetting::switchWorld(int kind, bool update) {
    if (SwitchWorld(UInt8(kind)) == 0) return;
    doSGIdleIdle();
    if (!update) return;
    doSGIdle();
    // Comes last so that the histograms are counted after both refreshes.
    updateHistgram();
}

void ColorCodeSetting::addObserver() {
    // A second registration would overwrite the first token, leaving that observer impossible to
    // remove and the preview running twice for each change.
    if (observer_) return;
    observer_ = cocoa::NotificationCenter::defaultCenter().addObserver(
        HistgramViewAreaChangeNotification, [this](const plist::Value& info) { handleNotification(info); });
}

void ColorCodeSetting::removeObserver() {
    cocoa::NotificationCenter::defaultCenter().removeObserver(observer_);
    // Zero marks the observer as unregistered, which lets the next opening register again.
    observer_ = 0;
}

// ---- Histograms and pipette ---------------------------------------------------------------------

void ColorCodeSetting::updateHistgram() {
    OBJ** o = myoh_;
    // Here and at the returns below, a failure leaves the views with the histograms they already
    // show.
    if (!o || !*o) return;
    GWorldPtr world = GetTargetWorld((**o).worldNo, codeZoomOf(o));
    if (!world) return;
    CodeBuffer pixels;
    if (CopyWorld2Vimage(world, (**o).rect, &pixels.b) != noErr) return;
    const auto block = ColorCode_MakeHistgram(&pixels.b, nullptr, kColourCodeBins);
    // The block holds three runs of kColourCodeBins counts, hue, saturation, lightness, and view i
    // reads from i * kColourCodeBins. A shorter block would send the last view past its end.
    if (block.size() < std::size_t(3 * kColourCodeBins)) return;
    const unsigned lengths[3] = {kColourCodeHueBins, kColourCodeLevelBins, kColourCodeLevelBins};
    for (int i = 0; i < 3; ++i)
        if (HistLevelView* v = views_[std::size_t(i)])
            v->setHistgram(block.data() + std::size_t(i) * kColourCodeBins, kColourCodeBins, 1, 0,
                           lengths[i]);
}

bool ColorCodeSetting::spuitAction() {
    OBJ** o = myoh_;
    if (!o || !*o) return false;
    SpuitColor spuit;
    if (!spuit.spuitAtPoint((**o).viewRect, kCodePipetteOptions)) return false;
    float h = 0, s = 0, v = 0;
    rgb2hsv(float(spuit.red()) / 255, float(spuit.green()) / 255, float(spuit.blue()) / 255, &h, &s, &v);
    return true;
}

// ---- Preview ------------------------------------------------------------------------------------

void ColorCodeSetting::handleNotification(const plist::Value& info) {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    // The work image is refreshed only at the start of a drag; notifications with another status
    // go on without this step.
    if (codeNumber(info, "status") == HistLevelRules::kMouseDown) doSGIdleIdle();
    const HistLevelView* hue = views_[kColourCodeHueView];
    const HistLevelView* saturation = views_[kColourCodeSaturationView];
    const HistLevelView* lightness = views_[kColourCodeLightnessView];
    if (!hue || !saturation || !lightness) return;
    GWorldPtr world = GetTargetWorld((**o).worldNo, codeZoomOf(o));
    if (!world) return;

    // The area: every selected object grown by its search margins; the first ones listed for the
    // trial search.
    Rect area{};
    // Tells whether area holds a real rectangle yet. The first one is copied, not joined with the
    // zero rectangle, so the origin never enters the union.
    bool any = false;
    struct Listed {
        Rect rect;
        OBJ** obj;
    };
    std::vector<Listed> listed;
    int marginH = 0, marginV = 0;
    for (OBJ** s = getHeadObj(); s; s = obj::next(s)) {
        if (!((**s).flags & kObjFlagSelected)) continue;
        // The low byte is the horizontal margin and the high byte the vertical one: 0x0A14 gives
        // 20 and 10, so a rectangle with left 100 and top 50 grows to left 80 and top 40.
        marginH = (**s).searchMargins & 0xFF;
        marginV = (**s).searchMargins >> 8;
        Rect grown = (**s).rect;
        InsetRect(&grown, short(-marginH), short(-marginV));
        if (any)
            UnionRect(&area, &grown, &area);
        else
            area = grown;
        any = true;
        // Keeps the rectangle without its margins, together with its object, whose own mapping to
        // the view is needed when the match is framed.
        if (listed.size() < std::size_t(kColourCodeSearchRects)) listed.push_back({(**s).rect, s});
    }
    if (!any || EmptyRect(&area)) return;

    CodeBuffer source, marks;
    if (CopyWorld2Vimage(world, area, &source.b) != noErr) return;
    // Holding Shift skips the median filter. The filter works on the buffer that is both judged
    // and shown, so the preview displays the pixels the level windows were applied to.
    if (!checkKey(kKeyMaskShift)) cvMedian(&source.b);
    if (!copyVimageClear(&source.b, &marks.b)) return;
    // Covers the whole buffer in its own coordinates, starting at 0, not at the area's position in
    // the lighting image.
    const Rect whole{0, 0, short(source.b.height), short(source.b.width)};
    // The hue limits go in as the view gives them, while saturation and lightness are turned from
    // percent into fractions: a histMin of 25 becomes 0.25.
    ColorCode_PaintColorHSV(&source.b, &marks.b, whole, 0, 0, 0, float(hue->histMin()), float(hue->histMax()),
                            float(saturation->histMin()) / 100, float(saturation->histMax()) / 100,
                            float(lightness->histMin()) / 100, float(lightness->histMax()) / 100,
                            kColourCodePreviewColour);
    // Lays the painted pixels over the source. They are kept in a separate buffer because the
    // search below must see the marks alone. Each row is found through rowBytes, which may exceed
    // width * 4.
    for (long y = 0; y < long(source.b.height); ++y) {
        const auto* m = static_cast<const UInt32*>(marks.b.data) + std::size_t(y) * (marks.b.rowBytes / 4);
        auto* s = static_cast<UInt32*>(source.b.data) + std::size_t(y) * (source.b.rowBytes / 4);
        for (long x = 0; x < long(source.b.width); ++x)
            if (m[x] != 0) s[x] = m[x];
    }

    if (checkKey(kKeyMaskOption)) {
        std::vector<Rect> rects;
        for (const Listed& l : listed) {
            Rect r = l.rect;
            // The search works inside the copied buffer, so the area's corner is subtracted: with
            // area.left 80, a rectangle at left 100 starts at 20.
            OffsetRect(&r, short(-area.left), short(-area.top));
            rects.push_back(r);
        }
        const auto t0 = std::chrono::steady_clock::now();
        const SInt32 found = IntegralImageSearch(&marks.b, rects.data(), int(rects.size()), marginH, marginV,
                                                 kColourCodeSearchStride, kColourCodeSearchByte);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // One number carries both displacements; a horizontal half equal to kNotFoundHalf means no
        // match, and then no frames are drawn.
        const int x = displacementH(found), y = displacementV(found);
        std::printf("IntegralImageSearch (x,y)=(%d,%d) t=%f\n", x, y, seconds);
        std::fflush(stdout);
        if (x != kNotFoundHalf) {
            for (const Listed& l : listed) {
                Rect r = l.rect;
                // The displacement is added to the rectangle in lighting image coordinates, not to
                // the buffer copy: left 100 with x = 5 gives 105, which is then mapped to the
                // view.
                OffsetRect(&r, short(x), short(y));
                RectToViewRect(&r, l.obj);
                frameInPreviewLayer(r);
            }
            while (Button()) time::sleepTicks(1);
        }
    }

    // The preview goes into the same layer as the frames, so it is drawn only after the wait above
    // has kept them up until the mouse button is released.
    Rect view = area;
    RectToViewRect(&view, o);
    drawImageInViewLayer(kCodePreviewLayer, source.b, view);
}

} // namespace q7n::color

// Every 0 from openEditor becomes 2 here, so a cancel, a null object and an opening already
// running look alike to the caller.
int openColorCodeEditor(OBJ** obj) {
    q7n::color::ColorCodeSetting* panel = q7n::color::ColorCodeSetting::defaultObject();
    return panel && panel->openEditor(obj, 0) == 1 ? 1 : 2;
}
