// The picture work of the marker search: the marker object's own filter on the search window, the
// pre-search of the marker object's picture that moves the window onto the marker, and the
// averaging of the window over further frames. All run on the main thread and make and dispose
// their working worlds within the call.
#pragma once

#include "model/markers/marker_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::markers {

// What the marker search asks of the layers above it: the marker monitor and the run's buttons and
// windows. Until registered, no monitor shows the searches and no button or window changes. The
// run's filter chain of an object is asked of the fillet judgement's port (fillet_hooks.h), the
// stop button of the sleep queue's (imaging/cache/sleep_queue.h).
struct MarkerSearchHooks {
    static constexpr const char* kHookBag = "inspection.markerSearch";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Adds a search result to the marker monitor window.
    Slot<void(GWorldPtr world, Rect rect, Point centre, short kind)> AddDatas_Marker_Monitor{
        "AddDatas_Marker_Monitor", [](GWorldPtr, Rect, Point, short) {}};
    // The run button armed again when a marker failure interrupts a run is the command row's
    // (platform/ui/command_buttons.h).
    // The global display and the world-list editor hidden while the operator answers a marker
    // failure (true), and the editor shown again afterwards (false).
    Slot<void(bool hide)> hideForMarkerCaution{"hideForMarkerCaution", [](bool) {}};
    // The marker editor's display of the binarised window during a marker test.
    Slot<void(bool on)> setBinarisationDebug{"setBinarisationDebug", [](bool) {}};
};

inline MarkerSearchHooks& markerSearchHooks() {
    return hooks::Hooks<MarkerSearchHooks>::get();
}

// The object's filter switch (bit 4 of its filter flag word).
constexpr SInt16 kObjMarkerFilterOn = 0x10;

// The marker object whose filter and lighting apply to a record (its filter-object word), or null.
OBJ** markerFilterObject(const MarkerRec& record);
// Minimum score of a picture match, the score that ends the search after the plain pass, and the
// score the edge pass needs.
constexpr double kPictureMinScore = 0.3;
constexpr double kPictureGoodScore = 0.5;
constexpr double kPictureEdgeScore = 0.4;

} // namespace q7n::markers

extern template class q7n::hooks::Hooks<q7n::markers::MarkerSearchHooks>;

// Runs the object's filter chain on rect of world, through a temporary world of the world's depth;
// 1 when it ran (object with its filter switch on and a non-empty window).
short doMakeFilter(GWorldPtr world, OBJ** object, Rect rect);
short doMakeFilter(GWorldPtr world, const MarkerRec* record, Rect rect);
// The offset of the marker object's picture in world from the object's rectangle: the best match
// of its stamp pictures in the rectangle grown by its own size on every side, on the plain
// pictures, then on their edge pictures when the plain score stays at or below 0.5. (0, 0) when
// nothing matched well enough.
Point findOffsetByPicture(GWorldPtr world, OBJ** object);
// The same search telling a picture found in place from no match: false (offset (0, 0)) when
// nothing matched well enough.
bool findPictureOffset(GWorldPtr world, OBJ** object, Point* found);

// Averages rect of world over `frames` further grabs: each grab is blended 50 % into a working
// copy of the window, which finally replaces the window.
void makeBlendPicture_OLD(GWorldPtr world, Rect rect, short frames);
// The same with the 50 % blend colour set explicitly.
void makeBlendPicture_ReNew(GWorldPtr world, Rect rect, short frames);
// Forwards to makeBlendPicture_OLD when frames is not 0.
void makeBlendPicture(GWorldPtr world, Rect rect, short frames);
// Accumulates grabs into the window with the boolean or of the pixels.
void makeOrPicture(GWorldPtr world, Rect rect, short frames);
// Forwards a search result to the marker monitor.
void AddMarkerBrowaer(GWorldPtr world, Rect rect, Point centre, short kind);
