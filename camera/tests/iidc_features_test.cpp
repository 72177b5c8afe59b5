#include <gtest/gtest.h>

#include "camera/tests/camera_fixture.h"

namespace {

using q7n::camera::IIDCFeatureSettings;
using q7n::test::CameraTest;

class IIDCFeatures : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        fake->iidc = true;
        // Every feature usable with a span of 0 .. 1000 at a quarter, except the iris.
        for (const IIDCFeature& f : iiDCFeatureList0) {
            if (f.specifier == FOUR_CHAR_CODE("iris")) continue;
            fake->features[f.specifier] = IIDCFeatureSettings{0x25 | 0x08, 100, 1100, 0, 0, 0x25, 0.25f};
        }
        // Gain has no automatic mode; sharpness only has its unusable bits.
        fake->features[FOUR_CHAR_CODE("gain")].capability = 0x01;
        fake->features[FOUR_CHAR_CODE("shrp")].capability = 0x02;
    }
};

TEST_F(IIDCFeatures, TheTableHoldsTheTwentyThreeFeaturesInOrder) {
    const char* order[] = {"hue ", "satu", "shrp", "brit", "gain", "iris", "shtr", "xpsr",
                           "whbu", "whbv", "gmma", "temp", "zoom", "fcus", "pan ", "tilt",
                           "opft", "trgr", "cpsz", "cpql", "fpnt", "eden", "lhnt"};
    ASSERT_EQ(std::size(order), iiDCFeatureList0.size());
    for (std::size_t i = 0; i < std::size(order); ++i) {
        const char* s = order[i];
        const OSType spec = (OSType(UInt8(s[0])) << 24) | (OSType(UInt8(s[1])) << 16) |
                            (OSType(UInt8(s[2])) << 8) | OSType(UInt8(s[3]));
        EXPECT_EQ(iiDCFeatureList0[i].specifier, spec) << s;
    }
}

TEST_F(IIDCFeatures, GetparmsMarksMissingFeaturesAndCentresTheColourControls) {
    EXPECT_EQ(iiDC_Getparms(fake), 1);
    const IIDCFeature* iris = iiDC_find(FOUR_CHAR_CODE("iris"));
    ASSERT_NE(iris, nullptr);
    EXPECT_NE(iris->flags & kIIDCNotAvailable, 0u);
    UInt16 v = 77;
    EXPECT_EQ(iiDC_getValue(FOUR_CHAR_CODE("iris"), &v), -1);
    EXPECT_EQ(v, 77);
    EXPECT_NE(iiDC_find(FOUR_CHAR_CODE("shrp"))->flags & kIIDCNotAvailable, 0u);
    EXPECT_EQ(iiDC_find(FOUR_CHAR_CODE("lhnt"))->flags & kIIDCNotAvailable, 0u);
    // A quarter of the span, rounded; the colour controls hold the middle of the range instead.
    EXPECT_DOUBLE_EQ(iiDC_find(FOUR_CHAR_CODE("shtr"))->value, 250);
    for (const char* s : {"brit", "gain", "hue ", "satu"}) {
        const OSType spec = (OSType(UInt8(s[0])) << 24) | (OSType(UInt8(s[1])) << 16) |
                            (OSType(UInt8(s[2])) << 8) | OSType(UInt8(s[3]));
        EXPECT_DOUBLE_EQ(iiDC_find(spec)->value, 600) << s;
    }
    // A feature without automatic mode says so in its flags.
    EXPECT_NE(iiDC_find(FOUR_CHAR_CODE("gain"))->flags & kIIDCNoAutoMode, 0u);
    EXPECT_EQ(iiDC_find(FOUR_CHAR_CODE("shtr"))->flags & kIIDCNoAutoMode, 0u);
    EXPECT_EQ(iiDC_find(FOUR_CHAR_CODE("not ")), nullptr);
    EXPECT_EQ(iiDC_getValue(FOUR_CHAR_CODE("not "), &v), -1);
}

TEST_F(IIDCFeatures, SixteenBitValuesConvertThroughTheSpan) {
    iiDC_Getparms(fake);
    UInt16 v = 0;
    EXPECT_EQ(iiDC_getValue(FOUR_CHAR_CODE("shtr"), &v), 0);
    EXPECT_EQ(v, 16384); // 250 x 65535 / 1000 + 0.5
    // The full control value writes the span plus one half before it becomes a fraction.
    EXPECT_EQ(iiDC_setValue(FOUR_CHAR_CODE("shtr"), 65535), 0);
    ASSERT_FALSE(fake->featureWrites.empty());
    EXPECT_FLOAT_EQ(fake->featureWrites.back().second.stateValue, float(1000.5 / 1000.0));
    EXPECT_EQ(iiDC_setValue(FOUR_CHAR_CODE("shtr"), 0), 0);
    EXPECT_FLOAT_EQ(fake->featureWrites.back().second.stateValue, float(0.5 / 1000.0));
    // Reading back past the span stays within 16 bits.
    fake->features[FOUR_CHAR_CODE("shtr")].stateValue = 1.002f;
    EXPECT_EQ(iiDC_getValue(FOUR_CHAR_CODE("shtr"), &v), 0);
    EXPECT_EQ(v, 65535);
}

