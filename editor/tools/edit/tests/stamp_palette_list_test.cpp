// The stamp palette's lists: filling columns from the stamp library, the sort, cells and
// scrolling, the search table, and a column's drawing against a reference drawn from the cell
// rectangles and colours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/tools/edit/edit_registration.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "files/file_hooks.h"
#include "model/objects/obj_pictures.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Rect sides run top, left, bottom, right, so this is 160 high and 150 wide. The 16 pixels between
// 150 and the 134 of the list area go to the scroll bar, and 160 / 16 gives the ten visible rows
// expected further down.
constexpr Rect kColumnRect{0, 0, 160, 150}; // outer: the list area is 134 wide

// A test first makes its stamps, then calls columns(), then fills a column with ModifyStamp.
// Stamps made or changed after a fill are not in the column's entries until it is filled again.
class PaletteList : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        setSeparator(':');
        main = std::make_unique<CSpList>();
    }
    void TearDown() override {
        // The lists go before the model does, because their entries hold stamp handles. The name
        // list is static and would otherwise carry handles of this test's stamps into the next
        // one.
        main.reset();
        CSpList::disposeStampNameList();
        StampTest::TearDown();
    }
    // Overwrites the slots without looking at what they hold, so call it once for each main list.
    // release() hands the raw pointers over to main.
    void columns(short n) {
        for (short i = 0; i < n; ++i)
            main->columns[i] = std::make_unique<CSpList>(nullptr, kColumnRect).release();
        main->columnCount = n;
    }
    CSpList* column(short i) { return main->columns[i]; }
    static std::vector<std::string> names(CSpList* list) {
        std::vector<std::string> out;
        // entryAt gives null past the last entry, which ends the loop; an empty list gives an
        // empty vector.
        for (long i = 0; CSpListNode* n = list->entryAt(i); ++i) out.emplace_back(n->name);
        return out;
    }
    static std::vector<UInt16> kinds(CSpList* list) {
        std::vector<UInt16> out;
        for (long i = 0; CSpListNode* n = list->entryAt(i); ++i) out.push_back(n->folderKind);
        return out;
    }
    // The group number is set only after stamp() has returned, so a column must be filled after
    // this call to show a group folder.
    OBJ** grouped(short number, const char* name) {
        OBJ** s = stamp(number, name);
        (**s).groupNo = 1;
        return s;
    }

    std::unique_ptr<CSpList> main;
};

