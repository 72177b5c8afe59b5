// Copies between placed objects and their stamps.
#include "model/stamps/stamp_copy.h"

#include <array>
#include <cstring>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/quickdraw.h"

using namespace q7n::obj;

namespace {

// ---- Raw field copies --------------------------------------------------------------------------

struct FieldSpan {
    // Counted in bytes from the start of the record or attachment, header included, so an entry is
    // tied to that layout and must change with it.
    std::size_t at;
    std::size_t width;
};

// The filter fields every copy between an object and its stamp carries.
constexpr FieldSpan kFilterFields[] = {
    {44, 2},  {62, 4},  {66, 2},  {68, 2},  {72, 2},  {74, 2},  {76, 2},  {78, 2},  {102, 2},  {182, 2},
    {194, 2}, {196, 2}, {198, 2}, {206, 1}, {207, 1}, {208, 2}, {218, 1}, {348, 2}, {384, 10},
};
// Kept out of the table because it travels one way only: copyFilterToShape takes it along, while
// doStampToObj loops over kFilterFields alone and leaves the object's own value.
constexpr FieldSpan kFilterField414 = {414, 2};

void copyField(OBJ** from, OBJ** to, FieldSpan f) {
    std::memcpy(reinterpret_cast<char*>(*to) + f.at, reinterpret_cast<const char*>(*from) + f.at, f.width);
}

// The area-colour attachment (type 5) fields that follow the stamp, and its work word.
constexpr FieldSpan kAreaColorFields[] = {{50, 4}, {54, 4},  {94, 4}, {86, 8},
                                          {78, 8}, {62, 16}, {32, 2}, {34, 4}};
constexpr std::size_t kAreaColorWork = 70;
constexpr std::size_t kAreaColorPayload = 102;

// A field that does not fit in both attachments is skipped, so the target keeps its old bytes
// there while the other fields still go over.
void copyAttachmentField(UniObj** from, UniObj** to, FieldSpan f) {
    if (!q7n::uni::has(from, f.at, f.width) || !q7n::uni::has(to, f.at, f.width)) return;
    std::memcpy(q7n::uni::bytes(to) + f.at, q7n::uni::bytes(from) + f.at, f.width);
}

// Takes the area-colour fields of `from`'s type 5 into `to`'s, and the two bytes of the record
// that go with them.
void takeAreaColorFields(OBJ** from, OBJ** to) {
    UniObj** src = getUniversalHandle(from, SolPasteTypeUniversal);
    UniObj** dst = getUniversalHandle(to, SolPasteTypeUniversal);
    // With a type 5 missing on either side nothing is taken, the two record bytes included; a
    // caller that wants one made calls newAreaColorFrom first.
    if (!src || !dst) return;
    for (const FieldSpan& f : kAreaColorFields) copyAttachmentField(src, dst, f);
    // Must follow the loop: the 16-byte field at 62 covers bytes 62 to 77, so the source's work
    // word at 70 has just been copied and is cleared here.
    q7n::uni::put32(dst, kAreaColorWork, 0);
    (**to).worldNo = (**from).worldNo;
    (**to).useKind = (**from).useKind;
}

// A new type 5 on `to` whose payload is a copy of `from`'s; false when none could be made.
bool newAreaColorFrom(OBJ** from, OBJ** to) {
    UniObj** src = getUniversalHandle(from, SolPasteTypeUniversal);
    if (!src) return false;
    UniObj** made = newUniversalHandleTypes(to, SolPasteTypeUniversal);
    if (!made) return false;
    // The length shrinks from 102 until both attachments hold it behind the header. If the shorter
    // one has 90 payload bytes, 90 are copied; at 0 nothing is copied and the result is still
    // true.
    std::size_t n = kAreaColorPayload;
    while (n > 0 && !(q7n::uni::has(src, kUniHeaderSize, n) && q7n::uni::has(made, kUniHeaderSize, n))) --n;
    std::memcpy(q7n::uni::bytes(made) + kUniHeaderSize, q7n::uni::bytes(src) + kUniHeaderSize, n);
    return true;
}

// Compares only whether each rectangle is wider than high, and a square counts as not wide: 40 x
// 40 agrees with 20 x 30 (width x height) but differs from 30 x 20.
bool differentAspect(const Rect& a, const Rect& b) {
    const bool aWide = a.right - a.left > a.bottom - a.top;
    const bool bWide = b.right - b.left > b.bottom - b.top;
    return aWide != bWide;
}

int width(const Rect& r) {
    return r.right - r.left;
}
int height(const Rect& r) {
    return r.bottom - r.top;
}

// ---- Pictures ----------------------------------------------------------------------------------

Handle stampH(PicHandle p) {
    return reinterpret_cast<Handle>(p);
}

// A copy of a picture turned by an angle in degrees (a plain copy for none); null on failure.
PicHandle turnedCopy(PicHandle pic, int degrees) {
    if (!pic) return nullptr;
    // Brings any angle into 0 to 359, negative ones too: -90 becomes 270, and -360 becomes 0 and
    // so a plain copy.
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees == 0) return reinterpret_cast<PicHandle>(q7n::uni::duplicate(stampH(pic)));
    return turnedPicture(pic, float(degrees));
}

