// Dragging palette entries with scripted press, move and release events: moves into a folder and
// up to a column on the left, name collisions, the drop on a board object, and the click and the
// still hold that end without a drag.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/boardview/tests/draw_fixture.h"
#include "editor/tools/edit/palette_drag_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "files/stamp_identity.h"
#include "model/objects/universal_impl.h"
#include "model/settings/user_levels.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/message_strings.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Points and rectangles here are written vertical first: a Point is {v, h} and a Rect is {top,
// left, bottom, right}.
constexpr short kPaletteLeft = 1000; // the list box view's origin on the screen
constexpr short kColumnWidth = 150;
constexpr Rect kPaletteFrame{0, kPaletteLeft, 400, kPaletteLeft + 5 * kColumnWidth};
// This frame ends at h 900 and the palette starts at h 1000, so no screen point lies in both and
// each test point has one possible target window.
constexpr Rect kMainFrame{0, 0, 600, 900};

// The fixture replaces the drag's window hooks with fixed frames and counters, builds stamps and
// columns by hand, and plays a whole gesture through the static drag calls of CSpList. The
// gesture's state is therefore shared by all lists, and each one must be released before the next
// press.
class PaletteDrag : public DrawPassTest {
protected:
    void SetUp() override {
        DrawPassTest::SetUp();
        // The separator splits stamp names into folders, so A:C:x is entry x in folder C of folder
        // A. Every name and column path in these tests relies on the colon.
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32(':'));
        auto& drag = paletteDrag();
        drag.paletteWindowFrame = [] { return kPaletteFrame; };
        drag.mainWindowFrame = [] { return kMainFrame; };
        // Converts the point in place from screen to list view and returns the offset it applied:
        // h 1225 becomes 225, while v stays as it is because the palette's top is 0.
        drag.GlobalToLocal_ListBoxView = [](Point* p) {
            p->h = short(p->h - kPaletteLeft);
            return Point{0, short(-kPaletteLeft)};
        };
        // The two counters let a test check that each drag window opened was closed again. The
        // lambdas capture the fixture, so they must not be called after it is gone.
        drag.openDragWindow = [this] { ++windowsOpened; };
        drag.closeDragWindow = [this] { ++windowsClosed; };
        main = std::make_unique<CSpList>();
    }
    // Tears down in reverse of SetUp: the list goes first, then the name tables, then the base
    // fixture's state.
    void TearDown() override {
        main.reset();
        CSpList::disposeStampNameList();
        findStampName_clearTable();
        DrawPassTest::TearDown();
    }

    OBJ** stamp(short number, const std::string& name) {
        // The new object must land on the stamp side, because stampNames() walks that side; the
        // scope ends when the helper returns.
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).kind = kKindRECT;
        (**s).rect = Rect{0, 0, 20, 20};
        // One byte more than the name holds the terminating zero, so "A:x" takes 4 bytes and the
        // memcpy below copies it along.
        Handle h = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*h, name.c_str(), name.size() + 1);
        (**s).dataHandle = HandleToId(h);
        return s;
    }
    static std::string nameOf(OBJ** s) {
        char name[kStampNameBufferSize];
        getStampNameText(s, name);
        return name;
    }
    // Columns side by side, each showing a path.
    void columns(const std::vector<std::string>& paths) {
        // The first pass creates all columns before the second fills any of them, so the column
        // count is already right when the paths are set.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const short left = short(kColumnWidth * short(i));
            // The columns array holds raw pointers. Taking the old one here deletes it at the end
            // of this pass, after its slot has been overwritten; an empty slot deletes nothing.
            std::unique_ptr<CSpList> earlier(main->columns[i]);
            main->columns[i] =
                std::make_unique<CSpList>(nullptr, Rect{0, left, 160, short(left + kColumnWidth)}).release();
        }
        main->columnCount = short(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // ModifyStamp is given a writable buffer, so it gets a copy and the caller's paths
            // stay unchanged.
            std::string path = paths[i];
            main->columns[i]->ModifyStamp(path.data(), nullptr);
        }
    }
    CSpList* column(short i) { return main->columns[i]; }
    // The middle of the entry's cell on the screen.
    static Point on(CSpList* list, const char* name) {
        // Entries are looked up by the name shown in their column: "x" in the column for A:, not
        // "A:x".
        CSpListNode* n = list->FindSameNameNode(name);
        EXPECT_NE(n, nullptr) << name;
        // A fatal assertion cannot be used in a function that returns a value, so a missing entry
        // is reported above and the origin returned instead of following a null node.
        if (!n) return Point{};
        // The cell rectangles must be recalculated before they are read for the midpoint.
        list->ReCalcVR();
        return Point{short((n->cellRect.top + n->cellRect.bottom) / 2),
                     short((n->cellRect.left + n->cellRect.right) / 2 + kPaletteLeft)};
    }
    // Empty space low in a column.
    Point below(short i) { return Point{140, short(kColumnWidth * i + 40 + kPaletteLeft)}; }
    // Press on the entry, move in steps to the point, release there.
    CSpList::DragEnd drag(CSpList* from, const char* name, Point to) {
        // The press point is taken first, because the drag is started with both the point and the
        // node under it.
        const Point press = on(from, name);
        EXPECT_TRUE(from->DandD(press, from->FindSameNameNode(name)));
        // A stop halfway gives the drag a real move before it reaches the target: from h 1225 to h
        // 100 it passes h 662.
        CSpList::DragMoved(Point{short((press.v + to.v) / 2), short((press.h + to.h) / 2)});
        CSpList::DragMoved(to);
        return CSpList::DragReleased(to);
    }
    // A pack stamp whose one child names a stamp by name and number.
    OBJ** pack(short number, const char* child, short childNumber) {
        OBJ** p = stamp(number, "P");
        (**p).kind = kKindPACK;
        // Room for the head and exactly one entry, cleared, so fields not set below read as zero.
        Handle h = NewHandleClear(long(uni::kPackHeadSize + uni::kPackEntrySize));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = SymbolObjTypeUniversal;
        uni::put32(u, uni::kPackCount, 1);
        // The first entry starts right after the head; its name is copied with the terminating
        // zero.
        std::memcpy(uni::bytes(u) + uni::kPackHeadSize + uni::kPackStampName, child, std::strlen(child) + 1);
        // The data must be attached before the next line, which reaches the pack's record through
        // the object.
        addUniversalHandleTypes(p, u);
        q7n::pack::setStampNumber(q7n::pack::record(p), 0, childNumber);
        return p;
    }
    // Names come in list order, so comparisons also check that a rename leaves the stamps in the
    // order they were created.
    std::vector<std::string> stampNames() {
        std::vector<std::string> out;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s)) out.push_back(nameOf(s));
        return out;
    }
    int nameTakenAlerts() const { return alerts(getCStrings(128, 73)); }

    std::unique_ptr<CSpList> main;
    int windowsOpened = 0, windowsClosed = 0;
    // These members are constructed before SetUp installs its hooks and destroyed after TearDown,
    // so they span every change a test makes to them.
    hooks::Hooks<StampPaletteDragHooks>::Scoped keptDrag;
    hooks::Hooks<model::StampPaletteHooks>::Scoped keptPalette;
};

