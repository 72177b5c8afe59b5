// The bad-mark marking settings panel without its window: the marking choices and their preview,
// the corners, the test marking on its cooperative thread through the inspection run's answers
// (played here), the OK rules and Cancel, and the pen-offset measure on the simulated stage.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/variation_menu.h"
#include "machine/bad_mark_set.h"
#include "machine/controller_flags.h"
#include "machine/fixed_positions.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "machine/tests/stage_origin_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_hooks.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::machine;

// The inspection run as the test marking meets it: a list of `places` NG places, a marker cap that
// opens, and a marking thread that ends at its `stepsToEnd`th step.
struct BadMarkRunPlay {
    // A fake list that is nothing but an address. The played hooks never read through it; they
    // hand it out, count its places from `places` and compare it, so sixteen zero bytes are
    // enough.
    alignas(8) unsigned char storage[16]{};
    badNGList* list() { return reinterpret_cast<badNGList*>(storage); }
    long places = 2;
    bool capOpens = true;
    int stepsToEnd = 2;
    int steps = 0;
    // The marking thread's end flag, as the run keeps it.
    q7n::test::ScopedValue<UInt16> ended{qd::gThreadEnd, UInt16(0)};
    std::vector<long> ngPointWays;
    std::vector<bool> capCalls;
    std::vector<badNGList*> disposed;
    // Starting at -1 keeps a start that never happened apart from one that passed 0, since no way
    // or edge mask used in these tests is negative.
    long testWay = -1, testEdges = -1;
    LongPoint testOffset{};
    LongRect testCorners{};
    std::vector<std::pair<std::string, short>> messages;
    int zoomOffs = 0;

    // The hooks capture `this`, so the object must stay in place and alive for as long as the
    // panel can call them. Install only after BadMarkSetScopes has been built, or the scopes would
    // save these played hooks as the ones to put back.
    void install() {
        auto& h = badMarkSetHooks();
        h.getNgPoint = [this](long way) {
            ngPointWays.push_back(way);
            // With `places` at 0 the panel gets a null list as well as a count of 0, which is the
            // case the end of the second test uses to see the test button disabled.
            return places > 0 ? list() : nullptr;
        };
        h.ngPointCount = [this](badNGList*) { return places; };
        h.disposeBadNGListPtr = [this](badNGList* l) { disposed.push_back(l); };
        h.doMarkingCap = [this](Boolean open) {
            capCalls.push_back(open != 0);
            // Only opening can be refused. Closing answers true even when capOpens is false, so a
            // test that plays a stuck cap does not also block the clean-up that follows.
            return Boolean(open ? capOpens : true);
        };
        h.setUpTestMarking = [this](badNGList*, long way, long edges, LongPoint offset, LongRect corners) {
            testWay = way;
            testEdges = edges;
            testOffset = offset;
            testCorners = corners;
        };
        h.markingThread = [this](void* l) -> void* {
            // Counts calls and ends on the stepsToEnd-th one. With the default 2, the first call
            // gives steps = 1 and returns the list to go on; the second gives 2, sets the end flag
            // and returns null. Nothing here resets `steps`, so a second run in the same test goes
            // on counting from where the first stopped.
            if (++steps >= stepsToEnd) {
                ended.set(1);
                return nullptr;
            }
            return l;
        };
        h.clearThreadEnd = [this] { ended.set(0); };
        h.abandonMarkingThread = [this] { ended.set(1); };
        // Reports success although no window is made, so the tests can reach the panel's logic
        // through the ordinary Open_BadMarkSet call.
        hooks::Hooks<BadMarkSetWindowHooks>::get().showBadMarkSetWindow = [] { return true; };
        hooks::Hooks<model::PackHooks>::get().drawMsgAtSize = [this](std::string_view text, short size) {
            messages.emplace_back(std::string(text), size);
        };
        // Counts only requests for level 0, the zoom going off; a request for another level would
        // pass here unnoticed.
        hooks::Hooks<model::PackHooks>::get().DZoom2 = [this](unsigned char level) {
            if (level == 0) ++zoomOffs;
        };
    }
};