// The system's marks in the reserved field of a picture's extended header travel with it.
void carryPictureMark(PicHandle from, PicHandle to) {
    // Four bytes at 36, so both pictures need at least 40 bytes; with a shorter one the mark is
    // left out and the copy stands without it.
    constexpr long kMarkAt = 36;
    if (!from || !to || GetHandleSize(stampH(from)) < kMarkAt + 4 || GetHandleSize(stampH(to)) < kMarkAt + 4)
        return;
    std::memcpy(*stampH(to) + kMarkAt, *stampH(from) + kMarkAt, 4);
}

// Gives an all-zero rectangle for a null or too short picture, which callers see as a frame of no
// size.
Rect pictureFrame(PicHandle pic) {
    if (!pic || GetHandleSize(stampH(pic)) < long(offsetof(Picture, picFrame) + sizeof(Rect)))
        return Rect{0, 0, 0, 0};
    Rect r;
    std::memcpy(&r, *stampH(pic) + offsetof(Picture, picFrame), sizeof r);
    return r;
}

// Appends to a stamp or object without the first-picture rule of the board sides; false when the
// target refused it (the picture is freed then).
bool appendPicture(OBJ** target, PicHandle pic) {
    SideScope side(kSideScratch);
    return addPic(target, pic);
}

// The picture of slot i, or for an empty slot the stamp picture the object borrows there.
PicHandle sourcePicture(OBJ** source, int i) {
    if (i < picSlotCapacity(source))
        if (PicHandle own = picSlot(source, i)) return own;
    OBJ** stamp = getShapeObj2((**source).stampNo);
    // A record that is its own stamp has nobody to borrow from, and the slot must lie within both
    // the stamp's picture count and its slot capacity.
    if (!stamp || stamp == source || i >= (**stamp).picNum || i >= picSlotCapacity(stamp)) return nullptr;
    return picSlot(stamp, i);
}

// The target's pictures become the source's turned by an angle; stops at the first picture the
// target refuses.
void copyPicturesTurned(OBJ** from, OBJ** to, int degrees) {
    // All turned copies are made before the target loses its pictures, because the source may
    // borrow from that very target: in copyPictureObj2Stamp an empty slot of the object is read
    // from the stamp about to be emptied.
    std::vector<PicHandle> turned;
    for (int i = 0; i < (**from).picNum; ++i) {
        PicHandle src = sourcePicture(from, i);
        if (!src) continue;
        PicHandle t = turnedCopy(src, degrees);
        // A failed turn ends the collecting, but the target is still emptied and gets the copies
        // made so far.
        if (!t) break;
        carryPictureMark(src, t);
        turned.push_back(t);
    }
    disposePicHandle(to);
    std::size_t i = 0;
    for (; i < turned.size(); ++i)
        if (!appendPicture(to, turned[i])) break;
    // Frees what was never offered. If picture 2 of five is refused, appendPicture has already
    // freed it, so the increment steps over it and 3 and 4 go here. When all were taken, the index
    // passes the end and the loop does not run.
    for (++i; i < turned.size(); ++i) DisposeHandle(stampH(turned[i]));
}

// Frees an object's own pictures but keeps its slots, empty: it borrows its stamp's from now on.
void emptyPictureSlots(OBJ** obj) {
    ::disposeExpHandle(obj);
    // picNum is left as it is: the count with empty slots is what makes sourcePicture look in the
    // stamp for the same slot numbers.
    long slots = std::min<long>((**obj).picNum, picSlotCapacity(obj));
    for (int i = 0; i < slots; ++i) {
        if (PicHandle p = picSlot(obj, i)) DisposeHandle(stampH(p));
        setPicSlotId(obj, i, 0);
    }
}

// ---- Mirroring ---------------------------------------------------------------------------------

// Undoes an object's mirroring for the length of a copy and mirrors it again on every way out,
// early returns included, with the same directions (top to bottom first).
class MirrorUndone {
public:
    // The mirror bits and the rectangle are remembered here because the copy may overwrite both;
    // doStampToObj replaces flags204 and the outline while the object is unmirrored.
    explicit MirrorUndone(OBJ** obj) : obj_(obj), marks_((**obj).flags204), rect_((**obj).rect) {
        apply(rect_);
    }
    ~MirrorUndone() { redo(); }
    MirrorUndone(const MirrorUndone&) = delete;
    MirrorUndone& operator=(const MirrorUndone&) = delete;

    // Re-mirrors now, within the rectangle from before the copy or the object's present one.
    void redo(bool presentRect = false) {
        // Mirroring twice would cancel itself, so an explicit call turns the destructor's call
        // into nothing.
        if (done_) return;
        done_ = true;
        apply(presentRect ? (**obj_).rect : rect_);
    }

private:
    // The same call serves both ways, since mirroring a second time within the same rectangle
    // brings the first state back.
    void apply(Rect r) {
        if (marks_ & kObjFlags204MirrorV) doMirrorObj(obj_, r, r, nullptr, 1);
        if (marks_ & kObjFlags204MirrorH) doMirrorObj(obj_, r, r, nullptr, 0);
    }

