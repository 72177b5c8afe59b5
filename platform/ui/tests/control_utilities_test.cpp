// Controls by ID and by item number on the dialog-item model, lengths in the user's unit, the
// files the utilities choose and write, and the window chores.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/units.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Builds a length-prefixed string: the size goes into byte 0 and the characters follow, so "Next"
// becomes 4, N, e, x, t. The size is cast to one byte, so text beyond 255 characters would get a
// wrapped length. The pointer from the dereference belongs to the object; a temporary used as a
// call argument lives until that call returns.
struct UtilityText {
    explicit UtilityText(const std::string& s) : bytes(1, static_cast<unsigned char>(s.size())) {
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    const unsigned char* operator*() const { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

// Gives each test a window of its own and millimetres as the user's unit. Tests that need inches
// assign gScaleType themselves.
class ControlUtilities : public ::testing::Test {
protected:
    // Rect runs top, left, bottom, right, so this window is 300 high and 400 wide. The size limits
    // in WindowChores are derived from these numbers.
    ControlUtilities() : window(q7n::ui::newWindow(Rect{100, 100, 400, 500})) {}
    ~ControlUtilities() override {
        // The chores can still hold a drawer or a posted close that refers to this window, so they
        // are reset while it exists.
        q7n::ui::resetWindowChores();
        q7n::ui::disposeWindow(window);
    }

    // The signature is set to the control's kind because the lookup by item number pairs that
    // number with the kinds of the table. A control with another signature has to be built by
    // hand, as the field with "Q7Nx" below.
    ControlRef control(OSType kind, SInt32 item, const std::string& text = {}) {
        ControlRef c = q7n::ui::newControl(window, kind, Rect{10, 10, 30, 110});
        c->idSignature = kind;
        c->idNumber = item;
        c->text = text;
        return c;
    }
    // The buffer has room for the 255 characters a text can hold and the terminator.
    std::string text(short item) {
        char buf[256];
        CarbonGetItemStr(window, item, buf);
        return buf;
    }

    q7n::test::ScopedValue<SInt16> scale{gScaleType, kScaleMillimetre};
    WindowRef window;
};

// An item number alone can fit several controls. The order of controlKinds decides which one is
// found, not the order in which the controls were made.
TEST_F(ControlUtilities, ItemNumbersFindTheEarliestKindOfTheTable) {
    // The count covers 21 kinds and the zero that closes the table. Adding a kind means changing
    // these numbers, and its position changes which control wins when numbers are shared.
    ASSERT_EQ(std::size(controlKinds), 22u);
    EXPECT_EQ(controlKinds[0], FOUR_CHAR_CODE("push"));
    EXPECT_EQ(controlKinds[20], FOUR_CHAR_CODE("grpb"));
    EXPECT_EQ(controlKinds[21], 0u);

    // An edit field made first still loses to the static text of the same number.
    control(kControlKindEditText, 4, "typed");
    ControlRef label = control(kControlKindStaticText, 4, "label");
    EXPECT_EQ(GetWindowControlByItemID(window, 4), label);
    CarbonSetItemStr(window, 4, "changed");
    EXPECT_EQ(label->text, "changed");
    // The full ID still reaches the edit field, and its text is untouched: the setter above wrote
    // to the first match and stopped there.
    EXPECT_EQ(getControlByID(window, kControlKindEditText, 4)->text, "typed");

    // This kind stands last before the closing zero, so finding it shows that the search runs
    // through to the end of the table.
    ControlRef divider = control(FOUR_CHAR_CODE("grpb"), 9);
    EXPECT_EQ(GetWindowControlByItemID(window, 9), divider);
    // Kinds outside the table, numbers not there and no window find nothing, harmlessly.
    control(FOUR_CHAR_CODE("xxxx"), 12);
    EXPECT_EQ(GetWindowControlByItemID(window, 12), nullptr);
    EXPECT_EQ(GetWindowControlByItemID(nullptr, 4), nullptr);
    EXPECT_EQ(CarbonGetItemNum(window, 77), 0);
    // The old content makes the failure visible: a getter that returned early without clearing the
    // buffer would leave "old" behind.
    char buf[256] = "old";
    CarbonGetItemStr(window, 77, buf);
    EXPECT_STREQ(buf, "");
    // The same idea for the rectangle. Its right edge starts at 4 and must come back as 0, while
    // the returned pointer is the caller's own.
    Rect r{1, 2, 3, 4};
    EXPECT_EQ(CarbonGetDPItemRect(window, 77, &r), &r);
    EXPECT_EQ(r.right, 0);
    // Setters report nothing, so these two calls pass simply by returning when there is no window.
    CarbonSetItemStr(nullptr, 4, "x");
    setItemStr(nullptr, 1, 2, "x");
}

// The Carbon calls take an item number and search the table of kinds; the others take a signature
// and a number and go straight to one control. Both work on the same fields of the model.
TEST_F(ControlUtilities, ValuesTextsAndStatesByIdAndByItem) {
    ControlRef box = control(kControlKindCheckBox, 3);
    CarbonFlipCheckBox(window, 3);
    EXPECT_EQ(CarbonGetHiliteCheckBox(window, 3), 1);
    CarbonFlipCheckBox(window, 3);
    EXPECT_EQ(box->value, 0);
    // 0x1FF is 511, and keeping the low byte gives 255. The plain value getter below does not cut
    // the value this way, so -2 comes back whole.
    box->value = 0x1FF;
    EXPECT_EQ(CarbonGetHiliteCheckBox(window, 3), 0xFF); // the low byte
    CarbonSetControlValue(window, 3, -2);
    EXPECT_EQ(CarbonGetControlValue(window, 3), -2);

    CarbonActiveControl(window, 3, 0);
    EXPECT_EQ(CarbonIsDpControlActive(window, 3), 0);
    CarbonActiveControl(window, 3, 1);
    EXPECT_EQ(CarbonIsDpControlActive(window, 3), 1);
    CarbonHideDialogItem(window, 3);
    EXPECT_FALSE(box->visible);
    CarbonShowDialogItem(window, 3);
    EXPECT_TRUE(box->visible);

    const UInt32 sig = FOUR_CHAR_CODE("Q7Nx");
    // Made directly rather than through the helper, since its signature must differ from its kind
    // for the calls by signature to be tested.
    ControlRef field = q7n::ui::newControl(window, kControlKindEditText, Rect{});
    field->idSignature = sig;
    field->idNumber = 5;
    setItemNum(window, sig, 5, -42);
    EXPECT_EQ(field->text, "-42");
    // Real numbers are written with two decimals. Reading "2.50" back as an integer drops the
    // fraction and gives 2.
    setItemfNum(window, sig, 5, 2.5f);
    EXPECT_EQ(field->text, "2.50");
    EXPECT_EQ(getItemNum(window, sig, 5), 2);
    // 300 characters are cut to 255 on the way, so the buffer of 300 has room for the text and its
    // terminator.
    setItemStr(window, sig, 5, std::string(300, 'z').c_str());
    char buf[300];
    getItemStr(window, sig, 5, buf);
    EXPECT_EQ(std::strlen(buf), 255u);
    const ControlID id{sig, 5};
    EXPECT_EQ(getControlByID(window, &id), field);
    // Flipping works on the control's value whatever its kind: this edit field starts at 0 and
    // becomes 1.
    flipCheckBox(window, sig, 5);
    EXPECT_EQ(getHiliteCheckBox(window, sig, 5), 1);

    // Icon ids change only on buttons showing a resource of a kind that has one.
    ControlRef bevel = q7n::ui::newControl(window, kControlKindBevelButton, Rect{});
    bevel->idSignature = sig;
    bevel->idNumber = 6;
    // With an icon suite as content the setter leaves 300 in place and the getter answers 0,
    // although the control does hold a number.
    bevel->contentType = kControlContentIconSuiteRes;
    bevel->iconNumber = 300;
    SetIconButtonIcon(window, sig, 6, 400);
    EXPECT_EQ(bevel->iconNumber, 300);
    EXPECT_EQ(GetIconButtonIcon(window, sig, 6), 0);
    bevel->contentType = kControlContentCIconRes;
    SetIconButtonIcon(window, sig, 6, 400);
    EXPECT_EQ(GetIconButtonIcon(window, sig, 6), 400);
    const RGBColor red{0xFFFF, 0, 0};
    // Setting a colour turns the content into a picture handle, so the button no longer shows the
    // icon resource set above.
    SetIconButtonColor(window, sig, 6, &red);
    EXPECT_EQ(bevel->contentType, kControlContentPictHandle);
    ASSERT_NE(bevel->picture, nullptr);
    SetIconButtonColor(window, sig, 6, &red); // the old swatch is disposed, not leaked
    EXPECT_NE(bevel->picture, nullptr);
}

// Reading a length does three things: it removes characters that do not belong to a number, writes
// the cleaned text back and converts it to units of a hundredth of a millimetre.
TEST_F(ControlUtilities, TypedLengthsAreCleanedAndReadInTheUsersUnit) {
    control(kControlKindEditText, 2);
    struct Case {
        SInt16 scale;
        const char* typed;
        const char* field; // after reading
        SInt32 units;
    };
    // A comma is removed, not taken as a decimal point: "12,5 mm" becomes "125", and 125 mm * 100
    // is 12500 units. One inch is 25.4 mm, hence 2540. An empty field reads as 0 and stays empty.
    const Case cases[] = {
        {kScaleMillimetre, "12,5 mm", "125", 12'500},
        {kScaleMillimetre, "1.5", "1.5", 150},
        {kScaleMillimetre, "", "", 0},
        {kScaleMillimetre, "-0.25", "-0.25", -25},
        {kScaleInch, "1 in", "1", 2540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        gScaleType = c.scale;
        CarbonSetItemStr(window, 2, c.typed);
        // The read has to come before the text check, because it is the read that rewrites the
        // field.
        EXPECT_EQ(CarbonGetItemRobLong(window, 2), c.units);
        EXPECT_EQ(text(2), c.field);
    }

    struct Shown {
        SInt16 scale;
        SInt32 units;
        const char* text;
    };
    // The way back divides by the units of the current scale and leaves out trailing zeros: 12345
    // / 100 shows as "123.45", 10000 / 100 as "100" and 2540 / 2540 as "1".
    for (const Shown& s : {Shown{kScaleMillimetre, 12345, "123.45"}, Shown{kScaleMillimetre, 10000, "100"},
                           Shown{kScaleInch, 2540, "1"}}) {
        gScaleType = s.scale;
        CarbonSetItemRobLong(window, 2, s.units);
        EXPECT_EQ(text(2), s.text);
    }
}

// With a minimum of 5 above a maximum of 3 no number fits both. Applying the maximum last settles
// it: 0 is raised to 5 and then cut to 3, 9 is cut to 3, and an empty field counts as 0.
TEST_F(ControlUtilities, DialogLimitsLetTheMaximumWinWhenTheyCross) {
    DialogRef dialog = q7n::ui::newDialog(Rect{0, 0, 100, 200});
    const short edit = q7n::ui::addItem(dialog, kEditTextDialogItem, Rect{}, "", kControlKindEditText);
    for (const char* typed : {"0", "4", "9", ""}) {
        SCOPED_TRACE(typed);
        setItemStr(dialog, edit, typed);
        EXPECT_EQ(getItemLimitNum(dialog, edit, 5, 3), 3);
        char buf[256];
        getItemStr(dialog, edit, buf);
        EXPECT_STREQ(buf, "3");
    }
    q7n::ui::disposeDialog(dialog);
}

TEST_F(ControlUtilities, AnEditTextControlIsMadeOnTheModel) {
    ControlFontStyleRec style{};
    style.size = 13;
    const Rect bounds{5, 5, 25, 105};
    ControlRef made = nullptr;
    // The headless model reads the string reference as a plain C string, which is why a literal
    // can be cast here and "abc" arrives as the text.
    EXPECT_EQ(QDCreateEditTextControl(window, &bounds, reinterpret_cast<CFStringRef>("abc"), false, true,
                                      &style, &made),
              noErr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kControlKindEditText);
    EXPECT_EQ(made->text, "abc");
    EXPECT_EQ(made->style.size, 13);
    EXPECT_EQ(made->bounds.right, 105);
    // A non-null start value, which is not dereferenced, proves that the failing call itself
    // clears the result.
    made = reinterpret_cast<ControlRef>(1);
    EXPECT_EQ(QDCreateEditTextControl(nullptr, &bounds, nullptr, false, true, nullptr, &made), paramErr);
    EXPECT_EQ(made, nullptr);
}

// Adds a temporary folder and a destination chooser under the test's control. The members are
// constructed before the constructor body runs, so the hook scope is already in place when the
// chooser is installed.
class UtilityFiles : public ControlUtilities {
protected:
    UtilityFiles() {
        auto& u = q7n::hooks::Hooks<q7n::ui::UtilityHooks>::get();
        // Records each suggested name, then answers with the chosen path. An empty destination
        // plays the user cancelling, which is the state every test starts in.
        u.chooseDestination = [this](const std::string& name) -> std::optional<fs::path> {
            asked.push_back(name);
            if (!destination) return std::nullopt;
            return *destination;
        };
    }

    q7n::test::TempRoot root;
    q7n::hooks::Hooks<q7n::ui::UtilityHooks>::Scoped scope;
    std::optional<fs::path> destination;
    std::vector<std::string> asked;
};

TEST_F(UtilityFiles, APictureFileIsAZeroHeaderThenThePicture) {
    const Rect frame{0, 0, 8, 8};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    // The current port is saved because drawing needs the offscreen one. It is put back before the
    // world is disposed, so that the current port does not point into freed memory.
    GetGWorld(&port, &device);
    SetGWorld(world, nullptr);
    // Drawing between opening and closing is recorded into the picture, so the paint call has to
    // stand inside this pair.
    PicHandle picture = OpenPicture(&frame);
    PaintRect(&frame);
    ClosePicture();
    SetGWorld(port, device);
    DisposeGWorld(world);
    ASSERT_NE(picture, nullptr);
    // Taken after closing, when the recording is complete. The file must be exactly this long plus
    // the 512 header bytes.
    const auto size = std::size_t(GetHandleSize(reinterpret_cast<Handle>(picture)));

    // Cancelled: 0 and nothing written.
    EXPECT_EQ(
        PutPictureFile(picture, *UtilityText("shot.pict"), FOUR_CHAR_CODE("PICT"), FOUR_CHAR_CODE("Q7N ")),
        noErr);
    EXPECT_EQ(asked, (std::vector<std::string>{"shot.pict"}));

    destination = root.path() / "shot.pict";
    {
        // The inner block closes the stream, so the old content is on disk before the picture is
        // written over it.
        std::ofstream old(*destination);
        old << std::string(4000, 'o'); // an older, longer file is replaced, not overwritten in part
    }
    EXPECT_EQ(
        PutPictureFile(picture, *UtilityText("shot.pict"), FOUR_CHAR_CODE("PICT"), FOUR_CHAR_CODE("Q7N ")),
        noErr);
    std::ifstream in(*destination, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 512 + size);
    EXPECT_EQ(bytes.substr(0, 512), std::string(512, '\0'));
    // The picture is still needed here for comparison, so writing it must not dispose it; the test
    // frees it afterwards.
    EXPECT_EQ(std::memcmp(bytes.data() + 512, *reinterpret_cast<Handle>(picture), size), 0);
    KillPicture(picture);

    // The path and the Finder codes come back.
    FSSpec spec{};
    ASSERT_EQ(q7n::fm::makeSpec(*destination, &spec), noErr);
    char path[1024];
    OSType type = 0, creator = 0;
    ASSERT_EQ(GetFullPath(&spec, path, &type, &creator), noErr);
    EXPECT_EQ(fs::path(path), *destination);
    FInfo info{};
    // The codes are compared only if the file information can be read and holds a type, so the
    // test also passes on a volume that does not keep them.
    if (FSpGetFInfo(&spec, &info) == noErr && info.fdType != 0) {
        EXPECT_EQ(type, FOUR_CHAR_CODE("PICT"));
        EXPECT_EQ(creator, FOUR_CHAR_CODE("Q7N "));
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), "shot.pict");
}

// A zeroed spec has a name of length 0. Both path calls report file not found and clear their
// outputs, which start with stale values to show it.
TEST_F(UtilityFiles, AnEmptyNameHasNoPath) {
    FSSpec spec{};
    char path[1024] = "stale";
    OSType type = 1, creator = 1;
    EXPECT_EQ(GetFullPath(&spec, path, &type, &creator), fnfErr);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(creator, 0u);
    char other[16] = "stale";
    EXPECT_EQ(FSSpecToFullPath(&spec, other, sizeof other), fnfErr);
    EXPECT_STREQ(other, "");
    // Without a toolkit no file is chosen.
    q7n::hooks::Hooks<q7n::ui::UtilityHooks>::set({});
    EXPECT_FALSE(GetFile(&spec));
    EXPECT_FALSE(GetFolder(&spec));
}

TEST_F(ControlUtilities, WindowChores) {
    EXPECT_EQ(GetDockOrientation(), 3);

    // No drawer without a parent, and none made.
    EXPECT_EQ(displayDrawerWindow(nullptr, "drawer"), 1);
    EXPECT_EQ(q7n::ui::drawerWindow(), nullptr);
    EXPECT_EQ(displayDrawerWindow(window, "drawer"), 0);
    WindowRef drawer = q7n::ui::drawerWindow();
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(drawer->drawerOpen);
    // A parent is needed only to make the drawer. Once it exists the call toggles it, so null is
    // accepted here and closes what the previous call opened.
    EXPECT_EQ(displayDrawerWindow(nullptr, "drawer"), 0); // toggles the one drawer
    EXPECT_FALSE(drawer->drawerOpen);
    EXPECT_EQ(q7n::ui::drawerWindow(), drawer);

    // The minimum is the current content size: 500 - 100 = 400 wide and 400 - 100 = 300 high.
    setThisWindowMinLimits(window);
    EXPECT_EQ(window->minSize.h, 400);
    EXPECT_EQ(window->minSize.v, 300);
    // The width limit is the current 400 plus 50. For the height the test asks only for a positive
    // limit.
    setThisWindowMaxLimits(window, 50, 0);
    EXPECT_EQ(window->maxSize.h, 450);
    EXPECT_GT(window->maxSize.v, 0);

    EXPECT_EQ(createToolBar(window), noErr);
    EXPECT_TRUE(window->hasToolbar);
    EXPECT_EQ(createToolBar(nullptr), 1);

    // A close posted for a window disposed meanwhile names nothing.
    WindowRef other = q7n::ui::newWindow(Rect{0, 0, 10, 10});
    // This close is posted first, so without its removal on disposal the first take would return a
    // dangling window. The second take returns null because taking a close also removes it.
    EXPECT_EQ(sendCloseWindow(other), noErr);
    EXPECT_EQ(sendCloseWindow(window), noErr);
    q7n::ui::disposeWindow(other);
    EXPECT_EQ(q7n::ui::takePostedClose(), window);
    EXPECT_EQ(q7n::ui::takePostedClose(), nullptr);

    // Speech goes to the service at the volume's level; silent and harmless without one.
    speakString(*UtilityText("Board done"), 50, 0);
    // Declared before the hook scope so that it is destroyed after it: the speaking hook writes
    // into this list by reference.
    std::vector<std::string> spoken;
    q7n::hooks::Hooks<q7n::ui::UtilityHooks>::Scoped scope;
    q7n::hooks::Hooks<q7n::ui::UtilityHooks>::get().speak = [&](const std::string& t, int level,
                                                                int timeout) {
        spoken.push_back(t + " " + std::to_string(level) + " " + std::to_string(timeout));
    };
    speakString(*UtilityText("Board done"), 50, 0);
    speakString(*UtilityText("Next"), 100, 5);
    // Volume is a percentage of 256, so 50 gives 128 and 100 gives 256. A timeout of 0 becomes 30,
    // while 5 is passed on unchanged.
    EXPECT_EQ(spoken, (std::vector<std::string>{"Board done 128 30", "Next 256 5"}));
}

} // namespace