TEST_F(PaletteDrag, DropsRenameStampsAndFolders) {
    // Column indexes count from 0, while the descriptions in the table count from 1: "onto column
    // 1" is toColumn 0.
    struct Case {
        const char* what;
        std::vector<const char*> stamps;
        std::vector<std::string> paths; // what each column shows
        short from;
        const char* entry;
        short toColumn;
        const char* toFolder; // null: empty space of the column
        std::vector<std::string> names;
        int nameTaken;
    };
    // A drop swaps the path in front of the entry: x from A: onto folder B becomes B:x, and onto
    // empty space in the column for A: it becomes A:x. A taken name changes nothing, even for a
    // folder whose stamps would not clash: A:C onto B is refused when only B:C:z exists.
    const Case cases[] = {
        {"stamp A:x onto folder B", {"A:x", "B:y"}, {"", "A:"}, 1, "x", 0, "B", {"B:x", "B:y"}, 0},
        {"onto a folder holding B:x", {"A:x", "B:x"}, {"", "A:"}, 1, "x", 0, "B", {"A:x", "B:x"}, 1},
        {"onto the folder that holds it", {"A:x", "A:y"}, {"", "A:"}, 1, "x", 0, "A", {"A:x", "A:y"}, 1},
        {"folder A:C onto B",
         {"A:C:x", "A:C:y", "B:z"},
         {"", "A:", "A:C:"},
         1,
         "C",
         0,
         "B",
         {"B:C:x", "B:C:y", "B:z"},
         0},
        {"folder A:C onto B, where B:C holds a stamp already",
         {"A:C:x", "B:C:z"},
         {"", "A:", "A:C:"},
         1,
         "C",
         0,
         "B",
         {"A:C:x", "B:C:z"},
         1},
        {"A:B:x onto column 1", {"A:B:x", "Q"}, {"", "A:", "A:B:"}, 2, "x", 0, nullptr, {"x", "Q"}, 0},
        {"A:B:x onto column 2", {"A:B:x", "Q"}, {"", "A:", "A:B:"}, 2, "x", 1, nullptr, {"A:x", "Q"}, 0},
        {"A:B:x onto its own column",
         {"A:B:x", "Q"},
         {"", "A:", "A:B:"},
         2,
         "x",
         2,
         nullptr,
         {"A:B:x", "Q"},
         0},
        {"A:B:x onto column 1 where x exists",
         {"A:B:x", "x"},
         {"", "A:", "A:B:"},
         2,
         "x",
         0,
         nullptr,
         {"A:B:x", "x"},
         1},
        {"folder A:C up to column 1",
         {"A:C:x", "A:C:D:y"},
         {"", "A:", "A:C:"},
         1,
         "C",
         0,
         nullptr,
         {"C:x", "C:D:y"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list goes before the program state is reset, and a new one is built only afterwards.
        // Clearing the messages makes the alert count belong to this case alone.
        main.reset();
        model::resetProgramState();
        presenter.messages.clear();
        main = std::make_unique<CSpList>();
        short number = 1;
        for (const char* name : c.stamps) stamp(number++, name);
        columns(c.paths);
        // The target is worked out before the press, while the columns still show the names from
        // before the move.
        const Point to = c.toFolder ? on(column(c.toColumn), c.toFolder) : below(c.toColumn);
        // The result tells how the gesture ended, not whether anything was renamed: a refused name
        // also returns dropped.
        EXPECT_EQ(drag(column(c.from), c.entry, to), CSpList::DragEnd::dropped);
        EXPECT_EQ(stampNames(), c.names);
        EXPECT_EQ(nameTakenAlerts(), c.nameTaken);
        EXPECT_FALSE(CSpList::isDragging());
    }
}

TEST_F(PaletteDrag, PacksFollowTheMovedStamps) {
    OBJ** x = stamp(1, "A:x");
    stamp(2, "B:y");
    // The pack's child has both the name and the number of stamp 1; after the drop its stored name
    // must match the stamp's new one.
    OBJ** p = pack(3, "A:x", 1);
    columns({"", "A:"});
    EXPECT_EQ(drag(column(1), "x", on(column(0), "B")), CSpList::DragEnd::dropped);
    EXPECT_EQ(nameOf(x), "B:x");
    EXPECT_EQ(q7n::pack::stampName(q7n::pack::record(p), 0), "B:x");
}

// A folder whose stamps carry database identifiers and are named by packs moves only when the
// operator forces it.
TEST_F(PaletteDrag, PackedStampsMoveOnlyByForce) {
    for (int answer : {1, 2}) {
        SCOPED_TRACE(answer == 1 ? "No action" : "Force action");
        main.reset();
        model::resetProgramState();
        presenter.messages.clear();
        main = std::make_unique<CSpList>();
        OBJ** x = stamp(1, "A:C:x");
        setNewUuid(x);
        OBJ** p = pack(2, "A:C:x", 1);
        columns({"", "A:", "A:C:"});
        // The answer has to be set before the drag, because the question comes up while the drag
        // is running.
        presenter.answer = answer;
        const bool forced = answer == 2;
        EXPECT_EQ(drag(column(1), "C", below(0)),
                  forced ? CSpList::DragEnd::dropped : CSpList::DragEnd::abandoned);
        // The question is asked once whichever way it is answered.
        EXPECT_EQ(presenter.messages.size(), 1u);
        EXPECT_EQ(nameOf(x), forced ? "C:x" : "A:C:x");
        EXPECT_EQ(q7n::pack::stampName(q7n::pack::record(p), 0), forced ? "C:x" : "A:C:x");
        EXPECT_EQ(uuidOf(x).empty(), forced) << "a moved stamp loses its database identifier";
        // The log line, with the folder's full path and closing separator, is written only for a
        // forced move.
        EXPECT_EQ(logged("CSpList::DandD::ForceAction:Folder:A:C:"), forced);
    }
}

TEST_F(PaletteDrag, ClicksAndStillHoldsMoveNothing) {
    FakeClock clock;
    stamp(1, "A:x");
    stamp(2, "B:y");
    columns({"", "A:"});
    // Both points are computed once and used for all three gestures below.
    const Point press = on(column(1), "x");
    const Point target = on(column(0), "B");

    // A 2-pixel move is a click.
    ASSERT_TRUE(column(1)->DandD(press, column(1)->FindSameNameNode("x")));
    CSpList::DragMoved(Point{short(press.v + 2), short(press.h - 2)});
    EXPECT_EQ(CSpList::DragReleased(Point{short(press.v + 2), short(press.h - 2)}), CSpList::DragEnd::click);
    EXPECT_EQ(windowsOpened, 0);

    // Held still 60 ticks the drag still starts; after 61 it is over and the drop does nothing.
    for (int ticks : {60, 61}) {
        SCOPED_TRACE(ticks);
        ASSERT_TRUE(column(1)->DandD(press, column(1)->FindSameNameNode("x")));
        // A tick is a sixtieth of a second. The extra microsecond makes up for integer division:
        // 61 ticks give 1,016,666 and a fraction, rounded down, so the clock moves 1,016,667.
        clock.advanceMicros(std::int64_t(ticks) * 1'000'000 / 60 + 1);
        // The idle step runs before the first move, so the time limit is checked while the pointer
        // is still at the press point.
        CSpList::DragIdle();
        CSpList::DragMoved(target);
        const bool started = ticks == 60;
        EXPECT_EQ(CSpList::isDragging(), started);
        EXPECT_EQ(CSpList::DragReleased(target),
                  started ? CSpList::DragEnd::dropped : CSpList::DragEnd::abandoned);
        EXPECT_EQ(stampNames(), (std::vector<std::string>{started ? "B:x" : "A:x", "B:y"}));
        if (started) {
            // Back where it was for the second round.
            OBJ** x = findStampName("B:x");
            // The old name's handle is disposed before the new one is attached, so the stamp never
            // owns two.
            Handle h = NewHandleClear(4);
            std::memcpy(*h, "A:x", 4);
            disposeDataHandle(x);
            (**x).dataHandle = HandleToId(h);
        }
    }
    EXPECT_EQ(windowsOpened, windowsClosed);
}

TEST_F(PaletteDrag, ADropOnABoardObjectIsRefusedForItsOwnStampAndAskedOtherwise) {
    OBJ** s = stamp(5, "A:x");
    // The object spans v 100 to 140 and h 100 to 180, so the drop point {120, 100} lies on its
    // left edge at mid height.
    OBJ** placed = object(kKindRECT, Rect{100, 100, 140, 180});
    (**placed).stampNo = 5;
    columns({"", "A:"});
    const Point onBand{120, 100};
    EXPECT_EQ(drag(column(1), "x", onBand), CSpList::DragEnd::dropped);
    EXPECT_EQ(alerts(getCStrings(128, 65)), 1);
    EXPECT_EQ((**placed).stampNo, 5);
    // The object is still the head of its side with nothing after it, so no replacement was added
    // either.
    EXPECT_EQ(getHeadObjSide(kSideA), placed);
    EXPECT_EQ(obj::next(placed), nullptr) << "nothing replaced";
    EXPECT_EQ(nameOf(s), "A:x");

    // Another stamp asks first, naming both; declined, nothing is replaced.
    stamp(6, "A:y");
    // The columns are rebuilt so that the new stamp y has an entry to press on.
    columns({"", "A:"});
    // Here answer 2 declines, whereas in the forced folder move it is the answer that goes ahead.
    presenter.answer = 2;
    EXPECT_EQ(drag(column(1), "y", onBand), CSpList::DragEnd::dropped);
    EXPECT_EQ(alerts("Replace the stamp A:x by y on every object that uses it?"), 1);
    EXPECT_EQ((**placed).stampNo, 5);
    EXPECT_EQ(obj::next(placed), nullptr);
}

// Counts the sounds played (by their files).
class CountingSounds : public ui::SoundPlayer {
public:
    std::vector<std::string> played;
    // Ids start at 1, one above the file's index, and play() subtracts that again; an id that was
    // never loaded makes at() throw.
    UInt32 load(const std::filesystem::path& file) override {
        files.push_back(file.filename().string());
        return UInt32(files.size());
    }
    void play(UInt32 id) override { played.push_back(files.at(id - 1)); }

private:
    std::vector<std::string> files;
};

// The cursor follows the drag: the replace mark over a stamped object's body, alternating its two
// phases every 11 ticks, the turned outline over an object it may not replace, unchanged over an
// object under edit, the arrow over nothing and over the palette; the space key turns the outline
// with a sound. Every cursor the drag sets is noted for the idle step and handed back at the end.
TEST_F(PaletteDrag, CursorsFollowTheDragAndTheTurn) {
    FakeClock clock;
    CountingSounds sounds;
    // The player is a local of this test, so the pointer is taken back on the last line before it
    // goes out of scope.
    ui::setSoundPlayer(&sounds);
    ScopedValue<SInt16> keptUse{gCursorUse, 0};
    setCursor(0);

    stamp(5, "A:x");
    stamp(6, "A:y");
    OBJ** placed = object(kKindRECT, Rect{100, 100, 140, 180});
    (**placed).stampNo = 5;
    object(kKindRECT, Rect{300, 300, 340, 380}); // no stamp: not replaced by a drop
    OBJ** edited = object(kKindRECT, Rect{400, 400, 440, 480});
    (**edited).flags204 = kObjFlags204PackEdit;
    columns({"", "A:"});
    // The last point is inside the main window, which ends at {600, 900}, but outside all three
    // objects.
    const Point onPlaced{120, 100}, onPlain{320, 300}, onEdited{420, 400}, onNothing{550, 850};
    const auto tick = [&clock](int n) { clock.advanceMicros(std::int64_t(n) * 1'000'000 / 60 + 1); };

    const Point press = on(column(1), "y");
    ASSERT_TRUE(column(1)->DandD(press, column(1)->FindSameNameNode("y")));
    // One pixel each way is still within a click, so the cursor must not change yet.
    CSpList::DragMoved(Point{short(press.v + 1), short(press.h + 1)});
    EXPECT_EQ(getCursorType(), 0) << "no drag yet";

    CSpList::DragMoved(onPlaced);
    EXPECT_EQ(getCursorType(), 180);
    EXPECT_EQ(gCursorUse, 180) << "noted for the idle step";
    tick(10);
    CSpList::DragIdle();
    EXPECT_EQ(getCursorType(), 180) << "10 ticks: not yet";
    // 10 ticks and then 1 more make the 11 after which the phase changes, counted from the move
    // onto the object.
    tick(1);
    CSpList::DragIdle();
    EXPECT_EQ(getCursorType(), 181);
    EXPECT_EQ(gCursorUse, 181);
    CSpList::DragMoved(Point{121, 100}); // moving on the object keeps the phase
    EXPECT_EQ(getCursorType(), 181);
    // A move can change the phase as well as the idle step, once 11 ticks have passed since the
    // last change.
    tick(11);
    CSpList::DragMoved(Point{122, 100});
    EXPECT_EQ(getCursorType(), 180);

    CSpList::DragMoved(onPlain);
    EXPECT_EQ(getCursorType(), 300);
    // Each turn moves the outline on by one cursor, 300 to 301 to 302, and plays the sound once.
    CSpList::DragTurn();
    EXPECT_EQ(getCursorType(), 301);
    CSpList::DragTurn();
    CSpList::DragMoved(Point{321, 300});
    EXPECT_EQ(getCursorType(), 302) << "the outline keeps its turn";
    tick(11);
    CSpList::DragIdle();
    EXPECT_EQ(getCursorType(), 302) << "only the replace mark alternates";
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"snd130.aiff", "snd130.aiff"}));

    CSpList::DragMoved(onEdited);
    EXPECT_EQ(getCursorType(), 302) << "an object under edit leaves the cursor";
    EXPECT_EQ(gCursorUse, 302);
    CSpList::DragMoved(onNothing);
    EXPECT_EQ(getCursorType(), 0);
    EXPECT_EQ(gCursorUse, 0);

    CSpList::DragMoved(onPlaced);
    EXPECT_EQ(getCursorType(), 180);
    CSpList::DragMoved(on(column(0), "A")); // over the palette: no replace, the arrow
    EXPECT_EQ(getCursorType(), 0);
    CSpList::DragTurn();
    EXPECT_EQ(sounds.played.size(), 2u) << "no turn over the palette";

    // The operator's level replaces nothing: the arrow over the board too.
    CSpList::DragMoved(onPlaced);
    EXPECT_EQ(getCursorType(), 180);
    setUserLevel(1);
    // The cursor is worked out again on a move, so the pointer shifts by one pixel after the level
    // changes.
    CSpList::DragMoved(Point{121, 100});
    EXPECT_EQ(getCursorType(), 0);
    setUserLevel(0);
    CSpList::DragMoved(onPlain);
    // The outline is still at its second turn: neither the ignored turn over the palette nor the
    // level change has altered it.
    EXPECT_EQ(getCursorType(), 302);
    EXPECT_EQ(CSpList::DragReleased(onNothing), CSpList::DragEnd::dropped);
    EXPECT_EQ(getCursorType(), 0) << "handed back at the end";
    EXPECT_EQ(gCursorUse, 0) << "handed back at the end";
    ui::setSoundPlayer(nullptr);
}

} // namespace
} // namespace q7n::test
