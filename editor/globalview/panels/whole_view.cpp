// The whole view panel; see the header.
#include "editor/globalview/panels/whole_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_output.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "machine/controller_identity.h"
#include "machine/loader_channel.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/base/not_yet.h"
#include "platform/qd/gport.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/dialog_items.h"

// Null means there is no panel. The constructor sets it, and the destructor clears it only if it
// still points to the object being destroyed.
q7n::globalview::WholeView* wholeViewController = nullptr;
long display_count = 0;
Boolean doubleClickCount = 0;

namespace q7n::globalview {
namespace {

constexpr int kTimerMillis = 100;
// A band must reach this size both ways.
constexpr double kBandMinimum = 8;
// The band stays this far above the bottom of the view.
constexpr double kBandBottomMargin = 12;
// The cursor of a press held still at the start of a band, and after how long.
constexpr short kCursorHeld = 171;
constexpr std::int64_t kHeldCursorMicros = 500'000;
// 16,666 µs in whole numbers, so a resting mouse is looked at about 60 times a second.
constexpr std::int64_t kBandStepMicros = 1'000'000 / 60;
constexpr int kPastButtonWidening = 12;
// The totals line's texts.
constexpr short kTotalsList = 133;
constexpr short kTotalsIndex = 9;

const QColor kDim(0, 0, 0, 77); // black at 30 %

// A bitmap image of the drawing layer as Qt paints it.
QImage imageOf(CGImageRef image) {
    const int w = int(CGImageGetWidth(image)), h = int(CGImageGetHeight(image));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        q7n::cg::readPremultipliedRow(image, std::size_t(y), row.data());
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px = &row[std::size_t(x) * 4];
            line[x] = (QRgb(px[0]) << 24) | (QRgb(px[1]) << 16) | (QRgb(px[2]) << 8) | QRgb(px[3]);
        }
    }
    return out;
}

