// The type pop-up of the candidates window and the set-up of the object by the chosen type.
//
// The set-up runs in a fixed order: the kind's own initialiser, the stamp-pictures mark, the
// preview, the Z move point, the zoom attribute, then a stamp or the editor that the result asks
// for. A family's initialiser is the only writer of its defaults here; nothing below repeats them.
#include "teach/type_select.h"

#include <algorithm>
#include <array>

#include "camera/autofocus.h"
#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "camera/z_focus.h"
#include "checks/chip/lead_gap.h"
#include "checks/color/doal_main_white.h"
#include "checks/color/solder_bridge_params.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/matching/barcode_gray.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "checks/measure/solder_ball_stamp.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "checks/stampkinds/through_hole_params.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/take_pictures.h"
#include "imaging/pixels/side_led.h"
#include "inspection/view_zoom.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/keyboard_mouse.h"
#include "review/velkora_addin.h"

namespace q7n::teach {
namespace {

// Row order is the pop-up's order, and a tag may have several rows: 16 and 25 each have a packing
// row for NC teaching and a later plain row. candidacyLevelFrom takes the first match, so moving
// rows can change its answer. A separator carries the flags of the group below it, so that both
// pass or fail the flag tests together.
constexpr std::array<TypeSelectEntry, 32> kTypeTable{{
    {"pack.png", "packing type", 0, 0x402},
    {"pack_hist.png", "packing type", 16, 0x402},
    {"pack_chip.png", "packing type", 25, 0x002},
    {"Coverage", "CoverageType", kTypeCoverage, 0x401},
    {"Splushes", "SplushesType", kTypeSplashes, 0x401},
    {"chip_condenser_1608.png", "ChipType", 25, 0x001},
    {"Histogram", "Check by the histograms", 16, 0x401},
    {"solderBall.png", "Detect balls", 134, 0x081},
    {"IC_lead gap", "IC lead", 5, 0x001},
    {"FlexiIcon.png", "Detect Bridging", 30, 0x001},
    {"Doughnut", "DoughnutType", 17, 0x081},
    {"Scratch", "ScratchType", 19, 0x603},
    {"SlitWidth", "SlitWidthType", 18, 0x401},
    {"Extra parts", "Find extra", 206, 0x401},
    {"AngleCheck", "AngleCheckType", 21, 0x401},
    {"-", "-", kTypeNone, 0x411},
    {"00223", "view45Stamp", 22, 0x411},
    {"00223", "view45Calc", 24, 0x411},
    {"-", "-", kTypeNone, 0x607},
    {"OCR_DIR8", "OCRType", 27, 0x607},
    {"-", "-", kTypeNone, 0x021},
    {"chip3d.png", "Chip3DType", kTypeChip3D, 0x021},
    {"3d15.png", "3DCellAidType", 198, 0x021},
    {"-", "-", kTypeNone, 0x409},
    {"focus", "FocusType", kTypeFocusCell, 0x409},
    {"focus", "AutoFocusType", kTypeAutoFocusCell, 0x409},
    {"-", "-", kTypeNone, 0x401},
    {"QRcode", "QRcodeType", 204, 0x401},
    {"QRcode", "MicroQRcodeType", kTypeMicroQR, 0x441},
    {"DataMatrix", "DataMatrixType", 205, 0x401},
    {"Code39", "Code39Type", 208, 0x401},
    {"Code128", "Code128Type", 207, 0x401},
}};

bool isSeparator(const TypeSelectEntry& e) {
    // The tag decides, not the "-" title, so a new separator row must carry kTypeNone.
    return e.tag == kTypeNone;
}

// Chip types need the DOAL lighting and a camera view that shows its images.
bool chipTypesHidden() {
    if (!gHasDOAL || isPCIVideo == 2) return true;
    return color::isHML_() == 1 || isRenewalWindowFace == 0 || (isRenewalWindowFace & 0x02) != 0;
}

// Tests just the equipment bits. The teaching mode and the UV machine are judged in offered, and
// kTypeWithPack has no say in whether a row is shown.
bool requirementsMet(UInt16 flags) {
    if ((flags & kTypeNeedsOCR) && isOCRAvaiable() != 2) return false;
    if ((flags & kTypeNeedsUpDownCam) && getHasUpDownCam() != 3) return false;
    // Neither an angle camera on the side camera nor a 3D calibration exists on this system's
    // machines: their types are never offered.
    if (flags & (kTypeNeedsAngleCam | kTypeNeeds3D)) return false;
    if ((flags & kTypeNeedsDecode) && review::isDecodeAvaiable() != review::kDecodeWithAddin) return false;
    if ((flags & kTypeNeedsDOAL) && !gHasDOAL) return false;
    if ((flags & kTypeNeedsSideLamp) && !gHasSideLamp) return false;
    return true;
}

bool uvMachine() {
    // The singleton must exist before the pop-up's items are asked for.
    return CMMCB::singleton->hasUVSideLighting();
}

bool offered(const TypeSelectEntry& e, UInt16 level, bool chipHidden) {
    // The level is a single mode bit: flags 0x402 pass for NC (0x002) and fail outside it (0x001).
    // Separators pass through the same test.
    if (!(e.flags & level) || !requirementsMet(e.flags)) return false;
    // Tag 25 covers both the chip packing row and the plain ChipType row, so both disappear
    // together.
    if (e.tag == 25 && chipHidden) return false;
    if (e.tag == 134 && !gHasDOAL) return false;
    if (e.tag == 135 && gMMCBIs198_RGB) return false;
    if (e.tag == 30) {
        // With gMMCBIs198_RGB set, the blue side LED alone decides. The next test, for either DOAL
        // flag, applies just when it is not set.
        if (gMMCBIs198_RGB && !gSideLedIsBlue) return false;
        if (!gHasDOAL && !gMMCBIs198_RGB && !gHasDOAL2) return false;
    }
    const bool uv = uvMachine();
    // A UV machine keeps only rows with 0x400, so the lead gap (0x001) and the ball check (0x081)
    // drop out there. The line below is the reverse rule: coverage and splashes need such a
    // machine.
    if (uv && !(e.flags & kTypeOnUVMachine)) return false;
    if ((e.tag == kTypeSplashes || e.tag == kTypeCoverage) && !uv) return false;
    return true;
}

std::string localisedTypeText(const char* key) {
    // A key without a translation is shown as it stands.
    return res::localizedString(key).value_or(key);
}

std::string itemTitle(const TypeSelectEntry& e) {
    // The packing rows share one title, so the check's name is put into it from the tag. Without
    // translations, tag 0 reads "pack(matching)" and tag 16 "pack(Check by the histograms)".
    if (std::string_view(e.title) != "packing type") return localisedTypeText(e.title);
    std::string kind = "unknown";
    if (e.tag >= 0 && e.tag <= 2)
        kind = localisedTypeText("matching");
    else if (e.tag == 16)
        kind = localisedTypeText("Check by the histograms");
    else if (e.tag == 25)
        kind = localisedTypeText("ChipType");
    std::string format = localisedTypeText("pack(%@)");
    // Only the first placeholder is replaced. A translated format that has none is used unchanged,
    // without the kind.
    if (const std::size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, kind);
    return format;
}

// Each side shorter than the minimum widened about the centre.
void widenAbout(Rect& r, short minimum) {
    if (r.right - r.left < minimum) {
        // With a minimum of 36, the edges 10 and 30 have the centre 20 and become 2 and 38. The
        // right edge is counted from the new left one, so the width is exactly the minimum even
        // when a halving rounds.
        const short c = short((r.left + r.right) / 2);
        r.left = short(c - minimum / 2);
        r.right = short(r.left + minimum);
    }
    if (r.bottom - r.top < minimum) {
        const short c = short((r.top + r.bottom) / 2);
        r.top = short(c - minimum / 2);
        r.bottom = short(r.top + minimum);
    }
}

// The chip kind needs the DOAL lighting: without it the object stays a plain rectangle.
void chipOrPlain(OBJ** obj) {
    if (gHasDOAL) {
        (**obj).kind = kKindCHIP;
        return;
    }
    (**obj).kind = kKindRECT;
    // The warning does not stop the set-up: the caller gets the same SetUp as for a chip and goes
    // on with the plain rectangle.
    Str255 message;
    CopyCStringToPascal("If there is not multi-illumination, this type is not usable.", message);
    CautionXonlyOK(message);
}

// Kinds that never take their stamp's pictures.
bool ownPictures(SInt16 kind) {
    switch (kind) {
    case 5:
    case 6:
    case 8:
    case 10:
    case 11:
    case 13:
    case 17:
    case 18:
    case 19:
    case 21:
    case 23:
    case 131:
    case 132:
    case 133:
    case 135:
    case 198:
        return true;
    default:
        // Tags 204 to 208 are stored as the kind itself and fall in this range, so the barcode
        // kinds and the extra-parts check (206) lose the stamp-pictures mark.
        return kind >= 200 && kind <= 208;
    }
}

// Filled by position: {2, true} asks for the editor and the zoomed state, and a third true also
// asks for the preview. The result 3 is internal: replaceObj_typeSelect makes the stamp and turns
// it into 1.
struct SetUp {
    long result = 0;
    bool zoom = false;
    bool preview = false;
};

SetUp setUpByTag(OBJ** obj, short tag) {
    // This reference is written through only before obj is handed to another function. After an
    // initialiser, as for tag 134, the record is reached through the handle again, which holds
    // even if the call moved it.
    OBJ& o = **obj;
    switch (tag) {
    case 0:
        o.kind = kKindRECT;
        return {2};
    case 5:
        o.kind = kKindICGAP;
        upDateNewGapLeadStamp(obj);
        return {2};
    case 16:
        o.kind = kKindHISTs;
        // This kind is provisional: outside NC teaching replaceObj_typeSelect turns it back into a
        // plain rectangle before the editor opens.
        return {1};
    case 17:
        initDoughnut(obj);
        return {2};
    case 18:
        initSlitWidth(obj);
        return {2};
    case 19:
        initScratch(obj, obj::scratch::kVariantScratch);
        return {2};
    case 21:
        o.kind = kKindANGLE;
        widenAbout(o.rect, 36);
        return {2, true};
    // For these tags the number is the object kind itself, so it is stored directly.
    case 22:
    case 24:
    case 29:
    case 206:
        o.kind = tag;
        return {2};
    case 25:
        chipOrPlain(obj);
        return {2, true};
    case 26:
    case 28:
        o.kind = tag;
        return {2, true};
    case 27:
        initOCRObj(obj);
        return {2, true};
    case 30:
        initSolderBridgeObj(obj);
        return {2};
    case 31:
        ThroughHole_Initialize(obj);
        return {3, true};
    case 134:
        initSloderBallStamp(obj);
        (**obj).kind = kKindSLBL;
        return {2, true, true};
    case 198: {
        // The limit is converted at the object's present zoom, because applyZoom runs only after
        // this set-up.
        const short side = short(model::realToPixelZoom(650, (o.flags & kObjFlagZoomed) ? 1 : 0));
        o.rect.right = short(std::min<int>(o.rect.right, o.rect.left + side));
        o.rect.bottom = short(std::min<int>(o.rect.bottom, o.rect.top + side));
        const short w = short(o.rect.right - o.rect.left), h = short(o.rect.bottom - o.rect.top);
        // The top left corner stays and the shorter side wins. If the limit is 60 pixels, an
        // object 100 wide and 50 high is first cut to 60 by 50, then to 50 by 50.
        const short square = std::min(w, h);
        o.rect.right = short(o.rect.left + square);
        o.rect.bottom = short(o.rect.top + square);
        o.kind = kKind3DCA;
        return {1, true};
    }
    case 204:
    case 205:
    case 207:
    case 208:
        o.kind = tag;
        return {3};
    case kTypeSplashes:
        initScratch(obj, obj::scratch::kVariantSplashes);
        return {2};
    case kTypeCoverage:
        initScratch(obj, obj::scratch::kVariantCoverage);
        return {2};
    case kTypeChip3D:
        chipOrPlain(obj);
        return {2, true};
    case kTypeAngleVariant:
        o.kind = kKindANGLE;
        widenAbout(o.rect, 36);
        return {2, true};
    case kTypeMicroQR:
        o.kind = kKindBCQR;
        setMicroQRCodeType(obj);
        return {3};
    case kTypeFocusCell:
        if (!BookingZfocusSta(obj, 3)) return {0};
        initFocusStampType(obj, 0);
        return {2};
    case kTypeAutoFocusCell:
        // The special cell is booked only once the Z focus booking has succeeded. If either fails,
        // the initialiser is not run and the kind stays as it was.
        if (!BookingZfocusSta(obj, 3) || !BookingSpecialCell(obj, 1)) return {0};
        initFocusStampType(obj, 1);
        return {2, true};
    default:
        return {0};
    }
}

// Brings the object to the zoom state asked for, with new pictures in that state.
void applyZoom(OBJ** obj, bool zoomed) {
    const bool is = ((**obj).flags & kObjFlagZoomed) != 0;
    if (zoomed == is) return;
    // The object is resized and its flag changed before the old pictures are dropped and new ones
    // captured, so the capture is handed an object already in the new state.
    ReSizeObj(obj, zoomed ? 1 : 0);
    if (zoomed)
        (**obj).flags |= kObjFlagZoomed;
    else
        (**obj).flags &= ~kObjFlagZoomed;
    disposePicHandle(obj);
    boardview::doCapture(gMainWin, obj);
}

} // namespace

std::span<const TypeSelectEntry> typeSelectTable() {
    // The table is static, so the span stays valid for the whole run.
    return kTypeTable;
}

std::vector<TypeSelectItem> typeSelectItems(long ncMode) {
    const UInt16 level = ncMode ? kTypeInNC : kTypeOutsideNC;
    const bool chipHidden = chipTypesHidden();
    std::vector<TypeSelectItem> items;
    for (const TypeSelectEntry& e : kTypeTable) {
        // In NC teaching, with all equipment present and no UV lighting, this leaves the three
        // packing rows, Scratch, one separator and OCR.
        if (!offered(e, level, chipHidden)) continue;
        if (isSeparator(e))
            items.push_back({"-", "", kTypeNone});
        else
            items.push_back({itemTitle(e), e.image, e.tag});
    }
    return items;
}

UInt16 candidacyLevelFrom(short tag) {
    // The first row wins: tag 16 gives 0x402 from its packing row, not the 0x401 of the plain
    // histogram row.
    for (const TypeSelectEntry& e : kTypeTable)
        if (!isSeparator(e) && e.tag == tag) return e.flags;
    return 0;
}

// For each tag listed here setUpByTag leaves zoom false, so the check box alone decides. A tag in
// neither group, such as 206, ends up unzoomed.
bool acceptChangeZoomAttr(short tag) {
    switch (tag) {
    case 0:
    case 5:
    case 16:
    case 17:
    case 18:
    case 19:
    case 30:
    case 204:
    case 205:
    case 207:
    case 208:
    case kTypeSplashes:
    case kTypeCoverage:
        return true;
    default:
        return false;
    }
}

long replaceObj_typeSelect(OBJ** obj, const TypeSelectChoice& choice) {
    if (!obj || !*obj || choice.tag == kTypeNone) return 0;
    if ((**obj).stampNo == 0) (**obj).flags |= kObjFlagStampPicLocked;
    const SetUp s = setUpByTag(obj, choice.tag);
    long r = s.result;
    // This must follow setUpByTag, because it judges the new kind and not the one the object came
    // with.
    if (ownPictures((**obj).kind)) (**obj).flags &= ~kObjFlagStampPicLocked;
    if (s.preview) boardview::filterTestHooks().preViewPic(obj, 0);
    boardview::copy_movePointZ_Block(obj);
    // Tag 25 is zoomed whatever the box says, while tag 17 follows it. An object already in the
    // wanted state keeps its pictures.
    applyZoom(obj, s.zoom || (acceptChangeZoomAttr(choice.tag) && choice.zoomButton));

    if (r == 3) {
        sendStampPalette(1);
        ButtonX();
        // A non-zero answer abandons the choice: the object is disposed of here, so the caller
        // must not use the handle after this 0.
        if (StampNewButtonPush(obj) != 0) {
            disposeObj(obj);
            return 0;
        }
        r = 1;
    }
    if (r == 1 && (**obj).kind == kKind3DCA) {
        boardview::editorDispatchPort().SreteoMatchingCellAid_CheckImageLevel(obj);
    } else if (r == 1 && (**obj).kind == kKindHISTs) {
        // In NC teaching the editor's answer decides: 1 keeps the object for the caller as result
        // 4, and anything else gives 0. Outside it the answer is ignored and the result stays 1.
        if (choice.ncMode) {
            learndiff::setHistdeNeedDialogType(1);
            r = boardview::editorDispatchPort().Open_VuzoHistDe(obj) == 1 ? 4 : 0;
        } else {
            (**obj).kind = kKindRECT;
            boardview::editorDispatchPort().Open_VuzoHistDe(obj);
        }
    }
    if (choice.ncMode && candidacyLevelFrom(choice.tag) != 0) {
        // Scratch (0x603) has the with-pack bit, so its result 2 becomes 102 when the box is
        // visible but unchecked. A hidden box adds nothing.
        if ((candidacyLevelFrom(choice.tag) & kTypeWithPack) && choice.withPackShown && !choice.withPack)
            r += 100;
    }
    return r;
}

} // namespace q7n::teach
