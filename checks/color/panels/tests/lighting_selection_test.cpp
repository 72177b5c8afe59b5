// The lighting selection sheet, headless: what it offers, what it posts through the notification
// centre, its pictures of the object under each lighting, the display names of lighting kinds and
// the OCR setting editor's opening of the sheet.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/color/panels/color_panels_registration.h"
#include "checks/color/panels/lighting_selection.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/notification_center.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/qt_images.h"

namespace q7n::test {
namespace {

using color::LightingSelection;

// A Rect's fields run top, left, bottom, right: the board is 160 wide and 120 high, and kObject
// below covers columns 60 to 99 and rows 40 to 79.
constexpr Rect kBoard{0, 0, 120, 160};
constexpr Rect kObject{40, 60, 80, 100}; // 40 x 40, its middle row on the board's middle row

// The camera frame and board world of a machine without DOAL lighting: the camera frame is white
// above row 60 and black below, with the column number in the blue channel, so that a picture
// tells where it was cut and how it was turned. Every notification posted is kept.
class LightingSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TransformerNamesTableKindsCustomSetsAndTheRest overwrites the configuration, which is
        // global, so the whole of it is kept here and copied back in TearDown.
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        NewGWorld(&frame, 32, &kBoard, nullptr, nullptr, 0);
        NewGWorld(&board, 32, &kBoard, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(frame);
        auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        for (int y = 0; y < kBoard.bottom; ++y)
            for (int x = 0; x < kBoard.right; ++x) {
                // Rows are stepped by rowBytes, since a row in a GWorld may be longer than its
                // width times 4. The bytes of a pixel run alpha, red, green, blue. The largest
                // column number is 159, so it fits the blue byte.
                std::uint8_t* p = base + y * rowBytes + x * 4;
                const std::uint8_t level = y < 60 ? 255 : 0;
                p[0] = 0xFF, p[1] = level, p[2] = level, p[3] = std::uint8_t(x);
            }
        // The two overrides need worlds that already exist, and they must end before those worlds
        // are disposed. Held in optionals, they can start here and be reset at a chosen point in
        // TearDown.
        vd.emplace(gVDWorld, frame);
        world.emplace(gWorld, board);
        token = cocoa::NotificationCenter::defaultCenter().addObserver(
            EndOfLightingSelectionNotification, [this](const plist::Value& info) { posted.push_back(info); });
        sheet = LightingSelection::defaultObject();
        ASSERT_NE(sheet, nullptr);
    }
    // The order matters. The observer goes first, as its lambda holds this fixture. The sheet is
    // closed while its parent window, a member, still exists. The globals are then released from
    // the two worlds before these are disposed.
    void TearDown() override {
        cocoa::NotificationCenter::defaultCenter().removeObserver(token);
        // A test that stops at a failed ASSERT can leave the sheet open for the next one. The null
        // check covers a SetUp that ended at its own ASSERT_NE, after which TearDown still runs.
        if (sheet && sheet->isOpen()) sheet->myAction(color::kLightingSelectionCancel);
        vd.reset();
        world.reset();
        DisposeGWorld(frame);
        DisposeGWorld(board);
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
    }

    // Gives null when the tag finds no push button. The tests click the result unchecked, so the
    // tag must be that of a button in the sheet's window.
    QPushButton* button(SInt32 tag) {
        return qobject_cast<QPushButton*>(sheet->searchTagID(sheet->window(), tag));
    }
    std::vector<int> offeredKinds() const {
        std::vector<int> kinds;
        for (const auto& e : sheet->imageController().content) kinds.push_back(e.kindOfWorld);
        return kinds;
    }
    // Gives -1 for no selection, because 0 is a real kind, None.
    int selectedKind() const {
        const auto* e = sheet->imageController().selection();
        return e ? e->kindOfWorld : -1;
    }
    // selectEntry takes a position in the list, not a kind, and the two differ with the list
    // offered: kind 4 is at position 3 without None and at position 4 with it. A kind that is not
    // offered leaves the selection as it was.
    void selectKind(int kind) {
        const auto& content = sheet->imageController().content;
        for (std::size_t i = 0; i < content.size(); ++i)
            if (content[i].kindOfWorld == kind) sheet->selectEntry(int(i));
    }

