// The DOAL flag word, its leave-side rule and the DOAL menu driven headless by tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "camera/camera_kind.h"
#include "camera/camera_registration.h"
#include "camera/doal_flags.h"
#include "camera/doal_worlds.h"
#include "camera/tests/doal_sim_fixture.h"
#include "files/file_hooks.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using q7n::camera::DOALMenuItem;

class DOALFlags : public ::testing::Test {
protected:
    TempRoot root;
    void SetUp() override {
        Debug_Close();
        gPreH = NewHandleClear(kPrefersSize);
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = 0;
        gSaveDOAL_flag = -1;
        gDOAL_ViewBy_MIX_RED = gDOAL_ViewByColor = 0;
        gPCI_CaptureCountFlag = -2;
        isPCIVideo = 0;
    }
    void TearDown() override {
        q7n::camera::setDOALNumberQuestion({});
        DisposeHandle(gPreH);
        gPreH = nullptr;
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = 0;
        gSaveDOAL_flag = -1;
        gPCI_CaptureCountFlag = -2;
        Debug_Close();
    }
    static DOALMenuItem choose(int tag) {
        DOALMenuItem item{tag};
        DOAL_ActionMenuItem(&item);
        DOAL_setUpMenuItem(&item); // the pane sets the item up again after every action
        return item;
    }
};

// The "use" queries answer only on a machine with DOAL; the rejection query and the setters do
// not look at the machine; the phase check also needs a capture board kind other than 2.
TEST_F(DOALFlags, QueriesFollowTheMachine) {
    setDOALFlags(0x3F);
    struct Case {
        SInt32 hasDOAL;
        SInt32 boardKind;
        bool mixRed, leave, leaveColour, byPic;
    } cases[] = {
        {0, 0, false, false, false, false},
        {1, 0, true, true, true, true},
        {1, 2, true, true, true, false},
    };
    for (const Case& c : cases) {
        gHasDOAL = c.hasDOAL;
        isPCIVideo = c.boardKind;
        EXPECT_NE(isDOAL_RejectSaturation(), 0);
        EXPECT_EQ(isDOAL_USE_MIX_RED(), c.mixRed);
        EXPECT_EQ(isDOAL_USE_NewLeaveSIDE(), c.leave);
        EXPECT_EQ(isDOAL_USE_NewLeaveSIDE_Color(), c.leaveColour);
        EXPECT_EQ(isDOAL_USE_CheckByPic(), c.byPic);
        EXPECT_EQ(IsSideWLEDSimultaneousLighting(), 0);
    }
    gHasDOAL = 0;
    resetDOAL_RejectSaturation();
    resetDOAL_USE_MIX_RED();
    EXPECT_EQ(getDOALFlags(), 0x39);
    setDOAL_USE_MIX_RED();
    setDOAL_RejectSaturation();
    EXPECT_EQ(getDOALFlags(), 0x3F);
}

// A program's leave-side bits replace bits 3 and 4 only; the first clear keeps the word and later
// clears bring back the leave-side bits chosen last, whatever a load set since.
TEST_F(DOALFlags, LeaveSideBitsSurviveAClearedProgram) {
    struct Case {
        SInt32 word;
        long value;
        SInt32 want;
    } cases[] = {{0x0F, 0x10, 0x17}, {0x00, 0xFF, 0x18}, {0x3F, 0x00, 0x27}, {0x18, 0x08, 0x08}};
    for (const Case& c : cases) {
        setDOALFlags(c.word);
        setRestDOAL_USE_NewLeaveSIDE_FromConfig(c.value);
        EXPECT_EQ(getDOALFlags(), c.want) << std::hex << c.word << " " << c.value;
    }

    gHasDOAL = 1;
    setDOALFlags(0x08);
    EXPECT_EQ(choose(7).checked, false); // item 7 clears bit 3 and keeps the word
    EXPECT_EQ(gSaveDOAL_flag, 0);
    setRestDOAL_USE_NewLeaveSIDE_FromConfig(0x18); // a program load sets both
    EXPECT_EQ(getDOALFlags(), 0x18);
    ClearDOALFlags();
    EXPECT_EQ(getDOALFlags(), 0x00);

    gSaveDOAL_flag = -1;
    setDOALFlags(0x12);
    ClearDOALFlags(); // the first clear keeps the word and changes nothing
    EXPECT_EQ(gSaveDOAL_flag, 0x12);
    EXPECT_EQ(getDOALFlags(), 0x12);
}

// Item 7 without DOAL: the query answers false, so the choice sets the bit (it stays set) and
// keeps the word.
TEST_F(DOALFlags, Item7WithoutDOALSetsTheBit) {
    setDOALFlags(0x18);
    EXPECT_FALSE(isDOAL_USE_NewLeaveSIDE());
    const DOALMenuItem item = choose(7);
    EXPECT_FALSE(item.checked);
    EXPECT_EQ(getDOALFlags(), 0x18);
    EXPECT_EQ(gSaveDOAL_flag, 0x18);
}

