// The chip check. Invariants:
//  - the object's rectangle is the taught one again when the check returns: the found move only
//    lives in the found-offset field and in the rectangle while the chip's image is cut out;
//  - the stored record is reached only through getChipPartsPtr, and a record is read only after
//    the measurement, which may hand control to the chip editor;
//  - a message slot that already holds a text keeps it.
#include "checks/chip/chip_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_hooks.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_param.h"
#include "checks/matching/object_picture_worlds.h"
#include "checks/matching/template_diff.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/pixels.h"
#include "inspection/analysis_display.h"
#include "inspection/angle_world.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/shell_port.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_pictures.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::obj::get;
using q7n::obj::set;

// The search margins used when the object has none.
constexpr UInt16 kChipDefaultMargins = (8 << 8) | 8;
// How long the found place stays on the analysis overlay (half a second).
constexpr unsigned long kChipFoundTicks = 30;
// Paint-mode bit: hand the image to the editor even when the measurement failed.
constexpr long kChipPaintAlways = 0x10;
// Flag bits of a further body colour that make it an NG colour.
constexpr UInt8 kChipNGBodyColour = 0x10 | 0x40;
// The chroma threshold of the body colour judgement.
constexpr float kChipChroma = 0.02f;

constexpr float kChipPi = std::numbers::pi_v<float>;

// A score or ratio x 1000, to the nearest integer, kept within 16 bits.
SInt16 chipThousandths(float value) {
    const long n = std::lround(double(value) * 1000.0);
    return SInt16(
        std::clamp<long>(n, std::numeric_limits<SInt16>::min(), std::numeric_limits<SInt16>::max()));
}

long chipRound(float value) {
    return std::lround(double(value));
}

// The NG code with its message in the result table's slot, filled only while it is empty.
void chipNG(OBJ** obj, SInt16 code, const char* key) {
    (**obj).ngCode = code;
    const int slot = code - 100;
    if (getUniInspectionResultMessage(slot)[0] != 0) return;
    char text[1024] = {};
    GetCStringsByKey(key, text);
    setUniInspectionResultMessage(slot, text);
}

void chipNoChip(OBJ** obj) {
    chipNG(obj, kChipNGNoChip, "There is no chip.");
}

UInt8* chipColourSlot(OBJ** obj, int region) {
    return reinterpret_cast<UInt8*>(*obj) + kObjChipColours + std::size_t(4 * region);
}

bool chipEditorTest() {
    return gFrom_chipPartsTest != 0 || q7n::chip::chipHooks().gFrom_chipPartsTest();
}

// The colour distance of region's measured colour from the reference colour (channels scaled to
// 0..1); the body's adds the difference of hue and chroma.
float chipColourScore(const UInt8* reference, const UInt8* measured, bool body) {
    const float r0 = float(reference[1]) / 255.0f, g0 = float(reference[2]) / 255.0f,
                b0 = float(reference[3]) / 255.0f;
    const float r1 = float(measured[1]) / 255.0f, g1 = float(measured[2]) / 255.0f,
                b1 = float(measured[3]) / 255.0f;
    const float d = std::sqrt((r1 - r0) * (r1 - r0) + (g1 - g0) * (g1 - g0) + (b1 - b0) * (b1 - b0));
    if (!body) return d;
    float c0 = 0, y0 = 0, c1 = 0, y1 = 0;
    const float h0 = hue(r0, g0, b0, &c0, &y0), h1 = hue(r1, g1, b1, &c1, &y1);
    if (h0 == kChipNoHue || h1 == kChipNoHue) return d;
    float dH = std::fabs(h0 - h1);
    if (dH > kChipPi) dH = 2 * kChipPi - dH;
    const float larger = std::max(c0, c1), smaller = std::min(c0, c1);
    const bool chromatic = (c0 >= kChipChroma && c1 >= kChipChroma) ||
                           (larger / kChipChroma > 2 && kChipChroma - smaller < 0.002f);
    if (chromatic) return d + dH / kChipPi + std::fabs(c0 - c1);
    return d + 2 * std::fabs(c0 - c1);
}

// Check_color_match with the score it wrote.
bool chipColourJudged(const Chip* measured, Chip* stored, int region, float* score) {
    const bool body = region == kChipBody;
    const float s = chipColourScore(stored->parts[region].color, measured->parts[region].color, body);
    stored->result[region].color_match = chipThousandths(s);
    if (score) *score = s;
    return s <= stored->parts[region].colorLimit;
}

// The body judged against one further body colour in place of the stored one.
bool chipBodyEntryJudged(const Chip* measured, Chip* stored, int entry, float* score) {
    UInt8* colour = stored->parts[kChipBody].color;
    UInt8 saved[4];
    std::memcpy(saved, colour, 4);
    std::memcpy(colour + 1, stored->bodyColor[entry] + 1, 3);
    const bool matched = chipColourJudged(measured, stored, kChipBody, score);
    std::memcpy(colour, saved, 4);
    return matched;
}

