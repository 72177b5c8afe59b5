// The colour-code window, headless and driven as the user does: typing into the value field shows
// why a value cannot be taken, Return hands it to the bands, the pop-ups and the band count change
// the value shown, and OK answers 1 while Cancel, Escape and the close box answer 2.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <string>

#include "checks/color/panels/colour_code_window.h"
#include "checks/color/panels/tests/colour_panels_test_support.h"

namespace q7n::test {
namespace {

using color::ColorCodeWindow;

// Types text into the field key by key, as the keyboard does.
void typeInto(QLineEdit* field, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &release);
    }
}

void pressReturn(QLineEdit* field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
}

class ColourCodeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Each test starts from a new window with a new model (the application keeps one for its life).
        ColorCodeWindow::release();
    }
    void TearDown() override { ColorCodeWindow::release(); }

    // Opens the window as the board view does; act runs inside its modal run and ends it.
    static int runWindow(std::function<void(ColorCodeWindow&)> act) {
        return actInModalRun<ColorCodeWindow>(
            [](const ColorCodeWindow& w) { return w.window()->isVisible(); }, std::move(act),
            [] { return openColorCodeWindow(nullptr); });
    }
    static QLineEdit* field(ColorCodeWindow& w) {
        return byTag<QLineEdit>(w.window(), color::kColorCodeValueField);
    }
    static QString message(ColorCodeWindow& w) {
        return byTag<QLabel>(w.window(), color::kColorCodeErrorMessage)->text();
    }
    static QComboBox* popUp(ColorCodeWindow& w, int tag) { return byTag<QComboBox>(w.window(), tag); }
    static void chooseBands(ColorCodeWindow& w, int bands) {
        byTag<QRadioButton>(w.window(), bands)->click();
    }
    static void retype(ColorCodeWindow& w, const QString& text) {
        field(w)->clear();
        typeInto(field(w), text);
    }
    static void press(ColorCodeWindow& w, int tag) { byTag<QAbstractButton>(w.window(), tag)->click(); }
    // The code a pop-up shows; -1 without a selection.
    static int shown(ColorCodeWindow& w, int tag) {
        QComboBox* box = popUp(w, tag);
        return box->currentIndex() < 0 ? -1 : box->currentData().toInt();
    }
};

TEST_F(ColourCodeWindowTest, TypingExplainsWhyAValueCannotBeTaken) {
    struct Case {
        int bands;
        const char* typed;
        const char* says;
    };
    const Case cases[] = {
        {4, "0", color::kColorCodeZeroOhm},
        {5, "0", color::kColorCodeZeroOhm},
        {4, "12a", color::kColorCodeInvalidValue},
        {5, "1,5", color::kColorCodeInvalidValue},
        {4, "0.05", color::kColorCodeRangeFourBands},
        {4, "11M", color::kColorCodeRangeFourBands},
        {5, "0.5", color::kColorCodeRangeFiveBands},
        {4, "10.5M", color::kColorCodeNotFourBands},
        {4, "4.7K", color::kColorCodeNotFourBands},
        {5, "1234", color::kColorCodeNotFiveBands},
        {4, "4700", ""},
        {5, "10.5M", ""},
        {4, "0.47", ""},
    };
    const int result = runWindow([&cases](ColorCodeWindow& w) {
        for (const Case& c : cases) {
            chooseBands(w, c.bands);
            retype(w, QString::fromLatin1(c.typed));
            EXPECT_EQ(message(w).toStdString(), c.says) << c.bands << " bands, typed " << c.typed;
        }
        // The message follows each key: "12" is fine, "12a" is not, and emptying the field leaves it.
        chooseBands(w, 4);
        retype(w, QStringLiteral("12"));
        EXPECT_EQ(message(w), QString());
        typeInto(field(w), QStringLiteral("a"));
        EXPECT_EQ(message(w).toStdString(), color::kColorCodeInvalidValue);
        field(w)->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field(w), &erase);
        EXPECT_TRUE(field(w)->text().isEmpty());
        EXPECT_EQ(message(w).toStdString(), color::kColorCodeInvalidValue);
        press(w, color::kColorCodeCancel);
    });
    EXPECT_EQ(result, 2);
}

TEST_F(ColourCodeWindowTest, ReturnSetsTheBandsAndOKAnswersOne) {
    const int result = runWindow([](ColorCodeWindow& w) {
        EXPECT_EQ(field(w)->text(), QStringLiteral("10")) << "a new window shows 10 ohm";
        retype(w, QStringLiteral("4700"));
        pressReturn(field(w));
        EXPECT_EQ(field(w)->text(), QStringLiteral("4.7K")) << "the value as the bands read it";
        EXPECT_EQ(shown(w, color::kColorCodeFirstValue), 4);
        EXPECT_EQ(shown(w, color::kColorCodeSecondValue), 7);
        EXPECT_EQ(shown(w, color::kColorCodeFourBandMultiplier), 2);
        EXPECT_EQ(shown(w, color::kColorCodeFourBandTolerance), 10);
        // A refused value changes no band and stays in the field with its reason.
        retype(w, QStringLiteral("0.05"));
        pressReturn(field(w));
        EXPECT_EQ(w.colorCode().firstBand(), 4);
        EXPECT_EQ(w.colorCode().thirdBand(), 2);
        EXPECT_EQ(field(w)->text(), QStringLiteral("0.05"));
        EXPECT_EQ(message(w).toStdString(), color::kColorCodeRangeFourBands);
        press(w, color::kColorCodeOK);
    });
    EXPECT_EQ(result, 1);
    ColorCodeWindow* w = ColorCodeWindow::shared();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->window()->isVisible());
    EXPECT_EQ(w->colorCode().resistanceValue(), "4.7K") << "the bands are set";
}

