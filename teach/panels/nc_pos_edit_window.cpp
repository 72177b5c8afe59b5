// The NC position edit window: the controls, the map's drawing and the forwarding of clicks, keys
// and buttons to the teaching's model. The records are changed only through the model.
#include "teach/panels/nc_pos_edit_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "camera/live_view_step.h"
#include "model/shell_state.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/modal_window.h"

namespace q7n::teach {

namespace {

// Both modal runs in this file, the edit window's and the help panel's, are started with this
// value, so a change reaches both.
constexpr int kPosEditIdleMillis = 100;
// These are the Mac's virtual key codes, which the input state is asked for; Qt's own key values
// would not match there.
constexpr int kCapsLockKey = 0x39;
constexpr int kOptionKeyCode = 0x3A;

// Set just around the modal run in open_NCPosEdit_Win and not owning: the controller belongs to
// whoever opened the window, and its destructor clears the pointer if it still names that
// controller.
NCPosEdit* gCurrentPosEdit = nullptr;

// A window that ends the modal run of its controller when closed.
class PosEditWindow : public QWidget {
public:
    explicit PosEditWindow(std::function<void()> closing) : closing_(std::move(closing)) {}

protected:
    // The callback asks the loop to exit, and accepting the event then hides the window. The
    // widget is not deleted here, so its controller can still read the controls after the run.
    void closeEvent(QCloseEvent* event) override {
        if (closing_) closing_();
        event->accept();
    }

private:
    std::function<void()> closing_;
};

// The default is an invalid colour, which paintEvent tests for: such a mark gets its black outline
// and no fill.
QColor posEditFill(UInt8 selState) {
    switch (selState) {
    case 1:
        return Qt::red;
    case 2:
        return Qt::blue;
    case 3:
        return Qt::yellow;
    default:
        return QColor();
    }
}

// Modifiers held together are combined, so Shift with Alt gives kNCShift | kNCOption. Any other Qt
// modifier, such as the keypad one, is dropped.
unsigned posEditModifiers(Qt::KeyboardModifiers m) {
    unsigned out = 0;
    if (m & Qt::ShiftModifier) out |= kNCShift;
    if (m & Qt::ControlModifier) out |= kNCControl;
    if (m & Qt::AltModifier) out |= kNCOption;
    if (m & Qt::MetaModifier) out |= kNCCommand;
    return out;
}

} // namespace

// ---- MyPosView -----------------------------------------------------------------------------------

MyPosView::MyPosView(NCPosEdit* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setMinimumSize(420, 320);
    // The map must be able to take the focus, by click or Tab, or keyPressEvent would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is down, and the Caps Lock reading in
    // mouseMoveEvent works with no button pressed.
    setMouseTracking(true);
}

// Qt counts y downwards from the top and the model upwards from the bottom: in a map 320 high,
// widget y 20 becomes view y 300.
NSPoint MyPosView::viewPoint(QPoint p) const {
    return NSMakePoint(float(p.x()), float(height() - p.y()));
}

// The same flip backwards, rounded to the nearest pixel: with a height of 320, view y 300.4 gives
// 19.6 and so widget y 20.
QPoint MyPosView::widgetPoint(NSPoint p) const {
    return QPoint(int(std::lround(p.x)), int(std::lround(height() - p.y)));
}

void MyPosView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const float h = float(height());
    // A rectangle's origin is its lower left corner in the model and its upper left in Qt, so the
    // height is subtracted as well: h 320, y 10 and height 30 give a top of 280.
    auto toQt = [h](NSRect r) {
        return QRectF(r.origin.x, h - r.origin.y - r.size.height, r.size.width, r.size.height);
    };
    painter.setPen(QColor(128, 128, 128));
    // An outline drawn with a thin pen covers one pixel more than the rectangle's size, so without
    // the -1 its right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    NSRect area, centre;
    // The layout is worked out anew from the current size at each paint, so resizing needs no
    // handler of its own. The call also fills area and centre, which the fills below depend on.
    const std::vector<NCMark> marks =
        model_.layout(NSMakeRect(0, 0, float(width()), float(height())), &area, &centre);
    const QRectF areaQt = toQt(area);
    painter.fillRect(areaQt.translated(2, 2), QColor(0, 0, 0, 60)); // the shadow, offset (2, -2)
    painter.fillRect(areaQt, QColor::fromRgbF(0.8f, 1.0f, 0.8f, 1.0f));
    painter.fillRect(toQt(centre), QColor::fromRgbF(0.6f, 0.6f, 1.0f, 0.2f));
    for (const NCMark& m : marks) {
        const QRectF box = toQt(m.box);
        QPainterPath path;
        // The marker picks the shape: -1 an ellipse, -2 a diamond, -3 a triangle pointing up,
        // anything else a rectangle. Each is built unturned in screen coordinates, where box.top()
        // is the upper edge.
        switch (m.marker) {
        case -1:
            path.addEllipse(box);
            break;
        case -2:
            path.moveTo(box.center().x(), box.top());
            path.lineTo(box.right(), box.center().y());
            path.lineTo(box.center().x(), box.bottom());
            path.lineTo(box.left(), box.center().y());
            path.closeSubpath();
            break;
        case -3:
            path.moveTo(box.left(), box.bottom());
            path.lineTo(box.right(), box.bottom());
            path.lineTo(box.center().x(), box.top());
            path.closeSubpath();
            break;
        default:
            path.addRect(box);
            break;
        }
        // Save and restore keep the turn to this one mark; without them the rotations of
        // successive marks would add up and carry over to the corner drawing below.
        painter.save();
        if (m.turn != 0) {
            // Turned counter-clockwise in the map's y-up space: clockwise on the screen.
            painter.translate(box.center());
            painter.rotate(-m.turn);
            painter.translate(-box.center());
        }
        const QColor fill = posEditFill(m.selState);
        // The fill comes before the outline, so the black line stays whole on top of it.
        if (fill.isValid()) painter.fillPath(path, fill);
        painter.setPen(Qt::black);
        painter.drawPath(path);
        painter.restore();
    }
    // The corner teaching is drawn last, over the marks, and not at all while the model has none.
    if (model_.pointCorner) {
        painter.setPen(Qt::green);
        painter.drawLine(areaQt.topLeft(), areaQt.bottomRight());
        painter.drawLine(areaQt.topRight(), areaQt.bottomLeft());
        QPolygonF moved;
        for (const NCPointCorner& c : *model_.pointCorner)
            moved << QPointF(widgetPoint(model_.viewPointOf(c.movedPointX, c.movedPointY)));
        // No brush is set yet at this point, so the polygon stays an outline and the marks beneath
        // it remain visible. Its points are joined in the order in which the model holds the
        // corners.
        painter.drawPolygon(moved);
        painter.setBrush(Qt::blue);
        painter.setPen(Qt::NoPen);
        // Corners with their flag set also get a dot 4 pixels across, centred on the point by the
        // offset of 2.
        for (const NCPointCorner& c : *model_.pointCorner)
            if (c.flag) {
                const QPointF at = widgetPoint(model_.viewPointOf(c.movedPointX, c.movedPointY));
                painter.drawEllipse(QRectF(at.x() - 2, at.y() - 2, 4, 4));
            }
    }
}