int chipBodyColourCount(const Chip* chip) {
    return std::clamp<int>(chip->numOfBodyColor, 0, 24);
}

// The size ratio of a region (NaN when both sizes are 0: nothing to compare).
float chipSizeRatio(const Chip* measured, const Chip* stored, int region) {
    const float m = float(measured->parts[region].size);
    if (region == kChipLeftFillet || region == kChipRightFillet) {
        const Rect& r = stored->parts[region].rect;
        const float a = float(long(r.bottom - r.top) * long(r.right - r.left));
        return a > 0 ? std::min(m / a, 1.0f) : a;
    }
    const float s = float(stored->parts[region].size);
    float ratio = m / s;
    if (ratio > 1) ratio = s / m;
    return ratio;
}

// The angle in degrees of the line between the centres of the two electrodes, within -90 .. 90.
float chipAngle(Point left, Point right) {
    const float a = std::atan2(float(right.v - left.v), float(right.h - left.h)) * 180.0f / kChipPi;
    return std::fmod(a, 90.0f);
}

Point chipRectCentre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// Steps 11 and 12: each region's colour and size; false when any failed.
bool chipRegionsJudged(OBJ** obj, const Chip* measured, Chip* stored) {
    bool sizeNG = false, colourNG = false;
    for (int j = 0; j < kObjChipRegions; ++j) {
        ChipPartResult& result = stored->result[j];
        const ChipPart& reference = stored->parts[j];
        result.rect = measured->parts[j].rect;
        result.color_match = 0;
        result.size_match = 0;
        if (reference.colorEnable) {
            short entry = -1;
            const bool ok = j == kChipBody ? Check_color_match_for_body(measured, stored, obj, &entry)
                                           : Check_color_match(measured, stored, j);
            UInt8* slot = chipColourSlot(obj, j);
            slot[0] = 0;
            std::memcpy(slot + 1, measured->parts[j].color + 1, 3);
            if (!ok) {
                colourNG = true;
                result.color_match = SInt16(-result.color_match);
            }
        }
        if (reference.sizeEnable) {
            const float ratio = chipSizeRatio(measured, stored, j);
            result.size_match = std::isnan(ratio) ? SInt16(0) : chipThousandths(ratio);
            if (reference.sizeLimit > ratio) {
                sizeNG = true;
                result.size_match = SInt16(-result.size_match);
            }
        }
    }
    if (sizeNG) chipNG(obj, kChipNGSize, "The part size of the Chip are different.");
    if (colourNG) chipNG(obj, kChipNGColour, "The colors of the Chip are different.");
    return !sizeNG && !colourNG;
}

// Step 5: the found place on the analysis overlay for half a second.
void chipShowFoundPlace(OBJ** obj, const Rect& taught, short dh, short dv) {
    Rect at = taught;
    OffsetRect(&at, dh, dv);
    q7n::inspection::analysis::placeOverlay();
    q7n::inspection::analysis::showFoundFrame(at, (**obj).rollAngle, kChipFoundTicks);
    q7n::inspection::shellPort().hideOverlayTVWindow();
}

// Step 8: the image and the measured record handed to the chip editor while it paints.
void chipHandToEditor(const vImage_Buffer& image, const Chip& measured, bool found) {
    auto& editor = q7n::chip::chipHooks();
    const long mode = paintView();
    if (mode == 0 || !editor.ShowWindowOfChipParts()) return;
    if (image.data && (found || (mode & kChipPaintAlways) != 0)) {
        if (editor.is3DView())
            editor.copySampleImageFor3D(image);
        else
            editor.setImageToSubView(image, 0);
    }
    editor.setChipParam(measured);
}

// The world turned to the object's angle, built around its second rectangle when it has one;
// none for an object at a multiple of 90 degrees.
GWorldPtr chipTurnedWorld(OBJ** obj, GWorldPtr world) {
    if ((**obj).rollAngle % 90 == 0) return nullptr;
    const Rect rect = (**obj).rect, second = (**obj).rect2;
    const bool useSecond = !EmptyRect(&second);
    if (useSecond) (**obj).rect = second;
    GWorldPtr turned = ForAngleWorld(obj, world, 0, 0);
    (**obj).rect = rect;
    return turned;
}

} // namespace

