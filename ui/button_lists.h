// Drawn button lists: sets of buttons that a window draws itself from prepared images (an off, an
// on and a dimmed look, and a hit region cut from a mask image) instead of platform controls. The
// list follows the mouse over its buttons with push, toggle, radio and hot-area behaviour and
// addresses each button by its ID number (the first from the head with that number).
//
// Two kinds of buttons build their looks differently:
// - CLDBTNode, the illuminated (LED) button: a picture cut into a 3 x 3 grid (columns left end,
//   middle, right end; rows off look, on look, mask) whose ends become round caps and whose
//   middle is stretched to the button's width, tinted with a lamp colour and labelled with the
//   button's name; it can blink through five glow frames.
// - CPicBTNode, the picture button: four looks stacked one above the other (off, on, dimmed,
//   mask) in a picture resource or in a rectangle of the owner's offscreen world.
//
// A missing picture or a world that cannot be made ends a button's set-up early without a report:
// the button then has no looks (drawing shows nothing) and, without a hit region, is never found
// or tracked. Tracking polls the input-state service once a tick on the clock in use, so it runs
// headless and on a fake clock. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/lists/chain.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

// Button type bits; tracking tries them in this order.
enum : SInt16 {
    kBTPush = 0x01,     // on while pressed; reports a release inside
    kBTToggle = 0x02,   // a release inside flips it
    kBTRadio = 0x04,    // a release inside turns it on; a click on one already on reports at once
    kBTHotArea = 0x08,  // a click inside is reported without feedback
    kBTInactive = 0x10, // never tracked
    kBTImageless = 0x20 // never drawn
};

// Button states: 0 off, 1 on, with the flags below.
enum : SInt16 {
    kBTOff = 0,
    kBTOn = 1,
    kBTDimmed = 0x02, // drawn with the dimmed look, not tracked, not found
    kBTHidden = 0x08, // not drawn, not tracked, not found
};

// The picture resources of the toolkit's own buttons: an LED button grid and a picture button's
// four looks.
enum : SInt16 {
    kLEDButtonPicture = 2300,
    kPicButtonPicture = 2310,
};

// The set-up record a button is built from.
struct CBTParam {
    GrafPtr port = nullptr; // port to draw into
    Rect rect{};            // button rectangle
    SInt16 ID = 0;          // button number
    SInt16 type = 0;        // type bits
    SInt16 state = 0;       // initial state
    SInt16 picID = 0;       // picture resource holding the looks
    RGBColor lampColor{};   // tint of an LED button
    char name[256] = {};    // label of an LED button
    SInt16 group = 0;       // radio group of a picture button
    SInt16 pressShift = 0;  // of a picture button
    SInt32 refCon = 0;      // of a picture button
};

class CBTNode : public CNode {
public:
    CBTNode() = default;
    // Releases the looks, the hit and find regions.
    ~CBTNode() override;

    // Copies the look of the state onto the rectangle of the button's port, clipped to the hit
    // region (which is first moved onto the rectangle); nothing while invisible or hidden.
    void Draw();
    // Follows the mouse from the pressed point while the button is held (and, with a hold limit,
    // until that many ticks have passed: the held flag is then set); the button's ID when the
    // press counts as a click of its type, else 0.
    short Tracking(Point p);
    // The plain button has no looks to build.
    void SetUp(CBTParam* /*param*/) {}

    // Whether the point lies in the hit region standing on the button's rectangle.
    bool HitInside(Point p);
    // Moves the hit region onto the rectangle's top-left corner when it stands elsewhere.
    void PlaceHitRegion();

    SInt16 type = 0;
    SInt16 state = 0;
    SInt16 ID = 0;
    SInt16 group = 0;  // radio group; 0 none
    UInt8 visible = 1; // a button with 0 is neither drawn nor tracked
    Rect rect{};       // where the button is drawn
    GrafPtr port = nullptr;
    GWorldPtr srcWorld = nullptr; // the owner's world holding a picture button's looks (not owned)
    GWorldPtr offWorld = nullptr;
    GWorldPtr onWorld = nullptr;
    GWorldPtr dimWorld = nullptr;
    RgnHandle hitRgn = nullptr; // the button's shape
    Rect rgnPos{};              // where the hit region stands; only its top-left is used
    Rect srcRect{};             // the part of srcWorld holding the looks
    char name[256] = {};        // zero-terminated label
    SInt16 pressShift = 0;      // not 0: drawn one pixel lower while pressed
    SInt32 holdLimit = 0;       // ticks; 0 none
    UInt8 held = 0;             // the last tracking ended at the hold limit
    SInt32 refCon = 0;
    UInt8 drawed = 0;            // drawn at least once
    RgnHandle findRgn = nullptr; // when set, replaces the hit region for Find and FindButtons
    UInt8 pressing = 0;          // set only while tracking draws the pressed look

protected:
    // Draws the pressed look.
    void DrawPressed();

private:
    // One round of a tracking loop: false once the button is up or the hold limit has passed;
    // otherwise waits a tick and reads the mouse into p.
    bool TrackStep(Point* p);
    // The push loop: on with a pressed draw while inside, off while outside.
    void TrackPush(Point p);
    UInt32 trackStart_ = 0;
};

