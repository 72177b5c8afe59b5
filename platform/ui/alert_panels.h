// The alert object of the newer windows and the plain functions that build its texts.
//
// One ALRTs shows one alert through the alert seam (platform/system/alert_hook.h) and keeps the
// machine in step while it is up: the controller's input is watched by a 0.1 s run-loop timer (a
// board-sensor signal or the controller's return key 'C' can answer it), remote keys and the
// remote-control receiver can answer it, the line links are told that an alert is open, and a
// critical alert pauses the machine and keeps its error signal on until it closes. Everything
// the alert needs of the layers above reaches it through AlertServices
// (platform/ui/alert_services.h).
//
// Texts: a numbered text is the key "STR<list>_<index>" of the alert string table "AlertStr",
// else the numbered string list, else the key itself. Button titles are keys of the same table
// ("DITL128_1", "DITL129_1" ...); a missing key gives the key itself.
//
// Results of the alert itself: 1 default, 0 alternate, -1 other (a timer can end it with 0 or
// 1). The functions below map them as their comments say: "1, 2, 3" means default 1, alternate
// 2, other 3.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

class ALRTs {
public:
    enum : SInt32 { kStyleWarning = 0, kStyleCritical = 2 };

    const std::string& messageText() const { return message_; }
    void setMessageText(std::string text) { message_ = std::move(text); }
    const std::string& defaultButtonText() const { return default_; }
    void setDefaultButtonText(std::string text) { default_ = std::move(text); }
    const std::string& alternateButtonText() const { return alternate_; }
    void setAlternateButtonText(std::string text) { alternate_ = std::move(text); }
    const std::string& otherButton() const { return other_; }
    void setOtherButton(std::string text) { other_ = std::move(text); }
    SInt32 alertStyle() const { return style_; }
    void setAlertStyle(SInt32 style) { style_ = style; }
    const std::string& aInformative() const { return informative_; }
    void setAInformative(std::string text) { informative_ = std::move(text); }
    // Timer ticks served so far.
    SInt32 displayCount() const { return count_; }

    // Shows the alert modally and returns 1 default, 0 alternate, -1 other.
    int alert();
    // Pauses the machine for a critical alert: the pause button, live video, a beep, the
    // in-line loader's "RRB" frame, remote-control action 2, the error signal on.
    void stopMachine();
    // Undoes it after the alert: the loader's "RR0" frame, remote-control action 3, the signal
    // tower's buzzer off, the error signal off.
    void removeMachine();
    // One 0.1 s tick while the alert is up; true when it ended the alert with *code.
    bool tick(int* code);

private:
    std::string message_, default_, alternate_, other_, informative_;
    SInt32 style_ = kStyleWarning;
    SInt32 count_ = 0;
};

// A modal filter of the older dialogs; while one is set, remote keys answer alerts.
using AlertModalFilterProcPtr = Boolean (*)(DialogRef dialog, EventRecord* event, short* item);
extern AlertModalFilterProcPtr gModalFilterProcPtr;
void setModalFilterProcPtr_vuzo(AlertModalFilterProcPtr filter);

// The five texts in UTF-8; null counts as empty.
int Alert(const char* message, const char* defaultButton, const char* alternateButton,
          const char* otherButton, const char* informative); // critical
// An empty message shows the table's "Caution".
int Caution(const char* message, const char* defaultButton, const char* alternateButton,
            const char* otherButton, const char* informative);
int Note(const char* message, const char* defaultButton, const char* alternateButton, const char* otherButton,
         const char* informative);

// The text of key "STR<list>_<index>" as described above.
std::string getSTR_ByID_ITEM(short list, short index);

// Numbered-text alerts with the button "DITL128_1": doError_vuzo critical, doNote_vuzo not.
void doError_vuzo(short list, short index);
void doNote_vuzo(short list, short index);
// Pascal-text alerts (the text in C_Encoding); an empty text shows nothing, a text over 253
// bytes is cut there at a whole character.
void doError2_vuzo(ConstStr255Param text);
void doNote2_vuzo(ConstStr255Param text);
// Buttons "DITL129_1", "DITL129_2"; 1, 2, 3.
short doCaution_vuzo(short list, short index);
// Buttons "DITL129_1", "DITL129_2" and the numbered text (list2, index2) as the third; 1 default,
// 0 alternate, 2 other.
short doCaution3Item_vuzo(short list, short index, short list2, short index2);
// Message text1 followed by text2; empty titles take "DITL129_1" and "DITL129_2"; 1, 2, 3.
short doCaution2_vuzo(ConstStr255Param text1, ConstStr255Param text2, ConstStr255Param button1,
                      ConstStr255Param button2);
// Empty button1 and button2 take "DITL129_1" and "DITL129_2", an empty button3 shows none; 1, 2, 3.
short doCaution3_vuzo(ConstStr255Param text, ConstStr255Param button1, ConstStr255Param button2,
                      ConstStr255Param button3);
// An empty button1 takes "DITL129_1", the others as given; 1, 2, 3.
short doCaution4_vuzo(ConstStr255Param text, ConstStr255Param button1, ConstStr255Param button2,
                      ConstStr255Param button3);
// C strings, all as given; 1, 2, 3.
short doCaution5_vuzo(const char* text, const char* button1, const char* button2, const char* button3);
// "<name> <STR128_61>" with the buttons of dialog 199; 1, 2, 3.
short searchRecentFile(const char* fileName);
// "STR128_11" with the buttons of dialog 159; 1, 2, 3.
short manualAdjustMarker_Caution();
// For callers off the main thread: the numbered text in a stop alert.
void doError_vuzo_from_Thread(short list, short index);

// Run the object's stopMachine and removeMachine on a new alert object.
void stopMachine();
void removeMachine();
