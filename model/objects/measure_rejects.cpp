/*
 * Collects the rectangles of the components at one stage position and hands them to the solder
 * paint code in the coordinates it asks for. The current side's object list is walked first,
 * giving raw rectangles with their zoom flag; each is then converted through the board view's hook
 * or the labelling's zoom hooks, depending on the port. Nothing is kept between calls, so every
 * request reads the list afresh. The paint code reaches this only after the registration function
 * has filled its hook.
 */
#include "model/objects/measure_rejects.h"

#include "imaging/fill/solder_paint.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_impl.h"

namespace q7n::model {

namespace {

// Byte +205 is the high byte of the 16-bit word at +204 in host order: its bit 2 is bit 10.
constexpr UInt16 kObjFlags204PackMembersUnpainted = 0x400;

// Applied to listed objects and pack members alike. A pack's own kind fails the test, so a pack
// contributes its members but not its own rectangle.
bool paintedKind(OBJ** o) {
    const SInt16 kind = (**o).kind;
    return (kind >= 0 && kind <= 4) || kind == kKindSOLDM;
}

RejectPlace placeOf(OBJ** o) {
    return RejectPlace{(**o).rect, ((**o).flags & kObjFlagZoomed) != 0};
}

} // namespace

std::vector<RejectPlace> measureRejectPlaces(LongPoint pos) {
    std::vector<RejectPlace> places;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        // The position must match exactly on both axes. A hidden pack drops out here together with
        // its members, whose own position and hidden flag are not looked at.
        if ((**o).moveX != pos.h || (**o).moveY != pos.v || ((**o).flags & kObjFlagHidden)) continue;
        if ((**o).kind == kKindPACK && !((**o).flags204 & kObjFlags204PackMembersUnpainted)) {
            if (UniObj** pack = getUniversalHandle(o, SymbolObjTypeUniversal)) {
                // The count is read from the record, so it is bounded by the entries the handle holds.
                const long n =
                    q7n::uni::packEntryCount(pack, SInt32(q7n::uni::get32(pack, q7n::uni::kPackCount)));
                for (long i = 0; i < n; ++i) {
                    OBJ** member = q7n::obj::asObj(q7n::uni::handleAt(
                        pack, q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(i) +
                                  q7n::uni::kPackInstance));
                    // An entry may hold no handle or an emptied one; both are passed over.
                    if (member && *member && paintedKind(member)) places.push_back(placeOf(member));
                }
            }
        }
        if (paintedKind(o)) places.push_back(placeOf(o));
    }
    return places;
}

std::vector<Rect> measureRejectRects(CGrafPtr port, LongPoint pos, short mode, bool forView) {
    const auto& convert = rejectConversions();
    const auto& zoom = q7n::labelling::labellingHooks();
    const bool cameraWorld = port == gVDWorld;
    std::vector<Rect> rects;
    for (RejectPlace p : measureRejectPlaces(pos)) {
        Rect r = p.rect;
        if (forView) {
            if (!cameraWorld) {
                convert.toView(&r, p.zoomed);
            } else if (!p.zoomed) {
                zoom.unZoomToZoomRect(&r);
            }
        } else if (!cameraWorld) {
            // At most one of these two conversions runs, as mode cannot be 1 and 0 at once, so the
            // second never undoes the first.
            if (mode == 1 && !p.zoomed) zoom.unZoomToZoomRect(&r);
            if (mode == 0 && p.zoomed) zoom.zoomToUnZoomRect(&r);
        }
        rects.push_back(r);
    }
    return rects;
}

void registerMeasureRejects() {
    q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().measureRejectRects =
        [](CGrafPtr port, LongPoint pos, short mode, bool forView) {
            return measureRejectRects(port, pos, mode, forView);
        };
}

} // namespace q7n::model

Q7N_HOOK_BAG(q7n::model::RejectConversions)
