// The stamp candidates window, built in code, and its pack-folder sheet.
#include "teach/panels/candidacy_obj.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "teach/candidacy_selection.h"
#include "teach/pic_analysis.h"
#include "teach/stamp_pickup.h"
#include "teach/template_store.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"
#include "ui/qt_images.h"

namespace q7n::teach {

namespace {

// Buttons carry these numbers in a "tag" property, and myAction switches on them. An untagged
// widget reads as 0 there, so 0 must stay free.
enum CandidacyTag {
    kTagOK = 1,
    kTagCancel = 2,
    kTagLight = 100,
    kTagReloadTemplates = 201,
    kTagAddTemplate = 202,
    kTagNCConfig = 300,
};
// The numbers overlap kTagOK and kTagCancel, so the sheet's buttons are wired to ncConfigAction
// and must not be sent to myAction.
enum NCConfigTag { kNCConfigOK = 1, kNCConfigCancel = 2 };

constexpr int kIdleMillis = 100;
// Button ids run from 0 to 5 while the labels run from 1 to 6; a candidate's light value is
// compared with the id, not the label.
constexpr int kLightSegments = 6;
// Used twice in buildWindow, for the pane arithmetic and as the widgets' own minimum height. The
// two must agree, or QSplitter would correct the computed heights.
constexpr float kPaneMinimum = 20;
constexpr float kDividerThickness = 1;
// The window keeps this distance to the object's rectangle, and slides in from as far left of it.
constexpr int kBesideObject = 8;
constexpr int kSlideInMillis = 100;
// Counted in UTF-8 bytes, not characters: 100 characters of three bytes each make 300 bytes and go
// over the limit.
constexpr std::size_t kFolderNameMaxBytes = 255;
// Serves both as the lookup key and as the text shown when no translation is found.
constexpr const char* kSpecialMenuPlaceholder = "select special stamps";

// Set by the constructor and cleared by the destructor; StampArrayCountTransformer reads it and
// counts 0 while it is null.
CandidacyObj* sharedController = nullptr;

QString title(const char* text) {
    return QString::fromUtf8(text);
}

QString localisedTitle(const char* key) {
    return QString::fromStdString(res::localizedString(key).value_or(key));
}

// A row of the template table is an index into this list, so showTemplates has to run again after
// each change to the store, or the rows point at other templates.
const std::vector<TemplateEntry>& shownTemplates() {
    return TemplateStore::shared().arranged();
}

// Holds the idle step for a scope; the count never goes below 0.
class IdleHold {
public:
    IdleHold() { ++full_block_timer_idle; }
    ~IdleHold() {
        if (full_block_timer_idle > 0) --full_block_timer_idle;
    }
    // A copy would lower the counter a second time for a single raise.
    IdleHold(const IdleHold&) = delete;
    IdleHold& operator=(const IdleHold&) = delete;
};

} // namespace

// ---- Views --------------------------------------------------------------------------------------

TemplateTableView::TemplateTableView(QWidget* parent) : QTableWidget(0, 1, parent) {}

// The row is taken from the height alone, so a click beside the text counts too; below the last
// row nothing happens. The row is selected before the action runs because doubleaction4 works on
// the selected template.
void TemplateTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(int(event->position().y()));
    if (row < 0) return;
    selectRow(row);
    if (doubleAction_) doubleAction_();
}

CandidacyWindow::CandidacyWindow(CandidacyObj* delegate)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), delegate_(delegate) {
    // The signal covers the whole application. Focus going to nothing, to another window or to the
    // sheet is ignored, so firstResponder_ keeps the last control focused here, and replaceObj can
    // still read it after the user has been elsewhere.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now)) focusMoved(now);
    });
}

// An inactive window gets no focus signal yet, so the move is recorded here directly. If the
// signal did come first, focusMoved sees the same widget and returns. Null clears the record
// without moving the focus.
bool CandidacyWindow::makeFirstResponder(QWidget* responder) {
    if (responder) responder->setFocus(Qt::OtherFocusReason);
    focusMoved(responder);
    return true;
}

// The new widget is stored before the delegate is told, so a nested call for the same widget ends
// at the first test. The delegate is not told about null.
void CandidacyWindow::focusMoved(QWidget* now) {
    if (now == firstResponder_) return;
    firstResponder_ = now;
    if (delegate_ && now) delegate_->changedFirstResponder(now);
}

// The close box counts as Cancel: it ends the modal loop, and open_CandidacyObj_Win then does the
// tidying up.
void CandidacyWindow::closeEvent(QCloseEvent* event) {
    if (delegate_) delegate_->stopModalWithCode(kCandidacyModalCancel);
    event->accept();
}