// Each case fills one column from the path to its left. With "A:B:x" and path "A:", the rest is
// "B:x": a middle column cuts it at the next separator and lists the folder B once, however many
// stamps it holds, while the last column has nowhere to open B and lists "B:x" whole.
TEST_F(PaletteList, ColumnsListFoldersAndStampsByPath) {
    struct Case {
        const char* what;
        std::vector<const char*> stamps; // names; a leading '*' gives the stamp a group number
        short columnCount, column;
        const char* path;
        std::vector<std::string> names;
        std::vector<UInt16> kinds;
    };
    const Case cases[] = {
        {"three columns, the top", {"A:x", "A:y", "B"}, 3, 0, "", {"A", "B"}, {kEntryFolder, kEntryStamp}},
        {"the folder opened", {"A:x", "A:y", "B"}, 3, 1, "A:", {"x", "y"}, {kEntryStamp, kEntryStamp}},
        {"one column lists full names", {"A:x", "A:y", "B"}, 1, 0, "A:", {"A:x", "A:y", "B"}, {0, 0, 0}},
        {"the last column shows deeper paths", {"A:B:x", "A:y"}, 2, 1, "A:", {"B:x", "y"}, {0, 0}},
        {"a sub-folder in a middle column",
         {"A:B:x", "A:B:z", "A:y"},
         3,
         1,
         "A:",
         {"B", "y"},
         {kEntryFolder, 0}},
        {"grouped stamps directly inside: a group folder",
         {"*G:x", "*G:y"},
         3,
         0,
         "",
         {"G"},
         {kEntryGroupFolder}},
        {"one level further up: a plain folder", {"*G:H:x"}, 3, 0, "", {"G"}, {kEntryFolder}},
        {"the level above the group", {"*G:H:x"}, 3, 1, "G:", {"H"}, {kEntryGroupFolder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old list is destroyed before the model is reset, so no entry outlives the stamp it
        // points to. After the reset the stamp numbers can start again at 1.
        main.reset();
        model::resetProgramState();
        main = std::make_unique<CSpList>();
        short number = 1;
        for (const char* name : c.stamps) {
            if (name[0] == '*')
                grouped(number++, name + 1);
            else
                stamp(number++, name);
        }
        columns(c.columnCount);
        // ModifyStamp takes a writable char pointer, hence the copy. For the top level this is a
        // pointer to an empty string, not null.
        std::string path = c.path;
        column(c.column)->ModifyStamp(path.data(), nullptr);
        EXPECT_EQ(names(column(c.column)), c.names);
        EXPECT_EQ(kinds(column(c.column)), c.kinds);
        // Filling one column must not fill its neighbours.
        for (short i = 0; i < c.columnCount; ++i) {
            if (i == c.column) continue;
            EXPECT_EQ(column(i)->GetNumOfNode(), 0) << "column " << i + 1 << " stays empty";
        }
    }
}

// Two stamps share the folder A, and one sits at the top with a kind that has no stamp picture.
// The second argument of ModifyStamp names the stamp whose entry gets the focus mark.
TEST_F(PaletteList, EntriesCarryTheirStampAndTheMark) {
    OBJ** x = stamp(1, "A:x");
    OBJ** y = stamp(2, "A:y");
    (**y).flags = kObjFlagStampPicLocked | kObjFlag180;
    OBJ** text = stamp(3, "B", 10); // a kind without a stamp picture
    (**text).flags = kObjFlagStampPicLocked;
    columns(2);
    std::string top;
    column(0)->ModifyStamp(top.data(), reinterpret_cast<void**>(x));
    CSpListNode* folder = column(0)->FindSameNameNode("A");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->stamp, x) << "a folder holds its first stamp in name order";
    // The lookup is case-sensitive.
    EXPECT_EQ(column(0)->FindSameNameNode("a"), nullptr);
    // For a folder entry this gives the full name of the stamp it holds, not the folder's own name
    // "A".
    EXPECT_STREQ(column(0)->GetCashObjName(folder), "A:x");

    std::string path = "A:";
    column(1)->ModifyStamp(path.data(), reinterpret_cast<void**>(x));
    CSpListNode* marked = column(1)->FindSameNameNode("x");
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->state & kEntryFocused);
    CSpListNode* styled = column(1)->FindSameNameNode("y");
    ASSERT_NE(styled, nullptr);
    // Equality instead of a bit test: y's two flags give bold and italic together, and outline
    // must not be among them.
    EXPECT_EQ(styled->textStyle, bold | italic);
    EXPECT_FALSE(styled->state & kEntryFocused);
    CSpListNode* plain = column(0)->FindSameNameNode("B");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->noPicture, 1);
    EXPECT_EQ(plain->textStyle, outline) << "no bold or italic without a stamp picture";

    // A char array, because the name is shortened in place: everything up to the last separator
    // goes, not just the first part.
    char name[] = "CHIP:1608:R1";
    column(0)->getNoSeparateName(name);
    EXPECT_STREQ(name, "R1");
}

// The first bytes are 0x42 for B, 0x61 for a and 0xE3 for the last name. Compared as signed chars,
// 0xE3 would be -29 and come first. "a" comes before "ab" because a prefix sorts ahead of the
// longer name.
TEST_F(PaletteList, SortingComparesUnsignedBytes) {
    stamp(1, "ab");
    stamp(2, "a");
    stamp(3, "B");
    stamp(4, "\xE3\x81\x82"); // a high byte sorts after every ASCII name
    columns(1);
    std::string top;
    column(0)->ModifyStamp(top.data(), nullptr);
    EXPECT_EQ(names(column(0)), (std::vector<std::string>{"B", "a", "ab", "\xE3\x81\x82"}));
    // Mode 3 is the descending order. Setting the field moves nothing by itself; SortNode applies
    // it.
    column(0)->sortMode = 3;
    column(0)->SortNode();
    EXPECT_EQ(names(column(0)), (std::vector<std::string>{"\xE3\x81\x82", "ab", "a", "B"}));
    column(0)->sortMode = 2; // any other mode leaves the order
    column(0)->SortNode();
    EXPECT_EQ(names(column(0)).front(), "\xE3\x81\x82");
}

