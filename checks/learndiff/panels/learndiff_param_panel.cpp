// The parameter panel. Invariants: clearAll_ belongs to one paramSetup run (cleared at its start);
// the timing tab is out of the tab view only during a run that opened without Command, and is put
// back before the run returns; the slider's value is tolerance_, which keeps the node's limit
// exactly until the slider is moved.
#include "checks/learndiff/panels/learndiff_param_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::learndiff {

namespace {

constexpr int kParamIdleMillis = 100;
// The slider moves in hundredths over 0 .. 10.
constexpr int kParamToleranceScale = 100;
// 10 * 100 gives 1000 as the last position, so one slider step is 0.01 of tolerance.
constexpr int kParamToleranceSliderMax = 10 * kParamToleranceScale;
constexpr int kParamU16Max = 0xFFFF;
constexpr int kParamU8Max = 0xFF;

// Saturates: 70000 becomes 65535 and -1 becomes 0. paramU8 does the same for 0..255, so 300
// becomes 255.
unsigned short paramU16(int v) {
    return static_cast<unsigned short>(std::clamp(v, 0, kParamU16Max));
}
unsigned char paramU8(int v) {
    return static_cast<unsigned char>(std::clamp(v, 0, kParamU8Max));
}

// One order for a node and for the list: their setters have the same names. Values are narrowed
// to the list setters' types by saturation, never by wrapping, so a node gets the same value
// either way.
template <class Target> void paramApplyInOrder(Target& t, const ParamPanelValues& v) {
    t.SetLearnStartCount(paramU16(v.startLearnCount));
    // The panel has one tolerance for the three colour channels, so all three limits are set to
    // it.
    const float limit = static_cast<float>(v.tolerance);
    t.SetRGBLimit(limit, limit, limit);
    t.SetRGBWeight(paramU8(v.weights[0]), paramU8(v.weights[1]), paramU8(v.weights[2]));
    t.SetRGBWeightTotal(paramU16(v.weightTotal));
    const auto& d = v.detectExcept;
    const auto& r = v.detectExceptRatio;
    // d holds minimum area, maximum height, maximum width, minimum height and minimum width, and r
    // the height/width, width/height and area ratios. paramPanelValuesOf and the Detection page
    // use the same order; a change has to be made in all three places.
    t.SetDetectExcept(paramU16(d[0]), paramU16(d[1]), paramU16(d[2]), paramU16(d[3]), paramU16(d[4]), r[0],
                      r[1], r[2]);
    t.SetLearnStepWeight(paramU16(v.learnStep));
    t.SetLearnDownWeight(v.learnDownWeight);
    t.SetLearnWeight(v.statusLearnWeight);
    // The Sensitive and HSV boxes are not written here. They belong to the learn mode, which
    // paramSetup sets on its one node after a possible reset.
    t.SetProtectImageFlags(v.protectImage ? 1 : 0);
}

std::string paramLocalized(const char* key) {
    // A missing string shows its key, so an alert is not left without text.
    return res::localizedString(key).value_or(key);
}

// OK and the buttons that open another panel hand the values to the node.
bool paramAppliesValues(SInt16 code) {
    // Cancel drops the edits. Reset and Set to All are left out because paramSetup settles them
    // inside its loop.
    return code == kParamOK || code == kParamEditMask || code == kParamShowInfo || code == kParamExtraRects ||
           code == kParamReLearn;
}

QString paramFloatText(double v) {
    // QString::number gives at most six significant digits, so 0.1234567 is shown as 0.123457. The
    // ratio and learn weight fields are read back from this text; the tolerance is not, since the
    // window keeps its number.
    return QString::number(v);
}

// A colour weight: a typed value goes to the node as it is, the arrows step within 0..127.
class ParamWeightStepper : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // A typed 200 stays, because the box itself accepts 0..255, but the first step down from it is
    // clamped from 199 to 127.
    void stepBy(int steps) override { setValue(std::clamp(value() + steps, 0, kWeightStepperMax)); }

protected:
    // Has to agree with stepBy: at 200 only the down arrow is offered, since a step up would lower
    // the value to 127.
    StepEnabled stepEnabled() const override {
        StepEnabled e = StepNone;
        if (value() < kWeightStepperMax) e |= StepUpEnabled;
        if (value() > 0) e |= StepDownEnabled;
        return e;
    }
};

