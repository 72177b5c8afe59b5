// The volume settings' rules on objects of the store: the band an object opens on, the bytes OK
// writes (the offsets as signed bytes), the check-time item and the steps of the emphasis
// demonstration.
#include <gtest/gtest.h>

#include "editor/params/volume_settings.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"

namespace q7n::params {
namespace {

// gtest builds a new fixture for each test, so the bytes one test writes into obj never reach the
// next. The base set-up runs first, before newObj is asked for the object.
class VolumeRules : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        obj = newObj();
    }
    OBJ** obj = nullptr;
};

// Fractions are cut toward zero, so 50.9 is stored as 50 and -5.9 as -5, not -6. The third case
// takes the offsets to both ends of a signed byte, 127 and -128.
TEST_F(VolumeRules, OKWritesTheBandAsSignedBytesAndKeepsTheOtherBitsOf206) {
    struct Case {
        bool early, atEnd;
        double standard, upper, lower;
        UInt8 bits206;
        UInt8 standardByte;
        SInt8 upperByte, lowerByte;
    } cases[] = {
        {false, false, 50.9, 10.7, -5.9, 0x04, 50, 10, -5},
        {true, false, 0, 0, 0, 0x05, 0, 0, 0},
        {false, true, 100, 127, -128, 0x06, 100, 127, -128},
        {true, true, 33.2, 49.99, -49.99, 0x07, 33, 49, -49},
    };
    for (const Case& c : cases) {
        // Starting with both check bits set proves that a switch that is off clears its bit: the
        // first case must go from 0x07 to 0x04.
        obj::set<UInt8>(obj, kObjVolumeBits, 0x07); // bit 2 belongs to the histogram check
        writeVolumeSettings(obj, c.early, c.atEnd, c.standard, c.upper, c.lower);
        EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeBits), c.bits206) << c.standard;
        EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeStandard), c.standardByte) << c.standard;
        EXPECT_EQ(obj::get<SInt8>(obj, kObjVolumeUpper), c.upperByte) << c.standard;
        EXPECT_EQ(obj::get<SInt8>(obj, kObjVolumeLower), c.lowerByte) << c.standard;
    }
}

TEST_F(VolumeRules, StandardLevelIsTheTruncatedPercentOfTheMeanBrightness) {
    // The values next to a step show the truncation: 127 gives 12700 / 255 = 49.8, stored as 49,
    // while 128 gives 50.2 and so 50.
    const std::pair<long, short> cases[] = {{0, 0}, {128, 50}, {127, 49}, {254, 99}, {255, 100}};
    for (auto [bright, level] : cases) EXPECT_EQ(volumeStandardLevel(bright), level) << bright;
}

TEST_F(VolumeRules, AnObjectWithSettingsKeepsItsStoredStandardAndBand) {
    EXPECT_FALSE(hasVolumeSettings(obj));
    // Without earlier settings the measured 47 is taken and the stored 0 ignored; 10 and -5 are
    // the defaults of VolumeBand.
    VolumeBand fresh = initialVolumeBand(obj, false, 0, 47);
    EXPECT_EQ(fresh.standard, 47);
    EXPECT_EQ(fresh.upper, 10);
    EXPECT_EQ(fresh.lower, -5);

    // Any one of the check bits or the band bytes counts as settings.
    for (std::size_t offset : {std::size_t(kObjVolumeBits), std::size_t(kObjVolumeStandard),
                               std::size_t(kObjVolumeUpper), std::size_t(kObjVolumeLower)}) {
        // A new object for each offset leaves a single byte set, so no other byte can make the
        // answer true.
        OBJ** o = newObj();
        // 0xF0 has neither bit 0 nor bit 1, so the bits byte gets 0x2 instead.
        obj::set<UInt8>(o, offset, offset == kObjVolumeBits ? 0x2 : 0xF0);
        EXPECT_TRUE(hasVolumeSettings(o)) << offset;
    }
    obj::set<UInt8>(obj, kObjVolumeBits, kObjVolumeHistogramStamp);
    EXPECT_FALSE(hasVolumeSettings(obj)) << "the histogram bit is not a brightness setting";

    obj::set<SInt8>(obj, kObjVolumeUpper, 20);
    obj::set<SInt8>(obj, kObjVolumeLower, -30);
    // The standard comes from the argument 62, not from the object, whose standard byte this test
    // never writes.
    const VolumeBand kept = initialVolumeBand(obj, true, 62, 47);
    EXPECT_EQ(kept.standard, 62);
    EXPECT_EQ(kept.upper, 20);
    EXPECT_EQ(kept.lower, -30);
}

TEST_F(VolumeRules, CheckTimeItemsStoreAndShowBits0And1) {
    const struct {
        short item;
        UInt8 stored;
        short shown;
    } cases[] = {{12, 0x00, 12}, {13, 0x01, 13}, {14, 0x02, 14}};
    for (const auto& c : cases) {
        obj::set<UInt8>(obj, kObjVolumeBits, 0x07);
        setVolumeCheckTime(obj, c.item);
        EXPECT_EQ(obj::get<UInt8>(obj, kObjVolumeBits), UInt8(0x04 | c.stored)) << c.item;
        EXPECT_EQ(volumeCheckTimeItem(c.stored), c.shown) << c.item;
    }
    EXPECT_EQ(volumeCheckTimeItem(0x03), 13) << "early wins when both bits are set";
}

TEST_F(VolumeRules, TheDemonstrationFadesOneOrTwoTicksAfterTheBitsAreCleared) {
    SInt32 counter = 0;
    EXPECT_TRUE(emphasisDemoStep(0, counter).idle);
    // The counter runs 1, 2, 2, 2, so longer emphasis does not lengthen the fade.
    for (int tick = 0; tick < 4; ++tick) {
        const EmphasisDemoStep s = emphasisDemoStep(0x1, counter);
        EXPECT_TRUE(s.emphasise);
        counter = s.counter;
    }
    EXPECT_EQ(counter, 2) << "the counter rises to at most 2";
    int drawn = 0;
    // Falls from 2 to 1 to 0, and the next step is idle. A single emphasised tick would leave 1
    // and so one fading tick.
    for (EmphasisDemoStep s = emphasisDemoStep(0, counter); !s.idle; s = emphasisDemoStep(0, counter)) {
        EXPECT_FALSE(s.emphasise);
        counter = s.counter;
        ++drawn;
    }
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(counter, 0);
}

} // namespace
} // namespace q7n::params