    OBJ** obj_;
    UInt16 marks_;
    Rect rect_;
    bool done_ = false;
};

bool sameSize(const Rect& a, const Rect& b) {
    return width(a) == width(b) && height(a) == height(b);
}

// The image an object's outline must stay inside; null when no board image exists.
GWorldPtr limitWorld(OBJ** obj) {
    // The gVDWorld image counts only for a zoomed object, and only while gWorld is a different
    // image; otherwise gWorld, possibly null, is the limit.
    if (gVDWorld && gWorld != gVDWorld && ((**obj).flags & kObjFlagZoomed)) return gVDWorld;
    return gWorld;
}

// One attachment type for each listed kind. For a kind that is not in the table
// copyKindAttachments does nothing and leaves the target's attachments alone.
constexpr std::array<StampKindAttachment, 5> kAttachmentsByKind = {{
    {kKindSCRA, kScratchRefTypeUniversal},
    {kKindDONUT, kColorExtractTypeUniversal},
    {kKindOCR, kOCRSettingTypeUniversal},
    {kKindSBRG, kSolderBridgeTypeUniversal},
    {kKindThroughHole, kThroughHoleTypeUniversal},
}};

// The target's attachment is disposed of before the copy, so source and target must be different
// records or the only one would be lost; the callers check this.
void replaceAttachment(OBJ** from, OBJ** to, long type) {
    disposeUniversalType(to, type);
    copyUniversalHandleType(from, to, type);
}

} // namespace

// ---- Rotation flags ----------------------------------------------------------------------------

short rollFlag2Angle(short rollFlag) {
    static constexpr short kAngles[4] = {0, 90, 180, 270};
    return kAngles[rollFlag & kRollFlagQuarterMask];
}

// The same quarter turns counted the other way: rollFlag 1 gives 270 here and 90 in
// rollFlag2Angle, while 0 and 2 give the same in both.
short rollFlag2AngleNeg(short rollFlag) {
    static constexpr short kAngles[4] = {0, 270, 180, 90};
    return kAngles[rollFlag & kRollFlagQuarterMask];
}

// Replaces the rectangle by a square around the middle of one edge: top for 0, right for 90,
// bottom for 180, left for 270. With top and left 0, bottom 40, right 100, half 3 and angle 90,
// the centre is v 20, h 100 and the result runs from (17, 97) to (23, 103). Without a rectangle
// only the angle is returned.
short rollFlagFrameMark(short rollFlag, Rect* r, short half) {
    const short angle = rollFlag2Angle(rollFlag);
    if (!r) return angle;
    const int midH = (r->left + r->right) / 2, midV = (r->top + r->bottom) / 2;
    int v = r->top, h = midH;
    switch (angle) {
    case 90:
        v = midV;
        h = r->right;
        break;
    case 180:
        v = r->bottom;
        break;
    case 270:
        v = midV;
        h = r->left;
        break;
    default:
        break;
    }
    *r = Rect{short(v - half), short(h - half), short(v + half), short(h + half)};
    return angle;
}

// ---- Filter fields -----------------------------------------------------------------------------

void copyFilterToShape(OBJ** from, OBJ** to) {
    // Unlike the flags, which are merged, flags204 is replaced by the source's travelling bits
    // alone, and the first params336 word becomes 0 unless the source is of kind ANGLE.
    if (!from || !to) return;
    if (from != to) (**to).flags = mergeFilterFlags((**to).flags, (**from).flags);
    for (const FieldSpan& f : kFilterFields) copyField(from, to, f);
    copyField(from, to, kFilterField414);
    (**to).flags204 = UInt16((**from).flags204 & kFlags204TravelMask);
    (**to).params336[0] = (**from).kind == kKindANGLE ? (**from).params336[0] : SInt16(0);
}

// ---- Kind attachments --------------------------------------------------------------------------

std::span<const StampKindAttachment> stampKindAttachments() {
    // The span points into a constant table of static lifetime, so it can be kept.
    return kAttachmentsByKind;
}

void copyKindAttachments(OBJ** from, OBJ** to, SInt16 kind) {
    if (!from || !to || from == to) return;
    for (const StampKindAttachment& k : kAttachmentsByKind)
        if (k.kind == kind) replaceAttachment(from, to, k.type);
}

void copyReplaceColorAttachment(OBJ** from, OBJ** to) {
    if (!from || !to || from == to) return;
    replaceAttachment(from, to, ReplaceColorTypeUniversal);
}