// The tag is what ParamSetupController::control() searches for; the object name carries the
// outlet's name.
template <class W> W* paramTagged(W* w, SInt32 tag, const char* outlet) {
    w->setProperty("tag", tag);
    w->setObjectName(QString::fromLatin1(outlet));
    return w;
}

QSpinBox* paramIntField(QWidget* parent, SInt32 tag, const char* outlet, int hi = kParamU16Max) {
    auto* box = paramTagged(new QSpinBox(parent), tag, outlet);
    // The default upper end equals the limit of paramU16, so a number entered in such a field
    // reaches the setter without being clamped.
    box->setRange(0, hi);
    return box;
}

QLineEdit* paramTextField(QWidget* parent, SInt32 tag, const char* outlet, bool editable = true) {
    auto* f = paramTagged(new QLineEdit(parent), tag, outlet);
    f->setReadOnly(!editable);
    return f;
}

} // namespace

// ---- the rules

ParamPanelValues paramPanelValuesOf(const ULearnDiff& node, bool clearAll) {
    // With clearAll the learned state is reported as empty while the node stays untouched: learn
    // count 0, learn weight 1, and the mask, rectangle and details buttons off. The settings still
    // come from the node.
    ParamPanelValues v;
    v.startLearnCount = node.GetLearnStartCount();
    float r = 0, g = 0, b = 0;
    node.GetRGBLimit(&r, &g, &b);
    // The red limit stands for all three channels. Handing the values back writes it to green and
    // blue too, even when they differed before.
    v.tolerance = r;
    unsigned char w[3] = {};
    node.GetRGBWeight(&w[0], &w[1], &w[2]);
    v.weights = {w[0], w[1], w[2]};
    v.weightTotal = node.GetRGBWeightTotal();
    unsigned short d[5] = {};
    node.GetDetectExcept(&d[0], &d[1], &d[2], &d[3], &d[4], &v.detectExceptRatio[0], &v.detectExceptRatio[1],
                         &v.detectExceptRatio[2]);
    std::copy(std::begin(d), std::end(d), v.detectExcept.begin());
    v.learnStep = node.GetLearnStepWeight();
    v.learnDownWeight = node.GetLearnDownWeight();
    v.statusLearnCount = clearAll ? 0 : node.GetLearnCount();
    v.statusLearnWeight = clearAll ? 1.0f : node.GetCurrentLearnWeight();
    v.protectImage = node.IsImageProtected();
    v.sensitive = (node.GetLearnMode() & kModeCounters) != 0;
    v.hsv = (node.GetLearnMode() & kModeHSV) != 0;
    v.timings = {node.GetdoCalcTime(), node.GetMatchingTime(), node.GetLearnTime(), node.GetLabelingTime()};
    const bool learned = node.GetLearnedGWorld() != nullptr && !clearAll;
    v.editMaskEnabled = v.extraRectEnabled = learned;
    // The details panel previews a detection, so besides a learned image it needs a label image
    // and a node that is not learning at the moment.
    v.showInfoEnabled = learned && !node.NowLearning() && node.IsAvailableLabelImage();
    return v;
}

void applyParamPanelValues(ULearnDiff& node, const ParamPanelValues& v) {
    paramApplyInOrder(node, v);
}

void applyParamPanelValuesToAll(ULearnDiffMaster& master, const ParamPanelValues& v) {
    paramApplyInOrder(master, v);
}

