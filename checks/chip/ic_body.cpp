// The body traps of an IC object: attachment 101, the inspection-time judgement with OR groups,
// the stripping of stored lists, the black-out of the traps from the lead image, the drawing of
// trap results, resizing and turning with the stamp. A trap is a path of the special stamp kinds;
// matching and placing it go through the slots of ic_body_hooks.h.
#include "checks/chip/ic_body.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/ic_image_ops.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"

namespace q7n::chip {

namespace {

// Kept by every stripping; the second list only when no stamp holds the definitions.
constexpr std::array<std::string_view, 7> kBodyResultKeys{
    kTrapRect, kTrapNG, kTrapBodyRect, kTrapTool, kTrapMatchLimit, kTrapMatchResult, kTrapOffPt};
// The editor's own keys kTrapImage and kTrapModify are in neither list, so stripping removes
// previews and edit marks as well.
constexpr std::array<std::string_view, 9> kBodyDefinitionKeys{kTrapSearch, kTrapColor,       kTrapVimDatas,
                                                              "autoBW",    "manualBW",       "blur",
                                                              "grid",      kTrapKindOfWorld, kTrapMatchOr};

// A missing key and a value stored as text both give nothing, which leaves the choice of a default
// to the caller.
std::optional<double> bt_number(const plist::Dict& d, std::string_view key) {
    const auto it = d.find(key);
    if (it == d.end() || it->second.isString()) return std::nullopt;
    return it->second.number();
}

bool bt_flag(const plist::Dict& d, std::string_view key) {
    const std::optional<double> n = bt_number(d, key);
    return n && *n != 0;
}

// A missing limit does not make a mask, and neither does 0; the value has to be below zero.
bool bt_isMask(const plist::Dict& d) {
    const std::optional<double> n = bt_number(d, kTrapMatchLimit);
    return n && *n < 0;
}

// The object's stamp when its number names one that exists.
OBJ** bt_stampOf(OBJ** obj) {
    // Number 0 means a free object without a stamp. The lookup result is passed on as it is, so
    // callers test for null.
    if (!obj || !*obj || (**obj).stampNo == 0) return nullptr;
    return getShapeObj2((**obj).stampNo);
}

// The handle passed decides where the list lands: checkBody stores results on the object,
// resizeObjBodyTrap stores changed definitions on the stamp.
void bt_store(OBJ** obj, const plist::Array& traps) {
    const std::vector<std::uint8_t> bytes = typedstream::archive(plist::Value(traps));
    update_unihandle_ICBody(obj, bytes);
}

// The buffer record of a stored reference image: width and height, or nothing when the data is
// shorter than its record.
std::optional<std::pair<long, long>> bt_imageSize(const plist::Value& image) {
    // Four 32-bit words are read from the start of the data, hence the 16-byte minimum. Height is
    // stored before width (words 1 and 2), and the pair swaps them to width first. The copy avoids
    // reading words from bytes that may not be aligned.
    const plist::Value* data = image.find(kTrapVimData);
    const plist::Data* d = data ? data->data() : nullptr;
    if (!d || d->bytes.size() < 16) return std::nullopt;
    std::uint32_t words[4];
    std::memcpy(words, d->bytes.data(), sizeof words);
    return std::pair<long, long>(long(words[2]), long(words[1]));
}

// The remainder keeps the sign of the angle in C++, so 360 is added before the second one: -90
// gives -90, then 270; 360 gives 0.
int bt_normalAngle(int angle) {
    return ((angle % 360) + 360) % 360;
}

} // namespace

plist::Value bodyRectValue(CGRect r) {
    return plist::Geometry{plist::Geometry::Kind::Rect, double(r.origin.x), double(r.origin.y),
                           double(r.size.width), double(r.size.height)};
}

// The view is not freed here, while the turned buffer is, also when turning fails: it starts
// empty, and free accepts null.
std::optional<plist::Data> turnedBodyImage(const plist::Data& vimData, int mode) {
    const vImage_Buffer view = leadImageView(vimData);
    if (!view.data) return std::nullopt;
    vImage_Buffer turned{};
    std::optional<plist::Data> out;
    if (vImageRotate90(&view, &turned, mode) == 0 && turned.data) out = leadImageData(turned);
    std::free(turned.data);
    return out;
}

// 90 gives mode 1, 270 gives 0 and 180 gives 2. Angle 0 falls through to 2 as well, so callers
// must skip the turn themselves when the angle is 0.
int bodyTurnModeA(int angle) {
    const int a = bt_normalAngle(angle);
    if (a >= 90 && a < 180) return 1;
    if (a >= 270) return 0;
    return 2;
}

// Modes 0 and 1 are swapped against bodyTurnModeA, so B for 90 equals A for 270. A half turn is
// mode 2 in both.
int bodyTurnModeB(int angle) {
    const int a = bt_normalAngle(angle);
    if (a >= 90 && a < 180) return 0;
    if (a >= 270) return 1;
    return 2;
}

// The old attachment goes first, so after an empty archive or a failed allocation the object has
// no trap list at all.
void update_unihandle_ICBody(OBJ** obj, std::span<const std::uint8_t> archive) {
    if (!obj || !*obj) return;
    disposeUniversalType(obj, kICLead2TypeUniversal);
    // No bytes: no list (an attachment of the header alone would read as absent anyway).
    if (archive.empty()) return;
    // The header is zeroed and the archive follows directly behind it. bodyTrapsOf relies on this
    // layout when it skips kUniHeaderSize bytes to reach the payload.
    Handle h = NewHandleClear(Size(kUniHeaderSize + archive.size()));
    if (!h) return;
    reinterpret_cast<UniObj*>(*h)->type = kICLead2TypeUniversal;
    std::memcpy(*h + kUniHeaderSize, archive.data(), archive.size());
    // The handle now belongs to the object's attachments, so it must not be disposed here.
    addUniversalHandleTypes(obj, reinterpret_cast<UniObj**>(h));
}

std::optional<plist::Array> bodyTrapsOf(OBJ** objOrStamp) {
    if (!objOrStamp || !*objOrStamp) return std::nullopt;
    UniObj** u = getUniversalHandle(objOrStamp, kICLead2TypeUniversal);
    if (!u) return std::nullopt;
    const long size = GetHandleSize(reinterpret_cast<Handle>(u));
    // This also keeps the payload length below from reaching zero or wrapping, as it is computed
    // unsigned.
    if (size <= long(kUniHeaderSize)) return std::nullopt;
    const auto* payload = reinterpret_cast<const std::uint8_t*>(*u) + kUniHeaderSize;
    std::optional<plist::Value> root =
        typedstream::unarchive(std::span(payload, std::size_t(size) - kUniHeaderSize));
    if (!root || !root->isArray()) return std::nullopt;
    return std::move(*root->array());
}

// With a stamp the definitions can be dropped because they are read from the stamp again at the
// next check. Without one this list is their sole copy, so passing true there would lose the
// reference images.
void dietBodyParam(plist::Dict& trap, bool stampGiven) {
    std::erase_if(trap, [stampGiven](const auto& entry) {
        const std::string_view key = entry.first;
        if (std::find(kBodyResultKeys.begin(), kBodyResultKeys.end(), key) != kBodyResultKeys.end())
            return false;
        if (!stampGiven && std::find(kBodyDefinitionKeys.begin(), kBodyDefinitionKeys.end(), key) !=
                               kBodyDefinitionKeys.end())
            return false;
        return true;
    });
}

// One call settles the head against the members after it, so callers run it for every index in
// rising order. With NG, OK, NG, match_or 1, 1, 0 and a count of 2, index 0 clears the head (count
// 1) and index 1 clears the third trap (count 0). A group whose traps are all NG keeps its full
// count.
int matchOR(plist::Array& traps, std::size_t index, int ng) {
    if (index >= traps.size()) return ng;
    plist::Dict* head = traps[index].dict();
    if (!head || !bt_flag(*head, kTrapMatchOr)) return ng;
    // The head's first state is held for the whole loop. A head cleared by one member therefore
    // does not clear later NG members in this call; that is left to the call for the member that
    // passed.
    const bool headNG = bt_flag(*head, kTrapNG);
    for (std::size_t j = index + 1; j < traps.size(); ++j) {
        plist::Dict* member = traps[j].dict();
        if (!member || bt_isMask(*member)) break;
        const bool memberNG = bt_flag(*member, kTrapNG);
        if (!headNG && memberNG) {
            (*member)[kTrapNG] = 0;
            ng = std::max(0, ng - 1);
        } else if (headNG && !memberNG) {
            // The flag is read afresh, so a second passing member does not take the same head off
            // the count twice.
            if (bt_flag(*head, kTrapNG)) ng = std::max(0, ng - 1);
            (*head)[kTrapNG] = 0;
        }
        // The flag links a trap to the next one, so the trap without it is still part of the group
        // and is handled before the loop ends.
        if (!bt_flag(*member, kTrapMatchOr)) break;
    }
    return ng;
}

bool get_kindOfWorld_forBody(OBJ** obj, const plist::Dict& trap, vImage_Buffer* out) {
    if (!obj || !*obj || !out) return false;
    // worldNo is a single byte, so the stored number is limited to 0 to 255; a missing key means
    // kind 0.
    const auto kind = UInt8(std::clamp<long>(long(bt_number(trap, kTrapKindOfWorld).value_or(0)), 0, 255));
    bool switched = false;
    if (kind != 0 && (**obj).worldNo == 0) {
        // A trap on a lighting image of its own needs the lighting on: the object keeps kind 1.
        (**obj).worldNo = 1;
        SwitchWorld(1);
        doSGIdleIdle();
        doSGIdleIdle();
        switched = true;
    }
    // Saved after the switch above, so an object that was moved to kind 1 keeps it when the value
    // is put back.
    const UInt8 saved = (**obj).worldNo;
    (**obj).worldNo = kind;
    // The call has no parameter for the lighting kind; the object carries it in worldNo, which
    // holds the trap's kind for this call alone. The caller frees the buffer.
    getICImage_vImage_FromWorld(obj, out);
    (**obj).worldNo = saved;
    return switched;
}

// Judges the traps one by one, merges OR groups, strips the list and stores it on the object.
// checkImage supplies only the dimensions here; the pixels for a trap are fetched separately
// according to its lighting kind.
int checkBody(OBJ** obj, const vImage_Buffer* checkImage, Rect bodyRect) {
    if (!obj || !*obj || !checkImage) return 0;
    OBJ** stamp = bt_stampOf(obj);
    // A stamp judged itself holds the definitions: they are kept, not stripped to results.
    if (stamp == obj) stamp = nullptr;
    // When a stamp is present its list is the one used, without falling back to the object's own.
    // If there is none, the stored results stay as they were.
    std::optional<plist::Array> traps = bodyTrapsOf(stamp ? stamp : obj);
    if (!traps) return 0;
    const short angle = rollFlag2AngleNeg((**obj).rollFlag);
    const CGSize size{float(checkImage->width), float(checkImage->height)};
    const int height = int(checkImage->height);
    int count = 0;
    for (plist::Value& v : *traps) {
        plist::Dict* trap = v.dict();
        if (!trap) continue;
        vImage_Buffer image{};
        // On a recheck the picture comes from read_obj_image, so neither the lighting nor worldNo
        // is touched here.
        if ((**obj).inspected == kICStoreRecheckFlag)
            read_obj_image(obj, &image, int(bt_number(*trap, kTrapKindOfWorld).value_or(0)));
        else
            get_kindOfWorld_forBody(obj, *trap, &image);
        // The definitions lie in the stamp's orientation, so the object's angle goes along.
        // checkBodyForTEST passes 0 instead, because it has turned its reference images
        // beforehand.
        count += icBodyHooks().PathCheck(*trap, size, &image, angle);
        std::free(image.data);
        (*trap)[kTrapBodyRect] = flippedRectValue(bodyRect, height);
    }
    // Merging has to come before stripping at each index: with a stamp, dietBodyParam removes
    // match_or. Going upwards works because matchOR looks only at its own index and later ones,
    // which are still complete.
    for (std::size_t i = 0; i < traps->size(); ++i) {
        count = matchOR(*traps, i, count);
        if (plist::Dict* trap = (*traps)[i].dict()) dietBodyParam(*trap, stamp != nullptr);
    }
    bt_store(obj, *traps);
    return count;
}

// Paints the trap areas black in a copy of the image and returns their rectangles. The caller owns
// the copy in masked, which is set only on success. A stamp without a list falls back to the
// object's own, unlike in checkBody.
std::optional<plist::Array> LeadCore::makePathDeMask(OBJ** obj, const vImage_Buffer* image,
                                                     vImage_Buffer* masked) const {
    if (!obj || !*obj || !image || !image->data || !masked) return std::nullopt;
    OBJ** stamp = bt_stampOf(obj);
    std::optional<plist::Array> traps = stamp ? bodyTrapsOf(stamp) : std::nullopt;
    if (!traps) traps = bodyTrapsOf(obj);
    if (!traps) return std::nullopt;
    vImage_Buffer copy{};
    if (!copyVimage(image, &copy) || !copy.data) return std::nullopt;
    // The pixel size is derived from the row length: at width 100, rows of 400 bytes or more mean
    // 32 bits, shorter ones 16.
    const int depth = copy.rowBytes >= 4 * copy.width ? 32 : 16;
    CGContextRef c = cg::createContext(copy, depth, nullptr);
    if (c) {
        // Smoothed edges would leave grey pixels along the border of a blacked-out trap.
        CGContextSetShouldAntialias(c, false);
        CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    }
    const short angle = rollFlag2AngleNeg((**obj).rollFlag);
    const CGSize size{float(image->width), float(image->height)};
    plist::Array rects;
    for (const plist::Value& v : *traps) {
        const plist::Dict* trap = v.dict();
        if (!trap) continue;
        const CGRect r = icBodyHooks().logical2RectAngle(*trap, size, angle);
        if (c && !NSIsEmptyRect(r)) CGContextFillRect(c, r);
        // Empty rectangles are returned too, so the result keeps one entry per trap dictionary
        // even where nothing was painted.
        rects.push_back(bodyRectValue(r));
    }
    if (c) CGContextRelease(c);
    *masked = copy;
    return rects;
}

void drawBodyResult2ctx(CGContextRef c, OBJ** obj, float x, float y, CGSize size, int ngOnly) {
    if (!c || !obj || !*obj) return;
    std::optional<plist::Array> traps = bodyTrapsOf(obj);
    if (!traps) {
        OBJ** stamp = bt_stampOf(obj);
        if (stamp) traps = bodyTrapsOf(stamp);
    }
    if (!traps) return;
    const short angle = rollFlag2AngleNeg((**obj).rollFlag);
    // Colour, line width and dash pattern are changed per trap; the matching restore keeps them
    // from reaching the caller's later drawing.
    CGContextSaveGState(c);
    for (const plist::Value& v : *traps) {
        const plist::Dict* trap = v.dict();
        if (!trap) continue;
        const bool ng = bt_flag(*trap, kTrapNG);
        if (ngOnly && !ng) continue;
        // NG comes before the mask test, so a failed mask is drawn red like other failed traps;
        // green is for masks that passed.
        if (ng) {
            static constexpr CGFloat kDash[2] = {3, 3};
            CGContextSetRGBStrokeColor(c, 1, 0, 0, 0.5);
            CGContextSetLineWidth(c, 3);
            CGContextSetLineDash(c, 0, kDash, 2);
        } else {
            static constexpr CGFloat kDash[2] = {1, 1};
            if (bt_isMask(*trap))
                CGContextSetRGBStrokeColor(c, 0, 1, 0, 1);
            else
                CGContextSetRGBStrokeColor(c, 1, 0.8f, 0, 1);
            CGContextSetLineWidth(c, 1);
            CGContextSetLineDash(c, 0, kDash, 2);
        }
        const CGRect place = icBodyHooks().logical2RectAngle(*trap, size, angle);
        if (NSIsEmptyRect(place)) continue;
        const CGRect r = NSOffsetRect(place, x, y);
        if (bt_number(*trap, kTrapTool).value_or(0) == 1)
            CGContextStrokeEllipseInRect(c, r);
        else
            CGContextStrokeRect(c, r);
    }
    CGContextRestoreGState(c);
}

void drawBodyBody(CGContextRef, OBJ**, float, float, CGSize, int) {
    // The body rectangles of NG traps are not drawn: the trap outlines alone show the result.
}

// A negative inset grows the rectangle about its centre: with dw 4, a trap at x 20 and 10 wide
// becomes x 18 and 14 wide. The return value is 0 for success, the reverse of the hook's.
int BodyTrapReSize(plist::Dict& trap, CGRect bounds, short angle, float dw, float dh) {
    const CGRect r = icBodyHooks().logical2RectAngle(trap, bounds.size, angle);
    const CGRect grown = NSInsetRect(r, -dw / 2, -dh / 2);
    return icBodyHooks().setRect2logical(trap, bounds.size, angle, grown) ? 0 : 1;
}

int checkBodyTrapSize(plist::Array& traps, CGRect bounds, short angle) {
    bool failed = false, resized = false;
    const bool quarter = angle == 90 || angle == 270;
    for (plist::Value& v : traps) {
        plist::Dict* trap = v.dict();
        if (!trap) continue;
        const auto images = trap->find(kTrapVimDatas);
        if (images == trap->end() || !images->second.array() || images->second.array()->empty()) continue;
        const std::optional<std::pair<long, long>> ref = bt_imageSize(images->second.array()->front());
        if (!ref) continue;
        // The reference images keep the stamp's orientation; the rectangle lies in the turned image.
        const float refW = float(quarter ? ref->second : ref->first);
        // For a quarter turn width and height swap: a 40 by 20 reference needs a trap 20 wide and
        // 40 high.
        const float refH = float(quarter ? ref->first : ref->second);
        const CGRect r = icBodyHooks().logical2RectAngle(*trap, bounds.size, angle);
        // Converting from logical units can leave fractions, so whole pixels are compared. A width
        // of 19.6 against a reference of 24 rounds to 20 and grows by 4 to 23.6, which rounds to
        // 24 at the next check.
        const float w = rintf(r.size.width), h = rintf(r.size.height);
        if (w == refW && h == refH) continue;
        if (BodyTrapReSize(*trap, bounds, angle, refW - w, refH - h) != 0)
            failed = true;
        else
            resized = true;
    }
    // One failure outweighs all successes, although traps already resized stay changed in the
    // caller's array.
    return failed ? -1 : resized ? 1 : 0;
}

// A free object gives 0, since only a stamp's list is resized. With execute 0 the result tells
// what would happen and nothing is stored.
int resizeObjBodyTrap(OBJ** obj, int execute) {
    OBJ** stamp = bt_stampOf(obj);
    if (!stamp) return 0;
    std::optional<plist::Array> traps = bodyTrapsOf(stamp);
    if (!traps) return 0;
    const Rect& r = (**obj).rect;
    const CGRect bounds{{0, 0}, {float(r.right - r.left), float(r.bottom - r.top)}};
    const int result = checkBodyTrapSize(*traps, bounds, rollFlag2AngleNeg((**obj).rollFlag));
    // The list is written back only for result 1, so after -1 the stamp keeps its old rectangles,
    // including those of traps that could be fitted.
    if (execute && result == 1) bt_store(stamp, *traps);
    return result;
}

void rollBodyTraps(plist::Array& traps, int angle, int turnedWidth, int turnedHeight) {
    const int a = bt_normalAngle(angle);
    // Needed because bodyTurnModeA has no mode for "no turn" and would answer 0 with a half turn.
    if (a == 0) return;
    const int mode = bodyTurnModeA(a);
    const CGSize size{float(turnedWidth), float(turnedHeight)};
    for (plist::Value& v : traps) {
        plist::Dict* trap = v.dict();
        if (!trap) continue;
        auto images = trap->find(kTrapVimDatas);
        if (images != trap->end() && images->second.array()) {
            for (plist::Value& image : *images->second.array()) {
                plist::Dict* d = image.dict();
                if (!d) continue;
                const auto data = d->find(kTrapVimData);
                if (data == d->end() || !data->second.data()) continue;
                // An image that cannot be turned keeps its old data, while the trap's rectangle is
                // still moved below.
                if (std::optional<plist::Data> turned = turnedBodyImage(*data->second.data(), mode))
                    data->second = std::move(*turned);
            }
        }
        // The turned place is written as image units first, then read back into logical ones.
        const CGRect r = icBodyHooks().logical2RectAngle(*trap, size, short(a));
        (*trap)[kTrapRect] = bodyRectValue(r);
        (*trap)[kTrapRect] = bodyRectValue(icBodyHooks().rect2Logical(*trap, size));
    }
}

} // namespace q7n::chip