// The illuminated button.
class CLDBTNode : public CBTNode {
public:
    static constexpr SInt16 kGlowFrames = 5;

    CLDBTNode() = default;
    // Releases the glow frames too.
    ~CLDBTNode() override;

    // Builds the looks and the hit region from the record's picture, stretched to the rectangle.
    void SetUp(CBTParam* param);
    // Makes the five glow frames: the on look brightened by 1 %, 4 %, 7 %, 10 % and 13 %.
    void SetBlink();
    // One blink step of an on button, at most one per 15 ticks: the frames run 1, 2, 3, 4, 3, 2,
    // 1, 0, 1 ...; with dot set a blue dot marks frames 0 and 1.
    void Blink(unsigned char dot);

    RGBColor lampColor{};
    SInt16 frameCount = 0;
    SInt16 frameIndex = 0;
    SInt16 frameStep = 0;
    UInt32 lastBlink = 0; // ticks
    GWorldPtr glowFrames[kGlowFrames] = {};

private:
    void DisposeGlowFrames();
};

// The picture button.
class CPicBTNode : public CBTNode {
public:
    CPicBTNode() = default;
    ~CPicBTNode() override;

    // Builds the looks and the hit region from the source world's rectangle when one is set, else
    // from the record's picture. A state of exactly 8 starts the button invisible.
    void SetUp(CBTParam* param);
};

// The list of buttons; an ID that no button has makes every operation do nothing and answer 0,
// null or an empty rectangle.
class CBTList : public CChain {
public:
    CBTList() = default;
    ~CBTList() override;

    // Draws every button from the head into the port (each button's own port is set to it for the
    // call and restored afterwards).
    virtual void DrawButtons(GrafPtr port);
    // The first visible, neither dimmed nor hidden button whose find region (else hit region)
    // holds the point; no tracking. 0 when none.
    virtual short Find(Point p);
    // Tracks the first visible button whose find region (else hit region) holds the point, then
    // applies the radio rule for it; what the tracking answered, 0 when no button is there.
    virtual short FindButtons(Point p);
    virtual short GetType(short id);
    // Sets the type and draws the button.
    virtual void SetType(short id, short type);
    // Of the first visible button with the ID: 2 when dimmed, else its state; 0 when none.
    virtual short GetStat(short id);
    // Sets the state, draws the button, then applies the radio rule.
    virtual void SetStat(short id, short state);
    // Visible again, hidden flag cleared, drawn.
    virtual void ShowButton(short id);
    // Invisible and hidden; nothing is erased: the owner redraws what lies beneath.
    virtual void HideButton(short id);
    virtual RgnHandle GetMask(short id);
    // Stores the button's rectangle (empty when there is no such button); the button or null.
    virtual CBTNode* GetRect(short id, Rect* r);
    virtual long GetRefCon(short id);
    virtual void SetRefCon(short id, long refCon);
    // The radio rule: a button that is on (state exactly 1) in a group other than 0 turns every
    // other visible button of its group that is on off, drawing each.
    virtual void OnlyConnect(CBTNode* node);
    virtual unsigned char GetVisible(short id);
    // The button's name buffer; null for an unknown ID.
    virtual char* GetName(short id);
    // Copies a zero-terminated name of at most 255 bytes (cut at a whole character).
    virtual void SetName(short id, char* name);
    // Active clears the dimmed flag, inactive sets it; draws, then applies the radio rule.
    virtual void SetActive(short id, unsigned char active);
    virtual unsigned char GetDrawed(short id);
    // Copies the region into the button's find region (made on first use).
    virtual void SetHitMask(short id, RgnHandle rgn);

    // The first button from the head with the ID; null when none.
    CBTNode* ButtonWithID(short id) const;
};

class CLDBTList : public CBTList {
public:
    CLDBTList() = default;
    ~CLDBTList() override;
};

class CPicBTList : public CBTList {
public:
    CPicBTList() = default;
    explicit CPicBTList(WindowRef window) : window_(window) {}
    ~CPicBTList() override;

    // Makes a picture button, links it at the head, then sets it up; the button.
    CPicBTNode* NewButton(CBTParam* param);
    // The same with its looks taken from that rectangle of the owner's world.
    CPicBTNode* NewButton(CBTParam* param, GrafPtr world, Rect source);
    CPicBTNode* GetButtonNode(short id);
    // The ID of the first visible button from the head whose state is exactly 1; 0 when none.
    short GetConnectItem();
    WindowRef GetWindow() const { return window_; }

private:
    WindowRef window_ = nullptr;
};

} // namespace q7n::ui
