// The bad-mark marking settings panel ("BadMarkSet"): how NG boards are marked with the pen (dots,
// lines along chosen board edges), the marking corners, the pen offset, wait and home, and the NG
// count from which a board is marked by its lines. It can measure the pen offset and run a test
// marking of the current board's NG places.
//
// This is the panel without its window: the controls by tag (state, text, enabled, shown), what
// each control does, the 0.1 s timer's step and the preview's drawing and click geometry as pure
// functions. The window (machine/panels) shows the controls, hands clicks and typed texts back and
// learns of every change through `changed`. Settings are stored only by OK; Cancel and the close
// box drop the edits. Main thread only.
//
// The NG place list and the marking thread belong to the inspection run, above this layer: the
// panel asks for them through BadMarkSetHooks. The test marking runs as a cooperative thread
// (platform/services/cooperative_threads.h) that the panel's timer steps; its end flag is read
// of gThreadEnd (platform/qd/copy_bits.h).
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/settings/marking_settings.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/services/cooperative_threads.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct badNGList;

namespace q7n::machine {

// What the test marking asks of the inspection run. Until it registers there is no NG place and
// the marker cap does not open, so no test marking starts.
struct BadMarkSetHooks {
    static constexpr const char* kHookBag = "machine.badMarkSet";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The NG places of the current side to mark with the way (1 dots, 2 lines); null when none.
    Slot<badNGList*(long way)> getNgPoint{"getNgPoint",
                                          [](long) { return static_cast<badNGList*>(nullptr); }};
    Slot<long(badNGList* list)> ngPointCount{"ngPointCount", [](badNGList*) { return 0L; }};
    // The NG count from which the four corners are marked instead of the places.
    Slot<bool(long count)> checkTooManyNgs{"checkTooManyNgs", [](long) { return false; }};
    // The list's first four places become the corners of its edge rectangle.
    Slot<void(badNGList* list)> remakeNgPoint{"remakeNgPoint", [](badNGList*) {}};
    Slot<void(badNGList* list)> disposeBadNGListPtr{"disposeBadNGListPtr", [](badNGList*) {}};
    // Opens (true) or closes the marker cap; whether it is open.
    Slot<Boolean(Boolean open)> doMarkingCap{"doMarkingCap", [](Boolean) { return Boolean(false); }};
    // Gives the list what the marking thread reads: the way, the edges, the pen offset and the
    // corner rectangle.
    Slot<void(badNGList* list, long way, long edges, LongPoint penOffset, LongRect corners)> setUpTestMarking{
        "setUpTestMarking", [](badNGList*, long, long, LongPoint, LongRect) {}};
    // One step of the marking thread on the list (its cooperative thread's entry); null once it
    // has ended.
    Slot<void*(void* list)> markingThread{"markingThread", [](void*) { return static_cast<void*>(nullptr); }};
    // The marking thread's end flag is read of gThreadEnd (platform/qd/copy_bits.h); here it is
    // cleared, and set for a thread disposed of early.
    Slot<void()> clearThreadEnd{"clearThreadEnd", [] {}};
    Slot<void()> abandonMarkingThread{"abandonMarkingThread", [] {}};
};

BadMarkSetHooks& badMarkSetHooks();

// The panel's window. Until it registers no window shows and Open_BadMarkSet answers false.
// (The digital zoom and the message line at a size are asked of model::PackHooks, the live-view
// step of files::VariationShellHooks::refreshLiveView, the live view's refresh of
// CameraKindHooks::sgIdleIdle2 and the main window's redraw of FixedPositionHooks::redrawWindow.)
struct BadMarkSetWindowHooks {
    static constexpr const char* kHookBag = "machine.badMarkSetWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows gBadMarkSet floating, key and in front; false when no window could be made.
    Slot<bool()> showBadMarkSetWindow{"showBadMarkSetWindow", [] { return false; }};
};

// Tags of the panel.
enum : short {
    kBadMarkOK = 1,
    kBadMarkCancel = 2,
    kBadMarkNoMarking = 3,
    kBadMarkDots = 4,
    kBadMarkLines = 5,
    kBadMarkPreview = 6,
    kBadMarkCorner1 = 7,
    kBadMarkCorner2 = 8,
    kBadMarkTest = 9,
    kBadMarkPosition = 10,
    kBadMarkMeasure = 11,
    kBadMarkPenOffset = 12,
    kBadMarkWarning = 13,
    kBadMarkSize = 14,
    kBadMarkPenWait = 15,
    kBadMarkNgCount = 16,
    kBadMarkHomeH = 17,
    kBadMarkHomeV = 18,
    kBadMarkClearLines = 19,
    kBadMarkGoHome = 20,
    kBadMarkHomeLabel = 23,
    kBadMarkOption25 = 25,
    kBadMarkOption26 = 26,
    kBadMarkLastTag = 26,
};

// Where the settings live in the preference record (32-bit words) and the configuration table.
enum BadMarkPref : std::size_t {
    kPrefBadMarkPenOffsetH = q7n::marking::kPrefMarkerOffsetX,
    kPrefBadMarkPenOffsetV = q7n::marking::kPrefMarkerOffsetY,
    kPrefBadMarkPenWait = q7n::marking::kPrefBadMarkingWaitTime, // at most 500 is stored
    kPrefBadMarkOption25 = q7n::marking::kPrefOverMarking,
    kPrefBadMarkPenHomeH = q7n::marking::kPrefPenHomeX,
    kPrefBadMarkPenHomeV = q7n::marking::kPrefPenHomeY,
    kPrefBadMarkLineNgCount = q7n::marking::kPrefTooManyNGLimit, // 0: never by lines
    kPrefBadMarkOption26 = q7n::marking::kPrefMarkingRunOption,
};
enum BadMarkConfig : std::size_t {
    kConfigBadMarkWay = q7n::marking::kConfigMarkingMode,
    kConfigBadMarkEdges = q7n::marking::kConfigEdgeMask,
    kConfigBadMarkLeft = q7n::marking::kConfigEdgeLeft,
    kConfigBadMarkTop = q7n::marking::kConfigEdgeTop,
    kConfigBadMarkRight = q7n::marking::kConfigEdgeRight,
    kConfigBadMarkBottom = q7n::marking::kConfigEdgeBottom,
    kConfigBadMarkEntry42 = 42,
};

inline constexpr long kBadMarkPenWaitMax = 500;
inline constexpr const char* kBadMarkCornerWarning = "A corner isn't set up.";

// The panel's layout: each control's kind, title key (table "BadMarkSet") and frame, in points
// from the panel's top left corner. Untagged entries are labels.
enum class BadMarkSetKind { Button, Check, Field, Label, Preview };
struct BadMarkSetItem {
    short tag;
    BadMarkSetKind kind;
    const char* key;
    Rect frame;
};
std::span<const BadMarkSetItem> badMarkSetLayout();
Rect badMarkSetFrame(short tag);
inline constexpr short kBadMarkSetWidth = 380;
inline constexpr short kBadMarkSetFullHeight = 418;

// The preview (BadMarkSetView). Its edge bars are drawn after the image, only with bit 1 of the
// way: 2 points thick along the top (full width), right (full height), bottom and left, each red
// when its edge bit (1, 2, 4, 8) is set. Its clicks hit bands 6 points wide along the same edges;
// a corner hits two.
struct BadMarkPreviewBar {
    Rect rect;
    bool red;
};
std::vector<BadMarkPreviewBar> badMarkPreviewBars(short width, short height, long way, long edges);
long badMarkPreviewHits(short width, short height, Point click);

// Edge bits.
enum : long { kBadMarkEdgeTop = 1, kBadMarkEdgeRight = 2, kBadMarkEdgeBottom = 4, kBadMarkEdgeLeft = 8 };

struct BadMarkSetControl {
    short state = 0; // check boxes and the choices: 0 or 1
    bool enabled = true;
    bool shown = true;
    bool red = false;  // the position text while the pen offset is measured
    std::string title; // button titles and the texts of fields and labels
};

class BadMarkSet {
public:
    BadMarkSet() = default;
    BadMarkSet(const BadMarkSet&) = delete;
    BadMarkSet& operator=(const BadMarkSet&) = delete;

