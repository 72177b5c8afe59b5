// Editing an object's pictures in the preview: which picture may go to the trash box (never the
// last good one, never a locked one), the drag to the trash box and onto another grid cell, the
// long press, the Control-click lock, the stamps refreshed by the program save and the gold-stamp
// master's find-area margins. The mouse and the keys are scripted on a fake tick clock; pictures
// are cut from a noisy board world the way the editor takes them, and the NG and lock marks are
// set in the picture data where the system keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/picture_list.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "files/file_hooks.h"
#include "files/stamp_reference_pictures.h"
#include "files/tests/program_fixture.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace picture_list {
namespace {

using namespace q7n::boardview;

constexpr Rect kBoard{0, 0, 480, 640};
constexpr Rect kFrame{200, 270, 250, 370}; // 100 wide, 50 high
constexpr Rect kPreview{10, 25, 150, 205};
// The work area of the single picture: the preview area below its 12-pixel header.
constexpr Rect kWork{22, 25, 150, 205};
constexpr Rect kTrash{300, 40, 330, 70};
constexpr Point kOnTrash{315, 55};
constexpr int kControlKey = 59;
constexpr std::size_t kPreviewFlags = kPrefPreviewFlags;
constexpr UInt32 kGrid = kPreviewAllPictures, kTempSingle = kPreviewTempSingle;
constexpr SInt16 kMasterStamp = 4;

Point centre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// The grid cells of the preview for two and three pictures: two halves side by side, and 2 x 2.
Rect gridCell(const Rect& r, int pictures, int i) {
    if (pictures == 2) {
        const short mid = short((r.left + r.right) / 2);
        return i == 0 ? Rect{r.top, r.left, r.bottom, mid} : Rect{r.top, mid, r.bottom, r.right};
    }
    const short w = short((r.right - r.left) / 2), h = short((r.bottom - r.top) / 2);
    const short top = short(r.top + (i / 2) * h), left = short(r.left + (i % 2) * w);
    return Rect{top, left, short(top + h), short(left + w)};
}

// The mark byte of a picture with the extended header (bit 0 NG, bit 1 locked).
UInt8& markByte(PicHandle p) {
    return reinterpret_cast<UInt8*>(*reinterpret_cast<Handle>(p))[pict::kMarkByteOffset];
}

class PictureListTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        board = std::make_unique<PixelWorld>(kBoard, [this](int, int) { return noise(); });
        auto& buttons = previewButtonsPort();
        buttons.dropHilite = [](Point where, short) {
            return PtInRect(where, &kTrash) ? short(4) : short(0);
        };
        buttons.hiliteButton2 = [this](short number, bool on) {
            if (number != 4) return;
            trashLit = on;
            trashEverLit = trashEverLit || on;
        };
        filterTestHooks().preViewPic = [this](OBJ**, long index) {
            previews.push_back(index);
            shownFlags.push_back(prefs::read<UInt32>(kPreviewFlags));
        };
        pictureListHooks().poofAnimation = [this](WindowRef, Point where) { poofs.push_back(where); };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        hooks::Hooks<ui::UiInputHooks>::get().openPicMenuWindow = [this]() -> ui::PicMenuWindow* {
            ++popUps;
            return nullptr;
        };
        hooks::Hooks<ui::UiInputHooks>::get().mainScreenRect = [] { return Rect{0, 0, 1080, 1920}; };
        gLastPreViewRect = kWork;
    }
    void TearDown() override {
        setCursor(0);
        board.reset();
        BoardViewTest::TearDown();
    }

    UInt16 noise() { return UInt16(0x8000 | (rng() & 0x7FFF)); }
    // An object over the frame with n pictures taken from the board, each of fresh noise.
    OBJ** objectWithPictures(int n) {
        OBJ** o = newObj();
        (**o).rect = kFrame;
        (**o).kind = kKindRECT;
        for (int i = 0; i < n; ++i) {
            for (int v = kFrame.top; v < kFrame.bottom; ++v)
                for (int h = kFrame.left; h < kFrame.right; ++h) board->set(h, v, noise());
            EXPECT_TRUE(addObjPicture(board->w, o, false));
        }
        for (int i = 0; i < n; ++i) {
            Handle h = reinterpret_cast<Handle>(obj::picSlot(o, i));
            EXPECT_TRUE(pict::hasVersion2Header(std::span<const std::uint8_t>(
                reinterpret_cast<std::uint8_t*>(*h), std::size_t(GetHandleSize(h)))))
                << "pictures are taken with the extended header that carries the marks";
        }
        return o;
    }
    static std::vector<UInt32> slots(OBJ** o) {
        std::vector<UInt32> v;
        for (short i = 0; i < (**o).picNum; ++i) v.push_back(obj::picSlotId(o, i));
        return v;
    }
    static void flags(UInt32 f) { prefs::write<UInt32>(kPreviewFlags, f); }
    static UInt32 flags() { return prefs::read<UInt32>(kPreviewFlags); }
    // The button goes down at `at` now; later steps come from the script.
    void press(Point at) {
        input::inputState().mouseMoved(at);
        input::inputState().buttonPressed(at);
    }
    // A drag from the press at `from` to `to`: a first small move after 5 ticks (before a long
    // press), at `to` after 8, released after 12.
    void dragTo(Point from, Point to) {
        const std::uint32_t now = script.elapsed();
        const Point first{from.v, short(from.h + 1)};
        script.at(now + 5, [first](input::InputFeed& f) { f.mouseMoved(first); });
        script.at(now + 8, [to](input::InputFeed& f) { f.mouseMoved(to); });
        script.at(now + 12, [to](input::InputFeed& f) { f.buttonReleased(to); });
    }

    std::mt19937 rng{151};
    std::unique_ptr<PixelWorld> board;
    ScriptedInput script;
    bool trashLit = false, trashEverLit = false;
    int beeps = 0, popUps = 0;
    std::vector<long> previews;
    std::vector<UInt32> shownFlags;
    std::vector<Point> poofs;
    ScopedValue<PreviewDrops> savedDrops{drops, PreviewDrops{kPreview}};
    ScopedValue<Rect> savedPreviewRect{gPreviewRect, kPreview};
    ScopedValue<Rect> savedLastRect{gLastPreViewRect, gLastPreViewRect};
    ScopedValue<SInt16> savedSel{gSelPicNum, 0};
    ScopedValue<short> savedChanges{upeddata, 0};
    hooks::Hooks<PreviewButtonsPort>::Scoped savedButtons;
    ScopedValue<PreviewSlider> savedSlider{gPreviewSlider, PreviewSlider{}};
    hooks::Hooks<FilterTestHooks>::Scoped savedFilterTest;
    hooks::Hooks<PictureListHooks>::Scoped savedPictureList;
    hooks::Hooks<SoundHooks>::Scoped savedSound;
    hooks::Hooks<ui::UiInputHooks>::Scoped savedUiInput;
};

