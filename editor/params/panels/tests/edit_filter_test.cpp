// The filter editor's panel offscreen over objects made as the board editor makes them: the one
// dictionary read from and written to the object, the kinds it refuses, the modal OK that hands
// the filter to the stamp, Cancel with its undo copy, the palette that follows the selection at
// the next idle, and the panel's picture on Shift-Command Cancel.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/params/panels/edit_filter.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/platform_access.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/log/model_access.h"
#include "platform/system/folders.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/window_glue.h"

namespace q7n::test {
namespace {

using namespace q7n::params;
namespace fs = std::filesystem;

// Only the first kObjBaseSize bytes of the record are copied, so a change beyond them goes
// unnoticed in a comparison. The copy is by value and stays as it was when o is written later.
// Neither o nor *o may be null.
std::vector<UInt8> bytesOf(OBJ** o) {
    std::vector<UInt8> v(static_cast<std::size_t>(kObjBaseSize));
    std::memcpy(v.data(), *o, v.size());
    return v;
}

// The controller is shared by the tests and keeps its state between them, so SetUp and TearDown
// both reset the fields a test may have left set.
class EditFilterTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        editor = EditFilter::getSharedController();
        ASSERT_NE(editor, nullptr);
        // A failed ASSERT here skips the test body, but TearDown still runs, which is why it
        // checks editor before using it.
        ASSERT_NE(editor->mWindow, nullptr);
        editor->myoh = nullptr;
        editor->dialogMode = 0;
        editor->debuggingModeValue = 0;
        gSide = kSideA;
    }
    // The panel lets go of its object and its undo copy before StoreTest::TearDown runs, so it
    // keeps no pointer into a store that is being taken down.
    void TearDown() override {
        if (editor) {
            editor->hide_EditFilter(1);
            editor->myoh = nullptr;
            // The undo copy is the panel's for the run; each test leaves no handle behind.
            if (editor->myoh2) EraseObj(editor->myoh2);
            editor->myoh2 = nullptr;
        }
        gSelObj = nullptr;
        // The picture test presses Shift and Command and never releases them. Without this reset
        // the next test's Cancel would still see both keys down.
        input::inputState().reset();
        StoreTest::TearDown();
    }
    // Each call adds one more object to the list of the current side. The default kind 0 is one
    // the editor accepts.
    OBJ** object(SInt16 kind = 0) {
        OBJ** o = makeList(1).front();
        (**o).kind = kind;
        (**o).stampNo = 0;
        return o;
    }
    // The folder is worked out here apart from the panel's code, so the picture test also checks
    // where the file lands: beside Documents, not in it.
    fs::path imageFolder() const {
        return folders::path(folders::Folder::Documents).parent_path() / "Pictures" /
               "Q7N_FilterWindowImages";
    }

    // As a member this is built before SetUp runs and destroyed after TearDown, so both already
    // work on the cleared preferences.
    ClearedPreferenceRecord prefs;
    EditFilter* editor = nullptr;
};

// Every key the dictionary holds, with a value other than its default where the object stores it
// (and the companion key that makes the value one the object can hold: a blur level counts only
// with a blur type, an own percentage in force only above 0).
struct KeyCase {
    const char* key;
    long value;
    // False means that the value need not come back after a write and a read; the bytes of the
    // object are compared all the same.
    bool stored;
    const char* companion = nullptr;
    long companionValue = 0;
};
// A key added to the dictionary needs a row here, because the round trip test compares the number
// of rows with the size of the dictionary.
const KeyCase kKeys[] = {
    {"blur", 5, true, "blurType", 2},
    {"blurType", 3, true},
    {"bump", 2, true},
    {"contrast", -37, true},
    {"edge", 1, true},
    {"fillet", 1, true},
    {"grid", 29, true},
    {"gridType", 2, true},
    {"hue", -9, true},
    {"letter", 1, true},
    {"lightness", -44, true},
    {"hasMyper", 1, true, "mypercent", 60},
    {"mypercent", 73, true},
    {"NGisOK", 1, true},
    {"saturation", 11, true},
    {"seek", 9, true},
    {"takePic", 1, false},
    {"filletReject", 1, false},
    {"hasDOAL", 1, false},
    {"kindOfWorld", 3, true},
    {"kindOfItem", 4, true},
    {"fwGainIndex", 2, true},
    {"hasObj", 0, false},
    {"angle", -90, true},
    {"angleEN", 1, false},
    {"angleENBt", 1, false},
    {"letterRGB", 2, true, "letter", 1},
    {"letterRGBEN", 1, false},
    {"hasSideLamp", 1, false},
    {"HS_tmpGamma", 1, false},
};

