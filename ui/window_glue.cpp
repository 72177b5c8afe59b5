/*
 * Ties the main window's title, its key events, a pulsing frame and a text-to-editor export to the
 * older window code. C-string titles are converted to UTF-8 and then split by window: a null
 * window or gMainWin goes to the shared NSMainWindow, any other window to its own title. A shared
 * pointer says which NSMainWindow is current, and a separate owning pointer is filled when
 * defaultObject had to create one, so an object built elsewhere can register itself without being
 * owned here. Key events become either a function-key call or an older key record.
 */
#include "ui/window_glue.h"

#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "camera/live_view_step.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/shell_state.h"
#include "platform/cocoa/desktop_launch.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/system/text_encoding.h"
#include "ui/main_window.h"
#include "ui/qt_toolkit.h"
#include "ui/shell_port.h"

namespace {

// Returned by reference, so the constructor, the destructor and deallocMainWindow can assign to
// it.
q7n::ui::NSMainWindow*& glueSharedMainWindow() {
    static q7n::ui::NSMainWindow* shared = nullptr;
    return shared;
}
// The shared object when defaultObject made it.
std::unique_ptr<q7n::ui::NSMainWindow>& glueOwnedMainWindow() {
    // At program exit this owner destroys its object, whose destructor still reads the shared
    // pointer. That one is a plain pointer with no destructor of its own, so it is still readable
    // then.
    static std::unique_ptr<q7n::ui::NSMainWindow> owned;
    return owned;
}

bool glueIsMainWindow(WindowRef window) {
    return window == nullptr || window == gMainWin;
}

// The older key codes of F1 to F15, in the order of their characters.
constexpr UInt16 kGlueFunctionKeyCodes[] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64,
                                            0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B, 0x71};

// The flags are tested independently, so Command with Shift gives cmdKey | shiftKey. Flags outside
// these four are dropped.
EventModifiers glueCarbonModifiers(UInt32 flags) {
    EventModifiers m = 0;
    if (flags & kNSCommandKeyMask) m |= cmdKey;
    if (flags & kNSShiftKeyMask) m |= shiftKey;
    if (flags & kNSControlKeyMask) m |= controlKey;
    if (flags & kNSAlternateKeyMask) m |= optionKey;
    return m;
}

// Microseconds become seconds: 2,500,000 gives 2.5. The frame's interval is compared in this unit.
double glueAbsoluteSeconds() {
    return double(q7n::time::clock().wallMicros()) * 1e-6;
}

} // namespace

namespace q7n::ui {

NSMainWindow* NSMainWindow::defaultObject() {
    // The constructor registers the new object, which is why the next line can return the shared
    // pointer instead of the owner's.
    if (glueSharedMainWindow() == nullptr) glueOwnedMainWindow() = std::make_unique<NSMainWindow>();
    return glueSharedMainWindow();
}

NSMainWindow* NSMainWindow::sharedIfAny() {
    return glueSharedMainWindow();
}

NSMainWindow::NSMainWindow() {
    glueSharedMainWindow() = this;
}

NSMainWindow::~NSMainWindow() {
    // An object that a newer one has already replaced must not clear the newer one's registration.
    if (glueSharedMainWindow() == this) glueSharedMainWindow() = nullptr;
}

void NSMainWindow::setTitle(std::string_view title) {
    title_ = std::string(title);
    showTitle();
}

void NSMainWindow::setDisplayTitle(std::optional<std::string> title) {
    displayTitle_ = std::move(title);
    showTitle();
}

void NSMainWindow::showTitle() {
    // Presence decides, not content: a display title holding an empty string still wins over the
    // stored title.
    const std::optional<std::string>& shown = displayTitle_ ? displayTitle_ : title_;
    const std::string text = shown.value_or(std::string());
    if (NSWindow* window = makeWindow()) {
        // The pointer is a QWidget under another type name, so whoever calls setWindow must pass a
        // real top-level widget.
        reinterpret_cast<QWidget*>(window)->setWindowTitle(QString::fromStdString(text));
        return;
    }
    // Without the newer window the window model's main window carries the title.
    if (gMainWin != nullptr) setOwnWindowTitle(gMainWin, text);
}

void setWindowTitleUtf8(WindowRef window, std::string_view title) {
    if (glueIsMainWindow(window)) {
        NSMainWindow::defaultObject()->setTitle(title);
        return;
    }
    setOwnWindowTitle(window, title);
}

std::optional<std::string> windowTitleUtf8(WindowRef window) {
    if (glueIsMainWindow(window)) {
        // Reads the pointer directly because defaultObject would create an object just to answer a
        // question.
        NSMainWindow* shared = glueSharedMainWindow();
        if (shared == nullptr) return std::nullopt;
        return shared->title();
    }
    return ownWindowTitle(window);
}

} // namespace q7n::ui