TEST_F(PictureListTest, TheLastGoodPictureStaysAndNGPicturesMayAlwaysGo) {
    struct Case {
        const char* name;
        std::vector<bool> ng;
        std::vector<bool> deletable;
    } cases[] = {
        {"one good, two NG", {false, true, true}, {false, true, true}},
        {"the only picture", {false}, {true}},
        {"the only picture is NG", {true}, {true}},
        {"only NG pictures", {true, true}, {true, true}},
        {"two good ones", {false, false}, {true, true}},
        {"two good ones and an NG one", {false, true, false}, {true, true, true}},
    };
    for (const auto& c : cases) {
        OBJ** o = objectWithPictures(int(c.ng.size()));
        for (short i = 0; i < short(c.ng.size()); ++i)
            if (c.ng[std::size_t(i)]) markByte(obj::picSlot(o, i)) |= 1;
        for (short i = 0; i < short(c.ng.size()); ++i) {
            gSelPicNum = i;
            EXPECT_EQ(bool(isCanDeletePicture(o)), bool(c.deletable[std::size_t(i)]))
                << c.name << ", picture " << i;
        }
        EXPECT_EQ((**o).picNum, short(c.ng.size())) << "asking deletes nothing: " << c.name;
        disposeObj(o);
    }
    EXPECT_TRUE(presenter.messages.empty());
    gSelPicNum = 0;
    EXPECT_FALSE(isCanDeletePicture(nullptr));
}