    // The application first: the parent window is a member.
    bool application = (ensureApplication(), true);
    GWorldPtr frame = nullptr, board = nullptr;
    // Keeps the result independent of the machine's own setting. The DOAL test switches this same
    // object to 1 instead of adding a second override.
    ScopedValue<SInt32> noDOAL{gHasDOAL, 0};
    std::optional<ScopedValue<GWorldPtr>> vd, world;
    std::array<SInt32, kMyConfigWords> savedConfig{};
    cocoa::NotificationCenter::Token token = 0;
    std::vector<plist::Value> posted;
    LightingSelection* sheet = nullptr;
    QWidget parent;
};

// Each row opens the sheet over a parent window, checks the list and the preselection, may select
// another kind, and ends the sheet by a button or the close box. Whichever way it ends, the sheet
// must be hidden and its list empty.
TEST_F(LightingSelectionTest, OKPostsTheKindAndContextCancelAndCloseBoxNothing) {
    struct Case {
        const char* what;
        int kind;
        bool wantNone;
        int select;    // -1: leave the preselection
        SInt32 ending; // 0: the close box
        std::vector<int> offered;
        int preselected;
        std::optional<int> postedKind;
    };
    const std::vector<int> withoutNone{1, 2, 3, 4, 5}, withNone{0, 1, 2, 3, 4, 5};
    const Case cases[] = {
        {"another kind chosen", 3, false, 4, color::kLightingSelectionOK, withoutNone, 3, 4},
        {"the kind kept", 5, false, -1, color::kLightingSelectionOK, withoutNone, 5, 5},
        {"stored 0 without None preselects the main light", 0, false, -1, color::kLightingSelectionOK,
         withoutNone, 1, 1},
        {"None offered and chosen", 0, true, -1, color::kLightingSelectionOK, withNone, 0, 0},
        {"None offered, another kind chosen", 2, true, 0, color::kLightingSelectionOK, withNone, 2, 0},
        {"cancel", 2, false, 4, color::kLightingSelectionCancel, withoutNone, 2, std::nullopt},
        {"close box", 2, true, 4, 0, withNone, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        posted.clear();
        // Runs from 11 for the first row to 17 for the last, so a notification carrying the
        // context of an earlier row would not match.
        const int context = 11 + int(&c - cases);
        // With a parent window the call returns while the sheet is still open. Its result is
        // therefore the preselected kind; the kind finally chosen arrives in the notification.
        EXPECT_EQ(sheet->openEditor(c.kind, kObject, true, &parent, c.wantNone, 0, plist::Value(context)),
                  c.preselected);
        ASSERT_TRUE(sheet->isOpen());
        EXPECT_TRUE(sheet->window()->isVisible());
        EXPECT_EQ(offeredKinds(), c.offered);
        EXPECT_EQ(selectedKind(), c.preselected);
        if (c.select >= 0) selectKind(c.select);
        if (c.ending != 0)
            button(c.ending)->click();
        else
            EXPECT_TRUE(sheet->windowShouldClose());
        EXPECT_FALSE(sheet->isOpen());
        EXPECT_FALSE(sheet->window()->isVisible());
        EXPECT_TRUE(sheet->imageController().content.empty());
        if (!c.postedKind) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        // The whole dictionary is compared, so an additional key would fail as well as a wrong
        // value.
        EXPECT_EQ(posted[0],
                  plist::Value(plist::Dict{{"kindOfWorld", *c.postedKind}, {"contextInfo", context}}));
    }
}

TEST_F(LightingSelectionTest, OtherTagsDoNothingAndTheCallerMayReopenOnTheNotification) {
    // No context is given here, and the notification expected below accordingly has no contextInfo
    // key at all.
    sheet->openEditor(1, kObject, true, &parent);
    sheet->myAction(3);
    EXPECT_TRUE(sheet->isOpen());
    // An observer that opens the sheet again finds it free, and its new list stays.
    const auto again = cocoa::NotificationCenter::defaultCenter().addObserver(
        EndOfLightingSelectionNotification, [this](const plist::Value&) {
            // This runs inside the click on OK, while the notification is being delivered. The
            // sheet must have closed and emptied its list before posting; clearing afterwards
            // would wipe the list just made for kind 2.
            sheet->openEditor(2, kObject, true, &parent, false, 0, plist::Value(12));
        });
    button(color::kLightingSelectionOK)->click();
    // Without this the second OK would open the sheet once more.
    cocoa::NotificationCenter::defaultCenter().removeObserver(again);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], plist::Value(plist::Dict{{"kindOfWorld", 1}}));
    EXPECT_TRUE(sheet->isOpen());
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(selectedKind(), 2);
    button(color::kLightingSelectionOK)->click();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1], plist::Value(plist::Dict{{"kindOfWorld", 2}, {"contextInfo", 12}}));
}

