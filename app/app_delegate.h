// The application delegate: the second start-up step and the choice of the main window's layout,
// and the two steps of quitting (the termination request and the termination itself).
//
// Every quit request stores its code in gQuit and calls terminateApplication(). The request blocks
// the idle step (full_block_timer_idle) while preQuitProgram asks its questions; a refusal resets
// gQuit to 0 and unblocks it. Termination blocks the idle timer for good and runs exitAppl.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/main_window_controller.h"
#include "platform/base/mac_types.h"
#include "platform/system/text_encoding.h"

namespace q7n::app {

// The main-window layout file of a display mode: 0 "VGA", 1 "UXGA3" (not supported), 2 "SXGA",
// 4 "UXGA", 8 "FHD", 16 "FHD2", 32 "QXGA", 64 "5M"; any other value "".
const char* layoutNameOfWindowFace(SInt32 face);

enum class TerminateReply { Cancel, Now };

class MainWinQ7NAppDelegate {
public:
    MainWinQ7NAppDelegate();
    ~MainWinQ7NAppDelegate();
    MainWinQ7NAppDelegate(const MainWinQ7NAppDelegate&) = delete;
    MainWinQ7NAppDelegate& operator=(const MainWinQ7NAppDelegate&) = delete;

    // Runs initAppl2, becomes cocoaMainMain, makes the main window controller with the layout of
    // the display mode and loads its window, then localises the menus.
    void awakeFromNib();
    void applicationDidFinishLaunching() {}
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // The termination request.
    TerminateReply applicationShouldTerminate();
    // Blocks the idle timer for good and runs exitAppl.
    void applicationWillTerminate();

    WinQ7NController* controller() const { return controller_.get(); }

    // The encoding of C strings for the interface, decided once (the first preferred language).
    static StringEncoding C_Encoding();
    // A C string as text: in C_Encoding, else Shift-JIS, Mac Korean and Mac Simplified Chinese in
    // this order; nothing when none of them reads it.
    static std::optional<std::string> GetNSString(const char* text);

    // True while the menu dispatcher only validates.
    Boolean menu_validate() const { return menuValidate_; }
    void setMenu_validate(Boolean on) { menuValidate_ = on; }
    Boolean option_menu() const { return optionMenu_; }
    void setOption_menu(Boolean on) { optionMenu_ = on; }
    // Set by the main window's close box, which already asked preQuitProgram.
    Boolean quitFromWindowClose() const { return quitFromWindowClose_; }
    void setQuitFromWindowClose(Boolean on) { quitFromWindowClose_ = on; }

private:
    std::unique_ptr<WinQ7NController> controller_;
    Boolean menuValidate_ = false;
    Boolean optionMenu_ = false;
    Boolean editMenuForQ7N_ = false;
    Boolean quitFromWindowClose_ = false;
};

// The application object's termination (terminate:): asks the delegate and, when it answers now,
// terminates and ends the event loop. Without a delegate nothing is asked and the loop ends.
void terminateApplication();
// The termination itself, asking nothing (the quit event has run QuitProgram already): blocks the
// idle timer for good, runs exitAppl and ends the event loop; once only.
void terminateApplicationNow();
// True once the application terminated (the event loop must not start or must end).
bool applicationTerminated();
void resetApplicationTerminated();

} // namespace q7n::app
