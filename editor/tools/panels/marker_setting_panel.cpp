// The marker setting panel. The window owns its controls and nothing else: every control hands
// its tag to the model, which reads the other controls through the form and writes the record.
#include "editor/tools/panels/marker_setting_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "editor/boardview/marker_edit.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/params/filter_params.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::edit {
namespace {

// One floating window runs in two ways. Normally open_MarkerSetting shows it and returns at once;
// in dialog mode it waits in a nested event loop, with a faster timer that also steps the keys,
// until OK or close() ends the loop. Clicks and typing reach myAction by tag, radio cells by way
// of matrixAction, and the slider has mySliderAction, whose adjustment the timer repeats while the
// mouse button stays down. loading_ must be set while the program fills the controls, and modal_
// is non-null only while the nested loop runs. Other modules reach the panel through the function
// slots filled by registerMarkerSettingPanel.
constexpr int kTimerMs = 500, kDialogTimerMs = 100;
// kMinHeight is the folded panel and kMaxHeight the full one. The check boxes and number fields
// are placed from y = 210 down, so they lie below the folded edge.
constexpr int kWidth = 300, kMinHeight = 200, kMaxHeight = 420;
// Slider moves this soon after a refused adjustment are ignored.
constexpr std::uint64_t kRefusalQuietMicros = 100'000;

MarkerSetting*& sharedMarkerPanel() {
    static MarkerSetting* panel = nullptr;
    return panel;
}

// Qt makes radio buttons with a common parent exclusive, so giving each matrix its own widget
// allows one choice per matrix. The width is 60 per cell: four colours take 240.
QWidget* matrix(QWidget* parent, SInt32 tag, std::initializer_list<std::pair<SInt32, const char*>> cells,
                int x, int y) {
    auto* m = new QWidget(parent);
    m->setProperty("tag", tag);
    m->setProperty("className", QStringLiteral("NSMatrix"));
    auto* grid = new QGridLayout(m);
    grid->setContentsMargins(0, 0, 0, 0);
    int column = 0;
    for (const auto& [cellTag, title] : cells) {
        auto* b = new QRadioButton(QString::fromUtf8(title), m);
        b->setProperty("tag", cellTag);
        grid->addWidget(b, 0, column++);
    }
    m->setGeometry(x, y, 60 * column, 24);
    return m;
}

// Returns the control with its own type, so that it can be made, tagged and placed in one
// expression.
template <class W> W* tagged(W* w, SInt32 tag, int x, int y, int width, int height = 22) {
    w->setProperty("tag", tag);
    w->setGeometry(x, y, width, height);
    return w;
}

} // namespace

MarkerPanel::MarkerPanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {}

// With Control held (Command on macOS, where Qt swaps the two), the key is consumed here whether
// or not it does anything, and X cuts the selected object only if its kind is negative. Other keys
// are ignored, so Qt may pass them on.
void MarkerPanel::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_X) {
            OBJ** sel = gSelObj;
            if (sel && *sel && (**sel).kind < 0) boardview::doCut(sel);
        }
        event->accept();
        return;
    }
    event->ignore();
}

// Qt's own closing is refused, so that the window goes through MarkerSetting::close(), which also
// stops the timer, closes the model and ends a nested loop.
void MarkerPanel::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (MarkerSetting* panel = MarkerSetting::sharedIfMade()) panel->close();
}

MarkerSetting::MarkerSetting() {
    // Registered before the application test: without an application the object stays in the slot
    // with no window, and shared() then answers null.
    sharedMarkerPanel() = this;
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load MarkerSetting nib");
        return;
    }
    build();
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { timerLoop(); });
}

MarkerSetting::~MarkerSetting() {
    // Only the registered panel empties the slot, so that later calls do not find a destroyed
    // object.
    if (sharedMarkerPanel() == this) sharedMarkerPanel() = nullptr;
    delete window_.data();
}

MarkerSetting* MarkerSetting::shared() {
    if (!sharedMarkerPanel()) new MarkerSetting();
    return sharedMarkerPanel() && sharedMarkerPanel()->window_ ? sharedMarkerPanel() : nullptr;
}

MarkerSetting* MarkerSetting::sharedIfMade() {
    return sharedMarkerPanel();
}

