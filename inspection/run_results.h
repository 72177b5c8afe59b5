// Clearing the results of the last board before a run, the retry setting of the run, the position
// offsets, the rectangle of the objects to inspect, whether the image worlds may be flushed, and
// the break poll that long judgements call to see whether the operator stopped them.
//
// The calls these make into the board view, the overlay and review applications, the stamp list
// and the partner machine go through RunResultHooks; until their owners register, each answers as
// a machine without that part (no overlay world list, no partner).
// Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "model/stamps/pack_build.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The analysis display mode: 0 off; the checks draw their working pictures while it is not 0.
// The break poll turns mode 2 into 1 once the mouse button is up.
extern SInt16 Analysis;
// Per-board state reset by clearFinsh.
extern UInt8 gCheckAllNGs;
extern SInt32 gBarcodeCheckCount;
extern UInt8 gNeedReadingBarcode;

namespace q7n::inspection {

struct RunResultHooks {
    static constexpr const char* kHookBag = "inspection.runResults";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The objects hidden for the moment are shown again by the object store itself
    // (model/objects/temp_hide.h). The selection cleared is the pack port's slot
    // (model/stamps/pack_hooks.h), the board map the variation menu's (files/variation_menu.h).
    // The stamp list window's totals and the partner machine's inspection-finished flags follow
    // the results cleared as board listeners (inspection/board_listeners.h; the list's
    // only-selected-stamps mode is gIsEuroOnlyStampMode, inspection/run_state.h).
    // Review server: its image buffers erased for a new board.
    Slot<void()> eraseImageBuffer{"eraseImageBuffer", [] {}};
    // Overlay application's world list: whether every image is judged, flushing it, and a message
    // over the main window (text already localised, font size).
    Slot<bool()> canFlushWorldListEdit{"canFlushWorldListEdit", [] { return true; }};
    Slot<void()> FlushWorldListEdit{"FlushWorldListEdit", [] {}};
    Slot<void(const char* text, short size)> overlayMessage{"overlayMessage", [](const char*, short) {}};
    // Main window: a click on its button 2 in analysis mode 1; a key handed to the NG list view
    // while it is shown (review::gNGListViewShown, review/review_windows.h).
    Slot<bool()> analysisButtonClicked{"analysisButtonClicked", [] { return false; }};
    Slot<void()> ngListViewTakeKey{"ngListViewTakeKey", [] {}};
    // The length measure: the measured link results of an object with a length-measure
    // attachment, cleared after its judgement record's (without the measurement nothing is kept).
    Slot<void(OBJ** obj)> LengthMeasure_ClearInspectionResult{"LengthMeasure_ClearInspectionResult",
                                                              [](OBJ**) {}};
};

inline RunResultHooks& runResultHooks() {
    return hooks::Hooks<RunResultHooks>::get();
}

// Results of the checks kept in the object record, those of the judgement record, cleared for the
// next board.
void clearJudgeResults(OBJ** obj);

// The run setting of the board (configuration entry 41): retries in its last two decimal digits,
// loop captures in the hundreds.
struct RetrySetting {
    SInt32 setting;     // as stored after the board: at least 1, raised by 1 when it had no retry
    SInt16 tryCount;    // retries for this board
    SInt32 loopCapture; // repeated captures of a field with an NG object
};
// hiSpeed: configuration entry 10 (2 drops the loop captures); retriesOn: entry 3 (0 drops the
// retries).
RetrySetting retrySettingFrom(SInt32 setting, SInt32 hiSpeed, SInt32 retriesOn);

// The minimum ticks between two polls of the break poll.
inline constexpr std::uint32_t kBreakPollTicks = 6;
inline constexpr std::uint32_t kBreakPollTicksInAnalysis = 2;
// Forgets the last poll, so that the next call polls at once.
void resetBreakPoll();

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::RunResultHooks>;

// Prepares a new board: results cleared, offsets cleared, retries and loop captures set from the
// run setting, every block pending. Answers 1.
long clearFinsh();
// One object's results of the last board.
void clearFinshInObj(OBJ** obj);
// The board barcode request; with the customer's double-sided code rule, the first code object of
// the other side.
void clearInspectionResultOnOppositeSide();
// Corner-reference offsets, position aid, cell aid and the block markers' first words.
void ClearOffsets();
// ClearOffsets unless a block-marker object is already finished.
void ClearOffsets_for_start();
// Loop captures of a run setting: setting / 100, or 0 in high-speed mode 2.
long loopCaptureFrom(unsigned long setting);
// The bounding rectangle of the board positions (times scale) of the visible objects of the
// current side that are in the active cell, or of all visible ones; the number counted.
long getInspectRect(LongRect* rect, long scale, Boolean all);
Boolean hasZFocusStampAtInspection();
// False while the overlay's world list still has unjudged images (the operator is told so).
Boolean canFlushWorld();
// True when the operator broke the judgement off. Polls at most every 6 ticks (2 in analysis).
Boolean inspectBreak(WindowRef window);
// rect2 re-centred on its centre turned by angle degrees about rect's centre.
Rect getAidAnalysisRect(const Rect* rect, const Rect* rect2, short angle);