// A negative index means no mark was hit, and then selection and text fields stay as they are.
// Otherwise the model handles the click first, being told whether the window is in the plain form
// (0), and the repaint shows the new selection.
void MyPosView::click(QMouseEvent* event, bool doubleClick) {
    const int index = model_.search(viewPoint(event->position().toPoint()));
    if (index < 0) return;
    model_.mouseDown(index, posEditModifiers(event->modifiers()), doubleClick, gNCPosEdit_Win_form == 0);
    controller_->setTextField(index);
    update();
}

void MyPosView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) click(event, false);
}

// Qt sends an ordinary press for the first click of a pair, so the model has already had a single
// click by the time the double one arrives.
void MyPosView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) click(event, true);
}

// With Caps Lock on, moving over a mark shows its symbol and name without selecting it. Nothing in
// the map changes, so there is no repaint, and over empty ground the last text stays.
void MyPosView::mouseMoveEvent(QMouseEvent* event) {
    if (!input::inputState().keyDown(kCapsLockKey)) return;
    const int index = model_.search(viewPoint(event->position().toPoint()));
    if (index >= 0) controller_->setTextField(index);
}

void MyPosView::keyPressEvent(QKeyEvent* event) {
    int code = -1;
    switch (event->key()) {
    case Qt::Key_F1:
        code = kNCKeyF1;
        break;
    case Qt::Key_Clear:
        code = kNCKeyClear;
        break;
    case Qt::Key_Left:
        code = kNCKeyLeft;
        break;
    case Qt::Key_Right:
        code = kNCKeyRight;
        break;
    case Qt::Key_Down:
        code = kNCKeyDown;
        break;
    case Qt::Key_Up:
        code = kNCKeyUp;
        break;
    // Other keys go to the base class, which leaves them for the parent widget. The return also
    // keeps the initial code of -1 from reaching the model.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    model_.keyDown(code, posEditModifiers(event->modifiers()));
    update();
}

// ---- NCPosEdit -------------------------------------------------------------------------------------

NCPosEdit::NCPosEdit() {
    // The close box takes the same way out as Cancel, code 2. The lambda holds this controller,
    // which is sound because the destructor deletes the window with it.
    auto* window = new PosEditWindow([this] { stopModal(2); });
    mWindow = window;
    mWindow->setWindowTitle("NC Position Edit");
    mWindow->setWindowFlag(Qt::WindowStaysOnTopHint); // the floating level
    auto* layout = new QVBoxLayout(mWindow);
    auto* fields = new QHBoxLayout;
    mSymbolField = new QLineEdit(mWindow);
    mSymbolField->setObjectName("symbolField");
    mSymbolField->setReadOnly(true);
    mNameField = new QLineEdit(mWindow);
    mNameField->setObjectName("nameField");
    mNameField->setReadOnly(true);
    fields->addWidget(mSymbolField, 1);
    fields->addWidget(mNameField, 3);
    layout->addLayout(fields);
    mView = new MyPosView(this, mWindow);
    layout->addWidget(mView, 1);

    // The tag serves twice: as a property by which control() finds the button, and as the argument
    // its click hands to myAction.
    auto button = [this](const char* title, int tag) {
        auto* b = new QPushButton(QString::fromUtf8(title), mWindow);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, mWindow, [this, tag] { myAction(tag); });
        return b;
    };
    auto* edits = new QHBoxLayout;
    mReverseH = button("水平反転", 3);
    mReverseV = button("垂直反転", 4);
    mRoll90 = button("+90度反転", 5);
    mPutCWCCW = new QCheckBox(QString::fromUtf8("時計回り"), mWindow);
    mPutCWCCW->setProperty("tag", 7);
    // The clicked signal comes from the user's click and not from setChecked, so presetting the
    // box in open_NCPosEdit_Win does not run the action.
    QObject::connect(mPutCWCCW, &QCheckBox::clicked, mWindow, [this] { myAction(7); });
    mViewCWCCW = new QComboBox(mWindow);
    mViewCWCCW->addItems({"Lying", "Standing"});
    mViewCWCCW->setProperty("tag", 6);
    // The activated signal likewise reports a user's choice only. The item's index, 0 for Lying or
    // 1 for Standing, is the value passed to the model.
    QObject::connect(mViewCWCCW, &QComboBox::activated, mWindow, [this] { myAction(6); });
    mChipSize = new QLineEdit("12", mWindow);
    mChipSize->setProperty("tag", 8);
    mChipSize->setMaximumWidth(50);
    // Sent on Return and when the field loses the focus, so a half-typed number is not applied.
    QObject::connect(mChipSize, &QLineEdit::editingFinished, mWindow, [this] { myAction(8); });
    mStep90 = new QCheckBox("90 degree steps", mWindow);
    mStep90->setProperty("tag", 11);
    QObject::connect(mStep90, &QCheckBox::clicked, mWindow, [this] { myAction(11); });
    for (QWidget* w : std::initializer_list<QWidget*>{mReverseH, mReverseV, mRoll90, mPutCWCCW, mViewCWCCW,
                                                      new QLabel("Mark size", mWindow), mChipSize, mStep90})
        edits->addWidget(w);
    layout->addLayout(edits);

    auto* commands = new QHBoxLayout;
    mOriginOK = button("Set Origin", 9);
    QPushButton* help = button("?", 10);
    QPushButton* cancel = button("Cancel", 2);
    mOK = button("OK", 1);
    commands->addWidget(help);
    commands->addWidget(mOriginOK);
    commands->addStretch();
    commands->addWidget(cancel);
    commands->addWidget(mOK);
    layout->addLayout(commands);
}

