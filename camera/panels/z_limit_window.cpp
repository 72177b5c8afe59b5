/*
 * Builds the Z axis limit window, a four-page guide for teaching the limits and a small dialog for
 * choosing a height. The model makes the decisions: a button's tag goes to it, and the step it
 * returns tells the window code whether to close, resize, redraw, turn the page or ask a question.
 * Displays are then refreshed from the model's state, so the model call has to come first. A timer
 * polls the position while the model wants it and updates the guide page on show. The drawing view
 * takes a copy of the values and works out its geometry from its current size.
 */
#include "camera/panels/z_limit_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/panels/z_windows.h"
#include "camera/z_scale.h"
#include "editor/boardview/view_hooks.h"
#include "machine/controller_flags.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/small_control_widgets.h"

namespace q7n::camera {

namespace {

// The order is shared with the titles in buildLimitWindow and with the field tags, which count up
// from kZLimitFirstFieldTag. Moving an entry here without its title would put values under the
// wrong label.
constexpr const char* kZLimitKeys[5] = {kZLimitLeftKey, kZLimitRightKey, kZLimitFrontKey, kZLimitRearKey,
                                        kZLimitHeightKey};
constexpr int kZLimitPosXTag = 20, kZLimitPosYTag = 21;
constexpr int kZLimitPopUpTag = 3;
constexpr int kZLimitGuideTimerMillis = 500;
constexpr int kZLimitIdleMillis = 100;

// Text without a translation is shown as the key itself, which is why the keys are readable
// English.
QString zLimitText(const char* key) {
    return QString::fromStdString(res::localizedString(key).value_or(key));
}

// Gives two decimals, so 12.5 reads "12.50". An extremely large number is cut to fit the buffer,
// and the text is still terminated.
QString zLimitMm(float mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(mm));
    return QString::fromUtf8(text);
}

// The tag is stored as a property and no click handler is attached; the window builders connect
// their buttons in one pass afterwards, reading the tag back.
QPushButton* zLimitButton(QWidget* parent, const char* title, int tag, QRect frame) {
    auto* b = new QPushButton(zLimitText(title), parent);
    b->setProperty("tag", tag);
    b->setGeometry(frame);
    return b;
}

QLabel* zLimitLabel(QWidget* parent, const QString& text, QRect frame) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(frame);
    l->setWordWrap(true);
    return l;
}

// What each guide page says.
constexpr const char* kZLimitGuideTexts[4] = {
    "The Z axis movement limit is taught by moving the stage to two corners of the area.",
    "Move the stage to the first corner of the area, then press Set.",
    "Move the stage to the opposite corner of the area, then press Set.",
    "Press Set to store the Z axis movement limit.",
};

} // namespace

ZMoveLimitView::ZMoveLimitView(QWidget* parent)
    : QWidget(parent), corner1_(ui::qtNamedImage("limitSet1.png")),
      corner2_(ui::qtNamedImage("limitSet2.png")) {}

// Keeps its own copy of the values, so later changes in the model show up only after another call.
void ZMoveLimitView::setValues(const ZLimitViewValues& values) {
    values_ = values;
    const ZLimitViewGeometry g = geometryNow();
    button1Y_ = g.button1Y;
    button2Y_ = g.button2Y;
    update();
}

// Computed afresh from the present size on each call, so a resize leaves nothing stale. A missing
// corner picture counts as width 0.
ZLimitViewGeometry ZMoveLimitView::geometryNow() const {
    return zMoveLimitViewGeometry(values_, width(), height(), corner1_.isNull() ? 0 : corner1_.width(),
                                  gMMCBIsTHT != 0);
}

ZLimitButtonYs ZMoveLimitView::getButtonYs() const {
    // The qualifier is needed because the member of the same name hides the free function.
    return camera::getButtonYs(values_, geometryNow());
}

