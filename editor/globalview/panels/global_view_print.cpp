// The global view's printout and map excerpt; see the header.
#include "editor/globalview/panels/global_view_print.h"

#include <optional>
#include <string>

#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_output.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "files/program_records.h"
#include "model/objects/obj_lists.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "service/print_record.h"
#include "ui/object_marks.h"
#include "ui/window_glue.h"

namespace q7n::globalview {
namespace {

// The message of a printout without a picture.
constexpr short kErrorList = 128;
constexpr short kNoPictureIndex = 26;
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kRed{65535, 0, 0};
constexpr short kMapMarkHalf = 5;

// Takes the PixMap out of its handle and passes it as the BitMap that QDCopyBits expects; the
// pointer belongs to w and must not be used after w is disposed of.
const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

// The picture with its marks as the window shows it, or, without a window, the side's picture with
// a frame and the toolkit's marks; null when it cannot be made.
PicHandle printedPicture(GWorldPtr side, const Rect& bounds, long options) {
    // With a window open its own world is converted, and side and options go unused. That world is
    // only borrowed, so unlike the temporary one below it is not disposed of here.
    if (gCGlobalView != nullptr) {
        GWorldPtr shown = gCGlobalView->printWorld();
        return shown ? GWorld2PicHandle(shown, &bounds) : nullptr;
    }
    GWorldPtr temporary = nullptr;
    if (NewGWorld(&temporary, 32, &bounds, nullptr, nullptr, 0) != noErr || temporary == nullptr)
        return nullptr;
    {
        // The inner block ends before DisposeGWorld, so the port guard never outlives the world it
        // was given.
        const qd::SavedGWorld into(temporary);
        QDCopyBits(bitsOf(side), bitsOf(temporary), &bounds, &bounds, srcCopy, nullptr);
        RGBForeColor(&kBlack);
        FrameRect(&bounds);
        // The mask drops the top bit, which the print button adds to the display mode, and leaves
        // the mode itself.
        ui::drawObjPoint(&bounds, options & 0x7FFFFFFF, 0);
    }
    PicHandle picture = GWorld2PicHandle(temporary, &bounds);
    DisposeGWorld(temporary);
    return picture;
}

// The map excerpt's image and key.
struct MapCache {
    // Owned by the cache: disposed of only when another key replaces it, otherwise kept for later
    // calls.
    GWorldPtr world = nullptr;
    Rect rect{};
    Rect gvRect{};
    Rect mapped{};
    long side = -1;
    std::string windowName;
    long made = 0;
};
MapCache& mapCache() {
    static MapCache cache;
    return cache;
}

} // namespace
} // namespace q7n::globalview

using namespace q7n::globalview;

long printGlovalView(WindowRef window, Handle printRecord, long k) {
    Rect page{};
    if (printRecord != nullptr && *printRecord != nullptr)
        page = q7n::service::printRect(*printRecord, q7n::service::kPrintPageRect);
    // Mode 0 becomes options 0 and so prints the whole picture; any other mode leaves the window's
    // zoom in force.
    const SInt32 mode = gCGlobalView ? SInt32(gCGlobalView->viewMode()) : 0;
    gvAllOptionsFlag = mode;
    printGlovalView2(window, &page, k, gvAllOptionsFlag);
    gvAllOptionsFlag = 0;
    return 1;
}

