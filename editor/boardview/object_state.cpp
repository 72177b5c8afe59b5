// Object flag utilities and the main window's developer aids.
#include "editor/boardview/object_state.h"

#include <cstdio>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/linear_encoder.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/robot_marker_prefs.h"
#include "model/shell_state.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

// Walks the object lists to save, restore or reset per-object marks, tests turned objects against
// the picture they are drawn from, and offers debugging aids for the main window. The active-cell
// marks are parked in a spare flag bit of the objects themselves, so a push and its pop need the
// same current side. The debug menu leaves its choice in the globals below, while the stopwatch
// shares its two time stamps between start and stop. Text results go out through the board
// display's message line.
SInt16 gDrawMsgDebugItem = 0;
SInt16 gDrawMsgDebugItemSub = 0;
std::uint64_t measurement_uSec = 0;
std::uint64_t measurement_uSec2 = 0;
Rect gPicBounds{};

namespace q7n::boardview {

namespace {

// Items of the debug menu, 1-based.
enum : short {
    // Each value is the position of its text in the semicolon-separated list of
    // SelectDrawMsgDebugItem, so reordering one means reordering the other.
    kDebugItemNone = 1,
    kDebugItemEncoderDiff = 2,
    kDebugItemEncoderOnOff = 3,
    kDebugItemClearScale = 4
};
constexpr SInt32 kEncoderOption = 0x1;
constexpr int kDebugShiftKey = 56, kDebugCommandKey = 55;
// The orange outline of a turned object that leaves its picture.
constexpr RGBColor kOutsideColour{0xBDC0, 0x6000, 0};

void showOnMessageLine(std::string_view text) {
    q7n::model::boardDisplay::drawMsg(text);
}

} // namespace

bool isTurnedObject(OBJ** obj) {
    return (**obj).rollAngle != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != kKindLBADM;
}

// Inactive objects have their saved bit cleared, so marks left from an earlier push cannot come
// back. There is one bit per object, hence pushes do not nest: a second push overwrites the first.
int PushActiveCell() {
    int active = 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if ((**o).flags & kObjFlagActiveCell) {
            (**o).flags |= kObjFlagSavedActiveCell;
            ++active;
        } else {
            (**o).flags &= ~kObjFlagSavedActiveCell;
        }
    }
    return active;
}

// The saved bit is cleared on every object visited, so a second pop without a new push restores
// nothing and returns 0.
int PopActiveCell() {
    int restored = 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if ((**o).flags & kObjFlagSavedActiveCell) {
            (**o).flags |= kObjFlagActiveCell;
            ++restored;
        }
        (**o).flags &= ~kObjFlagSavedActiveCell;
    }
    return restored;
}

void ClearFalseNGCount() {
    // The sides are named one by one because the count must be reset beyond the current side,
    // which is all that the push and pop above walk.
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
        for (OBJ** o = getHeadObjSide(side); o != nullptr; o = obj::next(o))
            obj::set<SInt32>(o, kObjFalseNGCount, 0);
}

bool checkInWorldBounds(OBJ** obj, unsigned char mark, int, int) {
    // A missing object counts as fitting, as does a missing picture world below, so false always
    // means a real turned object whose frame was tested and failed.
    if (!obj || !*obj || !isTurnedObject(obj)) return true;
    GWorldPtr world = ((**obj).flags & kObjFlagZoomed) ? gVDWorld : gWorld;
    if (!world) return true;
    Rect bounds{};
    GetPortBounds(world, &bounds);
    const Rect frame = (**obj).rect;
    if (RectInRect(&frame, &bounds)) return true;
    if (mark) {
        RGBColor colour{};
        // The outline goes into whatever port is current, so its colour and pen are saved first
        // and put back after the 3-pixel frame is drawn.
        PenState pen{};
        GetForeColor(&colour);
        GetPenState(&pen);
        RGBForeColor(&kOutsideColour);
        PenSize(3, 3);
        // The test uses the frame in picture coordinates, but the outline needs the display frame.
        const Rect shown = (**obj).viewRect;
        FrameRect(&shown);
        SetPenState(&pen);
        RGBForeColor(&colour);
    }
    return false;
}