// Draws the travel frame first, then the taught area over it, then the two corners on top.
void ZMoveLimitView::paintEvent(QPaintEvent*) {
    const ZLimitViewGeometry g = geometryNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The geometry counts y upwards from the bottom edge, as the area's rear is drawn at the top.
    const double h = height();
    // A rectangle's origin is its lower edge in the geometry but its upper edge in Qt, so its
    // height is subtracted as well. In a view 204 high, a rectangle at y 20 with height 50 gets
    // its top at 204 - 20 - 50 = 134.
    auto flipped = [h](const CGRect& r) {
        return QRectF(r.origin.x, h - r.origin.y - r.size.height, r.size.width, r.size.height);
    };
    p.setPen(QPen(QColor::fromRgbF(0.5f, 0.9f, 0.5f, 0.8f), 1));
    p.drawRect(flipped(g.travel));
    // With no area taught, the travel frame is all there is to draw.
    if (!g.hasArea) return;
    const QColor areaColour = QColor::fromRgbF(0.9f, 0.5f, 0.5f, 0.9f);
    p.setPen(QPen(areaColour, 1));
    p.drawRect(flipped(g.area));
    button1Y_ = g.button1Y;
    button2Y_ = g.button2Y;
    // Points have no height to subtract, unlike the rectangles: y 20 in a view 204 high becomes
    // 184.
    const QPointF c1(g.corner1.x, h - g.corner1.y), c2(g.corner2.x, h - g.corner2.y);
    if (hasCornerImages()) {
        p.setOpacity(0.9);
        // Half the picture's size is taken off so that its centre, not its top left corner, lies
        // on the taught corner.
        p.drawImage(c1 - QPointF(corner1_.width() / 2.0, corner1_.height() / 2.0), corner1_);
        p.drawImage(c2 - QPointF(corner2_.width() / 2.0, corner2_.height() / 2.0), corner2_);
        return;
    }
    // Without the pictures each taught corner gets a small filled mark.
    p.setBrush(areaColour);
    // A circle marks the first corner and a square the second, both 8 across, so the two can be
    // told apart.
    p.drawEllipse(c1, 4, 4);
    p.drawRect(QRectF(c2 - QPointF(4, 4), QSizeF(8, 8)));
}

// Returns null, with a log line, as long as there is no QApplication, and tries again at the next
// call. Callers must check the result.
ZLimitWindows* ZLimitWindows::shared() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static ZLimitWindows* windows = nullptr;
    if (!windows && qobject_cast<QApplication*>(QCoreApplication::instance())) windows = new ZLimitWindows();
    if (!windows) DebugPrintfWithTime("failed to load UpDownCam2 nib");
    return windows;
}

// All five windows are made up front and stay hidden until opened. The timer is only prepared
// here; runPositionTimer decides when it runs.
ZLimitWindows::ZLimitWindows() {
    buildLimitWindow();
    for (int page = 0; page < 4; ++page) buildGuideWindow(page);
    posTimer_ = new QTimer(this);
    posTimer_->setInterval(kZLimitGuideTimerMillis);
    // The model takes the new position first, so the labels refreshed afterwards show this tick's
    // values and not the previous ones.
    connect(posTimer_, &QTimer::timeout, this, [this] {
        model().getPosTimerTask();
        refreshGuide();
    });
}

