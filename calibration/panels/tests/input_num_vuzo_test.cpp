// The number input window offscreen, driven from inside its own modal run: a number typed and
// confirmed, Cancel, the close box; as the stamp dock asks through InputNum and as the calibration
// asks directly.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "calibration/panels/calibration_panels_registration.h"
#include "calibration/panels/input_num_vuzo.h"
#include "model/panels/stamp_dock.h"
#include "platform/toolbox/events.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using calibration::InputNumVuzo;

// Once the window shows, does what the user does in it.
void whenShown(std::function<void(InputNumVuzo&, QDialog&)> user) {
    // Queued before the modal call, because that call does not return until the window is
    // finished. The step returns false while the window is missing or hidden, and true once the
    // user's part has run.
    whenReady(qApp, [user = std::move(user)] {
        InputNumVuzo* panel = calibration::sharedInputNumVuzo();
        if (panel == nullptr || !panel->window()->isVisible()) return false;
        user(*panel, *panel->window());
        return true;
    });
}

void typeNumber(QDialog& w, const char* text) {
    auto* field = byTag<QLineEdit>(&w, calibration::kInputNumField);
    ASSERT_NE(field, nullptr);
    // The typed keys replace the selected text; without the selection a typed 42 would be joined
    // to the 7 already in the field.
    field->selectAll();
    QTest::keyClicks(field, text);
}

TEST(InputNumVuzo, TheStampDocksNumberComesFromTheWindow) {
    ensureApplication();
    hooks::Hooks<model::StampDockHooks>::Scoped restore;
    calibration::registerCalibrationPanels();
    struct Case {
        const char* name;
        const char* typed;
        int finish; // the tag pressed, 0 for the close box
        long answer;
    };
    // A null typed text leaves the 7 that the window opens with. Without OK the answer is
    // 2147483647 whatever was typed, which a caller can tell from an ordinary number.
    const Case cases[] = {
        {"typed and confirmed", "42", calibration::kInputNumOK, 42},
        {"a negative number is not limited here", "-17", calibration::kInputNumOK, -17},
        {"confirmed untouched", nullptr, calibration::kInputNumOK, 7},
        {"Cancel", "42", calibration::kInputNumCancel, 2147483647L},
        {"the close box", "42", 0, 2147483647L},
    };
    // A Pascal string: the first byte, 0x0c, is the length 12 of "Cell columns". The literal is
    // split in two because a C right after \x0c would be read as another hex digit.
    const unsigned char title[] = "\x0c"
                                  "Cell columns";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SInt32 idle = full_block_timer_idle;
        QString shownMessage;
        // Capturing the locals by reference works because the step runs inside the InputNum call
        // below, while they still exist.
        whenShown([&](InputNumVuzo&, QDialog& w) {
            shownMessage = byTag<QLabel>(&w, calibration::kInputNumMessage)->text();
            EXPECT_EQ(byTag<QLineEdit>(&w, calibration::kInputNumField)->text(), "7");
            if (c.typed) typeNumber(w, c.typed);
            if (c.finish != 0)
                byTag<QPushButton>(&w, c.finish)->click();
            else
                w.close();
        });
        EXPECT_EQ(::InputNum(7, Point{0, 0}, title), c.answer);
        EXPECT_EQ(shownMessage, "Cell columns");
        // The modal run has to leave this value as it found it, whichever way the window was
        // closed.
        EXPECT_EQ(full_block_timer_idle, idle);
        EXPECT_FALSE(calibration::sharedInputNumVuzo()->window()->isVisible());
    }
}

TEST(InputNumVuzo, ACancelledNumberLeavesTheCallersValue) {
    ensureApplication();
    long value = 5;
    whenShown([](InputNumVuzo&, QDialog& w) {
        typeNumber(w, "99");
        byTag<QPushButton>(&w, calibration::kInputNumCancel)->click();
    });
    // 0 means cancelled, and the 99 left in the field is not written through the pointer. After OK
    // the second call returns 1 and the variable takes the 12.
    EXPECT_EQ(calibration::inputNumVuzoWithTitle(&value, nullptr), 0);
    EXPECT_EQ(value, 5);
    whenShown([](InputNumVuzo&, QDialog& w) {
        EXPECT_TRUE(byTag<QLabel>(&w, calibration::kInputNumMessage)->text().isEmpty());
        typeNumber(w, "12");
        byTag<QPushButton>(&w, calibration::kInputNumOK)->click();
    });
    EXPECT_EQ(calibration::inputNumVuzo(&value), 1);
    EXPECT_EQ(value, 12);
}

} // namespace
} // namespace q7n::test
