// The colour question: the colour chosen in 16-bit channels after OK, the colour given back
// unchanged after Cancel or the close box, the panel's place kept between questions and its size
// limits.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "checks/color/panels/colour_picker.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::color {
namespace {

enum class PickerEnd { OK, Cancel, CloseBox };

// Runs one question on in; once the panel shows, sets chosen (when valid), moves it to moveTo (when
// not null) and ends it. seenAt gets where the panel showed.
bool askPicker(RGBColor in, RGBColor* out, PickerEnd end, QColor chosen = {}, QPoint moveTo = {},
               QPoint* seenAt = nullptr) {
    ColorPickerVuzo* picker = ColorPickerVuzo::getColorPickerVuzo();
    QObject owner;
    test::whenReady(&owner, [=] {
        QColorDialog* panel = picker->panel();
        if (picker->running() == nullptr || !panel->isVisible()) return false;
        if (seenAt) *seenAt = panel->pos();
        if (chosen.isValid()) panel->setCurrentColor(chosen);
        if (!moveTo.isNull()) panel->move(moveTo);
        auto* box = panel->findChild<QDialogButtonBox*>();
        if (end == PickerEnd::CloseBox)
            panel->close();
        else
            box->button(end == PickerEnd::OK ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        return true;
    });
    return picker->GetColor(in, out);
}

TEST(ColourPicker, OKGivesTheChosenColourInSixteenBitChannels) {
    test::ensureApplication();
    const RGBColor in{0x1234, 0x5678, 0x9ABC};
    RGBColor out{};
    EXPECT_TRUE(askPicker(in, &out, PickerEnd::OK, QColor(0x12, 0x80, 0xFE)));
    EXPECT_EQ(out.red, 0x1212);
    EXPECT_EQ(out.green, 0x8080);
    EXPECT_EQ(out.blue, 0xFEFE);
    EXPECT_FALSE(ColorPickerVuzo::getColorPickerVuzo()->panel()->isVisible());
}

TEST(ColourPicker, CancelAndTheCloseBoxGiveTheColourBack) {
    test::ensureApplication();
    for (PickerEnd end : {PickerEnd::Cancel, PickerEnd::CloseBox}) {
        const RGBColor in{0x0101, 0xFFFE, 0x7FFF};
        RGBColor out{1, 2, 3};
        EXPECT_FALSE(askPicker(in, &out, end, QColor(Qt::red)));
        EXPECT_EQ(out.red, in.red);
        EXPECT_EQ(out.green, in.green);
        EXPECT_EQ(out.blue, in.blue);
    }
}

TEST(ColourPicker, TheNextQuestionOpensWhereTheLastClosed) {
    test::ensureApplication();
    ColorPickerVuzo* picker = ColorPickerVuzo::getColorPickerVuzo();
    RGBColor out{};
    askPicker(RGBColor{0, 0, 0}, &out, PickerEnd::OK, {}, QPoint(140, 90));
    EXPECT_EQ(picker->lastPosition(), QPoint(140, 90));
    QPoint seen;
    askPicker(RGBColor{0, 0, 0}, &out, PickerEnd::Cancel, {}, {}, &seen);
    EXPECT_EQ(seen, QPoint(140, 90));
}

TEST(ColourPicker, ThePanelKeepsItsSizeLimits) {
    test::ensureApplication();
    struct Case {
        QSize asked, given;
    } cases[] = {{{100, 900}, {180, 640}}, {{500, 200}, {320, 320}}, {{250, 500}, {250, 500}}};
    for (const Case& c : cases) EXPECT_EQ(windowWillResize(c.asked), c.given);
    QColorDialog* panel = ColorPickerVuzo::getColorPickerVuzo()->panel();
    ASSERT_NE(panel, nullptr);
    panel->show();
    for (const Case& c : cases) {
        panel->resize(c.asked);
        EXPECT_EQ(panel->size(), c.given);
    }
    panel->hide();
    // The start-up tidying leaves a panel of the minimum width alone and takes the focus rings
    // off its views.
    rejectFocusRing_ColorPanel();
    EXPECT_GE(panel->width(), kColorPanelMinWidth);
    for (QWidget* v : panel->findChildren<QWidget*>())
        EXPECT_FALSE(v->testAttribute(Qt::WA_MacShowFocusRect));
}

} // namespace
} // namespace q7n::color
