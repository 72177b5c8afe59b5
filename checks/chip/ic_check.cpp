// The IC check entry and its judgement. Invariants:
//  - the object's bounding and second rectangles are its own again when the entry returns: the
//    found place lives in them only while the check image (and the recorded images) are cut;
//  - the judgement resets the NG code and bit first; of several NG conditions the code of the last
//    step stays, while each condition fills its own message slot, only while that slot is empty;
//  - a stored result (attachment 102) is replaced by every run with a result and removed by a run
//    without one; it is read only through unihandle2Array, so a result that does not decode is
//    absent.
#include "checks/chip/ic_check.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/chip/ic_body.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/object_picture_worlds.h"
#include "checks/matching/picture_search.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/formats/argb_images.h"
#include "imaging/pixels/pixels.h"
#include "inspection/angle_world.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/ng_pictures.h"
#include "inspection/view_zoom.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/view_ports.h"
#include "platform/system/text_encoding.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

namespace {

using q7n::chip::OwnedVimage;

// The resolution the position search runs at.
constexpr long kIccFindResolution = -8;
// How long mode 2 shows the found place.
constexpr long kIccFoundTicks = 30;
// The lighting kinds recorded into the IC type store.
constexpr int kIccLightingKinds = 6;

struct IccCode {
    SInt16 code;
    const char* key;
};
constexpr IccCode kIccNoRecognition{kICNGCannotRecognize, "Cannot recognize an IC"};
constexpr IccCode kIccNoParameter{kICNGNoParameter, "There is not a parameter for ICs"};
constexpr IccCode kIccLeadNG{kICNGLead, "IC Lead NG."};
constexpr IccCode kIccCountNG{kICNGLeadCount, "The number of leads is different."};
constexpr IccCode kIccGapNG{kICNGGap, "IC Gap NG."};
constexpr IccCode kIccBodyNG{kICNGBodyTrap, "IC body trap NG"};
constexpr IccCode kIccBalanceNG{kICNGLeadBalance, "IC lead balance NG."};

bool iccEmptyRect(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

// The NG code and bit, with the message in the result table's slot filled only while it is empty.
void iccNG(OBJ** obj, const IccCode& c) {
    (**obj).ngCode = c.code;
    (**obj).flags |= kObjFlagNG;
    const int slot = c.code - 100;
    if (getUniInspectionResultMessage(slot)[0] != 0) return;
    char text[1024] = {};
    GetCStringsByKey(c.key, text);
    setUniInspectionResultMessage(slot, text);
}

} // namespace

Rect q7n::chip::icFoundRect(OBJ** obj, GWorldPtr world) {
    Rect found = (**obj).rect;
    if (!world || (**obj).picNum <= 0 || (**obj).searchMargins == 0) return found;
    q7n::matching::ObjectPictureWorlds pictures(obj, found, 32);
    if (pictures.count() == 0) return found;
    GWorldPtr turned = (**obj).rollAngle != 0 ? ForAngleWorld(obj, world, 0, 0) : nullptr;
    std::vector<Point> offsets(std::size_t(pictures.count()), Point{0, 0});
    short best = pictures.count();
    short angle = 0;
    Rect r = found;
    FindObjNew(obj, turned ? turned : world, pictures.list(), offsets.data(), &best, &r, kIccFindResolution,
               &angle);
    if (turned) DisposeGWorld(turned);
    if (best >= 0 && best < pictures.count()) {
        const Point off = offsets[std::size_t(best)];
        OffsetRect(&found, off.h, off.v);
    }
    return found;
}

namespace {

// The analysis display: the found rectangle framed in red on the main window for half a second.
void iccShowFound(WindowRef window, OBJ** obj, const Rect& found) {
    if (CGrafPtr port = GetWindowPort(window)) {
        Rect view = found;
        const short angle = (**obj).rollAngle;
        if (angle != 0) {
            // The search ran in the upright copy: its move is turned back onto the board.
            const Rect own = (**obj).rect;
            const double dh = (found.left + found.right - own.left - own.right) / 2.0;
            const double dv = (found.top + found.bottom - own.top - own.bottom) / 2.0;
            DoublePoint d{dv, dh};
            fRollPoint(0, 0, -angle, &d);
            view = own;
            OffsetRect(&view, short(d.h), short(d.v));
        }
        RectToViewRect(&view, obj);
        const q7n::qd::SavedGWorld saved;
        SetGWorld(port, nullptr);
        RGBColor fore{};
        GetForeColor(&fore);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        FrameRectAngle(view, short(-angle));
        RGBForeColor(&fore);
    }
    (void)Button85();
    delay(kIccFoundTicks);
}

// Recording: the images of every lighting kind at the found place, recorded.
void iccRecordImages(OBJ** obj, const Rect& found) {
    const UInt8 kind = (**obj).worldNo;
    const Rect rect = (**obj).rect;
    (**obj).rect = found;
    q7n::plist::Array images;
    for (int k = 0; k < kIccLightingKinds; ++k) {
        (**obj).worldNo = UInt8(k);
        OwnedVimage image;
        if (getICImageFromWorld(obj, image.get()) == 0 || image.empty()) continue;
        const NSDataPtr data = vImage2NSData(image.get());
        if (!data) continue;
        q7n::plist::Dict d;
        d["debug_image"] =
            q7n::plist::Data{std::vector<std::uint8_t>(data->span().begin(), data->span().end())};
        d["kindOfWorld"] = k;
        images.push_back(std::move(d));
    }
    (**obj).worldNo = kind;
    (**obj).rect = rect;
    const std::vector<std::uint8_t> archive = q7n::typedstream::archive(q7n::plist::Value(images));
    ::add_ICTypeObj_DB(obj, archive);
}

// The per-side values of one result.
struct IccSideCounts {
    std::array<SInt16, 4> found{0, 0, 0, 0};
    std::array<SInt16, 4> difference{0, 0, 0, 0};
    std::array<bool, 4> present{false, false, false, false};
};

// The side dictionaries' counts, gap and lead verdicts.
void iccJudgeSides(OBJ** obj, const q7n::plist::Array& sides, IccSideCounts& counts) {
    using namespace q7n::chip;
    for (const q7n::plist::Value& side : sides) {
        const long item = dictInteger(side, ickey::kItem, -1);
        if (item < 0 || item > 3) continue;
        counts.present[std::size_t(item)] = true;
        counts.found[std::size_t(item)] = SInt16(dictInteger(side, ickey::kNum));
        counts.difference[std::size_t(item)] = SInt16(dictInteger(side, ickey::kNumofLeadResult));
        const q7n::plist::Value* gaps = side.find(ickey::kGapErrorFrames);
        if (gaps && gaps->array() && !gaps->array()->empty()) iccNG(obj, kIccGapNG);
        const q7n::plist::Value* leads = side.find(ickey::kLeadFrames);
        if (!leads || !leads->array()) continue;
        for (const q7n::plist::Value& lead : *leads->array())
            if (dictInteger(lead, ickey::kLeadNG) != 0) iccNG(obj, kIccLeadNG);
    }
}

} // namespace

int Check_IC(WindowRef window, GWorldPtr world, OBJ** obj, int mode) {
    if (!obj || !*obj || (**obj).kind != kKindICType) return 1;
    const Rect found = q7n::chip::icFoundRect(obj, world);
    if (mode == 2) iccShowFound(window, obj, found);

    // The check image at the found place; an angled object's upright copy is built around its own
    // rectangle, which the second rectangle holds meanwhile.
    const Rect own = (**obj).rect;
    (**obj).rect2 = own;
    (**obj).rect = found;
    OwnedVimage image;
    getICImageFromWorld(obj, image.get());
    (**obj).rect = own;
    (**obj).rect2 = Rect{0, 0, 0, 0};

    IC_Check_Param param;
    std::memset(&param, 0, sizeof param);
    const int learn = OH2LeadParams(obj, &param);

    if (mode == 0 && q7n::chip::gICTypeDBSW() != 0) iccRecordImages(obj, found);

    Check_IC(obj, image.get(), &param, learn);

    // A run that recognised no IC has nothing to teach: learning its empty counts would make every
    // later run of the stamp fail its counts.
    const bool recognised = (**obj).ngCode != kICNGCannotRecognize && (**obj).ngCode != kICNGNoParameter;
    if (mode != -1 && learn == 1 && recognised) {
        ZeroAngleCheck_Param_angle(rollFlag2Angle((**obj).rollFlag), &param, 0);
        if ((**obj).stampNo != 0)
            if (OBJ** stamp = getShapeObj2((**obj).stampNo)) LeadParams2OH(stamp, &param);
    }
    if ((**obj).flags & kObjFlagNG) registErrorPic(obj, world);
    return 1;
}

int Check_IC(OBJ** obj, vImage_Buffer* image, IC_Check_Param* param, int learn) {
    if (!obj || !*obj || !param) return 1;
    (**obj).flags &= ~UInt32(kObjFlagNG);
    (**obj).ngCode = 0;
    setICParamObject(param, obj);
    q7n::chip::makeICController();
    IccSideCounts counts;

    param->objAngle = rollFlag2Angle((**obj).rollFlag);
    ZeroAngleCheck_Param(obj, param, 1);

    const auto result = q7n::chip::sharedLeadCore().Check_IC(image, param);
    Rect body{0, 0, 0, 0};
    std::optional<q7n::plist::Array> sides;
    if (result) {
        body = param->bodyRect;
        sides = q7n::chip::unarchiveICResult(*result);
        if (sides) iccJudgeSides(obj, *sides, counts);
    }

    // A side pair without leads has no balance (0), which never fails.
    const SInt16 least = param->leadBalance;
    auto below = [least](SInt16 balance) { return balance != 0 && balance < least; };
    if (least != 0 && (below(param->leadBalanceLR) || below(param->leadBalanceTB))) iccNG(obj, kIccBalanceNG);

    if (q7n::chip::checkBody(obj, image, body) != 0) iccNG(obj, kIccBodyNG);

    if (sides && !sides->empty()) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (learn == 1) {
                param->numofLead[i] = counts.difference[i];
            } else if (counts.difference[i] != 0 || (!counts.present[i] && param->numofLead[i] != 0 &&
                                                     param->numofLead[i] != counts.found[i])) {
                iccNG(obj, kIccCountNG);
            }
        }
        q7n::chip::update_unihandle(std::span<const std::uint8_t>(*result), obj);
    } else if (getUniversalHandle(obj, kICCheckParamTypeUniversal)) {
        iccNG(obj, kIccNoRecognition);
        q7n::chip::update_unihandle(std::nullopt, obj);
    } else {
        iccNG(obj, kIccNoParameter);
    }
    return 1;
}

