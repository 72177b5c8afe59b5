// The variation menu, its actions, the current variation's name and the name sheet, offscreen.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "files/panels/tests/variation_fixture.h"
#include "files/panels/variation_name_sheet.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/pack_hooks.h"
#include "platform/cocoa/notification_center.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using files::VariationMenuItem;

// Each call of menu() builds the menu anew from the current globals, so a test changes a selection
// or a setting and simply asks again.
class VariationMenuTest : public VariationTest {
protected:
    std::vector<VariationMenuItem> menu() {
        std::vector<VariationMenuItem> m;
        // The items come back through the vector; the function's own result goes to built, which
        // therefore belongs to the latest menu() call.
        built = files::UpdateModelVariationMenu(m);
        return m;
    }
    static std::vector<std::string> texts(const std::vector<VariationMenuItem>& m) {
        std::vector<std::string> v;
        for (const auto& i : m) v.push_back(i.text);
        return v;
    }
    bool built = false;
};

TEST_F(VariationMenuTest, WithoutVariationsOnlyTheEditorItem) {
    object();
    EXPECT_EQ(texts(menu()), std::vector<std::string>{"Open Model Variation Editor"});
    EXPECT_TRUE(built);
}

// V10 is made before V2 and would also sort first character by character; the expected order shows
// that the listing compares the digits as numbers, 2 before 10.
TEST_F(VariationMenuTest, ItemsFollowTheListingAndTheCurrentVariation) {
    OBJ** a = object();
    variation("V10");
    const std::string v2 = variation("V2");
    auto m = menu();
    ASSERT_EQ(texts(m), (std::vector<std::string>{"Open Model Variation Editor", "Set Model Variation", "-",
                                                  "V2", "V10"}));
    // Indexes in m: 0 is the editor item, 1 the set item, 2 the separator, 3 is V2 and 4 is V10.
    EXPECT_TRUE(m[1].commandKeyY);
    EXPECT_FALSE(m[1].enabled) << "no selection, no current variation";
    EXPECT_FALSE(m[3].checked);

    gSelObj = a;
    EXPECT_FALSE(menu()[1].enabled) << "a selection but no current variation";
    // The set item needs a selected object and a current variation together; the checks before and
    // after this point each take one of the two away.
    files::ModelVariation::defaultObject().setVariationPath(v2);
    m = menu();
    EXPECT_TRUE(m[1].enabled);
    EXPECT_TRUE(m[3].checked);
    EXPECT_FALSE(m[4].checked);

    gSelObj = nullptr;
    EXPECT_FALSE(menu()[1].enabled) << "a current variation but no selection";
}

TEST_F(VariationMenuTest, ResetClearsTheFlagOfEverySelectedObject) {
    OBJ** a = object();
    OBJ** b = object(Rect{50, 50, 60, 60});
    files::ModelVariation::defaultObject().setVariationPath(variation("V1"));
    // Both objects carry the selected flag while gSelObj names just the first, so the reset has to
    // go by the flags to reach b.
    for (OBJ** o : {a, b}) {
        (**o).flags |= kObjFlagSelected;
        files::setVariationFlag(o, true);
    }
    gSelObj = a;
    const auto m = menu();
    ASSERT_EQ(m[1].text, "Reset Model Variation");
    // Item numbers count from 1, so 2 is m[1], the reset item.
    files::ModelVatiationAction(m, 2);
    EXPECT_FALSE(files::isVariationObj(a));
    EXPECT_FALSE(files::isVariationObj(b));
    // The title is chosen from the flag of the selected object, so clearing the flag turns it back
    // to "Set".
    EXPECT_EQ(menu()[1].text, "Set Model Variation");
}

TEST_F(VariationMenuTest, MenuStaysEmptyWhereVariationsAreNotOffered) {
    object();
    variation("V1");
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // Each entry breaks one condition. The two object cases add their object beside a normal one,
    // so a single unsuitable object is enough to empty the menu. Rect runs top, left, bottom,
    // right: {10, 10, 10, 40} is 30 wide and 0 high.
    const Case cases[] = {
        {"an untitled program", [] { gFs.name[0] = 0; }},
        {"programs kept in memory", [] { prefs::write<SInt32>(kPrefProgramsInMemory, 1); }},
        {"pack editing", [] { gMainMode = 3; }},
        {"an unplaced object", [this] { (**object()).flags |= kObjFlagPlacementPoint; }},
        {"an object without a rectangle",
         [this] {
             object(Rect{10, 10, 10, 40});
         }},
    };
    // The hooks and the main mode go back by scope; the program's file record and the preference
    // are put back by hand. The object list is then cleared and given one plain object, so that no
    // case fails because of the one before it.
    for (const Case& c : cases) {
        const FSSpec program = gFs;
        hooks::Hooks<files::VariationShellHooks>::Scoped scope;
        ScopedValue<SInt32> mainMode{gMainMode, 0};
        c.make();
        EXPECT_TRUE(menu().empty()) << c.what;
        EXPECT_FALSE(built) << c.what;
        gFs = program;
        prefs::write<SInt32>(kPrefProgramsInMemory, 0);
        SideScope side(kSideA);
        clearObjHiSpeed();
        object();
    }
}

