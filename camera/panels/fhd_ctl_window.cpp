// Layout: the small panel (359 x 201) holds the everyday controls (gamma, hue, saturation,
// lightness, sharpness) and the save, reload and size buttons; the middle size adds the gamma
// curves and their view; the large size the gain, the kernels and the other two views. Every
// control carries a tag: the buttons the tags the model acts on, the bound controls 100 and up.
#include "camera/panels/fhd_ctl_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "ui/panels/my_ditl.h"

namespace q7n::camera {

namespace {

// Ties the controls of the capture board panel to the parameter keys of the model. The constructor
// makes every control once, and each bind call also adds an entry to bindings_. A change by the
// operator goes from a bound control to owner_.setParam and a click goes through buttonAction;
// showParameters brings the model's values back with signals blocked, so the two directions do not
// feed each other. registerFHDctlWindow has to run before the model asks for its panel.
constexpr int kFHDRowHeight = 26;
constexpr int kFHDTop = 8;
// Columns: x and width.
constexpr int kFHDColumnX[4] = {10, 350, 545, 780};
constexpr int kFHDColumnWidth[4] = {330, 185, 225, 220};

void fhdSetTag(QWidget* w, int tag) {
    w->setProperty("tag", tag);
}

} // namespace

// The bind calls number their controls from nextTag_ in call order: Allgamma gets 100, hue 101,
// sat 102. A call inserted in the middle therefore shifts the tags of all bound controls after it.
// The widgets are children of this window and are deleted with it.
FHDctlWindow::FHDctlWindow(HS_FHDctl& owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner) {
    setObjectName(QStringLiteral("HS_FHDctl"));
    setWindowTitle(QStringLiteral("Capture board"));
    resize(kFHDPanelWidths[0], kFHDPanelHeights[0]);

    // Small size.
    bindSlider("Allgamma", "Gamma", 0, 0, 0, 1);
    bindSlider("hue", "Hue", 1, 0, 0, 1);
    bindSlider("sat", "Saturation", 2, 0, 0, 1);
    bindSlider("Lightness", "Lightness", 3, 0, 0, 1);
    bindField("sharpness", "Sharpness", 4, 0, 0, 7);
    bindSlider("newSharpness", "Sharpness 2", 5, 0, 0, 1);
    {
        const QRect r = cell(6, 0);
        const int w = r.width() / 3;
        const struct {
            int tag;
            const char* title;
        } buttons[] = {{kFHDSave, "Save"}, {kFHDReload, "Reload"}, {kFHDExpand, "More"}};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QPushButton(QString::fromUtf8(buttons[i].title), this);
            fhdSetTag(b, buttons[i].tag);
            b->setGeometry(r.x() + i * w, r.y(), w - 4, r.height());
            // The tag is copied into the lambda because the array is gone when the block ends; the
            // modifier keys are read at the moment of the click.
            connect(b, &QPushButton::clicked, this, [this, tag = buttons[i].tag] {
                buttonAction(tag, QGuiApplication::keyboardModifiers());
            });
        }
    }

    // Middle size: the gamma curves.
    bindSwitch("AllgammaEnable", "One gamma for all planes", 7, 0);
    bindSwitch("customGammaEnable", "Custom gamma curve", 8, 0);
    bindField("gammaMode", "Gamma mode", 9, 0, 0, 2);
    bindSlider("Rgamma", "Red gamma", 10, 0, 0, 1);
    bindSlider("Ggamma", "Green gamma", 11, 0, 0, 1);
    bindSlider("Bgamma", "Blue gamma", 12, 0, 0, 1);
    bindSlider("gamma2", "Slope", 13, 0, 0, 1);
    bindSlider("gamma3", "Cycle", 14, 0, 0, 1);
    bindSlider("gammaAmp", "Amplitude", 15, 0, 0, 2);
    bindSlider("gammashift", "Offset", 16, 0, -100, 100);
    bindField("hueMode", "Hue mode", 17, 0, 0, 2);
    bindSlider("lightnessOffset", "Lightness offset", 18, 0, 0, 50);
    bindSwitch("lightnessOffsetEnable", "Lightness offset on", 19, 0);
    bindSwitch("neutralLightnessEnable", "Neutral lightness", 20, 0);
    bindSlider("neutralLightness", "Neutral level", 21, 0, 0, 1);
    gammaView_ = new HS_gammaDispView(this);
    gammaView_->setObjectName(QStringLiteral("gammaView"));
    // The view ends at y 188 and row 7 starts at 8 + 7 * 26 = 190, so the controls under it begin
    // at row 7.
    gammaView_->setGeometry(kFHDColumnX[1], kFHDTop, 180, 180);
    addButton(kFHDGammaEditor, "Gamma curve...", 7, 1);
    addButton(kFHDHueEditor, "Hue curve...", 8, 1);
    addButton(kFHDGPGammaEditor, "GP gamma curve...", 9, 1);
    addButton(kFHDGammaToBoard, "Gamma to board", 10, 1);
    bindSwitch("exceptSideLight", "Except side lamp", 11, 1);