// Sorts the corners, so a drag in any direction gives a rectangle of non-negative size: from (50,
// 40) to (10, 90) it is left 10, top 40, right 50, bottom 90.
QRectF fitted(QPointF a, QPointF b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// A layer of the overlay: it paints what the overlay's item says.
class Layer : public QWidget {
public:
    Layer(WholeViewView2* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        // Presses must fall through to the board view, and without a system background the picture
        // underneath stays visible.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override { owner_->paintLayer(this); }

private:
    WholeViewView2* owner_;
};

// The panel window's close box, moves and resizes reach the panel.
class WindowWatcher : public QObject {
public:
    WindowWatcher(WholeView* panel, QObject* parent) : QObject(parent), panel_(panel) {}

protected:
    // The base class answers false, so the window still handles each event itself. On a close the
    // panel is therefore told first, while the window is still visible, which the test in
    // windowShouldClose relies on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close:
            panel_->windowShouldClose();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            panel_->followWindow();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    WholeView* panel_;
};

} // namespace

// ---- WholeViewView2

WholeViewView2::WholeViewView2(QWidget* parent) : QWidget(parent) {
    setObjectName("WholeViewView2");
    setProperty("layerName", 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    layer2_ = new Layer(this, this);
    layer2_->setObjectName("2");
    layer2_->setProperty("layerName", 2);
}

// Numbers other than 2 give the overlay itself. Layer 2 is fitted to the overlay each time it is
// asked for, so asking is also how it gets resized.
QWidget* WholeViewView2::getLayer(SInt32 n) {
    if (n == 0 || n == 1) return this;
    if (n == 2) {
        layer2_->setGeometry(rect());
        return layer2_;
    }
    return this;
}

void WholeViewView2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shades the inside of the band; its dashed outline is drawn by layer 2 in paintLayer. The
    // rectangle is non-empty only while getGrayRect is tracking.
    if (!grayRect_.isEmpty()) p.fillRect(grayRect_, kDim);
}

void WholeViewView2::paintLayer(QWidget* layer) {
    QPainter p(layer);
    switch (item_) {
    case kLayerBlink:
        if (gCGlobalView != nullptr && layer->width() > 0 && layer->height() > 0) {
            // The marks are drawn into a bitmap of the layer's size and then painted over the
            // picture. Bitmap and context are released separately, so the bitmap is freed even
            // when no context could be made for it.
            CGImageRef marks = createBitMapCGImage(layer->width(), layer->height());
            if (CGContextRef c = marks ? getCGImageContext(marks) : nullptr) {
                gCGlobalView->drawBlinking(c, layer->height());
                CGContextRelease(c);
                p.drawImage(0, 0, imageOf(marks));
            }
            if (marks) CGImageRelease(marks);
        }
        break;
    case kLayerDim:
        p.fillRect(layer->rect(), kDim);
        break;
    case kLayerRubberBand:
        if (!grayRect_.isEmpty()) {
            p.setPen(QPen(Qt::black, 1, Qt::DashLine));
            p.drawRect(grayRect_);
        }
        break;
    default:
        break;
    }
}

// Runs its own loop and returns only when the button is up. Each turn reads the mouse, updates
// grayRect_ and repaints at once, since a merely queued paint would wait for the event loop. A
// press at (10, 20) released at (30, 50) returns top 20, left 10, bottom 50, right 30.
Rect WholeViewView2::getGrayRect(QPoint start) {
    grayRect_ = QRectF();
    QWidget* layer = getLayer(2);
    item_ = kLayerRubberBand;
    auto& input = input::inputState();
    const short noted = input.shownCursor();
    const auto began = std::int64_t(time::microseconds());
    bool dragged = false;
    // The input state reports global positions; subtracting this origin gives overlay coordinates
    // like those of start. It is taken once, before the loop.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QPoint last = start;
    QRectF bounds = QRectF(rect());
    // In a view 160 high the band ends at 148. Dragging beyond the limits cuts the band off there,
    // because every rectangle is intersected with these bounds.
    bounds.setBottom(bounds.bottom() - kBandBottomMargin);
    for (;;) {
        input.poll();
        const Point m = input.mouse();
        const QPoint now(m.h - origin.x(), m.v - origin.y());
        const bool released = !input.button();
        // A release comes in here even without movement, so the final position is always worked
        // into the band before the loop ends.
        if (now != last || released) {
            // Stays set for the rest of the press, so pausing in the middle of a drag does not
            // bring up the held cursor.
            if (now != last) dragged = true;
            last = now;
            grayRect_ = fitted(QPointF(start), QPointF(now)).intersected(bounds);
            // Only the held cursor is replaced; any other cursor shown in the meantime is left
            // alone.
            if (dragged && input.shownCursor() == kCursorHeld) input.showCursor(noted);
            if (released) break;
            // No sleep after a movement: the next position is read straight away, and the loop
            // rests only while the mouse does.
            layer->repaint();
            continue;
        }
        layer->repaint();
        if (!dragged && std::int64_t(time::microseconds()) - began >= kHeldCursorMicros &&
            input.shownCursor() != kCursorHeld)
            input.showCursor(kCursorHeld);
        time::sleepMicros(kBandStepMicros);
    }
    Rect out{0, 0, 0, 0};
    // Measured after clipping and before rounding, and both sides must pass: a band 100 wide but 7
    // high counts as none.
    if (grayRect_.width() >= kBandMinimum && grayRect_.height() >= kBandMinimum) {
        const QRect r = grayRect_.toRect();
        // The far edges are position plus size, because QRect's own right() and bottom() lie one
        // less than that.
        out = Rect{short(r.top()), short(r.left()), short(r.top() + r.height()), short(r.left() + r.width())};
    }
    // Item and rectangle are cleared before the last repaint, which is what wipes the band off the
    // screen.
    item_ = kLayerNothing;
    grayRect_ = QRectF();
    layer->repaint();
    return out;
}

// ---- WholeViewView

WholeViewView::WholeViewView(QWidget* parent) : QWidget(parent) {
    setObjectName("WholeViewView");
    // Without a focus policy the view would not get the key presses that keyPressEvent waits for.
    setFocusPolicy(Qt::StrongFocus);
    overlay_ = new WholeViewView2(this);
    overlay_->setGeometry(rect());
    overlay_->raise();
}

void WholeViewView::resizeEvent(QResizeEvent*) {
    overlay_->setGeometry(rect());
    // Called only for its side effect of fitting layer 2 to the new size.
    overlay_->getLayer(2);
}

void WholeViewView::paintEvent(QPaintEvent*) {
    if (gCGlobalView == nullptr) return;
    CGImageRef image = gCGlobalView->drawView();
    // Counted before the null test, so a draw that yields no picture counts as well.
    ++display_count;
    if (image == nullptr) return;
    QPainter p(this);
    p.drawImage(0, 0, imageOf(image));
    // The image from drawView is this method's to release; imageOf has already copied it.
    CGImageRelease(image);
}

void WholeViewView::mousePressEvent(QMouseEvent* event) {
    pressed(event, false);
}

// Qt delivers the second press of a double click here instead of as an ordinary press.
void WholeViewView::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed(event, true);
}