int getICImageFromWorld(OBJ** obj, vImage_Buffer* out) {
    if (!obj || !*obj || !out) return 0;
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    GWorldPtr world = GetTargetWorld((**obj).worldNo, zoom);
    if (!world) return 0;
    return getICImageFromWorld(obj, (**obj).rect, world, out);
}

int getICImage_vImage_FromWorld(OBJ** obj, vImage_Buffer* out) {
    return getICImageFromWorld(obj, out);
}

int getICImageFromWorld(OBJ** obj, Rect r, GWorldPtr world, vImage_Buffer* out) {
    if (!obj || !*obj || !world || !out) return 0;
    GWorldPtr turned = nullptr;
    if ((**obj).rollAngle != 0) {
        // The upright copy is built around the object's own rectangle while the found one is cut.
        const Rect rect = (**obj).rect, second = (**obj).rect2;
        if (!iccEmptyRect(second)) (**obj).rect = second;
        turned = ForAngleWorld(obj, world, 0, 0);
        (**obj).rect = rect;
    }
    vImage_Buffer b{};
    const OSErr err = CopyWorld2Vimage(turned ? turned : world, r, &b);
    if (turned) DisposeGWorld(turned);
    if (err != noErr || !b.data) return 0;
    *out = b;
    return 1;
}

