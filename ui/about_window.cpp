/*
 * Shows one about panel at a time. Open_AboutVuzo takes the panel held in gAboutVuzo, or makes
 * one, and opens it: the window gets a new picture view laid over it and then fades in. The view
 * works out its text lines from the camera and processor globals at each paint. Clicks and close
 * events travel back through the delegate pointers to AboutVuzo::close(), which hides the window
 * and deletes the panel, while the window itself waits for the event loop to delete it.
 */
#include "ui/about_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEasingCurve>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <string>

#include "camera/camera_kind.h"
#include "camera/vd_video.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/resources/resources.h"
#include "platform/system/system_globals.h"
#include "ui/qt/about_window_impl.h"
#include "ui/qt_images.h"

#ifndef Q7N_APP_VERSION
#define Q7N_APP_VERSION "0"
#endif
#ifndef Q7N_APP_BUILD
#define Q7N_APP_BUILD "0"
#endif

namespace q7n::ui {

namespace {

constexpr int kAboutFadeMs = 250;
constexpr double kAboutPictureOpacity = 0.8;
constexpr int kAboutLabelX = 24;
constexpr int kAboutValueX = 124;
constexpr int kAboutFirstLineFromTop = 100; // the first line's base, below the picture's top
constexpr int kAboutLineStep = 20;
constexpr int kAboutFontSize = 14;
constexpr int kAboutTimerMs = 100;
constexpr const char* kAboutTitle = "About Q7N";

// Set by the panel's constructor and cleared by its destructor; null means the next Open_AboutVuzo
// makes a new panel.
AboutVuzo* gAboutVuzo = nullptr;

// The fade starts from the opacity the window has now, so one begun halfway through another goes
// on without a jump. The animation is the window's child and also deletes itself when it stops.
void fadeAboutWindow(QWidget* window, double to, bool hideAtEnd) {
    auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(kAboutFadeMs);
    fade->setStartValue(window->windowOpacity());
    fade->setEndValue(to);
    fade->setEasingCurve(QEasingCurve::InQuad);
    // This must be the base class's hide(): at opacity 0 AboutWindow::hide() does nothing, and the
    // window would stay shown but invisible.
    if (hideAtEnd) QObject::connect(fade, &QPropertyAnimation::finished, window, &QWidget::hide);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

std::string cameraInterfaceText() {
    std::string text = "Analog camera";
    if (isFWVideo != 0) text = "IEEE 1394";
    if (isIIDC != 0) text = "iiDC";
    // A board kind other than 2, 4 or 8 keeps the bare "Camera Link", while a USB 3 kind other
    // than 4 or 18 leaves whatever the earlier rules chose.
    if (isPCIVideo != 0) {
        text = "Camera Link";
        if (isPCIVideo == 2) text = "Camera Link ( SXGA )";
        if (isPCIVideo == 4) text = "Camera Link ( UXGA )";
        if (isPCIVideo == 8) text = "Camera Link ( FDH )";
    }
    if (isUSB3Video == 4) text = "USB3 ( UXGA )";
    if (isUSB3Video == 18) text = "USB3 ( 5M )";
    return text;
}

std::vector<AboutLine> aboutLines() {
    if (!res::version(1)) return {};
    std::string interface = cameraInterfaceText();
    // The camera's name follows the interface on its line (drawn over it, the two would be
    // unreadable).
    if (gVideo != nullptr && gVideo->name()[0] != '\0') interface += std::string(" (") + gVideo->name() + ")";
    std::string accelerator = "non";
    if (gHasSSE == 3)
        accelerator = "SSE3";
    else if (gHasSSE != 0)
        accelerator = "SSE2";
    std::string cpu = "single";
    // Eight processors with task data give "x8(Intel)"; one processor, or no task data, gives
    // "single(Intel)".
    if (numProcessors > 1 && myTaskData != nullptr) cpu = "x" + std::to_string(long(numProcessors));
    cpu += "(Intel)";
    return {
        {"Version:", Q7N_APP_VERSION},
        {"Build", Q7N_APP_BUILD},
        {"Interface:", interface},
        {"Accelerator:", accelerator},
        {"CPU:", cpu},
    };
}

// --- The view ------------------------------------------------------------------------------------

AboutView::AboutView(QWidget* parent) : QWidget(parent) {}

void AboutView::setImage(const QImage& image) {
    bgImage_ = image;
    update();
}

void AboutView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(kAboutPictureOpacity);
    if (!bgImage_.isNull()) p.drawImage(rect(), bgImage_);
    // Only the picture is translucent; the text over it is drawn at full strength.
    p.setOpacity(1.0);
    const std::vector<AboutLine> lines = aboutLines();
    if (lines.empty()) return;
    QFont font = QGuiApplication::font();
    font.setPointSize(kAboutFontSize);
    font.setBold(true);
    p.setFont(font);
    const int lineHeight = p.fontMetrics().height();
    // Lines are placed from the picture's top; each text's box ends at its line's base.
    int base = height() - (bgImage_.height() - kAboutFirstLineFromTop);
    // For a picture 300 pixels high shown at its own size the base starts at 300 - (300 - 100) =
    // 100, so the five lines stand at 100, 120, 140, 160 and 180.
    for (const AboutLine& line : lines) {
        p.drawText(QRect(kAboutLabelX, base - lineHeight, kAboutValueX - kAboutLabelX, lineHeight),
                   Qt::AlignLeft | Qt::AlignBottom, QString::fromUtf8(line.label));
        p.drawText(QRect(kAboutValueX, base - lineHeight, width() - kAboutValueX, lineHeight),
                   Qt::AlignLeft | Qt::AlignBottom, QString::fromUtf8(line.value));
        base += kAboutLineStep;
    }
}

void AboutView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The panel deletes itself in this call, so nothing may use the delegate after it.
    if (delegate_) delegate_->mouseDown();
}

// --- The window ----------------------------------------------------------------------------------

AboutWindow::AboutWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("AboutVuzo");
}