long FindChipPicture(GWorldPtr world, OBJ** obj, long* score) {
    if (!world || !obj || !*obj) return 0;
    const long incoming = score ? *score : 0;
    Rect rect = (**obj).rect;
    q7n::matching::ObjectPictureWorlds pictures(obj, rect, 16);
    if (pictures.empty()) return 0;

    // The default margins stand in the object while it is searched (the turned world reads them).
    const UInt16 savedMargins = (**obj).searchMargins;
    if (savedMargins == 0) (**obj).searchMargins = kChipDefaultMargins;
    const int mh = (**obj).searchMargins & 0xFF, mv = (**obj).searchMargins >> 8;
    Rect search = rect;
    InsetRect(&search, short(-mh), short(-mv));
    GWorldPtr turned = chipTurnedWorld(obj, world);
    long level = incoming;
    short best = 0;
    const long move = cvVecFind16_ForChip(turned ? turned : world, pictures.list(), &search, &rect, &level,
                                          &best, incoming >= 0 ? 1 : 0);
    if (turned) DisposeGWorld(turned);
    (**obj).searchMargins = savedMargins;

    const short dh = SInt16(UInt16(UInt32(move) >> 16)), dv = SInt16(UInt16(UInt32(move) & 0xFFFF));
    Rect moved = (**obj).rect;
    OffsetRect(&moved, dh, dv);
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    putInRectInRect(&bounds, &moved);
    (**obj).rect = moved;

    if (!chipEditorTest() && level > std::labs(incoming)) {
        const short picture = pictures.pictureOf(best);
        if (picture > 0) firstPriorityPic(obj, picture);
    }
    if (score) *score = level;
    return move;
}

Boolean judgeChipMeasurement(OBJ** obj, const Chip* measured, Chip* stored) {
    if (!obj || !*obj) return false;
    if (!stored) {
        chipNoChip(obj);
        return false;
    }
    std::memset(stored->result, 0, sizeof stored->result);
    if (!measured) {
        chipNoChip(obj);
        return false;
    }
    bool pass = chipRegionsJudged(obj, measured, stored);

    set<SInt16>(obj, kObjChipAngleResult, 0);
    const SInt16 angleLimit = get<SInt16>(obj, kObjChipAngleLimit);
    if (angleLimit != 0) {
        const float angle = chipAngle(measured->parts[kChipLeftElectrode].gravity,
                                      measured->parts[kChipRightElectrode].gravity);
        if (std::fabs(angle) > float(angleLimit)) {
            set<SInt16>(obj, kObjChipAngleResult, SInt16(chipRound(angle)));
            chipNG(obj, kChipNGAngle, "Chip angle over.");
            pass = false;
        }
    }

    set<SInt16>(obj, kObjChipShiftResult, 0);
    const SInt16 shiftLimit = get<SInt16>(obj, kObjChipShiftLimit);
    if (shiftLimit == 0) return pass;
    const long shift = chipRound(ChipDeviation(obj, measured) * 100.0f);
    if (std::labs(shift) > shiftLimit) {
        set<SInt16>(obj, kObjChipShiftResult, SInt16(shift));
        chipNG(obj, kChipNGShift, "Chip shift too much.");
        return false;
    }
    return pass;
}

Boolean CheckChipParts(WindowRef, GWorldPtr world, OBJ** obj, int analysis) {
    if (!world || !obj || !*obj) return false;
    (**obj).ngCode = 0;
    (**obj).flags &= ~UInt32(kObjFlagNG);
    std::memset(chipColourSlot(obj, 0), 0, std::size_t(4 * kObjChipRegions));
    if ((**obj).kind != kKindCHIP && gHasDOAL == 0) {
        (**obj).inspected = 1;
        return false;
    }

    Chip measured{};
    const Rect taught = (**obj).rect;
    long score = kChipFoundScore;
    q7n::obj::setChipFoundOffset(obj, {0, 0});
    set<SInt16>(obj, kObjChipShiftResult, 0);

    const long move = FindChipPicture(world, obj, &score);
    const short dh = SInt16(UInt16(UInt32(move) >> 16)), dv = SInt16(UInt16(UInt32(move) & 0xFFFF));
    q7n::obj::setChipFoundOffset(obj, {dh, dv});
    if (analysis != 0 && !chipEditorTest()) chipShowFoundPlace(obj, taught, dh, dv);

    vImage_Buffer image{nullptr, 0, 0, 0};
    const bool cut = GetTargetVimage(obj, (**obj).worldNo, &image) && image.data;
    const bool found = cut && makeChipParam(obj, &image, &measured) == 1;
    chipHandToEditor(image, measured, found);
    std::free(image.data);
    (**obj).rect = taught;

    return judgeChipMeasurement(obj, found ? &measured : nullptr, getChipPartsPtr(obj));
}

Boolean Check_color_match(const Chip* measured, Chip* stored, int region) {
    if (!measured || !stored || region < 0 || region >= kObjChipRegions) return false;
    return chipColourJudged(measured, stored, region, nullptr);
}