// The menu by tag: each item's action and the tick mark it shows afterwards.
TEST_F(DOALFlags, MenuItemsToggleTheirSwitches) {
    gHasDOAL = 1;
    struct Case {
        int tag;
        SInt32 before, after;
        bool checked;
    } cases[] = {
        {3, 0x00, 0x02, true},   {3, 0x02, 0x00, false}, {6, 0x00, 0x04, true},   {6, 0x04, 0x00, false},
        {7, 0x00, 0x08, true},   {8, 0x08, 0x18, true},  {8, 0x18, 0x08, false},  {10, 0x00, 0x20, true},
        {10, 0x20, 0x00, false}, {9, 0x15, 0x15, false}, {42, 0x15, 0x15, false},
    };
    for (const Case& c : cases) {
        setDOALFlags(c.before);
        const DOALMenuItem item = choose(c.tag);
        EXPECT_EQ(getDOALFlags(), c.after) << "tag " << c.tag;
        EXPECT_EQ(item.checked, c.checked) << "tag " << c.tag;
    }

    // Item 6 without DOAL ends cleared; item 10 with capture board kind 2 sets the bit (its
    // condition never holds there).
    gHasDOAL = 0;
    setDOALFlags(0x04);
    choose(6);
    EXPECT_EQ(getDOALFlags(), 0x00);
    gHasDOAL = 1;
    isPCIVideo = 2;
    setDOALFlags(0x20);
    EXPECT_FALSE(choose(10).checked);
    EXPECT_EQ(getDOALFlags(), 0x20);

    // Item 4 toggles both view switches; item 11 the LED-sleep switch.
    EXPECT_TRUE(choose(4).checked);
    EXPECT_EQ(gDOAL_ViewByColor, 1);
    EXPECT_FALSE(choose(4).checked);
    EXPECT_TRUE(choose(11).checked);
    EXPECT_EQ(isLEDsleepIsOff(), 1);
    EXPECT_FALSE(choose(11).checked);
}

// Item 5: its set-up turns mixed red on in the record on an RGB DOAL2 machine (the tick untouched)
// and takes item 6's action away; its action asks for the saturation level, a cancel keeps it.
TEST_F(DOALFlags, Item5AsksTheSaturationLevel) {
    gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = 1;
    DOALMenuItem five{5};
    DOAL_setUpMenuItem(&five);
    EXPECT_EQ(getDOALFlags(), 0x04);
    EXPECT_FALSE(five.checked);
    DOALMenuItem six{6};
    DOAL_setUpMenuItem(&six);
    EXPECT_FALSE(six.enabled);

    setDOALSaturationLevel(40);
    long asked = -1;
    std::optional<long> answer = 77;
    q7n::camera::setDOALNumberQuestion([&](long start) {
        asked = start;
        return answer;
    });
    DOAL_ActionMenuItem(&five);
    EXPECT_EQ(asked, 40);
    EXPECT_EQ(getDOALSaturationLevel(), 77);
    answer.reset();
    DOAL_ActionMenuItem(&five);
    EXPECT_EQ(getDOALSaturationLevel(), 77);
}

// Items 1 and 2 steer the capture phase: 1 flips a measured phase and logs, does nothing while the
// phase is unmeasured; 2 asks for a new measurement.
TEST_F(DOALFlags, PhaseItems) {
    choose(1);
    EXPECT_EQ(gPCI_CaptureCountFlag, -2);
    EXPECT_EQ(logFolderText(root.path()).find("menuitem1"), std::string::npos);
    gPCI_CaptureCountFlag = 0;
    choose(1);
    EXPECT_EQ(gPCI_CaptureCountFlag, 1);
    choose(1);
    EXPECT_EQ(gPCI_CaptureCountFlag, 0);
    choose(2);
    EXPECT_EQ(gPCI_CaptureCountFlag, -2);
    const std::string log = logFolderText(root.path());
    EXPECT_NE(log.find("menuitem1"), std::string::npos);
    EXPECT_NE(log.find("menuitem2"), std::string::npos);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// What the camera answers the program files: a load measures the phase again and takes the
// program's leave-side bits and restraint level; a save reads the level in use.
TEST_F(DOALFlags, ProgramFileHooks) {
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspection;
    hooks::Hooks<files::CameraFileHooks>::Scoped files;
    q7n::camera::registerDOALServices();
    gPCI_CaptureCountFlag = 1;
    gOLTsideLampFFONCount = 9;
    hooks::Hooks<files::InspectionFileHooks>::get().resetRunCounters();
    EXPECT_EQ(gPCI_CaptureCountFlag, -2);
    EXPECT_EQ(gOLTsideLampFFONCount, 0);
    setDOALFlags(0x0F);
    auto& camera = hooks::Hooks<files::CameraFileHooks>::get();
    camera.setDOALSideFromConfig(0x10);
    EXPECT_EQ(getDOALFlags(), 0x17);
    const SInt32 kept = gRestrainWhitePercent;
    camera.setRestrainWhitePercent(73);
    EXPECT_EQ(camera.restrainWhitePercent(), 73);
    gRestrainWhitePercent = kept;
}

} // namespace
} // namespace q7n::test