MyCollectionView::MyCollectionView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setIconSize(QSize(64, 64));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// A set action replaces the list's own double-click handling; the base class sees the event only
// when there is none.
void MyCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (doubleAction_) {
        doubleAction_(this);
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

CandidacySplitView::CandidacySplitView(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setHandleWidth(int(kDividerThickness));
    setChildrenCollapsible(false);
}

// Fades from fully transparent at the bottom to half opaque at the top. The painter is ended
// before the base class paints, since two painters cannot be active on one widget.
void CandidacySplitView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QLinearGradient gradient(rect().bottomLeft(), rect().topLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0.349f, 0.6f, 0.898f, 0.0f));
    gradient.setColorAt(1, QColor::fromRgbF(0.349f, 0.6f, 0.898f, 0.5f));
    painter.fillRect(rect(), gradient);
    painter.end();
    QSplitter::paintEvent(event);
}

// The sizes are read before the base class runs, because it redistributes them itself. On the
// first resize the old height is not positive, and while minimumHeights does not match the number
// of panes there is nothing to compute with; the base result then stands.
void CandidacySplitView::resizeEvent(QResizeEvent* event) {
    const QList<int> before = sizes();
    const int oldHeight = event->oldSize().height();
    QSplitter::resizeEvent(event);
    if (oldHeight <= 0 || before.size() != int(minimumHeights.size())) return;
    std::vector<float> heights;
    for (int h : before) heights.push_back(float(h));
    const std::vector<float> shared =
        resizePaneHeights(heights, minimumHeights, float(oldHeight), float(height()), kDividerThickness);
    // Fractions are cut off here; QSplitter spreads the pixels left over among the panes.
    QList<int> next;
    for (float h : shared) next.push_back(int(h));
    setSizes(next);
}

// With "3" passed in and a candidateCount() of 12 the result is "3/12": shown under the chosen
// light, then the total.
QString StampArrayCountTransformer(const QString& value) {
    const long count = sharedController ? sharedController->candidateCount() : 0;
    return QStringLiteral("%1/%2").arg(value).arg(count);
}

// ---- The controller -----------------------------------------------------------------------------

CandidacyObj::CandidacyObj() {
    // getSharedController drops the result of new and relies on this assignment. It also comes
    // before the early return, so a controller without a window is still the shared one and is not
    // built again.
    sharedController = this;
    // Widgets cannot exist without a QApplication. window_ then stays null, and
    // open_CandidacyObj_Win answers kCandidacyNothing.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load %s nib", "CandidacyObj");
        return;
    }
    buildWindow();
    buildNCConfigWindow();
    ui::MyDITL ditl;
    ditl.name2name(ui::subviewsOf(window_), QStringLiteral("CandidacyObj"));
    ditl.name2name(ui::subviewsOf(ncConfigWindow_), QStringLiteral("CandidacyObj"));
}

CandidacyObj::~CandidacyObj() {
    if (sharedController == this) sharedController = nullptr;
    // The sheet and the controls are descendants of the window and are deleted with it.
    delete window_;
}

CandidacyObj* CandidacyObj::getSharedController() {
    // Kept for the life of the application, like the window it owns.
    if (!sharedController) new CandidacyObj();
    return sharedController;
}

