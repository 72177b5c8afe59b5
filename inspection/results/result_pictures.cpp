// Result pictures for the review side. The world is made, drawn and encoded inside one call and
// disposed before it returns; the current port is put back whatever happens.
#include "inspection/results/result_pictures.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/inspection_name.h"
#include "imaging/formats/jpeg_memory.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/results/result_hooks.h"
#include "inspection/view_zoom.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"

Rect gMakeSimpleWorld_content_rect{0, 0, 0, 0};
std::int64_t gReview_CaptureWaitTimeout = 0;
UInt8 gReview_CaptureWaitRequest = 0;
std::int64_t gReview_PrevSendTime = 0;

namespace {

constexpr short kStripRoom = 125; // the strip and the gap before it
constexpr short kShrink = 120;    // how much narrower the view is beside a wide object

// Disposes the world on every way out of the function that holds it, early returns included; a
// null world is skipped, so a failed NewGWorld needs no special case.
struct WorldOwner {
    GWorldPtr world = nullptr;
    ~WorldOwner() {
        if (world) DisposeGWorld(world);
    }
};

short jpegQuality(int highQuality) {
    if (!highQuality) return 75;
    if (q7n::prefs::read<UInt8>(kPrefJpegBest) & 0x1) return 100;
    return q7n::prefs::read<SInt32>(kPrefJpegFine) != 0 ? 95 : 45;
}

// The object counts as wide when it exceeds half the source width: against a 640-pixel source, 321
// is wide and 320 is not. A zoomed object is converted on the copy r, so its own rectangle stays
// as it is. No object means not wide.
bool isWide(OBJ** obj, const Rect& source) {
    if (!obj || !*obj) return false;
    Rect r = (**obj).rect;
    if ((**obj).flags & kObjFlagZoomed) ZoomToUnZoomRect(&r);
    return (r.right - r.left) > (source.right - source.left) / 2;
}

// The foreground goes back to black at the end because colour CopyBits tints its result with the
// foreground colour, and the live view may be copied that way after the first call.
void paintRGB(const Rect& r, UInt16 grey) {
    const RGBColor c{grey, grey, grey};
    RGBForeColor(&c);
    PaintRect(&r);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
}

// Draws an 8-pixel bar at the strip's bottom: the frame first, then a fill inside it in proportion
// to the value. In a 120-pixel strip the inside is 118 wide, so value 50 of 200 fills 50 x 118 /
// 200 = 29 pixels. A maximum of zero or less leaves the frame empty and avoids the division.
void drawProgress(const Rect& strip, OpaqueControlRef* progress) {
    Rect bar{short(strip.bottom - 8), strip.left, strip.bottom, strip.right};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    RGBBackColor(&white);
    EraseRect(&bar);
    RGBForeColor(&black);
    FrameRect(&bar);
    InsetRect(&bar, 1, 1);
    const long maximum = progress->maximum;
    if (maximum <= 0) return;
    const long value = std::clamp<long>(progress->value, 0, maximum);
    Rect done = bar;
    done.right = short(bar.left + value * (bar.right - bar.left) / maximum);
    if (done.right > done.left) PaintRect(&done);
}

} // namespace

// A 32-bit source rectangle copied whole pixels into a 32-bit content rectangle, scaled by the
// nearest pixel exactly as CopyBits samples (source column left + (h - content.left) x width /
// content width, rows the same way), without CopyBits's per-pixel mode and mask handling. False
// (nothing copied) for other depths or rectangles that leave their worlds; CopyBits does those.
bool copyLiveView32(GWorldPtr source, const Rect& rect, GWorldPtr world, const Rect& content) {
    PixMapHandle from = GetGWorldPixMap(source), to = GetGWorldPixMap(world);
    if (!from || !to || GetPixDepth(from) != 32 || GetPixDepth(to) != 32) return false;
    const Rect sb = (**from).bounds, db = (**to).bounds;
    const long sw = rect.right - rect.left, sh = rect.bottom - rect.top;
    const long dw = content.right - content.left, dh = content.bottom - content.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
    // With both rectangles inside their pixel maps, the pointer arithmetic below stays in the
    // buffers: the last column maps to (dw - 1) x sw / dw, which is less than sw, and rows
    // likewise.
    if (rect.left < sb.left || rect.top < sb.top || rect.right > sb.right || rect.bottom > sb.bottom)
        return false;
    if (content.left < db.left || content.top < db.top || content.right > db.right ||
        content.bottom > db.bottom)
        return false;
    const char* src = GetPixBaseAddr(from);
    char* dst = GetPixBaseAddr(to);
    const long srcRow = GetPixRowBytes(from), dstRow = GetPixRowBytes(to);
    std::vector<long> columns(static_cast<std::size_t>(dw));
    // Byte offsets of the sampled source columns, worked out once and reused for each row. For 640
    // source pixels into 520, column 100 takes 100 x 640 / 520 = 123, offset 492 when the
    // rectangle starts at the map's left edge.
    for (long x = 0; x < dw; ++x) columns[std::size_t(x)] = (rect.left - sb.left + x * sw / dw) * 4;
    for (long y = 0; y < dh; ++y) {
        const char* in = src + (rect.top - sb.top + y * sh / dh) * srcRow;
        char* out = dst + (content.top - db.top + y) * dstRow + (content.left - db.left) * 4;
        if (sw == dw) {
            std::memcpy(out, in + (rect.left - sb.left) * 4, std::size_t(dw) * 4);
            continue;
        }
        for (long x = 0; x < dw; ++x) std::memcpy(out + x * 4, in + columns[std::size_t(x)], 4);
    }
    return true;
}