void printGlovalView2(WindowRef, Rect* page, long k, long options) {
    GWorldPtr side = getGVGWorldPtr();
    if (side == nullptr || page == nullptr) {
        doError(kErrorList, kNoPictureIndex);
        return;
    }
    Rect bounds{};
    GetPortBounds(side, &bounds);
    // Options 0 print the whole picture: the zoom (the window's, or the one kept for the toolkit's
    // marks) is put aside while the picture is made.
    std::optional<PictureZoom> windowZoom;
    std::optional<GlobalZoomMemory> kept;
    if (options == 0) {
        kept = globalZoomMemory();
        globalZoomMemory() = GlobalZoomMemory{};
        if (gCGlobalView != nullptr) {
            windowZoom = gCGlobalView->zoom();
            gCGlobalView->clearGVsubScale();
        }
    }
    // The window's zoom goes back before the null check, so a picture that cannot be made does not
    // leave the window unzoomed.
    PicHandle picture = printedPicture(side, bounds, options);
    if (kept && kept->subScale != 0) globalZoomMemory() = *kept;
    if (windowZoom) gCGlobalView->setZoom(*windowZoom);
    if (picture == nullptr) return;

    // The layout works from the full bounds and k. With k = 4, a 400 × 100 picture on a 2400 ×
    // 3200 page becomes 1600 × 400, with its left edge at (2400 - 1600) / 2 = 400.
    const GlobalViewPage layout = globalViewPage(bounds, *page, k);
    printGlobalViewHeader(layout);
    DrawPicture(picture, &layout.picture);
    KillPicture(picture);
}

Point DrawCellInMapForWorldList(GWorldPtr out, Rect r, OBJ** obj, unsigned char mark) {
    GWorldPtr side = getGVGWorldPtr();
    if (side == nullptr) return Point{0, 0};
    MapCache& cache = mapCache();
    Rect bounds{};
    GetPortBounds(side, &bounds);
    const std::string title = q7n::ui::windowTitleUtf8(nullptr).value_or("");
    const bool valid = cache.world != nullptr && cache.side == gSide && EqualRect(&cache.rect, &r) &&
                       EqualRect(&cache.gvRect, &bounds) && cache.windowName == title;
    if (!valid) {
        // The old world goes first. If the new one cannot be made, world stays null and the next
        // call tries again.
        if (cache.world) DisposeGWorld(cache.world);
        cache.world = nullptr;
        if (NewGWorld(&cache.world, 32, &r, nullptr, nullptr, 0) != noErr || cache.world == nullptr) {
            cache.world = nullptr;
            return Point{0, 0};
        }
        {
            const q7n::qd::SavedGWorld into(cache.world);
            // Black fills the strips that remain when the picture's proportions differ from those
            // of r.
            RGBForeColor(&kBlack);
            PaintRect(&r);
        }
        if (out) {
            const q7n::qd::SavedGWorld into(out);
            EraseRect(&r);
        }
        cache.rect = r;
        cache.gvRect = bounds;
        cache.side = gSide;
        cache.windowName = title;
        // justRectRect changes its second rectangle in place, so it gets a copy; bounds is still
        // needed as the source of the copy and of the point mapping.
        Rect fitted = bounds;
        justRectRect(&r, &fitted);
        QDCopyBits(bitsOf(side), bitsOf(cache.world), &bounds, &fitted, srcCopy, nullptr);
        cache.mapped = fitted;
        ++cache.made;
    }
    Point centre{0, 0};
    {
        const q7n::qd::SavedGWorld into(out);
        // The mark is drawn into out after this copy and never into the cached map, so the next
        // object starts from an unmarked one.
        if (out) QDCopyBits(bitsOf(cache.world), bitsOf(out), &r, &r, srcCopy, nullptr);
        Rect markRect{};
        q7n::ui::getGloval1Rect(obj, &markRect);
        centre = Rect2Center(&markRect);
        // From picture to map coordinates: with a 320 × 240 picture fitted into 160 × 120, a
        // centre at h 100, v 80 becomes h 50, v 40.
        QDMapPt(&centre, &bounds, &cache.mapped);
        if (mark && out) {
            const Rect circle{short(centre.v - kMapMarkHalf), short(centre.h - kMapMarkHalf),
                              short(centre.v + kMapMarkHalf), short(centre.h + kMapMarkHalf)};
            RGBForeColor(&kRed);
            FrameOval(&circle);
            RGBForeColor(&kBlack);
        }
    }
    return centre;
}

long mapWorldMadeCount() {
    // The cache outlives a single test, so compare the count before and after instead of expecting
    // a fixed value.
    return mapCache().made;
}