void CandidacyObj::buildWindow() {
    window_ = new CandidacyWindow(this);
    window_->setObjectName(QStringLiteral("CandidacyObj"));
    window_->setWindowTitle(title("Stamp Candidates"));
    auto* layout = new QVBoxLayout(window_);

    // The toolbar's one item: the lighting picture the candidates are filtered by.
    toolbar_ = new QToolBar(window_);
    auto* segments = new QWidget(toolbar_);
    segments->setObjectName(QStringLiteral("light"));
    // The tag sits on the container, so control(kTagLight) returns the whole group and not one of
    // its buttons.
    segments->setProperty("tag", kTagLight);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    lightSegment_ = new QButtonGroup(segments);
    lightSegment_->setExclusive(true);
    for (int i = 0; i < kLightSegments; ++i) {
        auto* b = new QPushButton(QString::number(i + 1), segments);
        b->setCheckable(true);
        b->setChecked(i == 0);
        b->setFocusPolicy(Qt::NoFocus);
        lightSegment_->addButton(b, i);
        segmentRow->addWidget(b);
    }
    // idClicked comes from user clicks and not from setChecked, so setEnabledSelectedForLight can
    // check a button without running myAction.
    QObject::QObject::connect(lightSegment_, &QButtonGroup::idClicked, window_,
                              [this](int) { myAction(kTagLight); });
    toolbar_->addWidget(segments);
    layout->addWidget(toolbar_);

    splitView_ = new CandidacySplitView(window_);
    stampView_ = new MyCollectionView(splitView_);
    stampView_->setObjectName(QStringLiteral("stampView"));
    // The parent is the window and not the splitter, since a child of the splitter would become a
    // third pane and no longer match the two entries of minimumHeights.
    dbStampView_ = new MyCollectionView(window_);
    dbStampView_->setObjectName(QStringLiteral("DB_StampView"));
    auto* templatePane = new QWidget(splitView_);
    auto* templateColumn = new QVBoxLayout(templatePane);
    templateColumn->setContentsMargins(0, 0, 0, 0);
    newTableView_ = new TemplateTableView(templatePane);
    newTableView_->setObjectName(QStringLiteral("New_tableView"));
    newTableView_->horizontalHeader()->setStretchLastSection(true);
    newTableView_->verticalHeader()->hide();
    newTableView_->setHorizontalHeaderItem(0, new QTableWidgetItem(title("Template")));
    newTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    newTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    newTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    templateColumn->addWidget(newTableView_);
    newTableView_->setDoubleAction([this] { doubleaction4(); });
    auto* templateButtons = new QHBoxLayout;
    templateColumn->addLayout(templateButtons);
    // Adding a widget that is already in the splitter moves it to the end. Stamps first and
    // templates second gives the top-to-bottom order that minimumHeights and layoutPanes index by.
    splitView_->addWidget(stampView_);
    // The database pane is taken out of the stack: its search is not started.
    dbStampView_->hide();
    splitView_->addWidget(templatePane);
    // A divider never comes nearer than a pane's minimum height to the panes' ends: the panes
    // keep it as their minimum size.
    splitView_->minimumHeights = {kPaneMinimum, kPaneMinimum};
    stampView_->setMinimumHeight(int(kPaneMinimum));
    templatePane->setMinimumHeight(int(kPaneMinimum));
    layout->addWidget(splitView_, 1);
    // Stamps are confirmed through doubleaction, templates through doubleaction4, because Option
    // means something different in the two lists.
    for (MyCollectionView* grid : {stampView_, dbStampView_})
        grid->setDoubleAction([this](MyCollectionView*) { doubleaction(); });

    auto* typeRow = new QHBoxLayout;
    typeSelectButton_ = new QComboBox(window_);
    typeSelectButton_->setObjectName(QStringLiteral("typeSelectButton"));
    // The box must be able to hold the focus: replaceObj takes the type choice only when this box
    // was the last one focused.
    typeSelectButton_->setFocusPolicy(Qt::StrongFocus);
    typeRow->addWidget(typeSelectButton_, 1);
    // activated reports user choices only. The setCurrentIndex calls in changedFirstResponder and
    // removeSpecialMenu therefore do not come back here as choices.
    QObject::connect(typeSelectButton_, &QComboBox::activated, window_,
                     [this](int index) { typeSelectAction(index); });
    flipZoomButton_ = new QCheckBox(title("Zoom"), window_);
    withPack_ = new QCheckBox(title("with Pack"), window_);
    // Like the buttons, the check boxes and the light segments never take the focus from the
    // list that decides.
    for (QCheckBox* box : {flipZoomButton_, withPack_}) {
        box->setFocusPolicy(Qt::NoFocus);
        typeRow->addWidget(box);
    }
    layout->addLayout(typeRow);

    debugBox_ = new QGroupBox(title("Debug"), window_);
    auto* debugColumn = new QVBoxLayout(debugBox_);
    debugCount_ = new QLabel(debugBox_);
    debugColumn->addWidget(debugCount_);
    debugBox_->setFixedHeight(kCandidacyDebugAreaHeight);
    debugBox_->hide();
    layout->addWidget(debugBox_);

    auto* buttons = new QHBoxLayout;
    // The array order is the order on screen. Reload and Add Template go under the template table;
    // the others go to the bottom row, where the stretch before Cancel leaves Pack Folder at the
    // left and pushes Cancel and OK to the right.
    const std::pair<const char*, int> made[] = {{"Reload", kTagReloadTemplates},
                                                {"Add Template", kTagAddTemplate},
                                                {"Pack Folder", kTagNCConfig},
                                                {"Cancel", kTagCancel},
                                                {"OK", kTagOK}};
    for (const auto& button : made) {
        const char* text = button.first;
        const int tag = button.second;
        auto* b = new QPushButton(title(text), window_);
        b->setProperty("tag", tag);
        // Without this a dialog-style button could take over the Return key; OK alone is the
        // default.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        if (tag == kTagOK) b->setDefault(true);
        if (tag == kTagReloadTemplates || tag == kTagAddTemplate) {
            templateButtons->addWidget(b);
        } else {
            if (tag == kTagCancel) buttons->addStretch();
            buttons->addWidget(b);
        }
        QObject::connect(b, &QPushButton::clicked, window_, [this, tag] { myAction(tag); });
    }
    layout->addLayout(buttons);
    window_->resize(360, 520);
}

void CandidacyObj::buildNCConfigWindow() {
    ncConfigWindow_ = new QDialog(window_, Qt::Sheet);
    ncConfigWindow_->setObjectName(QStringLiteral("ncConfigWindow"));
    ncConfigWindow_->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(ncConfigWindow_);
    layout->addWidget(new QLabel(title("Folder name of stamps in packs"), ncConfigWindow_));
    ncFolderName_ = new QLineEdit(ncConfigWindow_);
    ncFolderName_->setObjectName(QStringLiteral("folderName"));
    layout->addWidget(ncFolderName_);
    ncErrorMessage_ = new QLabel(ncConfigWindow_);
    ncErrorMessage_->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(ncErrorMessage_);
    // textChanged also fires for setText. The handler uses ncOK_, which is made further down, so
    // the field must stay untouched until this method has finished.
    QObject::connect(ncFolderName_, &QLineEdit::textChanged, ncConfigWindow_,
                     [this](const QString& text) { observeValueForNCConfig(text); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(title("Cancel"), ncConfigWindow_);
    cancel->setProperty("tag", int(kNCConfigCancel));
    ncOK_ = new QPushButton(title("OK"), ncConfigWindow_);
    ncOK_->setProperty("tag", int(kNCConfigOK));
    ncOK_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ncOK_);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, ncConfigWindow_,
                     [this] { ncConfigAction(kNCConfigCancel); });
    QObject::connect(ncOK_, &QPushButton::clicked, ncConfigWindow_, [this] { ncConfigAction(kNCConfigOK); });
    // Closing the sheet only orders it out.
    QObject::connect(ncConfigWindow_, &QDialog::finished, ncConfigWindow_,
                     [this](int) { ncConfigWindow_->hide(); });
}