// Lays the window out at fixed coordinates and connects the buttons last, in one loop over the
// children. A button added after that loop would have no handler.
void ZLimitWindows::buildLimitWindow() {
    limitWindow_ = new QWidget(nullptr, Qt::Window);
    limitWindow_->setObjectName(QStringLiteral("ZAxisMoveLimit"));
    limitWindow_->setWindowTitle(zLimitText("Z axis movement limit"));
    limitWindow_->installEventFilter(this);
    const char* titles[5] = {"Left", "Right", "Front", "Rear", "Height limit"};
    for (int i = 0; i < 5; ++i) {
        // The first four fields form two columns and the height limit gets a row of its own. For i
        // = 3 this gives x = 12 + 170 = 182 and y = 12 + 28 = 40.
        const int x = i == 4 ? 12 : 12 + (i % 2) * 170, y = i == 4 ? 68 : 12 + (i / 2) * 28;
        zLimitLabel(limitWindow_, zLimitText(titles[i]), QRect(x, y, 80, 22));
        auto* field = new QLineEdit(limitWindow_);
        field->setProperty("tag", kZLimitFirstFieldTag + i);
        field->setGeometry(x + 84, y, 70, 22);
        const char* key = kZLimitKeys[i];
        // textEdited fires for typing but not for setText, so refreshLimitWindow can fill the
        // fields without writing its rounded text back to the model. Text that is not a number,
        // including an empty field, is stored as 0.
        connect(field, &QLineEdit::textEdited, this, [this, key](const QString& text) {
            model().MovementLimitController.setValue(key, text.toFloat());
        });
        // The drawing is brought up to date once the entry is finished, by Return or loss of
        // focus, rather than at each keystroke. The model recomputes its drawing values before the
        // view copies them.
        connect(field, &QLineEdit::editingFinished, this, [this] {
            model().drawLimitView();
            view_->setValues(model().zLimitView());
        });
    }
    zLimitButton(limitWindow_, "Drawing", 2, QRect(12, 100, 90, 28));
    zLimitButton(limitWindow_, "Cancel", 1, QRect(280, 100, 90, 28));
    auto* ok = zLimitButton(limitWindow_, "OK", 0, QRect(376, 100, 90, 28));
    ok->setDefault(true);
    view_ = new ZMoveLimitView(limitWindow_);
    view_->setObjectName(QStringLiteral("zLimitView"));
    view_->setGeometry(12, 142, 330, 204);
    zLimitButton(limitWindow_, "Set rear right", 3, QRect(350, 150, 116, 28));
    zLimitButton(limitWindow_, "Set front left", 4, QRect(350, 310, 116, 28));
    // The tag is captured by value, so each handler keeps its own number after the loop moves on.
    for (QPushButton* b : limitWindow_->findChildren<QPushButton*>()) {
        const int tag = b->property("tag").toInt();
        connect(b, &QPushButton::clicked, this, [this, tag] { zMoveLimitAction(tag); });
    }
}

// Page is 0 to 3 and also the index in guides_. Tag 0 is the main button throughout, reading
// "Next" on page 0 and "Set" on the others, while Clear exists only on page 0 and "Start again"
// only on page 3.
void ZLimitWindows::buildGuideWindow(int page) {
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setObjectName(QStringLiteral("ZLimitGuide%1").arg(page + 1));
    w->setWindowTitle(zLimitText("Z axis movement limit assistant"));
    w->setFixedSize(420, 190);
    w->installEventFilter(this);
    zLimitLabel(w, zLimitText(kZLimitGuideTexts[page]), QRect(16, 12, 388, 60));
    if (page == 1 || page == 2) {
        // The tags mark the labels that refreshGuide rewrites. The instruction text above has none
        // and so keeps its wording.
        zLimitLabel(w, QString(), QRect(16, 80, 190, 22))->setProperty("tag", kZLimitPosXTag);
        zLimitLabel(w, QString(), QRect(210, 80, 190, 22))->setProperty("tag", kZLimitPosYTag);
    }
    // The last page has a single wide label under the X tag, which receives the summary of both
    // axes.
    if (page == 3) zLimitLabel(w, QString(), QRect(16, 80, 388, 44))->setProperty("tag", kZLimitPosXTag);
    const char* mainTitle = page == 0 ? "Next" : "Set";
    zLimitButton(w, mainTitle, 0, QRect(314, 146, 90, 28))->setDefault(true);
    zLimitButton(w, "Close", 1, QRect(218, 146, 90, 28));
    if (page == 0) zLimitButton(w, "Clear", 2, QRect(16, 146, 90, 28));
    if (page == 3) zLimitButton(w, "Start again", 3, QRect(16, 146, 110, 28));
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        const int tag = b->property("tag").toInt();
        connect(b, &QPushButton::clicked, this, [this, tag] { zMoveLimitAssistantAction(tag); });
    }
    guides_[std::size_t(page)] = w;
}

