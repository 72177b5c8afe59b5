// The mask, rectangle and details panel. Invariants: learnDiff_ and currentMode_ are set from an
// opening until finish; the backups hold the node's limit and weights from the same opening in
// mode 4, and then the node's trial set holds its images as they were before the panel touched
// them. mDoTestCalcTimer_ is the one pending delayed recalculation (0: none). While values are
// shown in the details controls their signals are blocked, so that only the user's edits reach
// tolerance.
#include "checks/learndiff/panels/learndiff_mask_panel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "checks/learndiff/panels/learndiff_edit_view.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::learndiff {

namespace {

constexpr int kRectsIdleMillis = 100;
constexpr int kRectsToleranceScale = 100; // the slider counts hundredths of the limit
// Ten whole units at a hundred steps each give slider positions 0 to 1000, so the limit runs from
// 0 to 10.00 in steps of 0.01.
constexpr int kRectsToleranceMax = 10 * kRectsToleranceScale;
// The index here is also the row of the zoom menu: the constructor fills the menu in this order
// and preselects row 2, which must stay 1.0 to agree with the view's initial zoom.
constexpr float kRectsZoomItems[] = {0.5F, 0.75F, 1.0F, 1.5F, 2.0F, 3.0F};
// When this learn-mode bit is set, the node has a second difference image; the opening then passes
// that image to the view and OK updates it along with the first.
constexpr UInt16 kRectsSecondDiffBit = kModeLowerEnvelope;

// The normal and the compact panel: minimum content sizes and the controls' side.
constexpr QSize kRectsNormalMinimum{720, 560};
constexpr QSize kRectsSmallMinimum{380, 620};

// Two decimals match the slider's step of a hundredth, so position 125 reads "1.25".
QString rectsLimitText(float v) {
    return QString::number(double(v), 'f', 2);
}

// Locks the node's current and backup images for the scope; nested locks are counted by the
// worlds, so a scope inside another opening is harmless.
class RectsImageLock {
public:
    explicit RectsImageLock(ULearnDiff* node) : node_(node) {
        node_->ShareMemLockImages();
        node_->ShareMemLockBackupImages();
    }
    ~RectsImageLock() {
        node_->ShareMemUnlockImages();
        node_->ShareMemUnlockBackupImages();
    }
    // A copy would unlock the same images a second time in its destructor, so the lock can be
    // neither copied nor assigned.
    RectsImageLock(const RectsImageLock&) = delete;
    RectsImageLock& operator=(const RectsImageLock&) = delete;

private:
    ULearnDiff* node_;
};

} // namespace

// With the half-size bit the stored image has half the real width, so it is doubled before the
// comparison: 300 stored counts as 600. The sum is done in int because a doubled short could
// overflow, as 20000 would. A width equal to the threshold still counts as small.
bool rectsSetupIsSmall(short storedWidth, UInt16 learnMode) {
    const int width = (learnMode & kModeHalfSize) != 0 ? 2 * int(storedWidth) : int(storedWidth);
    return width <= kRectsSmallWidth;
}

float rectsSetupZoomForItem(int item) {
    // Any row outside the table, including the -1 a combo box uses for no selection, falls back to
    // full size. Row 3 gives 1.5.
    if (item < 0 || item >= int(std::size(kRectsZoomItems))) return 1.0F;
    return kRectsZoomItems[item];
}

// The panel's widgets. The compact twin of the Cocoa file is the same widgets in another
// arrangement: the mode's controls go under the image instead of beside it.
struct RectsSetup2Controller::Window {
    ui::CloseBoxDialog* RectsSetupPanel = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    RectsSetupView* myImageView = nullptr;
    QLabel* strMouseInfo = nullptr;
    QComboBox* menuDispRatio = nullptr;
    QScrollArea* ImageScrollView = nullptr;
    QWidget* setupView = nullptr;
    QBoxLayout* setupLayout = nullptr;
    QBoxLayout* body = nullptr;
    QWidget* drawControlView = nullptr;
    QWidget* rectsSetupControlView = nullptr;
    QLabel* rectsInfoMessage = nullptr;
    QWidget* setupDetailsControlView = nullptr;
    QSlider* sliderTolerance = nullptr;
    QLabel* strTolerance = nullptr;
    QSlider* sliderWeightTotal = nullptr;
    QSpinBox* stepperWeightTotal = nullptr;
    QLabel* strWeightTotal = nullptr;
    QSpinBox* stepperWeight[3] = {};
    QLabel* strWeight[3] = {};
    QBoxLayout* detailsViewSlot = nullptr; // where mode 4 puts the view's controls
    bool small = false;