// The hooks the panel and the played run fill, put back after each test.
struct BadMarkSetScopes {
    hooks::Hooks<BadMarkSetHooks>::Scoped run;
    hooks::Hooks<BadMarkSetWindowHooks>::Scoped window;
    hooks::Hooks<model::PackHooks>::Scoped pack;
    hooks::Hooks<files::VariationShellHooks>::Scoped liveView;
    hooks::Hooks<machine::CameraKindHooks>::Scoped camera;
    hooks::Hooks<machine::FixedPositionHooks>::Scoped positions;
};

// The values go into the settings as they are, without ordering or range checks, so the caller
// must pass left below right and top below bottom if it wants a valid area.
void setBadMarkCorners(LongRect r) {
    myConfig[kConfigBadMarkLeft] = r.left;
    myConfig[kConfigBadMarkTop] = r.top;
    myConfig[kConfigBadMarkRight] = r.right;
    myConfig[kConfigBadMarkBottom] = r.bottom;
}

class BadMarkSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A cleared record means that a setting the test does not write reads as 0. Several checks
        // lean on this, for example option 26, which the OK test expects to go from 0 to 1 with
        // one click.
        gPreH = NewHandleClear(sizeof(Prefers));
        std::memset(myConfig, 0, sizeof myConfig);
        upedconfig = 0;
        gContType = 0;
        // A position away from the origin, so that a corner taken without moving the stage differs
        // from an empty one. The Cancel test presses corner 1 here, and a stray store of 12000 or
        // 8000 would show up against its all but empty settings.
        realPos = {12000, 8000};
        play.install();
    }
    void TearDown() override {
        // The panel goes first, while `play`, the hooks and the Prefers handle still exist;
        // anything its disposal calls or reads is then still valid.
        disposeBadMarkSet();
        std::memset(myConfig, 0, sizeof myConfig);
        realPos = {0, 0};
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a reference. The reference is to the global panel, and
    // ControllerTypeTwoHidesThePenHomeAndKeepsOption25 goes on using its first one after a second
    // open(), so reopening must keep the same object.
    BadMarkSet& open() {
        EXPECT_TRUE(Open_BadMarkSet());
        return *gBadMarkSet;
    }

    // Built with the fixture, before SetUp calls play.install(), so what gets saved are the hooks
    // from before the test. gtest makes a new fixture for each test, which also brings the
    // counters and lists in `play` back to their defaults.
    BadMarkSetScopes scopes;
    BadMarkRunPlay play;
};