// Handles close events only. Closing a guide window must go through closeGuide, so that the model
// learns of it and the position timer is reconsidered; the event is ignored because closeGuide
// does the hiding.
bool ZLimitWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return false;
    if (watched == limitWindow_) return false; // the close box is Cancel: the window just goes
    for (QWidget* g : guides_)
        if (watched == g) {
            // Any guide window's close box closes the page shown.
            event->ignore();
            closeGuide();
            return true;
        }
    return false;
}

// The model is opened first, because the field values and the expand state read below come from
// it. The window is filled and sized before it is shown, and the result is 0 in every case.
long ZLimitWindows::openZAxisMoveLimitWin(long state) {
    model().openZAxisMoveLimitWin(state);
    refreshLimitWindow();
    expandMoveLimitPanel(model().limitWindowExpandStatus);
    limitWindow_->show();
    limitWindow_->raise();
    limitWindow_->activateWindow();
    return 0;
}

// State 0 gives the small window and any other value the full one with the drawing.
void ZLimitWindows::expandMoveLimitPanel(long state) {
    // Resizing keeps the top-left corner, so the top edge stays where it was.
    limitWindow_->setFixedSize(kZLimitWindowWidth,
                               state == 0 ? kZLimitWindowSmallHeight : kZLimitWindowHeight);
}

// Carries out the step the model returns for the tag. A step not listed here needs no change to
// the window.
void ZLimitWindows::zMoveLimitAction(long tag) {
    switch (model().zMoveLimitAction(tag)) {
    case ZLimitStep::Close:
        limitWindow_->hide();
        break;
    case ZLimitStep::Resize:
        expandMoveLimitPanel(model().limitWindowExpandStatus);
        break;
    case ZLimitStep::Redraw:
        refreshLimitWindow();
        break;
    default:
        break;
    }
}

// Refills the fields and the drawing from the model, then moves the corner buttons. The view must
// get its values before the geometry is asked for, since geometryNow works from the view's own
// copy.
void ZLimitWindows::refreshLimitWindow() {
    for (int i = 0; i < 5; ++i)
        for (QLineEdit* f : limitWindow_->findChildren<QLineEdit*>())
            if (f->property("tag").toInt() == kZLimitFirstFieldTag + i)
                f->setText(zLimitMm(model().MovementLimitController.value(kZLimitKeys[i])));
    view_->setValues(model().zLimitView());
    // The corner buttons stand beside the area's rear and front lines.
    if (view_->geometryNow().hasArea) {
        const ZLimitButtonYs ys = view_->getButtonYs();
        for (QPushButton* b : limitWindow_->findChildren<QPushButton*>()) {
            const int tag = b->property("tag").toInt();
            // The other buttons have fixed places. When no area is taught this loop is not
            // reached, and the corner buttons stay where they last were.
            if (tag != 3 && tag != 4) continue;
            const float y = tag == 3 ? ys.button1Y : ys.button2Y;
            // The line's height is counted up from the view's bottom edge, so it is flipped and
            // the button centred on it. With the view at y 142 and 204 high, a button 28 high and
            // a line at 100, the top is 142 + 204 - 100 - 14 = 232.
            const int top = view_->y() + view_->height() - int(y) - b->height() / 2;
            // Keeps the button beside the drawing. A line at 0 would give 332 in that layout,
            // which is held at 142 + 204 - 28 = 318.
            b->move(b->x(), std::clamp(top, view_->y(), view_->y() + view_->height() - b->height()));
        }
    }
}

void ZLimitWindows::openZAxisLimitAssistantWin(long page) {
    model().openZAxisLimitAssistantWin(page);
    // The page shown is the one the model settled on, not the argument.
    showGuide(model().aPage);
}

