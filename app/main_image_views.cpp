// Background image views of the main window and the image toggle button.
#include "app/main_image_views.h"
#include "camera/live_capture.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/idle_step.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "model/shell_state.h"
#include "platform/toolbox/input_state.h"

namespace {

// Paints the tagged background panels of the main window and runs an image button that tells a
// click from a hold. A panel chooses its drawing by tag and takes the lot and operator texts from
// one shared set of callbacks. A press on a panel goes to the main window as a click count, then
// the idle step is kept running until the mouse button is up. In the image button, press, release,
// hold timer and context menu share flag and mLocation: once flag is cleared, the release no
// longer toggles.
const QColor kDarkGrey = QColor::fromRgbF(0.33f, 0.33f, 0.33f);
constexpr int kStrip = 20;

// The rectangle of w in the coordinates of in, which must be an ancestor of w because
// QWidget::mapTo requires it.
QRect windowRectOf(const QWidget* w, const QWidget* in) {
    return QRect(w->mapTo(in, QPoint(0, 0)), w->size());
}

} // namespace

// One instance, built on the first call and handed out by reference. Replacing a callback repaints
// nothing; the new text shows at the next paint.
MainImageViewTexts& mainImageViewTexts() {
    static MainImageViewTexts texts;
    return texts;
}

MainMyImageView::MainMyImageView(QWidget* parent) : QWidget(parent) {}

MainMyImageView* MainMyImageView::withTag(QWidget* content, int tag) {
    if (content == nullptr) return nullptr;
    // children() also lists objects that are not image views, so the cast filters them out before
    // the tag is compared.
    for (QObject* child : content->children()) {
        auto* v = dynamic_cast<MainMyImageView*>(child);
        if (v != nullptr && v->tag() == tag) return v;
    }
    return nullptr;
}

// The light copy must come first: the dark one covers it except for a rim at the lower right. The
// painter keeps the changed font and pen.
void MainMyImageView::drawEmbossString(QPainter& p, const QString& text, QPointF point) {
    QFont font("Helvetica");
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    p.drawText(point, text);
    p.setPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    p.drawText(point + QPointF(-1, -1), text);
}

void MainMyImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // drawRect's outline reaches one pixel past the given size, so a view 100 wide needs a
    // rectangle 99 wide to keep its right edge visible.
    const QRect b = rect().adjusted(0, 0, -1, -1);
    const int t = tag();
    if (!image_.isNull()) {
        p.drawImage(rect(), image_);
    } else {
        p.setPen(kDarkGrey);
        // Three stacked frames: a strip of 20 at the top and the bottom, and the rest between
        // them, so a b.height() of 100 leaves 60 for the middle.
        if (t == 2 || t == 4) {
            p.drawRect(QRect(b.left(), b.top(), b.width(), kStrip));
            p.drawRect(QRect(b.left(), b.bottom() - kStrip, b.width(), kStrip));
            p.drawRect(QRect(b.left(), b.top() + kStrip, b.width(), b.height() - 2 * kStrip));
        } else if (t == 1 || t == 3) {
            p.drawRect(b);
        }
    }
    // Texts sit on the bottom line of the view (2 points up), as the views are drawn bottom-up.
    const qreal baseline = height() - 2;
    if (t == 1) {
        drawEmbossString(p, kVersionText, QPointF(12, baseline));
        const QString lot = mainImageViewTexts().lotName();
        if (!lot.isEmpty()) {
            QFont font("Helvetica");
            font.setPixelSize(13);
            // Measured with the same font drawEmbossString sets, or the right margin of 10 would
            // be wrong: in a view 300 wide, a text of 80 starts at 210.
            const qreal w = QFontMetricsF(font).horizontalAdvance(lot);
            drawEmbossString(p, lot, QPointF(width() - 10 - w, baseline));
        }
    } else if (t == 3) {
        const QString user = mainImageViewTexts().loginUserName();
        if (!user.isEmpty()) drawEmbossString(p, user, QPointF(12, baseline));
    } else if (t == 6) {
        if (image_.isNull()) p.fillRect(rect(), palette().window());
        QWidget* content = parentWidget();
        if (content != nullptr) {
            // Painting also refreshes this shared rectangle; without a window controller the
            // earlier value stays.
            dropsPicFrame = myMainWinQ7N != nullptr ? myMainWinQ7N->NSRect2Rect(this) : dropsPicFrame;
            const SInt32 face = isRenewalWindowFace;
            if ((face == 16 || face == 64) && myMainWinQ7N != nullptr) {
                p.setPen(kDarkGrey);
                for (int item : {4, 3}) {
                    QWidget* v = myMainWinQ7N->getMainMyView(item);
                    if (v == nullptr) continue;
                    // Moved from the parent's coordinates into this view's, then grown by one to
                    // the left and top. A view covering x 10 to 59 gets its lines at 9 and 60,
                    // just outside it.
                    const QRect r = windowRectOf(v, content).translated(-pos()).adjusted(-1, -1, 0, 0);
                    p.drawRect(r);
                }
            }
        }
    }
}