void HS_CopyPicListTypeUniversal(OBJ** from, OBJ** to) {
    using namespace q7n::uni;
    if (!from || !to || from == to) return;
    if ((**from).kind != kKindV45C && (**from).kind != kKindDONUT) return;
    UniObj** src = getUniversalHandle(from, kPicListTypeUniversal);
    // Without a version 2 list on the source the function leaves here, before the target's list is
    // touched.
    if (!src || (**src).version != 2) return;
    // Goes before the check for an empty list, so a source with a version 2 list but no data
    // leaves the target with none.
    disposeUniversalType(to, kPicListTypeUniversal);
    const UInt32 length = get32(src, kDataLength);
    Handle block = handleAt(src, kDataBlock);
    if (length == 0 || !block) return;
    Handle copy = duplicate(reinterpret_cast<Handle>(src));
    if (!copy) return;
    auto** dup = reinterpret_cast<UniObj**>(copy);
    (**dup).next = 0;
    // The duplicate still carries the source's block ids. They are cleared before anything can
    // fail, so that two attachments never refer to the same data; the second block is not copied.
    put32(dup, kDataBlock, 0);
    put32(dup, kDataSecond, 0);
    Handle data = newHandleClear(long(length));
    if (!data) {
        DisposeUniversalHandle(dup);
        return;
    }
    // Bounded by the real size of the source block as well as the stated length; what is missing
    // stays zero from newHandleClear.
    std::memcpy(*data, *block, std::min<std::size_t>(length, std::size_t(GetHandleSize(block))));
    put32(dup, kDataBlock, q7n::HandleToId(data));
    addUniversalHandleTypes(to, dup);
}

// ---- Object into stamp -------------------------------------------------------------------------

namespace {

// The angle the object's pictures turn by on their way into the stamp.
int pictureAngleIntoStamp(OBJ** obj, OBJ** stamp, short d) {
    // d is the difference of two table angles. For d 90 this gives 270: an object of 100 x 40
    // going into a stamp of 40 x 100 keeps the 270, but into a stamp that is also wide it becomes
    // 0, because the outlines already agree.
    const short a = short(360 - d);
    const Rect& o = (**obj).rect;
    // A square has no long side to compare, so the angle is used as it is.
    if (width(o) == height(o)) return a;
    const bool differ = differentAspect((**stamp).rect, o);
    switch (a) {
    case 0:
    case 360:
    case -360:
        return differ ? -90 : a;
    case 180:
    case -180:
        return differ ? 90 : a;
    case 90:
    case 270:
    case -90:
        return differ ? a : 0;
    default:
        return a;
    }
}

// Step of copyObjToShape for the pictures; false when the stamp refused one (the copy ends).
bool copyPicturesIntoStamp(OBJ** obj, OBJ** stamp, short d) {
    // Must run before the stamp's pictures are freed: an empty slot of the object stands for a
    // picture of the stamp, and the loop below reads only the object's own slots.
    q7n::hooks::Hooks<q7n::model::StampHooks>::get().fillBorrowedPictures(obj);
    disposePicHandle(stamp);
    const int a = pictureAngleIntoStamp(obj, stamp, d);
    const Rect sr = (**stamp).rect;
    const bool stampSquare = width(sr) == height(sr);
    for (int i = 0; i < (**obj).picNum && i < picSlotCapacity(obj); ++i) {
        PicHandle src = picSlot(obj, i);
        if (!src) continue;
        PicHandle t = turnedCopy(src, a);
        // The stamp is already emptied at this point and keeps just the pictures appended so far.
        if (!t) return false;
        const Rect f = pictureFrame(t);
        // Looks for a frame with exactly the stamp's sides exchanged, such as 40 x 100 for a stamp
        // of 100 x 40. The replacement is turned from the source again, so its angle is 90 in
        // total and not 90 more.
        if (!stampSquare && width(f) == height(sr) && height(f) == width(sr) && !sameSize(f, sr)) {
            // Turned the wrong way round for the stamp's outline: a quarter turn fits it.
            DisposeHandle(stampH(t));
            t = turnedCopy(src, 90);
            if (!t) return false;
        }
        carryPictureMark(src, t);
        if (!appendPicture(stamp, t)) return false;
    }
    q7n::hooks::Hooks<q7n::model::StampHooks>::get().refreshBorrowedPictures(stamp);
    // Only after the stamp holds its copies may the object give up its own pictures and borrow
    // from then on.
    if ((**obj).kind == kKindPACK || ((**obj).flags & kObjFlagStampPicLocked)) emptyPictureSlots(obj);
    return true;
}

void copyOutlinePolygon(OBJ** obj, OBJ** stamp, short d) {
    disposePolyHandle(stamp);
    if (PolyHandle p = poly(obj)) {
        Handle copy = q7n::uni::duplicate(reinterpret_cast<Handle>(p));
        if (copy) {
            auto sp = reinterpret_cast<PolyHandle>(copy);
            rollPoly(sp, d, nullptr);
            // Scaling the turned polygon's box onto the stamp's rectangle settles position and
            // size together, so the stamp's rect must be up to date before this.
            const Rect from = (**sp).polyBBox, to = (**stamp).rect;
            myMapPoly(sp, &from, &to);
            (**stamp).poly = q7n::HandleToId(copy);
        }
    }
    // The rolled-rectangle state follows the object. If both are rolled, the stamp takes the
    // object's rect2 size about its own centre; if only the object is, the stamp becomes a rolled
    // rectangle at angle 0; if only the stamp is, it goes back to a plain outline without polygon.
    const bool objRolled = (**obj).rollRectFlag != 0, stampRolled = (**stamp).rollRectFlag != 0;
    if (objRolled && stampRolled) {
        Rect r = (**obj).rect2;
        const Rect previous = (**stamp).rect2;
        centerRectRect(&previous, &r);
        (**stamp).rect2 = r;
        (**stamp).flags &= ~kObjFlagStampPicLocked;
    } else if (objRolled) {
        (**stamp).rollRectFlag = 1;
        (**stamp).rect2 = (**obj).rect2;
        (**stamp).rollAngle = 0;
        disposePolyHandle(stamp);
        // In QuickDraw's polygon layout 30 bytes are 2 for the size, 8 for the box and 5 points of
        // 4 bytes, enough for a closed rectangle.
        if (Handle h = newHandleClear(30)) {
            (**stamp).poly = q7n::HandleToId(h);
            const Rect r2 = (**stamp).rect2;
            rectPoly(reinterpret_cast<PolyHandle>(h), &r2);
        }
        (**stamp).rect = (**stamp).rect2;
    } else if (stampRolled) {
        (**stamp).rollRectFlag = 0;
        (**stamp).rect2 = Rect{0, 0, 0, 0};
        (**stamp).rollAngle = 0;
        disposePolyHandle(stamp);
    }
}

} // namespace