// Page is used directly as an index and must be 0 to 3. The earlier page is hidden only if it is a
// different window, and the labels are filled before the new one appears.
void ZLimitWindows::showGuide(long page) {
    if (current_ && current_ != guides_[std::size_t(page)]) current_->hide();
    current_ = guides_[std::size_t(page)];
    refreshGuide();
    current_->show();
    current_->raise();
    current_->activateWindow();
    runPositionTimer();
}

// The model is closed first, so that runPositionTimer sees the new state. Clearing current_
// afterwards turns any later refreshGuide into a no-op.
void ZLimitWindows::closeGuide() {
    model().closeAssistant();
    runPositionTimer();
    if (current_) current_->hide();
    current_ = nullptr;
}

// Brings the timer in line with what the model wants; call it after each change of page or state.
void ZLimitWindows::runPositionTimer() {
    if (model().positionTimerRuns()) {
        // Starting an active QTimer restarts its interval, so a timer already running is left
        // alone to keep its rhythm.
        if (!posTimer_->isActive()) posTimer_->start();
    } else {
        posTimer_->stop();
    }
}

// Page 1 shows the left and front limits, page 2 the right and rear ones, and page 3 all four in
// one line. Page 0 has no tagged labels, so its empty texts go nowhere.
void ZLimitWindows::refreshGuide() {
    if (!current_) return;
    const ZLimitDictionary& d = model().MovementLimitController;
    QString x, y;
    if (model().aPage == 1) {
        x = zLimitText("X") + ": " + zLimitMm(d.movable_limit_left);
        y = zLimitText("Y") + ": " + zLimitMm(d.fmovable_limit_front);
    } else if (model().aPage == 2) {
        x = zLimitText("X") + ": " + zLimitMm(d.movable_limit_right);
        y = zLimitText("Y") + ": " + zLimitMm(d.fmovable_limit_rear);
    } else if (model().aPage == 3) {
        // The four numbers are filled in by one call, giving for example "X 10.00 .. 250.00   Y
        // 5.00 .. 300.00".
        x = QStringLiteral("X %1 .. %2   Y %3 .. %4")
                .arg(zLimitMm(d.movable_limit_left), zLimitMm(d.movable_limit_right),
                     zLimitMm(d.fmovable_limit_front), zLimitMm(d.fmovable_limit_rear));
    }
    for (QLabel* l : current_->findChildren<QLabel*>()) {
        const int tag = l->property("tag").toInt();
        if (tag == kZLimitPosXTag) l->setText(x);
        if (tag == kZLimitPosYTag) l->setText(y);
    }
}

// For a new page or a restart the model has already changed aPage, so showing that page is enough.
// Steps without a case of their own just refresh the labels.
void ZLimitWindows::zMoveLimitAssistantAction(long tag) {
    switch (model().zMoveLimitAssistantAction(tag)) {
    case ZLimitStep::NextPage:
    case ZLimitStep::Restart:
        showGuide(model().aPage);
        break;
    case ZLimitStep::Close:
        closeGuide();
        break;
    case ZLimitStep::AskClear:
        // The model has recomputed the area with the question.
        if (current_) preZLimitClear(current_);
        break;
    default:
        refreshGuide();
        break;
    }
}

// Asks for confirmation without blocking: open() returns at once and the clearing happens in the
// finished handler. Only one sheet can exist at a time, so a second request is ignored while
// sheet_ is set.
void ZLimitWindows::preZLimitClear(QWidget* window) {
    if (sheet_) return;
    // The temporary string behind c_str() lives until the end of this statement, by which time
    // zLimitText has made its own text.
    const QString question = zLimitText(model().preZLimitClear().c_str());
    sheet_ =
        new QMessageBox(QMessageBox::Warning, QString(), question, QMessageBox::NoButton, window, Qt::Sheet);
    sheet_->setObjectName(QStringLiteral("ZLimitClearSheet"));
    QPushButton* ok = sheet_->addButton(zLimitText("OK"), QMessageBox::AcceptRole);
    sheet_->addButton(zLimitText("Cancel"), QMessageBox::RejectRole);
    sheet_->setDefaultButton(ok);
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // Runs while the box still exists, so comparing the clicked button is valid. A box dismissed
    // by Cancel or Escape does not match OK, and nothing is cleared.
    connect(sheet_, &QMessageBox::finished, this, [this, ok] {
        const bool accepted = sheet_ && sheet_->clickedButton() == ok;
        // The box deletes itself on closing, so the pointer must be dropped here; otherwise it
        // would dangle and the check at the top would refuse later questions.
        sheet_ = nullptr;
        if (!accepted) return;
        model().zMoveLimitClear(1);
        refreshGuide();
    });
    sheet_->open();
}