TEST_F(PictureListTest, DraggingToTheTrashBoxDeletesAnNGPictureAndRefusesTheLastGoodOne) {
    OBJ** o = objectWithPictures(3);
    markByte(obj::picSlot(o, 1)) |= 1;
    markByte(obj::picSlot(o, 2)) |= 1;
    const auto before = slots(o);
    upeddata = 0;

    // The good picture: the drag lights the trash box, the drop is refused with two beeps.
    gSelPicNum = 0;
    press(centre(kWork));
    dragTo(centre(kWork), kOnTrash);
    EXPECT_FALSE(doEtenButton(nullptr, o, centre(kWork), true));
    EXPECT_EQ(slots(o), before);
    EXPECT_TRUE(trashEverLit) << "the drag lights the trash box";
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(trashLit) << "the refusal takes the highlight away";
    EXPECT_EQ(upeddata, 0);
    ASSERT_EQ(poofs.size(), 1u);
    EXPECT_EQ(poofs[0].h, kOnTrash.h);
    EXPECT_EQ(poofs[0].v, kOnTrash.v);

    // An NG picture goes; the slider follows.
    gSelPicNum = 1;
    press(centre(kWork));
    dragTo(centre(kWork), kOnTrash);
    EXPECT_FALSE(doEtenButton(nullptr, o, centre(kWork), true));
    EXPECT_EQ(slots(o), (std::vector<UInt32>{before[0], before[2]}));
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(upeddata, 1);
    EXPECT_EQ(poofs.size(), 2u);
    EXPECT_DOUBLE_EQ(gPreviewSlider.maximum, 1.0) << "the slider spans the two pictures left";
    EXPECT_EQ((**o).changeBits, 0) << "an object with pictures of its own marks no stamp";
    // Dropped beside the trash box nothing goes.
    gSelPicNum = 1;
    press(centre(kWork));
    dragTo(centre(kWork), Point{short(kTrash.bottom + 20), kOnTrash.h});
    doEtenButton(nullptr, o, centre(kWork), true);
    EXPECT_EQ((**o).picNum, 2);
    EXPECT_EQ(poofs.size(), 2u);
    disposeObj(o);
}

TEST_F(PictureListTest, ALockedPictureGivesError75AndStays) {
    OBJ** o = objectWithPictures(2);
    markByte(obj::picSlot(o, 0)) |= 2;
    const auto before = slots(o);
    gSelPicNum = 0;
    PicAddDelAction(o, 2);
    EXPECT_EQ(slots(o), before);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0], alerts::numberedText(128, 75));
    EXPECT_FALSE(presenter.messages[0].empty());
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(trashLit);
    // The other picture is not locked and goes.
    gSelPicNum = 1;
    PicAddDelAction(o, 2);
    EXPECT_EQ(slots(o), std::vector<UInt32>{before[0]});
    EXPECT_EQ(presenter.messages.size(), 1u);
    disposeObj(o);
}

TEST_F(PictureListTest, ControlClickInTheGridUnlocksAndMarksTheStamp) {
    OBJ** stamp = nullptr;
    {
        SideScope side(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 3;
        (**stamp).rect = kFrame;
    }
    OBJ** o = objectWithPictures(2);
    (**o).stampNo = 3;
    (**o).flags |= kObjFlagStampPicLocked;
    markByte(obj::picSlot(o, 1)) |= 2;
    flags(kGrid);
    const Point onSecond = centre(gridCell(kWork, 2, 1));
    Rect cell{};
    ASSERT_GE(findPvudodiZrawRect(o, onSecond, &cell), 0);
    input::inputState().keyPressed(kControlKey);
    press(onSecond);
    script.at(script.elapsed() + 2, [onSecond](input::InputFeed& f) { f.buttonReleased(onSecond); });
    EXPECT_FALSE(doEtenButton(nullptr, o, onSecond, true));
    EXPECT_EQ(markByte(obj::picSlot(o, 1)) & 2, 0) << "unlocked";
    EXPECT_EQ((**o).changeBits, kObjChangePictures) << "the stamp's pictures are refreshed at the next save";
    EXPECT_EQ(gSelPicNum, 1);
    input::inputState().allReleased();
    EXPECT_TRUE(isCanDeletePicture(o));
    release_referStampPics(stamp);
}

TEST_F(PictureListTest, DraggingPicture3OntoCell1MakesItPicture1AndCurrent) {
    OBJ** o = objectWithPictures(3);
    const auto before = slots(o);
    flags(kGrid);
    gSelPicNum = 2;
    const Point from = centre(gridCell(kWork, 3, 2)), to = centre(gridCell(kWork, 3, 0));
    Rect cell{};
    ASSERT_GE(findPvudodiZrawRect(o, from, &cell), 0);
    press(from);
    dragTo(from, to);
    EXPECT_FALSE(doEtenButton(nullptr, o, from, true));
    EXPECT_EQ(slots(o), (std::vector<UInt32>{before[2], before[0], before[1]}));
    EXPECT_EQ(gSelPicNum, 0);
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previews.back(), 0);
    EXPECT_DOUBLE_EQ(gPreviewSlider.value, 0.0);
    EXPECT_TRUE(poofs.empty());
    disposeObj(o);
}

