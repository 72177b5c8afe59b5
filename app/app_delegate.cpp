/*
 * Sets up the main window and menus and carries the application through quitting. awakeFromNib
 * publishes the delegate and its window controller through globals, which the destructor clears
 * again. terminateApplication lets the delegate refuse, while terminateApplicationNow goes
 * straight to the shutdown; both end the event loop and share one flag, so a finished quit is not
 * run twice.
 */
#include "app/app_delegate.h"
#include "camera/live_capture.h"

#include "app/main_menu.h"
#include "app/menu_bar.h"
#include "app/quit.h"
#include "app/start_up.h"
#include "model/shell_state.h"
#include "platform/toolbox/events.h"

namespace q7n::app {

namespace {
bool gTerminated = false;
}

// Faces are matched as whole values, not as combined bits: 3 gives the empty name, not a mix of 1
// and 2.
const char* layoutNameOfWindowFace(SInt32 face) {
    switch (face) {
    case 0:
        return "VGA";
    case 1:
        return "UXGA3";
    case 2:
        return "SXGA";
    case 4:
        return "UXGA";
    case 8:
        return "FHD";
    case 16:
        return "FHD2";
    case 32:
        return "QXGA";
    case 64:
        return "5M";
    default:
        return "";
    }
}

MainWinQ7NAppDelegate::MainWinQ7NAppDelegate() = default;

MainWinQ7NAppDelegate::~MainWinQ7NAppDelegate() {
    // A global is cleared only while it still points here, so a delegate or controller that has
    // since taken its place is left alone.
    if (cocoaMainMain == this) {
        cocoaMainMain = nullptr;
        detachMainMenuBar();
    }
    if (myMainWinQ7N == controller_.get()) myMainWinQ7N = nullptr;
}

void MainWinQ7NAppDelegate::awakeFromNib() {
    initAppl2();
    cocoaMainMain = this;
    controller_ = std::make_unique<WinQ7NController>(layoutNameOfWindowFace(isRenewalWindowFace));
    myMainWinQ7N = controller_.get();
    controller_->loadWindow();
    mainMenuLocalize();
    mainMenuLocalize2();
    initToolMenu();
    popUpMenuLocalize();
    if (controller_->isWindowLoaded()) showApplicationMenuBar(controller_->window());
}

StringEncoding MainWinQ7NAppDelegate::C_Encoding() {
    return ::C_Encoding();
}

std::optional<std::string> MainWinQ7NAppDelegate::GetNSString(const char* text) {
    if (text == nullptr) return std::nullopt;
    // The order decides: the first encoding that converts the bytes wins, even if a later one
    // would also accept them.
    for (StringEncoding e :
         {C_Encoding(), kShiftJISStringEncoding, kMacKoreanStringEncoding, kMacChineseSimpStringEncoding}) {
        if (auto s = enc::toUTF8(text, e)) return s;
    }
    return std::nullopt;
}

TerminateReply MainWinQ7NAppDelegate::applicationShouldTerminate() {
    // Raised before the question is put and lowered again only on a refusal, so it stays raised
    // through a quit that goes ahead. A quit from closing the window skips preQuitProgram.
    ++full_block_timer_idle;
    if (quitFromWindowClose_ || preQuitProgram(gQuit)) {
        QuitProgram(gQuit);
        return TerminateReply::Now;
    }
    gQuit = 0;
    if (full_block_timer_idle > 0) --full_block_timer_idle;
    return TerminateReply::Cancel;
}

void MainWinQ7NAppDelegate::applicationWillTerminate() {
    block_timer_idle = 1;
    exitAppl();
}

void terminateApplication() {
    if (gTerminated) return;
    if (cocoaMainMain != nullptr) {
        if (cocoaMainMain->applicationShouldTerminate() == TerminateReply::Cancel) return;
        cocoaMainMain->applicationWillTerminate();
    }
    gTerminated = true;
    shellSystem().endEventLoop();
}

void terminateApplicationNow() {
    if (gTerminated) return;
    // Set before exitAppl, so a quit requested from inside it returns at once.
    gTerminated = true;
    block_timer_idle = 1;
    exitAppl();
    shellSystem().endEventLoop();
}

bool applicationTerminated() {
    return gTerminated;
}

void resetApplicationTerminated() {
    gTerminated = false;
}

} // namespace q7n::app