TEST_F(BadMarkSetTest, BothWaysShowDotsAndBarsAndTheTestMarksByDots) {
    // Way 3 means dots and lines together and way 1 dots alone, which is why both buttons are
    // expected on and the no-marking button off.
    myConfig[kConfigBadMarkWay] = 3;
    myConfig[kConfigBadMarkEdges] = kBadMarkEdgeTop | kBadMarkEdgeBottom;
    setBadMarkCorners({1000, 2000, 30000, 25000});
    prefs::write<SInt32>(kPrefBadMarkPenOffsetH, 350);
    prefs::write<SInt32>(kPrefBadMarkPenOffsetV, -120);
    BadMarkSet& panel = open();
    EXPECT_EQ(play.zoomOffs, 1) << "the digital zoom goes off at opening";
    EXPECT_EQ(panel.control(kBadMarkNoMarking).state, 0);
    EXPECT_EQ(panel.control(kBadMarkDots).state, 1);
    EXPECT_EQ(panel.control(kBadMarkLines).state, 1);
    EXPECT_TRUE(panel.control(kBadMarkClearLines).shown);
    EXPECT_FALSE(panel.control(kBadMarkWarning).shown);
    // The dots: a white image with 25 points inside the view; the bars over it.
    const Rect view = badMarkSetFrame(kBadMarkPreview);
    // The frame is given in the panel's coordinates, while dots, bars and clicks count from the
    // preview's own corner. Taking width and height first lets the checks below run from 0 to w
    // and h.
    const short w = short(view.right - view.left), h = short(view.bottom - view.top);
    ASSERT_TRUE(panel.previewHasImage());
    ASSERT_EQ(panel.previewDots().size(), 25u);
    for (const Point& p : panel.previewDots()) {
        EXPECT_TRUE(p.h >= 0 && p.h < w && p.v >= 0 && p.v < h);
    }
    // The bars come in the fixed order top, right, bottom, left whichever edges are chosen; the
    // choice only turns a bar red. With top and bottom set in the mask, bars 0 and 2 are red. Code
    // that indexes them depends on that order.
    const auto bars = badMarkPreviewBars(w, h, panel.markingWay, panel.markingNLine);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_TRUE(bars[0].red);  // top
    EXPECT_FALSE(bars[1].red); // right
    EXPECT_TRUE(bars[2].red);  // bottom
    EXPECT_FALSE(bars[3].red); // left
    const Rect right = bars[1].rect;
    EXPECT_TRUE(right.top == 0 && right.left == w - 2 && right.bottom == h && right.right == w);

    // The test marking: the places asked with way 1, the list given the panel's settings.
    ASSERT_TRUE(panel.control(kBadMarkTest).enabled);
    panel.myAction(kBadMarkTest);
    // The loop below would pass on an empty list without checking anything, so the presence of a
    // request is asserted first. The places are asked with way 1 although the panel stands at 3,
    // while the marking itself still receives 3.
    ASSERT_FALSE(play.ngPointWays.empty());
    for (long way : play.ngPointWays) EXPECT_EQ(way, 1);
    // One call so far: the cap has been opened and must stay open while the thread runs. The
    // closing call is expected only after the last step.
    EXPECT_EQ(play.capCalls, std::vector<bool>{true});
    EXPECT_EQ(play.testWay, 3);
    EXPECT_EQ(play.testEdges, kBadMarkEdgeTop | kBadMarkEdgeBottom);
    EXPECT_EQ(play.testOffset.h, 350);
    EXPECT_EQ(play.testCorners.right, 30000);
    EXPECT_EQ(panel.nowMarking, 1);
    EXPECT_FALSE(panel.control(kBadMarkTest).enabled);
    // The timer steps the thread; its end closes the cap and gives the button back.
    panel.timerLoop();
    // The first tick makes step 1 of 2, so the marking must still be running; ending here would
    // mean the panel ignores the thread's non-null return.
    EXPECT_EQ(panel.nowMarking, 1);
    panel.timerLoop();
    EXPECT_EQ(play.steps, 2);
    EXPECT_EQ(panel.nowMarking, 0);
    EXPECT_TRUE(panel.control(kBadMarkTest).enabled);
    EXPECT_EQ(play.capCalls, (std::vector<bool>{true, false}));
    panel.myAction(kBadMarkCancel);
    // Compares the whole record, so the list must be given back exactly once, however many times
    // the places were asked for while the panel was open.
    EXPECT_EQ(play.disposed, std::vector<badNGList*>{play.list()});
}

// Walks through three starts in one test: a cap that refuses, a run cut off by Cancel, and a panel
// with no places. The disposal counts add up across them, so the order of the sections matters.
TEST_F(BadMarkSetTest, TestMarkingStartsOnlyWithPlacesAndAnOpenCapAndStopsOnClose) {
    myConfig[kConfigBadMarkWay] = 1;
    play.capOpens = false;
    BadMarkSet& panel = open();
    panel.myAction(kBadMarkTest);
    EXPECT_EQ(panel.nowMarking, 0);
    EXPECT_EQ(play.disposed.size(), 1u) << "the list goes when the cap does not open";
    // A running test closed by Cancel: the thread stops before its list is freed.
    play.capOpens = true;
    // Far more steps than the test makes, so the thread cannot end by itself. What stops it must
    // be the Cancel below.
    play.stepsToEnd = 100;
    panel.myAction(kBadMarkTest);
    ASSERT_EQ(panel.nowMarking, 1);
    panel.timerLoop();
    panel.myAction(kBadMarkCancel);
    EXPECT_EQ(panel.nowMarking, 0);
    // The id must be back at 0, so that the panel holds no reference to a thread whose list has
    // been freed.
    EXPECT_EQ(panel.thread.threadId, 0u);
    EXPECT_NE(qd::gThreadEnd, 0) << "an abandoned thread's end flag is set";
    EXPECT_EQ(play.capCalls.back(), false);
    // One list from the refused start and one from the cancelled run. A third entry would mean a
    // list freed twice, and a missing one a list kept after closing.
    EXPECT_EQ(play.disposed.size(), 2u);
    EXPECT_FALSE(panel.visible());
    EXPECT_FALSE(panel.timerRunning());
    // No NG places: the test button is not offered.
    play.places = 0;
    open();
    EXPECT_FALSE(gBadMarkSet->control(kBadMarkTest).enabled);
}