    // Deleting the dialog is enough: the widgets placed in its layouts or parented to it are its
    // Qt children and go with it. The other pointers of the struct are plain references and must
    // not be deleted separately.
    ~Window() { delete RectsSetupPanel; }
};

RectsSetup2Controller::RectsSetup2Controller() {
    // Widgets need a QApplication. Without one w_ stays null, hasWindow() is false and an opening
    // returns 0 at once.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    w_ = std::make_unique<Window>();
    Window& w = *w_;
    w.RectsSetupPanel = new ui::CloseBoxDialog;
    // The close box takes the same path as the Cancel button, so closing the dialog also restores
    // the node in mode 4.
    w.RectsSetupPanel->closeBox = [this] { cancel(); };
    auto* outer = new QVBoxLayout(w.RectsSetupPanel);
    w.body = new QBoxLayout(QBoxLayout::LeftToRight);
    outer->addLayout(w.body, 1);

    w.ImageScrollView = new QScrollArea;
    w.ImageScrollView->setWidgetResizable(true);
    w.myImageView = new RectsSetupView;
    w.ImageScrollView->setWidget(w.myImageView);
    w.body->addWidget(w.ImageScrollView, 1);

    w.setupView = new QWidget;
    w.setupLayout = new QVBoxLayout(w.setupView);
    w.setupLayout->setContentsMargins(0, 0, 0, 0);
    w.body->addWidget(w.setupView);

    auto* infoRow = new QHBoxLayout;
    w.strMouseInfo = new QLabel;
    w.strMouseInfo->setTextInteractionFlags(Qt::NoTextInteraction);
    infoRow->addWidget(w.strMouseInfo, 1);
    w.menuDispRatio = new QComboBox;
    w.menuDispRatio->setProperty("tag", int(kRectsTagDispRatio));
    // The factor is rounded after scaling to whole percent, so 0.75 is listed as "75%". The last %
    // in the pattern has no digit after it and stays as text.
    for (float z : kRectsZoomItems) w.menuDispRatio->addItem(QString("%1%").arg(int(std::lround(z * 100))));
    w.menuDispRatio->setCurrentIndex(2);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so the
    // preselection above triggers nothing. Code that changes the row itself has to emit the
    // signal, as setControlValue does.
    QObject::connect(w.menuDispRatio, &QComboBox::activated, w.RectsSetupPanel,
                     [this](int item) { dispRatioAction(item); });
    infoRow->addWidget(w.menuDispRatio);
    outer->addLayout(infoRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    w.cancelBtn = ui::taggedButton(w.RectsSetupPanel, kRectsTagCancel, "Cancel");
    w.okBtn = ui::taggedButton(w.RectsSetupPanel, kRectsTagOK, "OK");
    // The dialog is the context object of the connections, so they end when it is destroyed and
    // the captured controller is not called through them afterwards.
    QObject::connect(w.cancelBtn, &QPushButton::clicked, w.RectsSetupPanel, [this] { cancel(); });
    QObject::connect(w.okBtn, &QPushButton::clicked, w.RectsSetupPanel, [this] { ok(); });
    buttons->addWidget(w.cancelBtn);
    buttons->addWidget(w.okBtn);
    outer->addLayout(buttons);

    // Modes 1 and 4 show the view's own controls (the drawing tools, the display switches and
    // the blob line) in their group.
    w.myImageView->setScrollArea(w.ImageScrollView);
    w.drawControlView = new QWidget;
    new QVBoxLayout(w.drawControlView);
    // Mode 2: the explanation of the rectangle drags.
    w.rectsSetupControlView = new QWidget;
    auto* rectsLayout = new QVBoxLayout(w.rectsSetupControlView);
    rectsLayout->setContentsMargins(4, 0, 4, 4);
    w.rectsInfoMessage = new QLabel;
    w.rectsInfoMessage->setWordWrap(true);
    w.rectsInfoMessage->setTextInteractionFlags(Qt::NoTextInteraction);
    w.rectsInfoMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rectsLayout->addWidget(w.rectsInfoMessage);
    rectsLayout->addStretch(1);

    // Mode 4: the limit and the weights, then the view's display switches.
    w.setupDetailsControlView = new QWidget;
    auto* grid = new QGridLayout(w.setupDetailsControlView);
    auto tagged = [](QWidget* c, SInt32 tag) {
        c->setProperty("tag", int(tag));
        return c;
    };
    w.sliderTolerance = new QSlider(Qt::Horizontal);
    // The ranges here are set before the signals are connected further down, so building the
    // controls cannot reach tolerance while no node is open.
    w.sliderTolerance->setRange(0, kRectsToleranceMax);
    tagged(w.sliderTolerance, kRectsTagTolerance);
    w.strTolerance = new QLabel;
    grid->addWidget(new QLabel("RGB Limit"), 0, 0);
    grid->addWidget(w.sliderTolerance, 0, 1, 1, 2);
    grid->addWidget(w.strTolerance, 0, 3);
    w.sliderWeightTotal = new QSlider(Qt::Horizontal);
    tagged(w.sliderWeightTotal, kRectsTagWeightTotal);
    w.stepperWeightTotal = new QSpinBox;
    tagged(w.stepperWeightTotal, kRectsTagWeightTotalStep);
    w.strWeightTotal = new QLabel;
    grid->addWidget(new QLabel("RGB Weight Total"), 1, 0);
    grid->addWidget(w.sliderWeightTotal, 1, 1);
    grid->addWidget(w.stepperWeightTotal, 1, 2);
    grid->addWidget(w.strWeightTotal, 1, 3);
    static const char* const kWeightNames[3] = {"R Weight", "G Weight", "B Weight"};
    for (int c = 0; c < 3; ++c) {
        w.stepperWeight[c] = new QSpinBox;
        w.stepperWeight[c]->setRange(0, kRectsWeightMax);
        // The three weight tags have to be consecutive in the order R, G, B: the tag is formed
        // here by adding the channel index, and control() subtracts the first tag to get the index
        // back.
        tagged(w.stepperWeight[c], kRectsTagRWeight + c);
        w.strWeight[c] = new QLabel;
        grid->addWidget(new QLabel(kWeightNames[c]), 2 + c, 0);
        grid->addWidget(w.stepperWeight[c], 2 + c, 2);
        grid->addWidget(w.strWeight[c], 2 + c, 3);
    }
    w.detailsViewSlot = new QVBoxLayout;
    grid->addLayout(w.detailsViewSlot, 5, 0, 1, 4);
    grid->setRowStretch(6, 1);

    // Builds a slot with the sender's tag bound in. The new value carried by the signal is
    // dropped, because tolerance reads the control itself.
    auto send = [this](SInt32 tag) { return [this, tag](int) { tolerance(tag); }; };
    QObject::connect(w.sliderTolerance, &QSlider::valueChanged, w.RectsSetupPanel, send(kRectsTagTolerance));
    QObject::connect(w.sliderWeightTotal, &QSlider::valueChanged, w.RectsSetupPanel,
                     send(kRectsTagWeightTotal));
    QObject::connect(w.stepperWeightTotal, &QSpinBox::valueChanged, w.RectsSetupPanel,
                     send(kRectsTagWeightTotalStep));
    for (int c = 0; c < 3; ++c)
        QObject::connect(w.stepperWeight[c], &QSpinBox::valueChanged, w.RectsSetupPanel,
                         send(kRectsTagRWeight + c));

    // The groups live outside the panel until a mode puts one in.
    for (QWidget* group : {w.drawControlView, w.rectsSetupControlView, w.setupDetailsControlView})
        group->setParent(w.RectsSetupPanel), group->hide();
    w.myImageView->setStrMouseInfo(w.strMouseInfo);
    w.RectsSetupPanel->setMinimumSize(kRectsNormalMinimum);
}

// A pending timer holds this controller's pointer, so it must leave the run loop before the object
// is gone.
RectsSetup2Controller::~RectsSetup2Controller() {
    cancelDelayedRecalc();
}

bool RectsSetup2Controller::hasWindow() const {
    return w_ != nullptr;
}
QDialog* RectsSetup2Controller::window() const {
    return w_ ? w_->RectsSetupPanel : nullptr;
}
RectsSetupView* RectsSetup2Controller::view() const {
    return w_ ? w_->myImageView : nullptr;
}
bool RectsSetup2Controller::isSmallWindow() const {
    return w_ && w_->small;
}

// The callback decides how the next opening runs: null means a modal run whose result is returned,
// otherwise the panel is shown without blocking and the result goes to the callback. It has to be
// set before rectsSetup, which reads it.
void RectsSetup2Controller::setCallBack(LearnDiffCallBack callBack, void* param) {
    callBack_ = callBack;
    callBackParam_ = param;
}

// The compact layout: the mode's controls under the image, the smaller minimum size.
void RectsSetup2Controller::setSmallWindow() {
    if (!w_) return;
    w_->small = true;
    w_->body->setDirection(QBoxLayout::TopToBottom);
    w_->RectsSetupPanel->setMinimumSize(kRectsSmallMinimum);
    w_->RectsSetupPanel->resize(kRectsSmallMinimum);
}

// The panel is reused: an opening on a large image after a small one takes the normal layout back.
static void setNormalWindow(QDialog* panel, QBoxLayout* body, bool& small) {
    small = false;
    body->setDirection(QBoxLayout::LeftToRight);
    panel->setMinimumSize(kRectsNormalMinimum);
    // The panel grows to the normal minimum where needed but keeps a larger size: coming from the
    // compact 380 by 620 it becomes 720 by 620.
    panel->resize(panel->size().expandedTo(kRectsNormalMinimum));
}

// Opens the panel on a node: picks the layout, puts the mode's control group in, loads the images
// and rectangles into the view, then runs modally or just shows the dialog. Returns 1 for OK in a
// modal run and 0 for Cancel, for a refused opening and for an opening with a callback. A set
// loop_ means a modal run is still going on, and a second opening is refused.
UInt8 RectsSetup2Controller::rectsSetup(ULearnDiff* node, UInt16 mode, UInt8 editable) {
    if (!w_ || !node || loop_) return 0;
    Window& w = *w_;
    // The lock lasts until this method returns. That covers a whole modal run, but with a callback
    // it ends once the panel is shown, which is why finish takes a lock of its own.
    RectsImageLock lock(node);
    currentMode_ = mode;
    GWorldPtr learned = node->GetLearnedGWorld();
    if (!learned) return 0;

    Rect bounds{};
    GetPortBounds(learned, &bounds);
    if (rectsSetupIsSmall(short(bounds.right - bounds.left), node->GetLearnMode()))
        setSmallWindow();
    else
        setNormalWindow(w.RectsSetupPanel, w.body, w.small);

    // Centring comes after the layout choice because that may have changed the panel's size. With
    // no primary screen the panel stays where it was.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = w.RectsSetupPanel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        w.RectsSetupPanel->move(frame.topLeft());
    }
    // The panel is reused, so a group from an earlier opening may still be in the layout. All
    // three are taken out and hidden before the mode puts its own in; removing one that is not
    // there does nothing.
    for (QWidget* group : {w.drawControlView, w.rectsSetupControlView, w.setupDetailsControlView}) {
        w.setupLayout->removeWidget(group);
        group->setParent(w.RectsSetupPanel);
        group->hide();
    }
    w.myImageView->setStrMouseInfo(w.strMouseInfo);
    w.cancelBtn->show();

    const bool withBackup = node->GetBakLearnedGWorld() != nullptr;
    switch (mode) {
    case kRectsModeMask:
        // The view has a single controls widget, which modes 1 and 4 share. Adding it to a layout
        // moves it there from wherever the previous opening left it, so it has to be added again
        // at each opening.
        if (QWidget* tools = w.myImageView->controls()) w.drawControlView->layout()->addWidget(tools);
        w.setupLayout->addWidget(w.drawControlView);
        w.drawControlView->show();
        w.myImageView->setMouseTracking(false);
        w.RectsSetupPanel->setWindowTitle("editMask");
        w.myImageView->setSrcMaskData(node->maskData);
        break;
    case kRectsModeRects: {
        w.setupLayout->addWidget(w.rectsSetupControlView);
        w.rectsSetupControlView->show();
        w.myImageView->setMouseTracking(false);
        w.RectsSetupPanel->setWindowTitle("matchingRects");
        const auto text = res::localizedString("LearnRectsSetupInfoMessage");
        // If no localized text is found, the key itself is shown.
        w.rectsInfoMessage->setText(QString::fromStdString(text.value_or("LearnRectsSetupInfoMessage")));
        break;
    }
    case kRectsModeDetails:
        if (QWidget* switches = w.myImageView->controls()) w.detailsViewSlot->addWidget(switches);
        w.setupLayout->addWidget(w.setupDetailsControlView);
        w.setupDetailsControlView->show();
        // With tracking on, the view gets mouse moves without a pressed button, so the read-out
        // can follow the mouse. The other two modes need moves only during a drag and switch it
        // off.
        w.myImageView->setMouseTracking(true);
        w.RectsSetupPanel->setWindowTitle("setupDetails");
        // The copy is taken before the first recalculation, which repeats the last learning step
        // and so may already change the images: Cancel must give back the images of the opening.
        node->TempBackupImages();
        // Set here already, ahead of the common assignment below, because recalculate returns at
        // once while learnDiff_ is null.
        learnDiff_ = node;
        recalculate();
        {
            float r = 0, g = 0, b = 0;
            node->GetRGBLimit(&r, &g, &b);
            // One value is enough for the backup: the slider writes the same limit to all three
            // channels, and Cancel writes this one back to all three.
            mLimitBackup_ = r;
            mWeightTotalBackup_ = node->GetRGBWeightTotal();
            node->GetRGBWeight(&mRWeightBackup_, &mGWeightBackup_, &mBWeightBackup_);
        }
        showDetails();
        break;
    default:
        break;
    }
    w.myImageView->setFocus();
    learnDiff_ = node;

    Rect rects[kMaxMatchingRects]{};
    // The count starts as the array's size and is passed by address; whatever it holds after the
    // call is the number of rectangles given to the view.
    unsigned short count = kMaxMatchingRects;
    node->GetMatchingRects(rects, &count, 0);
    w.myImageView->setEditMode(mode);
    w.myImageView->setMatchingWidthEditable(editable);
    w.myImageView->setMatchingRect(rects, count);

    // Mask mode shows the node's backup images when it has them, and the current ones otherwise.
    // The other modes show the current images.
    const bool backupImages = mode == kRectsModeMask && withBackup;
    const bool second = (node->GetLearnMode() & kRectsSecondDiffBit) != 0;
    w.myImageView->setImageGWorld(backupImages ? node->GetBakLearnedGWorld() : learned);
    w.myImageView->setDiffGWorld(backupImages ? node->GetBakDiffGWorld() : node->GetDifferenceGWorld());
    if (second)
        w.myImageView->setDiffGWorld2(backupImages ? node->GetBakDiff2GWorld()
                                                   : node->GetDifferenceGWorld2());
    w.myImageView->setMatchingWidth(node->GetMatchingWidth());
    w.myImageView->setLearnDiff(node);
    w.myImageView->update();
    w.RectsSetupPanel->raise();

    // With a callback the 0 returned here says nothing about OK or Cancel; endRun reports the
    // result later.
    if (callBack_) {
        w.RectsSetupPanel->setWindowModality(Qt::NonModal);
        w.RectsSetupPanel->show();
        return 0;
    }
    // The loop pointer is handed over so that endRun can leave the loop. The code that comes back
    // is the one given to exit: 1 for OK, 0 for Cancel.
    const int code = ui::runModalWindow(*w.RectsSetupPanel, loop_, kRectsIdleMillis);
    w.RectsSetupPanel->hide();
    return finish(UInt8(code));
}