    // The panel's fields.
    long markingWay = 0;   // bit 0 dots, bit 1 lines
    long markingNLine = 0; // edge bits
    long penWait = 0;
    LongRect conerRect{};
    LongPoint penOff{};
    LongPoint penHome{};
    LongPoint oldMarkPos{};
    UInt8 done = 0;
    UInt8 nowMarking = 0;
    short winHeight = 0; // the compact height
    LongPoint nowPos{};
    Thread thread{0, nullptr};
    UInt8 begin = 1;
    badNGList* ngList = nullptr; // the test marking's NG places, kept until the panel closes

    const BadMarkSetControl& control(short tag) const;
    // A text typed into a field (15 to 18); no action follows (the window sends 16's action).
    void setText(short tag, std::string text);
    std::function<void()> changed;

    // Each time the panel opens: the controls and settings from their stores, the timer started.
    void setUp();
    // A click on a control (check boxes toggle here); the panel's way and stores change as the
    // control says.
    void myAction(short tag);
    // The close box: closes as Cancel does.
    void closeBox();
    // The choices 3 to 5, tag 19, the preview's image and the test button after a way change.
    void updateRadioButton();
    // The stage position into tag 10 (relative to `point` while the pen offset is measured).
    void dispNowPos(LongPoint point);
    // The 0.1 s step.
    void timerLoop();
    bool timerRunning() const { return timer_; }
    bool visible() const { return visible_; }

    // The preview: a white image with red dots (empty: no image) and its clicks.
    bool previewHasImage() const { return previewImage_; }
    const std::vector<Point>& previewDots() const { return previewDots_; }
    // A click in the preview at a point of the view; true when it toggled an edge.
    bool previewMouseDown(Point where);

    short panelHeight() const { return height_; }
    short maxHeight() const { return maxHeight_; }

private:
    BadMarkSetControl& at(short tag);
    void notify();
    void close();
    void showCorners();
    bool cornersSet() const;
    void startTestMarking();
    void stopTestMarking();
    void measurePenOffset();
    void penOffsetButton();
    void checkNgCount();
    void okJob();
    std::string positionText(LongPoint p) const;

    std::array<BadMarkSetControl, kBadMarkLastTag + 1> controls_{};
    bool timer_ = false;
    bool visible_ = false;
    bool previewImage_ = false;
    std::vector<Point> previewDots_;
    short height_ = kBadMarkSetFullHeight;
    short maxHeight_ = kBadMarkSetFullHeight;
};

// The one panel, created by the first Open_BadMarkSet.
extern BadMarkSet* gBadMarkSet;
// Closes and drops the panel (tests, and the end of the program).
void disposeBadMarkSet();

// Creates the one panel on first use and opens it; true when it is shown.
Boolean Open_BadMarkSet();

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::BadMarkSetHooks>;
extern template class q7n::hooks::Hooks<q7n::machine::BadMarkSetWindowHooks>;