    // Large size: gain, kernels.
    gainView_ = new HS_gammaDispView(this);
    gainView_->setObjectName(QStringLiteral("gainView"));
    gainView_->setGeometry(kFHDColumnX[2], kFHDTop, 180, 180);
    HSLView_ = new HS_gammaDispView(this);
    HSLView_->setObjectName(QStringLiteral("HSLView"));
    HSLView_->setGeometry(kFHDColumnX[3], kFHDTop, 180, 180);
    bindSlider("Rgain", "Red gain", 7, 2, 0, 1);
    bindSlider("Ggain", "Green gain", 8, 2, 0, 1);
    bindSlider("Bgain", "Blue gain", 9, 2, 0, 1);
    bindField("gainMode", "Gain mode", 10, 2, 0, 1);
    bindSwitch("sameEnable", "One gain", 11, 2);
    addButton(kFHDBalanceDown, "Balance -", 12, 2);
    addButton(kFHDBalanceUp, "Balance +", 13, 2);
    addButton(kFHDLevelDown, "Level -", 14, 2);
    addButton(kFHDLevelUp, "Level +", 15, 2);
    bindSlider("gainSlope", "Gain slope", 16, 2, 0, 1);
    bindSlider("gainCycle", "Gain cycle", 17, 2, 0, 1);
    bindSlider("gainAmp", "Gain amplitude", 18, 2, 0, 2);
    bindSlider("gainShift", "Gain offset", 19, 2, -100, 100);
    bindSwitch("sharpEnable", "Sharpening", 7, 3);
    bindSwitch("smoothEnable", "Smoothing", 8, 3);
    bindField("sharpShift", "Sharp shift", 9, 3, 0, 8);
    bindField("smoothShift", "Smooth shift", 10, 3, 0, 8);
    addButton(kFHDSmoothKernel, "Smoothing kernel", 11, 3);
    addButton(kFHDSharpKernel, "Sharpening kernel", 12, 3);
    radientFirmWareModeSw_ = new QCheckBox(QStringLiteral("Firmware mode 5"), this);
    // Not entered in bindings_, so showParameters leaves it alone. A click passes only the tag;
    // the new state can be read with firmwareSwitch().
    fhdSetTag(radientFirmWareModeSw_, kFHDFirmware);
    radientFirmWareModeSw_->setGeometry(cell(13, 3));
    connect(radientFirmWareModeSw_, &QCheckBox::toggled, this,
            [this] { buttonAction(kFHDFirmware, QGuiApplication::keyboardModifiers()); });

    ui::MyDITL ditl;
    ditl.name2name(ui::subviewsOf(this), QStringLiteral("HS_FHDctl"));
}

FHDctlWindow::~FHDctlWindow() = default;

QRect FHDctlWindow::cell(int row, int column) const {
    return QRect(kFHDColumnX[column], kFHDTop + row * kFHDRowHeight, kFHDColumnWidth[column],
                 kFHDRowHeight - 4);
}

// The label takes two fifths of the cell and the slider three, 132 and 198 pixels in the first
// column. The key is kept as a pointer in bindings_ and in the lambda, so its text must outlive
// the window, as a string literal does.
void FHDctlWindow::bindSlider(const char* key, const char* title, int row, int column, double min,
                              double max) {
    const QRect r = cell(row, column);
    auto* label = new QLabel(QString::fromUtf8(title), this);
    label->setGeometry(r.x(), r.y(), r.width() * 2 / 5, r.height());
    auto* slider = new QSlider(Qt::Horizontal, this);
    // A thousand steps over the unit range; wider ranges in tenths.
    const double scale = (max - min) <= 2 ? 1000.0 : 10.0;
    // QSlider holds whole numbers only, so the limits are scaled: 0 to 1 becomes 0 to 1000, 0 to
    // 50 becomes 0 to 500.
    slider->setRange(int(std::lround(min * scale)), int(std::lround(max * scale)));
    slider->setObjectName(QString::fromUtf8(key));
    fhdSetTag(slider, nextTag_++);
    slider->setGeometry(r.x() + r.width() * 2 / 5, r.y(), r.width() * 3 / 5, r.height());
    bindings_.push_back({key, slider, scale});
    // Undoes the scale on the way to the model: position 250 at scale 1000 arrives as 0.25.
    // showParameters multiplies by the same factor, so the two have to agree.
    connect(slider, &QSlider::valueChanged, this,
            [this, key, scale](int v) { owner_.setParam(key, double(v) / scale); });
}

void FHDctlWindow::bindSwitch(const char* key, const char* title, int row, int column) {
    auto* box = new QCheckBox(QString::fromUtf8(title), this);
    box->setObjectName(QString::fromUtf8(key));
    fhdSetTag(box, nextTag_++);
    box->setGeometry(cell(row, column));
    bindings_.push_back({key, box, 0});
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { owner_.setParam(key, on ? 1 : 0); });
}