// The details controls show the node's limit, total and weights.
void RectsSetup2Controller::showDetails() {
    // Callers must have set learnDiff_ and have a window; neither is checked here.
    Window& w = *w_;
    ULearnDiff* node = learnDiff_;
    float r = 0, g = 0, b = 0;
    node->GetRGBLimit(&r, &g, &b);
    unsigned short low = 0, high = 0;
    ULearnDiff::WeightTotalRange(&low, &high);
    unsigned char weights[3] = {};
    node->GetRGBWeight(&weights[0], &weights[1], &weights[2]);
    // Without the blockers, setting a value would call tolerance, which writes the control's value
    // back to the node. A limit of 1.234 would be shown at position 123 and come back as 1.23,
    // with a recalculation on top.
    const QSignalBlocker b1(w.sliderTolerance), b2(w.sliderWeightTotal), b3(w.stepperWeightTotal),
        b4(w.stepperWeight[0]), b5(w.stepperWeight[1]), b6(w.stepperWeight[2]);
    w.sliderTolerance->setValue(int(std::lround(r * kRectsToleranceScale)));
    w.strTolerance->setText(rectsLimitText(r));
    // The ranges come before the values, since setValue clamps to the range in force, and a new Qt
    // slider or spin box ends at 99.
    w.sliderWeightTotal->setRange(low, high);
    w.stepperWeightTotal->setRange(low, high);
    const int total = node->GetRGBWeightTotal();
    w.sliderWeightTotal->setValue(total);
    w.stepperWeightTotal->setValue(total);
    w.strWeightTotal->setText(QString::number(total));
    for (int c = 0; c < 3; ++c) {
        w.stepperWeight[c]->setValue(weights[c]);
        w.strWeight[c]->setText(QString::number(weights[c]));
    }
}

