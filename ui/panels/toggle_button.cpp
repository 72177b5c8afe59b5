// The toolbar's picture toggle button: press handling, the pop-up hold, and its drawing.
#include "ui/panels/toggle_button.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <map>
#include <string>

#include "camera/ab_continuous_check.h"
#include "files/program_file.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/resources/resources.h"
#include "ui/panels/button_tints.h"
#include "ui/panels/my_ditl.h"
#include "ui/shell_port.h"

Q7N_HOOK_BAG(q7n::ui::ToggleButtonHooks);

namespace q7n::ui {
namespace {

constexpr int kEjectTag = 104;
constexpr int kFirstTintedTag = 105;
constexpr int kLastTintedTag = 108;
// Lies inside the tinted range, so this button is tinted as well. It is also the one that still
// sends its action when pressed while held on by doNotTurnOff_.
constexpr int kStopTag = 107;
constexpr int kSideTag = 111;
// Below this alpha a point of the picture does not take clicks.
constexpr double kClickAlpha = 0.6;

// A picture of the resource folder by file name; null when missing. Read once per name.
const QImage& resourcePicture(const std::string& name) {
    // Entries are never removed, and std::map keeps references valid across insertions, so callers
    // may hold a returned picture while asking for another. There is no lock, which is why this
    // stays on the main thread.
    static std::map<std::string, QImage> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QImage image;
        if (auto bytes = res::rawFile(name))
            image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()));
        // A missing or unreadable picture is stored as a null image, so it is not tried again at
        // every repaint.
        it = cache.emplace(name, std::move(image)).first;
    }
    return it->second;
}

// The view whose direct children are searched for a release over another button: the central
// widget of a main window, otherwise the window itself.
QWidget* contentViewOf(QWidget* w) {
    QWidget* window = w->window();
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

} // namespace

MyToggleButton::MyToggleButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setProperty("className", QStringLiteral("MyToggleButton"));
    // Only the mouse works it: a key press would toggle it without the action.
    setFocusPolicy(Qt::NoFocus);
}

MyToggleButton::~MyToggleButton() = default;

void MyToggleButton::setImage(const QImage& image) {
    // drawTints reads the pixels as 32-bit words, so the picture must be in a four-byte format.
    // sizeHint follows this picture, hence the geometry update, which the alternate picture does
    // not need.
    image_ = image.convertToFormat(QImage::Format_ARGB32);
    updateGeometry();
    update();
}

void MyToggleButton::setAlternateImage(const QImage& image) {
    alternateImage_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
    update();
}

QMenu* MyToggleButton::popMenu() const {
    return popMenu_.data();
}

void MyToggleButton::setPopMenu(QMenu* menu) {
    popMenu_ = menu;
}

void MyToggleButton::setRedMask(bool v) {
    redMask_ = v ? 1 : 0;
    update();
}

void MyToggleButton::sendAction() {
    // The target is a guarded pointer that turns null when the object is destroyed, so the action
    // is then dropped.
    if (target_ && action_) action_(target_.data(), this);
}

bool MyToggleButton::isAlpha(QPointF point) const {
    if (image_.isNull() || width() <= 0 || height() <= 0) return false;
    const NSRect bounds{{0, 0}, {float(width()), float(height())}};
    const NSRect picture{{0, 0}, {float(image_.width()), float(image_.height())}};
    // The point is scaled from button size to picture size: on a 32 by 32 button with a 64 by 64
    // picture, (8, 8) tests pixel (16, 16). The off picture is tested even while the alternate one
    // is shown.
    const NSPoint p = NSMapPt(NSPoint{float(point.x()), float(point.y())}, bounds, picture);
    const int x = int(p.x), y = int(p.y);
    // A point off the picture reads as no colour, which is not transparent.
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return false;
    // An alpha of 128 (about 0.50) counts as transparent, one of 200 (about 0.78) does not.
    return image_.pixelColor(x, y).alphaF() < kClickAlpha;
}

bool MyToggleButton::opaqueInside(QPointF p) const {
    // Without a picture isAlpha is false, so the whole rectangle takes clicks.
    return QRectF(rect()).contains(p) && !isAlpha(p);
}

