// The marker editor's slide bar (see marker_slide_bar.h).
#include "inspection/markers/marker_slide_bar.h"

#include <algorithm>

#include "inspection/markers/marker_search.h"
#include "model/objects/obj_memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::markers {
namespace {

struct SlideBarWorlds {
    GWorldPtr saved = nullptr; // the window's bar area as it was before the thumb
    GWorldPtr work = nullptr;  // the bar area with the thumb, composed before each copy out
    GWorldPtr thumb = nullptr; // picture 133
    Rect area{0, 0, 0, 0};
};

SlideBarWorlds& slideWorlds() {
    static SlideBarWorlds w;
    return w;
}

// Draws into target: the current port is set to it, and when the drawing ends the target's fore
// colour and the caller's port are put back.
class SlidePortState {
public:
    explicit SlidePortState(CGrafPtr target) : world_(target) { GetForeColor(&fore_); }
    ~SlidePortState() { RGBForeColor(&fore_); }
    SlidePortState(const SlidePortState&) = delete;
    SlidePortState& operator=(const SlidePortState&) = delete;

private:
    q7n::qd::SavedGWorld world_; // goes after the colour is put back, on the target
    RGBColor fore_{0, 0, 0};
};

const BitMap* slideBits(CGrafPtr port) {
    return reinterpret_cast<const BitMap*>(*GetPortPixMap(port));
}

// A 32-bit world of those bounds; the memory message and null when memory is short.
GWorldPtr newSlideWorld(const Rect& bounds) {
    const long bytes = long(bounds.right - bounds.left) * long(bounds.bottom - bounds.top) * 4;
    if (!memOverCheck(bytes)) return nullptr; // the message was shown by the check
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) {
        memLessMsg();
        return nullptr;
    }
    return world;
}

} // namespace

Rect slideBarArea(const Rect& bar) {
    return Rect{bar.top, bar.left, short(bar.bottom + kMarkerSlideAreaDepth),
                short(bar.right + kMarkerThumbWidth)};
}

void disposeSlideBarWorld() {
    SlideBarWorlds& w = slideWorlds();
    for (GWorldPtr* world : {&w.saved, &w.work, &w.thumb}) {
        if (*world) DisposeGWorld(*world);
        *world = nullptr;
    }
    w.area = Rect{0, 0, 0, 0};
}

} // namespace q7n::markers

using namespace q7n::markers;

Boolean preparSlideBarWorld(CGrafPtr window, const Rect* bar) {
    SlideBarWorlds& w = slideWorlds();
    if (w.saved) return true;
    if (!window || !bar || bar->right <= bar->left || bar->bottom <= bar->top) return false;
    const Rect area = slideBarArea(*bar);
    const Rect thumbBounds{0, 0, kMarkerThumbHeight, kMarkerThumbWidth};
    w.saved = newSlideWorld(area);
    if (w.saved) w.work = newSlideWorld(area);
    if (w.work) w.thumb = newSlideWorld(thumbBounds);
    if (!w.thumb) {
        disposeSlideBarWorld();
        return false;
    }
    w.area = area;
    CopyBits(slideBits(window), slideBits(w.saved), &area, &area, srcCopy, nullptr);
    const SlidePortState keep(w.thumb);
    EraseRect(&thumbBounds);
    if (PicHandle picture = GetPicture(kMarkerThumbPicture)) DrawPicture(picture, &thumbBounds);
    return true;
}

void drawSlideBar(CGrafPtr window, const Rect* thumb) {
    SlideBarWorlds& w = slideWorlds();
    if (!w.saved || !window || !thumb) return;
    const Rect thumbBounds{0, 0, kMarkerThumbHeight, kMarkerThumbWidth};
    CopyBits(slideBits(w.saved), slideBits(w.work), &w.area, &w.area, srcCopy, nullptr);
    // The copy keeps to the working world: a thumb placed outside the bar's travel is cut there.
    CopyBits(slideBits(w.thumb), slideBits(w.work), &thumbBounds, thumb, srcCopy, nullptr);
    CopyBits(slideBits(w.work), slideBits(window), &w.area, &w.area, srcCopy, nullptr);
}

void percentToThumb(const Rect* bar, SInt32 percent, Rect* thumb) {
    if (!bar || !thumb) return;
    const long p = std::clamp<SInt32>(percent, 0, 100);
    const long width = std::max<long>(bar->right - bar->left, 0);
    // Rounded up, so that the thumb's place reads back as the same percentage on a bar of 100
    // pixels or more.
    const short left = short(bar->left + (p * width + 99) / 100);
    *thumb =
        Rect{bar->bottom, left, short(bar->bottom + kMarkerThumbHeight), short(left + kMarkerThumbWidth)};
}

SInt32 thumbToPercent(const Rect* bar, const Rect* thumb) {
    if (!bar || !thumb) return 0;
    const long width = long(bar->right) - bar->left;
    if (width <= 0) return 0;
    const long percent = (long(thumb->left) - bar->left) * 100 / width;
    return SInt32(std::clamp<long>(percent, 0, 100));
}

void drawRecenterProgress(CGrafPtr window, const Rect* bar, const MarkerRec* record, short amount) {
    if (!window || !bar || !record) return;
    const SlidePortState keep(window);
    const RGBColor grey{0x9C00, 0x9C00, 0x9C00};
    RGBForeColor(&grey);
    PaintRect(bar);
    if (field<double>(*record, kMarkerVirtualCenterX) == 0 || amount <= 0) return;
    const short centre = short((bar->left + bar->right) / 2);
    const Rect wanted{bar->top, short(std::max<long>(long(centre) - amount, bar->left)), bar->bottom,
                      short(std::min<long>(long(centre) + amount, bar->right))};
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&wanted);
}
