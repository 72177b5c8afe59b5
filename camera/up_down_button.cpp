// The up-down camera's button, height menu, plate rise input and block height check.
//
// The menu is built as a plain list of item texts; its layout rules (which heights, in which
// order, which one is pre-selected) live in buildHeightMenu so that the choice code only reads
// positions back. Heights chosen from a menu are read back from their texts, as the operator saw
// them.
#include "camera/up_down_button.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "camera/up_down_cam.h"
#include "camera/z_scale.h"
#include "camera/z_windows_port.h"
#include "machine/controller_errors.h"
#include "machine/doors_signals.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::camera::UpDownButtonHooks)

Rect gRectUpDownCam = {0, 0, 0, 0};
Boolean gPosUpDownCam_InButton = false;

namespace {

// On a board object, bit 21 of the flag word marks it as lying in the field of view under the
// camera (the pack records use the same bit for their own mark).
constexpr UInt32 kUdButtonInView = kObjFlagPackGeometryMark;
constexpr SInt16 kUdButtonPutPosition = 4;
constexpr UInt32 kUdButtonHoldTicks = 30;
constexpr std::size_t kUdButtonMaxHeights = 20;
constexpr short kUdButtonMenuOffset = 8;
constexpr double kUdButtonPlateMin = 0.01;

const char* const kUdButtonNew = "NEW";
const char* const kUdButtonNewOrModify = "NEW or Modify";
const char* const kUdButtonSeparator = "-";
const char* const kUdButtonStandard = "Customize standard";

// The outline of the button on a grid 8 wide and 5 high: a bar with two double-headed arrows.
struct UdButtonPoint {
    float x, y;
};
UdButtonPoint gUdButtonShape[] = {
    {0, 3},   {1.5, 3}, {1.5, 4}, {1, 4},   {2, 5}, {3, 4}, {2.5, 4}, {2.5, 3}, {5.5, 3}, {5.5, 4}, {5, 4},
    {6, 5},   {7, 4},   {6.5, 4}, {6.5, 3}, {8, 3}, {8, 2}, {6.5, 2}, {6.5, 1}, {7, 1},   {6, 0},   {5, 1},
    {5.5, 1}, {5.5, 2}, {2.5, 2}, {2.5, 1}, {3, 1}, {2, 0}, {1, 1},   {1.5, 1}, {1.5, 2}, {0, 2},   {0, 3},
};
static_assert(sizeof gUdButtonShape / sizeof gUdButtonShape[0] == 33);
bool gUdButtonShapeThinned = false;

// The bar is drawn thinner than the grid gives it; the table is adjusted once, at the first
// drawing.
void udButtonThinShape() {
    if (gUdButtonShapeThinned) return;
    gUdButtonShapeThinned = true;
    for (UdButtonPoint& p : gUdButtonShape) {
        if (p.y == 3)
            p.y = 2.8f;
        else if (p.y == 2)
            p.y = 2.2f;
    }
}

template <class F> void udButtonEachObj(F&& f) {
    for (OBJ** o = getHeadObj(); o != nullptr; o = q7n::obj::next(o))
        if (!f(o)) return;
}

bool udButtonInView(OBJ** o) {
    return ((**o).flags & kUdButtonInView) != 0;
}

// The mouse as a global point, moved 8 pixels right: where the menus of the button open.
Point udButtonMenuPoint() {
    auto& input = q7n::input::inputState();
    input.poll();
    Point at = input.mouse();
    at.h = short(at.h + kUdButtonMenuOffset);
    return at;
}

short udButtonPopUp(const std::vector<std::string>& items, short current) {
    return q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().popUpTextMenu(items, udButtonMenuPoint(), current,
                                                                         false);
}

std::string udButtonMillimetres(const char* format, long height) {
    char text[32];
    std::snprintf(text, sizeof text, format, double(height) / 100.0);
    return text;
}

// A menu text read back as millimetres, to the nearest 0.01 mm.
long udButtonTextToHeight(const std::string& text) {
    return std::lround(std::atof(text.c_str()) * 100.0);
}

// Gives the objects in the field of view and those of the block (0: none) the height.
bool udButtonApplyHeight(long height, short block) {
    bool changed = false;
    udButtonEachObj([&](OBJ** o) {
        if (udButtonInView(o) || (block != 0 && (**o).blockNo == block)) {
            if ((**o).zMovePoint != height) changed = true;
            (**o).zMovePoint = SInt32(height);
        }
        return true;
    });
    if (changed) ++upeddata;
    return changed;
}

// The standard height of the side becomes s; every object keeps its place above the board by
// moving its height by the difference, within the axis's reach counted from the new standard.
void udButtonShiftStandard(long s) {
    const long old = getSideStandardHeight(gSide);
    setSideStandardHeight(gSide, SInt16(s));
    const long zero = getZeroPointUpDownCam();
    const long low = zero - getStrokeUpDownCam() - s;
    const long high = zero - s;
    bool changed = false;
    udButtonEachObj([&](OBJ** o) {
        const long h = std::clamp((**o).zMovePoint + (old - s), low, high);
        if (h != (**o).zMovePoint) changed = true;
        (**o).zMovePoint = SInt32(h);
        return true;
    });
    if (changed || old != s) ++upeddata;
}

// One answer of the Z axis panel: whether a value was confirmed, in which mode.
struct UdButtonPanelAnswer {
    bool confirmed = false;
    bool standard = false;
    long value = 0;
};

// The Z axis panel for a height: its reply 4 opens the movement-limit window and counts as
// cancelled; its reply 3 opens it once more in standard mode.
UdButtonPanelAnswer udButtonAskPanel(long height, bool standard) {
    auto& port = q7n::camera::zWindowsPort();
    long result = q7n::camera::kNoMovePoint;
    short reply = port.NewMovePointZ_Block(height, standard ? 1 : 0, &result);
    if (reply == 3 && !standard) {
        standard = true;
        result = q7n::camera::kNoMovePoint;
        reply = port.NewMovePointZ_Block(height, 1, &result);
    }
    if (reply == 4) {
        port.setZAxisMoveLimit(1);
        return {};
    }
    if (reply != 1 || result == q7n::camera::kNoMovePoint) return {};
    return {true, standard, result};
}

// The menu's items and which one is pre-selected (0 none).
struct UdButtonMenu {
    std::vector<std::string> items;
    short current = 0;
};

UdButtonMenu udButtonBuildMenu(std::vector<long> heights, long count, long cur, bool showAlways) {
    std::sort(heights.begin(), heights.end(), [](long a, long b) { return a > b; });
    // The distinct heights, largest first, up to the first zero, at most 20.
    std::vector<long> listed;
    for (long h : heights) {
        if (h == 0) break;
        if (!listed.empty() && listed.back() == h) continue;
        if (listed.size() == kUdButtonMaxHeights) break;
        listed.push_back(h);
    }
    UdButtonMenu menu;
    menu.items.push_back(showAlways && count >= 2 ? kUdButtonNewOrModify : kUdButtonNew);
    if (count > 0 && !listed.empty()) menu.items.push_back(kUdButtonSeparator);
    // The current height comes first after the separator and is pre-selected; it is not listed a
    // second time among the others.
    if (cur != 0) {
        if (listed.empty()) menu.items.push_back(kUdButtonSeparator);
        menu.items.push_back(udButtonMillimetres(" %0.1f", cur));
        menu.current = short(menu.items.size());
    }
    for (long h : listed)
        if (h != cur) menu.items.push_back(udButtonMillimetres(" %0.1f", h));
    menu.items.push_back(kUdButtonSeparator);
    menu.items.push_back(kUdButtonStandard);
    return menu;
}

void udButtonAskPlateRise(long type) {
    char initial[32];
    std::snprintf(initial, sizeof initial, "%0.2f", double(q7n::prefs::read<SInt32>(kPrefPlateRise)) / 100.0);
    const std::string typed =
        q7n::camera::upDownButtonHooks().inputStringWithText("With the plate rise distance, mm", initial);
    // No answer (the panel was cancelled or is missing) keeps the distance.
    if (typed.empty()) return;
    q7n::camera::setPlateRiseDistance(std::atof(typed.c_str()), type);
}

// The stop condition of the controller that keeps the Z axis from moving at the put position:
// 16 emergency stop, 17 safety stop, 18 safety area sensor, 0 none.
short udButtonPutPositionStop() {
    if (isEmergencyStopFromSerial()) return 16;
    if (isSafetyStopFromSerial()) return 17;
    if (isSafetyAreaSensorOn()) return 18;
    return 0;
}

void udButtonMoveTo(long height) {
    if (height != q7n::camera::kNoMovePoint) moveUpDownCam2(height, 0);
}

} // namespace

