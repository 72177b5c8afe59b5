// The context menus' states: the picture menu for objects and pictures as the board view holds
// them (pictures recorded from the board picture, marked as the menu's own items mark them), the
// block menu's titles, the view-mode menu's tick and the item numbering the windows answer with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/globalview/popup_menus.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/pictures.h"

namespace q7n::test {
namespace {

using namespace q7n::globalview;

// The tests share one blank 120 by 160 board world; since it is made and dropped around each test,
// pictures marked in one test cannot reach another.
class PopUpMenuTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        const Rect r{0, 0, 120, 160};
        ASSERT_EQ(NewGWorld(&board, 32, &r, nullptr, nullptr, 0), noErr);
    }
    void TearDown() override {
        DisposeGWorld(board);
        PackTest::TearDown();
    }
    // Returns a side A object with the given number of pictures, each recorded from the same board
    // rectangle. With 0 pictures the loop never runs and the object keeps the size newObj gave it.
    OBJ** place(SInt16 kind, int pictures) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{20, 30, 60, 90};
        for (int i = 0; i < pictures; ++i) {
            const Rect r = (**o).rect;
            PicHandle p = GWorld2PicHandle(board, &r);
            // The object has to grow before its new slot is written: slot i needs room for i + 1
            // pictures. Resizing may move the block, so the code goes through the handle again
            // afterwards and keeps no pointer into it.
            SetHandleSize(Handle(o), objSizeForPictures(i + 1));
            obj::setPicSlot(o, i, p);
            (**o).picNum = SInt16(i + 1);
        }
        return o;
    }
    static PicHandle picture(OBJ** o, int i) { return obj::picSlot(o, i); }
    // The marks as the picture menu's items 12 and 13 set them.
    static void mark(PicHandle p, UInt8 bits) { reinterpret_cast<UInt8*>(*p)[39] |= bits; }

    // The digits are item numbers counted from 1, while the menu is indexed from 0: e12 and t12
    // come from m[11], e13 and t13 from m[12].
    struct Seen {
        bool e1, c1, e3, e5, e12, e13;
        std::string t12, t13;
    };
    static Seen seen(const PopUpMenu& m) {
        return {m[0].enabled,  m[0].checked,  m[2].enabled, m[4].enabled,
                m[11].enabled, m[12].enabled, m[11].title,  m[12].title};
    }

    GWorldPtr board = nullptr;
};

TEST_F(PopUpMenuTest, PictureMenuFollowsTheObjectAndItsPicture) {
    OBJ** bare = place(kKindRECT, 0);
    OBJ** one = place(kKindRECT, 1);
    OBJ** two = place(kKindRECT, 2);
    OBJ** chip = place(kKindCHIP, 2);
    OBJ** lead = place(kKindICGAP, 2);
    OBJ** turned = place(kKindRECT, 2);
    (**turned).rollRectFlag = 1;
    OBJ** solder = place(kKindSOLD, 2);
    // Bit 1 is the NG mark and bit 2 the delete mark. Item 12 offers the opposite of the present
    // state, so a picture marked NG reads "Assign as Good picture", while item 13 states what
    // holds now.
    mark(picture(one, 0), 1);
    mark(picture(two, 1), 2);

    struct Case {
        const char* what;
        OBJ** obj;
        PicHandle pic;
        Seen expected;
    };
    const char* ng = "Assign as NG picture";
    const char* good = "Assign as Good picture";
    const char* can = "Can delete Picture";
    const char* cannot = "Cannot delete Picture";
    // Item 12 needs a second picture: the rectangle with one has it disabled, the one with two
    // enabled. The chip has two pictures and still gets it disabled, so the kind counts as well.
    // Where no picture is given, the titles stay at the NG and "Can delete" wording.
    const Case cases[] = {
        {"no pictures, none given", bare, nullptr, {true, false, true, false, false, false, ng, can}},
        {"one NG picture", one, picture(one, 0), {true, false, true, true, false, true, good, cannot}},
        {"two, the second may be deleted",
         two,
         picture(two, 1),
         {true, false, true, true, true, true, ng, can}},
        {"two, the first plain", two, picture(two, 0), {true, false, true, true, true, true, ng, cannot}},
        {"chip", chip, picture(chip, 0), {false, false, false, true, false, true, ng, cannot}},
        {"chip without a picture", chip, nullptr, {false, false, false, true, false, true, ng, can}},
        {"IC lead: pictures are no pattern",
         lead,
         picture(lead, 0),
         {true, false, false, true, false, false, ng, can}},
        {"turned rectangle", turned, picture(turned, 0), {true, false, false, true, true, true, ng, cannot}},
        {"print solder may be edited",
         solder,
         picture(solder, 0),
         {true, false, true, true, false, false, ng, can}},
    };
    for (const Case& c : cases) {
        const Seen s = seen(menu156State(c.obj, c.pic));
        const Seen& e = c.expected;
        EXPECT_EQ(s.e1, e.e1) << c.what;
        EXPECT_EQ(s.c1, e.c1) << c.what;
        EXPECT_EQ(s.e3, e.e3) << c.what;
        EXPECT_EQ(s.e5, e.e5) << c.what;
        EXPECT_EQ(s.e12, e.e12) << c.what;
        EXPECT_EQ(s.e13, e.e13) << c.what;
        EXPECT_EQ(s.t12, e.t12) << c.what;
        EXPECT_EQ(s.t13, e.t13) << c.what;
    }
}

