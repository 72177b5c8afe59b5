// The NC automatic stamp window offscreen: the rules it hands back on OK and on Cancel, the saved
// rules it opens with, and the default size alone for a list without size columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <functional>
#include <memory>

#include "teach/nc_auto_stamp.h"
#include "teach/panels/nc_auto_stamp_window.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

class NCAutoStampWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        controller = NCAutoStamp::getSharedController();
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->window(), nullptr);
    }
    // Runs the step once the window's modal run is going.
    void whenOpen(std::function<void()> step) {
        owner = std::make_unique<QObject>();
        whenReady(owner.get(), [this, step = std::move(step)] {
            if (!controller->running()) return false;
            step();
            return true;
        });
    }
    void press(int tag) const {
        auto* button = qobject_cast<QPushButton*>(controller->control(tag));
        ASSERT_NE(button, nullptr) << tag;
        button->click();
    }

    NCAutoStamp* controller = nullptr;
    std::unique_ptr<QObject> owner;
    TempRoot root; // the rules' archive of this test
};

TEST_F(NCAutoStampWindowTest, OKHandsBackTheRulesShownAndCancelStillFillsTheBlock) {
    NCAutoStampBlock block{};
    whenOpen([&] {
        auto* large = qobject_cast<QDoubleSpinBox*>(controller->field("v1"));
        ASSERT_NE(large, nullptr);
        EXPECT_DOUBLE_EQ(large->value(), 0.5) << "the defaults without a saved archive";
        large->setValue(0.8);
        press(1);
    });
    EXPECT_EQ(Open_NCAutoStamp_Win(block), 1);
    EXPECT_EQ(block[1], 800);
    EXPECT_EQ(block[2], 100);
    EXPECT_EQ(block[4], 7000);
    EXPECT_EQ(block[5], 2000);
    EXPECT_EQ(block[8], 1);
    EXPECT_EQ(block[13], 0);

    // Unsaved edits are gone at the next opening; saved ones come back.
    NCAutoStampBlock again{};
    whenOpen([&] {
        EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(controller->field("v1"))->value(), 0.5);
        qobject_cast<QSpinBox*>(controller->field("v2"))->setValue(80);
        press(3);
        press(2);
    });
    EXPECT_EQ(Open_NCAutoStamp_Win(again), 2);
    EXPECT_EQ(again[2], 80) << "Cancel still fills the block";
    EXPECT_EQ(paramsOfDict(*loadNCAutoStamp().at(0).dict()).v2, 80);
}

TEST_F(NCAutoStampWindowTest, AListWithoutSizeColumnsIsOfferedTheDefaultSizeAlone) {
    NCAutoStampBlock block{};
    block[0] = 1;
    bool fieldsShown = true, comboShown = false;
    whenOpen([&] {
        fieldsShown = controller->field("v1")->isVisibleTo(controller->window());
        comboShown = controller->defaultSizeCombo()->isVisibleTo(controller->window());
        controller->defaultSizeCombo()->setCurrentIndex(2); // 0.6 mm
        press(1);
    });
    EXPECT_EQ(Open_NCAutoStamp_Win(block), 1);
    EXPECT_FALSE(fieldsShown);
    EXPECT_TRUE(comboShown);
    EXPECT_EQ(block[5], 600);
    EXPECT_FALSE(controller->defaultSizeCombo()->isVisibleTo(controller->window()))
        << "the window is itself again";
}

} // namespace
} // namespace q7n::test
