#include "editor/boardview/preview_strip.h"

#include <span>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"

Rect gPreviewRect{10, 25, 150, 205};
PreviewDrops drops{Rect{10, 25, 150, 205}};
SInt16 gSelPicNum = 0;
Rect gLastPreViewRect{0, 0, 0, 0};
UInt8 gGoldStampDrawed = 0;

namespace q7n::boardview {

void preViewPic2(OBJ**, SInt16, Rect, Rect* outRect, UInt8, SInt32, CGrafPtr) {
    if (outRect) *outRect = Rect{0, 0, 0, 0};
}
SInt16 preViewPicDrawAll(OBJ**, Rect, SInt16) {
    return 0;
}
SInt16 preViewPicDraw(OBJ**, Rect*, SInt16, SInt32, UInt8) {
    return 0;
}
void drawPictureWithMask(OBJ**, Handle, Rect, Rect, SInt32) {}
SInt16 getPreviewPicRectList_HV(OBJ**, Rect, Rect*) {
    return 0;
}
SInt16 getPreviewPicRectList(OBJ** obj, Rect rect, Rect* cells) {
    return getPreviewPicRectList_HV(obj, rect, cells);
}
SInt16 getPreviewPicRectList_horizontal(OBJ**, Rect, Rect*) {
    return 0;
}
SInt16 getPreviewPicRectList_vertical(OBJ**, Rect, Rect*) {
    return 0;
}
SInt16 findPvudodiZrawRect(OBJ**, Point, Rect*) {
    return -1;
}

namespace {

constexpr UInt8 kPictureLockMark = 0x02;

// The mark byte of a picture with the extended header; null for any other picture.
UInt8* markByteOf(Handle pic) {
    if (!pic || !*pic) return nullptr;
    const std::size_t size = std::size_t(GetHandleSize(pic));
    if (size <= q7n::pict::kMarkByteOffset) return nullptr;
    auto* bytes = reinterpret_cast<UInt8*>(*pic);
    if (!q7n::pict::hasVersion2Header(std::span<const std::uint8_t>(bytes, size))) return nullptr;
    return bytes + q7n::pict::kMarkByteOffset;
}

} // namespace

bool previewPictureLocked(Handle pic) {
    const UInt8* mark = markByteOf(pic);
    return mark && (*mark & kPictureLockMark) != 0;
}

bool togglePreviewPictureLock(Handle pic) {
    UInt8* mark = markByteOf(pic);
    if (!mark) return false;
    *mark ^= kPictureLockMark;
    return true;
}

} // namespace q7n::boardview