void FHDctlWindow::bindField(const char* key, const char* title, int row, int column, int min, int max) {
    const QRect r = cell(row, column);
    auto* label = new QLabel(QString::fromUtf8(title), this);
    label->setGeometry(r.x(), r.y(), r.width() * 2 / 5, r.height());
    auto* field = new QSpinBox(this);
    field->setRange(min, max);
    // With tracking off, valueChanged waits until typing is finished by Enter or by leaving the
    // field, so half-typed values do not reach the model.
    field->setKeyboardTracking(false);
    field->setObjectName(QString::fromUtf8(key));
    fhdSetTag(field, nextTag_++);
    field->setGeometry(r.x() + r.width() * 2 / 5, r.y(), 70, r.height());
    bindings_.push_back({key, field, 0});
    connect(field, &QSpinBox::valueChanged, this, [this, key](int v) { owner_.setParam(key, v); });
}

void FHDctlWindow::addButton(int tag, const char* title, int row, int column) {
    auto* b = new QPushButton(QString::fromUtf8(title), this);
    fhdSetTag(b, tag);
    b->setGeometry(cell(row, column));
    connect(b, &QPushButton::clicked, this,
            [this, tag] { buttonAction(tag, QGuiApplication::keyboardModifiers()); });
}

QWidget* FHDctlWindow::control(int tag) const {
    // The search is recursive and returns the first match. Testing isValid matters for untagged
    // children such as the labels: their missing property would convert to 0 and match tag 0.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

void FHDctlWindow::buttonAction(int tag, Qt::KeyboardModifiers modifiers) {
    owner_.buttonAction(tag, modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::ControlModifier));
}

// The views keep these pointers and read through them at each paint, so the tables must stay alive
// until another call replaces them. Bytes changed in place need only a redraw call.
void FHDctlWindow::setTables(const UInt8* gamma, const UInt8* gain, const UInt8* hsl) {
    gammaView_->setLUTkernel(gamma);
    gainView_->setLUTkernel(gain);
    HSLView_->setLUTkernel(hsl);
}

void FHDctlWindow::redrawGammaView() {
    gammaView_->update();
}

void FHDctlWindow::redrawGainView() {
    gainView_->update();
}

void FHDctlWindow::redrawHSLView() {
    HSLView_->update();
}

void FHDctlWindow::showParameters() {
    // Shown without acting: the values come from the model.
    for (const Binding& b : bindings_) {
        // Lives for one pass of the loop. Without it setValue or setChecked would run the lambda
        // of the bind call and write the rounded or clamped display value back into the model.
        const QSignalBlocker blocker(b.control);
        if (auto* slider = qobject_cast<QSlider*>(b.control)) {
            // Clamped while still a double, before the conversion to int: 1.5 on a 0 to 1 slider
            // gives 1500 and is shown at 1000, while the model keeps 1.5.
            const double v = double(owner_.paramFloat(b.key)) * b.scale;
            slider->setValue(
                int(std::lround(std::clamp(v, double(slider->minimum()), double(slider->maximum())))));
        } else if (auto* box = qobject_cast<QCheckBox*>(b.control)) {
            box->setChecked(owner_.paramInt(b.key) != 0);
        } else if (auto* field = qobject_cast<QSpinBox*>(b.control)) {
            field->setValue(owner_.paramInt(b.key));
        }
    }
}

void FHDctlWindow::orderFront() {
    show();
    raise();
    activateWindow();
}

void FHDctlWindow::orderOut() {
    // hide() raises no close event, so windowShouldClose and windowWillClose are not called on
    // this path.
    hide();
}

void FHDctlWindow::setPanelSize(int width, int height) {
    // The top edge stays where it is; the panel grows downwards and to the right.
    const QRect g = geometry();
    // The controls sit at fixed positions and are not laid out again; those beyond the edge are
    // merely clipped, so growing the panel is what uncovers the larger sets.
    setGeometry(g.left(), g.top(), width, height);
}

void FHDctlWindow::setFirmwareSwitch(bool on) {
    // Blocked so that setting the box from the model does not come back to it as a kFHDFirmware
    // action.
    const QSignalBlocker blocker(radientFirmWareModeSw_);
    radientFirmWareModeSw_->setChecked(on);
}

bool FHDctlWindow::firmwareSwitch() const {
    return radientFirmWareModeSw_->isChecked();
}

void FHDctlWindow::closeEvent(QCloseEvent* event) {
    // The model may refuse, and then the window stays open. An accepted close only hides the
    // widget, since WA_DeleteOnClose is not set; its lifetime belongs to the unique_ptr handed out
    // by the factory below.
    if (owner_.windowShouldClose()) {
        event->accept();
        owner_.windowWillClose();
    } else {
        event->ignore();
    }
}

void registerFHDctlWindow() {
    fhdCtlPanelHooks().loadPanel = [](HS_FHDctl& owner) -> std::unique_ptr<FHDctlFace> {
        // Widgets need a QApplication; with none, or with a plain QCoreApplication, the cast gives
        // null and no panel is made. The check runs on each request, not at registration.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        return std::make_unique<FHDctlWindow>(owner);
    };
}

} // namespace q7n::camera