UInt16 paramPanelLearnMode(UInt16 nodeMode, const ParamPanelValues& v) {
    // Both bits are cleared first, so that an unticked box also removes its bit. With Sensitive on
    // and HSV off the result has kModeCounters and lacks kModeHSV whatever the node had; the other
    // bits pass through.
    UInt16 mode = nodeMode & ~UInt16(kModeCounters | kModeHSV);
    if (v.sensitive) mode |= kModeCounters;
    if (v.hsv) mode |= kModeHSV;
    return mode;
}

// ---- the window

class ParamSetupWindow : public ui::CloseBoxDialog {
public:
    explicit ParamSetupWindow(ParamSetupController& owner);

    QTabWidget* tabs = nullptr;
    // removeTab takes the page out without deleting it, so this pointer stays valid and paramSetup
    // can insert the same page again.
    QWidget* timingPage = nullptr;
    QString timingTitle;
    QSpinBox* startLearnCount = nullptr;
    QSlider* toleranceSlider = nullptr;
    QLabel* strTolerance = nullptr;
    QSpinBox* weights[3] = {};
    QSpinBox* weightTotal = nullptr;
    QSpinBox* detectExcept[5] = {};
    QLineEdit* detectExceptRatio[3] = {};
    QSpinBox* learnStep = nullptr;
    QLineEdit* learnDownWeight = nullptr;
    QLineEdit* statusLearnCount = nullptr;
    QLineEdit* statusLearnWeight = nullptr;
    QCheckBox* protectImg = nullptr;
    QCheckBox* sencitive = nullptr;
    QCheckBox* hsv = nullptr;
    QLineEdit* timings[4] = {};
    QPushButton* editMaskBtn = nullptr;
    QPushButton* extraRectBtn = nullptr;
    QPushButton* showInfoBtn = nullptr;
    // The exact value behind the slider, and the one panelValues reads. A node's 0.125 thus
    // survives an untouched panel although the slider can only stand at 0.13.
    double tolerance = 0;

    void showTolerance(double value) {
        tolerance = value;
        // Without the blocker, valueChanged would overwrite the exact tolerance with the slider's
        // rounded position.
        const QSignalBlocker block(toleranceSlider);
        // Rounds to the nearest hundredth: 0.125 * 100 + 0.5 gives position 13. A value above 10
        // leaves the slider at its end, 1000, while tolerance and the text keep the true number.
        toleranceSlider->setValue(int(value * kParamToleranceScale + 0.5));
        strTolerance->setText(paramFloatText(value));
    }
};