bool MyToggleButton::hitButton(const QPoint& pos) const {
    return opaqueInside(QPointF(pos));
}

QSize MyToggleButton::sizeHint() const {
    return image_.isNull() ? QSize(32, 32) : image_.size();
}

void MyToggleButton::setShownState(bool on) {
    // A change emits toggled. The mouse handlers do not call the base class, so a mouse click does
    // not emit clicked; listeners must use the action.
    if (isChecked() != on) setChecked(on);
}

void MyToggleButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    // Runs before any of the checks and before a menu can open further down.
    if (tagOf(this) == kEjectTag) shellPort().adjustEjectMenu();

    mouseLocation_ = event->globalPosition();
    // Clearing the flags first means that each early return below leaves a press that later moves
    // and the release ignore.
    draging_ = 0;
    inBounds_ = 0;
    // Taken once per press for mouseMoveEvent; the release asks isEnabled() again.
    isEnabled_ = isEnabled() && isVisible() ? 1 : 0;
    if (!isEnabled_) return;
    if (!opaqueInside(event->position())) return;

    // In this mode the side button acts on the press and does not toggle. As inBounds_ is still 0,
    // the release does not send the action a second time.
    if (tagOf(this) == kSideTag && gIsDoubleSideModel != 0) return sendAction();

    if (notToggle_) setShownState(true);
    state0_ = isChecked() ? 1 : 0;

    // The button shows on during the hold. The drag flags stay 0, so moving the pointer does not
    // change it and the release is recognised by the running timer alone.
    if (popMenu_) {
        setShownState(true);
        if (notMenuDelay_) return endPopUpPress(true);
        // The hold: a release before the delay ends fires the action without the menu.
        if (!menuDelay_) {
            // Created on the first hold and reused; as a child of the button it is deleted with
            // it.
            menuDelay_ = new QTimer(this);
            menuDelay_->setSingleShot(true);
            connect(menuDelay_, &QTimer::timeout, this, [this] { endPopUpPress(true); });
        }
        menuDelay_->start(int(kMenuDelay * 1000));
        return;
    }

    // A button that must stay on swallows the press, and with inBounds_ at 0 the release does
    // nothing either.
    if (isChecked() && doNotTurnOff_) {
        if (tagOf(this) == kStopTag) sendAction();
        return;
    }
    // state0_ becomes the state being aimed for. An off button gets 1 and shows on at once;
    // dragging out shows off, dragging back shows on again, and a release inside sends the action.
    state0_ = isChecked() ? 0 : 1;
    setShownState(state0_ != 0);
    inBounds_ = 1;
    draging_ = 1;
}

void MyToggleButton::endPopUpPress(bool showMenu) {
    // Stopping the timer keeps a short click from also opening the menu later and sending the
    // action twice.
    if (menuDelay_) menuDelay_->stop();
    QPointer<MyToggleButton> self(this);
    // exec blocks in its own event loop until the menu closes. The action below follows whether or
    // not an item was chosen.
    if (showMenu && popMenu_) popMenu_->exec(QCursor::pos());
    // The menu's choice may have closed the window that held this button.
    if (!self) return;
    // Reset before the action, so the receiver already sees a momentary button as off.
    if (notToggle_) setShownState(false);
    sendAction();
}

void MyToggleButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!isEnabled_ || !draging_) return;
    if (opaqueInside(event->position())) {
        setShownState(state0_ != 0);
        inBounds_ = 1;
    } else {
        // Outside the picture, or on a transparent point, the button shows the state it had before
        // the press.
        setShownState(state0_ == 0);
        inBounds_ = 0;
    }
}

void MyToggleButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    // A timer still running means the release came within the 300 ms hold, so this is the short
    // click: action, no menu.
    if (menuDelay_ && menuDelay_->isActive()) return endPopUpPress(false);
    // After a drag that left the button, mouseMoveEvent has already restored the old state and
    // cleared inBounds_, so nothing is sent.
    if (!isEnabled() || !inBounds_) return;

    if (QRectF(rect()).contains(event->position())) {
        if (!draging_) return;
        if (notToggle_) setShownState(false);
        sendAction();
        // These members are written after the action has run, so an action must not delete the
        // button directly; deleteLater is the way to remove it from there.
        draging_ = 0;
        inBounds_ = 0;
        return;
    }

    // Released outside while no drag reported the pointer leaving: a release over another
    // toggle button hands this button's action to that button's target.
    QWidget* content = contentViewOf(this);
    // geometry() is relative to the parent, so the release point is converted to the content
    // view's coordinates to compare it with that view's direct children.
    const QPointF at = mapTo(content, event->position());
    for (QObject* child : content->children()) {
        auto* other = dynamic_cast<MyToggleButton*>(child);
        if (!other || other == this || !QRectF(other->geometry()).contains(at)) continue;
        // A non-zero timer_ suppresses this hand-over once and is then cleared. Only the first
        // button found under the pointer is considered.
        if (timer_ == 0 && other->target() && other->action() && action_) action_(other->target(), this);
        timer_ = 0;
        return;
    }
    setShownState(false);
}

void MyToggleButton::paintEvent(QPaintEvent*) {
    const int tag = tagOf(this);
    const bool tinted = tag >= kFirstTintedTag && tag <= kLastTintedTag;
    const bool disabled = !isEnabled();

    QPainter painter(this);
    // An on button without an alternate picture keeps showing the normal one.
    const QImage& shown = isChecked() && !alternateImage_.isNull() ? alternateImage_ : image_;
    if (!shown.isNull()) {
        // A disabled button is drawn dimmed, except the tinted ones, which show the grey tint.
        if (disabled && !tinted) painter.setOpacity(0.5);
        painter.drawImage(QRectF(rect()), shown);
        painter.setOpacity(1.0);
    } else {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        option.state |= isChecked() || isDown() ? QStyle::State_On : QStyle::State_Off;
        // Tinted buttons are drawn as enabled even when disabled, because the grey tint below
        // marks that state.
        if (tinted) option.state |= QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    }
    // Drawn after the picture, since the tint is an overlay on top of it. An enabled button
    // without the red mask needs none.
    if (tinted && (redMask_ || disabled)) drawTints(painter, disabled);
    if (tag == kSideTag) drawSidePictures(painter);
}

void MyToggleButton::drawTints(QPainter& painter, bool grey) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    // QImage leaves new pixels uninitialised, so the overlay's content depends entirely on what
    // buttonTintPass writes.
    QImage overlay(size(), QImage::Format_ARGB32);
    const auto* src = reinterpret_cast<const std::uint32_t*>(image_.constBits());
    auto* dst = reinterpret_cast<std::uint32_t*>(overlay.bits());
    // Sizes and strides are passed in pixels, not bytes: at four bytes each, a 40 by 30 picture
    // has 160 bytes per line, giving a stride of 40 and 1200 pixels in all.
    const TintPicture picture{{src, std::size_t(image_.sizeInBytes() / 4)},
                              image_.width(),
                              image_.height(),
                              image_.bytesPerLine() / 4};
    const TintTarget target{{dst, std::size_t(overlay.sizeInBytes() / 4)},
                            overlay.width(),
                            overlay.height(),
                            overlay.bytesPerLine() / 4};
    buttonTintPass(picture, target, redMask_ != 0, grey);
    painter.drawImage(QPointF(0, 0), overlay);
}

void MyToggleButton::drawSidePictures(QPainter& painter) {
    if (isSwitchSide_AB) {
        const QImage* picture = &resourcePicture("AB.png");
        // The "x2" picture is preferred and the plain one is the fallback; if both are missing,
        // nothing is drawn here.
        if (faceIsFHD2()) {
            picture = &resourcePicture("FHD2_AB x2.png");
            if (picture->isNull()) picture = &resourcePicture("FHD2_AB.png");
        }
        if (!picture->isNull()) painter.drawImage(QRectF(rect()), *picture);
    }
    // Called whether or not isSwitchSide_AB is set, and last, so the hook paints over the A/B
    // picture. Its default does nothing.
    toggleButtonHooks().DrawABABsequenceX_vuzo(painter, QRectF(rect()));
}

} // namespace q7n::ui