// One record serves two uses: first as the global view's own click kind, in global coordinates,
// then as a plain mouse-down with its time for the click counting. doubleClickCount is written
// last, so HandleClick_ still finds the value of the press before. Either Qt's verdict or the
// counting is enough to set it.
void WholeViewView::pressed(QMouseEvent* event, bool doubleClick) {
    if (gCGlobalView == nullptr || event->button() != Qt::LeftButton) return;
    const QPoint global = mapToGlobal(event->position().toPoint());
    EventRecord record{};
    record.what = kGlobalViewClickItem;
    record.where = Point{short(global.y()), short(global.x())};
    gCGlobalView->HandleClick_(record);
    record.what = mouseDown;
    record.when = time::ticks();
    const Boolean counted = setDoubleClick(record);
    doubleClickCount = (doubleClick || counted) ? 1 : 0;
}

void WholeViewView::keyPressEvent(QKeyEvent* event) {
    const bool commandN = (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_N;
    if (commandN && window()->isVisible()) {
        makeNewWholeView();
        event->accept();
        return;
    }
    // Other keys go to the base class, which passes them on to the parent widget.
    QWidget::keyPressEvent(event);
}

// ---- WholeView

WholeView::WholeView() {
    wholeViewController = this;
    awakeFromNib();
}

WholeView::~WholeView() {
    if (wholeViewController == this) wholeViewController = nullptr;
    // The filter comes off first, or events from the window's teardown would reach followWindow in
    // a panel being destroyed. Deleting the window also frees its children: the view, controls,
    // menus, watcher and timer. The model window is not among them and is disposed of separately.
    _window->removeEventFilter(watcher_);
    delete _window;
    if (carbon_) ui::disposeWindow(carbon_);
}

QPushButton* WholeView::button(const char* title, int tag) {
    auto* b = new QPushButton(QString::fromLatin1(title), _window);
    b->setProperty("tag", tag);
    QObject::connect(b, &QPushButton::clicked, [this, b] { myAction(b); });
    return b;
}

// Creation order matters: sizeContent lays the controls out in the order of the window's child
// list, so a control created earlier stands further left.
void WholeView::awakeFromNib() {
    _window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    _window->setObjectName("WholeView_");
    _window->setWindowTitle("Global View");
    _window->setMinimumSize(640, 200);
    view_ = new WholeViewView(_window);
    view_->setGeometry(0, 0, 640, 160);

    button("Close", kGlobalViewClose);
    button("New", kGlobalViewNew);
    button("Print", kGlobalViewPrint);
    auto* mode = new QComboBox(_window);
    mode->setProperty("tag", int(kGlobalViewResultMode));
    mode->addItems({"Result", "Mode 1", "Mode 2", "-", "Settings"});
    // This signal, like the check box's clicked below, comes from the user's choice only; setting
    // the state from code does not run myAction.
    QObject::connect(mode, &QComboBox::activated, [this, mode] { myAction(mode); });
    auto* noErase = new QCheckBox("Keep", _window);
    noErase->setTristate(true);
    noErase->setProperty("tag", int(kGlobalViewNoErase));
    QObject::connect(noErase, &QCheckBox::clicked, [this, noErase] { myAction(noErase); });
    wholeBt_info = button("Info", kGlobalViewInfo);
    wholeBt_file = button("File", kGlobalViewFile);
    wholeBt_past = button("", kGlobalViewPast);
    wholeBt_grid = button("Grid", kGlobalViewGrid);
    wholeBt_pink = button("NG", kGlobalViewHistory);
    wholeBt_blue = button("All", kGlobalViewAll);
    wholeBt_redWd = button("2nd", kGlobalViewSecond);
    yellowBarControl_ = new QProgressBar(_window);
    yellowBarControl_->setTextVisible(false);
    yellowNumControl_ = new QLineEdit(_window);
    yellowNumControl_->setReadOnly(true);
    MENU150 = new QMenu(_window);
    MENU151 = new QMenu(_window);
    MENU152 = new QMenu(_window);
    // The information menu: the eight labels, the two mirror items at 10 and 11, the result
    // settings at 13; the file menu's four exports; the past menu's three fixed items, the boards
    // added as it opens.
    for (const char* item :
         {"STR130_25", "Label 2", "Label 3", "Label 4", "Label 5", "Label 6", "Label 7", "Label 8", "-",
          "Mirror top to bottom", "Mirror left to right", "-", "Result display settings..."})
        MENU150->addAction(doPopUpMenuVuzo_sub(MENU150, QString::fromUtf8(item)));
    for (const char* item : {"Information output", "Position output", "Past out put", "Stamp information"})
        MENU151->addAction(doPopUpMenuVuzo_sub(MENU151, QString::fromUtf8(item)));
    for (const char* item : {"Clear log counters", "Clear result data", "-"})
        MENU152->addAction(doPopUpMenuVuzo_sub(MENU152, QString::fromUtf8(item)));

    // Gathered once all controls and menu items exist; one added later would not be in the list
    // given to name2name.
    ui::ObjectList texts = ui::subviewsOf(_window);
    for (QMenu* menu : {MENU150, MENU151, MENU152})
        for (QAction* a : menu->actions()) texts.push_back(a);
    name2name(texts, "WholeView");
    watcher_ = new WindowWatcher(this, _window);
    _window->installEventFilter(watcher_);

    // Without a second picture of the virtual screen its button goes and the past button widens.
    if (!GetHasVSWorld2()) wholeBt_redWd->hide();
    // Kept as a property because sizeContent works out the widths anew at each call: 120 + 12 =
    // 132 when widened.
    wholeBt_past->setProperty("widened", !GetHasVSWorld2() ? kPastButtonWidening : 0);

    // Top, left, bottom, right: 640 wide and 200 high, the 160 of the view plus the 40 of the
    // control row. It is provisional, as sizeContent ends in followWindow, which puts the real
    // place in.
    const Rect content{60, 60, 260, 700};
    carbon_ = ui::newWindow(content);
    carbon_->visible = false;
    sizeContent(640, 160);
}

// A picture of 300 × 160 gives a view of exactly that size in a window of 640 × 200, since the
// window never gets narrower than its minimum.
void WholeView::sizeContent(short width, short height) {
    const int w = std::max<int>(width, _window->minimumWidth());
    const int h = height + kWholeViewControlRow;
    _window->resize(w, h);
    view_->setGeometry(0, 0, width, height);
    // The row of controls under the picture, left to right.
    int x = 2;
    const int y = height + 8;
    for (QObject* child : _window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // The child list also holds the watcher and timer, which are no widgets, and the menus,
        // which are windows of their own.
        if (widget == nullptr || widget == view_ || widget->isWindow()) continue;
        // A hidden control leaves no gap, but the bar and its number field keep their places even
        // while hidden.
        if (widget->isHidden() && widget != yellowBarControl_ && widget != yellowNumControl_) continue;
        int across = widget == wholeBt_past ? 120 + widget->property("widened").toInt() : 48;
        if (widget == yellowBarControl_) across = 80;
        widget->setGeometry(x, y, across, 24);
        // With widths of 48 and gaps of 2, the first three controls start at 2, 52 and 102.
        x += across + 2;
    }
    followWindow();
}

void WholeView::followWindow() {
    // Window events can arrive before the model window has been made.
    if (!carbon_) return;
    const QPoint topLeft = view_->mapToGlobal(QPoint(0, 0));
    const QSize size = _window->size();
    // The origin is the view's and the size the whole window's, control row included. A view at
    // global x 100, y 200 in a window of 640 × 200 gives top 200, left 100, bottom 400, right 740.
    carbon_->content = Rect{short(topLeft.y()), short(topLeft.x()), short(topLeft.y() + size.height()),
                            short(topLeft.x() + size.width())};
    carbon_->structure = carbon_->content;
    carbon_->structure.top = short(carbon_->structure.top - carbon_->titleBarHeight);
    carbon_->visible = _window->isVisible();
    ui::noteWindowChanged(carbon_);
}

long WholeView::open_WholeView() {
    _window->show();
    _window->raise();
    _window->activateWindow();
    // Must follow show(), because the model window's visibility is copied from the real one, and
    // comes before SelectWindow so that an up-to-date window is selected.
    followWindow();
    SelectWindow(carbon_);
    // The timer is made once and goes on running while the window is hidden; timerLoop then does
    // nothing.
    if (timer_ == nullptr) {
        timer_ = new QTimer(_window);
        QObject::connect(timer_, &QTimer::timeout, [this] { timerLoop(); });
        timer_->start(kTimerMillis);
    }
    return 0;
}

void WholeView::timerLoop() {
    if (gCGlobalView != nullptr && _window->isVisible()) gCGlobalView->Idle();
}

bool WholeView::windowShouldClose() {
    if (gCGlobalView != nullptr && _window->isVisible()) delete gCGlobalView;
    return true;
}

void WholeView::windowOpen() {
    _window->raise();
}

// Dispatches by ranges of tags, so the values between each pair of limits must stay with their
// group. A true answer from HandleItemHit means the global view is finished and has to be deleted
// here, after the call has returned.
void WholeView::myAction(QObject* sender) {
    const int tag = ui::tagOf(sender);
    if (tag >= kGlobalViewClose && tag <= kGlobalViewClickItem) {
        if (gCGlobalView == nullptr) return;
        input::inputState().poll();
        if (gCGlobalView->HandleItemHit(short(tag))) delete gCGlobalView;
    } else if (tag >= kGlobalViewInfo && tag <= kGlobalViewPast) {
        if (gCGlobalView != nullptr)
            gCGlobalView->hitLeftGVButton(short(tag), qobject_cast<QPushButton*>(sender));
    } else if (tag >= kGlobalViewGrid && tag <= kGlobalViewSecond) {
        if (gCGlobalView != nullptr) gCGlobalView->hitRightGVButton(short(tag));
    }
}

void WholeView::set3rd_button() {
    const bool sideB = gSide == kSideB;
    // Each counter takes two neighbouring entries, the even one for side A and the odd one for
    // side B.
    const long boards = myConfig[sideB ? 33 : 32];
    const long points = myConfig[sideB ? 35 : 34];
    const long ngPoints = myConfig[sideB ? 37 : 36];
    const long ngBoards = myConfig[sideB ? 39 : 38];
    // 200 boards with 3 NG give 197 × 100 / 200 = 98.5; with no boards yet the yield is 0 and
    // nothing is divided.
    const float yield = boards == 0 ? 0.0f : float(double(boards - ngBoards) * 100.0 / double(boards));
    char line[512];
    if (getControlerType() == 3 || GetVelkoraInlineType() != 0) {
        std::snprintf(line, sizeof line, "PCB TTL %ld  OK %ld( %3.1f%%) NG %ld", boards, boards - ngBoards,
                      double(yield), ngBoards);
    } else {
        Str255 format{};
        GetIndString(format, kTotalsList, kTotalsIndex);
        // The first byte of the list text is its length. The text serves as the format for three
        // long values in the order boards, points, NG points, so any replacement must take the
        // same three.
        std::string f(reinterpret_cast<const char*>(format + 1), format[0]);
        if (f.empty()) f = "PCB %ld  Check %ld  NG %ld";
        char head[400];
        std::snprintf(head, sizeof head, f.c_str(), boards, points, ngPoints);
        std::snprintf(line, sizeof line, "%s(RTY %3.1f%%)", head, double(yield));
    }
    wholeBt_past->setText(QString::fromLocal8Bit(line));
}

} // namespace q7n::globalview