TEST_F(PictureListTest, ALongPressOnASinglePictureDoesNothing) {
    for (UInt32 layout : {UInt32(0), kGrid}) {
        OBJ** o = objectWithPictures(1);
        const auto before = slots(o);
        flags(layout);
        gSelPicNum = 0;
        previews.clear();
        const Point at = centre(kWork);
        press(at);
        script.at(script.elapsed() + 90, [at](input::InputFeed& f) { f.buttonReleased(at); });
        EXPECT_FALSE(doEtenButton(nullptr, o, at, true));
        EXPECT_EQ(slots(o), before) << layout;
        EXPECT_EQ(flags(), layout);
        EXPECT_EQ(gSelPicNum, 0);
        EXPECT_EQ(popUps, 0);
        EXPECT_TRUE(previews.empty()) << layout;
        EXPECT_TRUE(poofs.empty());
        disposeObj(o);
    }
}

TEST_F(PictureListTest, ALongPressOnTheSinglePictureListsThePictures) {
    OBJ** o = objectWithPictures(3);
    const auto before = slots(o);
    flags(0);
    struct Case {
        const char* name;
        short dh;                  // from the list's left edge (the mouse + 3)
        std::vector<UInt32> order; // the picture slots afterwards
    } cases[] = {
        {"the middle of the third cell chooses it", 20, {before[0], before[1], before[2]}},
        {"its left edge moves it to the front", 4, {before[2], before[0], before[1]}},
    };
    for (const auto& c : cases) {
        // Back to the taken order.
        for (short i = 0; i < 3; ++i) obj::setPicSlotId(o, i, before[std::size_t(i)]);
        gSelPicNum = 0;
        previews.clear();
        gPreviewSlider = PreviewSlider{};
        const Point at = centre(kWork);
        const Point third{short(at.v + 2 * 36 + 10), short(at.h + 3 + c.dh)};
        press(at);
        const std::uint32_t now = script.elapsed();
        script.at(now + 40, [third](input::InputFeed& f) { f.mouseMoved(third); });
        script.at(now + 45, [third](input::InputFeed& f) { f.buttonReleased(third); });
        EXPECT_FALSE(doEtenButton(nullptr, o, at, true));
        EXPECT_EQ(popUps, 1) << c.name;
        popUps = 0;
        EXPECT_EQ(gSelPicNum, 2) << c.name;
        EXPECT_EQ(slots(o), c.order) << c.name;
        EXPECT_EQ(previews, std::vector<long>{2}) << c.name;
        EXPECT_DOUBLE_EQ(gPreviewSlider.value, 2.0) << c.name;
        EXPECT_EQ(getCursorType(), 0) << c.name;
    }
    disposeObj(o);
}

TEST_F(PictureListTest, ALongPressInTheGridShowsTheCurrentPictureAloneUntilTheNextClick) {
    OBJ** o = objectWithPictures(3);
    flags(kGrid);
    gSelPicNum = 1;
    const Point at = centre(gridCell(kWork, 3, 1));
    Rect cell{};
    ASSERT_GE(findPvudodiZrawRect(o, at, &cell), 0);
    press(at);
    script.at(script.elapsed() + 60, [at](input::InputFeed& f) { f.buttonReleased(at); });
    EXPECT_FALSE(doEtenButton(nullptr, o, at, true));
    EXPECT_EQ(shownFlags, std::vector<UInt32>{0}) << "drawn once as a single picture";
    EXPECT_EQ(flags(), kGrid | kTempSingle);
    // The next click brings the grid back by drawing again, and does nothing else.
    previews.clear();
    press(at);
    script.at(script.elapsed() + 5, [at](input::InputFeed& f) { f.buttonReleased(at); });
    EXPECT_FALSE(doEtenButton(nullptr, o, at, true));
    EXPECT_EQ(previews, std::vector<long>{1});
    EXPECT_EQ((**o).picNum, 3);
    disposeObj(o);
}