TEST_F(VariationMenuTest, ItemsOpenTheEditorOrTheirVariation) {
    object();
    const std::string v1 = variation("V1");
    int editorRuns = 0;
    std::vector<std::string> opened;
    auto& shell = hooks::Hooks<files::VariationShellHooks>::get();
    shell.openEditor = [&] { ++editorRuns; };
    shell.openFile = [&](const FSSpec& f) { opened.push_back(q7n::fm::pathOf(f)->string()); };
    const auto m = menu();
    files::ModelVatiationAction(m, 1);
    EXPECT_EQ(editorRuns, 1);
    // The separator counts as an item: editor 1, set 2, separator 3, so V1 is number 4.
    files::ModelVatiationAction(m, 4);
    EXPECT_EQ(opened, std::vector<std::string>{v1});
    // A variation whose folder went away since the menu was built opens nothing.
    std::filesystem::remove_all(folder());
    files::ModelVatiationAction(m, 4);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(VariationMenuTest, VariationNameByKindAndBufferSize) {
    setProgram("P234567");
    files::ModelVariation::defaultObject().setVariationPath(variation("V23456789012"));
    char buffer[64];
    // The file name, 20 bytes, by every kind that names it.
    for (std::uint32_t kind : {0u, 1u, 2u})
        EXPECT_STREQ(files::getVariationName(buffer, sizeof buffer, kind), "P234567_V23456789012") << kind;
    // A kind that names nothing still writes the terminating zero, so the text of the earlier call
    // does not remain in the buffer.
    EXPECT_STREQ(files::getVariationName(buffer, sizeof buffer, 3), "");
    // A name that does not fit is left out whole.
    EXPECT_STREQ(files::getVariationName(buffer, 10, 0), "");
    // The name has 7 + 1 + 12 = 20 bytes and needs one more for the terminating zero: 20 is one
    // short, 21 is just enough.
    EXPECT_STREQ(files::getVariationName(buffer, 20, 0), "");
    EXPECT_STREQ(files::getVariationName(buffer, 21, 0), "P234567_V23456789012");
    char untouched[4] = "abc";
    // With size 0 there is no room even for a terminating zero, so the buffer is returned as it
    // was.
    EXPECT_EQ(files::getVariationName(untouched, 0, 0), untouched);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(files::getVariationName(nullptr, 10, 0), nullptr);
    // Without a current variation the result is an empty string, not a null pointer.
    files::closeVariationFile();
    EXPECT_STREQ(files::getVariationName(buffer, sizeof buffer, 0), "");
}

// The sheet's OK button for a text typed into its field.
class NameSheetTest : public VariationTest {
protected:
    // setText signals the change before it returns, so the button's state can be read directly
    // afterwards.
    bool okFor(files::ModelVariationInputName& sheet, const std::string& name) {
        sheet.textField()->setText(QString::fromStdString(name));
        return sheet.okButton()->isEnabled();
    }
};

TEST_F(NameSheetTest, NameMustFitBeNewAndNotEmpty) {
    setProgram("P234567890123456789X"); // 20 bytes: 20 + "_" + 27 = 48
    variation("Taken");
    QWidget window;
    // The window owns its sheets.
    auto& sheet = *new files::ModelVariationInputName(&window);
    EXPECT_FALSE(sheet.showAlertWithSheet(&window));
    EXPECT_FALSE(sheet.okButton()->isEnabled()) << "an empty name";
    EXPECT_TRUE(okFor(sheet, std::string(27, 'n')));
    // One byte more makes 20 + 1 + 28 = 49, over the limit of 48.
    EXPECT_FALSE(okFor(sheet, std::string(28, 'n')));
    EXPECT_FALSE(okFor(sheet, "Taken")) << "a variation of the program";
    EXPECT_TRUE(okFor(sheet, "taken")) << "names compare exactly";
    EXPECT_FALSE(okFor(sheet, "a/b")) << "a name that cannot be a file name";
    sheet.reject();

    // The editor's names count instead of the listing, a removed variation's too.
    auto& editorSheet = *new files::ModelVariationInputName(&window);
    editorSheet.setVariationArray(std::vector<std::string>{"Removed"});
    editorSheet.showAlertWithSheet(&window);
    EXPECT_FALSE(okFor(editorSheet, "Removed"));
    // "Taken" exists as a variation of the program, yet it passes here because the given array
    // replaces the listing.
    EXPECT_TRUE(okFor(editorSheet, "Taken"));
    editorSheet.reject();
}

// An untitled program is counted as 31 bytes: 31 + 1 + 16 = 48 still fits, 17 makes 49.
TEST_F(NameSheetTest, UntitledProgramCountsThirtyOneBytes) {
    gFs.name[0] = 0;
    EXPECT_TRUE(files::variationNameAcceptable(std::string(16, 'n'), files::currentProgramNameBytes(), {}));
    EXPECT_FALSE(files::variationNameAcceptable(std::string(17, 'n'), files::currentProgramNameBytes(), {}));
}

TEST_F(NameSheetTest, OnlyOKPostsTheName) {
    std::vector<std::string> posted;
    auto& center = cocoa::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(ModelVariationNameNotification, [&](const plist::Value& info) {
        posted.push_back(files::variationNameOf(info));
    });
    QWidget window;
    // Cancel goes first and OK second with the same text; exactly one posted name at the end shows
    // that cancelling posts nothing.
    for (bool ok : {false, true}) {
        auto& sheet = *new files::ModelVariationInputName(&window);
        sheet.showAlertWithSheet(&window);
        sheet.textField()->setText(QStringLiteral("New"));
        if (ok)
            sheet.okButton()->click();
        else
            sheet.cancelButton()->click();
    }
    // The observer writes to the local vector by reference, so it has to be removed before the
    // test returns.
    center.removeObserver(token);
    EXPECT_EQ(posted, std::vector<std::string>{"New"});
}

} // namespace
} // namespace q7n::test
