// The global view's printouts and pictures for the review side.
#include "editor/globalview/global_view_output.h"

#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_port.h"
#include "imaging/filters/mirror.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"

// Lays the current side's picture out on a printed page and hands pictures to the review side
// through the slots of globalViewPort. The print rectangle comes from the same layout that places
// the page header, so the two agree. A picture is mirrored in its own world for sending and then
// mirrored back. The two flags below, chosen by gSide, stop a repeat.
Boolean sentGlobalPictureA = 0;
Boolean sentGlobalPictureB = 0;

namespace q7n::globalview {
namespace {

// The picture kind of the review link's JPEG messages that carries the global view.
constexpr short kGlobalViewJPEGKind = 6;

// Mirrors the bounds of the world in place as the user asked for the pop-up pictures.
void mirrorAsAsked(GWorldPtr world, Rect bounds) {
    // The two bits act independently: 3 applies both reversals, 0 leaves the pixels alone.
    const UInt32 how = prefs::read<UInt32>(kPrefPopUpPictureMirror);
    if (how & 1) reversVertical(GetGWorldPixMap(world), &bounds);
    if (how & 2) reversHorizontal(GetGWorldPixMap(world), &bounds);
}

} // namespace

// With k = 2 and page.top = 0, the inset starts at 40, the header pen sits at 24 with text size
// 20, and the inset's top then drops to 60 to clear the header.
GlobalViewPage globalViewPage(const Rect& pictureBounds, const Rect& page, long k) {
    GlobalViewPage out;
    Rect picture = pictureBounds;
    // Scaling only bottom and right keeps the proportions for bounds that start at (0, 0).
    picture.bottom = short(picture.bottom * k);
    picture.right = short(picture.right * k);
    out.inset = page;
    InsetRect(&out.inset, short(20 * k), short(20 * k));
    out.header = Point{short(page.top + 12 * k), out.inset.left};
    out.textSize = short(10 * k);
    out.inset.top = short(out.inset.top + 10 * k);
    shutUpRect(&out.inset, &picture);
    // Only the vertical place is changed here; the horizontal one stays as shutUpRect left it.
    OffsetRect(&picture, 0, short(out.inset.top - picture.top));
    out.picture = picture;
    return out;
}

void printGlobalViewHeader(const GlobalViewPage& layout) {
    // Pen and text size must be set first, because the printHeader slot takes no position and
    // prints at the pen.
    MoveTo(layout.header.h, layout.header.v);
    TextSize(layout.textSize);
    globalViewPort().printHeader();
}

} // namespace q7n::globalview

using namespace q7n::globalview;

short getGlobalViewPrintRect(Rect* r, Rect* page, long k) {
    if (r == nullptr) return 0;
    GWorldPtr picture = getGVGWorldPtr();
    if (picture == nullptr || page == nullptr) {
        *r = Rect{0, 0, 0, 0};
        return 0;
    }
    Rect bounds{};
    GetPortBounds(picture, &bounds);
    *r = globalViewPage(bounds, *page, k).picture;
    return 1;
}

void SendGlobalPicture(GlobalView* v) {
    GWorldPtr picture = v ? gvWorldOf(v->world) : nullptr;
    if (picture == nullptr) return;
    if ((gSide == kSideA && sentGlobalPictureA) || (gSide == kSideB && sentGlobalPictureB)) return;
    mirrorAsAsked(picture, v->viewRect);
    Rect bounds{};
    GetPortBounds(picture, &bounds);
    globalViewPort().SendJPEG(picture, bounds, kGlobalViewJPEGKind);
    // Repeating the same reversals over the same rectangle undoes them, so the stored picture gets
    // its orientation back.
    mirrorAsAsked(picture, v->viewRect);
    if (gSide == kSideA) sentGlobalPictureA = 1;
    if (gSide == kSideB) sentGlobalPictureB = 1;
}

short SendGlobalView(char* data, long len, char* buf) {
    const GlobalView* v = getNowGVPtr();
    if (v == nullptr) return -1;
    // Widening before multiplying forms the extent in long: a stepX of 8000 with 12 columns gives
    // 96000, beyond 16 bits.
    return globalViewPort().SendJPEG_6(data, len, buf, long(v->stepX) * v->columns, long(v->stepY) * v->rows);
}
