// The histogram editor window: its controls, the openings and closings, and the one-time interface
// patch. What the buttons do to objects is the headless editor's.
#include "checks/learndiff/panels/hist_editor_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>
#include <memory>

#include "calibration/temp_gain.h"
#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_mask_view.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_picture_trials.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "checks/learndiff/panels/hist_extra_sheet.h"
#include "checks/learndiff/panels/hist_frame_tables.h"
#include "checks/learndiff/panels/hist_picture_list.h"
#include "checks/learndiff/panels/hist_pool_panel.h"
#include "checks/learndiff/panels/histogram_view.h"
#include "checks/learndiff/panels/mask_image_view.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/params/same_filter_all.h"
#include "model/objects/obj_lists.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/open_save_panels.h"
#include "ui/panels/small_control_widgets.h"
#include "ui/panels/window_frames.h"
#include "ui/qt_images.h"

namespace q7n::learndiff {

namespace {

// The modal run keeps the idle step going at this interval.
constexpr int kHistIdleMillis = 100;
// Codes of the modal run.
constexpr int kModalOK = 1;
// okButton passes kModalOK to finish, while Cancel and the close button pass this code. The
// write-back is done for kModalOK alone, in the modal and the modeless case alike.
constexpr int kModalCancel = 2;
// Items of the pop-ups as the interface file has them; the local-search pop-up gains "4" and "5"
// on the first opening.
constexpr int kFindPixItems = 8;
constexpr int kSeekInItems = 4;
// The first opening adds "4" and "5" while the pop-up still holds exactly this many items. With
// the additions it counts 6, so later openings add nothing. It has to equal kSeekInItems, or the
// additions would not happen.
constexpr int kSeekInOldItems = 4;
// The one-time patch's geometry.
constexpr int kPatchWiden = 32;
constexpr int kInsetButtonOffset = 115;
constexpr int kInsetButtonSize = 27;
constexpr int kInsetSliderWidth = 100;
constexpr int kInsetMax = 90;
// The inset box's auto-hide beat and its fades.
constexpr int kInsetBeatMillis = 50;
constexpr int kInsetFadeMillis = 200;
// This name is both the key getInsetBox searches by and the selector in the two style sheets
// below. All three have to change together, or the box is not found or loses its fill.
const char* const kInsetBoxTitle = "_DS";
const char* const kInsetFillWhite =
    "QFrame#_DS { background: white; border-radius: 8px; border: 1px solid gray; }";
const char* const kInsetFillBlue =
    "QFrame#_DS { background: blue; border-radius: 8px; border: 1px solid gray; }";
// The drawing tools in the order of their kinds.
const char* const kToolTitles[] = {"Rect", "Oval", "Poly", "Band", "Free", "Move", "Stretch"};
// Derived from the titles, so a new title extends the button loop and the range check in
// toolSelectAction. The seven titles give button ids 0 to 6 and tool kinds 1 to 7.
constexpr int kToolCount = int(std::size(kToolTitles));

std::unique_ptr<HistEditorWindow> gWindow;
// Makes repeated start-ups harmless: the window is built once, and ShutDown_VuzoHistDe clears the
// flag so that it can be built again.
bool gStarted = false;

// Stores the tag as a dynamic Qt property. getInsetButton reads it back under the same name, so
// the string "tag" has to match there.
void setTag(QObject* o, int tag) {
    o->setProperty("tag", tag);
}

// Each item's text is its own index, so currentIndex() is the number chosen: 8 items offer 0 to 7.
// The box has no parent yet; it gets one when its layout becomes part of the window's.
QComboBox* numberPopUp(int items, int tag) {
    auto* box = new QComboBox;
    for (int i = 0; i < items; ++i) box->addItem(QString::number(i));
    setTag(box, tag);
    return box;
}

// Used for the log lines, where an opening without an object shows as 0.
unsigned objectId(void* object) {
    return object ? unsigned(HandleToId(reinterpret_cast<Handle>(object))) : 0u;
}

} // namespace

// Builds the controls and wires them to the frame operations. frames_ has to exist before the
// level graph, the drawing view and the tables, because each of them is constructed on *frames_.
// The inset button and box are not made here but by modify2014_2_6 on the first opening.
HistEditorWindow::HistEditorWindow() {
    setObjectName(kHistWindowAutosave);
    setWindowTitle("Histogram");
    setWindowFlag(Qt::Tool, true);

    auto* root = new QVBoxLayout(this);
    frames_ = std::make_unique<hist::HistEditorFrames>(*HistObject::shared());
    frames_->setImageView(&histEditor().view);
    // The level graph redraws and shows the inverted state when the frame operations say so; what
    // it changes in the drawing view goes through the view's redraw.
    auto* graph = new HistogramView(*frames_);
    frames_->hooks().redrawGraph = [graph] { graph->update(); };
    frames_->hooks().setIsMatchNG = [graph](bool matchNG) { graph->setIsMatchNG(matchNG); };
    // The hook is looked up when the graph calls, not now. It is filled further down, once the
    // drawing view exists, so the graph can be linked first.
    graph->links().redrawView = [this] {
        if (frames_->hooks().redrawView) frames_->hooks().redrawView();
    };
    histView_ = graph;
    histView_->setObjectName("histView");
    histView_->setMinimumSize(256, 128);
    root->addWidget(histView_);

    auto* options = new QHBoxLayout;
    findPix_ = numberPopUp(kFindPixItems, kHistTagFindPix);
    seekIn_ = numberPopUp(kSeekInItems, kHistTagSeekIn);
    sampling_ = new QCheckBox("NG Sampling");
    setTag(sampling_, kHistTagSampling);
    preFilter_ = new QCheckBox("Filter");
    setTag(preFilter_, kHistTagPreFilter);
    contrast_ = new QCheckBox("Contrast");
    setTag(contrast_, kHistTagContrast);
    auto* findAgain = new QPushButton("Find");
    setTag(findAgain, kHistTagFindAgain);
    extra_ = new QPushButton("Extra...");
    setTag(extra_, kHistTagExtra);
    options->addWidget(new QLabel("Search"));
    options->addWidget(findPix_);
    options->addWidget(new QLabel("Local"));
    options->addWidget(seekIn_);
    options->addWidget(findAgain);
    options->addWidget(preFilter_);
    options->addWidget(contrast_);
    options->addWidget(sampling_);
    options->addWidget(extra_);
    root->addLayout(options);

    pictures_ = new HistPictureList;
    setTag(pictures_, kHistTagPictures);
    root->addWidget(pictures_);
    auto* pictureTools = new QHBoxLayout;
    auto* loadPictures = new QPushButton("Load Pictures...");
    auto* runPictures = new QPushButton("Check All");
    setTag(loadPictures, kToolLoadPictures);
    setTag(runPictures, kToolRunPictures);
    pictureTools->addWidget(loadPictures);
    pictureTools->addWidget(runPictures);
    pictureTools->addStretch();
    root->addLayout(pictureTools);
    connect(loadPictures, &QPushButton::clicked, this, [this] { pictures_->loadAction(); });
    // The Option key is read at the moment of the click and handed on as the argument of the
    // check.
    connect(runPictures, &QPushButton::clicked, this,
            [this] { pictures_->checkByPiclist(checkKey(kKeyMaskOption) != 0); });

    // The trial tool tries the selected picture; the trials redraw what the frame operations do.
    frames_->hooks().picChange = [] { return picChange(); };
    // The picture hooks are shared, not owned by this window, and these lambdas capture it. The
    // destructor therefore has to clear them.
    histPictureHooks().redrawGraph = [this] {
        if (frames_->hooks().redrawGraph) frames_->hooks().redrawGraph();
    };
    histPictureHooks().redrawView = [this] {
        if (frames_->hooks().redrawView) frames_->hooks().redrawView();
    };
    // The drawing view sits above the level graph; it is the frame operations' picked frame and
    // takes the Delete key's removal.
    maskView_ = new MaskImageView(*frames_);
    maskView_->setObjectName("maskView");
    maskView_->setMinimumSize(256, 192);
    // Index 0 puts the view at the top although the graph was added earlier. The stretch of 1
    // gives it the extra height when the window grows.
    root->insertWidget(0, maskView_, 1);
    frames_->hooks().selectArray2 = [this](int row) { maskView_->selectArray2(row); };
    frames_->hooks().deleteTo = [this] { return maskView_->deleteTo(); };
    frames_->hooks().redrawView = [this] { maskView_->update(); };
    // While the graph's window is dragged, the view shows the plain picture and the percentage.
    graph->links().setPercentageHC = [this](long percentage) { maskView_->setPercentageHC(percentage); };
    graph->links().setNoRGBViewMode = [](bool on) { histEditor().noRGBViewMode = on; };
    auto* tools = new QHBoxLayout;
    const char* toolTitles[] = {"Copy", "Delete", "Trial", "Auto", "Wider", "Narrower", "Undo"};
    // Titles and tags are paired by index, so both arrays need the same length and order. For
    // example, index 6 pairs "Undo" with tag 9, not 7.
    for (std::size_t i = 0; i < std::size(kHistToolTags); ++i) {
        auto* tool = new QPushButton(toolTitles[i]);
        const int tag = kHistToolTags[i];
        setTag(tool, tag);
        connect(tool, &QPushButton::clicked, this, [this, tag] { runTool(tag, 0); });
        tools->addWidget(tool);
    }
    root->addLayout(tools);

    // The drawing tools: the view draws with the checked one.
    auto* toolRow = new QHBoxLayout;
    auto* toolBox = new QWidget;
    setTag(toolBox, kHistTagToolMatrix);
    toolBox->setLayout(toolRow);
    tools_ = new QButtonGroup(this);
    tools_->setExclusive(true);
    for (int i = 0; i < kToolCount; ++i) {
        auto* tool = new QPushButton(kToolTitles[i]);
        tool->setCheckable(true);
        // The button id is the index from 0, while tool kinds count from 1. Clicking "Poly"
        // reports id 2 and selects kind 3.
        tools_->addButton(tool, i);
        toolRow->addWidget(tool);
    }
    // Gives the exclusive group a checked button from the start, so getToolSelectItem answers 1
    // rather than 0 when the drawing view is given its tool below.
    tools_->button(0)->setChecked(true);
    connect(tools_, &QButtonGroup::idClicked, this, [this](int column) { toolSelectAction(column + 1); });
    root->addWidget(toolBox);
    // The drawing view draws with the selected tool, takes it back after a move or a stretch and
    // shows the rectangle tool again after a polygon or a stroke.
    maskView_->setToolKind(getToolSelectItem());
    maskView_->setPenSize(penSize_);
    toolKindChanged = [this](int kind) { maskView_->setToolKind(kind); };
    // The model gets callbacks into the window instead of a copy of the kind, so the buttons stay
    // the one source for the selected tool.
    maskView_->model().getToolSelectItem = [this] { return getToolSelectItem(); };
    maskView_->model().toolSelectAction = [this](int kind) { toolSelectAction(kind); };

    auto* maskFiles = new QHBoxLayout;
    auto* saveMask = new QPushButton("Save...");
    auto* loadMask = new QPushButton("Load...");
    saveMask->setObjectName("saveMask");
    loadMask->setObjectName("loadMask");
    maskFiles->addWidget(saveMask);
    maskFiles->addWidget(loadMask);
    maskFiles->addStretch();
    root->addLayout(maskFiles);
    connect(saveMask, &QPushButton::clicked, this, [this] { saveMaskFile(); });
    connect(loadMask, &QPushButton::clicked, this, [this] { loadMaskFile(); });

    auto* drawers = new QHBoxLayout;
    drawerBt1_ = new QPushButton("Frames");
    drawerBt2_ = new QPushButton("Pictures");
    setTag(drawerBt1_, kHistTagDrawer1);
    setTag(drawerBt2_, kHistTagDrawer2);
    drawerBt1_->setCheckable(true);
    drawerBt2_->setCheckable(true);
    drawers->addWidget(drawerBt1_);
    drawers->addWidget(drawerBt2_);
    root->addLayout(drawers);
    drawer1_ = new QFrame;
    drawer2_ = new QFrame;
    tables_ = new HistFrameTables(*frames_);
    auto* drawer1Layout = new QVBoxLayout(drawer1_);
    drawer1Layout->setContentsMargins(0, 0, 0, 0);
    drawer1Layout->addWidget(tables_);
    drawer1_->setVisible(false);
    drawer2_->setVisible(false);
    root->addWidget(drawer1_);
    root->addWidget(drawer2_);
    // The sample pool's list lives in the second drawer; a double click in the picture list pops
    // its picture menu. Switching stamps from it takes the window's controls along and shows the
    // stamp opened.
    pool_ = new HistPoolPanel;
    auto* poolBox = new QVBoxLayout(drawer2_);
    poolBox->setContentsMargins(0, 0, 0, 0);
    poolBox->addWidget(pool_);
    // The widgets' values go into the editor before the stamp changes. After the switch
    // editorToControls overwrites the widgets, and settings not yet stored would be lost.
    pool_->aboutToSwitch = [this] { controlsToEditor(); };
    pool_->switched = [this] {
        frames_->resetEdited();
        editorToControls();
        pictures_->reload();
    };
    HistPoolReactions& poolReactions = histSamplePool().reactions();
    // setChecked does not emit clicked, so showing the new state here does not run debugButton
    // again.
    poolReactions.samplingChanged = [this] { sampling_->setChecked(IsHistSampling() != 0); };
    poolReactions.picturesChanged = [this] { pictures_->reload(); };
    connect(pictures_, &QListWidget::itemDoubleClicked, this,
            [this] { pool_->picMenuSelect(QCursor::pos()); });

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton("Cancel");
    auto* ok = new QPushButton("OK");
    setTag(cancel, kHistTagCancel);
    setTag(ok, kHistTagOK);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    root->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { okButton(); });
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
    // Connected to toggled rather than clicked, so that setDrawerOpen, which just sets the
    // button's checked state, shows and hides the frame as well.
    connect(drawerBt1_, &QPushButton::toggled, this, [this](bool on) { drawer1_->setVisible(on); });
    connect(drawerBt2_, &QPushButton::toggled, this, [this](bool on) { drawer2_->setVisible(on); });
    // The extra settings run as a sheet over the window; the options they change show at once.
    connect(extra_, &QPushButton::clicked, this, [this] {
        // A sheet that answers false changes nothing here: neither the parameters nor the controls
        // are taken again.
        if (!openHistExtraSheet(this)) return;
        if (gParam) SetObjsParam(gParam);
        editorToControls();
    });
    // The option pop-ups and the pre-filter box are tool controls too: with Option held they offer
    // their value to every histogram object; the edited object takes it on OK in any case.
    connect(findPix_, &QComboBox::activated, this, [this](int index) { runTool(kHistTagFindPix, index); });
    // activated, like clicked on the check boxes, comes from the user and not from
    // setCurrentIndex. That lets editorToControls fill the widgets without running a tool.
    connect(seekIn_, &QComboBox::activated, this, [this](int index) { runTool(kHistTagSeekIn, index); });
    connect(preFilter_, &QCheckBox::clicked, this,
            [this](bool on) { runTool(kHistTagPreFilter, on ? 1 : 0); });
    connect(contrast_, &QCheckBox::clicked, this, [this](bool on) { runTool(kHistTagContrast, on ? 1 : 0); });
    connect(findAgain, &QPushButton::clicked, this, [this] { runTool(kHistTagFindAgain, 0); });
    connect(sampling_, &QCheckBox::clicked, this, [](bool on) { debugButton(kDebugSampling, on); });
    hist::EditorFrameHooks& reactions = frames_->hooks();
    // The count is added up, not replaced. It starts at 0 on every opening.
    reactions.setEdited = [](long n) { histEditor().controls.edited += int(n); };
    reactions.windowVisible = [this] { return isVisible(); };
    // The button does not exist before the first opening has made the patch, so the lookup may
    // give null.
    reactions.setInsetEnabled = [this](bool on) {
        if (QPushButton* button = getInsetButton()) button->setEnabled(on);
    };
    tables_->edited = [this] { refreshFrames(); };
    // The timer is created stopped. InsetAction starts it when the box is shown, and autoHide
    // stops it.
    insetTimer_ = new QTimer(this);
    insetTimer_->setInterval(kInsetBeatMillis);
    connect(insetTimer_, &QTimer::timeout, this, [this] { autoHide(); });
    ui::restoreWindowFrame(*this, kHistWindowAutosave);
}