void ZeroAngleCheck_Param(OBJ** obj, IC_Check_Param* param, signed char negate) {
    if (!obj || !*obj || !param) return;
    const SInt16 flag = (**obj).rollFlag;
    ZeroAngleCheck_Param_angle(negate ? rollFlag2AngleNeg(flag) : rollFlag2Angle(flag), param, 0);
}

void ZeroAngleCheck_Param_angle(short angle, IC_Check_Param* param, signed char) {
    if (!param || angle == 0) return;
    // A turn the other way round is the same as the rest of a full turn: -90 moves the sides as
    // 270 does, not as 90.
    const int a = angle < 0 && angle > -360 ? angle + 360 : std::abs(int(angle));
    static constexpr int kPermutations[4][4] = {{0, 1, 2, 3}, {2, 3, 1, 0}, {1, 0, 3, 2}, {3, 2, 0, 1}};
    const int q = a / 90;
    if (q >= 1 && q <= 3) {
        SInt16 old[4];
        std::memcpy(old, param->numofLead, sizeof old);
        for (int i = 0; i < 4; ++i) param->numofLead[i] = old[kPermutations[q][i]];
    }
    const bool across = (a >= 90 && a <= 179) || (a >= 270 && a <= 359);
    if (across && param->IC_DetectType >= 2) param->IC_DetectType = param->IC_DetectType == 2 ? 3 : 2;
}