// The buttons do no work themselves: each calls an action of owner, which ends the modal run with
// a code, and the values stay in the controls until the controller reads them. The connections
// hold owner by reference, so the window must not outlive it; owner keeps the window in a
// unique_ptr.
ParamSetupWindow::ParamSetupWindow(ParamSetupController& owner) {
    setObjectName(QStringLiteral("paramSetupPanel"));
    setWindowTitle(QStringLiteral("Learning Parameters"));
    closeBox = [&owner] { owner.cancel(); };
    auto* layout = new QVBoxLayout(this);
    tabs = paramTagged(new QTabWidget(this), kTagSetupTabView, "setupTabView");
    layout->addWidget(tabs);

    auto* learn = new QWidget(tabs);
    auto* lg = new QGridLayout(learn);
    // row moves on with the last widget of each line, through row++, so a new line has to keep the
    // increment on its last addWidget.
    int row = 0;
    auto label = [](QWidget* parent, const char* text) {
        return new QLabel(QString::fromUtf8(text), parent);
    };
    lg->addWidget(label(learn, "Learn Start Count"), row, 0);
    startLearnCount = paramIntField(learn, kTagStartLearnCount, "StartLearnCount");
    lg->addWidget(startLearnCount, row++, 1);
    lg->addWidget(label(learn, "Tolerance"), row, 0);
    toleranceSlider = paramTagged(new QSlider(Qt::Horizontal, learn), kTagToleranceSlider, "toleranceSlider");
    toleranceSlider->setRange(0, kParamToleranceSliderMax);
    lg->addWidget(toleranceSlider, row, 1);
    strTolerance = paramTagged(new QLabel(learn), kTagStrTolerance, "strTolerance");
    lg->addWidget(strTolerance, row++, 2);
    // showTolerance blocks this signal, so it arrives when the slider is moved. From then on the
    // tolerance is a whole number of hundredths: position 125 gives 1.25.
    QObject::connect(toleranceSlider, &QSlider::valueChanged, this, [this](int pos) {
        tolerance = double(pos) / kParamToleranceScale;
        strTolerance->setText(paramFloatText(tolerance));
    });
    static const char* const kWeightNames[3] = {"WeightR", "WeightG", "WeightB"};
    for (int c = 0; c < 3; ++c) {
        // Skips the six letters of "Weight", which leaves R, G or B as the label.
        lg->addWidget(label(learn, kWeightNames[c] + 6), row, 0);
        // Green and blue take the two tags after kTagWeightR, so those three tags have to be
        // consecutive.
        weights[c] = paramTagged(new ParamWeightStepper(learn), kTagWeightR + c, kWeightNames[c]);
        // Wider than the arrows' range, so that a node's weight above 127 is shown and handed back
        // unchanged.
        weights[c]->setRange(0, kParamU8Max);
        lg->addWidget(weights[c], row++, 1);
    }
    lg->addWidget(label(learn, "Weight Total"), row, 0);
    weightTotal = paramIntField(learn, kTagWeightTotal, "WeightTotal");
    lg->addWidget(weightTotal, row++, 1);
    lg->addWidget(label(learn, "Learn Step"), row, 0);
    learnStep = paramIntField(learn, kTagLearnStepVal, "LearnStepVal");
    lg->addWidget(learnStep, row++, 1);
    lg->addWidget(label(learn, "Learn Down Weight"), row, 0);
    learnDownWeight = paramTextField(learn, kTagLearnWeightVal, "LearnWeightVal");
    lg->addWidget(learnDownWeight, row++, 1);
    lg->addWidget(label(learn, "Learn Count"), row, 0);
    // For display only: paramApplyInOrder does not write the count back. The learn weight below is
    // editable and goes to the node through SetLearnWeight.
    statusLearnCount = paramTextField(learn, kTagStatusLearnCount, "StatusLearnCount", false);
    lg->addWidget(statusLearnCount, row++, 1);
    lg->addWidget(label(learn, "Learn Weight"), row, 0);
    statusLearnWeight = paramTextField(learn, kTagStatusLearnWeight, "StatusLearnWeight");
    lg->addWidget(statusLearnWeight, row++, 1);
    protectImg =
        paramTagged(new QCheckBox(QStringLiteral("Protect Image"), learn), kTagProtectImg, "chkProtectImg");
    lg->addWidget(protectImg, row++, 0, 1, 2);
    sencitive = paramTagged(new QCheckBox(QStringLiteral("Sensitive"), learn), kTagSencitive, "chkSencitive");
    lg->addWidget(sencitive, row++, 0, 1, 2);
    hsv = paramTagged(new QCheckBox(QStringLiteral("HSV"), learn), kTagHSV, "chkHSV");
    lg->addWidget(hsv, row++, 0, 1, 2);
    tabs->addTab(learn, QStringLiteral("Learning"));

    auto* except = new QWidget(tabs);
    auto* eg = new QGridLayout(except);
    static const char* const kExceptNames[5] = {"detectExcept_MinArea", "detectExcept_MaxHeight",
                                                "detectExcept_MaxWidth", "detectExcept_MinHeight",
                                                "detectExcept_MinWidth"};
    static const char* const kRatioNames[3] = {"detectExcept_HWRatio", "detectExcept_WHRatio",
                                               "detectExcept_AreaRectCntRatio"};
    for (int i = 0; i < 5; ++i) {
        // Skips the 13 characters of "detectExcept_", so the first label reads MinArea. The ratio
        // names below are cut the same way.
        eg->addWidget(label(except, kExceptNames[i] + 13), i, 0);
        // The index ties name, tag and value together: field i shows detectExcept[i] of
        // ParamPanelValues and carries the tag kTagMinArea + i.
        detectExcept[i] = paramIntField(except, kTagMinArea + i, kExceptNames[i]);
        eg->addWidget(detectExcept[i], i, 1);
    }
    for (int i = 0; i < 3; ++i) {
        eg->addWidget(label(except, kRatioNames[i] + 13), 5 + i, 0);
        detectExceptRatio[i] = paramTextField(except, kTagHWRatio + i, kRatioNames[i]);
        eg->addWidget(detectExceptRatio[i], 5 + i, 1);
    }
    tabs->addTab(except, QStringLiteral("Detection"));

    timingPage = new QWidget(tabs);
    auto* tg = new QGridLayout(timingPage);
    static const char* const kTimingNames[4] = {"ExStr_Info1", "ExStr_Info2", "ExStr_Info3", "ExStr_Info4"};
    // Same order as the timings filled in by paramPanelValuesOf: calculation, matching, learning,
    // labelling.
    static const char* const kTimingLabels[4] = {"Calculation (µs)", "Matching (µs)", "Learning (µs)",
                                                 "Labelling (µs)"};
    for (int i = 0; i < 4; ++i) {
        tg->addWidget(label(timingPage, kTimingLabels[i]), i, 0);
        timings[i] = paramTextField(timingPage, kTagExStrInfo1 + i, kTimingNames[i], false);
        tg->addWidget(timings[i], i, 1);
    }
    // Kept in a member because the title goes with the removed tab and insertTab needs it again.
    timingTitle = QStringLiteral("Timing");
    tabs->addTab(timingPage, timingTitle);

    auto* panels = new QHBoxLayout();
    // The tag is derived from the result code that the button's action ends the run with.
    editMaskBtn = ui::taggedButton(this, buttonTag(kParamEditMask), "Mask...");
    editMaskBtn->setObjectName(QStringLiteral("editMaskBtn"));
    extraRectBtn = ui::taggedButton(this, buttonTag(kParamExtraRects), "Extra Rects...");
    extraRectBtn->setObjectName(QStringLiteral("extraRectBtn"));
    showInfoBtn = ui::taggedButton(this, buttonTag(kParamShowInfo), "Details...");
    showInfoBtn->setObjectName(QStringLiteral("showInfoBtn"));
    panels->addWidget(editMaskBtn);
    panels->addWidget(extraRectBtn);
    panels->addWidget(showInfoBtn);
    layout->addLayout(panels);

    auto* buttons = new QHBoxLayout();
    auto* resetBtn = ui::taggedButton(this, buttonTag(kParamReset), "Reset");
    auto* toAllBtn = ui::taggedButton(this, buttonTag(kParamToAll), "Set to All");
    auto* reLearnBtn = ui::taggedButton(this, buttonTag(kParamReLearn), "Re-learn...");
    auto* cancelBtn = ui::taggedButton(this, buttonTag(kParamCancel), "Cancel");
    auto* okBtn = ui::taggedButton(this, buttonTag(kParamOK), "OK");
    for (QPushButton* b : {resetBtn, toAllBtn, reLearnBtn}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cancelBtn);
    buttons->addWidget(okBtn);
    layout->addLayout(buttons);

    QObject::connect(cancelBtn, &QPushButton::clicked, this, [&owner] { owner.cancel(); });
    QObject::connect(okBtn, &QPushButton::clicked, this, [&owner] { owner.ok(); });
    QObject::connect(editMaskBtn, &QPushButton::clicked, this, [&owner] { owner.editMask(); });
    QObject::connect(showInfoBtn, &QPushButton::clicked, this, [&owner] { owner.showInfoAction(); });
    QObject::connect(extraRectBtn, &QPushButton::clicked, this, [&owner] { owner.extraRectAction(); });
    QObject::connect(resetBtn, &QPushButton::clicked, this, [&owner] { owner.reset(); });
    QObject::connect(toAllBtn, &QPushButton::clicked, this, [&owner] { owner.toallAction(); });
    QObject::connect(reLearnBtn, &QPushButton::clicked, this, [&owner] { owner.reLearnAction(); });
}

