// The message line and the debug overlay. Every write to the line first clears the barcode
// reader's erase reserve, so that a run start does not keep a barcode on the line.
#include "app/message_line.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPropertyAnimation>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/unbuilt_port.h"
#include "checks/learndiff/hist_board.h"
#include "machine/loader_channel.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::app {

namespace {

constexpr std::size_t kOverlayExpansion = 256;
constexpr int kOverlayHeight = 20;
// The object name is how overlayOf() finds the label again; no pointer to it is kept.
constexpr const char* kOverlayName = "TEXT";

MainMyView* messageView() {
    return myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->getMainMyView(1);
}

// GetForeColor() reads the current port, so the window's port is made current for that one call
// and the previous one is restored at the end of the block. Channels are 16 bits wide: 65535
// becomes 1.0 and 0 becomes 0.0. Without a window or port the colour is black.
QColor portForeColor() {
    if (gMainWin == nullptr) return Qt::black;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (port == nullptr) return Qt::black;
    RGBColor c{};
    {
        const qd::SavedPort saved(port, qd::IfNoneWasCurrent::leaveAsIs);
        GetForeColor(&c);
    }
    return QColor::fromRgbF(float(c.red / 65535.0), float(c.green / 65535.0), float(c.blue / 65535.0), 1.0f);
}

QString iconList() {
    QStringList icons;
    const SInt32 magnifier = prefs::read<SInt32>(kPrefMagnifierMode);
    // Bit 1 picks the icon: mode 1 gives Loupe.png, modes 2 and 3 give Loupe_.png.
    if (magnifier != 0) icons << ((magnifier & 2) != 0 ? "Loupe_.png" : "Loupe.png");
    if (learndiff::IsHistSampling()) icons << "histsample.png";
    if (prefs::read<SInt32>(kPrefStopLiveImage) != 0) icons << "noliveimage.png";
    if ((prefs::read<SInt32>(kPrefSideCamDebugWord) & 0x8000) != 0) icons << "sideCamSample.png";
    if (prefs::read<SInt32>(kPrefABAlternating) == 2) icons << "182.png";
    return icons.join(',');
}

// One blink phase shared by all callers of drawMsg_blink(). An odd count means inverse; switchAt
// is in microseconds.
struct BlinkState {
    long count = 0;
    std::uint64_t switchAt = 0;
};
BlinkState blink;

QWidget* liveView() {
    return myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->getMainMyView(2);
}

QLabel* overlayOf(QWidget* live) {
    return live == nullptr ? nullptr : live->findChild<QLabel*>(kOverlayName, Qt::FindDirectChildrenOnly);
}

QFont overlayFont() {
    QFont font("Courier");
    font.setPixelSize(18);
    return font;
}

void toggleOverlay(QWidget* live) {
    if (QLabel* existing = overlayOf(live)) {
        delete existing;
        return;
    }
    // The starting text must not be empty, because xc_printf() ignores an overlay without text.
    auto* overlay = new QLabel(QStringLiteral("CATextLayer"), live);
    overlay->setObjectName(kOverlayName);
    overlay->setFont(overlayFont());
    overlay->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    overlay->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 128);"));
    const QRect frame(0, 0, live->width(), kOverlayHeight);
    overlay->setGeometry(frame);
    overlay->show();
    // The overlay is the animation's parent, so deleting the overlay while it still grows ends the
    // animation too.
    auto* grow = new QPropertyAnimation(overlay, "geometry", overlay);
    grow->setStartValue(QRect(frame.topLeft(), QSize(10, 10)));
    grow->setEndValue(frame);
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// When the text is cut, n steps back until text[n] starts a character. For "aé" (61 C3 A9) and
// capacity 3, n starts at 2, text[2] is a continuation byte, and n becomes 1: only "a" is copied.
// A null dst or zero capacity writes nothing, not even the terminator. memcpy() needs source and
// destination not to overlap, so callers whose text may lie in the buffer copy it first.
std::size_t copyWholeCharacters(char* dst, std::size_t capacity, std::string_view text) {
    if (dst == nullptr || capacity == 0) return 0;
    std::size_t n = std::min(text.size(), capacity - 1);
    // Step back over continuation bytes so that a character cut at the end goes whole.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
    return n;
}

void drawMsg(std::string_view text) {
    // Cleared before the view is tested, so this happens even when there is no message line.
    gExtraBarcodeEraceReserve = 0;
    MainMyView* view = messageView();
    if (view == nullptr) return;
    view->fontColor = portForeColor();
    // The text may be the buffer itself (drawMsg() and writers through getDrawMsgNamePtr).
    const std::string copy(text);
    copyWholeCharacters(view->char_Message, sizeof view->char_Message, copy);
    view->iconImageName = iconList();
    view->repaint();
}

// The size can be reset right after the call because drawMsg() uses repaint(), which paints at
// once; with a deferred update() the text would be painted in the view's own size.
void drawMsg(std::string_view text, short size) {
    MainMyView* view = messageView();
    if (view != nullptr) view->textsize = size;
    drawMsg(text);
    if (view != nullptr) view->textsize = 0;
}

void drawMsg() {
    MainMyView* view = messageView();
    drawMsg(view == nullptr ? std::string_view{} : std::string_view(view->char_Message));
}

// The next switch is counted from now, so a late tick changes the phase once and does not catch
// up. A first call at 1,000,000 µs makes count 1 (inverse) and switchAt 1,300,000; a call at
// exactly that time stays inverse, and a later one makes count 2 (normal).
void drawMsg_blink(std::string_view text, short size) {
    const std::uint64_t now = time::microseconds();
    if (now > blink.switchAt) {
        ++blink.count;
        blink.switchAt = now + std::uint64_t(kBlinkPeriodSeconds * 1e6);
    }
    if (MainMyView* view = messageView()) view->invert = (blink.count & 1) != 0;
    drawMsg(text, size);
}

// Leaves the colour, the icons and the barcode erase reserve alone; a later drawMsg() shows the
// text and updates those.
void setMegBuffer(std::string_view text) {
    if (MainMyView* view = messageView()) {
        const std::string copy(text);
        copyWholeCharacters(view->char_Message, sizeof view->char_Message, copy);
    }
}

// Writers must leave a terminating zero within the buffer, since drawMsg() reads up to it.
char* getDrawMsgNamePtr() {
    MainMyView* view = messageView();
    return view == nullptr ? nullptr : view->char_Message;
}

void xc_printf(const char* format, ...) {
    QWidget* live = liveView();
    if (live == nullptr || format == nullptr) return;
    const auto& keys = input::inputState();
    if (keys.keyDown(kOverlayToggleKey1) && keys.keyDown(kOverlayToggleKey2)) {
        // Noted before toggling: an overlay that existed has just been deleted, so the call ends.
        // A new one goes on to receive this call's text. Each call made while both keys are down
        // toggles again.
        const bool had = overlayOf(live) != nullptr;
        toggleOverlay(live);
        if (had) return;
    }
    QLabel* overlay = overlayOf(live);
    if (overlay == nullptr || overlay->text().isEmpty()) return;
    // The whole expansion first, then kept below 256 bytes at a whole character.
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring vsnprintf() uses up args, so the second pass needs its own copy, and each path
    // out must end that copy with va_end().
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return;
    }
    // One byte more than needed, for the zero vsnprintf() writes; the resize below drops it again.
    std::string full(std::size_t(needed) + 1, '\0');
    std::vsnprintf(full.data(), full.size(), format, again);
    va_end(again);
    full.resize(std::size_t(needed));
    char expanded[kOverlayExpansion];
    copyWholeCharacters(expanded, sizeof expanded, full);
    QString text = overlay->text() + QString::fromUtf8(expanded);
    // Measured in the font the label was given, so the width matches what is drawn. Characters go
    // from the front until the text fits, which keeps the newest output visible.
    const QFontMetrics metrics(overlayFont());
    const int width = live->width();
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > width) text.remove(0, 1);
    overlay->setText(text);
}

} // namespace q7n::app