TEST_F(LightingSelectionTest, WithoutAParentWindowItRunsModallyAndPostsNothing) {
    for (SInt32 ending : {color::kLightingSelectionOK, color::kLightingSelectionCancel}) {
        // openEditor does not return until the modal run ends, so the click has to be arranged
        // beforehand. The callback answers false until the window is visible, which asks for
        // another try, and true once it has clicked.
        whenReady(sheet->window(), [&] {
            if (!sheet->window()->isVisible()) return false;
            selectKind(4);
            button(ending)->click();
            return true;
        });
        // The result is 2 after either ending, although kind 4 was selected before the click: a
        // modal run does not hand back the choice.
        EXPECT_EQ(sheet->openEditor(2, kObject, true, nullptr), 2);
        EXPECT_FALSE(sheet->isOpen());
        EXPECT_FALSE(sheet->window()->isVisible());
    }
    EXPECT_TRUE(posted.empty());
}

// Whether a row of a picture lies wholly on one side of the edge.
bool rowIsUniform(const QImage& image, int y) {
    // Compares red alone. Blue holds the column number and changes along a row even where the row
    // lies on one side of the edge.
    for (int x = 1; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) != qRed(image.pixel(0, y))) return false;
    return true;
}

TEST_F(LightingSelectionTest, WithoutDOALEveryKindShowsTheSamePictureCutFromTheObjectRectangle) {
    sheet->makeLightingImageOf(kObject, true, 0);
    const auto& content = sheet->imageController().content;
    ASSERT_EQ(content.size(), 5u);
    const QImage first = ui::qImageOfNSImage(content[0].image);
    ASSERT_EQ(first.size(), QSize(40, 40));
    // Column 0 of the picture is column 60 of the frame; rows 0..19 lie above the edge.
    EXPECT_EQ(qBlue(first.pixel(0, 0)), 60);
    // Column 39 of the picture is 60 + 39 = 99 in the frame. Likewise row 19 is frame row 40 + 19
    // = 59, the last bright one, and row 20 is frame row 60, the first dark one.
    EXPECT_EQ(qBlue(first.pixel(39, 0)), 99);
    EXPECT_EQ(qRed(first.pixel(5, 19)), 255);
    EXPECT_EQ(qRed(first.pixel(5, 20)), 0);
    for (const auto& e : content) {
        SCOPED_TRACE(e.kindOfWorld);
        EXPECT_EQ(e.name, color::lightingKindName(e.kindOfWorld));
        EXPECT_EQ(ui::qImageOfNSImage(e.image), first);
    }
}

