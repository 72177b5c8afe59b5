// The calibration's lookup-table setup over its own preference key, edited as the operator edits
// it in the curve view and committed with OK; and the import that only takes whole curves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "calibration/panels/lut_setup10.h"
#include "camera/lut_setup.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/preference_list.h"
#include "platform/system/property_list.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using camera::lutRegisterInput;
using camera::lutRegisterValue;

// Gives each test its own folder under a temporary root and answers alerts without a user, keeping
// their messages so that a test can count them.
class LutSetup10 : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close();
        res::setFolder(root.path() / "resources");
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            // Answers with the first button's code, or 1 for an alert that lists no buttons.
            return panel.buttons.empty() ? 1 : panel.buttons[0].code;
        };
    }
    void TearDown() override {
        // The editor goes before the resource folder is reset, and both happen while the temporary
        // root still exists, since members are destroyed after TearDown.
        calibration::disposeLutSetUp10();
        res::setFolder({});
    }
    TempRoot root;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    std::vector<std::string> alerts;
};

TEST_F(LutSetup10, TheCurvesLiveUnderTheirOwnKey) {
    {
        // A neighbouring key is written first, so that the commit below can be shown to leave it
        // alone. The block ends this preference object before the editor opens.
        myPreference preferences;
        preferences.setObject(plist::Dict{{"channel_0", "R"}}, "RADgammaSetups");
        preferences.writePreference();
    }
    camera::lutSetup& editor = calibration::openLutSetUp10();
    EXPECT_EQ(editor.preferName(), "RADgammaSetups10");
    // The defaults: a straight curve and its table floor(j * 255 / 256).
    const std::vector<std::uint8_t> table = camera::lutTableValue(editor.view().registers());
    ASSERT_EQ(table.size(), 256u);
    // Integer division rounds down: 1 gives 0, 128 gives 127 and 255 gives 254, so the default
    // table never reaches 255.
    for (int j = 0; j < 256; ++j) EXPECT_EQ(table[std::size_t(j)], j * 255 / 256) << j;

    editor.setEnable(true);
    // One click at the input position of register 20 with the value 100 puts a knot there; action
    // 1 then commits the curves as OK does.
    editor.view().mouseDown(lutRegisterInput(20), 100);
    editor.view().mouseUp();
    editor.buttonAction(1);

    // A new preference object is used for the check, so the result comes from what the commit
    // stored and not from the object that wrote the other key.
    myPreference preferences;
    auto stored = preferences.objectForKey("RADgammaSetups10");
    ASSERT_TRUE(stored && stored->isDict());
    auto other = preferences.objectForKey("RADgammaSetups");
    ASSERT_TRUE(other && other->isDict());
    EXPECT_EQ(*other->dict(), (plist::Dict{{"channel_0", "R"}}));

    // A new opening reads the stored curves back point for point.
    camera::lutSetup& again = calibration::openLutSetUp10();
    // The sizes are asserted first because the loop below uses one index for both register lists.
    ASSERT_EQ(again.view().registers().size(), editor.view().registers().size());
    EXPECT_EQ(lutRegisterValue(again.view().registers()[20]), 100);
    for (std::size_t i = 0; i < again.view().registers().size(); ++i)
        EXPECT_EQ(lutRegisterValue(again.view().registers()[i]),
                  lutRegisterValue(editor.view().registers()[i]))
            << i;
}

TEST_F(LutSetup10, TheEndPointsStayKnotsAndValuesStayInRange) {
    camera::lutSetup& editor = calibration::openLutSetUp10();
    editor.setEnable(true);
    auto& view = editor.view();
    // 0 and 63 are the first and last points of a curve.
    for (int end : {0, 63}) {
        SCOPED_TRACE(end);
        // The point is put at the top value, 256, so that the arrow key that follows has no room
        // left to raise it.
        view.mouseDown(lutRegisterInput(end), 256);
        view.mouseUp();
        // The keys act on the selected marker, so the checks below mean something only if the
        // click selected this end.
        ASSERT_EQ(view.selectedMarker(), end);
        EXPECT_TRUE(view.keyDown(camera::kLutKeyUpArrow, false)); // at 256 it stays
        EXPECT_EQ(lutRegisterValue(view.registers()[std::size_t(end)]), 256);
        // Delete is accepted as a key and clears the selection, but an end point remains a marker.
        EXPECT_TRUE(view.keyDown(camera::kLutKeyDelete, false));
        EXPECT_EQ(view.selectedMarker(), -1);
        EXPECT_TRUE(camera::lutRegisterMarker(view.registers()[std::size_t(end)]));
    }
}

TEST_F(LutSetup10, AnImportOfBrokenCurvesChangesNothing) {
    camera::lutSetup& editor = calibration::openLutSetUp10();
    editor.updateLocationNo(-1);
    // A copy, not a reference, so it keeps the state before the imports while the editor is being
    // worked on.
    const plist::Dict before = editor.gammaDataDict();

    // Each broken set starts from complete reset curves and is damaged in one curve alone. An
    // import that took the intact curves and skipped the bad one would therefore show up as a
    // change.
    plist::Dict shortCurve;
    camera::lutSetup::ResetRegister(shortCurve, 0, true);
    shortCurve["camera_0_R"].array()->resize(10);
    plist::Dict noValue;
    camera::lutSetup::ResetRegister(noValue, 0, true);
    (*noValue["camera_0_G"].array())[5] = plist::Dict{{"marker", true}};
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const std::filesystem::path&)> write;
    };
    const Case cases[] = {
        {"not a property list", "text.plist", [](const auto& p) { std::ofstream(p) << "not a list"; }},
        {"a curve of ten points", "short.plist", [&](const auto& p) { plist::writeFile(p, shortCurve); }},
        {"a point without its value", "novalue.plist", [&](const auto& p) { plist::writeFile(p, noValue); }},
        {"no curves at all", "empty.plist",
         [](const auto& p) {
             // The file is a readable property list, so it has to be refused for its content, not
             // for its format.
             plist::writeFile(p, plist::Dict{{"channel_0", "R"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the single alert expected below belongs to this import.
        alerts.clear();
        const auto path = root.path() / c.file;
        c.write(path);
        editor.openPanelDidEnd(path);
        EXPECT_EQ(editor.gammaDataDict(), before);
        EXPECT_EQ(alerts.size(), 1u);
    }
    // Whole curves are taken.
    plist::Dict whole;
    // The 77 sets one point apart from the reset curve, so an import that was silently dropped
    // would not compare equal.
    camera::lutSetup::ResetRegister(whole, 0, true);
    (*(*whole["camera_0_B"].array())[7].dict())["registerValue"] = 77;
    ASSERT_TRUE(plist::writeFile(root.path() / "whole.plist", whole));
    alerts.clear();
    editor.openPanelDidEnd(root.path() / "whole.plist");
    EXPECT_EQ(editor.gammaDataDict(), whole);
    EXPECT_TRUE(alerts.empty());
}

} // namespace
} // namespace q7n::test
