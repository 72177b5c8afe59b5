// The display flow's rules; see the header.
#include "editor/globalview/display_flow.h"

#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_output.h"
#include "imaging/filters/mirror.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::globalview {
namespace {

// Turns preference words, tick counts and menu item numbers into small answers that a caller acts
// on. The display mode and the change counter live in preference words, so a change reads the
// word, alters its part and writes it back. Three parts keep or touch other state: the pop-up pace
// remembers its earliest next time between calls, RestSentGlobal clears global flags, and
// mirrorGVworld flips pixels and records the flip in the view's label word.
constexpr SInt32 kDisplayModeBits = 3;
// The event byte and the stop letter that open a controller line ending the hold.
constexpr unsigned char kEventByte = 0x14;
constexpr unsigned char kStopLetter = 'C';

double& overlayPopUpEarliest() {
    static double t0 = 0.0;
    return t0;
}

} // namespace

SInt32 globalDisplayMode() {
    SInt32 mode = prefs::read<SInt32>(kPrefGlobalDisplayMode) & kDisplayModeBits;
    if (mode == kDisplayUnused) {
        setGlobalDisplayMode(kDisplayGlobalView);
        raiseChangeCounter();
        mode = kDisplayGlobalView;
    }
    return mode;
}

void setGlobalDisplayMode(SInt32 mode) {
    const SInt32 word = prefs::read<SInt32>(kPrefGlobalDisplayMode);
    // Both masks matter: the first keeps the word's other bits, the second stops a mode above 3
    // from spilling into them. A word of 0x16 given mode 1 becomes 0x15.
    prefs::write<SInt32>(kPrefGlobalDisplayMode, (word & ~kDisplayModeBits) | (mode & kDisplayModeBits));
}

void raiseChangeCounter() {
    prefs::write<SInt32>(kPrefChangeCounter, prefs::read<SInt32>(kPrefChangeCounter) + 1);
}

HoldPlan planHold(long noErase, UInt32 workTicks, long loaderType) {
    HoldPlan plan;
    plan.shortCut = workTicks < kHoldMinimumWorkTicks;
    // The short cut beats the no-erase setting: with noErase 2, 119 ticks of work give no hold and
    // 120 give one.
    plan.hold = noErase == kNoEraseHold && !plan.shortCut;
    plan.loader = plan.hold && loaderType != 0;
    return plan;
}

HoldLine holdLineKind(long waiting) {
    if (waiting <= 0) return HoldLine::None;
    return waiting == 1 ? HoldLine::LoneByte : HoldLine::Line;
}

bool endsHold(const char* line) {
    // The second byte is read only after the first matched a non-zero value, so an empty line is
    // not read past its terminator.
    return line != nullptr && static_cast<unsigned char>(line[0]) == kEventByte &&
           static_cast<unsigned char>(line[1]) == kStopLetter;
}

bool lanKeyDue(bool linkOn, bool connected, UInt32 now, UInt32 lastPoll) {
    // Unsigned subtraction stays right when the tick count wraps: now 0x2D and lastPoll 0xFFFFFFF0
    // differ by 61, so the key is due.
    return linkOn && connected && now - lastPoll >= kHoldLanPollTicks;
}

bool runHoldOver(bool running, UInt32 now, UInt32 started) {
    return running && now - started > kHoldRunTicks;
}

bool overlayPopUpDue(double now) {
    double& t0 = overlayPopUpEarliest();
    const bool due = now > t0;
    // A refused press also pushes the time on. After a pop-up at 1.00, a press at 1.05 moves the
    // limit to 1.15, so one at 1.12 is refused too.
    t0 = now + kOverlayPopUpPause;
    return due;
}

void resetOverlayPopUpPace() {
    overlayPopUpEarliest() = 0.0;
}

void RestSentGlobal(long which) {
    switch (which) {
    case 0:
        sentGlobalPictureA = 0;
        break;
    case 1:
        sentGlobalPictureB = 0;
        break;
    case 2:
        sentGlobalPictureA = sentGlobalPictureB = 0;
        break;
    default:
        break;
    }
}