TEST_F(BadMarkSetTest, ClearingLinesKeepsDotsAndDropsTheCorners) {
    myConfig[kConfigBadMarkWay] = 3;
    setBadMarkCorners({1000, 2000, 30000, 25000});
    BadMarkSet& panel = open();
    EXPECT_EQ(panel.control(kBadMarkCorner1).state, 1);
    panel.myAction(kBadMarkClearLines);
    // Clearing takes the lines out of the way and leaves the dots, so 3 becomes 1 and not 0.
    EXPECT_EQ(panel.markingWay, 1);
    EXPECT_EQ(panel.control(kBadMarkDots).state, 1);
    EXPECT_EQ(panel.control(kBadMarkLines).state, 0);
    EXPECT_FALSE(panel.control(kBadMarkClearLines).shown);
    EXPECT_EQ(panel.control(kBadMarkCorner1).state, 0);
    EXPECT_EQ(panel.control(kBadMarkCorner2).state, 0);
    EXPECT_EQ(panel.conerRect.right, 0);
    // Passes 15, all four edges, to show that the way decides: with way 1 the edge mask is ignored
    // and no bar is drawn, not even an unselected one.
    EXPECT_TRUE(badMarkPreviewBars(160, 100, panel.markingWay, 15).empty()) << "no bars without lines";
}

TEST_F(BadMarkSetTest, PreviewClicksToggleTheEdgesOfTheirBands) {
    BadMarkSet& panel = open();
    const Rect view = badMarkSetFrame(kBadMarkPreview);
    const short w = short(view.right - view.left), h = short(view.bottom - view.top);
    struct Click {
        Point where;
        long hits;
    };
    // Points are written v first, then h. Each band is 6 pixels deep: v = 5 still hits the top and
    // v = 6 no longer does, and h = w - 6 is the first column of the right band. Near a corner two
    // bands overlap and both edges are returned. A point at h = w lies just outside the view and
    // hits nothing, although it is past the start of the right band.
    const Click clicks[] = {
        {{2, short(w - 2)}, kBadMarkEdgeTop | kBadMarkEdgeRight},
        {{short(h - 1), 0}, kBadMarkEdgeBottom | kBadMarkEdgeLeft},
        {{5, short(w / 2)}, kBadMarkEdgeTop},
        {{6, short(w / 2)}, 0},
        {{short(h / 2), short(w - 6)}, kBadMarkEdgeRight},
        {{short(h / 2), short(w / 2)}, 0},
        {{short(h / 2), w}, 0},
    };
    for (const Click& c : clicks) {
        EXPECT_EQ(badMarkPreviewHits(w, h, c.where), c.hits) << c.where.v << "," << c.where.h;
    }
    panel.markingNLine = kBadMarkEdgeTop;
    // Hits are flipped in the current mask, not added to it. The mask holds top; this corner click
    // hits top and right, so top goes out and right comes in. The return value tells whether an
    // edge was hit, and a click in the middle returns false and leaves the mask as it was.
    EXPECT_TRUE(panel.previewMouseDown(Point{1, short(w - 1)}));
    EXPECT_EQ(panel.markingNLine, kBadMarkEdgeRight) << "top off, right on";
    EXPECT_FALSE(panel.previewMouseDown(Point{short(h / 2), short(w / 2)}));
    EXPECT_EQ(panel.markingNLine, kBadMarkEdgeRight);
}