void deallocMainWindow() {
    q7n::ui::NSMainWindow* shared = q7n::ui::NSMainWindow::sharedIfAny();
    if (shared == nullptr) return;
    shared->setWindow(nullptr);
    // Resetting the owner runs the destructor, which clears the shared pointer. An object made
    // elsewhere is forgotten but not deleted, as its maker still owns it.
    if (glueOwnedMainWindow().get() == shared)
        glueOwnedMainWindow().reset();
    else
        glueSharedMainWindow() = nullptr;
}

void setWindowTitleWithCString(WindowRef window, const char* title) {
    if (title == nullptr) return;
    std::optional<std::string> text = q7n::enc::toUTF8(title, GetCurrentEncoding());
    if (!text) text = q7n::enc::toUTF8(title, kDefaultCStringEncoding);
    if (!text) return;
    q7n::ui::setWindowTitleUtf8(window, *text);
}

char* getWindowTitleWithCString(WindowRef window, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    const std::optional<std::string> title = q7n::ui::windowTitleUtf8(window);
    if (!title) return buffer;
    const short region = getInternational();
    const StringEncoding encoding =
        region == kRegionKorea || region == kRegionChina ? GetCurrentEncoding() : kDefaultCStringEncoding;
    // The limit leaves one byte for the terminating zero: a 32-byte buffer takes at most 31 bytes
    // of text.
    const std::optional<std::string> bytes = q7n::enc::fromUTF8(*title, encoding, size - 1);
    if (!bytes) return buffer;
    std::memcpy(buffer, bytes->data(), bytes->size());
    buffer[bytes->size()] = 0;
    return buffer;
}

Boolean CocoaWindow_HandleKeyDownEvent(const NSKeyEvent& event) {
    using q7n::ui::shellPort;
    // Taken before any other work, so the record carries the time the event arrived here.
    const UInt32 entryTicks = q7n::time::ticks();
    // Just the first UTF-16 unit counts; an event without characters goes on as character 0.
    UInt32 character = event.characters.empty() ? 0 : UInt32(event.characters.front());
    switch (character) {
    case kNSUpArrowFunctionKey:
        character = 30;
        break;
    case kNSDownArrowFunctionKey:
        character = 31;
        break;
    case kNSLeftArrowFunctionKey:
        character = 28;
        break;
    case kNSRightArrowFunctionKey:
        character = 29;
        break;
    case kNSDeleteFunctionKey:
        character = 127;
        break;
    default:
        break;
    }
    // The table is indexed by distance from F1. F3 is 0xF706, so index 2 gives 0x63, passed on as
    // 0x6300. The arrows and forward delete have already been replaced by small codes above.
    if (character >= kNSF1FunctionKey && character < kNSF1FunctionKey + std::size(kGlueFunctionKeyCodes)) {
        const UInt16 code = kGlueFunctionKeyCodes[character - kNSF1FunctionKey];
        shellPort().functionKeyJob(short(code << 8));
        return false;
    }
    if (gMainWindowClass == nullptr) return false;
    EventRecord record{};
    record.what = keyDown;
    // Example: the up arrow with key code 0x7E becomes 0x7E00 | 30, which is 0x7E1E.
    record.message = (character | UInt32(event.keyCode) * 256) & 0xFFFF;
    record.when = entryTicks;
    record.modifiers = glueCarbonModifiers(event.modifierFlags);
    return gMainWindowClass->HandleKeyDown(record);
}