TEST_F(EditFilterTest, DictionaryRoundTripOverEveryKeyLeavesTheObjectAsItWas) {
    editor->New();
    EXPECT_EQ(editor->mFilterArray.size(), 1u);
    // Equal sizes, together with the count of 1 for each row below, make the two sets of keys the
    // same, as long as no key has two rows.
    EXPECT_EQ(editor->mFilterArray.front().size(), std::size(kKeys));
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(editor->mFilterArray.front().count(c.key), 1u);
        OBJ** o = object();
        // Reading the fresh object first replaces the values the previous case left in the
        // dictionary, so only the key under test and its companion differ from the object.
        editor->setParamFromObj(o);
        editor->set(c.key, c.value);
        // The companion follows the key but comes before the write. For "blur" the dictionary
        // holds level 5 and type 2 together when the object is written.
        if (c.companion) editor->set(c.companion, c.companionValue);
        editor->setArray2Obj(o);
        const std::vector<UInt8> written = bytesOf(o);
        editor->setParamFromObj(o);
        if (c.stored) {
            EXPECT_EQ(editor->get(c.key), c.value);
        }
        // The second write must reproduce the first byte for byte. This also covers the keys that
        // are not stored: setting them may not make the object drift from one pass to the next.
        editor->setArray2Obj(o);
        EXPECT_EQ(bytesOf(o), written);
    }
}

TEST_F(EditFilterTest, WordsReadAsTheirKeys) {
    OBJ** o = object();
    obj::set<UInt32>(o, kObjFlags, kObjFlagBlurType | kObjFlagGridType | kObjFlagFilterInit);
    // The word is 98: the level is 98 / 16 = 6, and the remainder 2 reads as type 3, since the
    // type is stored one lower.
    obj::set<UInt16>(o, kObjBlur, UInt16(6 * 16 + 2));
    obj::set<UInt16>(o, kObjGrid, UInt16(0x8000 | 0));
    // A negative percentage keeps its size while it is not in force, so -55 reads as hasMyper 0
    // and mypercent 55.
    obj::set<SInt16>(o, kObjOwnPercent, SInt16(-55));
    // Two signed halves share the word: -12 above and -3 below, together 0xFFF4FFFD. The cast
    // through UInt16 keeps the sign bits of -3 out of the upper half. Contrast reads with its sign
    // turned, as 12, and lightness as stored.
    obj::set<UInt32>(o, kObjLightContrast, (UInt32(UInt16(SInt16(-12))) << 16) | UInt16(SInt16(-3)));
    obj::set<SInt8>(o, kObjBump, 0);
    obj::set<UInt16>(o, kObjGammaStep, 5);
    editor->setParamFromObj(o);
    EXPECT_EQ(editor->get("blur"), 6);
    EXPECT_EQ(editor->get("blurType"), 3);
    EXPECT_EQ(editor->get("grid"), 29) << "0 stands for 29";
    EXPECT_EQ(editor->get("gridType"), 2);
    EXPECT_EQ(editor->get("hasMyper"), 0);
    EXPECT_EQ(editor->get("mypercent"), 55);
    EXPECT_EQ(editor->get("contrast"), 12);
    EXPECT_EQ(editor->get("lightness"), -3);
    EXPECT_EQ(editor->get("bump"), 0);
    EXPECT_EQ(editor->getRound("HS_tmpGamma"), 3);
    // Grid 30 would need a word above 32: the word stays as it was.
    editor->set("grid", 30);
    editor->setArray2Obj(o);
    EXPECT_EQ(obj::get<UInt16>(o, kObjGrid), 0x8000);
}

