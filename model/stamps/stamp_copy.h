// Copies between a placed object and its stamp.
//
// An object may lie turned by quarter turns and mirrored relative to its stamp. Its rotation flag
// (+70) holds the quarter turns q in bits 0..1 and the transposed mark in bit 15; its mirror marks
// are bits 2 and 3 of +204. Pictures and masks turn by rollFlag2Angle, outlines and polygons by
// rollFlag2AngleNeg.
//
// Every copy that touches an object first undoes its mirroring, copies, and mirrors it again with
// the same directions on every way out, early returns included, so that an object never stays
// unmirrored behind its marks.
#pragma once

#include <span>

#include "model/objects/obj_record.h"

// ---- Rotation flags ----------------------------------------------------------------------------

constexpr SInt16 kRollFlagQuarterMask = 0x3;
constexpr UInt16 kRollFlagTransposed = 0x8000;

// 0, 90, 180, 270 by flag & 3.
short rollFlag2Angle(short rollFlag);
// 0, 270, 180, 90 by flag & 3.
short rollFlag2AngleNeg(short rollFlag);
// Replaces r by the square of half-size `half` centred on the middle of the edge the object's top
// faces (0: top, 90: right, 180: bottom, 270: left); the angle.
short rollFlagFrameMark(short rollFlag, Rect* r, short half);

// ---- Filter fields -----------------------------------------------------------------------------

// Flag word merge of copyFilterToShape and doStampToObj: target bits kept, source bits taken.
constexpr UInt32 kFilterFlagsKeptMask = 0x3AEE017F;
constexpr UInt32 kFilterFlagsTakenMask = 0xC511FE80;
static_assert((kFilterFlagsKeptMask ^ kFilterFlagsTakenMask) == 0xFFFFFFFF);
// +204 as it travels: bits 2, 3 and 4 (mirror marks and their neighbour) stay behind.
constexpr UInt16 kFlags204TravelMask = 0xFFE3;
// What a stamp keeps of +204 after an object was copied into it.
constexpr UInt16 kFlags204StampCleanMask = 0x827F;

// The flag merge: (target & kept) | (source & taken).
constexpr UInt32 mergeFilterFlags(UInt32 target, UInt32 source) {
    return (target & kFilterFlagsKeptMask) | (source & kFilterFlagsTakenMask);
}

// The shared filter fields of a stamp from source to target.
void copyFilterToShape(OBJ** from, OBJ** to);

// ---- Kind attachments --------------------------------------------------------------------------

// The attachment type that follows the stamp for a kind.
struct StampKindAttachment {
    SInt16 kind;
    SInt32 type;
};
std::span<const StampKindAttachment> stampKindAttachments();
// Replaces the target's attachments of the kind table for the given kind by copies of the
// source's (a source without one leaves the target without one).
void copyKindAttachments(OBJ** from, OBJ** to, SInt16 kind);
// Type 1 (colour replacement): copied when the source has one, else removed from the target.
void copyReplaceColorAttachment(OBJ** from, OBJ** to);
// The picture-list attachment (type 2) of a V45C or DONUT source with a data block.
void HS_CopyPicListTypeUniversal(OBJ** from, OBJ** to);

// ---- Whole copies ------------------------------------------------------------------------------

// Carries the object's changed parts (its change bits, +60) into its stamp; nothing for 0.
void copyObjToShape(OBJ** obj, OBJ** stamp);
// Applies a stamp to one object. `ignored` is not used; takeOutline gives the object the stamp's
// outline; dropPictures drops its pictures. false (0) when the new outline would leave the image:
// the object is then marked NG (flag bit 3) and keeps its outline.
Boolean doStampToObj(OBJ** stamp, OBJ** obj, unsigned char ignored, unsigned char takeOutline,
                     unsigned char dropPictures);
// Makes the target's rotated-rectangle outline agree with the source's.
void changeRollRectType(OBJ** from, OBJ** to, unsigned char takeOutline);

// ---- Pictures, masks and polygons --------------------------------------------------------------

// The target's pictures become the source's, turned by angle(source) - angle(target) (+360 when
// negative); the angle.
short copyPictureObj2Obj(OBJ** from, OBJ** to);
short copyPictureObj2Stamp(OBJ** obj, OBJ** stamp);
short copyPictureStamp2Obj(OBJ** stamp, OBJ** obj);
short copyMaskObj2Stamp(OBJ** obj, OBJ** stamp);
short copyMaskStamp2Obj(OBJ** stamp, OBJ** obj);
short copyPolyObj2Stamp(OBJ** obj, OBJ** stamp);
short copyPolyStamp2Obj(OBJ** stamp, OBJ** obj);
// Mode 1 inverts the stamp's transposed mark and sets r's bottom and right from its top and left
// and the object's size (exchanged when the mark was clear); mode 0 sets them likewise
// (exchanged when the mark is set); other modes do nothing.
void invertRollFlag(OBJ** obj, OBJ** stamp, Rect* r, unsigned char mode);
// The object's pictures become its stamp's, turned to the object's orientation; false when the
// object has no stamp or the stamp has no picture.
Boolean copyStampPic(OBJ** obj);
