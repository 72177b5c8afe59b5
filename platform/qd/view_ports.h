// View ports, window services and the bridges between toolbox ports and GPorts.
//
// The main window's numbered views keep their content as an image shown through a layer; a view
// port is a GPort whose drawing lands in that image, shown when the layer is refreshed
// (flashTvLayer). The main window lives higher up: it sets its numbered views here
// (gMainWindowViews) and registers its window services (MainWindowHooks) at start-up. Without it
// there are no views and no windows: the view calls return null or do nothing.
#pragma once

#include <optional>
#include <vector>

#include "platform/qd/gport.h"
#include "platform/system/hooks.h"

// A window of the newer window toolkit (the main window), reached only through pointers here.
struct NSWindow;

namespace q7n::qd {

// What the port layer needs of the main window and its views. Every slot answers "no such
// thing" until the main window fills it.
struct MainWindowHooks {
    static constexpr const char* kHookBag = "platform.mainWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The views by number are gMainWindowViews (below).
    // The view's frame in its window (origin bottom left of the window's content view).
    Slot<CGRect(MainMyView* view)> viewFrame{"viewFrame", [](MainMyView*) { return CGRectZero; }};
    // The bounds of the content view of the view's window; nothing when there is none.
    Slot<std::optional<CGRect>(MainMyView* view)> contentBounds{
        "contentBounds", [](MainMyView*) -> std::optional<CGRect> { return std::nullopt; }};
    // The image that holds the view's content (not retained; null when it has none).
    Slot<CGImageRef(MainMyView* view)> viewImage{"viewImage",
                                                 [](MainMyView*) -> CGImageRef { return nullptr; }};
    // Makes image the layer's contents (the layer retains what it keeps).
    Slot<void(MainMyView* view, CGImageRef image)> setLayerContents{"setLayerContents",
                                                                    [](MainMyView*, CGImageRef) {}};
    // The window's frame as the window server reports it (origin top left of the main screen,
    // y downwards); nothing when the server does not know the window.
    Slot<std::optional<CGRect>(NSWindow* window)> windowServerFrame{
        "windowServerFrame", [](NSWindow*) -> std::optional<CGRect> { return std::nullopt; }};
    // The main screen's height; 0 without a main screen.
    Slot<CGFloat()> mainScreenHeight{"mainScreenHeight", [] { return CGFloat(0); }};
    // Orders the toolbox window directly above the other window.
    Slot<void(WindowRef window, NSWindow* above)> orderWindowAbove{"orderWindowAbove",
                                                                   [](WindowRef, NSWindow*) {}};
};

// The main window's toolbox window and the port its controller drew it into. One writer: the main
// window's controller (app/main_window_controller.cpp) sets both when it loads its window and
// clears them when it lets the window go. Both null without a main window.
struct MainWindowPort {
    WindowRef window = nullptr;
    CGrafPtr port = nullptr;
};
extern MainWindowPort gMainWindowPort;

// The main window's views with their item numbers (1 the message line, 2 the live view, 3 the
// board overview map, 4 the preview area, 0 a view without a number), in the window's order. One
// writer: the main window's controller (app/main_window_controller.cpp), which sets them when it
// registers its window and numbers its views, and clears them when it lets the window go. Empty
// without a main window.
struct MainWindowView {
    int item = 0;
    MainMyView* view = nullptr;
};
extern std::vector<MainWindowView> gMainWindowViews;
// The first view numbered n; null when none.
MainMyView* mainView(int n);

} // namespace q7n::qd

extern template class q7n::hooks::Hooks<q7n::qd::MainWindowHooks>;

// The main window. Its writers are the application's start-up and quit code (app/, and the main
// window's quit in ui/main_window.cpp): set once at start-up, valid until exit, null before.
extern WindowRef gMainWin;

// The toolbox port of a window: the main window's port for the main window, null for any other.
CGrafPtr GetWindowPort(WindowRef window);

// View ports.
// The port of a view, made current: the screen port's record for null; a view already bound keeps
// its slot and its pen, colours and text settings but loses its context until the view's image is
// attached again.
GPortPtr _SetPortWindowPort(MainMyView* view);
// Attaches the view's image to a view port (when the view has a 32-bit image; every view shows
// its image through a layer).
void setViewPortImageRef(GPortPtr port);
// The port of main view n with its image attached; null when the view or its image is missing.
GPortPtr viewPort2GPortPtr(int n);
// The layer shows a snapshot of the view's image.
void flashTvLayer(MainMyView* view);
void flashWindowPortLayer(GPortPtr port);
void flashCurrentWindowLayer();

// Window services.
// The window's frame on screen with y measured from the bottom of the main screen; CGRectZero
// when the window server does not know it.
CGRect getGrobal_MainWinFrame(NSWindow* window);
void OrderWindow(WindowRef window, NSWindow* cocoaWindow);

// Bridges.
namespace q7n::qd {
// A new context over a toolbox port's own pixels (16 or 32 bits), or null.
CGContextRef contextForToolboxPort(CGrafPtr port);
// Fills the toolbox's slot for contexts over ports (QDCreateCGContextForPort) with it.
void registerPortContexts();
} // namespace q7n::qd
// The mirror port set up from the toolbox's current port (made current).
GPortPtr getQDcurrentPort();
// The temporary port over a toolbox world's pixels (no copy), made current; it draws only over a
// 32-bit world. _DisposeTempPort ends it. Null for a null world.
GPortPtr GWorld2GPortPtr(GWorldPtr world);
// A new pixel-map handle describing the port (32-bit direct pixels over the port's image); the
// caller disposes of it. _static gives one of four handles made once and reused in turn.
PixMapHandle GPortPtr2PixMapHandle(const GPort* port);
PixMapHandle GPortPtr2PixMapHandle_static(const GPort* port);
// Prints a world's pixel map and that of a port made over its pixels.
void TestPixMap(GWorldPtr world);

// Difference display: every pixel of world2 (at the offset of world's pixel from world's
// top-left corner) becomes the channel differences of the two worlds times amp, limited to
// 0 ... 255, by mode (2 all channels, 3 red, 4 green, 5 blue, 100 grey mean, other modes
// world2's own colour). Both are read in world's depth (16 or 32); 32-bit pixels of both get
// alpha 255. Only the pixels both worlds have are visited.
void ImageOver(GWorldPtr world, GWorldPtr world2, short mode, short amp);