TEST_F(PopUpMenuTest, MarksNeedTheVersionTwoHeader) {
    OBJ** o = place(kKindRECT, 2);
    PicHandle p = picture(o, 0);
    // The mask drops the lowest bit, so both 0xFE and 0xFF pass at byte 17.
    ASSERT_EQ(reinterpret_cast<UInt8*>(*p)[17] & 0xFE, 0xFE) << "a recorded picture carries the header";
    // 3 sets both marks at once, 1 for NG and 2 for delete. They stay in byte 39 when the header
    // byte is changed below, so the later false answers come from the header check alone.
    mark(p, 3);
    EXPECT_TRUE(pictureIsNG(p));
    EXPECT_TRUE(pictureCanDelete(p));
    // the same byte in a picture without the header means nothing
    reinterpret_cast<UInt8*>(*p)[12] = 0x01;
    EXPECT_FALSE(pictureIsNG(p));
    EXPECT_FALSE(pictureCanDelete(p));
    EXPECT_EQ(menu156State(o, p)[11].title, "Assign as NG picture");
    EXPECT_FALSE(pictureIsNG(nullptr));
}

TEST_F(PopUpMenuTest, ReplaceColourAndThePreviewSubmenu) {
    OBJ** o = place(kKindRECT, 2);
    // The attachment is cleared memory with 64 spare bytes behind the common head; only its type
    // is filled in, which is enough for the first item to be ticked.
    auto** attachment = reinterpret_cast<UniObj**>(NewHandleClear(sizeof(UniObj) + 64));
    (**attachment).type = ReplaceColorTypeUniversal;
    addUniversalHandleTypes(o, attachment);
    prefs::write<UInt32>(kPrefPreviewFlags, kPreviewFitMode);
    const PopUpMenu m = menu156State(o, picture(o, 0));
    EXPECT_TRUE(m[0].checked);
    EXPECT_FALSE(m[11].enabled) << "a replace-colour object keeps its NG pictures";
    // The submenu is found by its content, not by a fixed index, so items may be added before it.
    // The assertion below must come before sub is dereferenced.
    const auto sub = std::find_if(m.begin(), m.end(), [](const PopUpItem& i) { return !i.submenu.empty(); });
    ASSERT_NE(sub, m.end());
    EXPECT_FALSE(sub->submenu[0].checked);
    EXPECT_TRUE(sub->submenu[1].checked);
    // Submenu items answer from their own range: position 0 gives 101 and position 1 gives 102,
    // apart from the plain numbers of the main items.
    EXPECT_EQ(popUpItemNumber(m, std::size_t(sub - m.begin()), 0), 101);
    EXPECT_EQ(popUpItemNumber(m, std::size_t(sub - m.begin()), 1), 102);
}

TEST(PopUpMenus, BlockViewModeAndReconnectionMenus) {
    // The first argument is the block number shown in the third title; the second selects the
    // first title, 17 giving "Block disable" and 18 "Block enable".
    PopUpMenu block = menu159State(4, 17);
    EXPECT_EQ(block[0].title, "Block disable");
    EXPECT_EQ(block[2].title, "Block No.4");
    EXPECT_EQ(menu159State(12, 18)[0].title, "Block enable");
    EXPECT_EQ(menu159State(12, 18)[2].title, "Block No.12");

    // The tick follows the item number, so current 3 ticks index 2 and nothing else. A separator
    // stays unticked even if its number were the current one.
    for (short current : {1, 3, 5}) {
        const PopUpMenu view = menu172State(current);
        for (std::size_t i = 0; i < view.size(); ++i)
            EXPECT_EQ(view[i].checked, !view[i].separator() && short(i + 1) == current)
                << current << " " << i;
    }
    EXPECT_EQ(menu178State().size(), baseMenu178().size());

    // numbers: separators count, disabled items and separators answer nothing
    PopUpMenu m = baseMenu172();
    // Index 2 answers 3 and index 4 answers 5: the separator at index 3 uses up number 4 although
    // it answers 0 itself.
    EXPECT_EQ(popUpItemNumber(m, 2), 3);
    EXPECT_EQ(popUpItemNumber(m, 3), 0);
    EXPECT_EQ(popUpItemNumber(m, 4), 5);
    m[4].enabled = false;
    EXPECT_EQ(popUpItemNumber(m, 4), 0);
    EXPECT_EQ(popUpItemNumber(m, 9), 0);
}

} // namespace
} // namespace q7n::test