// ---- the controller

namespace {
std::unique_ptr<ParamSetupController> gParamSetupController;
} // namespace

ParamSetupController* ParamSetupController::defaultObject() {
    // Made on first use and kept until release(). shared() below only looks and can answer null,
    // and after release() the next call here makes a fresh controller.
    if (!gParamSetupController) gParamSetupController = std::make_unique<ParamSetupController>();
    return gParamSetupController.get();
}

ParamSetupController* ParamSetupController::shared() {
    return gParamSetupController.get();
}

void ParamSetupController::release() {
    gParamSetupController.reset();
}

short runParamPanel(ULearnDiff* node) {
    return ParamSetupController::defaultObject()->paramSetup(node);
}

short runMasterParamPanel(ULearnDiffMaster* list) {
    return ParamSetupController::defaultObject()->MasterParamSetup(list);
}

ParamSetupController::ParamSetupController() {
    // Widgets need an application object. Without one window_ stays null, and both paramSetup and
    // MasterParamSetup return 0.
    if (QApplication::instance()) window_ = std::make_unique<ParamSetupWindow>(*this);
}

// Defined here because the unique_ptr needs the complete ParamSetupWindow to delete it.
ParamSetupController::~ParamSetupController() = default;

QWidget* ParamSetupController::paramSetupPanel() const {
    return window_.get();
}