TEST_F(IIDCFeatures, WrittenStateFlagsFollowTheCallersBits) {
    iiDC_Getparms(fake);
    struct Case {
        UInt32 asked;
        UInt32 state;
    };
    for (Case c : {Case{0, 0x25}, Case{0x2, 0x26}, Case{0x8, 0x2D}, Case{0xA, 0x2E}, Case{0x1, 0x25}}) {
        EXPECT_EQ(iiDC_setdata(FOUR_CHAR_CODE("zoom"), c.asked, 500), 1);
        EXPECT_EQ(fake->featureWrites.back().second.stateFlags, c.state) << c.asked;
        EXPECT_FLOAT_EQ(fake->featureWrites.back().second.stateValue, 0.5f);
    }
}

TEST_F(IIDCFeatures, NothingIsDoneWithoutAnIIDCDigitiser) {
    iiDC_Getparms(fake);
    UInt32 flags = 0;
    double value = 0, min = 0, max = 0;
    fake->iidc = false;
    EXPECT_EQ(iiDC_getdata(FOUR_CHAR_CODE("zoom"), &flags, &value, &min, &max), 0);
    EXPECT_EQ(iiDC_setdata(FOUR_CHAR_CODE("zoom"), 0, 10), 0);
    fake->iidc = true;
    EXPECT_EQ(iiDC_getdata(FOUR_CHAR_CODE("zoom"), &flags, &value, &min, &max), 1);
    // A digitiser that has been replaced is no longer reached through the table.
    q7n::camera::installDigitiser(std::make_unique<q7n::test::FakeDigitiser>());
    EXPECT_EQ(iiDC_getdata(FOUR_CHAR_CODE("zoom"), &flags, &value, &min, &max), 0);
    EXPECT_EQ(iiDC_Getparms(nullptr), 0);
}

// Manual mode writes every available feature back with its automatic bit cleared; the exposure is
// written with only bit 1 of its mode bits.
TEST_F(IIDCFeatures, ManualModeForAllFeatures) {
    for (auto& [spec, settings] : fake->features) settings.stateFlags = 0x2F;
    video.setIIDC(true);
    video.setIIDCManual();
    int written = 0;
    for (const auto& [spec, settings] : fake->featureWrites) {
        ++written;
        if (spec == FOUR_CHAR_CODE("xpsr"))
            EXPECT_EQ(settings.stateFlags, 0x26u);
        else
            EXPECT_EQ(settings.stateFlags & 0x08u, 0u) << std::hex << spec;
    }
    // Every feature but the missing iris and the unusable sharpness.
    EXPECT_EQ(written, kIIDCFeatureCount - 2);
}

TEST_F(IIDCFeatures, FacadeControlsOfAnIIDCCameraUseTheFeatures) {
    video.setIIDC(true);
    iiDC_Getparms(fake);
    UInt16 v = 65535;
    EXPECT_EQ(video.setVDHue(&v), 0);
    EXPECT_EQ(fake->featureWrites.back().first, FOUR_CHAR_CODE("hue "));
    EXPECT_EQ(video.getVDSaturation(&v), 0);
    EXPECT_EQ(v, 16384);
    long min = -1, max = -1;
    EXPECT_EQ(video.getMinMaxValue(kRegGainInquiry, &min, &max), 0);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 1000);
    video.setVDRealGain(321);
    EXPECT_FLOAT_EQ(fake->features[FOUR_CHAR_CODE("gain")].stateValue, 0.321f);
    EXPECT_EQ(video.getVDRealGain(), 321);
}

// The IIDC "Sony DFW-V300" takes its logical shutter on a cubic curve of the feature's span.
TEST_F(IIDCFeatures, DFWV300ShutterCurve) {
    video.setIIDC(true);
    video.setName("Sony DFW-V300");
    fake->features[FOUR_CHAR_CODE("shtr")].rawMinimum = 0;
    fake->features[FOUR_CHAR_CODE("shtr")].rawMaximum = 1000;
    iiDC_Getparms(fake);
    struct Case {
        long index;
        float fraction;
    };
    // d - d x ((index - 4) / 9)^3 of a span of 1000; below 4 the longest shutter.
    for (Case c : {Case{4, 1.0f}, Case{13, 0.0f}, Case{7, 1.0f - 1.0f / 27.0f}, Case{1, 1.0f}}) {
        EXPECT_EQ(video.SetShutter(c.index), 8) << c.index;
        EXPECT_NEAR(fake->features[FOUR_CHAR_CODE("shtr")].stateValue, c.fraction, 1e-3) << c.index;
    }
    fake->features[FOUR_CHAR_CODE("shtr")].stateValue = 0.5f;
    long index = 0;
    video.GetShutter(&index);
    EXPECT_EQ(index, 5); // 9 x (1/2)^3 + 4
}

} // namespace
