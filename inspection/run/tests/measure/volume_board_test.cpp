// The brightness check inspected on the simulated machine: fillet parts of the generated board
// taught under dimmed lights, their standard measured on the taught field as the setting dialog
// measures it and their check set to run early. Under the same lights the run passes their
// brightness; with the field brightened by the lights every one of them is NG 28, with the score
// the band gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "camera/field_capture.h"
#include "checks/measure/volume_check.h"
#include "inspection/measure_port.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/taught_board.h"
#include "model/stamps/pack_judge.h"

namespace q7n::test {
namespace {

class VolumeBoard : public TaughtBoardTest {
protected:
    void SetUp() override {
        TaughtBoardTest::SetUp();
        // As the application wires the run's brightness band.
        inspection::measurePort().VolumeCheck = [](OBJ** obj, GWorldPtr world, Rect area, long* score) {
            return ::VolumeCheck(obj, world, area, score);
        };
    }
    void light(int level) { fieldCamera->lights().setLevels(level, level, 0, 0); }
    void inspectField(const std::vector<OBJ**>& parts) {
        ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kBoardField, false));
        for (OBJ** o : parts) {
            (**o).inspected = 0;
            (**o).flags &= ~kObjFlagNG;
            (**o).ngCode = 0;
            checkObjOne(nullptr, gWorld, o);
        }
    }

    hooks::Hooks<inspection::MeasurePort>::Scoped keepMeasure_;
};

TEST_F(VolumeBoard, BrightenedFieldIsNG28) {
    light(170);
    std::vector<OBJ**> parts;
    for (int k : {14, 31, 57, 88, 102}) {
        OBJ** o = part(kBoardField, place(k));
        (**o).flags |= kObjFlagFillet;
        parts.push_back(o);
    }
    teach();
    // The standard of each part is its area's level on the taught field, the band 3 above and 3
    // below, the floor 60; the check runs early in the part's own check.
    ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kBoardField, false));
    std::vector<long> taught;
    for (OBJ** o : parts) {
        const long p = measure::areaBrightnessPercent(gWorld, (**o).rect);
        ASSERT_GE(p, 5);
        taught.push_back(p);
        obj::set<UInt8>(o, kObjVolumeBits, 0x1);
        obj::set<UInt8>(o, kObjVolumeStandard, UInt8(p));
        obj::set<SInt8>(o, kObjVolumeUpper, 3);
        obj::set<SInt8>(o, kObjVolumeLower, -3);
        obj::set<SInt16>(o, kObjOwnPercent, 60);
    }

    inspectField(parts);
    for (OBJ** o : parts) {
        EXPECT_FALSE(isNG(o));
        EXPECT_EQ((**o).ngCode, 0);
    }

    light(255);
    inspectField(parts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        OBJ** o = parts[i];
        EXPECT_TRUE(isNG(o));
        EXPECT_EQ((**o).ngCode, measure::kVolumeBrighter);
        // Half as bright again: the score falls by 40 for each 3 points beyond the standard.
        const long p = measure::areaBrightnessPercent(gWorld, (**o).rect);
        EXPECT_GT(p, taught[i] + 3);
        // The check measures at the place the part was found, a pixel or two from its frame.
        EXPECT_NEAR((**o).score, std::max(0L, 100 - 40 * (p - taught[i]) / 3), 14);
        EXPECT_LT((**o).score, 60);
    }
}

} // namespace
} // namespace q7n::test
