// The alert calls through which every subsystem tells the operator about errors, warnings and
// questions.
//
// Two families. The older calls (doError, doNote, doCaution and their text forms) show the
// toolkit's error, note and caution panels: an error and a note have one button; a caution
// returns 1 for its default button, 2 for the second and 3 for the third. Their numbered texts
// are looked up in the alert string table "AlertStr" by the key "STR<list>_<index>", else in the
// numbered string list. The second family (myAlert ...) builds its own panels and returns 1 for
// the default button, 0 for the alternate, -1 for the other, and 1000 when the idle step closed
// the panel; myAlert and myAlertWithNSString keep the idle step running through a 0.1 s run-loop
// timer while they are open, the others empty the controller's receive buffer after they close.
//
// Texts given as C or Pascal strings are the program's 8-bit strings (read by
// GetNSStringFromCString); a message is shown as it is, never used as a format.
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/ui/alert_presenter.h"

// 1 once the main window has started. The NoIdle variants clear it while their alert is open and
// put the previous value back afterwards; the panels themselves do not read it.
extern SInt32 IdleAlertEnable;

// Numbered-string alerts (list and index as in getCStrings).
void doMemError(short list, short index);
void doNote(short list, short index);
void doNoteNoIdle(short list, short index);
short doCaution(short list, short index);
short doCautionNoIdle(short list, short index);
short doCautionMousePos(short list, short index);

// Text alerts (Pascal strings). An error or note text of length 0 or above 253 shows nothing.
// Writes the text to the log, then shows it as an error.
void doErrorOut2(ConstStr255Param text);
void doErrorOut2NoIdle(ConstStr255Param text);
void doNote2(ConstStr255Param text);
void doNote2NoIdle(ConstStr255Param text);
// A caution with the two texts joined into one message and the default buttons.
short doCaution2(ConstStr255Param message, ConstStr255Param second);
// The side-camera link's emergency call with 0, then the same caution, NoIdle.
short doCaution2NoIdle(ConstStr255Param message, ConstStr255Param second);
// A caution with the two texts joined and the given button titles (an empty one takes the
// default title).
short doCaution22(ConstStr255Param message, ConstStr255Param second, ConstStr255Param button1,
                  ConstStr255Param button2);
// A caution with up to three buttons; an empty first title takes the default one, an empty
// second or third title shows no button.
short doCaution4(ConstStr255Param message, ConstStr255Param button1, ConstStr255Param button2,
                 ConstStr255Param button3);
// The save question: text 3 of list 129 for kind 3 (quitting), text 17 for any other kind (shutting
// down); buttons save (1), discard (2) and cancel (3).
short saveOr_Caution(short kind);
// The same with C strings, after writing the message to the log.
short doCaution5(const char* message, const char* button1, const char* button2, const char* button3);

// A critical panel (texts in UTF-8) whose message is the title (empty: the table's "Caution") with the
// informative text below; a button for each non-empty title (an empty default title gives "OK"). 1 default,
// 0 alternate, -1 other.
int _Q7N_NSRunAlertPanel(const char* title, const char* informative, const char* defaultButton,
                         const char* alternateButton, const char* otherButton);

// Panels of this layer.
// A button for each non-empty title (an empty default title gives "OK") and the stop icon; the
// idle step runs while it is open.
int myAlert(const char* message, const char* defaultButton, const char* alternateButton,
            const char* otherButton);
// The message, "OK" and the stop icon; the idle step runs.
void myAlert(const char* message);
// Kind 0: the stop icon; kind n >= 1: alert style n - 1 (0 warning, 1 informational, 2 critical);
// a negative kind changes nothing. One "OK" button; the idle step runs.
void myAlertWithNSString(std::string_view message, int kind);
// Buttons "OK" and "Exit"; no idle step.
int myAlertWithNoEvent(const char* message);
// The given default and alternate titles (an empty default gives "OK") and the stop icon.
int myAlertWithNoEvent(const char* message, const char* defaultButton, const char* alternateButton);
int myAlertWithNoEventOKOnly(std::string_view message);
// Each key replaced by its text of the application's default string table (the key itself when
// it has none); critical style; no idle step.
int myCautiontWithLocalized(const char* messageKey, const char* defaultKey, const char* alternateKey);

// One firing of the alert's idle timer: runs the idle step in mode 1 and ends the panel with
// 1000 when the step answers 67 (the controller's command C).
void idleTimer(q7n::ui::ModalSession& session);
