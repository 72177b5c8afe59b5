// The candidates window's decisions without the window: the pack-folder names it accepts and the
// message it shows, the first focus, the panes' heights and the debug area's frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "teach/candidacy_rules.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

TEST(PackFolderName, NamesAreValidatedAsTyped) {
    struct Case {
        std::string name;
        char separator;
        bool valid;
        std::string message;
    };
    const std::string yen = "\xC2\xA5";
    const Case cases[] = {
        {"_Body", '/', true, ""},
        {"", '/', false, ""},
        {"a//b", '/', false, ""},
        {"/a", '/', false, ""},
        {"a/", '/', false, ""},
        {"a/b", '/', true, ""},
        {"a::b", ':', false, ""},
        {"a//b", ':', true, ""},
        {"   ", '/', false, ""},
        {"\xE3\x80\x80\xE3\x80\x80", '/', false, ""}, // full-width spaces only
        {std::string(31, 'x'), '/', true, ""},
        {std::string(32, 'x'), '/', false, "Less than 32 characters is necessary."},
        {"a" + yen + "b", '/', false, yen + " is bad charactor."},
        {"a\\b", '/', false, "\\ is bad charactor."},
        {"a\\" + yen, '/', false, yen + " is bad charactor."},
        // Characters, not bytes: 31 Japanese characters are 93 bytes and still fit.
        {[] {
             std::string s;
             for (int i = 0; i < 31; ++i) s += "\xE9\x83\xA8";
             return s;
         }(),
         '/', true, ""},
    };
    for (const Case& c : cases) {
        const PackFolderNameCheck check = checkPackFolderName(c.name, c.separator);
        EXPECT_EQ(check.valid, c.valid) << c.name;
        EXPECT_EQ(check.errorMessage, c.message) << c.name;
    }
}

TEST(CandidacyFocus, TheFirstFocusFallsBackToTheTypePopUp) {
    using F = CandidacyFocus;
    struct Case {
        F last;
        bool stamps, db, templates;
        F expected;
    };
    const Case cases[] = {
        {F::none, true, true, true, F::stampView},
        {F::none, false, true, true, F::dbStampView},
        {F::none, false, false, true, F::newTableView},
        {F::none, false, false, false, F::typeSelectButton},
        {F::stampView, false, true, true, F::typeSelectButton},
        {F::newTableView, true, false, false, F::typeSelectButton},
        {F::newTableView, false, false, true, F::newTableView},
        {F::dbStampView, false, false, false, F::dbStampView},
        {F::typeSelectButton, true, true, true, F::typeSelectButton},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arrangeFirstResponder(c.last, c.stamps, c.db, c.templates), c.expected)
            << int(c.last) << c.stamps << c.db << c.templates;
}

TEST(CandidacyPanes, OpeningSharesTheHeightAndEmptyListsKeepTheirMinimum) {
    const std::vector<float> minimum{20, 20};
    EXPECT_EQ(openingPaneHeights(301, {true}, minimum, 1), (std::vector<float>{100, 200}));
    EXPECT_EQ(openingPaneHeights(301, {false}, minimum, 1), (std::vector<float>{20, 280}));
    EXPECT_EQ(openingPaneHeights(30, {true}, minimum, 1), (std::vector<float>{10, 20}))
        << "the last pane never drops below its minimum";
}

TEST(CandidacyPanes, AHeightChangeIsSharedByThePanesAboveTheirMinimum) {
    const std::vector<float> minimum{20, 20, 20};
    // Growing by 31 over three panes: 11 each, the last gets what is left.
    EXPECT_EQ(resizePaneHeights({100, 100, 98}, minimum, 300, 331, 1), (std::vector<float>{111, 111, 107}));
    // A pane at its minimum keeps its height.
    EXPECT_EQ(resizePaneHeights({20, 140, 138}, minimum, 300, 320, 1), (std::vector<float>{20, 150, 148}));
    // Shrinking: the first pane stops at its minimum and hands the shortfall on.
    EXPECT_EQ(resizePaneHeights({30, 200, 68}, minimum, 300, 200, 1), (std::vector<float>{20, 142, 36}));
}

TEST(CandidacyDebugArea, TheWindowGrowsAboutItsMiddle) {
    const WindowFrame frame{50, 100, 400, 300, 200};
    const WindowFrame shown = debugAreaFrame(frame, true);
    EXPECT_EQ(shown.top, 10);
    EXPECT_EQ(shown.height, 480);
    EXPECT_EQ(shown.minimumHeight, 380);
    const WindowFrame hidden = debugAreaFrame(shown, false);
    EXPECT_EQ(hidden.top, frame.top);
    EXPECT_EQ(hidden.height, frame.height);
    EXPECT_EQ(hidden.minimumHeight, frame.minimumHeight);
}

} // namespace
} // namespace q7n::test
