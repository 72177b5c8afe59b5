// The base of the older modal dialogs and alerts, and the idle alerts built on it.
//
// The opener fills the placement globals, constructs the dialog, runs Loop and reads the result,
// then deletes the object. Each construction consumes the one-shot settings (gAlertNoShow,
// gAlertShowlater, gAlertDialogMousePoint; gAlertDialogPoint when the dialog is destroyed), so a
// setting never leaks into the next dialog. Return and Enter end a modal dialog with 1 and Escape
// with 2 whatever HandleItemHit answers; the controller's return code 67 ends any of them.
#pragma once

#include "platform/toolbox/port_scopes.h"
#include "ui/window.h"

struct OBJ;

// Placement of the next modal dialog, set by its opener just before constructing it.
extern SInt16 gAlertDialogResNo;
// (0, 0) none; (-1, -1) centre on the screen; else an offset from where the resource puts it.
extern Point gAlertDialogPoint;
// Centred and hidden.
extern Boolean gAlertNoShow;
// Placed but not shown yet.
extern Boolean gAlertShowlater;
// Shown over this window, centred on its content's top edge.
extern WindowRef gSheetParentWindow;
// Placed with its bottom-right corner just above and left of the mouse.
extern Boolean gAlertDialogMousePoint;

namespace q7n::ui {

class CModalDialog : public CDialog {
public:
    CModalDialog();
    ~CModalDialog() override;

    void Update(EventRecord& event) override;
    void Draw() override;
    void Idle() override;
    Boolean HandleKeyDown(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    Boolean HandleItemHit(short item) override;

    // Four Pascal strings; nothing in the base.
    virtual void SetParam(const unsigned char* text1, const unsigned char* text2, const unsigned char* text3,
                          const unsigned char* text4);
    // Handles events until the result is set; the result.
    virtual short Loop();
    virtual WindowRef GetWindowPtr();

    short result() const { return fResult; }
    short command() const { return fCommand; }

protected:
    const q7n::qd::SavedPort fSavedPort; // the port current when the dialog opened, back when it goes
    short fCommand = 0;
    short fResult = 0; // 0 while running; the ending item; -1 once destroyed
};

// Alerts that keep the machine alarmed while they are open; items 1 to 3 end them and every
// one of Return, Enter and Escape answers item 1.
class CIdleAlert : public CModalDialog {
public:
    CIdleAlert();
    ~CIdleAlert() override;

    void Update(EventRecord& event) override;
    void Draw() override;
    Boolean HandleKeyDown(EventRecord& event) override;
    Boolean HandleItemHit(short item) override;
    // text1 followed by text2 in the message item.
    void SetParam(const unsigned char* text1, const unsigned char* text2, const unsigned char* text3,
                  const unsigned char* text4) override;

protected:
    CIdleAlert(short icon, short messageItem);
    short fIcon = 1000;
    short fMessageItem = 2;
};

class CIdleNote : public CIdleAlert {
public:
    CIdleNote();
};

class CIdleCaution2 : public CIdleAlert {
public:
    CIdleCaution2();

protected:
    CIdleCaution2(short messageItem);
};

// Also titles buttons 1 and 2 from text3 and text4 when they are not empty.
class CIdleCaution22 : public CIdleCaution2 {
public:
    CIdleCaution22();
    void SetParam(const unsigned char* text1, const unsigned char* text2, const unsigned char* text3,
                  const unsigned char* text4) override;
};

class CIdleCaution3 : public CIdleCaution2 {
public:
    CIdleCaution3();
};

// Forwards to the marking pen's lift-up stroke panel; its result.
long SetMarkPenLiftUpStroke(OBJ** object);

} // namespace q7n::ui
