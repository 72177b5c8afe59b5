// The side-lamp standard panel offscreen over a cleared preference record: what the field shows,
// what typing into it writes, and the panel's single opening.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSpinBox>
#include <QTest>

#include "camera/panels/side_lamp_std_window.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::HS_FHDsideLampStd;
using camera::Open_HS_FHDsideLampStd_Win;

// Counts only visible windows, because a closed panel may still exist, hidden, until the next
// opening replaces it.
int sideLampVisibleWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += (w->objectName() == QStringLiteral("HS_FHDsideLampStd") && w->isVisible()) ? 1 : 0;
    return n;
}

class SideLampStdWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        gPreH = NewHandleClear(long(kPrefersSize));
    }
    void TearDown() override {
        // The shared panel outlives its closing, so it may be missing, hidden or open here. An
        // open one is closed while the record it writes to still exists.
        if (HS_FHDsideLampStd* panel = HS_FHDsideLampStd::getSharedController())
            if (panel->mWindow() && panel->mWindow()->isVisible()) panel->mWindow()->close();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The reference
    // holds until the panel has been closed and opened again, which replaces the object.
    static HS_FHDsideLampStd& open() {
        EXPECT_EQ(Open_HS_FHDsideLampStd_Win(nullptr), 0);
        HS_FHDsideLampStd* panel = HS_FHDsideLampStd::getSharedController();
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    static void type(QSpinBox* field, const char* text) {
        // With everything selected, the first key replaces the old number instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    static SInt32 stored() { return prefs::read<SInt32>(kPrefFHDsideLampStd); }
};

TEST_F(SideLampStdWindowTest, AStoredZeroShowsTheDefaultAndShowingWritesNothing) {
    HS_FHDsideLampStd& panel = open();
    ASSERT_NE(panel.field(), nullptr);
    EXPECT_EQ(panel.field()->property("tag").toInt(), camera::kSideLampStdFieldTag);
    // The cleared record holds 0, which the panel takes as not set and shows as 128. The record
    // itself stays 0 until something is typed.
    EXPECT_EQ(panel.field()->value(), 128);
    ASSERT_EQ(panel.paramController().size(), 1u);
    const plist::Value* shown = panel.paramController().front().find("FHDsideLampStd");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->number(), 128.0);
    EXPECT_EQ(stored(), 0) << "loading the field is no change";

    panel.mWindow()->close();
    // Written while the panel is closed, since the record is read on opening. A value other than 0
    // is shown as it is.
    prefs::write<SInt32>(kPrefFHDsideLampStd, 77);
    EXPECT_EQ(open().field()->value(), 77);
}

TEST_F(SideLampStdWindowTest, TypingAValueWritesItAtOnce) {
    HS_FHDsideLampStd& panel = open();
    type(panel.field(), "200");
    EXPECT_EQ(stored(), 200) << "without Enter and without closing";
    // A typed 0 goes to the record like any other number. On the next opening, though, a stored 0
    // shows as 128.
    type(panel.field(), "0");
    EXPECT_EQ(stored(), 0) << "0 is stored when typed";
    type(panel.field(), "96");
    EXPECT_EQ(stored(), 96);
    // The panel's own parameter follows the typing together with the record, so the two agree
    // after each edit.
    EXPECT_EQ(panel.paramController().front().find("FHDsideLampStd")->number(), 96.0);
}

TEST_F(SideLampStdWindowTest, OpeningTwiceGivesOnePanel) {
    HS_FHDsideLampStd& first = open();
    EXPECT_TRUE(camera::isHS_FHDsideLampStdOpen());
    EXPECT_TRUE(first.mWindow()->isVisible());
    type(first.field(), "150");

    EXPECT_EQ(Open_HS_FHDsideLampStd_Win(nullptr), 0);
    EXPECT_EQ(HS_FHDsideLampStd::getSharedController(), &first);
    EXPECT_EQ(sideLampVisibleWindows(), 1);
    EXPECT_EQ(first.field()->value(), 150) << "the open panel is not loaded again";
    // The panel's own method answers 1 when it is already shown, while the opening function above
    // answers 0 in the same situation.
    EXPECT_EQ(first.show_HS_FHDsideLampStd_Win(nullptr), 1);
}

TEST_F(SideLampStdWindowTest, ClosingThenOpeningMakesANewSharedPanel) {
    HS_FHDsideLampStd& first = open();
    // A QPointer turns null when its window is destroyed, so the old window can be asked about
    // after the second opening without touching freed memory.
    const QPointer<QWidget> firstWindow = first.mWindow();
    type(first.field(), "140");
    firstWindow->close();
    EXPECT_FALSE(firstWindow->isVisible());
    EXPECT_FALSE(camera::isHS_FHDsideLampStdOpen());
    EXPECT_EQ(HS_FHDsideLampStd::getSharedController(), &first) << "kept until the next opening";

    HS_FHDsideLampStd& second = open();
    // From here on the first panel is gone and only its address is compared.
    EXPECT_NE(&second, &first);
    EXPECT_TRUE(firstWindow.isNull()) << "the old panel is gone with its window";
    EXPECT_TRUE(second.mWindow()->isVisible());
    // The 140 comes from the record, where typing had put it, and not from the old panel.
    EXPECT_EQ(second.field()->value(), 140);
    EXPECT_EQ(sideLampVisibleWindows(), 1);
}

} // namespace
} // namespace q7n::test