TEST_F(BadMarkSetTest, LineMarkingAndItsNgCountNeedBothCorners) {
    myConfig[kConfigBadMarkWay] = 1;
    BadMarkSet& panel = open();
    // The corner buttons read the stage position of the moment, so each one needs realPos set
    // before it is pressed. This point becomes left and top, the later one right and bottom.
    realPos = {1500, 2500};
    panel.myAction(kBadMarkCorner1);
    EXPECT_EQ(panel.control(kBadMarkCorner1).state, 1);
    EXPECT_EQ(panel.control(kBadMarkCorner2).state, 0);
    // Refused: the warning shows and line marking stays off.
    panel.myAction(kBadMarkLines);
    EXPECT_EQ(panel.markingWay, 1);
    EXPECT_EQ(panel.control(kBadMarkLines).state, 0);
    EXPECT_TRUE(panel.control(kBadMarkWarning).shown);
    // A count typed with one corner missing is not kept: the field falls back to "0" and the user
    // gets the corner warning. The two refusals together give a single message.
    panel.setText(kBadMarkNgCount, "12");
    panel.myAction(kBadMarkNgCount);
    EXPECT_EQ(panel.control(kBadMarkNgCount).title, "0");
    ASSERT_EQ(play.messages.size(), 1u);
    EXPECT_EQ(play.messages[0].first, kBadMarkCornerWarning);
    EXPECT_EQ(play.messages[0].second, 12);
    // With the second corner both are accepted.
    realPos = {30000, 26000};
    panel.myAction(kBadMarkCorner2);
    panel.myAction(kBadMarkLines);
    EXPECT_EQ(panel.markingWay, 3);
    EXPECT_EQ(panel.control(kBadMarkLines).state, 1);
    panel.setText(kBadMarkNgCount, "12");
    panel.myAction(kBadMarkNgCount);
    EXPECT_EQ(panel.control(kBadMarkNgCount).title, "12");
    // Still the one message from before, so accepting the count says nothing.
    EXPECT_EQ(play.messages.size(), 1u);
    panel.myAction(kBadMarkOK);
    EXPECT_EQ(myConfig[kConfigBadMarkWay], 3);
    // Left comes from the h of the first corner and bottom from the v of the second, which shows
    // that the two presses fill opposite corners of one rectangle.
    EXPECT_EQ(myConfig[kConfigBadMarkLeft], 1500);
    EXPECT_EQ(myConfig[kConfigBadMarkBottom], 26000);
    EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkLineNgCount), 12);
}