// Searches all descendants, the sheet's included, and returns the first match. Null means no
// window or no such tag.
QWidget* CandidacyObj::control(int tag) const {
    if (!window_) return nullptr;
    for (QWidget* w : window_->findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// Kinds are numbered as in controllerAtKind: 0 the candidates of the chosen light, 1 the database
// stamps, 2 the templates. An unknown kind gives -1, which cannot be mistaken for an empty list.
long CandidacyObj::arrangedCountAtKind(int kind) const {
    switch (kind) {
    case 0:
        return long(arranged_.size());
    case 1:
        return long(dbStamps_.size());
    case 2:
        return long(shownTemplates().size());
    default:
        return -1;
    }
}

QAbstractItemView* CandidacyObj::controllerAtKind(int kind) const {
    switch (kind) {
    case 0:
        return stampView_;
    case 1:
        return dbStampView_;
    case 2:
        return newTableView_;
    default:
        return nullptr;
    }
}

// ---- Opening ------------------------------------------------------------------------------------

long CandidacyObj::open_CandidacyObj_Win(OBJ** obj) {
    myoh_ = obj;
    // A set loop_ means the window is already running modally, so a nested call is turned away.
    if (!window_ || loop_) return kCandidacyNothing;

    init_TypeSelect_Controller();
    TemplateStore::shared().init_New_Controller(ncMode_);
    showTemplates();

    // arranged_ holds indexes into candidates_, so emptying one must be followed at once by
    // rebuilding the other.
    candidates_.clear();
    rearrangeCandidates();
    CandidacySearch& search = candidacySearch();
    // Has to be lowered before the search starts, because candidaryFinished throws away a list
    // that arrives while it is set.
    search.isInterrupt = false;
    isMakingCandidacy_ = true;
    Rect viewRect{};
    // Without an object the window still opens, placed beside an empty rectangle. An object
    // without a picture number starts no search, so the stamp list stays empty and the templates
    // and types remain to choose from.
    if (obj && *obj) {
        viewRect = objViewRect(obj);
        if ((**obj).picNum > 0) {
            // A copy is changed for the search; viewRect itself is still needed unchanged to place
            // the window.
            Rect size = viewRect;
            if (!((**obj).flags & kObjFlagZoomed)) InsetRect21(&size);
            search.finished = [this](std::vector<StampCandidate>&& list) {
                candidaryFinished(std::move(list));
            };
            search.getCandidacy(makeObjPicParamFromObjWorld(obj), SInt16(size.right - size.left),
                                SInt16(size.bottom - size.top));
        }
    }

    layoutPanes();
    placeWindowBeside(viewRect);
    adjustInterface(true);
    const int code = ui::runModalWindow(*window_, loop_, kIdleMillis, [this] { arrangeFirstResponder(); });
    // Must run before the lists below are cleared, since the selected candidate is a pointer into
    // candidates_. When the window was not confirmed, or there is no object, the modal code itself
    // is the result.
    const long result = code == kCandidacyModalOK && obj ? replaceObj(obj) : long(code);

    // Kept for the next opening, when adjustInterface(true) restores the box from it.
    lastWithPack_ = withPack_->isChecked() ? 1 : 0;
    // The sheet may still be up when the main window is closed, for example by the close box.
    if (ncConfigWindow_->isVisible()) ncConfigWindow_->done(0);
    window_->hide();
    candidates_.clear();
    rearrangeCandidates();
    dbStamps_.clear();
    dbStampView_->clear();
    isMakingCandidacy_ = false;
    return result;
}

void CandidacyObj::layoutPanes() {
    const std::vector<float> heights =
        openingPaneHeights(float(splitView_->height()), {arrangedCountAtKind(0) > 0},
                           splitView_->minimumHeights, kDividerThickness);
    QList<int> sizes;
    for (float h : heights) sizes.push_back(int(h));
    splitView_->setSizes(sizes);
}

// Worked example: an object on screen from top 400 to bottom 500 with right edge 300, and a window
// 520 high. The top is 400 + 50 - 260 = 190 and the left is 300 + 8 = 308, so both centres are at
// height 450.
void CandidacyObj::placeWindowBeside(Rect viewRect) {
    Point topLeft{viewRect.top, viewRect.left};
    Point bottomRight{viewRect.bottom, viewRect.right};
    LocalToGlobal(&topLeft);
    LocalToGlobal(&bottomRight);
    const Rect screen{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
    const int height = window_->height();
    const int top =
        screen.top + int(std::floor((screen.bottom - screen.top) * 0.5)) - int(std::floor(height * 0.5));
    // The window is moved to its final place first, because show_CandidacyObj_Win reads that
    // position as the end of the slide.
    window_->move(screen.right + kBesideObject, top);
    show_CandidacyObj_Win(screen);
}

// With the object's left edge at 200 the slide starts at x = 192 and ends where placeWindowBeside
// put the window; the height does not change. A window already visible just stays at its new
// place. The result is 0 in each case.
long CandidacyObj::show_CandidacyObj_Win(Rect screenRect) {
    if (!window_) return 0;
    if (window_->isVisible()) return 0;
    const QPoint to = window_->pos();
    const QPoint from(screenRect.left - kBesideObject, to.y());
    // Made transparent and moved before show, otherwise the window would flash up at its final
    // place.
    window_->setWindowOpacity(0);
    window_->move(from);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // The group lives on the stack and owns both animations, so it must outlast the waiting loop
    // below.
    QParallelAnimationGroup group;
    auto* slide = new QPropertyAnimation(window_, "pos", &group);
    slide->setStartValue(from);
    slide->setEndValue(to);
    auto* fade = new QPropertyAnimation(window_, "windowOpacity", &group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    for (QPropertyAnimation* a : {slide, fade}) {
        a->setDuration(kSlideInMillis);
        a->setEasingCurve(QEasingCurve::Linear);
    }
    // The slide blocks until it is done.
    QEventLoop wait;
    QObject::connect(&group, &QAbstractAnimation::finished, &wait, &QEventLoop::quit);
    group.start();
    // Clicks and keys are held back until the slide is over, so no button can act before the modal
    // loop has begun.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    window_->move(to);
    window_->setWindowOpacity(1);
    return 0;
}

// Both background jobs are told to stop before the loop ends, whichever way the window is closed.
// Without a running loop only the jobs are stopped.
void CandidacyObj::stopModalWithCode(long code) {
    candidacySearch().stopCandidaryThread();
    stampPickup().stopPickupStampsThread();
    if (loop_) loop_->exit(int(code));
}

// ---- The lists ----------------------------------------------------------------------------------

void CandidacyObj::candidaryFinished(std::vector<StampCandidate>&& list) {
    candidates_.clear();
    // A result can arrive after the window was hidden or the search interrupted. It is then
    // dropped and the list is left empty.
    if (window_ && window_->isVisible() && !candidacySearch().isInterrupt) {
        candidates_ = std::move(list);
        rearrangeCandidates();
        if (!arranged_.empty()) stampView_->setCurrentRow(0);
        isMakingCandidacy_ = false;
    } else {
        rearrangeCandidates();
    }
}

// arranged_ holds positions, not copies. With lights 0, 2, 0 and light 0 chosen it becomes {0, 2},
// so row 1 of the view is candidate 2. It must be rebuilt whenever candidates_ or the chosen light
// changes.
void CandidacyObj::rearrangeCandidates() {
    arranged_.clear();
    for (std::size_t i = 0; i < candidates_.size(); ++i)
        if (candidates_[i].light == selectedIndexOfLight_) arranged_.push_back(i);
    if (!stampView_) return;
    stampView_->clear();
    for (std::size_t i : arranged_) {
        const StampCandidate& c = candidates_[i];
        auto* item = new QListWidgetItem(QString::fromStdString(c.stampName), stampView_);
        if (c.image) item->setIcon(QIcon(QPixmap::fromImage(ui::qImageOfNSImage(c.image))));
        item->setToolTip(QString::number(double(c.match), 'f', 3));
    }
    debugCount_->setText(StampArrayCountTransformer(QString::number(arranged_.size())));
}

void CandidacyObj::showTemplates() {
    const std::vector<TemplateEntry>& shown = shownTemplates();
    newTableView_->clearContents();
    newTableView_->setRowCount(int(shown.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto* item = new QTableWidgetItem(QString::fromStdString(shown[i].stampName));
        if (shown[i].image) item->setIcon(QIcon(QPixmap::fromImage(ui::qImageOfNSImage(shown[i].image))));
        item->setToolTip(QString::fromStdString(shown[i].type));
        newTableView_->setItem(int(i), 0, item);
    }
    // With the first row selected, OK has a template to use even if the user never clicked in the
    // table.
    if (!shown.empty()) newTableView_->selectRow(0);
}

const TemplateEntry* CandidacyObj::selectedTemplate() const {
    const std::vector<TemplateEntry>& shown = shownTemplates();
    const int row = newTableView_->currentRow();
    // The current row can outlive the selection, so both are checked. The pointer goes into the
    // store's list and must not be kept across a change to the store.
    if (row < 0 || std::size_t(row) >= shown.size() || newTableView_->selectedItems().isEmpty())
        return nullptr;
    return &shown[std::size_t(row)];
}

void CandidacyObj::doubleaction4() {
    const TemplateEntry* chosen = selectedTemplate();
    if (!chosen) return;
    TemplateStore& store = TemplateStore::shared();
    // The count goes up for both outcomes, confirming and deleting, because this comes before the
    // Option test.
    store.increment_usedCount(chosen->id);
    if (!ui::CGKey(kKeyMaskOption)) {
        buttonActionOK();
        return;
    }
    // Option held down means delete instead of use; an answer other than 1 leaves the template in
    // place.
    if (_Q7N_NSRunAlertPanel("Do you delete this template?", "", "OK", "Cancel", "") != 1) return;
    // Looked up again because the store was changed and an alert has run since the first lookup,
    // so the old pointer may no longer hold.
    chosen = selectedTemplate();
    if (!chosen) return;
    const std::string name = chosen->templateText.empty() ? chosen->stampName : chosen->templateText;
    // A translated factory template shows another name than it is stored under: it stays.
    if (name != chosen->stampName) return;
    store.delete_TemplateObj(templateNameHash(name));
    showTemplates();
}

// Goes from row to arranged_ to candidates_. The selection test matters because
// changedFirstResponder clears the selection when the focus leaves the stamps, and the candidate
// must then no longer count as chosen.
const StampCandidate* CandidacyObj::selectedCandidate() const {
    const int row = stampView_->currentRow();
    if (row < 0 || std::size_t(row) >= arranged_.size() || stampView_->selectedItems().isEmpty())
        return nullptr;
    return &candidates_[arranged_[std::size_t(row)]];
}

const DBCandidate* CandidacyObj::selectedDBCandidate() const {
    const int row = dbStampView_->currentRow();
    return row >= 0 && std::size_t(row) < dbStamps_.size() ? &dbStamps_[std::size_t(row)] : nullptr;
}

// Changes the button and the stored index but not the list, so rearrangeCandidates must follow for
// the filter to show. With selected false a checked button stays checked, and an index without a
// button does nothing.
void CandidacyObj::setEnabledSelectedForLight(bool enabled, bool selected, int index) {
    QAbstractButton* b = lightSegment_ ? lightSegment_->button(index) : nullptr;
    if (!b) return;
    b->setEnabled(enabled);
    if (selected) {
        b->setChecked(true);
        selectedIndexOfLight_ = index;
    }
}

// ---- Focus and confirmation ---------------------------------------------------------------------

QWidget* CandidacyObj::responderOf(CandidacyFocus focus) const {
    switch (focus) {
    case CandidacyFocus::stampView:
        return stampView_;
    case CandidacyFocus::dbStampView:
        return dbStampView_;
    case CandidacyFocus::newTableView:
        return newTableView_;
    case CandidacyFocus::typeSelectButton:
        return typeSelectButton_;
    case CandidacyFocus::none:
        break;
    }
    return nullptr;
}

// mLastResponder_ is the list or box the user last confirmed from, so the next opening can start
// there. The shared rule also gets which lists have content. The teach:: prefix is needed because
// this method hides the free function of the same name.
void CandidacyObj::arrangeFirstResponder() {
    CandidacyFocus last = CandidacyFocus::none;
    for (CandidacyFocus f : {CandidacyFocus::stampView, CandidacyFocus::dbStampView,
                             CandidacyFocus::newTableView, CandidacyFocus::typeSelectButton})
        if (mLastResponder_ && responderOf(f) == mLastResponder_) last = f;
    const CandidacyFocus focus =
        teach::arrangeFirstResponder(last, !arranged_.empty(), !dbStamps_.empty(), !shownTemplates().empty());
    window_->makeFirstResponder(responderOf(focus));
}

void CandidacyObj::init_TypeSelect_Controller() {
    IdleHold hold;
    std::vector<TypeSelectItem> items = typeSelectItems(ncMode_);
    const auto same = [](const TypeSelectItem& a, const TypeSelectItem& b) {
        return a.tag == b.tag && a.title == b.title && a.image == b.image;
    };
    // The menu is rebuilt only when the items differ from the last build.
    const bool built = typeSelectButton_->count() > 0 && items.size() == builtTypeItems_.size() &&
                       std::equal(items.begin(), items.end(), builtTypeItems_.begin(), same);
    if (!built) {
        typeSelectButton_->clear();
        // clear() removed the placeholder along with the rest, so the flag must drop too, or
        // insertSpecialMenu would do nothing.
        didInsertedMenus_ = false;
        insertSpecialMenu();
        for (const TypeSelectItem& item : items) {
            // An item tagged kTypeNone stands for a dividing line in the menu.
            if (item.tag == kTypeNone)
                typeSelectButton_->insertSeparator(typeSelectButton_->count());
            else
                typeSelectButton_->addItem(title(item.title.c_str()), int(item.tag));
        }
        builtTypeItems_ = std::move(items);
    }
    adjustInterface(true);
}

// Takes indexes 0 and 1, which shifts the real items down by two. The flag keeps a second call
// from inserting the pair again.
void CandidacyObj::insertSpecialMenu() {
    if (didInsertedMenus_) return;
    typeSelectButton_->insertItem(0, localisedTitle(kSpecialMenuPlaceholder), int(kTypeNone));
    typeSelectButton_->insertSeparator(1);
    didInsertedMenus_ = true;
}

void CandidacyObj::removeSpecialMenu() {
    if (!didInsertedMenus_) return;
    const QSignalBlocker quiet(typeSelectButton_);
    const int chosen = typeSelectButton_->currentIndex();
    // The higher index goes first; removing 0 first would move the separator to 0 and make index 1
    // a real item. The choice is then shifted back by two: 4 becomes 2, and the placeholder at 0
    // becomes 0 through the max.
    typeSelectButton_->removeItem(1);
    typeSelectButton_->removeItem(0);
    typeSelectButton_->setCurrentIndex(std::max(0, chosen - 2));
    didInsertedMenus_ = false;
}

void CandidacyObj::typeSelectAction(int index) {
    const QVariant tag = typeSelectButton_->itemData(index);
    // Separators carry no data and the placeholder carries kTypeNone; neither is a choice. The tag
    // is read before removeSpecialMenu, after which the index no longer fits.
    if (!tag.isValid() || short(tag.toInt()) == kTypeNone) return;
    window_->makeFirstResponder(typeSelectButton_);
    removeSpecialMenu();
    adjustInterface(false);
}

// The zoom box is set back to the object's own flag on each call and shows the partial state for a
// type that allows no zoom choice. The pack box is reset only on the initial call, so the user's
// tick survives a change of type.
void CandidacyObj::adjustInterface(bool initial) {
    const QVariant data = typeSelectButton_->currentData();
    const short tag = data.isValid() ? short(data.toInt()) : kTypeNone;
    const bool zoomChoice = tag != kTypeNone && acceptChangeZoomAttr(tag);
    flipZoomButton_->setEnabled(zoomChoice);
    if (zoomChoice) {
        flipZoomButton_->setTristate(false);
        flipZoomButton_->setCheckState(myoh_ && *myoh_ && ((**myoh_).flags & kObjFlagZoomed) ? Qt::Checked
                                                                                             : Qt::Unchecked);
    } else {
        flipZoomButton_->setTristate(true);
        flipZoomButton_->setCheckState(Qt::PartiallyChecked);
    }
    if (initial) withPack_->setChecked(ncMode_ != 0 && lastWithPack_ != 0);
    withPack_->setVisible(ncMode_ != 0 && (candidacyLevelFrom(tag) & kTypeWithPack) != 0);
}

// Going to a list withdraws the type choice: the placeholder returns and is made current. Going to
// the type box leaves the menu alone but clears the stamp selection. Other widgets change nothing.
void CandidacyObj::changedFirstResponder(QWidget* responder) {
    const bool list = responder == stampView_ || responder == dbStampView_ || responder == newTableView_;
    if (!list && responder != typeSelectButton_) return;
    if (list) {
        insertSpecialMenu();
        typeSelectButton_->setCurrentIndex(0);
        adjustInterface(false);
    }
    if (responder != stampView_) stampView_->clearSelection();
}

TypeSelectChoice CandidacyObj::typeSelectChoice() const {
    TypeSelectChoice choice;
    const QVariant tag = typeSelectButton_->currentData();
    choice.tag = tag.isValid() ? short(tag.toInt()) : kTypeNone;
    choice.ncMode = ncMode_;
    choice.zoomButton = flipZoomButton_->isChecked();
    // isVisibleTo asks whether the box would show inside the window, so the answer does not depend
    // on the window itself being on screen.
    choice.withPackShown = withPack_->isVisibleTo(window_);
    choice.withPack = withPack_->isChecked();
    return choice;
}

long CandidacyObj::replaceObj(OBJ** obj) {
    // The focus decides which source is used, not which lists have a selection. The value is also
    // kept for arrangeFirstResponder at the next opening.
    mLastResponder_ = window_ ? window_->firstResponder() : nullptr;
    // The window keeps no connection to the stamp database: its pane is dropped, so the stamps
    // it offers are already in the program.
    if (mLastResponder_ == dbStampView_) return replaceObj_formDB(nullptr, obj, selectedDBCandidate());
    if (mLastResponder_ == newTableView_) return replaceObj_formTemplate(obj, selectedTemplate(), ncMode_);
    if (mLastResponder_ == stampView_) return replaceObj_formStamp(obj, selectedCandidate(), ncMode_ != 0);
    if (mLastResponder_ == typeSelectButton_) return replaceObj_typeSelect(obj, typeSelectChoice());
    return kCandidacyNothing;
}

// In pack mode without a folder name the sheet opens instead and the window keeps running.
// Confirming the sheet stores the name but does not confirm the window; OK has to be pressed
// again.
void CandidacyObj::buttonActionOK() {
    if (shouldOpenNCConfigWindow()) {
        openNCConfigWindow();
        return;
    }
    stopModalWithCode(kCandidacyModalOK);
}

void CandidacyObj::doubleaction() {
    // An Option double-click does nothing in the stamp lists; in the template table it deletes.
    if (ui::CGKey(kKeyMaskOption)) return;
    buttonActionOK();
}

void CandidacyObj::myAction(int tag) {
    switch (tag) {
    case kTagOK:
        buttonActionOK();
        break;
    case kTagCancel:
        // Shift and Control held while pressing Cancel toggle the debug area and leave the window
        // open.
        if (ui::CGKey(kKeyMaskShift) && ui::CGKey(kKeyMaskControl)) {
            debugMode_ ^= 1;
            AdjustWindowFrameAndDisplay(true);
        } else {
            stopModalWithCode(kCandidacyModalCancel);
        }
        break;
    case kTagLight:
        // The index is stored before the list is rebuilt from it. The focus then goes to the
        // stamps, so a following OK takes the stamp and not an earlier template or type.
        if (lightSegment_) selectedIndexOfLight_ = lightSegment_->checkedId();
        rearrangeCandidates();
        if (!arranged_.empty()) stampView_->setCurrentRow(0);
        window_->makeFirstResponder(stampView_);
        break;
    case kTagReloadTemplates:
        TemplateStore::shared().init_New_Controller(ncMode_);
        showTemplates();
        break;
    case kTagAddTemplate: {
        const char* answer = ui::Open_InputString_Win("Add template object name", 0);
        const std::string name = answer ? answer : "";
        // An empty or missing answer adds nothing, and a negative result leaves the table as it
        // was.
        if (!name.empty() && TemplateStore::shared().add_TemplateObj(myoh_, name) >= 0) showTemplates();
        break;
    }
    case kTagNCConfig:
        openNCConfigWindow();
        break;
    default:
        break;
    }
}

void CandidacyObj::AdjustWindowFrameAndDisplay(bool) {
    const QRect g = window_->geometry();
    const WindowFrame frame = debugAreaFrame(
        {g.left(), g.top(), g.width(), g.height(), window_->minimumHeight()}, (debugMode_ & 1) != 0);
    // The lists keep their distance to the top: the area opens below them.
    debugBox_->setVisible((debugMode_ & 1) != 0);
    // The minimum is set before the geometry: when the area closes, the old larger minimum would
    // otherwise stop the window from shrinking. Qt does not accept a negative minimum, hence the
    // max.
    window_->setMinimumHeight(std::max(0, frame.minimumHeight));
    window_->setGeometry(frame.left, frame.top, frame.width, frame.height);
}

// ---- The pack-folder sheet ----------------------------------------------------------------------

bool CandidacyObj::shouldOpenNCConfigWindow() const {
    if (ncMode_ == 0) return false;
    char folder[kFolderNameBufferSize];
    return getFolderNameOfStampInPack(folder)[0] == 0;
}

void CandidacyObj::openNCConfigWindow() {
    if (ncMode_ == 0 || !ncConfigWindow_) return;
    char folder[kFolderNameBufferSize];
    getFolderNameOfStampInPack(folder);
    ncFolderName_->setText(QString::fromUtf8(folder[0] ? folder : kDefaultFolderNameOfStampInPack));
    // setText may already have run the check, and it emits nothing when the text is unchanged,
    // which would leave an old error standing. The state is therefore reset here, after it.
    ncConfigValid_ = true;
    ncConfigError_.clear();
    ncErrorMessage_->clear();
    ncOK_->setEnabled(true);
    // open() returns at once; the answer arrives later in ncConfigAction.
    ncConfigWindow_->open();
}

void CandidacyObj::ncConfigAction(int tag) {
    switch (tag) {
    case kNCConfigOK: {
        std::string name = ncFolderName_->text().toStdString();
        // Shortened by bytes before storing, at the place utf8CutLength gives for the limit.
        name.resize(utf8CutLength(name, kFolderNameMaxBytes));
        setFolderNameOfStampInPack(name.c_str());
        ncConfigWindow_->done(1);
        break;
    }
    case kNCConfigCancel:
        ncConfigWindow_->done(0);
        break;
    default:
        break;
    }
}

// Runs on each change of the text. A refused name disables OK, which keeps it from reaching the
// store through the button.
void CandidacyObj::observeValueForNCConfig(const QString& folderName) {
    const PackFolderNameCheck check = checkPackFolderName(folderName.toStdString(), stampFolderSeparator());
    ncConfigValid_ = check.valid;
    ncConfigError_ = QString::fromStdString(check.errorMessage);
    ncErrorMessage_->setText(ncConfigError_);
    ncOK_->setEnabled(check.valid);
}

// ---- Entry --------------------------------------------------------------------------------------

long Open_CandidacyObj_Win(OBJ** obj, const char* name, SInt32 zData, long ncMode) {
    CandidacyObj* controller = CandidacyObj::getSharedController();
    if (!controller) return kCandidacyNothing;
    // The mode must be set before opening, since the type menu and the template list are built
    // from it. The call returns once the window has closed, and the name is then cleared while
    // mode and number stay.
    controller->setStampName(name);
    controller->setNcMode(ncMode);
    controller->setZData(zData);
    const long result = controller->open_CandidacyObj_Win(obj);
    controller->setStampName(nullptr);
    return result;
}

} // namespace q7n::teach