// The object's changeBits choose what is copied, and one change can pull in others: a changed kind
// brings the outline, and the outline brings mask and pictures. The object is unmirrored for the
// copy and mirrored again on each way out.
void copyObjToShape(OBJ** obj, OBJ** stamp) {
    if (!obj || !stamp) return;
    // A working copy: the bits added below steer this call and reach setTimeStampForEdit, but are
    // not written back to the object.
    SInt16 m = (**obj).changeBits;
    if (m == 0) return;
    ::disposeExpHandle(obj);
    ::disposeExpHandle(stamp);
    const Rect r0 = (**obj).rect;
    MirrorUndone mirror(obj);

    // Difference between the two positions: object rollFlag 1 and stamp 0 give 270, the reverse
    // gives -270. Polygons turn by d, masks by 360 - d, and the outline by -d.
    const short d = short(rollFlag2AngleNeg((**obj).rollFlag) - rollFlag2AngleNeg((**stamp).rollFlag));
    bool solderBecameNew = false;
    if (m & kObjChangeKind) {
        solderBecameNew = (**stamp).kind != kKindSOLD && (**obj).kind == kKindSOLD;
        m = SInt16(m | kObjChangeOutline);
    }
    (**stamp).kind = (**obj).kind;

    if (m & kObjChangeOutline) {
        m = SInt16(m | kObjChangeMask | kObjChangePictures | kObjChangeKind);
        // The outline from before the unmirroring, turned back into the stamp's position. It is
        // stored before the pictures and the polygon are handled, as both are fitted to the
        // stamp's rectangle.
        Rect r = r0;
        turnRect(&r, short(-d));
        (**stamp).rect = r;
        gCusBox = (**obj).groupNo != 0 ? GetGroupObjRect(obj) : r0;
        if ((**obj).kind == kKindBC39) {
            (**stamp).badMarkY = (**obj).badMarkY;
            (**stamp).badMarkX = (**obj).badMarkX;
        }
    }
    if (m & kObjChangeFilter) copyFilterToShape(obj, stamp);
    if (m & kObjChangePictures) {
        // A refused picture ends the whole copy: mask, polygon, attachments and the edit time are
        // not reached, and the MirrorUndone destructor mirrors the object again.
        if (!copyPicturesIntoStamp(obj, stamp, d)) return;
    }
    if (m & kObjChangeMask) {
        // The old mask goes in any case, so an object without a mask, or one of kind SLBL, leaves
        // the stamp with none.
        disposeMaskHandle(stamp);
        if (maskRgn(obj) && (**obj).kind != kKindSLBL)
            turnCopyMask(obj, stamp, short(360 - d), UInt8(m & kObjChangeOutline));
    }
    if (m & kObjChangeOutline) copyOutlinePolygon(obj, stamp, d);
    if (m & kObjChangeReplaceColor) copyReplaceColorAttachment(obj, stamp);
    if (m & kObjChangeFindAreas) {
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        if (GetGroupObjStamp(stamp, &first, &last) > 0)
            for (OBJ** member = first; member; member = next(member)) {
                // The list runs on beyond the group, so the walk has to end at the last member; a
                // failed copy ends it too.
                if (!CopyGroupAntenna(obj, member) || member == last) break;
            }
    }
    (**stamp).searchMargins = (**obj).searchMargins;
    // An odd rollFlag means a quarter turn of 90 or 270. The margins have just been copied as they
    // lie on the object, so this must come after that copy.
    if ((**obj).rollFlag & 1) doRollAntenna(stamp);

    if (solderBecameNew || (m & kObjChangeAreaColor)) {
        if (!getUniversalHandle(obj, SolPasteTypeUniversal)) {
            disposeUniversalType(stamp, SolPasteTypeUniversal);
        } else {
            // takeAreaColorFields needs a type 5 on both sides, so a stamp that has just become
            // SOLD gets one first; a stamp of another history without one stays without.
            if (solderBecameNew && !getUniversalHandle(stamp, SolPasteTypeUniversal))
                newAreaColorFrom(obj, stamp);
            takeAreaColorFields(obj, stamp);
        }
    }
    HS_CopyPicListTypeUniversal(obj, stamp);
    // Done here and not left to the destructor, so that the fields read from the object below are
    // those of the object as it lies on the board.
    mirror.redo();

    (**stamp).flags204 &= kFlags204StampCleanMask;
    (**stamp).runWord264 = 0;
    (**stamp).rollAngle = 0;
    (**stamp).originalCentreX = 0;
    (**stamp).originalCentreY = 0;
    (**stamp).runWords220[0] = 0;
    (**stamp).runWords220[1] = 0;
    const SInt16 kind = (**obj).kind;
    if (kind == kKindBADM || kind == kKindLBADM || kind == kKindCCCC) (**stamp).rect2 = (**obj).rect2;
    if (kind == kKindV45C) (**stamp).kindBytes206[2] = (**obj).kindBytes206[2];
    if ((m & kObjChangeOutline) && (**stamp).kind == kKindHISTs)
        q7n::hooks::Hooks<q7n::model::StampHooks>::get().rebuildHistMask(stamp);
    copyKindAttachments(obj, stamp, (**stamp).kind);

    q7n::hooks::Hooks<q7n::model::StampHooks>::get().setTimeStampForEdit(stamp, m);
    upDateStampCus(stamp);
}