namespace q7n::camera {

UpDownButtonHooks& upDownButtonHooks() {
    return hooks::Hooks<UpDownButtonHooks>::get();
}

bool setPlateRiseDistance(double millimetres, long liftType) {
    const double limit = liftType == 2 ? 50.0 : 30.0;
    const double v = std::max(millimetres, kUdButtonPlateMin);
    if (v > limit) {
        char text[96];
        std::snprintf(text, sizeof text, "%0.2fmm is Up-length over! ( %0.2f to %0.2f )", v,
                      kUdButtonPlateMin, limit);
        myAlert(text);
        return false;
    }
    prefs::write<SInt32>(kPrefPlateRise, SInt32(std::lround(v * 100.0)));
    return true;
}

bool upDownCamTextIsSpecial(const char* text) {
    return text != nullptr && std::string_view(text).find("is a special block.") != std::string_view::npos;
}

short upDownCamBlockOfText(const char* text) {
    if (!text) return -1;
    for (const char* p = text; *p; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p))) return short(std::strtol(p, nullptr, 10));
    return -1;
}

bool upDownCamCheckBoxEnabled() {
    return getHasUpDownCam() != 0 && existZFocusStamp() == 0;
}

bool upDownCamOkEnabled() {
    return getHasUpDownCam() != 0;
}