// Deleting the window takes its child widgets along, the map and the model inside it included.
NCPosEdit::~NCPosEdit() {
    if (gCurrentPosEdit == this) gCurrentPosEdit = nullptr;
    delete mWindow;
}

NCPosEdit* NCPosEdit::current() {
    return gCurrentPosEdit;
}

// The validity test matters for tag 0: a widget without the property would convert to 0 and match.
// The first match wins, and an unknown tag gives null.
QWidget* NCPosEdit::control(int tag) const {
    for (QWidget* w : mWindow->findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// Outside a modal run there is no loop and the call does nothing. The code given here becomes the
// answer of the run.
void NCPosEdit::stopModal(int code) {
    if (loop_) loop_->exit(code);
}

// Resets the model, presets the controls for the form, blocks in the modal run and turns its
// answer into the result. The records handle must stay valid throughout, as the map reads it at
// each repaint.
short NCPosEdit::open_NCPosEdit_Win(Handle records) {
    gNC_step90 = 0;
    if (!mWindow) return 0;
    NCPosModel& model = mView->model();
    // A fresh model drops marks and corners of earlier use; the records must be assigned after it,
    // or they would be wiped too.
    model = NCPosModel{};
    model.records = records;
    // With no records, or with all angles already in 90-degree steps, the step box is ticked and
    // locked. Otherwise the mode starts off and the user may choose it.
    if (ncRecordCount(records) == 0 || ncAllAnglesStep90(records)) {
        gNC_step90 = 1;
        mStep90->setChecked(true);
        mStep90->setEnabled(false);
    }
    // OK stays locked until Set Origin succeeds, in case 9 of myAction.
    mOK->setEnabled(false);
    // In a nonzero form the same buttons get other captions but keep their tags; myAction tells
    // the two meanings apart by the form.
    if (gNCPosEdit_Win_form != 0) {
        mReverseH->setText("Garber");
        mReverseV->setText("Region");
        mRoll90->setText("Pending");
        mPutCWCCW->setText("all zoom");
        mPutCWCCW->setChecked(true);
        // Set by hand because setChecked does not run the box's action.
        gGarberAllZoom = 1;
    }
    doSGIdle(gMainWin, 6);
    doSGIdle(gMainWin, 3);
    mNameField->setText(QString::fromStdString(ncSizeText(records)));

    // Published before the run starts, so that a hide or show request arriving during it finds
    // this controller.
    gCurrentPosEdit = this;
    // Execution stays here until stopModal supplies 1 or 2. The callback gives the map the focus,
    // so the arrow keys work without a click first.
    const int answer = ui::runModalWindow(*mWindow, loop_, kPosEditIdleMillis, [this] { mView->setFocus(); });
    gCurrentPosEdit = nullptr;
    // The model finishes its work for OK alone, and before the result is worked out.
    if (answer == 1) model.finishOK(mPutCWCCW->isChecked());
    const short result = ncPosEditResult(short(answer));
    windowShouldClose();
    return result;
}

// The form is read once before the switch, so a case that changes it still finishes in the branch
// it started in. The final repaint covers whatever a case did to the records.
void NCPosEdit::myAction(int tag) {
    NCPosModel& model = mView->model();
    Handle records = model.records;
    const bool gerber = gNCPosEdit_Win_form != 0;
    switch (tag) {
    case 1:
        stopModal(1);
        break;
    case 2:
        stopModal(2);
        break;
    case 3:
        if (!gerber) {
            // A flip that reports true locks the quarter turn.
            if (ncFlipHorizontal(records)) mRoll90->setEnabled(false);
        } else if (input::inputState().keyDown(kOptionKeyCode)) {
            // Option returns the window to the plain form: the old form is kept in
            // gNCPosEdit_Win_form2 and the captions change back. That saved value makes the box in
            // case 7 go on setting gGarberAllZoom.
            gNCPosEdit_Win_form2 = gNCPosEdit_Win_form;
            gNCPosEdit_Win_form = 0;
            mReverseH->setText(QString::fromUtf8("水平反転"));
            mReverseV->setText(QString::fromUtf8("垂直反転"));
            mRoll90->setText(QString::fromUtf8("+90度反転"));
            mPutCWCCW->setText(QString::fromUtf8("時計回り"));
        } else {
            // Each of the three Gerber buttons stores its own form, 1, 2 or 3, and disables the
            // other two, so the choice holds for this opening.
            gNCPosEdit_Win_form = 1;
            mReverseV->setEnabled(false);
            mRoll90->setEnabled(false);
        }
        break;
    case 4:
        if (!gerber) {
            if (ncFlipVertical(records)) mRoll90->setEnabled(false);
        } else {
            gNCPosEdit_Win_form = 2;
            mReverseH->setEnabled(false);
            mRoll90->setEnabled(false);
        }
        break;
    case 5:
        if (!gerber) {
            ncTurn90(records, mPutCWCCW->isChecked());
        } else {
            gNCPosEdit_Win_form = 3;
            mReverseH->setEnabled(false);
            mReverseV->setEnabled(false);
        }
        mNameField->clear();
        break;
    case 6:
        model.setViewHV(UInt8(mViewCWCCW->currentIndex()));
        break;
    case 7:
        // In the plain form nothing is stored: the box is read directly when a turn or the final
        // OK needs it.
        if (gerber || gNCPosEdit_Win_form2 != 0) gGarberAllZoom = mPutCWCCW->isChecked() ? 1 : 0;
        break;
    case 8:
        // Text that is not a number arrives at the model as 0.
        model.setChipSize(mChipSize->text().toFloat());
        break;
    case 9:
        // Once the origin is taken, flips and turn are locked so that the data keeps the
        // orientation it was taken in, and OK becomes available. A failed attempt changes no
        // button.
        if (model.setOrigin()) {
            mOriginOK->setEnabled(false);
            mReverseH->setEnabled(false);
            mReverseV->setEnabled(false);
            mRoll90->setEnabled(false);
            mOK->setEnabled(true);
        }
        break;
    case 10:
        // The help runs its own modal loop inside this one. Both windows float, so this one steps
        // aside meanwhile; the help's answer is not used.
        mWindow->hide();
        Open_AertFor(2);
        mWindow->show();
        mWindow->activateWindow();
        break;
    case 11:
        gNC_step90 = mStep90->isChecked() ? 1 : 0;
        break;
    default:
        break;
    }
    mView->update();
}

void NCPosEdit::setTextField(int index) {
    // The index must lie inside the records; for one outside them, the fields keep their text.
    if (index < 0 || index >= ncRecordCount(mView->model().records)) return;
    const NCFormat& r = ncRecords(mView->model().records)[index];
    // A symbol or name may fill its array with no terminating zero, so the length is bounded by
    // the array's size.
    mSymbolField->setText(QString::fromUtf8(r.symbol, int(strnlen(r.symbol, sizeof r.symbol))));
    mNameField->setText(QString::fromUtf8(r.name, int(strnlen(r.name, sizeof r.name))));
}

// Hiding does not end the modal run, since hide() sends no close event; the window can be shown
// again with its state kept.
void NCPosEdit::showHide_NCPosEdit_Win(short hide) {
    if (hide) {
        mWindow->hide();
    } else {
        mWindow->show();
        mWindow->raise();
        mWindow->activateWindow();
    }
}

void NCPosEdit::windowShouldClose() {
    mWindow->hide();
}

// ---- AertFor ---------------------------------------------------------------------------------------

AertFor& AertFor::shared() {
    // Made on the first call and never deleted, so no widget is destroyed after the application
    // object at exit.
    static AertFor* panel = new AertFor;
    return *panel;
}

AertFor::AertFor() {
    auto* window = new PosEditWindow([this] { stop(2); });
    mWindow = window;
    mWindow->setWindowTitle("NC Position Edit Help");
    mWindow->setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(mWindow);
    mView = new QStackedWidget(mWindow);
    static const char* const texts[3] = {
        "Click a part in the map, move the stage onto that part on the board and press Set Origin.",
        "After the origin: double-click a part near another corner, bring the stage onto it with the "
        "arrow keys (Shift: one screen, Control, Option, Command: 8 times each) and repeat for the "
        "corners and the centre. Control-click selected parts to mark the main, sub and third "
        "markers. Clear removes the corner teaching.",
        "Flip and turn the data until the map looks like the board, then set the origin."};
    // The labels start without a parent; adding one to the stack in open_AertFor_Win gives it one.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(texts[i]);
        label->setWordWrap(true);
        mViews[i] = label;
    }
    layout->addWidget(mView, 1);
    auto* ok = new QPushButton("OK", mWindow);
    ok->setProperty("tag", 1);
    QObject::connect(ok, &QPushButton::clicked, mWindow, [this] { stop(1); });
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// Contents count from 1, so 2 gives mViews[1], while 0 and 4 give null.
QWidget* AertFor::content(int n) const {
    return n >= 1 && n <= 3 ? mViews[n - 1] : nullptr;
}

void AertFor::stop(int code) {
    if (loop_) loop_->exit(code);
}

// A number outside 1 to 3 leaves the content of the previous opening in place. Taking a label out
// of the stack does not delete it, so the pointers in mViews remain usable for later openings.
int AertFor::open_AertFor_Win(int n) {
    if (!mWindow) return 0;
    if (QWidget* v = content(n)) {
        // The content replaces the container's view, or is added when it has none.
        while (mView->count() > 0) mView->removeWidget(mView->widget(0));
        mView->addWidget(v);
        mView->setCurrentWidget(v);
    }
    const int answer = ui::runModalWindow(*mWindow, loop_, kPosEditIdleMillis);
    mWindow->hide();
    return answer;
}

int Open_AertFor(int n) {
    return AertFor::shared().open_AertFor_Win(n);
}

} // namespace q7n::teach
