// The calibration panel's OK job without a camera: the gain-over verdict the run asks for, what a
// confirmed OK stores, and the version texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calibration/fw_calib.h"
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "inspection/run/run_arming.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using calibration::FWCalibSlider;
using calibration::FWCalibState;
using calibration::GainCheck;

class FWCalibOk : public ::testing::Test {
protected:
    // The order matters: the zeroed handle has to be in gPreH before InitFWVideoParam fills in the
    // defaults, because the preferences live in that record. A fresh record per test keeps one
    // test's stored limit or shutter out of the next.
    void SetUp() override {
        gPreH = NewHandleClear(long(kPrefersSize));
        calibration::InitFWVideoParam();
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    ScopedValue<bool> verdict{gFWGainOver, false};
    ScopedValue<VDVideo*> camera{gVideo, nullptr};
};

TEST_F(FWCalibOk, TheStandardGainIsCheckedAgainstTheLimit) {
    struct Case {
        const char* name;
        FWCalibSlider gain;
        long limit;
        GainCheck check;
    };
    // A slider reads minimum, maximum, value, so {100, 200, 131} stands 31 above a range of 100,
    // which is 31 % and over 30. The figure is made whole before comparing, or 30.4 would exceed
    // 30. The empty range has no width to divide by and stays Within even at limit 0.
    const Case cases[] = {
        {"31 % of the range over 30", {0, 100, 31}, 30, GainCheck::Over},
        {"30 % is within 30", {0, 100, 30}, 30, GainCheck::Within},
        {"rounded figures: 30.4 % is 30", {0, 100, 30.4}, 30, GainCheck::Within},
        {"a range from 100 to 200", {100, 200, 131}, 30, GainCheck::Over},
        {"an empty range is never over", {50, 50, 50}, 0, GainCheck::Within},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // okJob receives just the slider, so the limit has to reach it through the preference,
        // written before the call.
        prefs::write<SInt32>(kPrefFWGainOverPercent, SInt32(c.limit));
        FWCalibState state;
        state.reset();
        EXPECT_EQ(state.okJob(c.gain), c.check);
        EXPECT_EQ(calibration::isFW_GainOver(), c.check == GainCheck::Over ? 1 : 0);
    }
}

TEST_F(FWCalibOk, OnlyAnOkLiftsTheVerdict) {
    FWCalibState state;
    state.reset();
    state.okJob({0, 100, 31});
    ASSERT_EQ(calibration::isFW_GainOver(), 1);
    // Opening the panel again starts its state afresh but keeps what the last OK found.
    state.reset();
    EXPECT_EQ(calibration::isFW_GainOver(), 1);
    // An OK on a user set does not check the standard gain and leaves no verdict.
    state.fwGainIndex = 3;
    // At 90 % the gain would exceed the default limit of 30, so Skipped can only come from the
    // non-zero fwGainIndex. The 1 left by the earlier OK must drop to 0 here.
    EXPECT_EQ(state.okJob({0, 100, 90}), GainCheck::Skipped);
    EXPECT_EQ(calibration::isFW_GainOver(), 0);
}

TEST_F(FWCalibOk, AConfirmedOkDatesTheCalibrationAndStoresTheShutter) {
    const SInt32 idle = full_block_timer_idle;
    FWCalibState state;
    state.reset();
    EXPECT_EQ(state.shutterValue, 8);
    state.shutterValue = 11;
    state.okJob({0, 100, 10}); // closed without the OK item: nothing stored
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWShutter), 8);
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWCalibDate), 0);

    state.okClick = true;
    state.okJob({0, 100, 10});
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWShutter), 11);
    EXPECT_NE(prefs::read<SInt32>(kPrefFWCalibDate), 0);
    // The job uses up the click, so a later close without OK stores nothing.
    EXPECT_FALSE(state.okClick);
    EXPECT_TRUE(calibration::gFWTempCalibEnable);
    EXPECT_EQ(full_block_timer_idle, idle);
}

TEST_F(FWCalibOk, TheDefaultsOfANewRecord) {
    // The record starts zeroed, so 1440, 8 and 30 must have been written by InitFWVideoParam.
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWCalibMinuteStr), 1440);
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWShutter), 8);
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWGainOverPercent), 30);
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWCalibAutoLight), 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWCalibAutoWhite), 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefFWCalibNextTime), 0);
}

TEST(AppVersion, EachKindHasItsText) {
    struct Case {
        int kind;
        const char* text;
    };
    const Case cases[] = {{0, "4.9.9r3"}, {1, "V4.9.9r3"}, {2, "190628"}, {5, "4.9.9r3"}, {-1, "4.9.9r3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const unsigned char* p = calibration::GetAppVersion(c.kind);
        const std::string text(reinterpret_cast<const char*>(p + 1));
        EXPECT_EQ(text, c.text);
        // For "4.9.9r3" the text has 7 characters and the length byte is 8. Kinds without a text
        // of their own, such as 5 and -1, get the text of kind 0.
        EXPECT_EQ(p[0], text.size() + 1); // the length byte counts the closing zero
    }
}

} // namespace
} // namespace q7n::test
