// Teaching an IC object's leads without the lead editor's window. Every step here is the one the
// editor runs at the same moment; the editor adds only what it shows. Invariant of the test: the
// object leaves it as it entered, its stamp number and rotation its own again and the traps stored
// for the lead core (attachment 101) gone.
#include "checks/chip/lead_teach.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_editor.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_drawing.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/matching/buffer_copies.h"
#include "files/stamp_identity.h"
#include "imaging/formats/argb_images.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"

namespace q7n::chip {

namespace {

// The stamp's time stamp after an edit: with the operator's name.
constexpr long kStampEditedWithUser = 2;

// A newly drawn trap's search margin and a newly cut reference's settings, as the path editor
// gives them; the default trap's binarisation is its own (below).
constexpr int kNewTrapSearch = 8;
constexpr double kNewTrapMatchLimit = 0.5;
constexpr double kNewTrapBlur = 1.0;
constexpr int kNewTrapGrid = 4;
// A body smaller than this (pixels) on a side is no body to trap.
constexpr int kLeastTrappedBody = 8;
// How far the default trap reaches beyond the body the lead core reports (pixels): that body lies
// 5 pixels inside the free area between the lead rows, so the trap crosses the body's edges.
constexpr long kTrapBeyondBody = 6;
// A trap the operator draws round the body's outline reaches a pixel past it, so that it crosses
// the body's edges as the default trap does.
constexpr long kDrawnTrapBeyondBody = 1;
// The board round a framed part: the picture's corners, this many pixels square, lie beyond its
// lead rows.
constexpr long kBoardCorner = 3;

double meanGrey(const vImage_Buffer& image, long left, long top, long right, long bottom) {
    double sum = 0;
    long n = 0;
    for (long y = std::max(top, 0L); y < std::min(bottom, long(image.height)); ++y)
        for (long x = std::max(left, 0L); x < std::min(right, long(image.width)); ++x) {
            const UInt8* p =
                static_cast<const UInt8*>(image.data) + std::size_t(y) * image.rowBytes + std::size_t(x) * 4;
            sum += (p[1] + p[2] + p[3]) / 3.0;
            ++n;
        }
    return n ? sum / double(n) : 0;
}

// The level halfway between the body's grey and the board's, as a share of 255: the body comes out
// black and the board round it white, however little the body's own pixels differ from each other.
double bodyAgainstBoardLevel(const vImage_Buffer& image, const Rect& body) {
    const long w = long(image.width), h = long(image.height), c = kBoardCorner;
    const double board = (meanGrey(image, 0, 0, c, c) + meanGrey(image, w - c, 0, w, c) +
                          meanGrey(image, 0, h - c, c, h) + meanGrey(image, w - c, h - c, w, h)) /
                         4;
    const double inside = meanGrey(image, body.left, body.top, body.right, body.bottom);
    return std::clamp((board + inside) / 2 / 255, 0.0, 1.0);
}

UInt8 leadZoomOf(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

} // namespace

void leadEditorLighting(OBJ** obj) {
    SwitchWorld((**obj).worldNo);
    doSGIdleIdle();
    doSGIdleIdle();
}

LeadEditorPlace cutLeadEditorImage(OBJ** obj, vImage_Buffer* image) {
    const Rect found = icFoundRect(obj, GetTargetWorld((**obj).worldNo, leadZoomOf(obj)));
    const LeadEditorPlace place{(**obj).rect, (**obj).rect2};
    (**obj).rect2 = place.own;
    (**obj).rect = found;
    getICImageFromWorld(obj, image);
    return place;
}

void putLeadEditorPlaceBack(OBJ** obj, const LeadEditorPlace& place) {
    (**obj).rect = place.own;
    (**obj).rect2 = place.second;
}

void openLeadParams(OBJ** obj, IC_Check_Param* p) {
    std::memset(p, 0, sizeof *p);
    OH2LeadParams(obj, p);
    ZeroAngleCheck_Param(obj, p, 1);
    setICParamObject(p, obj);
    p->objAngle = SInt16(rollFlag2Angle((**obj).rollFlag));
}

std::optional<std::vector<std::uint8_t>> testLeadParams(OBJ** o, const vImage_Buffer& image,
                                                        IC_Check_Param* param, plist::Array& traps,
                                                        const LeadTestShown& shown) {
    if (!param || !image.data) return std::nullopt;
    OwnedVimage work;
    if (!copyVimage(&image, work.get()) || work.empty()) return std::nullopt;

    // The lead core and the trap masking work on the object's own, unturned data.
    SInt16 stampNo = 0, rollFlag = 0;
    if (o) {
        stampNo = (**o).stampNo;
        rollFlag = (**o).rollFlag;
        (**o).stampNo = 0;
        (**o).rollFlag = 0;
        GetBodyPaths(o, traps);
    }
    const auto result = sharedLeadCore().Check_IC(work.get(), param);
    if (result) overDrawLeadImage(*result, param, work.get());
    if (shown) shown(result, work.get());

    if (o) {
        (**o).rollFlag = rollFlag;
        (**o).stampNo = stampNo;
        if (result) checkBodyForTEST(o, traps, work.get());
        disposeUniversalType(o, kICLead2TypeUniversal);
    }
    return result;
}

namespace {

// One rectangle trap over the body (picture coordinates) reaching `beyond` pixels past its edges.
std::optional<plist::Dict> bodyTrapOver(OBJ** obj, const vImage_Buffer& image, const Rect& found,
                                        long beyond) {
    const long width = long(image.width), height = long(image.height);
    if (!obj || !*obj || !image.data || found.left < 0 || found.top < 0 || found.right > width ||
        found.bottom > height || found.right - found.left < kLeastTrappedBody ||
        found.bottom - found.top < kLeastTrappedBody)
        return std::nullopt;
    // The trap takes in the body's outline, so that its reference holds the body against what lies
    // round it: a plain dark body alone binarises into the sensor's noise and matches nothing.
    const auto clampTo = [](long v, long most) { return SInt16(std::clamp(v, 0L, most)); };
    const Rect b{clampTo(long(found.top) - beyond, height), clampTo(long(found.left) - beyond, width),
                 clampTo(long(found.bottom) + beyond, height), clampTo(long(found.right) + beyond, width)};
    OwnedVimage body(b.right - b.left, b.bottom - b.top);
    if (body.empty()) return std::nullopt;
    for (long y = b.top; y < b.bottom; ++y)
        std::memcpy(body.px(0, y - b.top),
                    static_cast<const UInt8*>(image.data) + std::size_t(y) * image.rowBytes +
                        std::size_t(b.left) * 4,
                    std::size_t(b.right - b.left) * 4);
    const NSDataPtr data = vImage2NSData(body.get());
    if (!data) return std::nullopt;

    plist::Dict trap;
    trap[kTrapTool] = 0;
    // Trap rectangles lie in the picture with y upward.
    const CGRect placed{{CGFloat(b.left), CGFloat(height - b.bottom)},
                        {CGFloat(b.right - b.left), CGFloat(b.bottom - b.top)}};
    if (!icBodyHooks().setRect2logical(trap, CGSize{CGFloat(width), CGFloat(height)}, 0, placed))
        return std::nullopt;
    plist::Dict reference;
    reference[kTrapVimData] =
        plist::Data{std::vector<std::uint8_t>(data->span().begin(), data->span().end())};
    reference[kTrapModify] = 0;
    trap[kTrapVimDatas] = plist::Array{plist::Value(std::move(reference))};
    trap[kTrapSearch] = kNewTrapSearch;
    trap[kTrapMatchLimit] = kNewTrapMatchLimit;
    trap["autoBW"] = 0;
    trap["manualBW"] = bodyAgainstBoardLevel(image, found);
    trap["blur"] = kNewTrapBlur;
    trap["grid"] = kNewTrapGrid;
    trap[kTrapKindOfWorld] = int((**obj).worldNo);
    trap[kTrapModify] = 0;
    return trap;
}

} // namespace

std::optional<plist::Dict> defaultBodyTrap(OBJ** obj, const vImage_Buffer& image,
                                           const IC_Check_Param& tested) {
    // Without a row of leads on any side the test found no body either, only the largest free area.
    if (std::all_of(std::begin(tested.numofLead), std::end(tested.numofLead), [](auto n) { return n == 0; }))
        return std::nullopt;
    return bodyTrapOver(obj, image, tested.bodyRect, kTrapBeyondBody);
}

std::optional<plist::Dict> drawnBodyTrap(OBJ** obj, const vImage_Buffer& image, const Rect& drawn) {
    return bodyTrapOver(obj, image, drawn, kDrawnTrapBeyondBody);
}

bool takesDefaultBodyTrap(OBJ** obj, const plist::Array& traps) {
    if (!obj || !*obj || (**obj).stampNo != 0 || !traps.empty()) return false;
    return getUniversalHandle(obj, kICLeadTypeUniversal) == nullptr;
}

void leadCountsOfResult(const std::optional<std::vector<std::uint8_t>>& result, IC_Check_Param* param) {
    if (!result) return;
    if (const auto sides = unarchiveICResult(*result)) update_numofLead(*sides, param);
}

void keepFirstLeadTest(OBJ** obj, const std::optional<std::vector<std::uint8_t>>& result,
                       IC_Check_Param* param) {
    if (!result) {
        update_unihandle(std::nullopt, obj);
        return;
    }
    update_unihandle(std::span<const std::uint8_t>(*result), obj);
    leadCountsOfResult(result, param);
    LeadParams2OH(obj, param);
}

void keepLeadTest(OBJ** obj, const std::optional<std::vector<std::uint8_t>>& result, IC_Check_Param* param) {
    LeadParams2OH(obj, param);
    if (result)
        update_unihandle(std::span<const std::uint8_t>(*result), obj);
    else
        update_unihandle(std::nullopt, obj);
}

void checkAfterLeadEditorOK(OBJ** obj) {
    leadEditorLighting(obj);
    Check_IC(nullptr, GetTargetWorld((**obj).worldNo, leadZoomOf(obj)), obj, -1);
    (**obj).inspected = 1;
    if ((**obj).stampNo == 0) return;
    if (OBJ** stamp = getShapeObj2((**obj).stampNo)) {
        SetTimeStamp(stamp, kStampEditedWithUser);
        char name[kStampNameBufferSize] = {};
        getStampNameText(stamp, name);
        ::read_ICTypeObj_DB(name);
    }
}

void teachICLeads(OBJ** obj, const std::vector<LeadControlChange>& changes, std::optional<Rect> drawnBody) {
    if (!obj || !*obj) return;
    leadEditorLighting(obj);
    vImage_Buffer image{};
    const LeadEditorPlace place = cutLeadEditorImage(obj, &image);

    IC_Check_Param p;
    openLeadParams(obj, &p);
    plist::Dict control;
    check_param2mUIControl(&p, control);
    plist::Array traps = SetBodyPaths(obj).value_or(plist::Array{});
    // The editor's result frames read the counts of every test they show.
    const LeadTestShown counted = [&p](const auto& result, vImage_Buffer*) {
        leadCountsOfResult(result, &p);
    };
    const bool newObject = takesDefaultBodyTrap(obj, traps);
    auto first = testLeadParams(obj, image, &p, traps, counted);
    if (newObject) {
        // Without the default trap (the first test kept no count: "no leads found") the operator
        // draws the trap round the body, which masks what the body carries, and tests again.
        std::optional<plist::Dict> trap;
        if (first) trap = defaultBodyTrap(obj, image, p);
        if (!trap && drawnBody) trap = drawnBodyTrap(obj, image, *drawnBody);
        if (trap) {
            traps.push_back(plist::Value(std::move(*trap)));
            first = testLeadParams(obj, image, &p, traps, counted);
        }
    }
    keepFirstLeadTest(obj, first, &p);

    const auto observed = leadEditorObservedKeys();
    for (const LeadControlChange& c : changes) {
        control.insert_or_assign(c.key, plist::Value(c.value));
        if (std::find(observed.begin(), observed.end(), c.key) == observed.end()) continue;
        mUIControl2check_param(control, &p);
        keepLeadTest(obj, testLeadParams(obj, image, &p, traps, counted), &p);
    }

    // Counts that differ from the opening's are kept as found, as OK in the editor's question does.
    applyLeadEditorOK(obj, control, &p, traps);
    putLeadEditorPlaceBack(obj, place);
    std::free(image.data);
    checkAfterLeadEditorOK(obj);
}

} // namespace q7n::chip