// Runs the node's calculation, has it make its worlds, and only then fetches the target worlds for
// the view. They are fetched anew each time instead of being kept from the last run, and the
// detection image is made after the view has them.
void RectsSetup2Controller::recalculate() {
    ULearnDiff* node = learnDiff_;
    if (!node || !w_) return;
    ++recalcCount_;
    node->Test_doCalc();
    node->vImage_MakeGWorlds();
    RectsSetupView* view = w_->myImageView;
    view->setTarGWorld(node->GetTargetGWorld());
    view->setOrgTarGWorld(node->GetBakTarGWorld());
    view->makeDetectImage();
    view->update();
}

void RectsSetup2Controller::cancelDelayedRecalc() {
    // Zero means nothing is pending, so the method can be called at any time and more than once.
    if (mDoTestCalcTimer_ == 0) return;
    runloop::RunLoop::main().invalidate(mDoTestCalcTimer_);
    mDoTestCalcTimer_ = 0;
}

void RectsSetup2Controller::testDoCalcTimer() {
    recalculate();
    // The timer's id is still stored after it has fired. Clearing it here keeps a nonzero id
    // meaning that a recalculation is pending.
    cancelDelayedRecalc();
}

// Takes over an edit from the control with the given tag: the value goes to the node first, then
// the texts and paired controls follow, then the images are recalculated. Limit and total
// recalculate at once, while the weights wait for a timer. With no node open, edits are ignored.
void RectsSetup2Controller::tolerance(SInt32 senderTag) {
    if (!w_ || !learnDiff_) return;
    Window& w = *w_;
    ULearnDiff* node = learnDiff_;
    switch (senderTag) {
    case kRectsTagTolerance: {
        const float v = float(w.sliderTolerance->value()) / kRectsToleranceScale;
        node->SetRGBLimit(v, v, v);
        w.strTolerance->setText(rectsLimitText(v));
        recalculate();
        return;
    }
    case kRectsTagWeightTotal:
    case kRectsTagWeightTotalStep: {
        // Slider and stepper show the same total, and the one that sent the signal is read. The
        // other is set with signals blocked, otherwise its own change would come back here and
        // recalculate a second time.
        const int total = int(controlValue(senderTag));
        node->SetRGBWeightTotal(total);
        const QSignalBlocker b1(w.sliderWeightTotal), b2(w.stepperWeightTotal);
        w.sliderWeightTotal->setValue(total);
        w.stepperWeightTotal->setValue(total);
        w.strWeightTotal->setText(QString::number(total));
        recalculate();
        return;
    }
    case kRectsTagRWeight:
    case kRectsTagGWeight:
    case kRectsTagBWeight: {
        // The node takes the three weights together, so all three steppers are read again
        // whichever one changed. The texts follow at once; only the calculation is delayed.
        int v[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = w.stepperWeight[c]->value();
            w.strWeight[c]->setText(QString::number(v[c]));
        }
        node->SetRGBWeight(v[0], v[1], v[2]);
        // Quick clicks on the steppers cost one recalculation, 1.1 s after the last.
        cancelDelayedRecalc();
        mDoTestCalcTimer_ = runloop::RunLoop::main().addTimer(0.0, kTestDoCalcDelaySeconds, false,
                                                              [this] { testDoCalcTimer(); });
        return;
    }
    default:
        recalculate();
        return;
    }
}