short applyUpDownCamReply(short reply, const char* text, bool special, bool didOptimizeManually) {
    if (reply == 3) {
        const short block = upDownCamBlockOfText(text);
        udButtonEachObj([&](OBJ** o) {
            if ((**o).blockNo != block) return true;
            (**o).blockFlags = special ? SInt16((**o).blockFlags | kObjBlockSpecial)
                                       : SInt16((**o).blockFlags & ~kObjBlockSpecial);
            return true;
        });
        if (special) checkMovePointZinBlock(block);
    }
    if (reply == 2 && didOptimizeManually) reply = 4;
    return reply;
}

void resetUpDownButtonForTest() {
    gRectUpDownCam = Rect{0, 0, 0, 0};
    gPosUpDownCam_InButton = false;
}

} // namespace q7n::camera

void drawUpDownCamButton(CGrafPtr port) {
    if (port == nullptr || getHasUpDownCam() == 0) return;
    Rect bounds{};
    GetPortBounds(port, &bounds);
    const float portWidth = float(bounds.right - bounds.left);
    const float portHeight = float(bounds.bottom - bounds.top);
    const CGRect r = CGRectMake(portWidth - 34, portHeight - 42, 32, 20);
    gRectUpDownCam = Rect{short(bounds.top + 22), short(bounds.right - 34), short(bounds.top + 42),
                          short(bounds.right - 2)};

    udButtonThinShape();
    CGContextRef c = nullptr;
    if (QDCreateCGContextForPort(port, &c) != noErr || c == nullptr) return;
    CGContextSaveGState(c);
    const float alpha = gPosUpDownCam_InButton ? 1.0f : 0.6f;
    if (!checkMovableZAxisAtRealPos())
        CGContextSetRGBFillColor(c, 0.5f, 0.5f, 0.5f, alpha);
    else if (getPosUpDownCam() != 0)
        CGContextSetRGBFillColor(c, 1.0f, 0.5f, 0.5f, alpha);
    else
        CGContextSetRGBFillColor(c, 0.5f, 0.5f, 1.0f, alpha);
    CGContextSetRGBStrokeColor(c, 1.0f, 1.0f, 1.0f, 0.3f);
    CGContextSetLineWidth(c, 1);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetShadow(c, CGSize{2, -2}, 3);

    const float w = r.size.width, h = r.size.height;
    CGContextBeginPath(c);
    bool first = true;
    for (const UdButtonPoint& p : gUdButtonShape) {
        const float x = r.origin.x + p.x * w / 8, y = r.origin.y + p.y * h / 5;
        if (first)
            CGContextMoveToPoint(c, x, y);
        else
            CGContextAddLineToPoint(c, x, y);
        first = false;
    }
    CGContextClosePath(c);
    CGContextDrawPath(c, gPosUpDownCam_InButton ? kCGPathFillStroke : kCGPathFill);
    CGContextRestoreGState(c);

    const float midX = r.origin.x + w / 2, midY = r.origin.y + h / 2;
    q7n::cg::TextStyle style;
    style.size = 9;
    style.rgba[0] = style.rgba[1] = style.rgba[2] = style.rgba[3] = 1;
    const long height = getCurrentMovePointZ();
    if (height != 0)
        q7n::cg::drawText(c, udButtonMillimetres("%0.1f", height), CGPoint{midX - 9, midY}, style);
    if (getHasUpDownCam() == 3 && q7n::camera::boardHeightOption()) {
        const long surface = q7n::prefs::read<SInt32>(kPrefBoardHeight) + getSideStandardHeight(gSide) + 160;
        q7n::cg::drawText(c, udButtonMillimetres("%0.1f", surface), CGPoint{midX - 9, midY - 9}, style);
    }
    CGContextRelease(c);
}

bool mouseUpDownCamButton(Point point) {
    if (getHasUpDownCam() == 0) {
        gPosUpDownCam_InButton = false;
        return false;
    }
    gPosUpDownCam_InButton = PtInRect(point, &gRectUpDownCam);
    return gPosUpDownCam_InButton;
}

