// Copies between placed objects and their stamps.
#include "model/stamps/stamp_copy.h"

#include "platform/system/not_yet.h"

short rollFlag2Angle(short rollFlag) {
    static constexpr short kAngles[4] = {0, 90, 180, 270};
    return kAngles[rollFlag & kRollFlagQuarterMask];
}

short rollFlag2AngleNeg(short rollFlag) {
    static constexpr short kAngles[4] = {0, 270, 180, 90};
    return kAngles[rollFlag & kRollFlagQuarterMask];
}

short rollFlagFrameMark(short, Rect*, short) {
    return 0;
}
void copyFilterToShape(OBJ**, OBJ**) {}
std::span<const StampKindAttachment> stampKindAttachments() {
    return {};
}
void copyKindAttachments(OBJ**, OBJ**, SInt16) {}
void copyReplaceColorAttachment(OBJ**, OBJ**) {}
void HS_CopyPicListTypeUniversal(OBJ**, OBJ**) {}
void copyObjToShape(OBJ**, OBJ**) {}
Boolean doStampToObj(OBJ**, OBJ**, unsigned char, unsigned char, unsigned char) {
    return false;
}
void changeRollRectType(OBJ**, OBJ**, unsigned char) {}
short copyPictureObj2Obj(OBJ**, OBJ**) {
    return 0;
}
short copyPictureObj2Stamp(OBJ**, OBJ**) {
    return 0;
}
short copyPictureStamp2Obj(OBJ**, OBJ**) {
    return 0;
}
short copyMaskObj2Stamp(OBJ**, OBJ**) {
    return 0;
}
short copyMaskStamp2Obj(OBJ**, OBJ**) {
    return 0;
}
short copyPolyObj2Stamp(OBJ**, OBJ**) {
    return 0;
}
short copyPolyStamp2Obj(OBJ**, OBJ**) {
    return 0;
}
void invertRollFlag(OBJ**, OBJ**, Rect*, unsigned char) {}
Boolean copyStampPic(OBJ**) {
    return false;
}