void RectsSetup2Controller::dispRatioAction(int item) {
    if (w_) w_->myImageView->setZoomRatio(rectsSetupZoomForItem(item));
}

// Ends an opening: 1 applies the edits, any other value cancels. The timer is stopped first so
// that no late recalculation runs on a closed panel. Both endings release the view's objects and
// clear learnDiff_, so a second call finds no node and returns 0.
UInt8 RectsSetup2Controller::finish(UInt8 result) {
    cancelDelayedRecalc();
    ULearnDiff* node = learnDiff_;
    if (!w_ || !node) return 0;
    RectsSetupView* view = w_->myImageView;
    RectsImageLock lock(node);
    const bool second = (node->GetLearnMode() & kRectsSecondDiffBit) != 0;
    UInt8 answer = 0;
    if (result == 1) {
        switch (currentMode_) {
        case kRectsModeMask:
            // The new shapes go into the current and the backup difference images alike, so both
            // sets carry the same mask whichever one was shown. The shape list of the node is
            // updated last.
            view->updateDiffGWorld(node->GetDifferenceGWorld());
            if (second) view->updateDiffGWorld2(node->GetDifferenceGWorld2());
            view->updateDiffGWorld(node->GetBakDiffGWorld());
            if (second) view->updateDiffGWorld2(node->GetBakDiff2GWorld());
            view->updateMaskData(node->maskData);
            break;
        case kRectsModeRects: {
            Rect rects[kMaxMatchingRects]{};
            unsigned short count = 0;
            view->getMatchingRect(rects, &count);
            node->SetMatchingRects(rects, count, 0);
            node->SetMatchingWidth(view->getMatchingWidth());
            break;
        }
        case kRectsModeDetails:
            // The edits were already written to the node as they were made, so OK only has to drop
            // the copy of the old images.
            node->TempReleaseBackupImages();
            break;
        default:
            break;
        }
        answer = 1;
    } else if (currentMode_ == kRectsModeDetails) {
        // The order matters: the old settings go back first, the calculation runs with them, and
        // the saved images are then put over its result. Restoring before the calculation would
        // let it change the images again, and releasing before restoring would lose the copy.
        // Modes 1 and 2 need no such step, as they write to the node only on OK.
        node->SetRGBLimit(mLimitBackup_, mLimitBackup_, mLimitBackup_);
        node->SetRGBWeightTotal(mWeightTotalBackup_);
        node->SetRGBWeight(mRWeightBackup_, mGWeightBackup_, mBWeightBackup_);
        node->Test_doCalc();
        node->vImage_MakeGWorlds();
        node->TempRestoreBackupImages();
        node->TempReleaseBackupImages();
    }
    // The view is emptied only now, because the OK branch above still reads the shapes and
    // rectangles from it.
    view->freeAllocatedObjects();
    learnDiff_ = nullptr;
    return answer;
}