TEST_F(EditFilterTest, AnObjectWithoutTheFilterMarkTakesTheSeekDefaultOnce) {
    // The seek expected from 0x1207 is 7, from its low end; the 0x12 in the upper byte must play
    // no part.
    prefs::write<SInt32>(kPrefSeekDefault, 0x1207);
    OBJ** o = object();
    editor->setParamFromObj(o);
    // Reading is not free of side effects: setParamFromObj writes the default into the object
    // itself, not just into the dictionary.
    EXPECT_EQ(obj::get<SInt8>(o, kObjSeek), 7);
    EXPECT_EQ(editor->get("seek"), 7);
    // 3 differs from the default 7, so the next read would show it if the default were applied a
    // second time.
    obj::set<SInt8>(o, kObjSeek, 3);
    editor->setParamFromObj(o);
    EXPECT_EQ(editor->get("seek"), 3);
}

TEST_F(EditFilterTest, EveryRefusedKindShowsNoObject) {
    std::vector<SInt16> refused = {-3, -2, -1, 5, 6, 130, 131, 133, 134, 135};
    for (SInt16 k = 9; k <= 14; ++k) refused.push_back(k);
    for (SInt16 k = 16; k <= 22; ++k) refused.push_back(k);
    for (SInt16 k = 24; k <= 26; ++k) refused.push_back(k);
    for (SInt16 k = 200; k <= 208; ++k) refused.push_back(k);
    OBJ** o = object();
    for (SInt16 kind : refused) {
        SCOPED_TRACE(kind);
        // The object is read with kind 0 first, so hasObj is 1 before each refused kind and the 0
        // afterwards can only come from that kind.
        editor->setParamFromObj(o);
        ASSERT_EQ(editor->get("hasObj"), 1);
        (**o).kind = kind;
        editor->setParamFromObj(o);
        EXPECT_EQ(editor->get("hasObj"), 0);
        EXPECT_EQ(editor->get("hasDOAL"), 0);
        EXPECT_EQ(editor->myoh, nullptr);
        (**o).kind = 0;
    }
    // A wave analyser and a histogram stamp are refused whatever their kind.
    obj::set<UInt32>(o, kObjFlags, kObjFlagWaveAnalyzer | kObjFlagFilletFilter);
    editor->setParamFromObj(o);
    EXPECT_EQ(editor->get("hasObj"), 0);
    // The fillet flag is dropped here, so this refusal does not rest on the pair of flags tested
    // above.
    obj::set<UInt32>(o, kObjFlags, kObjFlagWaveAnalyzer);
    obj::set<UInt8>(o, kObjVolumeBits, kObjVolumeHistogramStamp);
    editor->setParamFromObj(o);
    EXPECT_EQ(editor->get("hasObj"), 0);
    editor->setParamFromObj(nullptr);
    EXPECT_EQ(editor->get("hasObj"), 0);
    // These accepted kinds lie at the edges of the refused ones: 4 and 7 around 5 and 6, 8 and 15
    // around 9 to 14, 23 between 22 and 24, 132 between 131 and 133, 199 and 209 around 200 to
    // 208.
    for (SInt16 kind : {0, 4, 7, 8, 15, 23, 27, 31, 127, 132, 199, 209}) {
        SCOPED_TRACE(kind);
        OBJ** p = object(kind);
        editor->setParamFromObj(p);
        EXPECT_EQ(editor->get("hasObj"), 1);
    }
}