void MarkerSetting::build() {
    auto* w = new MarkerPanel();
    w->setObjectName(QStringLiteral("MarkerSetting"));
    w->setWindowTitle(QStringLiteral("Marker Setting"));
    w->setMinimumSize(kWidth, kMinHeight);
    w->setMaximumSize(kWidth, kMaxHeight);
    w->resize(kWidth, kMinHeight);
    window_ = w;
    form_.setWindow(w);

    auto button = [&](SInt32 tag, const char* title, int x, int y, int width) {
        auto* b = tagged(new QPushButton(QString::fromUtf8(title), w), tag, x, y, width);
        QObject::connect(b, &QPushButton::clicked, this, [this, tag] { myAction(tag); });
        return b;
    };
    auto box = [&](SInt32 tag, const char* title, int x, int y) {
        auto* b = tagged(new QCheckBox(QString::fromUtf8(title), w), tag, x, y, 130);
        QObject::connect(b, &QCheckBox::clicked, this, [this, tag] { myAction(tag); });
        return b;
    };
    auto number = [&](SInt32 tag, int x, int y) {
        auto* f = tagged(new QLineEdit(w), tag, x, y, 50);
        QObject::connect(f, &QLineEdit::textEdited, this, [this, tag] {
            if (!loading_) myAction(tag);
        });
        return f;
    };

    button(kMKOK, "OK", 220, 170, 70);
    auto* slider = tagged(new QSlider(Qt::Horizontal, w), kMKLevelSlider, 10, 100, 200);
    slider->setRange(0, 100);
    // valueChanged also fires when the program moves the slider. loading_ keeps the set-up in
    // open_MarkerSetting from being taken for an adjustment by the operator.
    QObject::connect(slider, &QSlider::valueChanged, this, [this] {
        if (!loading_) mySliderAction();
    });
    button(kMKPreview, "", 220, 100, 24);
    // The middle value of each tuple only selects which cell list is built below.
    for (auto [tag, cells, y] : {std::tuple{kMKShapeMatrix, 0, 10}, std::tuple{kMKColorMatrix, 1, 40},
                                 std::tuple{kMKPolarityMatrix, 2, 70}}) {
        QWidget* m = nullptr;
        if (cells == 0)
            m = matrix(w, tag, {{kMKRound, "Round"}, {kMKSquare, "Square"}, {kMKCross, "Cross"}}, 10, y);
        if (cells == 1)
            m = matrix(w, tag,
                       {{kMKColorAT, "AT"}, {kMKColorRed, "R"}, {kMKColorGreen, "G"}, {kMKColorBlue, "B"}},
                       10, y);
        if (cells == 2) m = matrix(w, tag, {{kMKWhiteMark, "White"}, {kMKBlackMark, "Black"}}, 10, y);
        // Each cell reports the tag of its matrix, not its own; matrixAction then asks the form
        // which column is chosen.
        for (QObject* cell : ui::matrixCells(m)) {
            auto* b = qobject_cast<QAbstractButton*>(cell);
            const SInt32 matrixTag = tag;
            QObject::connect(b, &QAbstractButton::clicked, this,
                             [this, matrixTag] { matrixAction(matrixTag); });
        }
    }
    auto* centering = button(kMKCentering, "Centering", 10, 130, 90);
    // A checkable button toggles before clicked is sent, so it is already down when centering
    // starts. myCenteringAction lets it up again on failure.
    centering->setCheckable(true);
    tagged(new QLabel(w), kMKCenteringImage, 110, 130, 40);
    tagged(new QLabel(w), kMKMessage, 10, 160, 200);
    button(kMKResize, "Details", 160, 130, 60);
    button(kMKFilter, "Filter", 225, 130, 60);
    box(18, "Size check", 10, 210);
    box(19, "Shape check", 150, 210);
    box(20, "Edge level", 10, 235);
    box(21, "Virtual centre", 150, 235);
    box(kMKDotCountBox, "Dot count", 10, 260);
    box(kMKSideLampBox, "Side lamp", 150, 260);
    box(kMKPictureSearchBox, "Picture search", 10, 285);
    box(kMKStretchBox, "Stretch marker", 150, 285);
    number(kMKTolerance, 10, 315);
    number(kMKShapePar, 70, 315);
    number(kMKEdgeLevel, 130, 315);
    number(kMKSettleTime, 10, 345);
    number(kMKRetryCount, 70, 345);
    // Stays hidden until Details unfolds the panel with Option held.
    number(kMKSubMarkerLimit, 130, 345)->setHidden(true);
    // Comes last because it is handed the window's subviews, and a control made after it would be
    // left out.
    form_.name2name(ui::subviewsOf(w), QStringLiteral("MarkerSetting"));
}

bool MarkerSetting::visible() const {
    return window_ && window_->isVisible();
}

bool MarkerSetting::shrunk() const {
    return !window_ || window_->height() <= kMinHeight;
}

// Flag 0 toggles: from height 200 the panel grows to 420 and the answer is 0, and the next call
// shrinks it to 200 and answers 1. Any other flag never enlarges; it only folds a panel at full
// height.
short MarkerSetting::windowResize(short flag) {
    if (!window_) return 0;
    if (window_->height() < kMaxHeight) {
        if (flag == 0) window_->resize(kWidth, kMaxHeight);
        return 0;
    }
    window_->resize(kWidth, kMinHeight);
    return 1;
}