// Both buttons and the close box end here. With a callback, finish runs first, so the node is
// settled and learnDiff_ is cleared before the callback is called. In a modal run only the loop is
// left, and rectsSetup calls finish itself once the loop returns.
void RectsSetup2Controller::endRun(int code) {
    if (callBack_) {
        const UInt8 result = finish(UInt8(code));
        if (w_) w_->RectsSetupPanel->hide();
        // The panel's end is reported; what the callback answers has no use here.
        callBack_(result, callBackParam_);
        return;
    }
    if (loop_) loop_->exit(code);
}

void RectsSetup2Controller::ok() {
    endRun(1);
}
void RectsSetup2Controller::cancel() {
    endRun(0);
}

QWidget* RectsSetup2Controller::control(SInt32 tag) const {
    if (!w_) return nullptr;
    const Window& w = *w_;
    switch (tag) {
    case kRectsTagTolerance:
        return w.sliderTolerance;
    case kRectsTagWeightTotal:
        return w.sliderWeightTotal;
    case kRectsTagWeightTotalStep:
        return w.stepperWeightTotal;
    case kRectsTagRWeight:
    case kRectsTagGWeight:
    case kRectsTagBWeight:
        // The tag's distance from the first weight tag is the channel index: 0 for R, 1 for G, 2
        // for B.
        return w.stepperWeight[tag - kRectsTagRWeight];
    case kRectsTagOK:
        return w.okBtn;
    case kRectsTagCancel:
        return w.cancelBtn;
    case kRectsTagDispRatio:
        return w.menuDispRatio;
    default:
        return nullptr;
    }
}