TEST_F(ColourCodeWindowTest, PopUpsAndBandCountChangeTheValueShown) {
    const int result = runWindow([](ColorCodeWindow& w) {
        popUp(w, color::kColorCodeSecondValue)
            ->setCurrentIndex(popUp(w, color::kColorCodeSecondValue)->findData(2));
        EXPECT_EQ(field(w)->text(), QStringLiteral("12"));
        auto* multiplier = popUp(w, color::kColorCodeFourBandMultiplier);
        multiplier->setCurrentIndex(multiplier->findData(color::kMultiplierSilver));
        EXPECT_EQ(field(w)->text(), QStringLiteral("0.12"));
        auto* tolerance = popUp(w, color::kColorCodeFourBandTolerance);
        tolerance->setCurrentIndex(tolerance->findData(1));
        EXPECT_EQ(w.colorCode().fourthBand(), 1) << "with four bands the fourth band is the tolerance";
        EXPECT_EQ(field(w)->text(), QStringLiteral("0.12"));

        // Five bands: the third to fifth pop-ups show, the four-band ones hide, and a message about
        // the text typed for four bands goes even though the text does not suit five bands either.
        retype(w, QStringLiteral("0.05"));
        EXPECT_FALSE(message(w).isEmpty());
        chooseBands(w, 5);
        EXPECT_TRUE(message(w).isEmpty());
        EXPECT_EQ(w.colorCode().band(), 5);
        EXPECT_EQ(field(w)->text(), QStringLiteral("10.0K"));
        for (int tag :
             {color::kColorCodeThirdValue, color::kColorCodeFourthValue, color::kColorCodeFifthValue})
            EXPECT_FALSE(popUp(w, tag)->isHidden()) << tag;
        for (int tag : {color::kColorCodeFourBandMultiplier, color::kColorCodeFourBandTolerance})
            EXPECT_TRUE(popUp(w, tag)->isHidden()) << tag;
        EXPECT_EQ(shown(w, color::kColorCodeFourthValue), 2);
        EXPECT_EQ(shown(w, color::kColorCodeFifthValue), 1);
        auto* third = popUp(w, color::kColorCodeThirdValue);
        third->setCurrentIndex(third->findData(5));
        EXPECT_EQ(field(w)->text(), QStringLiteral("10.5K"));
        retype(w, QStringLiteral("10.5M"));
        pressReturn(field(w));
        EXPECT_EQ(shown(w, color::kColorCodeFourthValue), 5);
        EXPECT_EQ(field(w)->text(), QStringLiteral("10.5M"));

        chooseBands(w, 4);
        EXPECT_EQ(field(w)->text(), QStringLiteral("10"));
        for (int tag :
             {color::kColorCodeThirdValue, color::kColorCodeFourthValue, color::kColorCodeFifthValue})
            EXPECT_TRUE(popUp(w, tag)->isHidden()) << tag;
        EXPECT_FALSE(popUp(w, color::kColorCodeFourBandMultiplier)->isHidden());
        chooseBands(w, 5);
        press(w, color::kColorCodeOK);
    });
    EXPECT_EQ(result, 1);
    // The window and its model stay: the next opening shows five bands again.
    const int again = runWindow([](ColorCodeWindow& w) {
        EXPECT_TRUE(byTag<QRadioButton>(w.window(), color::kColorCodeFiveBands)->isChecked());
        EXPECT_FALSE(popUp(w, color::kColorCodeFifthValue)->isHidden());
        EXPECT_EQ(field(w)->text(), QStringLiteral("10.0K"));
        press(w, color::kColorCodeCancel);
    });
    EXPECT_EQ(again, 2);
}

TEST_F(ColourCodeWindowTest, CancelEscapeAndTheCloseBoxAnswerTwo) {
    struct Way {
        const char* what;
        std::function<void(ColorCodeWindow&)> end;
    };
    const Way ways[] = {
        {"Cancel", [](ColorCodeWindow& w) { press(w, color::kColorCodeCancel); }},
        {"close box", [](ColorCodeWindow& w) { w.window()->close(); }},
        {"Escape",
         [](ColorCodeWindow& w) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(w.window(), &escape);
         }},
    };
    for (const Way& way : ways) {
        EXPECT_EQ(runWindow(way.end), 2) << way.what;
        ColorCodeWindow* w = ColorCodeWindow::shared();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->window()->isVisible()) << way.what;
    }
    // Tags other than OK and Cancel end nothing.
    const int result = runWindow([](ColorCodeWindow& w) {
        w.myAction(color::kColorCodeFourBands);
        w.myAction(color::kColorCodeOK);
    });
    EXPECT_EQ(result, 1);
}

} // namespace
} // namespace q7n::test