void AboutWindow::show() {
    if (!isVisible()) {
        // Made transparent before it is shown, so that it does not flash up at full strength ahead
        // of the fade. A window already visible is only faded back to 1.0.
        setWindowOpacity(0.0);
        QWidget::show();
        raise();
    }
    fadeAboutWindow(this, 1.0, false);
}

void AboutWindow::hide() {
    if (isVisible() && windowOpacity() > 0.0) fadeAboutWindow(this, 0.0, true);
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (delegate_) delegate_->windowShouldClose();
}

// --- The panel -----------------------------------------------------------------------------------

AboutVuzo::AboutVuzo() : window_(new AboutWindow) {
    gAboutVuzo = this;
    const std::string title = res::localizedString(kAboutTitle, "AboutVuzo").value_or(kAboutTitle);
    window_->setWindowTitle(QString::fromStdString(title));
    window_->setDelegate(this);
}

AboutVuzo::~AboutVuzo() {
    timerStop();
    if (window_) {
        // The window outlives the panel until the event loop deletes it; a close event in between
        // must not reach the deleted panel.
        window_->setDelegate(nullptr);
        // The window may be in the middle of handling the click that closed it.
        window_->deleteLater();
    }
    if (gAboutVuzo == this) gAboutVuzo = nullptr;
}

AboutVuzo* AboutVuzo::shared() {
    return gAboutVuzo;
}

short AboutVuzo::open_AboutVuzo(void* selobj) {
    selobj_ = selobj;
    // Size and picture are set before the window is shown, so the fade starts with them in place.
    setUp();
    window_->show();
    if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    return 1;
}

short AboutVuzo::setUp() {
    const QImage image = qImageOfNSImage(cocoa::namedImage("about.png"));
    int x = window_->x();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        x = (screen->availableGeometry().width() - window_->width()) / 2;
    // Without its picture the window keeps its size rather than shrinking to nothing.
    const QSize size = image.isNull() ? window_->size() : image.size();
    window_->setGeometry(x, window_->y(), size.width(), size.height());
    // Every opening lays one more view over the window.
    auto* view = new AboutView(window_);
    view->setGeometry(window_->rect());
    view->setImage(image);
    view->setDelegate(this);
    // Qt does not show a child added to a window that is already visible, as on a second opening,
    // until it is asked to.
    view->show();
    view->raise();
    return 1;
}

// Hides at once, without the fade. The panel must have been made with new, and no caller may touch
// it after this returns.
void AboutVuzo::close() {
    if (window_ && window_->isVisible()) window_->QWidget::hide();
    timerStop();
    delete this;
}

void AboutVuzo::myAction(int tag) {
    if (tag == 1 || tag == 2) close();
}

void AboutVuzo::mouseDown() {
    close();
}

bool AboutVuzo::windowShouldClose() {
    close();
    // A constant, as no member can be read once close() has deleted the panel.
    return true;
}

void AboutVuzo::timerOpen() {
    // One timer at most, so timerStop() has just this one to delete.
    if (timer_) return;
    timer_ = new QTimer(window_);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { (void)window_->isVisible(); });
    timer_->start(kAboutTimerMs);
}

void AboutVuzo::timerStop() {
    if (!timer_) return;
    timer_->stop();
    delete timer_;
    // Cleared because close() stops the timer and the destructor it then runs does so again.
    timer_ = nullptr;
}

} // namespace q7n::ui

short Open_AboutVuzo() {
    using q7n::ui::AboutVuzo;
    // A window needs the application object; without one nothing opens.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    AboutVuzo* panel = AboutVuzo::shared();
    if (panel == nullptr) panel = new AboutVuzo;
    if (panel->window() == nullptr) return 0;
    return panel->open_AboutVuzo(nullptr);
}
