// The flexible-PCB setting panel: a modal window over one kind-135 object in which the operator
// tunes the local-mean window, the contrast and the bright and dark thresholds while previews of
// the classification show on the main window, tries the check on a fresh picture, and watches a
// magnified patch of the main window under the mouse.
//
// The panel drives the check's own controller (checks/measure/flexi_pcb.h): the controller's
// fields are what the previews and the trial use, and only OK writes them into the object (and
// its stamp). An object without a stamp is offered a window from its wiring's period on opening
// (checks/measure/flexi_pattern.h); the proposed side is shown blue. The record holds what the
// controls show, under the keys listed below. One shared panel serves the program's run. Main
// thread only.
#pragma once

#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include "checks/measure/flexi_pcb.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/system/run_loop.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QLabel;

namespace q7n::measure {

// The panel's controls by their tag.
enum FlexiPCBTag : SInt32 {
    kFlexiTagOK = 1,
    kFlexiTagCancel = 2, // with J and L held, the debug view is toggled first
    kFlexiTagTest = 3,   // with Option: the FFT candidates only; with Option and Command, the debug image
    kFlexiTagIntegralW = 100,
    kFlexiTagIntegralH = 101,
    kFlexiTagContrast = 102,
    kFlexiTagBlack = 103,
    kFlexiTagWhite = 104,
    kFlexiTagBlackEx = 105,
};

// Keys of the panel record.
inline constexpr const char* kFlexiIntegralWKey = "integralW";
inline constexpr const char* kFlexiIntegralHKey = "integralH";
inline constexpr const char* kFlexiIntegralWColorKey = "integralWColor";
inline constexpr const char* kFlexiIntegralHColorKey = "integralHColor";
inline constexpr const char* kFlexiBlackKey = "Black";
inline constexpr const char* kFlexiWhiteKey = "White";
inline constexpr const char* kFlexiContrastKey = "Contrast";
inline constexpr const char* kFlexiContrastENKey = "ContrastEN";
inline constexpr const char* kFlexiBlackExKey = "BlackEx";
inline constexpr const char* kFlexiBlackExENKey = "BlackExEN";
// The colours of the window-size controls.
inline constexpr const char* kFlexiColorBlack = "black";
inline constexpr const char* kFlexiColorBlue = "blue";

// The threshold the one-sided previews give the other side: no pixel passes it.
inline constexpr int kFlexiPreviewOff = -25;
// The magnifier: its period and the side of the patch it shows.
inline constexpr double kFlexiMagnifierSeconds = 0.033;
inline constexpr short kFlexiMagnifierSide = 32;

class FlexiPCBPanel final : public ui::MyDITL, public ui::SharedPanel<FlexiPCBPanel> {
public:
    // The one panel is defaultObject(), made on first use. Without an application the window
    // cannot be made: "failed to load FlexiPCB nib" is logged and the panel has no window.
    FlexiPCBPanel();
    explicit FlexiPCBPanel(bool canMakeWindow);
    ~FlexiPCBPanel() override;

    // Runs the panel modally on the object: 1 after OK, 2 after Cancel or the close box, 0
    // without a window (nothing changes).
    int open_FlexiPCB_Win(OBJ** obj);
    // Handles a control by its tag (0: the Test button).
    void myAction(SInt32 tag);
    // The magnifier's tick.
    void timerJob();
    // The close box: ends the run as Cancel.
    bool windowShouldClose();

    bool isWindowVisible() const;
    QDialog* window() const { return _window; }
    QLabel* imageView() const { return _imageView; }
    const plist::Dict& record() const { return record_; }
    // The number shown under a key of the record.
    double number(const char* key) const;
    std::string text(const char* key) const;

private:
    void build();
    void showRecord();
    void refreshImage();
    void preview(int displayMode, int blackFor, int whiteFor);
    void endModal(int code);

    QDialog* _window = nullptr;
    QLabel* _imageView = nullptr;
    QEventLoop* loop_ = nullptr;
    plist::Dict record_;
    runloop::TimerId magnifierTimer_ = 0;
    Point lastMouse_{-32768, -32768};
    bool isIgnoreChange_ = false;
};

} // namespace q7n::measure

// Opens the shared panel on the object: 1 OK, 2 Cancel; 0 on a machine without the check, or
// when the panel cannot be made.
short Open_FlexiPCB_Win(OBJ** obj);
