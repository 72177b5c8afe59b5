/*
 * Moves the up-down camera's Z axis and the back-up plate. The Z functions decide in a fixed
 * order: without a type-3 camera they return at once, a Z axis on the extra-axis unit is driven
 * directly, and only otherwise does a loader frame go out. Origin return, position and version
 * queries run that frame under TemporaryInlineType, while the plate functions test bits of the
 * real in-line type. The waiting variants write their frame first and then wait for "_".
 */
#include "machine/loader_sequencer.h"

#include <cstdio>

#include "machine/extra_axis_unit.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_hooks.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr long kZAxisWaitTicks = 600;
constexpr long kPlateWaitTicks = 180;
constexpr SInt32 kHasBackUpPlate = 0x002;
constexpr SInt32 kUpDownCamOnPlate = 0x800;

bool hasContinuousZ() {
    return q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get().getHasUpDownCam() == 3;
}

CAxis* unitZAxis() {
    return ePI04M_HasAxis(kExtraAxisKindZ);
}

// The unit's origin return: only an ended return counts (its time-out answers 255).
bool unitOrigin(CAxis& axis) {
    return axis.Origin(10.0) == 1;
}

void sendPrintf(const char* format, long value) {
    // The format must take exactly one long; a longer word would be cut to 63 characters.
    char word[64];
    std::snprintf(word, sizeof word, format, value);
    sendVelkoraInlineFrame(word);
}

// The in-line type 1 for one command on a machine without in-line loader, put back at the end.
class TemporaryInlineType {
public:
    TemporaryInlineType() : saved_(GetVelkoraInlineType()) {
        // Only bit 0 decides: type 3 stays as it is, while type 2 becomes 1 and the destructor
        // puts 2 back.
        if ((saved_ & 1) == 0) SetVelkoraInlineType(1);
    }
    ~TemporaryInlineType() {
        if ((saved_ & 1) == 0) SetVelkoraInlineType(saved_);
    }
    TemporaryInlineType(const TemporaryInlineType&) = delete;
    TemporaryInlineType& operator=(const TemporaryInlineType&) = delete;

private:
    long saved_;
};

} // namespace

unsigned char WaitMoveZAxisCommand() {
    return WaitVelkoraInlineCommand("_", kZAxisWaitTicks);
}

unsigned char moveZAxis(long position, bool absolute) {
    if (!hasContinuousZ()) return 1;
    if (CAxis* axis = unitZAxis()) return absolute ? axis->Aptp(int(position)) : axis->Iptp(int(position));
    // Only the absolute frame is held at 0 or above: -50 goes out as HA0, but as a relative step
    // it stays HI-50.
    if (absolute)
        sendPrintf("HA%ld", position < 0 ? 0 : position);
    else
        sendPrintf("HI%ld", position);
    return WaitMoveZAxisCommand();
}

bool moveZAxisOrigin() {
    if (!hasContinuousZ()) return true;
    if (CAxis* axis = unitZAxis()) return unitOrigin(*axis);
    TemporaryInlineType temporary;
    sendVelkoraInlineFrame("HZ");
    return true;
}

bool moveZAxisOriginWait() {
    if (!hasContinuousZ()) return false;
    if (CAxis* axis = unitZAxis()) return unitOrigin(*axis);
    // Lives until the function returns, so the wait below still runs with the temporary type; the
    // real one comes back after it.
    TemporaryInlineType temporary;
    sendVelkoraInlineFrame("HZ");
    return WaitMoveZAxisCommand() != 0;
}

short setZAxisZeroPosition(unsigned long zero) {
    if (!hasContinuousZ()) return 1;
    if (CAxis* axis = unitZAxis()) {
        axis->setZeroPoint(int(zero));
        return 1;
    }
    sendPrintf("HS1=%ld", long(zero));
    return 1;
}