Boolean Check_color_match_for_body(const Chip* measured, Chip* stored, OBJ**, short* entry) {
    if (!measured || !stored) return false;
    const int count = chipBodyColourCount(stored);
    if (chipColourJudged(measured, stored, kChipBody, nullptr)) {
        for (int i = 0; i < count; ++i) {
            if ((stored->bodyColor[i][0] & kChipNGBodyColour) == 0) continue;
            if (chipBodyEntryJudged(measured, stored, i, nullptr)) {
                if (entry) *entry = short(i);
                return false;
            }
        }
        return true;
    }
    int nearest = -1;
    float nearestScore = 0;
    for (int i = 0; i < count; ++i) {
        if ((stored->bodyColor[i][0] & kChipNGBodyColour) != 0) continue;
        float s = 0;
        if (chipBodyEntryJudged(measured, stored, i, &s)) {
            if (entry) *entry = short(i);
            return true;
        }
        if (nearest < 0 || s < nearestScore) {
            nearest = i;
            nearestScore = s;
        }
    }
    if (nearest >= 0) {
        stored->result[kChipBody].color_match = chipThousandths(nearestScore);
        if (entry) *entry = short(nearest);
    }
    return false;
}

float hue(float red, float green, float blue, float* chroma, float* luma) {
    const float y = 0.3f * red + 0.59f * green + 0.11f * blue;
    const float c = std::sqrt((red - y) * (red - y) + (blue - y) * (blue - y));
    if (chroma) *chroma = c;
    if (luma) *luma = y;
    return c == 0 ? kChipNoHue : std::atan2(red - y, blue - y);
}

double thetaOfChipResult(const Chip* chip) {
    if (!chip) return 0.0;
    return chipAngle(chipRectCentre(chip->result[kChipLeftElectrode].rect),
                     chipRectCentre(chip->result[kChipRightElectrode].rect));
}

Boolean CheckChipTheta(const Chip* chip, short limit) {
    if (limit == 0) return true;
    return std::fabs(thetaOfChipResult(chip)) <= double(limit);
}

float ChipDeviation(OBJ**, const Chip* chip) {
    if (!chip) return 0;
    const Rect& left = chip->parts[kChipLeftFillet].rect;
    const Rect& right = chip->parts[kChipRightFillet].rect;
    if (EmptyRect(&left) || EmptyRect(&right)) return 0;
    const Rect& band = (right.bottom - right.top) > (left.bottom - left.top) ? right : left;
    const int bandHeight = band.bottom - band.top;
    float shift = 0;
    for (int e : {kChipLeftElectrode, kChipRightElectrode}) {
        const Rect& electrode = chip->parts[e].rect;
        const int over = std::max(band.top - electrode.top, 0);
        const int under = std::max(electrode.bottom - band.bottom, 0);
        if (over == 0 && under == 0) continue;
        // An electrode that was not measured (no height) gives no shift.
        const int base = std::min(electrode.bottom - electrode.top, bandHeight);
        if (base <= 0) continue;
        const float r = float(std::max(over, under)) / float(base);
        if (r > std::fabs(shift)) shift = over > under ? r : -r;
    }
    return shift;
}

Boolean Check_BodyColor_match(OBJ** a, OBJ** b) {
    if (!a || !*a || !b || !*b) return false;
    const UInt8* body = chipColourSlot(b, kChipBody);
    if (body[0] == 0 && body[1] == 0 && body[2] == 0 && body[3] == 0) return false;
    const Chip* ra = getChipPartsPtr(a);
    if (!ra) return false;
    Chip measured = *ra;
    const Chip* rb = getChipPartsPtr(b);
    if (!rb) return false;
    Chip stored = *rb;
    std::memcpy(measured.parts[kChipBody].color, chipColourSlot(b, kChipBody), 4);
    short entry = -1;
    return Check_color_match_for_body(&measured, &stored, b, &entry);
}

Boolean Check_RefColor_match(OBJ** a, OBJ** b, int region) {
    if (!a || !*a || !b || !*b || region < 0 || region >= kObjChipRegions) return false;
    const Chip* ra = getChipPartsPtr(a);
    if (!ra) return false;
    Chip measured = *ra;
    const Chip* rb = getChipPartsPtr(b);
    if (!rb || rb->result[region].color_match >= 0) return false;
    Chip stored = *rb;
    std::memcpy(measured.parts[region].color, chipColourSlot(b, region), 4);
    if (region == kChipBody) {
        short entry = -1;
        return Check_color_match_for_body(&measured, &stored, b, &entry);
    }
    return Check_color_match(&measured, &stored, region);
}

void SetChipCaptureDelay(OBJ**) {}

void ChipCaptureDelay(short) {}