// Clears the hooks that outlive the window and whose lambdas capture it. Left in place, the next
// picture trial or pool change would call into a destroyed object.
HistEditorWindow::~HistEditorWindow() {
    histPictureHooks().redrawGraph = nullptr;
    histPictureHooks().redrawView = nullptr;
    histSamplePool().reactions().samplingChanged = nullptr;
    histSamplePool().reactions().picturesChanged = nullptr;
}

// The checked state of the button stands for the drawer, so the answer is the same whether or not
// the window itself is visible. A value other than 1 means the second drawer.
bool HistEditorWindow::drawerOpen(int which) const {
    return (which == 1 ? drawerBt1_ : drawerBt2_)->isChecked();
}

void HistEditorWindow::setDrawerOpen(int which, bool open) {
    (which == 1 ? drawerBt1_ : drawerBt2_)->setChecked(open);
}

// Adds the inset button and its box. open_VuzoHistDe calls it first on each opening, and the
// counter turns all calls after the first into no-ops, which keeps the controls from being made
// twice.
void HistEditorWindow::modify2014_2_6() {
    if (openVuzoHistCount_ != 0) return;
    ++openVuzoHistCount_;
    setMinimumWidth(minimumSizeHint().width() + kPatchWiden);
    const QPoint at = histView_->geometry().topLeft();
    auto* button = new QPushButton(this);
    button->setText(QString());
    setTag(button, kHistTagInsetButton);
    button->setFixedSize(kInsetButtonSize, kInsetButtonSize);
    const QImage image = ui::qtNamedImage("CIRCLE16.png");
    if (!image.isNull()) button->setIcon(QIcon(QPixmap::fromImage(image)));
    // Placed by position next to the level graph, outside the layout. With the graph at x 11 and y
    // 200, the button lands at 126, 199 and the box at x 126 + 27 + 2 = 155. The lower bound of 0
    // keeps the button inside the window when the graph starts at the top edge.
    button->move(at.x() + kInsetButtonOffset, std::max(0, at.y() - 1));
    auto* box = new QFrame(this);
    box->setObjectName(kInsetBoxTitle);
    box->setStyleSheet(kInsetFillWhite);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setRange(0, kInsetMax);
    slider->setFixedWidth(kInsetSliderWidth);
    setTag(slider, kHistTagInsetSlider);
    // The slider is 100 wide and sits 4 from the left, so the extra 8 leaves the same margin on
    // both sides.
    box->resize(kInsetSliderWidth + 8, kInsetButtonSize);
    slider->move(4, 4);
    box->move(button->x() + kInsetButtonSize + 2, button->y());
    // fadeInsetBox casts the box's effect to this type without a check, so the box must keep an
    // opacity effect.
    box->setGraphicsEffect(new QGraphicsOpacityEffect(box));
    box->setVisible(false);
    // Both keep their distance to the window's top edge, which child widgets placed by position do.
    connect(button, &QPushButton::clicked, this, [this, button] { InsetAction(button); });
    connect(slider, &QSlider::valueChanged, this, [this, slider] { InsetAction(slider); });
}