long getZAxisRelativePosition() {
    if (!hasContinuousZ()) return 0;
    if (CAxis* axis = unitZAxis()) return axis->currentPosition(0);
    short value = 0;
    {
        TemporaryInlineType temporary;
        value = GetVelkoraInlineNum("HI");
    }
    return value < 0 ? 0 : value;
}

void getSequensorVersion() {
    if (!hasContinuousZ()) return;
    TemporaryInlineType temporary;
    GetVelkoraInlineStr("VERZ");
    ClearVelkoraInlineStr();
}

unsigned char WaitMoveBackUpPlateCommand() {
    return WaitVelkoraInlineCommand("_", kPlateWaitTicks);
}

short moveBackUpPlateNoWait(long position) {
    // Comes before the plate test, so a direct call sets the camera position to 0 even without a
    // plate; moveBackUpPlate tests first and then leaves it alone.
    q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get().setPosUpDownCam(0);
    if ((GetVelkoraInlineType() & kHasBackUpPlate) == 0) return 1;
    long sent = position + long(q7n::prefs::read<SInt32>(1322));
    // With the default pin height 4200, position -160 goes out as LB4040, while -5000 sums to -800
    // and goes out as LB1.
    if (sent < 1) sent = 1;
    sendPrintf("LB%ld", sent);
    return 1;
}

bool moveBackUpPlate(long position) {
    if ((GetVelkoraInlineType() & kHasBackUpPlate) == 0) return true;
    moveBackUpPlateNoWait(position);
    return WaitMoveBackUpPlateCommand() != 0;
}

// On a type-3 camera the height is a relative Z step; otherwise it goes out as given, without the
// pin height that moveBackUpPlateNoWait adds.
unsigned char moveBackUpPlate2(long height) {
    if (hasContinuousZ()) return moveZAxis(height, false);
    if ((GetVelkoraInlineType() & kUpDownCamOnPlate) == 0) return 1;
    sendPrintf("BP%ld", height);
    return WaitMoveBackUpPlateCommand();
}

bool moveBackUpPlateOrigin() {
    if ((GetVelkoraInlineType() & kHasBackUpPlate) == 0) return false;
    sendVelkoraInlineFrame("LBZ");
    return true;
}

void drawInlinePassMode(GrafPtr port, const unsigned char* text) {
    if (port == nullptr || text == nullptr) return;
    const q7n::qd::SavedPort saved(port);
    const short size = GetPortTextSize(port);
    const short font = GetPortTextFont(port);
    // Size and font must be set before StringWidth measures the text, or the banner would be
    // centred by the wrong width.
    TextSize(72);
    if (getInternational() == 0) TextFont(20);
    Rect bounds;
    GetPortBounds(port, &bounds);
    Rect r = {0, 0, 78, StringWidth(text)};
    centerRectRect(&bounds, &r);
    MoveTo(r.left, short(bounds.bottom - 24));
    const RGBColor green = {0, 0xFFFF, 0};
    const RGBColor black = {0, 0, 0};
    RGBForeColor(&green);
    DrawString(text);
    RGBForeColor(&black);
    TextSize(size);
    TextFont(font);
}

void InitVelkoraInlineParam() {
    struct Default {
        std::size_t offset;
        SInt32 value;
    };
    static constexpr Default kDefaults[] = {
        {1262, 15000}, {1266, 0},    {1270, -50},   {1274, 500},   {1278, 200}, {1282, 0},
        {1286, 0},     {1290, 3},    {1294, 0},     {1298, 10000}, {1302, 0},   {1306, 2000},
        {1310, 0},     {1314, -160}, {1318, -3000}, {1322, 4200},  {706, 1},
    };
    // Overwrites whatever the fields held, so settings made by the operator are lost.
    for (const Default& d : kDefaults) q7n::prefs::write<SInt32>(d.offset, d.value);
}

short editInlineExtra(bool flag) {
    return q7n::machine::loaderPanelHooks().Open_InLineOption(flag);
}
