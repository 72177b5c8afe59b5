// The solder-ball panel's trials on a generated lighting pair of a DOAL machine: the check judges the
// field with the values being tried, so that a minimum diameter above the largest one, which the
// trial takes down to the largest, lets a small ball be found; the object's fields are its own again
// after each trial.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDoubleSpinBox>

#include <functional>
#include <vector>

#include "checks/measure/panels/solder_ball_panel.h"
#include "checks/measure/panels/tests/solder_ball_panel_run.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/tests/solder_ball_scene.h"
#include "ui/panels/tests/panels_test_support.h"

namespace solder_ball_panel_scene_test {

using namespace q7n;
using measure::EditSloderBall;

class SolderBallPanelScene : public test::SolderBallFieldTest {
protected:
    void SetUp() override {
        SolderBallFieldTest::SetUp();
        test::ensureApplication();
    }
    void TearDown() override {
        EditSloderBall::release();
        SolderBallFieldTest::TearDown();
    }
    static int runOn(OBJ** o, std::function<void(EditSloderBall&)> act) {
        return test::runSolderBallPanel(o, std::move(act));
    }
    static void type(EditSloderBall& p, SInt32 tag, double v) {
        auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag);
        ASSERT_NE(box, nullptr) << tag;
        box->setValue(v);
    }
};

// A ball of 0.15 mm beside a chip: tried with a largest ball of 0.6 mm and a minimum of 0.3 mm it is
// too small; tried with a largest ball of 0.2 mm the minimum comes down to 0.2 mm and the ball is
// found where it lies. Cancel keeps the object's own 0.6 and 0.1.
TEST_F(SolderBallPanelScene, ASmallerDiameterTakesTheMinimumDownAndFindsTheSmallBall) {
    const test::BallScene scene{{{420, 240, 15}}, {{Rect{150, 80, 182, 144}, kKindCHIP}}, 7};
    placeParts(scene);
    OBJ** o = ballObject();
    draw(scene);
    struct Trial {
        bool ng;
        std::size_t balls;
        Rect first;
    };
    std::vector<Trial> trials;
    auto record = [&] {
        const auto block = measure::readSlblBlock(obj::pointMem(o));
        trials.push_back(
            {isNG(o), block ? block->size() : 0, block && !block->empty() ? (*block)[0].rect : Rect{}});
    };
    const int result = runOn(o, [&](EditSloderBall& p) {
        type(p, measure::kSlblTagDiameterMin, 0.3);
        record();
        type(p, measure::kSlblTagDiameter, 0.2);
        record();
        auto* cancel = test::byTag<QAbstractButton>(p.window(), measure::kSlblTagCancel);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    EXPECT_EQ(result, 2);
    ASSERT_EQ(trials.size(), 2u);
    EXPECT_FALSE(trials[0].ng) << "0.15 mm is below the minimum of 0.3 mm";
    EXPECT_EQ(trials[0].balls, 0u);
    EXPECT_TRUE(trials[1].ng) << "the minimum followed the diameter down to 0.2 mm";
    ASSERT_EQ(trials[1].balls, 1u);
    const Rect f = trials[1].first;
    EXPECT_NEAR((f.left + f.right) / 2.0, 420, 2.0);
    EXPECT_NEAR((f.top + f.bottom) / 2.0, 240, 2.0);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallDiameter), 60);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallMinDiameter), 10);
}

} // namespace solder_ball_panel_scene_test