TEST_F(PictureListTest, ClicksOutsideThePreviewGoToTheExtensionButtons) {
    OBJ** o = objectWithPictures(2);
    // Nothing under the point: the click is not the picture list's.
    EXPECT_TRUE(doEtenButton(nullptr, o, Point{400, 400}, true));
    // The preview without inPreview, or without pictures, is not edited either.
    EXPECT_TRUE(doEtenButton(nullptr, o, centre(kWork), false));
    OBJ** empty = newObj();
    EXPECT_TRUE(doEtenButton(nullptr, empty, centre(kWork), true));
    // The slider's buttons take the slider's value as the current picture.
    previewButtonsPort().dropHilite = [](Point, short) { return short(5); };
    previewButtonsPort().TrackPreviewPictureSlider = [](OBJ**, long) { return 1L; };
    gSelPicNum = 0;
    EXPECT_FALSE(doEtenButton(nullptr, o, Point{400, 400}, true));
    EXPECT_EQ(gSelPicNum, 1);
    disposeObj(empty);
    disposeObj(o);
}

TEST_F(PictureListTest, AddedPicturesAreShownAsTheLast) {
    ScopedValue<GWorldPtr> boardWorld{gWorld, board->w};
    ScopedValue<GWorldPtr> liveWorld{gVDWorld, board->w};
    OBJ** o = objectWithPictures(1);
    (**o).flags |= kObjFlagSelected;
    upeddata = 0;
    PicAddDelAction(o, 1);
    EXPECT_EQ((**o).picNum, 2);
    EXPECT_EQ(gSelPicNum, 1);
    EXPECT_EQ(previews, std::vector<long>{1});
    EXPECT_DOUBLE_EQ(gPreviewSlider.maximum, 1.0);
    EXPECT_DOUBLE_EQ(gPreviewSlider.value, 1.0);
    EXPECT_GT(upeddata, 0);
    // Taking a picture of the object alone shows it in the preview too.
    TakeAddPicture(o);
    EXPECT_EQ((**o).picNum, 3);
    EXPECT_EQ(gSelPicNum, 2);
    EXPECT_EQ(previews, (std::vector<long>{1, 2}));
    disposeObj(o);
}

TEST_F(PictureListTest, TheTrashBoxIsLitOnlyUnderThePoint) {
    hitTrashBox(kOnTrash);
    EXPECT_TRUE(trashLit);
    hitTrashBox(Point{short(kTrash.top - 1), kOnTrash.h});
    EXPECT_FALSE(trashLit);
    hitTrashBox(kOnTrash);
    hitTrashBox(Point{-1, -1});
    EXPECT_FALSE(trashLit);
}

// The gold-stamp master's find-area margins reach the other objects of its stamp: as they are on
// a frame of the master's size, with their bytes swapped on a frame lying across it.
TEST_F(PictureListTest, TheMastersMarginsSwapOnObjectsLyingAcross) {
    {
        SideScope side(kSideStamp);
        OBJ** stamp = newObj();
        (**stamp).stampNo = kMasterStamp;
        (**stamp).rect = kFrame;
        (**stamp).kind = kKindRECT;
    }
    auto object = [](Rect frame, UInt16 margins, SInt16 stamp = kMasterStamp) {
        OBJ** o = newObj();
        (**o).rect = frame;
        (**o).kind = kKindRECT;
        (**o).stampNo = stamp;
        (**o).searchMargins = margins;
        return o;
    };
    OBJ** master = object(Rect{0, 0, 50, 100}, 0x0A14); // 100 wide, 50 high
    OBJ** same = object(Rect{100, 100, 150, 200}, 0x0101);
    OBJ** across = object(Rect{200, 200, 300, 250}, 0x0202); // 50 wide, 100 high
    OBJ** square = object(Rect{300, 300, 380, 380}, 0x0303);
    OBJ** otherStamp = object(Rect{0, 300, 50, 400}, 0x0404, 5);

    // Without a filter state there is nothing to carry into the stamp.
    EXPECT_EQ(HS_goldStamp(master, false), 0);
    EXPECT_EQ((**same).searchMargins, 0x0101);

    (**master).changeBits = kObjChangeFilter;
    EXPECT_EQ(HS_goldStamp(master, false), 0);
    EXPECT_EQ((**same).searchMargins, 0x0A14);
    EXPECT_EQ((**across).searchMargins, 0x140A);
    EXPECT_EQ((**otherStamp).searchMargins, 0x0404);
    EXPECT_NE((**square).searchMargins, 0x140A) << "a square frame is never taken as lying across";
    EXPECT_TRUE(presenter.messages.empty());
}