QWidget* ParamSetupController::control(SInt32 tag) const {
    if (!window_) return nullptr;
    // The timing page may be out of the tab view; it stays the window's own.
    for (QWidget* w : window_->findChildren<QWidget*>())
        if (ui::tagOf(w) == tag) return w;
    for (QWidget* w : window_->timingPage->findChildren<QWidget*>())
        if (ui::tagOf(w) == tag) return w;
    return nullptr;
}

void ParamSetupController::showValues(const ParamPanelValues& v) {
    if (!window_) return;
    ParamSetupWindow& w = *window_;
    w.startLearnCount->setValue(v.startLearnCount);
    // Through showTolerance rather than the slider, so that the node's exact limit is kept.
    w.showTolerance(v.tolerance);
    for (int c = 0; c < 3; ++c) w.weights[c]->setValue(v.weights[c]);
    w.weightTotal->setValue(v.weightTotal);
    for (int i = 0; i < 5; ++i) w.detectExcept[i]->setValue(v.detectExcept[i]);
    for (int i = 0; i < 3; ++i) w.detectExceptRatio[i]->setText(paramFloatText(v.detectExceptRatio[i]));
    w.learnStep->setValue(v.learnStep);
    w.learnDownWeight->setText(paramFloatText(v.learnDownWeight));
    w.statusLearnCount->setText(QString::number(v.statusLearnCount));
    w.statusLearnWeight->setText(paramFloatText(v.statusLearnWeight));
    w.protectImg->setChecked(v.protectImage);
    w.sencitive->setChecked(v.sensitive);
    w.hsv->setChecked(v.hsv);
    for (int i = 0; i < 4; ++i) w.timings[i]->setText(QString::number(v.timings[i]));
    w.editMaskBtn->setEnabled(v.editMaskEnabled);
    w.extraRectBtn->setEnabled(v.extraRectEnabled);
    w.showInfoBtn->setEnabled(v.showInfoEnabled);
}