// ---- Stamp into object -------------------------------------------------------------------------

Boolean doStampToObj(OBJ** stamp, OBJ** obj, unsigned char, unsigned char takeOutline,
                     unsigned char dropPictures) {
    // Returns false when an argument is null or the new outline would leave the image, in which
    // case the object is marked NG. The object's own pictures are dropped or emptied here, but
    // none are copied in.
    if (!stamp || !obj) return false;
    // True when just one of the two is zoomed. The object moves to the converted centre, and
    // outline and pictures are then replaced whatever the caller asked, since both belong to the
    // other scale.
    if (((**stamp).flags ^ (**obj).flags) & kObjFlagZoomed) {
        if (gWorld != gVDWorld) {
            Rect c = (**obj).rect;
            q7n::hooks::Hooks<q7n::model::StampHooks>::get().convertZoomRect(
                &c, !((**obj).flags & kObjFlagZoomed));
            Rect moved = (**obj).rect;
            centerRectRect(&c, &moved);
            (**obj).rect = moved;
        }
        (**obj).flags &= ~kObjFlagZoomed;
        takeOutline = 1;
        dropPictures = 1;
    }
    int t = rollFlag2AngleNeg((**obj).rollFlag) - rollFlag2AngleNeg((**stamp).rollFlag);
    // Brought into 0 to 359, so the test for 90 or 270 further down covers each quarter turn:
    // object 0 and stamp 1 give -270, which becomes 90.
    t = ((t % 360) + 360) % 360;
    ::disposeExpHandle(obj);
    const Rect r0 = (**obj).rect;
    MirrorUndone mirror(obj);

    if (takeOutline) {
        Rect r = (**stamp).rect;
        // The stamp's outline is laid on the object's old centre and then turned about it, so a
        // changed size grows or shrinks the object in place.
        centerRectRect(&r0, &r);
        rollRect((r0.left + r0.right) / 2.0, (r0.top + r0.bottom) / 2.0, short(t), &r);
        // Halved coordinates can shift an odd-sized rectangle by a pixel. With an unchanged size
        // the old corner is taken, so that repeated copies do not make the object creep.
        if (sameSize(r, r0)) OffsetRect(&r, short(r0.left - r.left), short(r0.top - r.top));
        if (GWorldPtr limit = limitWorld(obj)) {
            Rect bounds;
            GetPortBounds(limit, &bounds);
            // Tested before rect, fields or attachments change; apart from a zoom conversion
            // above, a refused object keeps its state and gets the NG mark.
            if (!RectInRect(&r, &bounds)) {
                (**obj).flags |= kObjFlagNG;
                return false;
            }
        }
        (**obj).rect = r;
    }

    // Read before the stamp's kind overwrites it; the area-colour step below needs to know whether
    // the object was already SOLD.
    const SInt16 kindBefore = (**obj).kind;
    if (stamp != obj) {
        (**obj).flags = mergeFilterFlags((**obj).flags, (**stamp).flags);
        for (const FieldSpan& f : kFilterFields) copyField(stamp, obj, f);
        (**obj).kind = (**stamp).kind;
        (**obj).groupFlags = (**stamp).groupFlags;
        (**obj).flags204 =
            UInt16(((**stamp).flags204 & kFlags204TravelMask) | ((**obj).flags204 & kObjFlags204NoUndo));
        if ((**stamp).kind == kKindANGLE) (**obj).params336[0] = (**stamp).params336[0];
        (**obj).runWord264 = 0;
        const SInt16 kind = (**stamp).kind;
        if (kind == kKindBADM || kind == kKindLBADM || kind == kKindCCCC) (**obj).rect2 = (**stamp).rect2;
    }

    // The object follows the stamp here too: without a mask on the stamp its own is removed.
    if (maskRgn(stamp)) {
        if ((**obj).kind == kKindPOLY) resetRollRectType(obj);
        turnCopyMask(stamp, obj, short(t), takeOutline);
    } else {
        disposeMaskHandle(obj);
    }
    // A rolled object keeps its polygon when the stamp has none, because changeRollRectType below
    // decides what becomes of it.
    if ((**stamp).rollRectFlag == 0) {
        if (poly(stamp))
            turnCopyPoly(stamp, obj, short(t), 1);
        else if ((**obj).rollRectFlag == 0)
            disposePolyHandle(obj);
    }
    changeRollRectType(stamp, obj, takeOutline);

    if (dropPictures || takeOutline) {
        // A locked object keeps its picture count with empty slots and so shows the stamp's
        // pictures; any other loses the slots as well.
        if ((**obj).flags & kObjFlagStampPicLocked)
            emptyPictureSlots(obj);
        else
            disposePicHandle(obj);
    }
    // Margins change sides only on a quarter turn; at 0 and 180 they stay as they are.
    if ((**obj).searchMargins != 0 && (t == 90 || t == 270)) doRollAntenna(obj);
    if (takeOutline) {
        q7n::hooks::Hooks<q7n::model::StampHooks>::get().updateBadMarkOffset(obj, r0);
        if ((**obj).kind == kKindHISTs) q7n::hooks::Hooks<q7n::model::StampHooks>::get().rebuildHistMask(obj);
    }

    copyKindAttachments(stamp, obj, (**stamp).kind);
    copyReplaceColorAttachment(stamp, obj);
    if ((**obj).groupNo != 0) {
        OBJ** first = nullptr;
        OBJ** last = nullptr;
        if (GetGroupObj(obj, &first, &last) > 0)
            for (OBJ** member = first; member; member = next(member)) {
                // Each member up to the last gets the stamp's values, and the mask 0xF3FF then
                // clears bits 10 and 11 of its changeBits, leaving its other pending changes.
                CopyGroupAntenna(stamp, member);
                (**member).changeBits &= SInt16(0xF3FF);
                if (member == last) break;
            }
    }

    if (!getUniversalHandle(stamp, SolPasteTypeUniversal)) {
        disposeUniversalType(obj, SolPasteTypeUniversal);
    } else {
        // A type 5 is made only for an object that becomes SOLD in this call. One that was SOLD
        // without it stays so, and takeAreaColorFields then does nothing.
        if (kindBefore != kKindSOLD && !getUniversalHandle(obj, SolPasteTypeUniversal) &&
            (**stamp).kind == kKindSOLD) {
            (**obj).kind = (**stamp).kind;
            newAreaColorFrom(stamp, obj);
        }
        takeAreaColorFields(stamp, obj);
    }
    HS_CopyPicListTypeUniversal(stamp, obj);
    setModifyDay(obj);
    // Uses the present rectangle because the outline may have been replaced; the old one would
    // mirror the object about the wrong place.
    mirror.redo(true);
    return true;
}

