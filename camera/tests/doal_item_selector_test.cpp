// The DOAL item selector's logic on the simulated machine: which kinds the rows give with and
// without saturation rejection, how an opening kind shows, the lights put back on Cancel, the
// colour menu and the ticks that leave the live view alone after a switch.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "camera/doal_item_selector.h"
#include "camera/tests/doal_sim_fixture.h"
#include "model/settings/sys_config.h"

namespace q7n::test {
namespace {

using camera::DOALItemSelector;

// The selector's controls as a table; the colour menu answers a scripted choice.
struct SelectorTable final : camera::DOALItemSelectorFace {
    bool visible = true;
    std::map<SInt32, bool> enabled, shown, ticked;
    SInt32 row = -1;
    int titled = -1;
    int titles = 0;
    SInt32 menuAnswer = -1;
    std::vector<std::string> menuItems;
    SInt32 menuTicked = -2;

    bool isVisible() const override { return visible; }
    void setEnabled(SInt32 tag, bool on) override { enabled[tag] = on; }
    void setVisible(SInt32 tag, bool on) override { shown[tag] = on; }
    bool isTicked(SInt32 tag) const override {
        auto it = ticked.find(tag);
        return it != ticked.end() && it->second;
    }
    void setTicked(SInt32 tag, bool on) override { ticked[tag] = on; }
    SInt32 selectedRow() const override { return row; }
    void selectRow(SInt32 r) override { row = r; }
    void showColourItem(UInt8 item) override {
        titled = item;
        ++titles;
    }
    SInt32 popUpMenu(const char* const* items, SInt32 tick) override {
        menuItems.clear();
        for (int i = 0; items[i]; ++i) menuItems.emplace_back(items[i]);
        menuTicked = tick;
        return menuAnswer;
    }
};

class DOALItemSelectorTest : public DOALSimulatorTest {
protected:
    SelectorTable face;
    DOALItemSelector selector{face};

    void SetUp() override {
        DOALSimulatorTest::SetUp();
        openCamera();
        gHasDOAL = 1;
        gHasSideLamp = 1;
        std::fill(std::begin(myConfig), std::end(myConfig), 0);
        setDOALFlags(0);
    }
    void TearDown() override {
        setDOALFlags(0);
        DOALSimulatorTest::TearDown();
    }
    // The user picks a row (and the boxes) and the matrix reports the hit.
    UInt8 pick(SInt32 row, bool box10 = false, bool box11 = false) {
        face.row = row;
        face.ticked[camera::kSelectDOALSaturationRow2] = box10;
        face.ticked[camera::kSelectDOALSaturationRow3] = box11;
        EXPECT_EQ(selector.handleItemHit(camera::kSelectDOALKindMatrix), camera::kSelectDOALRunning);
        return gkindOfWorld;
    }
};

// Rows 2 and 3 give kinds 6 and 7 only through their boxes, and the boxes only count while
// saturation rejection is on (they are disabled otherwise, whatever an opening ticked in them).
TEST_F(DOALItemSelectorTest, TheSaturationBoxesCountOnlyWithSaturationRejection) {
    struct Case {
        bool rejection;
        SInt32 row;
        bool box10, box11;
        UInt8 kind;
    } cases[] = {
        {false, 2, true, true, 2}, {false, 3, true, true, 3},   {true, 2, true, false, 6},
        {true, 3, false, true, 7}, {true, 2, false, true, 2},   {true, 3, true, false, 3},
        {true, 5, true, true, 5},  {false, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        setDOALFlags(c.rejection ? kDOALRejectSaturation : 0);
        selector.open(1);
        for (SInt32 tag : {camera::kSelectDOALSaturationRow2, camera::kSelectDOALSaturationRow3,
                           camera::kSelectDOALColourButton})
            EXPECT_EQ(face.enabled[tag], c.rejection) << tag;
        EXPECT_EQ(face.shown[camera::kSelectDOALSaturationLabel], c.rejection);
        EXPECT_EQ(face.shown[camera::kSelectDOALColourLabel], c.rejection);
        EXPECT_EQ(pick(c.row, c.box10, c.box11), c.kind) << c.rejection << " row " << c.row;
        EXPECT_EQ(gWantsWorld, c.kind) << "the lights follow the choice";
        EXPECT_EQ(selector.switchedCounter(), 2);
        EXPECT_EQ(selector.finish(camera::kSelectDOALEndOK), c.kind);
    }
}

// The opening kind shows as its row, kinds 6 and 7 through their boxes (also without saturation
// rejection), and a box an earlier opening ticked does not stay ticked.
TEST_F(DOALItemSelectorTest, TheOpeningKindShowsAsItsRowAndBox) {
    struct Case {
        UInt8 kind;
        bool rejection;
        SInt32 row;
        bool box10, box11;
    } cases[] = {
        {6, false, 2, true, false}, {7, true, 3, false, true},   {6, true, 2, true, false},
        {2, true, 2, false, false}, {9, false, 9, false, false}, {0, false, 0, false, false},
    };
    for (const Case& c : cases) {
        setDOALFlags(c.rejection ? kDOALRejectSaturation : 0);
        selector.open(c.kind);
        EXPECT_EQ(face.row, c.row) << int(c.kind);
        EXPECT_EQ(face.isTicked(camera::kSelectDOALSaturationRow2), c.box10) << int(c.kind);
        EXPECT_EQ(face.isTicked(camera::kSelectDOALSaturationRow3), c.box11) << int(c.kind);
        EXPECT_EQ(gkindOfWorld, c.kind);
        EXPECT_EQ(gWantsWorld, c.kind) << "the lights switch to the opening kind";
        EXPECT_EQ(selector.switchedCounter(), 0);
        selector.finish(camera::kSelectDOALEndOK);
    }
}

// Cancel (or the close box) after trying three kinds puts the opening kind back: the lights go
// back to white light on the board; OK keeps the last kind and sends nothing more.
TEST_F(DOALItemSelectorTest, CancelRelightsTheOpeningKindAndOKKeepsTheChoice) {
    selector.open(0);
    const std::size_t mark = sent().size();
    for (SInt32 row : {1, 5, 8}) pick(row);
    EXPECT_EQ(gWantsWorld, 8);
    EXPECT_EQ(gDOAL_FF_Stat, 1);
    EXPECT_EQ(selector.handleItemHit(camera::kSelectDOALCancel), camera::kSelectDOALEndCancel);
    const std::size_t beforeCancel = sent().size();
    EXPECT_EQ(selector.finish(camera::kSelectDOALEndCancel), 0);
    EXPECT_EQ(gkindOfWorld, 0);
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ(gDOAL_FF_Stat, 0);
    EXPECT_EQ(gWLED_Stat, 1);
    const std::vector<std::string> cancelled = sentSince(beforeCancel);
    EXPECT_EQ(cancelled.front(), "O-21") << "the flip-flop goes off";
    EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), "O20"), cancelled.end()) << "the white comes on";
    EXPECT_GT(beforeCancel, mark);