void MainMyImageView::mousePressEvent(QMouseEvent* event) {
    using namespace q7n::app;
    if (pushPopButtonFlag()) return;
    // Qt's default double-click handler calls mousePressEvent, so both kinds of press arrive here
    // and the event type tells them apart.
    send2gMainWin(short(event->type() == QEvent::MouseButtonDblClick ? 2 : 1));
    // Keep the idle step running while the button stays down; events are taken meanwhile, so the
    // release that ends the wait can arrive.
    while (StillDown()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The release may have been taken by processEvents just above; without this check one more
        // idle step would run after it.
        if (!StillDown()) break;
        if (myMainWinQ7N != nullptr) CocoaMainWindowIdle();
        QThread::msleep(50);
    }
}

ImageButtonView::ImageButtonView(QWidget* parent) : QWidget(parent) {
    set_ButtonImage(this, "HS2001.png");
    menu_.addAction(QStringLiteral("ActionRight"));
    menu_.addAction(QStringLiteral("ActionCentering"));
    theTimer_.setSingleShot(true);
    theTimer_.setInterval(kHoldMs);
    // The timer is single-shot, so one press can open the menu at most once.
    QObject::connect(&theTimer_, &QTimer::timeout, this, [this] { menuOpen(); });
    pointerLocation = [this] { return mapFromGlobal(QCursor::pos()); };
}

void ImageButtonView::set_ButtonStatus(bool on) {
    ButtonStatus = on;
    // frameStyle_ is what the release handler reads as the current state, so it has to change
    // together with ButtonStatus.
    frameStyle_ = on ? 3 : 0;
    set_ButtonImage(this, on ? "HS2002.png" : "HS2001.png");
}

void ImageButtonView::set_ButtonImage(ImageButtonView* view, const QString& name) {
    if (view == nullptr) return;
    view->pictureName_ = name;
    view->image_ = resourcePicture(name);
    view->update();
}

void ImageButtonView::menuOpen() {
    // Cleared even when the pointer has moved, so a press that outlasts the timer does not toggle
    // on release. The position must match exactly; one pixel of movement keeps the menu shut.
    flag = false;
    if (pointerLocation() == mLocation) popUp(&menu_, mapToGlobal(mLocation));
    mLocation = QPoint(-1, -1);
    theTimer_.stop();
}

void ImageButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!image_.isNull()) p.drawImage(rect(), image_);
    if (frameStyle_ == 3) {
        p.setPen(kDarkGrey);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ImageButtonView::mousePressEvent(QMouseEvent* event) {
    flag = true;
    mLocation = event->position().toPoint();
    theTimer_.start();
}

void ImageButtonView::mouseReleaseEvent(QMouseEvent* event) {
    // Toggles only for a release inside the view with flag still set. Stopping the timer
    // afterwards keeps a short click from opening the menu.
    if (rect().contains(event->position().toPoint()) && flag) set_ButtonStatus(frameStyle_ != 3);
    theTimer_.stop();
}

void ImageButtonView::contextMenuEvent(QContextMenuEvent* event) {
    // Keeps a release that follows the context menu from toggling the button.
    flag = false;
    popUp(&menu_, event->globalPos());
}
