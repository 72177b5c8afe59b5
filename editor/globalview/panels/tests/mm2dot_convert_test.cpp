// The mm-to-dot panel as the operator answers it: the box ticked or not, a number typed, OK,
// Cancel or the close box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "editor/globalview/panels/mm2dot_convert.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::globalview {
namespace {

class MM2DotPanel : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        panel = MM2DotConvert::defaultObject();
        ASSERT_NE(panel->window(), nullptr);
    }
    // Opens the panel with the message and, once it shows, ticks the box (or not), types the
    // number (empty: leaves it) and presses the button of the tag (0: the close box).
    long answer(bool tick, const char* number, SInt32 press) {
        QWidget* w = panel->window();
        test::whenReady(w, [=, this] {
            if (!w->isVisible()) return false;
            seenMessage = test::byTag<QLabel>(w, kMM2DotTagMessage)->text().toStdString();
            auto* field = test::byTag<QLineEdit>(w, kMM2DotTagNumber);
            fieldEnabledAtOpen = field->isEnabled();
            seenNumber = field->text().toStdString();
            if (tick) test::byTag<QCheckBox>(w, kMM2DotTagBox)->click();
            fieldEnabledAfterTick = field->isEnabled();
            if (number[0] != 0) field->setText(QString::fromLatin1(number));
            if (press == 0)
                panel->windowShouldClose();
            else
                test::byTag<QPushButton>(w, press)->click();
            return true;
        });
        char message[] = "The screen size changed.";
        return Open_MM2DotConvert(message);
    }

    MM2DotConvert* panel = nullptr;
    std::string seenMessage, seenNumber;
    bool fieldEnabledAtOpen = true, fieldEnabledAfterTick = false;
};

TEST_F(MM2DotPanel, AnswersTheTickedNumberUpTo1000) {
    struct Case {
        bool tick;
        const char* number;
        SInt32 press;
        long expected;
    };
    const Case cases[] = {
        {true, "1000", kMM2DotTagOK, 1000}, {true, "1001", kMM2DotTagOK, 0},    {true, "", kMM2DotTagOK, 200},
        {false, "500", kMM2DotTagOK, 0},    {true, "500", kMM2DotTagCancel, 0}, {true, "500", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer(c.tick, c.number, c.press), c.expected)
            << c.tick << " " << c.number << " " << c.press;
        EXPECT_EQ(seenMessage, "The screen size changed.");
        EXPECT_EQ(seenNumber, "200") << "every opening starts from 200";
        EXPECT_FALSE(fieldEnabledAtOpen);
        EXPECT_EQ(fieldEnabledAfterTick, c.tick);
        EXPECT_FALSE(panel->window()->isVisible());
    }
}

} // namespace
} // namespace q7n::globalview