TEST_F(EditFilterTest, ModalOKOnAnObjectWithAStampGivesTheStampItsFilter) {
    OBJ** stamp = nullptr;
    {
        // The scope ends before the next object is made, so the stamp lies on the stamp side and
        // the object itself on side A, joined only by the stamp number 5.
        SideScope side(kSideStamp);
        stamp = object();
        (**stamp).stampNo = 5;
    }
    OBJ** o = object();
    (**o).stampNo = 5;
    // The state starts at 2, so the 9 found at the end must have been written during the run.
    obj::set<UInt16>(o, kObjEditState, 2);
    object(); // a neighbour in the list: the object is no lone record
    // Other frames of the same stamp on both sides.
    OBJ** frameA = object();
    (**frameA).stampNo = 5;
    OBJ** frameB = nullptr;
    {
        SideScope side(kSideB);
        frameB = object();
        (**frameB).stampNo = 5;
    }
    QObject owner;
    // Open_EidtFilter returns only when the modal run ends, so the presses are arranged
    // beforehand. The callback answers false until the modal loop exists, and is then tried again.
    whenReady(&owner, [this] {
        if (!editor->modalLoop) return false;
        EXPECT_TRUE(editor->mOk->isEnabled());
        EXPECT_EQ(editor->mOk->text(), QStringLiteral("OK"));
        editor->set("hue", 7);
        editor->set("edge", 1);
        // set changes the dictionary alone; this call carries the hue and the edge into the object
        // before OK hands the filter on.
        editor->setArray2Obj(editor->myoh);
        editor->okAction();
        return true;
    });
    // The return value tells the endings apart: 1 after OK, 0 after Cancel.
    EXPECT_EQ(Open_EidtFilter(o, 1), 1);
    EXPECT_EQ(obj::get<SInt16>(o, kObjHue), 7);
    EXPECT_EQ(obj::get<SInt16>(stamp, kObjHue), 7);
    EXPECT_TRUE(obj::get<UInt32>(stamp, kObjFlags) & kObjFlagEdge);
    EXPECT_NE(obj::get<UInt8>(stamp, kObjTimeStamp), 0) << "the stamp's time stamp is written";
    for (OBJ** frame : {frameA, frameB}) {
        EXPECT_EQ(obj::get<SInt16>(frame, kObjHue), 7) << "every frame of the stamp takes the filter";
        EXPECT_TRUE(obj::get<UInt32>(frame, kObjFlags) & kObjFlagEdge);
    }
    EXPECT_EQ(obj::get<UInt16>(o, kObjEditState), 9);
    EXPECT_FALSE(gEditFilterOpen);
    EXPECT_FALSE(editor->mWindow->isVisible());
    EXPECT_EQ(editor->dialogMode, 0);
    EXPECT_TRUE(prefs::read<SInt32>(kPrefFilterEditor) & 1) << "the editor counts as used";
}

TEST_F(EditFilterTest, ClearThenOKAtOnceLeavesTheBrightnessStageOff) {
    OBJ** o = object();
    obj::set<UInt32>(o, kObjFlags, kObjFlagBrightContrast);
    QObject owner;
    whenReady(&owner, [this] {
        if (!editor->modalLoop) return false;
        // Clear and OK run in one callback, with no idle between them. The flag is set beforehand,
        // so finding it off shows that OK did not bring it back.
        editor->Clear();
        editor->okAction();
        return true;
    });
    EXPECT_EQ(Open_EidtFilter(o, 3), 1);
    EXPECT_FALSE(obj::get<UInt32>(o, kObjFlags) & kObjFlagBrightContrast);
}

