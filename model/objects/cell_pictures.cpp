// The cell picture list and its export to the review server.
#include "model/objects/cell_pictures.h"

#include <bit>
#include <cstring>

#include "imaging/formats/jpeg_memory.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_memory.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "platform/system/byte_order.h"

std::unique_ptr<CellPicList> gCellPicList;
Boolean gDontClearCellPicture = false;

CellPicList::~CellPicList() {
    // A node holds its JPEG as a bare Handle, which the deque would not release by itself.
    for (CellPicNode& n : nodes_)
        if (n.jpeg) DisposeHandle(n.jpeg);
    if (exportBlock_) DisposeHandle(exportBlock_);
}

CellPicNode& CellPicList::AddNode() {
    // Adding at the front makes index 0 the newest entry and shifts the index of the earlier ones
    // by one. References to earlier nodes stay valid, as a deque does not move its elements here.
    nodes_.emplace_front();
    return nodes_.front();
}

CellPicNode* CellPicList::GetNode(long n) {
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    return n >= 0 && n < count() ? &nodes_[std::size_t(n)] : nullptr;
}

bool CellPicList::hasPoint(UInt32 x, UInt32 y) const {
    for (const CellPicNode& n : nodes_)
        if (n.params[1] == x && n.params[2] == y) return true;
    return false;
}

Handle CellPicList::newExportBlock(long size) {
    // At most one export block exists, so a pointer into the earlier one is dead from here on,
    // even when the new allocation fails.
    if (exportBlock_) DisposeHandle(exportBlock_);
    exportBlock_ = newHandleClear(size);
    return exportBlock_;
}

void WriteOKPictureParam(OBJ** obj, char* out) {
    if (!obj || !out) return;
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
    std::array<UInt32, kCellPicParamWords> w{};
    w[0] = kCellPicParamVersion;
    const auto [gx, gy] = hooks.globalViewPoint(obj);
    w[1] = UInt32(gx);
    w[2] = UInt32(gy);
    // A copy, so that the scale conversion below leaves the object's own rectangle as it was.
    Rect r = (**obj).rect;
    // The review side works in the full-resolution scale; an object of the unzoomed scale is
    // converted to it first.
    if (!((**obj).flags & kObjFlagZoomed)) q7n::labelling::labellingHooks().unZoomToZoomRect(&r);
    const long width = r.right - r.left;
    const long height = r.bottom - r.top;
    // Going through SInt32 keeps the sign: a left edge of -5 is stored as 0xFFFFFFFB.
    w[3] = UInt32(SInt32(r.left));
    w[4] = UInt32(SInt32(r.top));
    w[5] = UInt32(SInt32(width));
    w[6] = UInt32(SInt32(height));
    // pixelToRealZoom gives board units of 10 µm, so 250 units become 2.5 mm. The 1 selects the
    // full-resolution scale, which r has by now.
    w[7] = std::bit_cast<UInt32>(float(q7n::model::pixelToRealZoom(width, 1)) / 100.0f);
    w[8] = std::bit_cast<UInt32>(float(q7n::model::pixelToRealZoom(height, 1)) / 100.0f);
    w[9] = std::bit_cast<UInt32>(0.0f);
    w[10] = std::bit_cast<UInt32>(0.0f);
    std::memcpy(out, w.data(), kCellPicParamBytes);
}

short WriteCellPicture(OBJ** obj) {
    if (!obj) return 0;
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
    if (!(q7n::prefs::read<UInt8>(kPrefCellPictures) & 0x4)) return 0;
    if (hooks.reviewServerVersion() <= kCellPictureServerVersion) return 0;
    GWorldPtr frame = gVDWorld;
    if (!frame) return 0;

    if (!gCellPicList) gCellPicList = std::make_unique<CellPicList>();
    const auto [gx, gy] = hooks.globalViewPoint(obj);
    // Further objects at a point already in the list stop here, before the costly encoding.
    if (gCellPicList->hasPoint(UInt32(gx), UInt32(gy))) return 0;

    // The parameters describe the whole camera frame: the object stands in for it while they are
    // computed.
    const Rect frameBounds = (**GetGWorldPixMap(frame)).bounds;
    const Rect savedRect = (**obj).rect;
    // The whole flag word is saved because kObjFlagZoomed is forced on below; it makes
    // WriteOKPictureParam take the frame bounds as they are, without converting them.
    const UInt32 savedFlags = (**obj).flags;
    (**obj).rect = frameBounds;
    (**obj).flags = savedFlags | kObjFlagZoomed;
    char params[kCellPicParamBytes];
    WriteOKPictureParam(obj, params);
    (**obj).rect = savedRect;
    (**obj).flags = savedFlags;

    // The entry is made before encoding, so when that gives nothing the parameters stay with a
    // null jpeg and the result is still 1. The export writes such an entry with length 44.
    CellPicNode& node = gCellPicList->AddNode();
    std::memcpy(node.params.data(), params, kCellPicParamBytes);
    UInt32 length = 0;
    if (Ptr jpeg = IJG_GWorld2jpeg(frame, frameBounds, kCellPictureQuality, &length)) {
        if (length > 0) {
            node.jpeg = newHandle(long(length));
            if (node.jpeg) std::memcpy(*node.jpeg, jpeg, length);
        }
        // The encoder's buffer is released here whatever became of the copy; the node keeps only
        // its own Handle.
        DisposePtr(jpeg);
    }
    return 1;
}

char* getDataWQ7N_datas(long* size, long* count, long header) {
    if (size) *size = 0;
    if (count) *count = 0;
    if (!gCellPicList || header < 0) return nullptr;
    const long n = gCellPicList->count();
    // The first pass adds up the sizes so that the block is allocated once. A header of 16 and two
    // entries, one with 1000 JPEG bytes and one with none, give 16 + 1048 + 48 = 1112. The writing
    // pass below has to advance by the same amounts.
    long total = header;
    for (long i = 0; i < n; ++i) {
        Handle jpeg = gCellPicList->GetNode(i)->jpeg;
        total += 4 + kCellPicParamBytes + (jpeg ? GetHandleSize(jpeg) : 0);
    }
    Handle block = gCellPicList->newExportBlock(total);
    if (!block) return nullptr;
    char* p = *block + header;
    for (long i = 0; i < n; ++i) {
        const CellPicNode& node = *gCellPicList->GetNode(i);
        const long jpegSize = node.jpeg ? GetHandleSize(node.jpeg) : 0;
        q7n::putBE32(p, UInt32(kCellPicParamBytes + jpegSize));
        p += 4;
        for (UInt32 word : node.params) {
            q7n::putBE32(p, word);
            p += 4;
        }
        if (jpegSize > 0) std::memcpy(p, *node.jpeg, std::size_t(jpegSize));
        p += jpegSize;
    }
    if (size) *size = total;
    if (count) *count = n;
    // The list still owns the block: the pointer holds until the next export or until the list is
    // cleared.
    return *block;
}

Handle ReadCellPicture(int n) {
    if (!gCellPicList) return nullptr;
    CellPicNode* node = gCellPicList->GetNode(n);
    // The Handle returned still belongs to the list, so the caller must not dispose of it, and it
    // dies with ClearCellPicture.
    return node ? node->jpeg : nullptr;
}

long GetNumOfCellPicture() {
    return gCellPicList ? gCellPicList->count() : 0;
}

void ClearCellPicture() {
    if (!gDontClearCellPicture) gCellPicList.reset();
}