ParamPanelValues ParamSetupController::panelValues() const {
    ParamPanelValues v;
    // Without a window the result is a default ParamPanelValues.
    if (!window_) return v;
    const ParamSetupWindow& w = *window_;
    v.startLearnCount = w.startLearnCount->value();
    v.tolerance = w.tolerance;
    for (int c = 0; c < 3; ++c) v.weights[c] = w.weights[c]->value();
    v.weightTotal = w.weightTotal->value();
    for (int i = 0; i < 5; ++i) v.detectExcept[i] = w.detectExcept[i]->value();
    // toFloat gives 0 for text that is not a number, so an emptied ratio field is read as 0. The
    // two learn weight fields below behave alike.
    for (int i = 0; i < 3; ++i) v.detectExceptRatio[i] = w.detectExceptRatio[i]->text().toFloat();
    v.learnStep = w.learnStep->value();
    v.learnDownWeight = w.learnDownWeight->text().toFloat();
    v.statusLearnCount = w.statusLearnCount->text().toInt();
    v.statusLearnWeight = w.statusLearnWeight->text().toFloat();
    v.protectImage = w.protectImg->isChecked();
    v.sensitive = w.sencitive->isChecked();
    v.hsv = w.hsv->isChecked();
    for (int i = 0; i < 4; ++i) v.timings[i] = w.timings[i]->text().toUInt();
    v.editMaskEnabled = w.editMaskBtn->isEnabled();
    v.extraRectEnabled = w.extraRectBtn->isEnabled();
    v.showInfoEnabled = w.showInfoBtn->isEnabled();
    return v;
}

void ParamSetupController::setupPanelValue(ULearnDiff* node) {
    // After a confirmed Reset clearAll_ is set, and the learned state is shown as empty although
    // the node still has it.
    if (node) showValues(paramPanelValuesOf(*node, clearAll_));
}

SInt16 ParamSetupController::runPanel() {
    if (!window_) return kParamCancel;
    // The result is the code given to endModal. Hiding is left to the callers, because paramSetup
    // may run the panel several times before it hides the window.
    return static_cast<SInt16>(ui::runModalWindow(*window_, loop_, kParamIdleMillis));
}

void ParamSetupController::endModal(SInt16 code) {
    // Does nothing when no run is active, so the actions can be called at other times too.
    if (loop_) loop_->exit(code);
}

SInt16 ParamSetupController::paramSetupDialog() {
    const SInt16 code = runPanel();
    if (window_) window_->hide();
    return code;
}