TEST_F(BadMarkSetTest, OkStoresByItsRulesAndCancelStoresNothing) {
    struct WaitCase {
        const char* typed;
        SInt32 stored;
    };
    // Hundredths of a second typed as a length: "6" is 600, above the limit; "-1" reads unsigned.
    const WaitCase waits[] = {{"6", 200}, {"5", 500}, {"1.5", 150}, {"-1", 200}};
    for (const WaitCase& c : waits) {
        prefs::write<SInt32>(kPrefBadMarkPenWait, 200);
        // Odd starting values make the step visible: OK must raise this flag from 7 to 8 and
        // upedconfig from 3 to 4, one each, whatever the number of settings changed.
        prefs::write<SInt32>(kPrefUpdateFlag, 7);
        upedconfig = 3;
        myConfig[kConfigBadMarkEntry42] = 1;
        BadMarkSet& panel = open();
        EXPECT_EQ(myConfig[kConfigBadMarkEntry42], 0) << "entry 42 cleared at opening";
        // Set again after opening has cleared it, so that the 0 expected after OK can only come
        // from OK itself.
        myConfig[kConfigBadMarkEntry42] = 5;
        EXPECT_EQ(panel.control(kBadMarkPenWait).title, "2");
        panel.setText(kBadMarkPenWait, c.typed);
        panel.setText(kBadMarkHomeH, "12.5");
        panel.setText(kBadMarkHomeV, "3");
        panel.myAction(kBadMarkOption26);
        panel.myAction(kBadMarkDots);
        panel.myAction(kBadMarkOK);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenWait), c.stored) << c.typed;
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenHomeH), 1250);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenHomeV), 300);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkOption26), 1);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkOption25), 0) << "only controller type 2 keeps it";
        EXPECT_EQ(myConfig[kConfigBadMarkWay], 1);
        EXPECT_EQ(myConfig[kConfigBadMarkEntry42], 0);
        EXPECT_EQ(upedconfig, 4);
        EXPECT_EQ(prefs::read<SInt32>(kPrefUpdateFlag), 8);
        EXPECT_FALSE(panel.visible());
        // Each pass has to start from way 0 and option 26 off, because the clicks on the dots and
        // on option 26 are expected to switch them on. Without the reset the next pass would begin
        // with both already set.
        std::memset(myConfig, 0, sizeof myConfig);
        prefs::write<SInt32>(kPrefBadMarkOption26, 0);
    }

    // Cancel and the close box drop every edit.
    for (short way_out : {short(kBadMarkCancel), short(0)}) {
        myConfig[kConfigBadMarkWay] = 1;
        myConfig[kConfigBadMarkEdges] = 4;
        prefs::write<SInt32>(kPrefBadMarkPenWait, 200);
        prefs::write<SInt32>(kPrefBadMarkPenOffsetH, 77);
        prefs::write<SInt32>(kPrefUpdateFlag, 7);
        upedconfig = 3;
        // Copies the whole array, so a change to any entry is caught, not just to the ones edited
        // here. Entry 42 is already 0 at this point, so its clearing at opening does not disturb
        // the comparison.
        const std::vector<SInt32> configBefore(myConfig, myConfig + kMyConfigWords);
        BadMarkSet& panel = open();
        panel.myAction(kBadMarkNoMarking);
        panel.myAction(kBadMarkCorner1);
        panel.myAction(kBadMarkPenOffset); // the offset to 0
        panel.setText(kBadMarkPenWait, "3");
        // Sets the edges directly instead of clicking in the preview; the stored mask of 4 must
        // survive all the same.
        panel.markingNLine = 15;
        if (way_out)
            panel.myAction(way_out);
        else
            panel.closeBox();
        EXPECT_EQ(std::vector<SInt32>(myConfig, myConfig + kMyConfigWords), configBefore);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenWait), 200);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenOffsetH), 77);
        EXPECT_EQ(prefs::read<SInt32>(kPrefUpdateFlag), 7);
        EXPECT_EQ(upedconfig, 3);
        EXPECT_FALSE(panel.visible());
    }
}

TEST_F(BadMarkSetTest, ControllerTypeTwoHidesThePenHomeAndKeepsOption25) {
    // Must be set before opening, since that is when the panel decides which controls it shows;
    // the change back to 0 further down likewise takes effect through a new open().
    gContType = 2;
    prefs::write<SInt32>(kPrefBadMarkOption25, 1);
    BadMarkSet& panel = open();
    for (short t : {kBadMarkHomeH, kBadMarkHomeV, kBadMarkGoHome, kBadMarkHomeLabel})
        EXPECT_FALSE(panel.control(t).shown) << t;
    EXPECT_TRUE(panel.control(kBadMarkOption25).shown);
    EXPECT_EQ(panel.control(kBadMarkOption25).state, 1);
    EXPECT_EQ(panel.panelHeight(), panel.winHeight);
    panel.myAction(kBadMarkSize);
    // The size button switches between two heights. With the pen-home controls hidden, the tall
    // one stops near the top of where they would be, and the short one ends 5 pixels below the
    // size button itself.
    EXPECT_EQ(panel.panelHeight(), badMarkSetFrame(kBadMarkHomeH).top + 5);
    panel.myAction(kBadMarkSize);
    EXPECT_EQ(panel.panelHeight(), badMarkSetFrame(kBadMarkSize).bottom + 5);
    gContType = 0;
    open();
    EXPECT_FALSE(panel.control(kBadMarkOption25).shown);
    // The stored 1 is replaced as soon as the panel opens for another controller type, without any
    // press of OK.
    EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkOption25), 0) << "another controller forces it to 0";
    panel.myAction(kBadMarkSize);
    EXPECT_EQ(panel.panelHeight(), kBadMarkSetFullHeight);
}