// Looks through the direct children by name. The result is null before the first opening, and the
// callers test for that.
QFrame* HistEditorWindow::getInsetBox() const {
    for (QObject* child : children())
        if (auto* box = qobject_cast<QFrame*>(child); box && box->objectName() == kInsetBoxTitle) return box;
    return nullptr;
}

QPushButton* HistEditorWindow::getInsetButton() const {
    for (QObject* child : children())
        if (auto* button = qobject_cast<QPushButton*>(child);
            button && button->property("tag").toInt() == kHistTagInsetButton)
            return button;
    return nullptr;
}

// A box that is fading out is still visible to Qt but counts as not shown. A click on the inset
// button during the fade therefore brings it back instead of hiding it a second time.
bool HistEditorWindow::insetBoxShown() const {
    QFrame* box = getInsetBox();
    return box && box->isVisible() && !box->property("fadingOut").toBool();
}

bool HistEditorWindow::autoHideRunning() const {
    return insetTimer_ && insetTimer_->isActive();
}

// Runs one opacity fade. No start value is set, so the animation begins at the opacity found when
// it starts: 0 for showing, the current value for hiding. The fadingOut property tells
// insetBoxShown and the end of the fade which direction was asked for last.
void HistEditorWindow::fadeInsetBox(bool in) {
    QFrame* box = getInsetBox();
    if (!box) return;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(box->graphicsEffect());
    auto* fade = new QPropertyAnimation(effect, "opacity", box);
    fade->setDuration(kInsetFadeMillis);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setEndValue(in ? 1.0 : 0.0);
    box->setProperty("fadingOut", !in);
    if (in) {
        // Set before the box becomes visible, otherwise it would appear for a moment at its former
        // opacity.
        effect->setOpacity(0.0);
        box->setVisible(true);
        box->raise();
    } else {
        // The box goes away when its fade has ended, unless it was shown again meanwhile.
        connect(fade, &QPropertyAnimation::finished, box, [box] {
            if (box->property("fadingOut").toBool()) box->setVisible(false);
        });
    }
    // The animation deletes itself when it stops. Its parent is the box, so it also goes if the
    // box is destroyed first.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Serves both the button and the slider, told apart by the sender. The slider passes its value to
// the frame operations and recolours the box if they return a fill. The button toggles the box,
// and when showing it first takes the slider value and the fill from the frame operations.
void HistEditorWindow::InsetAction(QObject* sender) {
    if (!frames_->canInset()) return;
    QFrame* box = getInsetBox();
    if (!box) return;
    auto* slider = box->findChild<QSlider*>();
    if (sender == slider) {
        if (const auto fill = frames_->InsetFromSlider(slider->value()))
            box->setStyleSheet(*fill == hist::InsetFill::Blue ? kInsetFillBlue : kInsetFillWhite);
        return;
    }
    if (insetBoxShown()) {
        fadeInsetBox(false);
        return;
    }
    const auto inset = frames_->InsetForButton();
    if (!inset) return;
    if (slider) {
        // Without the blocker setValue would emit valueChanged and re-enter this method as a
        // slider move, so merely opening the box would send an inset to the frames.
        const QSignalBlocker quiet(slider);
        slider->setValue(inset->first);
    }
    box->setStyleSheet(inset->second == hist::InsetFill::Blue ? kInsetFillBlue : kInsetFillWhite);
    fadeInsetBox(true);
    insetTimer_->start();
}

// Leaves the timer running while the pointer is inside the box. In all other cases, including a
// box already hidden or fading, the timer stops.
void HistEditorWindow::autoHide() {
    QFrame* box = getInsetBox();
    if (box && insetBoxShown()) {
        Point global{};
        ui::CGGetGlobalMouse(&global);
        // The mouse position is in screen coordinates and has to be mapped into the box before it
        // is compared with the box's own rectangle.
        if (box->rect().contains(box->mapFromGlobal(QPoint(global.h, global.v)))) return;
        fadeInsetBox(false);
    }
    insetTimer_->stop();
}

// Turns the button id into the kind: id 0 is kind 1. With no button checked Qt reports -1, which
// would give 0, a value toolSelectAction ignores.
int HistEditorWindow::getToolSelectItem() const {
    return tools_->checkedId() + 1;
}

// Reached from clicks and from the drawing view. Kinds outside 1 to 7 are ignored. Checking the
// button from code does not emit idClicked, so the call does not loop back.
void HistEditorWindow::toolSelectAction(int n) {
    if (n < 1 || n > kToolCount) return;
    tools_->button(n - 1)->setChecked(true);
    toolKind_ = n;
    if (toolKindChanged) toolKindChanged(n);
}

void HistEditorWindow::refreshFrames() {
    tables_->refresh();
}

// Takes the tags that the frame operations declined. Each call ends by reporting an edit, even
// when neither branch applied, for instance for contrast while the Extra button is disabled.
void HistEditorWindow::windowTool(int tag) {
    if (tag == kHistTagFindAgain) {
        SetHistDeWorld(gSelObj);
    } else if (tag == kHistTagContrast && extra_->isEnabled()) {
        // The filter switches change the picture the frames are judged on.
        controlsToEditor();
        // Has to follow the copying of the controls, so that the editor already holds the new
        // switch states when the picture is taken.
        TakeNewPicture_ForFilter();
        reloadPictures();
    }
    frames_->setEdited(1);
}

// The common path of the tool controls. The widgets are stored first so that the tool works with
// what the user sees. The frame operations get the tag next, and windowTool gets it if they return
// false. The tables are refreshed last, whoever handled it.
void HistEditorWindow::runTool(int tag, int value) {
    controlsToEditor();
    if (!frames_->toolAction(tag, hist::ToolSender{value, checkKey(kKeyMaskOption) != 0})) windowTool(tag);
    // The pre-filter changes the picture just as contrast does, so it goes through the contrast
    // branch too, whether or not the frame operations took its own tag.
    if (tag == kHistTagPreFilter) windowTool(kHistTagContrast);
    refreshFrames();
}

// False can mean no frames, a cancelled panel or a failed write; the user is alerted for the last
// of these.
bool HistEditorWindow::saveMaskFile() {
    if (HistObject::shared()->frames().empty()) return false;
    ui::SaveFileDialog panel;
    panel.title = std::string(hist::kMaskSaveTitle);
    panel.initialName = std::string(hist::kMaskSampleName);
    if (!panel.OpenPanel() || !panel.selectedURL) {
        frames_->saveMaskCancelled();
        return false;
    }
    if (frames_->saveMask(*panel.selectedURL)) return true;
    myAlert("The mask file could not be saved; the file that was there is kept.");
    return false;
}

bool HistEditorWindow::loadMaskFile() {
    ui::LoadFileDialog panel;
    panel.extensions = {"msk", "MSK", "msb", "MSB"};
    if (!panel.OpenPanel() || !panel.selectedURL) {
        frames_->loadMaskCancelled();
        return false;
    }
    // The row change and the refresh run even when reading failed, so the tables show whatever
    // list is left afterwards.
    const bool read = frames_->loadMask(*panel.selectedURL);
    frames_->rowChange();
    refreshFrames();
    return read;
}

// Copies the user's settings one way. extraEnabled is left out because the editor decides it and
// the window merely shows it.
void HistEditorWindow::controlsToEditor() {
    HistEditorControls& c = histEditor().controls;
    c.findPixIndex = findPix_->currentIndex();
    c.seekInIndex = seekIn_->currentIndex();
    c.preFilter = preFilter_->isChecked();
    c.contrast = contrast_->isChecked();
    c.sampling = sampling_->isChecked();
}

// The setters used here do not emit activated or clicked, so filling the widgets neither runs a
// tool nor counts an edit.
void HistEditorWindow::editorToControls() {
    const HistEditorControls& c = histEditor().controls;
    findPix_->setCurrentIndex(c.findPixIndex);
    seekIn_->setCurrentIndex(c.seekInIndex);
    preFilter_->setChecked(c.preFilter);
    contrast_->setChecked(c.contrast);
    sampling_->setChecked(c.sampling);
    extra_->setEnabled(c.extraEnabled);
}

void HistEditorWindow::reloadPictures() {
    pictures_->reload();
}

// Opens the window for an object, or empty for null. It resets the edit state, loads the
// parameters, fills the widgets and then either blocks in a modal run and returns its code, or
// shows the window and returns 0 at once.
int HistEditorWindow::open_VuzoHistDe(OBJ** object) {
    modify2014_2_6();
    HistEditor& e = histEditor();
    gParam = object;
    e.controls.hasTempGain = 0;
    e.controls.edited = 0;
    open_ = true;
    // Has to happen before editorToControls: a stored index of 4 or 5 does not exist in the
    // four-item pop-up and would leave it without a selection.
    if (seekIn_->count() == kSeekInOldItems) {
        seekIn_->addItem("4");
        seekIn_->addItem("5");
    }
    if (isVisible()) {
        // Read while the window is still visible. When it is hidden, CloseDrawer has already
        // stored the states and closed the drawers, and reading them now would record both as
        // closed.
        drawerStat1_ = drawerOpen(1);
        drawerStat2_ = drawerOpen(2);
    }
    // Qt hides a visible window when its flags change, so one of the showing steps below has to
    // follow.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    frames_->ClearUndoData();
    if (object) {
        // Remembered so that finish resets the temporary calibration, whichever way the window is
        // closed.
        if ((**object).gainSet != 0) ++e.controls.hasTempGain;
        SetObjsParam(object);
        hist::TestCarbon(HistObject::shared()->frames(), e.view);
    } else {
        e.controls.extraEnabled = false;
    }
    // A stamp takes precedence over the object passed in. Open_VuzoHistDe clears gStamp before it
    // prepares the editor, so a stamp found here was set since then.
    if (gStamp) {
        gParam = gStamp;
        SetObjsParam(gStamp);
    }
    // Comes after the parameters are loaded, so the check box shows the current sampling state
    // whatever the loading put there.
    e.controls.sampling = IsHistSampling() != 0;
    editorToControls();
    reloadPictures();
    refreshFrames();

    int answer = 0;
    if (gHISTdeNeedDialogType) {
        e.dialogMode = true;
        CloseDrawer();
        drawerBt1_->setEnabled(false);
        drawerBt2_->setEnabled(false);
        modalCode_ = 0;
        // Blocks until finish ends the loop with its code. The idle step keeps running meanwhile.
        const int code = ui::runModalWindow(*this, modal_, kHistIdleMillis);
        // In dialog mode the write-back happens here and not in finish, which returns early.
        // Without an object OK still answers 1, but nothing is written.
        if (object && code == kModalOK) {
            controlsToEditor();
            OkDeReturn(true);
        }
        drawerBt1_->setEnabled(true);
        drawerBt2_->setEnabled(true);
        hide();
        open_ = false;
        e.dialogMode = false;
        answer = code;
    } else {
        show();
        raise();
        activateWindow();
        OpenDrawer();
    }
    // The request for a dialog holds for one opening and is cleared on both paths.
    gHISTdeNeedDialogType = 0;
    return answer;
}

void HistEditorWindow::show_VuzoHistDe() {
    show();
    raise();
    activateWindow();
}

// Hides the window without ending the edit: open_ stays true, so the window still counts as open
// and show_VuzoHistDe brings the same state back. False means there was nothing to hide.
bool HistEditorWindow::hide_VuzoHistDe() {
    if (!open_ || !isVisible()) return false;
    CloseDrawer();
    hide();
    return true;
}

bool HistEditorWindow::IsKeyWindow() const {
    return isVisible() && isActiveWindow();
}

// Stores which drawers were open before closing them, for OpenDrawer to restore on the next
// modeless opening.
void HistEditorWindow::CloseDrawer() {
    drawerStat1_ = drawerOpen(1);
    drawerStat2_ = drawerOpen(2);
    setDrawerOpen(1, false);
    setDrawerOpen(2, false);
}

void HistEditorWindow::OpenDrawer() {
    if (drawerStat1_) setDrawerOpen(1, true);
    if (drawerStat2_) setDrawerOpen(2, true);
}

// The common end for OK, Cancel and the close button. In dialog mode it just stops the loop, and
// open_VuzoHistDe does the writing and hiding after the run returns. Otherwise it does all of that
// itself.
void HistEditorWindow::finish(int code) {
    HistEditor& e = histEditor();
    if (e.controls.hasTempGain) calibration::SetTempCalibrate(short(0));
    if (e.dialogMode) {
        modalCode_ = code;
        if (modal_) modal_->exit(code);
        return;
    }
    CloseDrawer();
    if (code == kModalOK) {
        controlsToEditor();
        // The archive always keeps the canonical orientation, whatever the sampling question
        // answered.
        OkDeReturn(true);
    }
    e.controls.edited = 0;
    hide();
    open_ = false;
}

// The sampling check may change the editor's settings, so they are put back into the widgets
// before finish. finish or the modal run reads the widgets once more, and stale ones would undo
// that change.
void HistEditorWindow::okButton() {
    controlsToEditor();
    clearSampleDatasCheck();
    editorToControls();
    finish(kModalOK);
}

void HistEditorWindow::cancel() {
    finish(kModalCancel);
}

// Every way of hiding passes through here, so the position is stored under the same name the
// constructor restores from.
void HistEditorWindow::hideEvent(QHideEvent* event) {
    ui::saveWindowFrame(*this, kHistWindowAutosave);
    QWidget::hideEvent(event);
}

void HistEditorWindow::closeEvent(QCloseEvent* event) {
    // The close button always closes, without writing back.
    if (open_) finish(kModalCancel);
    event->accept();
}

// ---- The plain functions ----

HistEditorWindow* histEditorWindow() {
    // The caller gets a borrowed pointer. ShutDown_VuzoHistDe destroys the window, so it should be
    // asked for again rather than kept.
    return gWindow.get();
}

Boolean StartUp_VuzoHistDe() {
    if (!gStarted) {
        gStarted = true;
        HistObject::shared();
        gWindow = std::make_unique<HistEditorWindow>();
        if (!gWindow) Write2LogPrintf("failed to load HistDeCheck xib\n");
    }
    return gWindow != nullptr;
}

// The globals of the previous opening are cleared before anything else, even if there is no
// window. HistDeEdit or newer then prepares the editor, which has to happen before the window
// reads it. For a dialog the closing log line is written after the user has answered.
int Open_VuzoHistDe(void* object) {
    gParam = nullptr;
    gStamp = nullptr;
    gAngleToAll = false;
    HistEditorWindow* w = histEditorWindow();
    if (!w) return 0;
    auto** obj = static_cast<OBJ**>(object);
    OutputOperationLog("-----> Open_VuzoHistDe 0x%x\n", objectId(object));
    if (obj) {
        HistDeEdit(obj, 1);
    } else {
        newer();
    }
    const int ret = w->open_VuzoHistDe(obj);
    OutputOperationLog("<----- Open_VuzoHistDe 0x%x ret:%d\n", objectId(object), ret);
    return ret;
}

// True from opening until OK, Cancel or close, and so also while the window is merely hidden.
Boolean Is_VuzoHistDe_OpenWin() {
    HistEditorWindow* w = histEditorWindow();
    return w && w->isOpen();
}

Boolean Is_VuzoHistDe_KeyWindow() {
    HistEditorWindow* w = histEditorWindow();
    return w && w->IsKeyWindow();
}

Boolean hide_VuzoHistDe_window() {
    HistEditorWindow* w = histEditorWindow();
    return w && w->hide_VuzoHistDe();
}

void VuzoHistDe_CloseDrawer() {
    if (HistEditorWindow* w = histEditorWindow()) w->CloseDrawer();
}

// Destroying the window also clears the shared hooks through its destructor. A later
// StartUp_VuzoHistDe builds a new one.
void ShutDown_VuzoHistDe() {
    gWindow.reset();
    gStarted = false;
}

void registerHistEditor() {
    HistEditorHooks& hooks = histEditorHooks();
    // The global is read at each call, so the editor gets its value at that time and not the one
    // at registration.
    hooks.GetPackInObj = [] { return boardview::gPackInObj; };
    hooks.doSameFilterAll = [](OBJ** source) { params::doSameFilterAll(source); };
}

} // namespace q7n::learndiff