TEST_F(EditFilterTest, AMarkerIsLentKindZeroForTheRunAndGetsItBack) {
    OBJ** o = object();
    (**o).kind = -1;
    QObject owner;
    bool shown = false;
    whenReady(&owner, [&] {
        if (!editor->modalLoop) return false;
        // Kind -1 is among the refused kinds, so the panel can hold the marker only while its kind
        // reads 0. Both are noted during the run and checked after it.
        shown = editor->get("hasObj") == 1 && (**o).kind == 0;
        editor->cancelAction();
        return true;
    });
    EXPECT_EQ(Open_EidtFilter(o, 2), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ((**o).kind, -1);
}

TEST_F(EditFilterTest, CancelAfterANewPictureRestoresPicturesAndFilter) {
    OBJ** o = object();
    // The first argument of makePic becomes the size of the handle, so 40 and 60 tell the old
    // picture from the new one at the end.
    ASSERT_TRUE(addPic(o, makePic(40, 1)));
    obj::set<SInt16>(o, kObjHue, -4);
    // This read makes the undo copy, so it has to come before the picture and the filter are
    // changed; Cancel gives back what the object held here.
    editor->setParamFromObj(o);
    // A new picture in place of the old one, and a changed filter.
    cutPicHandle(o, 0);
    ASSERT_TRUE(addPic(o, makePic(60, 9)));
    // The picture was swapped behind the panel's back, so the test raises the mark itself. Cancel
    // is expected to set it back to 0.
    editor->picChange = 1;
    editor->set("hue", 12);
    editor->set("letter", 1);
    editor->setArray2Obj(o);
    editor->mOk->setEnabled(true);
    ASSERT_NE(GetCurrentPicture(editor->myoh2, 0), nullptr) << "the undo copy holds the old picture";
    editor->cancelAction();
    EXPECT_EQ(obj::get<SInt16>(o, kObjHue), -4);
    EXPECT_FALSE(obj::get<UInt32>(o, kObjFlags) & kObjFlagLetter);
    EXPECT_EQ(editor->get("hue"), -4) << "the palette reads the object again";
    EXPECT_FALSE(editor->mOk->isEnabled());
    EXPECT_EQ(editor->picChange, 0);
    PicHandle picture = GetCurrentPicture(o, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(picture)), 40) << "the old picture is back";
}

TEST_F(EditFilterTest, ThePaletteFollowsAChangedSelectionAtTheNextIdle) {
    OBJ** a = object();
    OBJ** b = object();
    obj::set<SInt16>(b, kObjHue, 6);
    OBJ** refused = object(5);
    // Mode 0 opens the panel as a palette and returns 0 at once, without a modal loop.
    EXPECT_EQ(Open_EidtFilter(a, 0), 0);
    EXPECT_TRUE(gEditFilterOpen);
    EXPECT_EQ(editor->myoh, a);
    EXPECT_EQ(editor->mTitle3->text(), QStringLiteral("Hue")) << "the labels are localised";
    EXPECT_EQ(editor->nameController.at("blurLevel"), QStringLiteral("Blur"));
    gSelObj = b;
    EXPECT_EQ(editor->myoh, a) << "nothing changes before the idle";
    Idle_EidtFilter(gSelObj);
    EXPECT_EQ(editor->myoh, b);
    EXPECT_EQ(editor->get("hue"), 6);
    EXPECT_EQ(editor->mSlider3->value(), 6) << "the hue slider shows the new object";
    // A selection the editor refuses leaves the panel without an object.
    Idle_EidtFilter(refused);
    EXPECT_EQ(editor->myoh, nullptr);
    EXPECT_EQ(editor->get("hasObj"), 0);
    // With no object, another refused selection is not read again.
    Idle_EidtFilter(nullptr);
    EXPECT_EQ(editor->myoh, nullptr);
    // Closed, the panel no longer follows.
    EditFilter_Close(2);
    EXPECT_FALSE(gEditFilterOpen);
    // The object is one the editor accepted earlier, so only the closed state can keep it out.
    Idle_EidtFilter(a);
    EXPECT_EQ(editor->myoh, nullptr);
}