// The answer is 1 on every path, even when the set-up fails and nothing is shown, so it does not
// tell the caller that the panel opened.
short MarkerSetting::open_MarkerSetting(OBJ** obj, long cm) {
    if (!window_) return 1;
    loading_ = true;
    const bool ok = model_.setUp(form_, obj, cm);
    form_.setState(kMKCentering, 0);
    loading_ = false;
    if (!ok) return 1;
    showResults();
    dialogMode_ = markerSettingDialogMode() != 0;
    tracking_ = false;
    timer_.start(dialogMode_ ? kDialogTimerMs : kTimerMs);
    window_->show();
    window_->raise();
    window_->activateWindow();
    machine::gMarkerEditOpened = true;
    if (dialogMode_) {
        // The operator adjusts the robot marker through the panel's keys.
        model::boardDisplay::drawMsg(
            res::localizedString("MKE_Dialog", "MarkerSetting").value_or(std::string("MKE_Dialog")));
        // The caller is held here while the panel is in use. modal_ lets OK and close() end this
        // loop, and it is cleared before the local loop object goes away.
        QEventLoop loop;
        modal_ = &loop;
        loop.exec();
        modal_ = nullptr;
        // Does nothing if the panel has already hidden itself; otherwise it closes a panel whose
        // loop ended in another way.
        close();
    }
    return 1;
}

void MarkerSetting::close() {
    // Makes a repeated call do nothing, so the model is not closed twice for one opening.
    if (!visible()) return;
    timer_.stop();
    window_->hide();
    // Folds a fully opened panel, so that the next opening starts small.
    windowResize(1);
    model_.close();
    machine::gMarkerEditOpened = false;
    if (modal_) modal_->exit(2);
}

// Turning it on also disables the button, while turning it off only informs the model.
void MarkerSetting::setCantCentering(bool on) {
    model_.setCantCentering(on);
    if (on) form_.setEnabled(kMKCentering, false);
}

// Turns the chosen column into the cell's tag. Shapes go through a table, but colours and polarity
// add the column to the first tag, so those tags must be consecutive in cell order: column 2 of
// the colours gives kMKColorAT + 2. With no cell chosen the matrix's own tag is passed on.
void MarkerSetting::matrixAction(SInt32 matrixTag) {
    const SInt32 column = form_.column(matrixTag);
    SInt32 tag = matrixTag;
    if (column >= 0) {
        if (matrixTag == kMKShapeMatrix) {
            static constexpr SInt32 kShapeCells[3] = {kMKRound, kMKSquare, kMKCross};
            tag = column < 3 ? kShapeCells[column] : matrixTag;
        } else if (matrixTag == kMKColorMatrix) {
            tag = column + kMKColorAT;
        } else {
            tag = column + kMKWhiteMark;
        }
    }
    myAction(tag);
}

void MarkerSetting::myAction(SInt32 tag) {
    if (tag == kMKResize) {
        // Read before the resize, which changes the answer. Option then counts only when this very
        // press unfolded the panel.
        const bool wasShrunk = shrunk();
        if (windowResize(0) == 0 && wasShrunk && checkKey(kKeyMaskOption)) {
            form_.setHidden(kMKSubMarkerLimit, false);
            model_.setShowSubMarkerDiff();
        }
    } else if (tag == kMKFilter && !(checkKey(kKeyMaskOption) && checkKey(kKeyMaskShift))) {
        // The panel is hidden while the filter editor runs and comes back whatever its result.
        // With Option and Shift both held this branch is skipped and the tag goes to the model
        // alone.
        window_->hide();
        OBJ** obj = model_.selobj();
        if (params::doSetObjFilter(nullptr, obj, 2)) params::doSameLastFilter(obj);
        window_->show();
    }
    // Centering runs before the model's general step. That step is reached by every tag, and it
    // receives the folded state as it stands after a resize.
    if (tag == kMKCentering) myCenteringAction();
    model_.myAction(form_, tag, shrunk());
    if (tag == kMKOK) {
        // close() would end the loop with 2, so OK in dialog mode does its own closing and ends it
        // with 1.
        if (modal_) {
            // The caller's answer: the record was accepted.
            timer_.stop();
            window_->hide();
            model_.close();
            machine::gMarkerEditOpened = false;
            modal_->exit(1);
        } else {
            close();
        }
    }
}

void MarkerSetting::mySliderAction() {
    tracking_ = false;
    const std::uint64_t now = time::microseconds();
    // After a refusal at 1,000,000 µs, a move at 1,060,000 is dropped (60,000 < 100,000) and one
    // at 1,100,000 is handled. A dropped move does not prolong the pause, and 0 means that nothing
    // has been refused yet.
    if (refusedAt_ != 0 && now - refusedAt_ < kRefusalQuietMicros) return;
    if (model_.AdjustBW(form_)) {
        tracking_ = true;
    } else {
        refusedAt_ = now;
    }
    showResults();
    model_.enableCentering(form_);
}