short EditPic(OBJ** obj, short) {
    if (!obj || !*obj) return 0;
    // Read before the editor opens, since the editor may change the kind; it is written back only
    // for an answer of 1.
    const SInt16 before = (**obj).kind;
    const short answer = viewHooks().Open_MaskEdit_Win(obj);
    if (answer == 1 && (before == kKindFLXD || before == kKindThroughHole || before == kKindSCRA))
        (**obj).kind = before;
    return 0;
}

short PELVAR_Safety() {
    return 0;
}

void SelectDrawMsgDebugItem() {
    Point where{};
    GetMouse(&where);
    where.v = short(where.v + 2);
    const PascalString items("is n't shown;encoder diff;EncoderONOFF;Clear scaler");
    // The stored state 0 has no menu position, so it is passed as item 1, the "not shown" entry.
    const short item = doPopUpMenuCheck(where, items.p(),
                                        gDrawMsgDebugItem != 0 ? gDrawMsgDebugItem : short(kDebugItemNone));
    switch (item) {
    case kDebugItemClearScale:
        if (doCaution2NoIdle(PascalString("May I clear scale value?").p(), PascalString().p()) == 1) {
            prefs::write<float>(kPrefLinearScaleX, 1.0f);
            prefs::write<float>(kPrefLinearScaleY, 1.0f);
        }
        break;
    case kDebugItemEncoderOnOff:
        // Without the option bit the switch stays as it is and no message appears.
        if ((prefs::read<SInt32>(kPrefLinearEncoderBits) & kEncoderOption) == 0) break;
        isHasEncoder = isHasEncoder ? 0 : 1;
        showOnMessageLine(isHasEncoder ? "Encoder ON" : "Encoder OFF");
        break;
    case kDebugItemEncoderDiff: {
        const auto& input = input::inputState();
        gDrawMsgDebugItemSub =
            SInt16(input.keyDown(kDebugShiftKey) && input.keyDown(kDebugCommandKey) ? 2 : 0);
        gDrawMsgDebugItem = kDebugItemEncoderDiff;
        break;
    }
    // Item 1 and any answer not handled above turn the debug display off; the scale and encoder
    // switch items leave it unchanged.
    default:
        gDrawMsgDebugItem = 0;
        break;
    }
}

void start_spendtime_measurement() {
    measurement_uSec = time::microseconds();
}

void stop_spendtime_measurement() {
    measurement_uSec2 = time::microseconds();
    // The difference is kept in 32 bits of microseconds, which covers spans up to about 71
    // minutes. Dividing by 1000 shows milliseconds: 1234567 becomes 1234.6.
    const auto spent = std::uint32_t(measurement_uSec2 - measurement_uSec);
    char text[64];
    std::snprintf(text, sizeof text, "spendtime = %0.1f", double(spent) / 1000.0);
    showOnMessageLine(text);
}

void DebugForPicture(PicHandle pic) {
    if (!pic || !*pic || !gMainWin) return;
    const q7n::qd::SavedPort saved;
    SetPort(reinterpret_cast<GrafPtr>(GetWindowPort(gMainWin)));
    gPicBounds = (**pic).picFrame;
    // Shifting by 20 minus each corner keeps the size: a frame from (100, 50) to (300, 200),
    // horizontal first, becomes (20, 20) to (220, 170).
    OffsetRect(&gPicBounds, short(20 - gPicBounds.left), short(20 - gPicBounds.top));
    DrawPicture(pic, &gPicBounds);
    // The wait blocks the caller, so nothing on this thread redraws over the picture during it.
    time::sleepTicks(60);
}

void DebugForCaptue() {
    if (!gVDWorld || !gMainWin) return;
    Rect from{};
    GetPortBounds(gVDWorld, &from);
    const Rect to = currentTvRect();
    // CopyBits scales when the rectangles differ in size, so the whole live frame is fitted to the
    // TV rectangle rather than cropped.
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gVDWorld)),
             reinterpret_cast<const BitMap*>(*GetPortPixMap(GetWindowPort(gMainWin))), &from, &to, srcCopy,
             nullptr);
    time::sleepTicks(120);
}

} // namespace q7n::boardview