void swicthUpDownCam() {
    const long type = getHasUpDownCam();
    if (type == 0 || !checkMovableZAxisAtRealPos()) return;
    if (type == 3) {
        if (needGotoOrigin) {
            doSDXError(4, "4");
            return;
        }
        if (gMyPosition == kUdButtonPutPosition) {
            if (const short code = udButtonPutPositionStop()) {
                const std::string text = std::to_string(code);
                const short ret = doSDXError(code, text.c_str());
                needGotoOrigin = 0;
                DebugPrintfWithTime("[HomePosition] z-axis can't be moved ret:%d code:%d", int(ret),
                                    int(code));
                return;
            }
        }
        // Held down for half a second: the menu that lets a listed height be edited.
        const UInt32 start = q7n::time::ticks();
        while (Button85()) {
            if (q7n::time::ticks() - start > kUdButtonHoldTicks) {
                udButtonMoveTo(choiceMovePointZ(1));
                return;
            }
            q7n::time::sleepTicks(1);
        }
    }
    if (getPosUpDownCam() != 0) {
        moveUpDownCam2(0, 0);
        return;
    }
    const bool option = checkKey(kKeyMaskOption) != 0;
    if (type == 1 || type == 2) {
        if (option)
            udButtonAskPlateRise(type);
        else
            moveUpDownCam2(1, 0);
        return;
    }
    udButtonMoveTo(choiceMovePointZ(option ? 1 : 0));
}

long choiceMovePointZ(long showAlways) {
    long cur = getCurrentMovePointZ();
    const long count = countObjNoHidden(short(gSide));
    std::vector<long> heights;
    heights.reserve(std::size_t(std::max(count, 0L)));
    short block = 0;
    bool sawInView = false;
    udButtonEachObj([&](OBJ** o) {
        if (udButtonInView(o)) {
            sawInView = true;
            cur = (**o).zMovePoint;
            if (block == 0) block = (**o).blockNo;
        }
        if (!q7n::obj::isHidden(o) && (**o).zMovePoint != 0) {
            heights.push_back((**o).zMovePoint);
            if (long(heights.size()) >= count) return false;
        }
        return true;
    });
    if (showAlways == 0 && sawInView && cur != 0) return cur;

    const UdButtonMenu menu = udButtonBuildMenu(heights, count, cur, showAlways != 0);
    const short chosen = udButtonPopUp(menu.items, menu.current);
    if (chosen < 1 || chosen > short(menu.items.size())) return cur;
    const std::string& item = menu.items[std::size_t(chosen - 1)];
    if (item == kUdButtonSeparator) return cur;

    if (chosen == 1 || item == kUdButtonStandard) {
        const UdButtonPanelAnswer a = udButtonAskPanel(cur, item == kUdButtonStandard);
        if (!a.confirmed) return cur;
        if (a.standard) {
            udButtonShiftStandard(a.value);
            return 0;
        }
        udButtonApplyHeight(a.value, block);
        return a.value;
    }

    // A listed height, as the operator read it.
    const long v = udButtonTextToHeight(item);
    if (v == 0) return cur;
    long n = v;
    if (showAlways != 0) {
        const UdButtonPanelAnswer a = udButtonAskPanel(v, false);
        if (!a.confirmed) return cur;
        n = a.value;
    }
    udButtonApplyHeight(n, block);
    return n;
}

long checkMovePointZinBlock(short block) {
    if (getHasUpDownCam() < 3) return 1;
    const long count = countObjNoHidden(short(gSide));
    if (count == 0) return 1;
    std::vector<long> heights;
    long without = 0;
    udButtonEachObj([&](OBJ** o) {
        if ((**o).blockNo != block) return true;
        if ((**o).zMovePoint == 0)
            ++without;
        else if (long(heights.size()) < count)
            heights.push_back((**o).zMovePoint);
        return true;
    });
    std::sort(heights.begin(), heights.end(), [](long a, long b) { return a > b; });
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    if (without == 0 && heights.size() == 1) return 1;

    long chosen = 0;
    bool haveChoice = false;
    if (heights.empty()) {
        myAlert("Not include height data");
    } else if (myAlert("Height data are mixed", "OK", "Choose a candidate", nullptr) == 0) {
        std::vector<std::string> items;
        for (long h : heights) items.push_back(udButtonMillimetres("%0.2f", h));
        const short item = udButtonPopUp(items, 0);
        if (item >= 1 && item <= short(items.size())) {
            // The shown text holds the height exactly; rounding keeps it (2.53 x 100 is just
            // below 253 in binary).
            chosen = udButtonTextToHeight(items[std::size_t(item - 1)]);
            haveChoice = true;
        }
    }
    bool changed = false;
    udButtonEachObj([&](OBJ** o) {
        if ((**o).blockNo != block) return true;
        if (haveChoice) {
            if ((**o).zMovePoint != chosen) changed = true;
            (**o).zMovePoint = SInt32(chosen);
        } else {
            (**o).blockFlags = SInt16((**o).blockFlags & ~kObjBlockSpecial);
        }
        return true;
    });
    if (changed) ++upeddata;
    return 0;
}