double RectsSetup2Controller::controlValue(SInt32 tag) const {
    QWidget* c = control(tag);
    // The limit is given in its own unit, not in slider steps: position 125 gives 1.25. This test
    // must stay ahead of the general slider case, which would return 125. Buttons and unknown tags
    // end at 0.
    if (tag == kRectsTagTolerance) return double(w_->sliderTolerance->value()) / kRectsToleranceScale;
    if (auto* slider = qobject_cast<QSlider*>(c)) return slider->value();
    if (auto* spin = qobject_cast<QSpinBox*>(c)) return spin->value();
    if (auto* menu = qobject_cast<QComboBox*>(c)) return menu->currentIndex();
    return 0.0;
}

// Acts like a user's edit: signals are not blocked, so a value that really changes a slider or
// stepper reaches tolerance, and a button tag clicks the button whatever the value is. For the
// limit, 1.25 becomes position 125.
void RectsSetup2Controller::setControlValue(SInt32 tag, double value) {
    QWidget* c = control(tag);
    if (tag == kRectsTagTolerance) {
        w_->sliderTolerance->setValue(int(std::lround(value * kRectsToleranceScale)));
    } else if (auto* slider = qobject_cast<QSlider*>(c)) {
        slider->setValue(int(std::lround(value)));
    } else if (auto* spin = qobject_cast<QSpinBox*>(c)) {
        spin->setValue(int(std::lround(value)));
    } else if (auto* menu = qobject_cast<QComboBox*>(c)) {
        menu->setCurrentIndex(int(value));
        // Setting the row alone does not emit activated, so it is emitted by hand to make the zoom
        // follow.
        emit menu->activated(int(value));
    } else if (auto* button = qobject_cast<QPushButton*>(c)) {
        button->click();
    }
}

UInt8 runRectsPanel(ULearnDiff* node, UInt16 mode, UInt8 editable, LearnDiffCallBack callBack,
                    void* callBackParam) {
    RectsSetup2Controller* panel = ui::SharedPanel<RectsSetup2Controller>::defaultObject();
    // The controller is shared between openings, so the callback is set on every call, null
    // included; one left from an earlier opening would otherwise turn a modal run into a
    // non-blocking one.
    panel->setCallBack(callBack, callBackParam);
    return panel->rectsSetup(node, mode, editable);
}

} // namespace q7n::learndiff