UTTranslucentFrame::UTTranslucentFrame(CGrafPtr port, float red, float green, float blue)
    : fPort(port), fRed(red), fGreen(green), fBlue(blue) {
    fCurrentStep = fStep;
}

void UTTranslucentFrame::Init() {
    fAlpha = 0.5f;
    fCurrentStep = fStep;
    fLastDrawTime = 0;
}

void UTTranslucentFrame::Draw(const Rect& rect) {
    const double now = glueAbsoluteSeconds();
    // After Init the last draw time is 0, so the next call draws as soon as the clock reads more
    // than the interval.
    if (now - fLastDrawTime <= fInterval) return;
    const Rect inner{short(rect.top + 1), short(rect.left + 1), short(rect.bottom - 1),
                     short(rect.right - 1)};
    CGRoundRect(fPort, 8, &inner, fRed, fGreen, fBlue, fAlpha, 2, 0, 0, 0);
    // The step follows the drawing, so alpha() reports the opacity of the next draw. Clamping
    // before the turn keeps the value inside the limits: from 0.9 rising it goes to about 1.0,
    // then back down.
    fAlpha += fCurrentStep;
    if (fAlpha > fMaxAlpha) {
        fAlpha = fMaxAlpha;
        fCurrentStep = -fCurrentStep;
    } else if (fAlpha < fMinAlpha) {
        fAlpha = fMinAlpha;
        fCurrentStep = -fCurrentStep;
    }
    fLastDrawTime = now;
}

short UTTranslucentFrame::Refresh() {
    doSGIdle();
    // Follows the refresh, so the pulse restarts at 0.5 and the next Draw is not held back by an
    // earlier one.
    Init();
    return 0;
}

void LaunchTextEditAndNewDocument(const char* title, const char* text) {
    // Title "A" and text "b" give "< A >", an empty line and "b". A null argument counts as empty.
    std::string document = "< ";
    document += title ? title : "";
    document += " >\n\n";
    document += text ? text : "";
    // The document goes to the editor as a file, never through a script or a shell, so that
    // quotes and backslashes in it stay as they are.
    std::string path = (q7n::folders::path(q7n::folders::Folder::Temporary) / "Q7N_TextXXXXXX.txt").string();
    // The 4 is the length of ".txt", which must stay behind the replaced X characters. The call
    // rewrites path in place, so path names the real file when the opener gets it.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        std::fprintf(stderr, "func[%s] %s\n", "LaunchTextEditWithString", "cannot make the document file");
        return;
    }
    bool written = true;
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; a result
    // of zero or less ends it as a failure.
    for (std::size_t done = 0; done < document.size();) {
        const ssize_t n = ::write(fd, document.data() + done, document.size() - done);
        if (n <= 0) {
            written = false;
            break;
        }
        done += std::size_t(n);
    }
    ::close(fd);
    if (!written) {
        std::fprintf(stderr, "func[%s] %s\n", "LaunchTextEditWithString", "cannot write the document file");
        return;
    }
    const pid_t pid = q7n::cocoa::spawnChild({q7n::cocoa::desktopTools().opener, path});
    if (pid < 0) {
        std::fprintf(stderr, "func[%s] cannot start %s\n", "LaunchTextEditWithString",
                     q7n::cocoa::desktopTools().opener.c_str());
        return;
    }
    // The child is waited for elsewhere, so this call returns without waiting for the editor. The
    // document file is left in place for the editor to read.
    q7n::cocoa::reapInBackground(pid);
}
