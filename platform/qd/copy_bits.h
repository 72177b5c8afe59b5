// copyBits: the system's CopyBits. Every copy the rest of the system asks for through QDCopyBits
// lands here: between offscreen worlds and pixel maps of 16 and 32 bits, with or without scaling,
// with a transfer mode, optionally through a mask region, and to or from the main window, whose
// views show their content as layer images. The pixel work is done here on the maps' memory; only
// the cases not covered (a mask with a source of other than 32 bits, a window that is not the main
// window's, a window copy without a layer image) go to the toolbox's CopyBits (qd_copy.h). A
// masked copy into the main window lands in the image of the view holding the destination (or
// the window's own pixels when no view holds it); into any other window it copies nothing.
//
// Maps are BitMap pointers to the leading fields of a PixMap record, as QDCopyBits takes them
// (callers pass *pixMapHandle). Transfer modes, by depth pair (s source, d destination pixel):
//
//   mode       32 -> 32                              16 -> 16        16 -> 32        32 -> 16
//   0          copy, alpha 255                       copy            widen           narrow
//   32 blend   s * a + d * (1 - a), alpha 255        (s + d) / 2     s as c5 << 3,   (s >> 3 + d) / 2
//                                                                    then 32 -> 32
//   36         whole pixel unless all bytes 255      copy            widen           narrow
//   38         whole pixel when its alpha >= 64      copy            widen           narrow
//   39         (s * d) >> 8, alpha 255               copy            widen           narrow
//   others     destination unchanged                 copy            widen           narrow
//
// a is the red component of the op colour of the toolbox's current port / 65535; when it is 0
// blend acts as mode 0 (except 16 -> 16, which always takes the mean). Widening is bit
// replication (c5 << 3 | c5 >> 2), narrowing c8 >> 3. Other depths copy nothing.
//
// Nothing is ever written outside the destination's pixel memory: rectangles are clipped to both
// maps, together, so that source and destination keep their pixel-for-pixel pairing.
//
// Thread safety: copies between offscreen maps may run on several threads at once (the task
// pool copies bands of one pair of maps); a masked copy leaves its source untouched. The window
// path runs on the main thread.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// The pixel-access record of one map, as the copy reads it: pixel (h, v) in the map's own
// coordinates lies at baseAddr + v * rowBytes + h * pixBytes - originOffset. The depth is always
// carried here, never guessed from the row bytes.
struct CopyBitsMap {
    const BitMap* map = nullptr;
    UInt8* baseAddr = nullptr;
    SInt32 rowBytes = 0;
    SInt16 depth = 0;
    SInt32 pixBytes = 0;
    SInt64 originOffset = 0;
    Rect bounds{};
};

// Fills the record of a map: version 2 maps hold a handle in their base address; every other
// map's pixels start at its base address. Row bytes and depth are the map's own.
void newSetPixBaseParam(const BitMap* map, CopyBitsMap* pb);
// The record of a 16- or 32-bit image buffer whose top-left pixel is bounds' top-left.
void newSetPixBaseParam(const vImage_Buffer* buffer, const Rect* bounds, short depth, CopyBitsMap* pb);

// Depth of a map that carries no pixel size (layer images of the window path): row bytes /
// width above 3 gives 32, above 1 gives 16, otherwise the map's own pixel size. The row bytes
// come back through rowBytes.
short getBitMapDepth(const BitMap* map, SInt32* rowBytes);

// False (and zero insets) when rect equals bounds; else true with the insets that bring rect to
// bounds: top and left >= 0, bottom and right <= 0, as (top, left, bottom, right) of insets.
Boolean getClipSize(const Rect* rect, const Rect* bounds, Rect* insets);

void copyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect, short mode,
              RgnHandle mask);
// Asks for the red cross line on the next copy that fills the camera view; that copy draws it
// and takes the request back.
void requestCrossLine();
// Pixel for pixel, no scaling: row r reads source row srcRect.top + r from srcRect.left and
// writes destination row dstRect.top + r from dstRect.left. Rectangles of different sizes are
// reported on standard output and only their common part is copied, inside both maps.
void copyBits_copy(const CopyBitsMap* src, const CopyBitsMap* dst, const Rect* srcRect, const Rect* dstRect,
                   short mode, UInt16 alpha);
// Scaled copy through two 32-bit work images and bilinear interpolation.
void copying_Different_Size(const CopyBitsMap* src, const CopyBitsMap* dst, const Rect* srcRect,
                            const Rect* dstRect, short mode, UInt16 alpha);

struct GPort;
// Copy between the images of two GPorts (rectangles in port coordinates; mode and mask are
// ignored). Rectangles of different sizes are scaled bilinearly (16-bit images through a 32-bit
// work image). Only pixels inside both images are visited; a 32-bit source pixel whose alpha is 0
// is not copied. A destination with a view shows the new image.
void _copyBits(GPort* src, GPort* dst, const Rect* srcRect, const Rect* dstRect, short mode, RgnHandle mask);

// The one QD-named copy: the toolbox CopyBits arguments, handed to copyBits unchanged.
void QDCopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
                short mode, RgnHandle maskRgn);

namespace q7n::qd {

// A view layer's image of the main window, as the window path writes into or reads from it.
struct LayerImage {
    void* layer = nullptr; // the layer, for the host's own bookkeeping
    void* data = nullptr;  // the image's pixels, 32-bit A, R, G, B (or 16-bit) rows
    std::size_t rowBytes = 0;
    short depth = 32;
    Rect viewRect{}; // the view's rectangle in window coordinates
    int item = 0;    // the view's item number
};

// The bad-marking thread's end flag (1 when the thread has ended): while set, copies into the main
// window do not redraw the view. One writer: the bad marking and its thread (inspection/marking),
// through get_threadEnd (inspection/marker_kernels.h).
extern UInt16 gThreadEnd;

// The main window's pixel map (that of gMainWin's port, as unQDWinPix gives it), compared by
// address; null without a main window. Without one, window maps are handed to the toolbox.
const BitMap* mainWindowPixMap();

// What the copy needs of the main window's views and the inspection run. The window layer fills
// the slots at start-up.
struct CopyBitsWindowHooks {
    static constexpr const char* kHookBag = "platform.copyBitsWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The bad-marking end flag is read of gThreadEnd (below).
    // The view layer whose view contains r, with its image; false without one.
    Slot<bool(const Rect& r, LayerImage* out)> findLayer{"findLayer",
                                                         [](const Rect&, LayerImage*) { return false; }};
    // The camera view rectangle is asked of the small controls' bag (platform/cocoa/small_controls.h).
    // The layer's contents become a copy of its image (cameraView: the copy filled the camera
    // view, so an overlay sublayer follows the layer's frame).
    Slot<void(const LayerImage& image, bool cameraView)> layerImageChanged{"layerImageChanged",
                                                                           [](const LayerImage&, bool) {}};
    // Redraws the view of the item.
    Slot<void(int item)> redrawView{"redrawView", [](int) {}};
};

// The row kernels of mode 0, exposed so that tests compare the vector and plain paths: n pixels
// from s to d. The 32-bit copy sets alpha 255; widening and narrowing follow the table above.
void copyRow32(const UInt8* s, UInt8* d, long n, bool vector);
void widenRow16To32(const UInt8* s, UInt8* d, long n, bool vector);
void narrowRow32To16(const UInt8* s, UInt8* d, long n, bool vector);

} // namespace q7n::qd

extern template class q7n::hooks::Hooks<q7n::qd::CopyBitsWindowHooks>;