namespace {

// Scale enlarges the live view's share of the world, while rect picks what is copied from source.
// Both outputs are cleared before the first check, so each null return leaves length 0 and an
// empty name.
Ptr makePicture(int scale, OBJ** obj, OpaqueGrafPtr* source, Rect rect, OpaqueControlRef* progress,
                unsigned long* length, char* name, int highQuality) {
    if (length) *length = 0;
    if (name) name[0] = 0;
    if (!source) return nullptr;
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    const short w = short(scale * (tv.right - tv.left)), h = short(scale * (tv.bottom - tv.top));
    if (w <= 0 || h <= 0) return nullptr;

    q7n::qd::SavedGWorld keepPort;
    WorldOwner owner;
    const Rect bounds{0, 0, h, short(w + kStripRoom)};
    const short depth = GetPixDepth(GetGWorldPixMap(source));
    if (NewGWorld(&owner.world, depth, &bounds, nullptr, nullptr, 0) != noErr || !owner.world) return nullptr;
    SetGWorld(owner.world, nullptr);
    paintRGB(bounds, 0);

    Rect content{0, 0, h, w};
    Rect strip{0, short(w + 5), h, short(w + kStripRoom)};
    // A wide object gives the strip 120 more pixels, taken from the view. For 640 x 480 the view
    // becomes 520 x 390 at top 45 and the strip runs from 525 to 765; the bands above and below
    // the view stay black from the first paint.
    if (isWide(obj, rect)) {
        const short cw = short(w - kShrink);
        const short ch = short(long(cw) * h / w);
        const short top = short((h - ch) / 2);
        content = Rect{top, 0, short(top + ch), cw};
        strip.left = short(w - (kShrink - 5));
    }
    if (!copyLiveView32(source, rect, owner.world, content))
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(owner.world)), &rect, &content, srcCopy,
                 nullptr);
    // Set before encoding, so it changes even when the JPEG step fails and null is returned.
    gMakeSimpleWorld_content_rect = content;

    if (obj && *obj && (**obj).picNum > 0) {
        paintRGB(strip, 0xDE00);
        Rect inner = strip;
        InsetRect(&inner, 1, 1);
        q7n::inspection::resultHooks().preViewPicDrawAll(obj, &inner, -1);
    } else {
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBBackColor(&white);
        EraseRect(&strip);
    }
    // Drawn after the strip, since both branches above fill the strip's background and would cover
    // the bar.
    if (progress) drawProgress(strip, progress);

    UInt32 size = 0;
    Ptr data = IJG_GWorld2jpeg(owner.world, bounds, jpegQuality(highQuality), &size);
    if (!data) return nullptr;
    if (length) *length = size;
    if (name) {
        const std::string inspection = q7n::files::GetInspectionName(gMainWin, 2);
        const std::size_t n = std::min<std::size_t>(inspection.size(), 255);
        std::memcpy(name, inspection.data(), n);
        name[n] = 0;
    }
    return data;
}

} // namespace

Ptr MakeSimpleWorldPtr(OBJ** obj, OpaqueGrafPtr* source, Rect rect, OpaqueControlRef* progress,
                       unsigned long* length, char* name, int highQuality) {
    return makePicture(1, obj, source, rect, progress, length, name, highQuality);
}

Ptr MakeSimpleWorldPtr2(OBJ** obj, OpaqueGrafPtr* source, Rect rect, OpaqueControlRef* progress,
                        unsigned long* length, char* name, int highQuality) {
    return makePicture(2, obj, source, rect, progress, length, name, highQuality);
}

void SendSimpleWorld(OBJ** obj, OpaqueGrafPtr* source, Rect rect, OpaqueControlRef* progress) {
    unsigned long length = 0;
    char name[256] = {};
    Ptr data = MakeSimpleWorldPtr(obj, source, rect, progress, &length, name, 1);
    if (!data) return;
    // The block is freed as soon as the hook returns, so a registered sender has to finish with
    // the data or copy it during the call.
    q7n::inspection::resultHooks().SendJPEG_5(data, length, name);
    DisposePtr(data);
}

void SendSimpleWindow(OBJ** obj, OpaqueControlRef* progress) {
    // The wait state is reset before the picture is made, so the send time is stamped even when no
    // picture results.
    gReview_CaptureWaitTimeout = 0;
    gReview_CaptureWaitRequest = 0;
    gReview_PrevSendTime = std::int64_t(q7n::time::microseconds());
    SendSimpleWorld(obj, gWorld, q7n::inspection::viewZoomState().tvRect, progress);
}