using namespace q7n::globalview;

void OpenWholeView() {
    if (wholeViewController == nullptr) {
        // Widgets cannot be made without an application object, so this reports the fault and
        // leaves the panel unmade.
        if (QApplication::instance() == nullptr) {
            q7n::reportFault("WholeView", "failed to load WholeView_ nib");
            return;
        }
        // The result is not stored here because the constructor puts itself into
        // wholeViewController, which the next step uses.
        new WholeView();
    }
    wholeViewController->open_WholeView();
}

WholeView* getWholeViewPtr() {
    return wholeViewController;
}

Boolean makeNewWholeView() {
    if (gCGlobalView == nullptr) return false;
    ++full_block_timer_idle;
    if (gCGlobalView->HandleItemHit(kGlobalViewNew)) delete gCGlobalView;
    // Lowered only if still positive, so a reset to zero during the remake does not push the
    // counter below zero.
    if (full_block_timer_idle > 0) --full_block_timer_idle;
    return true;
}

void SetWTitle_ForWholeView(WindowRef, const unsigned char* title) {
    if (wholeViewController == nullptr || title == nullptr) return;
    // Room for the longest Pascal string, 255 bytes, and the closing zero.
    char text[256];
    std::memcpy(text, title + 1, title[0]);
    text[title[0]] = 0;
    wholeViewController->window()->setWindowTitle(QString::fromLocal8Bit(text));
}

QWidget* GetCALayer(SInt32 n, SInt32 item) {
    if (wholeViewController == nullptr) return nullptr;
    WholeViewView2* overlay = wholeViewController->view()->overlay();
    if (overlay == nullptr) return nullptr;
    QWidget* layer = overlay->getLayer(n);
    // The item belongs to the overlay and so holds for every layer. Setting it does not repaint;
    // that is left to the caller.
    if (layer != nullptr) overlay->setItem(item);
    return layer;
}