// The program save: every object marked with filter-state bit 3 gives its pictures to its stamp
// and loses the mark; the board view's registration is what the save reaches.
class GoldStampSaveTest : public ProgramTest {
protected:
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<model::PackHooks>::Scoped savedPack;
    hooks::Hooks<model::StampHooks>::Scoped savedStamp;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped savedFiles;
    hooks::Hooks<files::InspectionFileHooks>::Scoped savedInspection;
    hooks::Hooks<model::GroupHooks>::Scoped savedGroups;
    hooks::Hooks<model::DupHooks>::Scoped savedDuplicates;
    hooks::Hooks<DrawKindHooks>::Scoped savedKinds;
    hooks::Hooks<BoardViewHooks>::Scoped savedViewHooks;
};

std::vector<std::uint8_t> bytesOf(PicHandle p) {
    Handle h = reinterpret_cast<Handle>(p);
    return std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(*h),
                                     reinterpret_cast<std::uint8_t*>(*h) + GetHandleSize(h));
}

TEST_F(GoldStampSaveTest, TheSaveRefreshesTheMarkedStampsAndClearsTheirMark) {
    usePreferenceRecord();
    registerServices();
    std::mt19937 rng(7);
    PixelWorld board(kBoard, [&](int, int) { return UInt16(0x8000 | (rng() & 0x7FFF)); });
    OBJ** stamp[2] = {};
    for (int s = 0; s < 2; ++s) {
        SideScope side(kSideStamp);
        stamp[s] = newObj();
        (**stamp[s]).stampNo = SInt16(s + 1);
        (**stamp[s]).rect = kFrame;
        (**stamp[s]).kind = kKindRECT;
    }
    // Each user took its own picture; the stamps keep the first one they were given.
    OBJ** users[2] = {};
    for (int s = 0; s < 2; ++s) {
        SideScope side(s == 0 ? kSideA : kSideB);
        users[s] = newObj();
        (**users[s]).rect = kFrame;
        (**users[s]).kind = kKindRECT;
        (**users[s]).stampNo = SInt16(s + 1);
        ASSERT_TRUE(addObjPicture(board.w, users[s], false));
        // The second picture is the user's alone for now.
        gIsTempSizeChange = 1;
        for (int v = kFrame.top; v < kFrame.bottom; ++v)
            for (int h = kFrame.left; h < kFrame.right; ++h)
                board.set(h, v, UInt16(0x8000 | (rng() & 0x7FFF)));
        ASSERT_TRUE(addObjPicture(board.w, users[s], false));
        (**users[s]).flags |= kObjFlagStampPicLocked;
    }
    ASSERT_EQ((**stamp[0]).picNum, 1);
    ASSERT_EQ((**stamp[1]).picNum, 1);
    const auto unmarkedStampPicture = bytesOf(obj::picSlot(stamp[1], 0));
    // Only the first user is marked, with another change bit beside it.
    (**users[0]).changeBits = kObjChangePictures | kObjChangeFilter;

    FSSpec spec{};
    q7n::fm::makeSpec(dir() / "gold", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);

    ASSERT_EQ((**stamp[0]).picNum, 2) << "the marked user's pictures are the stamp's now";
    EXPECT_EQ(bytesOf(obj::picSlot(stamp[0], 1)), bytesOf(obj::picSlot(users[0], 1)));
    EXPECT_EQ((**users[0]).changeBits, kObjChangeFilter);
    EXPECT_EQ((**stamp[1]).picNum, 1) << "an unmarked user leaves its stamp alone";
    EXPECT_EQ(bytesOf(obj::picSlot(stamp[1], 0)), unmarkedStampPicture);
    for (auto* s : stamp) release_referStampPics(s);
}

} // namespace
} // namespace picture_list
} // namespace q7n::test