void MarkerSetting::myCenteringAction() {
    if (!model_.MarkerCentering(form_)) form_.setState(kMKCentering, 0);
    // Runs after a failed centering as well as a successful one.
    model_.writeBack();
    showResults();
}

void MarkerSetting::showResults() {
    if (!window_) return;
    if (auto* message = qobject_cast<QLabel*>(form_.searchTagID(window_, kMKMessage))) {
        // Repeated misses alternate the two error colourings, so that each new one is seen.
        if (model_.messageError()) errorInverted_ = !errorInverted_;
        const bool inverted = model_.messageError() && errorInverted_;
        message->setAutoFillBackground(true);
        message->setStyleSheet(inverted ? QStringLiteral("color: white; background: black;")
                                        : QStringLiteral("color: black; background: white;"));
    }
    if (auto* image = qobject_cast<QLabel*>(form_.searchTagID(window_, kMKCenteringImage))) {
        const int n = model_.centeringImage();
        QPixmap pixmap(image->width() > 0 ? image->width() : 40, image->height() > 0 ? image->height() : 22);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.setPen(Qt::gray);
        painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
        // Two red bars, each 2n wide, grow inwards from the sides. In a 40 x 22 label with n = 5
        // they are 10 wide and 18 high, starting at x = 1 and x = 29.
        if (n > 0) {
            const int w = 2 * n, h = pixmap.height() - 4;
            painter.fillRect(1, 2, w, h, Qt::red);
            painter.fillRect(pixmap.width() - 1 - w, 2, w, h, Qt::red);
        }
        // Painting has to end before the pixmap is handed to the label.
        painter.end();
        image->setPixmap(pixmap);
    }
}

// Repeats the slider's adjustment while the button is held. A refusal or the release of the button
// ends the tracking, and only a new slider move that succeeds starts it again.
void MarkerSetting::timerLoop() {
    if (!visible()) return;
    if (dialogMode_) model_.keyStep();
    if (input::inputState().button()) {
        if (tracking_ && !model_.AdjustBW(form_)) tracking_ = false;
    } else {
        tracking_ = false;
    }
}

// A panel that is already visible keeps its present object: obj and cm are ignored and the answer
// is 1. 0 means that there is no window.
short MarkerSettingVuzo(OBJ** obj, long cm) {
    MarkerSetting* existing = MarkerSetting::sharedIfMade();
    if (existing && existing->visible()) return 1;
    MarkerSetting* panel = MarkerSetting::shared();
    if (!panel) return 0;
    return panel->open_MarkerSetting(obj, cm);
}

// Uses sharedIfMade, so that merely asking does not build the panel.
bool isOpenedMarkerEditVuzo() {
    MarkerSetting* panel = MarkerSetting::sharedIfMade();
    return panel && panel->visible();
}

void CloseMarkerEditVuzo() {
    if (MarkerSetting* panel = MarkerSetting::sharedIfMade()) panel->close();
}

// The rectangle is dropped unless the panel is visible.
void MarkerEditResizeMarkerVuzo(Rect r) {
    MarkerSetting* panel = MarkerSetting::sharedIfMade();
    if (panel && panel->visible()) panel->setMkRect(r);
}

void DisableCenteringVuzo() {
    MarkerSetting* panel = MarkerSetting::sharedIfMade();
    if (panel && panel->visible()) panel->setCantCentering(true);
}

void registerMarkerSettingPanel() {
    auto& port = boardview::markerSettingPort();
    port.MarkerSettingVuzo = [](OBJ** obj, long cm) { return MarkerSettingVuzo(obj, cm); };
    port.CloseMarkerEditVuzo = [] { CloseMarkerEditVuzo(); };
    port.MarkerEditResizeMarkerVuzo = [](Rect r) { MarkerEditResizeMarkerVuzo(r); };
    port.DisableCenteringVuzo = [] { DisableCenteringVuzo(); };
    machine::roboMKEditHooks().isOpenedMarkerEditVuzo = [] { return isOpenedMarkerEditVuzo(); };
    auto& editor = markers::editorPort();
    editor.setMarkerSettingDialogMode = [](short mode) { setMarkerSettingDialogMode(mode); };
    // Handles pending events for at most 100 ms and answers false once the application is closing
    // down, so that a waiting caller can stop.
    editor.markerEditEvents = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kDialogTimerMs);
        return !QCoreApplication::closingDown();
    };
    markers::markerSearchHooks().setBinarisationDebug = [](bool on) { MarkerSetting::setShowBinarised(on); };
}

} // namespace q7n::edit