TEST_F(LightingSelectionTest, WithDOALEachKindShowsItsOwnWorldAndAMissingWorldNoPicture) {
    GWorldPtr grey = nullptr;
    NewGWorld(&grey, 32, &kBoard, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(grey);
    std::memset(GetPixBaseAddr(pm), 0x80, std::size_t(GetPixRowBytes(pm)) * std::size_t(kBoard.bottom));
    {
        noDOAL.set(1);
        // The array is indexed by kind, while the list without None starts at kind 1, so
        // content[0] shows world 1 and content[1] world 2. The overrides sit in a block of their
        // own so that they end before the grey world is disposed.
        ScopedValue main{gDOAL_Worlds[1], frame};
        ScopedValue mainDOAL{gDOAL_Worlds[2], grey};
        ScopedValue doal{gDOAL_Worlds[3], GWorldPtr(nullptr)};
        ScopedValue side{gDOAL_Worlds[4], GWorldPtr(nullptr)};
        ScopedValue sideDOAL{gDOAL_Worlds[5], GWorldPtr(nullptr)};
        sheet->makeLightingImageOf(kObject, true, 0);
        const auto& content = sheet->imageController().content;
        ASSERT_EQ(content.size(), 5u);
        EXPECT_EQ(qRed(ui::qImageOfNSImage(content[0].image).pixel(5, 5)), 255);
        EXPECT_EQ(qRed(ui::qImageOfNSImage(content[1].image).pixel(5, 5)), 0x80);
        // Kinds 3 to 5 have a null world: they stay in the list with their names but have no
        // image.
        for (std::size_t i = 2; i < content.size(); ++i) {
            EXPECT_EQ(content[i].image, nullptr) << content[i].kindOfWorld;
            EXPECT_FALSE(content[i].name.empty());
        }
    }
    DisposeGWorld(grey);
}

TEST_F(LightingSelectionTest, ATurnedObjectsPictureIsCutFromTheTurnedLightingImage) {
    sheet->makeLightingImageOf(kObject, true, 90);
    const QImage square = ui::qImageOfNSImage(sheet->imageController().content[0].image);
    sheet->makeLightingImageOf(kObject, true, 30);
    const QImage turned = ui::qImageOfNSImage(sheet->imageController().content[0].image);
    ASSERT_EQ(turned.size(), QSize(40, 40));
    // A multiple of 90 degrees is cut as it lies: the edge stays level.
    EXPECT_TRUE(rowIsUniform(square, 19) && rowIsUniform(square, 20));
    EXPECT_EQ(qRed(square.pixel(5, 19)), 255);
    EXPECT_EQ(qRed(square.pixel(5, 20)), 0);
    // At 30 degrees the edge through the object's centre runs aslant across the picture.
    EXPECT_FALSE(rowIsUniform(turned, 20));
    EXPECT_FALSE(rowIsUniform(turned, 19));
    // Columns 2 and 37 lie 17.5 pixels either side of the centre. At 30 degrees the edge has moved
    // 17.5 x tan 30, about 10 rows, by then: it crosses one column near row 10 and the other near
    // row 30. Row 12 is thus on different sides of it, whichever way the picture is turned.
    EXPECT_NE(qRed(turned.pixel(2, 12)), qRed(turned.pixel(37, 12)));
}

TEST_F(LightingSelectionTest, TransformerNamesTableKindsCustomSetsAndTheRest) {
    setStdConfig();
    // Sets are counted from 0 and their kinds from 101, so kind 103 is set 2 and kind 108 is set
    // 7.
    const std::size_t third = kConfigCustomSets + 2 * kConfigCustomSetSize + kConfigCustomNameOffset;
    std::memset(config::bytes() + third, 0, kConfigCustomNameSize);
    // Copies the 11 letters without a terminator; the zeros just written to the field end the
    // name.
    std::memcpy(config::bytes() + third, "Reflow blue", 11);
    // A name that fills its field without a terminator ends with the field.
    const std::size_t eighth = kConfigCustomSets + 7 * kConfigCustomSetSize + kConfigCustomNameOffset;
    std::memset(config::bytes() + eighth, 'n', kConfigCustomNameSize);
    struct Case {
        int kind;
        std::string name;
    };
    // Taken from kind -1 and checked against its literal text below, then expected for 6, 7 and
    // 100, which lie between the table and the custom sets. Kinds past the eighth set, such as 109
    // and 250, give "Custom 1" instead.
    const std::string chase = color::LightingStringTransformer().transformedValue(-1);
    const Case cases[] = {
        {0, color::lightingKindName(0)},
        {1, color::lightingKindName(1)},
        {5, color::lightingKindName(5)},
        {101, "Custom 1"},
        {102, "Custom 2"},
        {103, "Reflow blue"},
        {107, "Custom 7"},
        {108, std::string(kConfigCustomNameSize, 'n')},
        {109, "Custom 1"},
        {250, "Custom 1"},
        {6, chase},
        {7, chase},
        {100, chase},
    };
    EXPECT_EQ(chase, "Chase setting only");
    EXPECT_FALSE(color::LightingStringTransformer::allowsReverseTransformation());
    for (const Case& c : cases)
        EXPECT_EQ(color::LightingStringTransformer().transformedValue(c.kind), c.name) << c.kind;
    // The names of the table are the system's own texts for the keys.
    const std::vector<std::string> names = {color::lightingKindName(0), color::lightingKindName(1),
                                            color::lightingKindName(2), color::lightingKindName(3),
                                            color::lightingKindName(4), color::lightingKindName(5)};
    // The cases above compare the transformer with lightingKindName itself, so the literal texts
    // here are what pins the names.
    EXPECT_EQ(names, (std::vector<std::string>{"None", "Main light", "Main light + DOAL", "DOAL",
                                               "Side light", "Side light + DOAL"}));
}

// The OCR setting editor asks through its bag and hears the kind chosen, or -1 when cancelled.
TEST_F(LightingSelectionTest, TheOCRSettingEditorGetsTheChosenKind) {
    // Must come before the hook is called, since registering the colour panels is what connects it
    // to the sheet.
    color::registerColorPanels();
    auto& open = matching::ocrSettingPanelHooks().openLightingSelection;
    for (SInt32 ending : {color::kLightingSelectionOK, color::kLightingSelectionCancel}) {
        whenReady(&parent, [&] {
            if (!sheet->isOpen()) return false;
            EXPECT_EQ(offeredKinds(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
            selectKind(0);
            button(ending)->click();
            return true;
        });
        // The hook returns after the sheet has ended, though the sheet has a parent window here.
        // Kind 0 is chosen to show that None is told apart from a cancel. Cancelling posts no
        // notification, so the -1 cannot come from one.
        EXPECT_EQ(open(&parent, 3, kObject, true, true, 0), ending == color::kLightingSelectionOK ? 0 : -1);
        EXPECT_FALSE(sheet->isOpen());
    }
    // The editor's own observer is gone with its opening.
    EXPECT_EQ(cocoa::NotificationCenter::defaultCenter().observerCount(EndOfLightingSelectionNotification),
              1u);
}

} // namespace
} // namespace q7n::test