// Returns 0 even when there is no application and no window was opened, so the result does not
// tell whether it appeared.
long setZAxisMoveLimit(long state) {
    if (ZLimitWindows* w = ZLimitWindows::shared()) w->openZAxisMoveLimitWin(state);
    return 0;
}

// The argument is ignored, and the guide is asked to open at page 0.
long setZAxisMoveLimitAssistant(long) {
    if (ZLimitWindows* w = ZLimitWindows::shared()) w->openZAxisLimitAssistantWin(0);
    return 0;
}

// Asks the user to pick one height from a list that ends with kNoMovePoint. Gives kNoMovePoint for
// a null list or when no QApplication is running.
long selectMovePointZ(const long* values) {
    if (!values) return kNoMovePoint;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        DebugPrintfWithTime("failed to load selectMovePointZ alert");
        return kNoMovePoint;
    }
    QDialog alert;
    alert.setObjectName(QStringLiteral("selectMovePointZ"));
    alert.setFixedSize(400, 140);
    zLimitLabel(&alert, zLimitText(kSelectMovePointZMessage), QRect(20, 12, 360, 44));
    auto* popUp = new QComboBox(&alert);
    popUp->setProperty("tag", kZLimitPopUpTag);
    popUp->setGeometry(90, 60, 150, 24);
    // The entries are added in the order returned, because the chosen index is later matched
    // against the same list.
    for (const std::string& item : selectMovePointZItems(values))
        popUp->addItem(QString::fromStdString(item));
    popUp->setCurrentIndex(0);
    // Still null when the handlers are connected. They capture it by reference, so a click acts on
    // the loop that is current at that time, and does nothing if there is none.
    QEventLoop* running = nullptr;
    auto* ok = zLimitButton(&alert, "OK", 1, QRect(290, 100, 90, 28));
    ok->setDefault(true);
    auto* cancel = zLimitButton(&alert, "Cancel", 2, QRect(194, 100, 90, 28));
    QObject::connect(ok, &QPushButton::clicked, &alert, [&running] {
        if (running) running->exit(1);
    });
    QObject::connect(cancel, &QPushButton::clicked, &alert, [&running] {
        if (running) running->exit(2);
    });
    // The close box and Escape answer as Cancel.
    QObject::connect(&alert, &QDialog::finished, &alert, [&running] {
        if (running) running->exit(2);
    });
    // Only reply 1 counts as a choice; any other reply is passed on as not accepted.
    const int reply = ui::runModalWindow(alert, running, kZLimitIdleMillis);
    alert.hide();
    return selectMovePointZAnswer(values, reply == 1, popUp->currentIndex());
}

// Installs the dialog as the board view's hook. It returns false when nothing was chosen and then
// leaves the output untouched; a null output pointer is allowed.
void registerZLimitWindows() {
    boardview::viewHooks().selectMovePointZ = [](const std::vector<long>& heights, long* chosen) {
        std::vector<long> list(heights);
        // The dialog takes a bare pointer without a length, so the end mark is appended to a copy:
        // 100, 250 becomes 100, 250, kNoMovePoint.
        list.push_back(kNoMovePoint);
        const long height = selectMovePointZ(list.data());
        if (height == kNoMovePoint) return false;
        if (chosen) *chosen = height;
        return true;
    };
}

} // namespace q7n::camera
