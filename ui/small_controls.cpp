// Drag feedback, poof and setting-window placement on Qt.
#include "ui/small_controls.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <memory>

#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "ui/qt/small_controls_impl.h"

namespace q7n::ui {
namespace {

// Supplies the Qt functions behind the small-controls hook table: registration keeps a copy of the
// previous table and overwrites entries in place, and unregistration puts the copy back. Callers
// then reach the windows through those hooks, with frames and points turned from y-up to y-down
// coordinates on the way in and back again on the way out. One drag feedback window is shared by
// the open, move and close functions, while poofs run independently and are merely counted.
constexpr int kPoofMillis = 300;
constexpr int kSettingMoveMillis = 200;

// QPointer turns null when its widget is deleted, so closing needs no reset and closing twice is
// harmless.
QPointer<QWidget> gFeedback;
int gPoofs = 0;

std::unique_ptr<cocoa::SmallControlHooks>& savedSmallHooks() {
    static std::unique_ptr<cocoa::SmallControlHooks> saved;
    return saved;
}

// The height the headless layer flips with, so that both agree on every frame.
float smallScreenHeight() {
    return cocoa::mainScreenHeight();
}

// Screen frames have y upwards from the main screen's bottom.
QRect smallQtRect(NSRect f) {
    // Qt wants the top edge, Cocoa gives the bottom one. With a screen height of 900, a frame at y
    // 100 and 50 high gets top 900 - 150 = 750; smallNsRect turns that back into 900 - 800 = 100.
    return QRect(int(f.origin.x), int(smallScreenHeight() - (f.origin.y + f.size.height)), int(f.size.width),
                 int(f.size.height));
}

NSRect smallNsRect(const QRect& r) {
    return NSMakeRect(float(r.x()), smallScreenHeight() - float(r.y() + r.height()), float(r.width()),
                      float(r.height()));
}

// Copies a 32-bit world into an image that owns its pixels, so the world may change afterwards.
// Any other depth, an empty rectangle or missing pixels give a null image.
QImage worldImage(GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect b{};
    GetPortBounds(world, &b);
    const int w = b.right - b.left, h = b.bottom - b.top;
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    if (base == nullptr || w <= 0 || h <= 0 || GetPixDepth(pm) != 32) return {};
    const long rowBytes = GetPixRowBytes(pm);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const UInt8* s = base + y * rowBytes;
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Byte 0 of a pixel is skipped; red, green and blue follow it.
        for (int x = 0; x < w; ++x) d[x] = qRgb(s[x * 4 + 1], s[x * 4 + 2], s[x * 4 + 3]);
    }
    return image;
}

// The grey frame of a drag without a picture.
class TrackView : public QWidget {
public:
    TrackView() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(128, 128, 128));
        // A one-pixel pen draws the right and bottom edges just outside the rectangle's size, so
        // without the -1 they would be clipped.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

void openFeedback(NSRect frame, GWorldPtr content) {
    // The previous window goes first, which keeps at most one feedback window alive.
    delete gFeedback.data();
    QWidget* w = nullptr;
    if (content != nullptr) {
        auto* label = new QLabel(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
        label->setPixmap(QPixmap::fromImage(worldImage(content)));
        label->setScaledContents(true);
        w = label;
    } else {
        w = new TrackView();
    }
    w->setObjectName("dragFeedback");
    w->setWindowOpacity(0.5);
    w->setGeometry(smallQtRect(frame));
    w->show();
    gFeedback = w;
}

void moveFeedback(NSPoint origin) {
    if (!gFeedback) return;
    const QRect r = gFeedback->geometry();
    // The origin is the bottom-left corner but move() takes the top-left, so the window's current
    // height is added before flipping.
    gFeedback->move(int(origin.x), int(smallScreenHeight() - (origin.y + float(r.height()))));
}

void closeFeedback() {
    delete gFeedback.data();
}

void poof(NSPoint at) {
    auto* w = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    w->setObjectName("poof");
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(235, 235, 235));
    w->setPalette(p);
    constexpr int kSize = 48;
    w->setGeometry(int(at.x) - kSize / 2, int(smallScreenHeight() - at.y) - kSize / 2, kSize, kSize);
    w->show();
    ++gPoofs;
    auto* fade = new QPropertyAnimation(w, "windowOpacity", w);
    fade->setDuration(kPoofMillis);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The count drops when the fade ends, and close() then deletes the widget through
    // WA_DeleteOnClose. The animation is the widget's child and goes with it.
    QObject::connect(fade, &QPropertyAnimation::finished, w, [w] {
        --gPoofs;
        w->close();
    });
    fade->start();
}

QWidget* settingWidget(NSWindow* window) {
    return reinterpret_cast<QWidget*>(window);
}

} // namespace

QWidget* dragFeedbackWidget() {
    return gFeedback.data();
}

int poofsShowing() {
    return gPoofs;
}

void registerQtSmallControls() {
    auto& saved = savedSmallHooks();
    // A filled copy marks the hooks as registered. Saving again would store the Qt functions as
    // the ones to restore.
    if (saved) return;
    saved = std::make_unique<cocoa::SmallControlHooks>(hooks::Hooks<cocoa::SmallControlHooks>::get());
    auto& h = hooks::Hooks<cocoa::SmallControlHooks>::get();
    h.openFeedback = openFeedback;
    h.moveFeedback = moveFeedback;
    h.closeFeedback = closeFeedback;
    h.windowPort = [](WindowRef window) -> CGrafPtr { return window != nullptr ? window->port : nullptr; };
    h.poof = poof;
    h.minSize = [](NSWindow* window) {
        const QSize s = settingWidget(window)->minimumSize();
        return NSMakeSize(float(s.width()), float(s.height()));
    };
    h.frame = [](NSWindow* window) { return smallNsRect(settingWidget(window)->geometry()); };
    h.setFrame = [](NSWindow* window, NSRect frame, bool, bool animate) {
        QWidget* w = settingWidget(window);
        const QRect target = smallQtRect(frame);
        // A hidden window is placed at once even when animation is asked for.
        if (!animate || !w->isVisible()) {
            w->setGeometry(target);
            return;
        }
        auto* move = new QPropertyAnimation(w, "geometry", w);
        move->setDuration(kSettingMoveMillis);
        // No start value is set, so the move begins at the geometry the window has when it starts.
        move->setEndValue(target);
        move->start(QAbstractAnimation::DeleteWhenStopped);
    };
    h.setAlpha = [](NSWindow* window, float alpha) { settingWidget(window)->setWindowOpacity(alpha); };
    h.setLevel = [](NSWindow* window, int level) {
        QWidget* w = settingWidget(window);
        // Qt hides a visible widget when its window flags change, so it must be shown again
        // afterwards, as makeKeyAndOrderFront does.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, level >= cocoa::kFloatingWindowLevel);
    };
    h.makeKeyAndOrderFront = [](NSWindow* window, void*) {
        QWidget* w = settingWidget(window);
        w->show();
        w->raise();
        w->activateWindow();
    };
}

void unregisterQtSmallControls() {
    auto& saved = savedSmallHooks();
    if (!saved) return;
    hooks::Hooks<cocoa::SmallControlHooks>::set(*saved);
    // Emptying the copy allows a later registration.
    saved.reset();
    closeFeedback();
}

} // namespace q7n::ui