TEST_F(EditFilterTest, AnotherProgramInTheMainWindowEndsTheDebugging) {
    const QSize before = editor->mWindow->size();
    ui::setWindowTitleUtf8(nullptr, "board-one");
    // With the title marked unknown, the next debuggingMode call takes "board-one" as the title to
    // compare with; its result does not matter here.
    editor->mainTitleKnown = false;
    editor->debuggingMode(nullptr);
    editor->swicth_debuggingMode(true, false);
    EXPECT_EQ(editor->debuggingMode(nullptr), 1) << "the same program: still debugging";
    ui::setWindowTitleUtf8(nullptr, "board-two");
    // The panel was never opened in this test, so the open mark is set by hand for the idle to act
    // on it.
    gEditFilterOpen = true;
    prefs::write<SInt32>(kPrefFilterEditor, kFilterEditorUsed);
    Idle_EidtFilter(nullptr);
    EXPECT_EQ(editor->debuggingModeValue, 0) << "the next idle ends the debugging";
    gEditFilterOpen = false;
    EXPECT_EQ(editor->mWindow->size(), before) << "the panel gets its size back";
    // The new title is remembered: debugging started again stays on.
    editor->swicth_debuggingMode(true, false);
    EXPECT_EQ(editor->debuggingMode(nullptr), 1);
    // Debugging is switched off again so that the shared panel does not carry it into the next
    // test.
    editor->swicth_debuggingMode(false, false);
}

TEST_F(EditFilterTest, CloseIsFramedInTheOperationLog) {
    hooks::Hooks<log::ModelAccess>::Scoped access;
    model::installPlatformAccess();
    prefs::write<UInt8>(kPrefOperationLog, 2);
    EXPECT_EQ(Open_EidtFilter(object(), 0), 0);
    EditFilter_Close(1);
    EXPECT_FALSE(editor->mWindow->isVisible());
    EXPECT_TRUE(logged("-----> EditFilter_Close(1)"));
    EXPECT_TRUE(logged("<----- EditFilter_Close(1)"));
}

TEST_F(EditFilterTest, ShiftCommandCancelWritesThePanelAsPNG) {
    // Time 0 is midnight UTC on 1 January 1970. Nine hours ahead, that gives the date 700101 and
    // the time 090000.
    EXPECT_EQ(filterWindowImageName(0), "700101_090000.png") << "Japan time";
    EXPECT_EQ(Open_EidtFilter(object(), 0), 0);
    constexpr int kShift = 56;
    constexpr int kCommand = 55;
    input::inputState().keyPressed(kShift);
    input::inputState().keyPressed(kCommand);
    editor->cancelAction();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(imageFolder())) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().extension(), ".png");
    QImage image;
    // Naming the format makes the load fail if the file holds anything but PNG, whatever its
    // extension says.
    ASSERT_TRUE(image.load(QString::fromStdString(files.front().string()), "PNG"));
    // grab counts device pixels and the widget's size logical ones, so this check and the next
    // hold together only at a pixel ratio of 1.
    EXPECT_EQ(image.size(), editor->mWindow->grab().size());
    EXPECT_EQ(image.size(), editor->mWindow->size());
}

TEST_F(EditFilterTest, APictureThatCannotBeWrittenLeavesNoPartialFile) {
    ASSERT_TRUE(Open_EidtFilter(object(), 0) == 0);
    const fs::path folder = imageFolder();
    fs::create_directories(folder);
    // A fixed time makes the file name known beforehand, so that a folder can take its place.
    constexpr std::time_t kNow = 1700000000;
    // Permission bits do not stop the administrator. The folder that takes the name gets a
    // subfolder, because an empty one could be replaced by a rename.
    if (geteuid() == 0) {
        // The administrator writes into any folder: the name is taken by a folder instead.
        fs::create_directories(folder / filterWindowImageName(kNow) / "kept");
    } else {
        ::chmod(folder.c_str(), 0555);
    }
    EXPECT_FALSE(writeFilterWindowImage(*editor->mWindow, kNow).has_value());
    ::chmod(folder.c_str(), 0755);
    // Write permission is back before the folder is searched, so later clearing can work. A
    // directory is allowed because the administrator's branch leaves one; in the other branch any
    // file found is a failure.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.is_directory()) << "partial file left: " << entry.path();
}

} // namespace
} // namespace q7n::test