SInt16 ParamSetupController::paramSetup(ULearnDiff* node) {
    clearAll_ = false;
    learnDiff_ = node;
    if (!node || !window_) return 0;
    QTabWidget* tabs = window_->tabs;
    // The timings are for the engineer who opens the panel with Command held.
    const bool withTimings = checkKey(kKeyMaskCommand) != 0;
    // Remembers whether this run took the tab out, so that only such a run puts it back. The early
    // return above comes before the removal and needs no repair.
    const bool removed = !withTimings && tabs->indexOf(window_->timingPage) >= 0;
    if (removed) tabs->removeTab(tabs->indexOf(window_->timingPage));
    tabs->setCurrentIndex(0);
    setupPanelValue(node);

    SInt16 code = kParamCancel;
    for (;;) {
        code = runPanel();
        if (code == kParamReset) {
            // Reset changes only the panel at this point. The controls are filled again from the
            // node, which drops unsaved edits, and the learned state shows as empty. The node
            // itself is reset further down and only on OK, so Cancel still leaves it as learned.
            if (showClearAlert()) {
                clearAll_ = true;
                setupPanelValue(node);
            }
            continue;
        }
        if (code == kParamToAll) {
            ULearnDiffMaster* master = node->GetMaster();
            // Written to the whole list at once, so a later Cancel does not take it back. Without
            // a list nothing is written. Either way the panel runs again with its present values.
            if (toallAlert() && master) {
                applyParamPanelValuesToAll(*master, panelValues());
                ui::AlertPanel info;
                info.message = paramLocalized("SetParamToAll");
                info.informative = paramLocalized("InfoSetToAll");
                info.style = ui::AlertStyle::Informational;
                info.buttons = {{"OK", 1}};
                alerts::present(info);
            }
            continue;
        }
        break;
    }
    window_->hide();

    SInt16 result = 0;
    if (paramAppliesValues(code)) {
        const ParamPanelValues v = panelValues();
        applyParamPanelValues(*node, v);
        const UInt16 mode = paramPanelLearnMode(node->GetLearnMode(), v);
        // A changed Sensitive or HSV box has the same effect as a confirmed Reset. The mode is
        // compared before SetLearnMode, while the node still answers the old one.
        if (mode != node->GetLearnMode()) clearAll_ = true;
        // The codes that open another panel do not reset, since the mask, rectangle and details
        // panel refuses a node without a learned image.
        if (code == kParamOK && clearAll_) node->ResetLearn();
        // A node that still holds learned images keeps its mode: only the reset on OK lets a
        // changed mode take effect.
        node->SetLearnMode(mode);
        result = code;
    }
    // Both the applying and the cancelling path come through here, so the next run finds the tab
    // view complete.
    if (removed) tabs->insertTab(kTimingTab, window_->timingPage, window_->timingTitle);
    return result;
}

SInt16 ParamSetupController::MasterParamSetup(ULearnDiffMaster* master) {
    clearAll_ = false;
    // The first node supplies the values shown for the whole list; an empty answer ends the call
    // with 0.
    ULearnDiff* node = master ? master->node(0) : nullptr;
    learnDiff_ = node;
    if (!node || !window_) return 0;
    setupPanelValue(node);
    const SInt16 code = paramSetupDialog();
    if (!paramAppliesValues(code)) return 0;
    // The edited values go through the list's own setters. The learn mode is not among them, so
    // the Sensitive and HSV boxes have no effect on the nodes here.
    applyParamPanelValuesToAll(*master, panelValues());
    return code;
}

bool ParamSetupController::confirm(const char* titleKey, const char* messageKey) {
    SysBeep(1);
    ui::AlertPanel panel;
    panel.message = paramLocalized(titleKey);
    panel.informative = paramLocalized(messageKey);
    panel.style = ui::AlertStyle::Critical;
    // The safe answer is the default one.
    panel.buttons = {{"Cancel", 1}, {"OK", 0}};
    // The button codes run opposite to the panel's own: here 0 is OK and 1 is Cancel, so the
    // comparison with 0 is true for OK alone.
    return alerts::present(panel) == 0;
}

bool ParamSetupController::showClearAlert() {
    return confirm("ResetLearn", "ResetAreYouSure");
}

bool ParamSetupController::toallAlert() {
    return confirm("SetParamToAll", "ConfirmSetToAll");
}

void ParamSetupController::cancel() {
    // This action and those below only end the modal run. Reset and Set to All are acted on in
    // paramSetup's loop, and the codes that open another panel in
    // LearnDiffController::paramSetupPanel.
    endModal(kParamCancel);
}
void ParamSetupController::ok() {
    endModal(kParamOK);
}
void ParamSetupController::editMask() {
    endModal(kParamEditMask);
}
void ParamSetupController::showInfoAction() {
    endModal(kParamShowInfo);
}
void ParamSetupController::extraRectAction() {
    endModal(kParamExtraRects);
}
void ParamSetupController::reset() {
    endModal(kParamReset);
}
void ParamSetupController::toallAction() {
    endModal(kParamToAll);
}
void ParamSetupController::reLearnAction() {
    endModal(kParamReLearn);
}

} // namespace q7n::learndiff