// The pen offset measured on the simulated stage: the first press of 12 starts from 0 at the
// camera's position, the second adds how far the operator jogged the camera onto the mark.
class BadMarkSetStageTest : public StageOriginTest {
protected:
    void SetUp() override {
        // The base goes first here and last in TearDown. This fixture makes no Prefers record or
        // stage of its own, and the panel must be gone before the base takes its own away.
        StageOriginTest::SetUp();
        std::memset(myConfig, 0, sizeof myConfig);
        play.install();
    }
    void TearDown() override {
        disposeBadMarkSet();
        std::memset(myConfig, 0, sizeof myConfig);
        StageOriginTest::TearDown();
    }
    BadMarkSetScopes scopes;
    BadMarkRunPlay play;
};

TEST_F(BadMarkSetStageTest, PenOffsetAddsOnTheSecondPressOfTwelve) {
    prefs::write<SInt32>(kPrefBadMarkPenOffsetH, 400);
    prefs::write<SInt32>(kPrefBadMarkPenOffsetV, -300);
    ASSERT_TRUE(Aptp(10000, 10000));
    ASSERT_TRUE(Open_BadMarkSet());
    BadMarkSet& panel = *gBadMarkSet;
    // Stage units are hundredths of a millimetre, so 10000 is shown as 100 mm.
    EXPECT_EQ(panel.control(kBadMarkPosition).title, "100, 100 mm");

    // Check box 11: the stage goes to the pen's target, marks and comes back.
    sim.clearRecord();
    panel.myAction(kBadMarkMeasure);
    EXPECT_EQ(panel.control(kBadMarkMeasure).state, 1);
    EXPECT_EQ(play.capCalls, (std::vector<bool>{true, false}));
    const auto moves = moveLines();
    // One move out to the pen's target and one back. The record was cleared just before, so the
    // approach to 10000, 10000 is not counted.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(getRealPos().h, 10000);
    EXPECT_EQ(getRealPos().v, 10000);
    EXPECT_EQ(panel.oldMarkPos.h, 10000);
    EXPECT_EQ(panel.control(kBadMarkPenOffset).title, "Clear pen offset");
    // The operator jogs the camera onto the mark; 12 adds the difference.
    ASSERT_TRUE(Aptp(10380, 9710));
    panel.timerLoop();
    EXPECT_TRUE(panel.control(kBadMarkPosition).red);
    // While a measurement is open, the field shows the distance from the remembered position
    // instead of the absolute one: (10380 - 10000) / 100 = 3.8 and (9710 - 10000) / 100 = -2.9.
    EXPECT_EQ(panel.control(kBadMarkPosition).title, "3.8, -2.9 mm");
    panel.myAction(kBadMarkPenOffset);
    // The offset grows by the old position minus the new one: 400 - 380 = 20 across and -300 + 290
    // = -10 down. Swapping the two positions would move the pen away from the mark.
    EXPECT_EQ(panel.penOff.h, 400 + 10000 - 10380);
    EXPECT_EQ(panel.penOff.v, -300 + 10000 - 9710);
    EXPECT_EQ(panel.control(kBadMarkMeasure).state, 0);
    EXPECT_EQ(panel.control(kBadMarkPenOffset).title, "Mark for pen offset");

    // Without 11: the first press of 12 starts from 0 here, the second adds the jog.
    panel.myAction(kBadMarkPenOffset);
    EXPECT_EQ(panel.penOff.h, 0);
    EXPECT_EQ(panel.penOff.v, 0);
    EXPECT_EQ(panel.control(kBadMarkMeasure).state, 1);
    ASSERT_TRUE(Aptp(10250, 10100));
    panel.myAction(kBadMarkPenOffset);
    // The camera had not moved since the last measurement, so this one is counted from 10380,
    // 9710. Starting from 0, the result is 130 and -390, with nothing left of the 20 and -10 found
    // before.
    EXPECT_EQ(panel.penOff.h, 10380 - 10250);
    EXPECT_EQ(panel.penOff.v, 9710 - 10100);
    panel.myAction(kBadMarkOK);
    EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenOffsetH), 130);
    EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenOffsetV), -390);
}

} // namespace
} // namespace q7n::test