    selector.open(0);
    pick(4);
    EXPECT_EQ(selector.handleItemHit(camera::kSelectDOALOK), camera::kSelectDOALEndOK);
    const std::size_t beforeOK = sent().size();
    const std::uint32_t frames = camera->deliveredFrames();
    EXPECT_EQ(selector.finish(camera::kSelectDOALEndOK), 4);
    EXPECT_EQ(gWantsWorld, 4);
    EXPECT_TRUE(sentSince(beforeOK).empty());
    EXPECT_EQ(camera->deliveredFrames(), frames) << "OK neither switches nor refreshes";
}

// The colour menu: its items with the current colour item ticked; a choice of the first four sets
// the item and the title; a menu closed without a choice keeps both. Either way the kind is
// applied again and the next two ticks leave the live view alone.
TEST_F(DOALItemSelectorTest, TheColourMenuAndTheTicksAfterASwitch) {
    setDOALFlags(kDOALRejectSaturation);
    camera::setDOALColourItem(2);
    selector.open(6);
    EXPECT_EQ(face.titled, 2);
    const int titlesAtOpening = face.titles;

    face.menuAnswer = -1;
    EXPECT_EQ(selector.handleItemHit(camera::kSelectDOALColourButton), camera::kSelectDOALRunning);
    EXPECT_EQ(face.menuItems, (std::vector<std::string>{"NON", "RED", "GREEN", "BLUE", "-", "(only system"}));
    EXPECT_EQ(face.menuTicked, 2);
    EXPECT_EQ(camera::getDOALColourItem(), 2);
    EXPECT_EQ(config::get<UInt8>(2114), 2);
    EXPECT_EQ(face.titles, titlesAtOpening) << "the title stays";
    EXPECT_EQ(gkindOfWorld, 6);
    EXPECT_EQ(gWantsWorld, 6);
    EXPECT_EQ(selector.switchedCounter(), 2);

    std::vector<std::uint32_t> refreshes;
    for (int t = 0; t < 4; ++t) {
        const std::uint32_t frames = camera->deliveredFrames();
        selector.tick();
        refreshes.push_back(camera->deliveredFrames() - frames);
    }
    EXPECT_EQ(refreshes[0], 0u);
    EXPECT_EQ(refreshes[1], 0u);
    EXPECT_GT(refreshes[2], 0u);
    EXPECT_GT(refreshes[3], 0u);

    face.menuAnswer = 4; // "BLUE", through the label as well
    selector.handleItemHit(camera::kSelectDOALColourLabel);
    EXPECT_EQ(camera::getDOALColourItem(), 3);
    EXPECT_EQ(face.titled, 3);
    EXPECT_EQ(face.menuTicked, 2) << "the menu ticked the item in force when it opened";
    EXPECT_EQ(selector.switchedCounter(), 2);

    // A hidden selector does not count its ticks.
    face.visible = false;
    selector.tick();
    EXPECT_EQ(selector.switchedCounter(), 2);
    selector.finish(camera::kSelectDOALEndOK);
}

} // namespace
} // namespace q7n::test