// A group folder's picture shown while a press is held: at the cell, inside the column, shrunk
// only when larger than the column.
TEST(PaletteHeldPicture, SitsAtTheCellInsideTheColumn) {
    const Rect area{0, 0, 160, 134};
    const Rect cell{32, 1, 48, 133};
    struct Case {
        const char* what;
        Rect frame;
        Rect at;
        Rect expected;
    };
    // The wide picture is scaled by 134 / 200, so its height of 20 becomes 13; at the cell's left
    // of 1 it would end at 135, so it moves to 0. The low one would end at 150 + 30 = 180 and
    // moves up by 20. The tall one is scaled by 160 / 400 to 160 by 20 and must start at 0 to fit.
    const Case cases[] = {
        {"a small picture at the cell's top-left", {5, 5, 15, 19}, cell, {32, 1, 42, 15}},
        {"a wide one shrunk to the column's width and kept inside", {0, 0, 20, 200}, cell, {32, 0, 45, 134}},
        {"low in the column it moves up", {0, 0, 30, 20}, {150, 1, 166, 133}, {130, 1, 160, 21}},
        {"a tall one shrunk to the column's height", {0, 0, 400, 50}, cell, {0, 1, 160, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect r = paletteHeldPictureFrame(c.frame, c.at, area);
        EXPECT_EQ((std::vector<short>{r.top, r.left, r.bottom, r.right}),
                  (std::vector<short>{c.expected.top, c.expected.left, c.expected.bottom, c.expected.right}));
    }
}

TEST_F(PaletteList, CellsFollowTheScrollValue) {
    // The names run from SA to ST, so the sort keeps the order of creation and entry i is stamp i
    // + 1.
    for (short i = 0; i < 20; ++i) stamp(short(i + 1), (std::string("S") + char('A' + i)).c_str());
    columns(1);
    CSpList* c = column(0);
    std::string top;
    c->ModifyStamp(top.data(), nullptr);
    EXPECT_EQ(c->visibleRows, 10);
    // The maximum is the number of entries, not the last scroll value; a full last page starts at
    // maximum - page = 10.
    EXPECT_EQ(c->scroller->maximum, 20);
    EXPECT_EQ(c->scroller->viewSize, 10);
    EXPECT_EQ(c->scroller->page, 10);
    EXPECT_EQ(c->cellArea.left, 1);
    EXPECT_EQ(c->cellArea.right, 133);

    c->scroller->value = 3;
    // Changing the scroller's value does not move the cells; ReCalcVR lays them out again.
    c->ReCalcVR();
    EXPECT_EQ(c->entryAt(3)->cellRect.top, c->cellArea.top) << "the fourth entry on top";
    EXPECT_EQ(c->entryAt(3)->cellRect.bottom, c->cellArea.top + 16);
    EXPECT_EQ(c->entryAt(0)->cellRect.top, c->cellArea.top - 48) << "out of sight, still laid out";

    // An entry out of sight is brought to the middle; one in sight stays.
    c->scroller->value = 0;
    // The value was put back to 0 without ReCalcVR, so the expected 10 also needs a layout made
    // for the new value. From the cells laid out for value 3 the entry would be three rows higher
    // and the result 7.
    c->AutoShowNode(c->entryAt(15));
    EXPECT_EQ(c->scroller->value, 10); // 0 + (241 - 0) / 16 - 5
    EXPECT_DOUBLE_EQ(c->scroller->position, 1.0);
    // With value 10 the rows 10 to 19 show, so entry 12 is in sight and the value stays.
    c->AutoShowNode(c->entryAt(12));
    EXPECT_EQ(c->scroller->value, 10);
    c->scroller->value = 0;
    c->AutoShowNode(c->entryAt(19));
    // 19 - 5 = 14 is kept although the last full page starts at 10. The position is value /
    // (maximum - page), here 14 / 10.
    EXPECT_EQ(c->scroller->value, 14);
    EXPECT_DOUBLE_EQ(c->scroller->position, 1.4);

    // Refilled with fewer entries than rows, nothing is left to scroll.
    stamp(21, "F:a");
    stamp(22, "F:b");
    // Added by hand, since columns(2) would overwrite the pointer to the first column.
    main->columns[1] = std::make_unique<CSpList>(nullptr, kColumnRect).release();
    main->columnCount = 2;
    std::string folder = "F:";
    // A value other than 0 beforehand, so that the 0 expected below must come from the refill.
    column(1)->scroller->value = 4;
    column(1)->ModifyStamp(folder.data(), nullptr);
    EXPECT_EQ(column(1)->scroller->maximum, 2);
    EXPECT_EQ(column(1)->scroller->value, 0);
}

// A and B share the number 7 and the lookup returns the one made first. Negative numbers are keys
// like any other, and an unknown number gives null.
TEST_F(PaletteList, TheSearchTableGivesTheFirstStampOfANumber) {
    OBJ** first = stamp(7, "A");
    stamp(7, "B");
    OBJ** other = stamp(-2, "C");
    EXPECT_EQ(CSpList::getStampFromSearchList(7), first);
    EXPECT_EQ(CSpList::getStampFromSearchList(-2), other);
    EXPECT_EQ(CSpList::getStampFromSearchList(8), nullptr);
    OBJ** later = stamp(8, "D");
    // Builds the table anew, so that it includes the stamp made after the earlier lookups.
    CSpList::setupStampNameList();
    EXPECT_EQ(CSpList::getStampFromSearchList(8), later);
}

// A:x is the only stamp in folder A. While its refCon is not 0 it counts as used, and "A:new"
// names no folder; with refCon back at 0 the same name does.
TEST_F(PaletteList, FolderNamesCountOnlyUnusedStamps) {
    OBJ** used = stamp(1, "A:x");
    stamp(2, "B");
    columns(1);
    char inA[] = "A:new";
    char top[] = "new";
    (**used).refCon = 1;
    EXPECT_FALSE(column(0)->IsFolderName(inA));
    EXPECT_TRUE(column(0)->IsFolderName(top));
    (**used).refCon = 0;
    EXPECT_TRUE(column(0)->IsFolderName(inA));
}

TEST_F(PaletteList, TheRenameDialogAsksTheListThroughTheRegisteredSlots) {
    hooks::Hooks<model::StampPaletteHooks>::Scoped palette;
    hooks::Hooks<files::EditingFileHooks>::Scoped files;
    registerStampPaletteList();
    stamp(1, "A:x");
    columns(2);
    std::string path = "A:";
    column(1)->ModifyStamp(path.data(), nullptr);
    // The column is already filled, so its entry stays "x". The full name "A:x" must not match it.
    column(1)->separator = '/';
    auto& slots = hooks::Hooks<model::StampPaletteHooks>::get();
    EXPECT_TRUE(slots.findSameNameNode(column(1), "x"));
    EXPECT_FALSE(slots.findSameNameNode(column(1), "A:x"));
    OBJ** later = stamp(9, "B");
    // The file hooks' slot rebuilds the same static table that getStampFromSearchList reads.
    hooks::Hooks<files::EditingFileHooks>::get().setupStampNameList();
    EXPECT_EQ(CSpList::getStampFromSearchList(9), later);
}

// ---- Drawing --------------------------------------------------------------------------------------

class PaletteDrawing : public PaletteList {
protected:
    void SetUp() override {
        PaletteList::SetUp();
        paletteWindow().paletteVisible = [] { return true; };
        // Stands in for the copy to the window: each full draw adds one rectangle, so the size of
        // copied counts the full draws.
        paletteWindow().drawIntoListBoxView = [this](GWorldPtr, Rect r) { copied.push_back(r); };
    }
    static RGBColor pixel(GWorldPtr world, short h, short v) {
        // Puts the caller's port and device back on return, so a pixel can be read without
        // disturbing other drawing.
        const q7n::qd::SavedGWorld saved;
        SetGWorld(world, nullptr);
        RGBColor c;
        GetCPixel(h, v, &c);
        return c;
    }
    static bool red(const RGBColor& c) { return c.red == 65535 && c.green == 0 && c.blue == 0; }

    hooks::Hooks<StampPaletteWindowHooks>::Scoped window;
    std::vector<Rect> copied;
};

TEST_F(PaletteDrawing, PictureDotsCountTheFurtherPictures) {
    OBJ** s = stamp(1, "S");
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(addPic(s, picture(14, 14)));
    (**s).flags = kObjFlagStampPicLocked;
    columns(1);
    CSpList* c = column(0);
    std::string top;
    c->ModifyStamp(top.data(), nullptr);
    c->Draw();
    ASSERT_EQ(copied.size(), 1u);
    const Rect cell{short(c->cellArea.top), short(c->cellArea.left), short(c->cellArea.top + 16),
                    short(c->cellArea.right)};
    const Rect box = paletteCellPictureBox(cell);
    int dots = 0;
    // The dots stand one pixel right of the picture box, so only that column of pixels is counted.
    for (short v = box.top; v <= box.bottom; ++v) dots += red(pixel(c->offWorld, short(box.right + 1), v));
    EXPECT_EQ(dots, 7);

    (**s).picNum = 30;
    c->Draw();
    dots = 0;
    for (short v = box.top; v <= box.bottom; ++v) dots += red(pixel(c->offWorld, short(box.right + 1), v));
    EXPECT_EQ(dots, 0) << "a stamp with more than 24 pictures draws none";
    (**s).picNum = 24;

    // A stamp that does not use its stamp picture has its picture washed half with white.
    c->Draw();
    // Taken while the stamp still uses its stamp picture, at a point inside the picture, to
    // compare with the same pixel after the flag is cleared.
    const RGBColor plain = pixel(c->offWorld, short(box.left + 7), short(box.top + 7));
    (**s).flags = 0;
    c->Draw();
    const RGBColor washed = pixel(c->offWorld, short(box.left + 7), short(box.top + 7));
    // The mean is taken in 8 bits and multiplied by 257 to fill 16 bits again: a red of 0 gives (0
    // + 255) / 2 = 127, then 127 * 257 = 32639.
    EXPECT_EQ(washed.red, UInt16(((plain.red >> 8) + 255) / 2 * 257));
    EXPECT_EQ(washed.blue, UInt16(((plain.blue >> 8) + 255) / 2 * 257));
    EXPECT_FALSE(c->entryAt(0)->textStyle & bold);

    // The information view covering the column: one full draw, then only the frame.
    long frames = 0;
    paletteWindow().frameInListBoxView = [&](Rect) { ++frames; };
    // State 2 asks for one full draw and drops to 1, where only the frame is drawn. The four draws
    // above and this one make five copies; the next adds a frame but no copy.
    c->infoState = 2;
    c->Draw();
    EXPECT_EQ(c->infoState, 1);
    EXPECT_EQ(copied.size(), 5u);
    c->Draw();
    EXPECT_EQ(copied.size(), 5u);
    EXPECT_EQ(frames, 2);

    // Without a window nothing is drawn.
    paletteWindow().paletteVisible = [] { return false; };
    // Back to 0, so that only the missing window can be what stops this draw.
    c->infoState = 0;
    c->Draw();
    EXPECT_EQ(copied.size(), 5u);
}

TEST_F(PaletteDrawing, AColumnEqualsItsReferencePixelForPixel) {
    stamp(1, "B");                // a stamp without pictures
    stamp(2, "C", 5);             // a kind without a stamp picture: the two crosses
    stamp(3, "P", kKindPACK);     // a pack: the blue name background
    OBJ** zoomed = stamp(4, "Z"); // drawn in brown
    (**zoomed).flags = kObjFlagZoomed;
    columns(1);
    CSpList* c = column(0);
    std::string top;
    c->ModifyStamp(top.data(), nullptr);
    // Set after the fill, directly on the entry; the reference inverts this row's name area to
    // match.
    c->FindSameNameNode("B")->state = kEntryMarked;
    c->Draw();

    // The reference, from the cell rectangles and colours alone.
    GWorldPtr ref = nullptr;
    // The bounds are the column's own listRect, so the same coordinates address the same pixel in
    // both worlds.
    ASSERT_EQ(NewGWorld(&ref, 32, &c->listRect, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(ref, nullptr);
    TextSize(12);
    RGBForeColor(&kPaletteGrey);
    PaintRect(&c->listRect);
    RGBForeColor(&kPaletteWhite);
    for (short dx : {short(16), short(32)}) {
        MoveTo(short(c->cellArea.left + dx), c->cellArea.top);
        // LineTo paints its end point too, so the line stops at bottom - 1 to stay inside the cell
        // area.
        LineTo(short(c->cellArea.left + dx), short(c->cellArea.bottom - 1));
    }
    const char* order[] = {"B", "C", "P", "Z"};
    for (short i = 0; i < 4; ++i) {
        const Rect cell{short(c->cellArea.top + 16 * i), c->cellArea.left,
                        short(c->cellArea.top + 16 * i + 16), c->cellArea.right};
        RGBForeColor(&kPaletteWhite);
        MoveTo(cell.left, short(cell.bottom - 1));
        LineTo(short(cell.right - 1), short(cell.bottom - 1));
        const Style face = (i == 1 || i == 2) ? outline : 0; // kinds 5 to 208 are outlined
        if (i == 1) {
            const RGBColor pen{52428, 52428, 52428};
            RGBForeColor(&pen);
            PenSize(2, 2);
            Rect cross = paletteCellPictureBox(cell);
            InsetRect(&cross, 5, 5);
            // Two crosses 16 pixels apart, one on each side of the first white line.
            for (short dx : {short(0), short(16)}) {
                MoveTo(short(cross.left + dx), cross.top);
                LineTo(short(cross.right + dx), cross.bottom);
                MoveTo(short(cross.left + dx), cross.bottom);
                LineTo(short(cross.right + dx), cross.top);
            }
            // Without this the 2 by 2 pen would also draw the white line under the next row.
            PenNormal();
        }
        if (i == 2) {
            // Painted before the name, which it would otherwise cover.
            RGBForeColor(&kPackNameBlue);
            const Rect back = paletteCellNameArea(cell, c->cellArea, 1);
            PaintRect(&back);
        }
        const RGBColor black{0, 0, 0};
        RGBForeColor(i == 3 ? &kZoomNameBrown : &black);
        TextFace(face);
        Str255 text;
        CopyCStringToPascal(order[i], text);
        // The text starts 2 pixels after the second white line at 32, with its baseline 2 above
        // the cell's bottom.
        MoveTo(short(cell.left + 34), short(cell.bottom - 2));
        DrawString(text);
        TextFace(0);
        RGBForeColor(&black);
        // Inverted last, so the name is inverted along with its background.
        if (i == 0) {
            const Rect inverted = paletteCellNameArea(cell, c->cellArea, 2);
            InvertRect(&inverted);
        }
    }
    SetGWorld(savedPort, savedDevice);

    // The reference is not trivially equal: the cross, the pack's background and the names show.
    const Rect secondCell{short(c->cellArea.top + 16), c->cellArea.left, short(c->cellArea.top + 32),
                          c->cellArea.right};
    Rect cross = paletteCellPictureBox(secondCell);
    InsetRect(&cross, 5, 5);
    EXPECT_EQ(pixel(ref, cross.left, cross.top).red, 52428);
    EXPECT_EQ(pixel(ref, short(cross.left + 16), cross.top).red, 52428);
    // 33 is 2 * 16 + 1, the second pixel line of the third row, where the pack P has its blue
    // background.
    EXPECT_EQ(pixel(ref, short(c->cellArea.left + 40), short(c->cellArea.top + 33)).blue, 65535);
    long ink = 0;
    for (short h = short(c->cellArea.left + 34); h < c->cellArea.left + 60; ++h)
        for (short v = short(c->cellArea.top + 16); v < c->cellArea.top + 32; ++v)
            ink += pixel(ref, h, v).red < 20000;
    EXPECT_GT(ink, 5) << "the name C is drawn";

    long differing = 0;
    for (short v = c->listRect.top; v < c->listRect.bottom; ++v)
        for (short h = c->listRect.left; h < c->listRect.right; ++h) {
            const RGBColor a = pixel(c->offWorld, h, v), b = pixel(ref, h, v);
            if (a.red != b.red || a.green != b.green || a.blue != b.blue) {
                // Only the first difference is reported with its place; the total follows below,
                // so a shifted drawing does not print thousands of lines.
                if (differing == 0) ADD_FAILURE() << "first difference at " << h << ", " << v;
                ++differing;
            }
        }
    EXPECT_EQ(differing, 0);
    // The saved port is current again by now, so the world being freed is not the one in use. The
    // checks since its creation do not end the test, so this line is reached even when they fail.
    DisposeGWorld(ref);
}

} // namespace
} // namespace q7n::test