// Brings the target's rolled-rectangle state in line with the source's. Where the target is or
// stays rolled, its polygon is rebuilt from rect2 and its own rollAngle, and rect becomes the box
// of the result.
void changeRollRectType(OBJ** from, OBJ** to, unsigned char takeOutline) {
    if (!from || !to) return;
    bool rebuild = false;
    if ((**from).rollRectFlag != 0) {
        if ((**to).rollRectFlag == 0) {
            disposePolyHandle(to);
            if (Handle h = newHandleClear(10)) (**to).poly = q7n::HandleToId(h);
            (**to).rollRectFlag = (**from).rollRectFlag;
            (**to).rollAngle = takeOutline ? (**from).rollAngle : SInt16(0);
            (**to).rect2 = (**to).rect;
        }
        if (takeOutline) {
            Rect out;
            const Rect a = (**from).rect2, b = (**to).rect2;
            arrangeRect(&a, &b, &out);
            (**to).rect2 = out;
        }
        rebuild = true;
    } else {
        if ((**to).rollRectFlag == 0) return;
        if ((**to).kind != kKindICGAP) {
            // Without a new outline the target must keep its shape, so its turned polygon stays
            // and it becomes a plain POLY; with one, the rolled state is reset.
            if (!takeOutline) {
                (**to).kind = kKindPOLY;
                return;
            }
            resetRollRectType(to);
            return;
        }
        // An ICGAP target stays rolled: it takes the size of the source's rect about its own
        // centre and keeps its angle.
        if (!poly(to)) return;
        Rect r = (**from).rect;
        const Rect own = (**to).rect;
        centerRectRect(&own, &r);
        (**to).rect2 = r;
        rebuild = true;
    }
    if (!rebuild) return;
    if (!poly(to)) {
        Handle h = newHandleClear(30);
        if (!h) return;
        (**to).poly = q7n::HandleToId(h);
    }
    const Rect r2 = (**to).rect2;
    rectPoly(poly(to), &r2);
    (**to).rect = rollPoly(poly(to), (**to).rollAngle % 360, nullptr);
    // At a full turn or none, rect is exactly rect2 and not the box that rollPoly returned.
    if ((**to).rollAngle % 360 == 0) (**to).rect = r2;
}