ResultModeChoice resultModeChoice(short entry, SInt32 mode) {
    ResultModeChoice c;
    c.mode = mode;
    switch (entry) {
    case 1:
        c.mode = kDisplayGlobalView;
        break;
    case 2:
        c.mode = kDisplayNGList;
        break;
    case 3:
        c.mode = kDisplayWorldList;
        c.openOverlay = true;
        break;
    case 5:
        c.runSettings = true;
        break;
    default:
        break;
    }
    // Taken from the final mode, so entry 5 with mode 1 asks for the settings and a reopening
    // together.
    c.reopen = c.mode != kDisplayGlobalView;
    return c;
}

NoEraseChoice noEraseChoice(int box, bool turnedOn, bool controlCommand, long stored) {
    NoEraseChoice c{box, box == 0 ? 0L : 1L};
    if (controlCommand) {
        if ((turnedOn && stored == 0) || box == -1) {
            c.box = -1;
            c.value = kNoEraseHold;
        }
    } else {
        // Without the keys the box has two states only, and a click that lands on mixed counts as
        // off.
        if (box == -1) c.box = 0;
        c.value = c.box != 0 ? 1 : 0;
    }
    return c;
}

InfoMenuState infoMenuState(UInt32 labelFlags, UInt32 wantedMirror, bool option, bool firstVariant) {
    InfoMenuState s;
    s.alternateFirst = option || firstVariant;
    for (short item = 1; item <= 8; ++item) s.ticked[item - 1] = (labelFlags >> (item - 1)) & 1;
    for (short item = 9; item <= kInfoMenuItems; ++item)
        s.ticked[item - 1] = (wantedMirror & UInt32(item - 9)) != 0;
    return s;
}

UInt32 toggleLabel(UInt32 labelFlags, short item) {
    if (item < 1 || item > 8) return labelFlags;
    const UInt32 bit = UInt32(1) << (item - 1);
    labelFlags ^= bit;
    // The exclusion acts only when a bit goes on: 0x08 with item 3 becomes 0x04, while switching
    // item 3 off leaves bit 3 alone.
    if (labelFlags & bit) {
        if (item == 3) labelFlags &= ~UInt32(1u << 3);
        if (item == 4) labelFlags &= ~UInt32(1u << 2);
    }
    return labelFlags;
}

void mirrorGVworld(GlobalView* v) {
    GWorldPtr world = v ? gvWorldOf(v->world) : nullptr;
    if (world == nullptr) return;
    const UInt32 wanted = prefs::read<UInt32>(kPrefWantedMirror);
    constexpr UInt32 kFlippedVertically = 0x10000, kFlippedHorizontally = 0x20000;
    // Flips only on a difference and toggles the record's bit with the pixels, so a repeated call
    // changes nothing.
    if (((wanted & 1) != 0) != ((v->labelFlags & kFlippedVertically) != 0)) {
        reversVertical(GetGWorldPixMap(world), &v->viewRect);
        v->labelFlags ^= kFlippedVertically;
        upeddata = 1;
    }
    if (((wanted & 2) != 0) != ((v->labelFlags & kFlippedHorizontally) != 0)) {
        reversHorizontal(GetGWorldPixMap(world), &v->viewRect);
        v->labelFlags ^= kFlippedHorizontally;
        upeddata = 1;
    }
}

bool menusHiddenFor(long userLevel) {
    return userLevel == 1;
}

PastChoice pastChoice(short s, short count) {
    PastChoice c;
    if (s == 1) c.action = PastAction::ClearCounters;
    if (s == 2) c.action = PastAction::ClearResults;
    if (s > kPastFixedItems && s == count) c.action = PastAction::Setting;
    // Items after the fixed ones count back from the newest: in a menu of 9, item 4 gives 0 and
    // item 6 gives -2.
    if (s > kPastFixedItems && s < count) {
        c.action = PastAction::ShowBoard;
        c.pastIndex = kPastFixedItems + 1 - s;
    }
    return c;
}

std::string pastBoardTitle(long ng, long boards, long pastIndex) {
    char text[96];
    // pastIndex is zero or negative here: 3 NG, 12 boards and index -2 read "NG 3 ( 10/12 )".
    std::snprintf(text, sizeof text, "NG %ld ( %ld/%ld )", ng, boards + pastIndex, boards);
    return text;
}

} // namespace q7n::globalview