// ---- Pictures, masks and polygons --------------------------------------------------------------

short copyPictureObj2Obj(OBJ** from, OBJ** to) {
    if (!from || !to) return 0;
    short a = short(rollFlag2Angle((**from).rollFlag) - rollFlag2Angle((**to).rollFlag));
    // Object at 0 and target at 90 give -90, returned as 270. The angle is returned even if some
    // pictures were not taken.
    if (a < 0) a = short(a + 360);
    copyPicturesTurned(from, to, a);
    return a;
}

short copyPictureObj2Stamp(OBJ** obj, OBJ** stamp) {
    if (!obj || !stamp) return 0;
    const short a = rollFlag2Angle((**obj).rollFlag);
    copyPicturesTurned(obj, stamp, a);
    return a;
}

// Reverse of copyPictureObj2Stamp, with the stamp taken as unturned. The result can be negative,
// such as -90; turnedCopy brings it into range.
short copyPictureStamp2Obj(OBJ** stamp, OBJ** obj) {
    if (!obj || !stamp) return 0;
    const short a = short(-rollFlag2Angle((**obj).rollFlag));
    copyPicturesTurned(stamp, obj, a);
    return a;
}

short copyMaskObj2Stamp(OBJ** obj, OBJ** stamp) {
    if (!obj || !stamp) return 0;
    const short a = rollFlag2Angle((**obj).rollFlag);
    // An object without a mask leaves the stamp's mask in place, and the angle is returned all the
    // same.
    if (maskRgn(obj)) turnCopyMask(obj, stamp, a, 1);
    return a;
}

short copyMaskStamp2Obj(OBJ** stamp, OBJ** obj) {
    if (!obj || !stamp) return 0;
    const short a = short(-rollFlag2Angle((**obj).rollFlag));
    if (maskRgn(stamp)) turnCopyMask(stamp, obj, a, 1);
    return a;
}

short copyPolyObj2Stamp(OBJ** obj, OBJ** stamp) {
    if (!obj || !stamp) return 0;
    // Polygons use the other angle table than pictures and masks: rollFlag 1 gives 270 here and 90
    // in copyMaskObj2Stamp.
    const short a = rollFlag2AngleNeg((**obj).rollFlag);
    if (poly(obj)) turnCopyPoly(obj, stamp, a, 1);
    return a;
}

short copyPolyStamp2Obj(OBJ** stamp, OBJ** obj) {
    if (!obj || !stamp) return 0;
    const short a = short(-rollFlag2AngleNeg((**obj).rollFlag));
    if (poly(stamp)) turnCopyPoly(stamp, obj, a, 1);
    return a;
}

void invertRollFlag(OBJ** obj, OBJ** stamp, Rect* r, unsigned char mode) {
    if (!obj || !stamp || !r || mode > 1) return;
    const bool markSet = (**stamp).rollFlag & SInt16(kRollFlagTransposed);
    // In both modes the sides are exchanged exactly when the mark is set after the call: mode 1
    // flips it, mode 0 only reads it. For an object 100 wide and 40 high an exchange gives a
    // rectangle 40 wide and 100 high, with its top left corner kept.
    const bool exchange = mode == 1 ? !markSet : markSet;
    if (mode == 1) (**stamp).rollFlag = SInt16((**stamp).rollFlag ^ SInt16(kRollFlagTransposed));
    const int w = width((**obj).rect), h = height((**obj).rect);
    r->bottom = short(r->top + (exchange ? w : h));
    r->right = short(r->left + (exchange ? h : w));
}

Boolean copyStampPic(OBJ** obj) {
    if (!obj) return false;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return false;
    // The object's pictures go before the stamp's count is checked, so a stamp without pictures
    // leaves the object with none and the result false.
    disposePicHandle(obj);
    if ((**stamp).picNum <= 0) return false;
    (**obj).picNum = 0;
    setPicSlotId(obj, 0, 0);
    // Quarter turns from object to stamp, with the top bit of both flags masked off. The remainder
    // keeps its sign, so k runs from -3 to 3: stamp 1 and object 3 give -2.
    const int k = (((**stamp).rollFlag & 0x7FFF) - ((**obj).rollFlag & 0x7FFF)) % 4;
    return turnCopyPict(stamp, obj, short(k));
}
