// The path editor's commands as the views use them: paths made and cut from a generated owner
// image, moved on their saved geometry, undone by identity, copied and pasted through a pasteboard
// in memory, kept in documents on disk, and announced through the notification callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
#include "checks/stampkinds/tests/fake_path_pasteboard.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/system/run_loop.h"
#include "platform/system/typed_stream.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"

namespace q7n::stampkinds {
namespace {

using test::FakePathPasteboard;

// An A, R, G, B owner image with a texture, so that cuts differ from place to place.
NSImagePtr ownerImage(long w = 200, long h = 160) {
    auto rep = NSBitmapImageRep::make(w, h, 4, NSBitmapFormatAlphaFirst);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t* p = rep->row(y) + x * 4;
            // The casts keep the low eight bits: at x 40, y 10 red is 290 - 256 = 34, green 50 and
            // blue 40 ^ 10 = 34. Neighbouring pixels therefore differ, and a cut from a moved
            // rectangle gives other bytes.
            p[0] = 255, p[1] = std::uint8_t(x * 7 + y), p[2] = std::uint8_t(y * 5),
            p[3] = std::uint8_t(x ^ y);
        }
    auto image = std::make_shared<NSImage>(NSSize{float(w), float(h)});
    image->addRepresentation(rep);
    return image;
}

// A path as the view makes one on release.
plist::Dict newPathRecord(NSRect r, int tool = kPathToolRect) {
    return plist::Dict{{kPathRect, rectValue(r)},
                       {kPathColor, kPathDefaultColor},
                       {kPathTool, tool},
                       {kPathSearch, kPathDefaultSearch}};
}

NSRect rectOf(const PathRef& p) {
    return pathRectValue(p->record, kPathRect).value_or(NSRect{});
}

void expectRect(NSRect r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

// The editable view's surroundings: its list, undo manager, pasteboard, owner image, defaults on a
// file of the test's own folder, and the notifications it heard.
struct Editor : ::testing::Test {
    // Members are initialised in the order of their declaration below: root has to exist before
    // defaults asks for its path, and list, undo and pasteboard before commands. commands gets
    // plain pointers to them, so they must outlive it, which the reverse order of destruction
    // ensures.
    Editor() : defaults(root.path() / "defaults.plist"), commands(&list, &undo, &pasteboard) {
        PathEditorHost host;
        // Reads the member at each call, so a test that sets image to null takes the owner image
        // away from the commands without setting a new host.
        host.ownerImage = [this] { return image; };
        host.setOwnerImage = [this](NSImagePtr i) {
            image = std::move(i);
            ++imageSets;
        };
        host.redraw = [this] { ++redraws; };
        // Both panels answer with chosenFile at once and note what they were asked for; an empty
        // chosenFile plays the cancelled panel.
        host.runOpenPanel = [this](std::string_view ext) {
            panelExtension = std::string(ext);
            return chosenFile;
        };
        host.runSavePanel = [this](std::string_view name) {
            panelProposedName = std::string(name);
            return chosenFile;
        };
        commands.setHost(std::move(host));
        PathNotifications n;
        n.pathChangedRect = [this] { heard.push_back("rect"); };
        n.pathChangeTool = [this](int tool) { heard.push_back("tool " + std::to_string(tool)); };
        n.pathSelectionChange = [this] { heard.push_back("selection"); };
        n.pathModifyChange = [this](int first) { heard.push_back("modify " + std::to_string(first)); };
        commands.setNotifications(std::move(n));
        commands.setUserDefaults(&defaults);
    }

    // A path drawn and added as the view does on release (cut, added, undo step).
    PathRef draw(NSRect r, int tool = kPathToolRect) {
        // makePathItem gives the path the identity by which the undo steps find it again. The
        // group stays open until the return, so whatever is registered while the path is added and
        // the step from resist_new_undo form one step: a single undo() takes the drawing back.
        PathRef p = makePathItem(newPathRecord(r, tool));
        UndoGrouping g(&undo);
        commands.AddPath(p);
        commands.resist_new_undo(p);
        return p;
    }
    // The modify notification waits on a timer. The fake clock is moved by exactly its delay and
    // the main run loop is then asked for due timers; the advance must come first, since before it
    // the timer is not due.
    void fireModify() {
        clock.advanceSeconds(kPathModifyDelaySeconds);
        runloop::RunLoop::main().fireDueTimers();
    }

    q7n::test::TempRoot root;
    q7n::test::FakeClock clock;
    UserDefaults defaults;
    PathList list;
    PathUndoStack undo;
    FakePathPasteboard pasteboard;
    PathCommands commands;
    NSImagePtr image = ownerImage();
    std::optional<std::filesystem::path> chosenFile;
    std::string panelExtension, panelProposedName;
    int imageSets = 0, redraws = 0;
    std::vector<std::string> heard;
};

TEST_F(Editor, AddPathCutsSelectsAndAnnouncesTheModifyAfterTheEvent) {
    PathRef a = draw(NSMakeRect(10, 10, 30, 20));
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(commands.isSelectedPath(a));
    ASSERT_NE(vimDatasData(a->record, 0), nullptr) << "the first reference image is cut";
    EXPECT_TRUE(a->record.contains(kPathImage));
    // The selection change is heard at once, the modify change only once the run loop turns.
    EXPECT_EQ(heard, std::vector<std::string>{"selection"});
    runloop::RunLoop::main().fireDueTimers();
    EXPECT_EQ(heard.size(), 1u);
    fireModify();
    EXPECT_EQ(heard, (std::vector<std::string>{"selection", "modify 1"}));

    // A further cut adds an entry: not a first image.
    commands.setLocalImage(*a, 0, 1);
    fireModify();
    // The argument tells a first image from a later one: entry 0 existed before this cut, so the
    // callback gets 0 and not 1.
    EXPECT_EQ(heard.back(), "modify 0");
    EXPECT_NE(vimDatasData(a->record, 1), nullptr);

    // Without an owner image nothing is cut and nothing is announced.
    image = nullptr;
    PathRef b = makePathItem(newPathRecord(NSMakeRect(50, 50, 10, 10)));
    commands.AddPath(b);
    fireModify();
    // AddPath still adds and selects b, so its selection notice is the newest entry. A modify from
    // a cut would have been heard after it and stand here instead.
    EXPECT_EQ(heard.back(), "selection");
    EXPECT_FALSE(b->record.contains(kPathVimDatas));
}

// A scheduled modify belongs to commands that can be gone when the timer is due. Destroying them
// has to cancel it, or the timer would call into a dead object.
TEST_F(Editor, APendingModifyGoesWithTheCommandsThatScheduledIt) {
    int heardModify = 0;
    {
        PathCommands other(&list, nullptr, nullptr);
        PathEditorHost host;
        host.ownerImage = [this] { return image; };
        other.setHost(host);
        PathNotifications n;
        n.pathModifyChange = [&](int) { ++heardModify; };
        other.setNotifications(n);
        PathRef p = makePathItem(newPathRecord(NSMakeRect(10, 10, 20, 20)));
        other.AddPath(p);
    }
    fireModify();
    EXPECT_EQ(heardModify, 0);
}

TEST_F(Editor, ThreePastesOfOnePathStepRightAndDown) {
    std::vector<NSPoint> triangle{{20, 20}, {40, 20}, {30, 35}};
    plist::Dict rec = newPathRecord(pathPointsBounds(triangle));
    rec[kPathPoints] = pathPointsData(triangle);
    rec["userKey"] = "kept";
    // Put straight into the list, so no undo step exists for it and the undo at the end can reach
    // nothing but the pastes.
    list.addObject(makePathItem(rec));
    commands.copy();
    ASSERT_EQ(pasteboard.types(), std::vector<std::string>{kMyPathType});

    for (int n = 1; n <= 3; ++n) {
        commands.paste();
        ASSERT_EQ(list.count(), std::size_t(n + 1));
        PathRef pasted = list.arrangedObjects().back();
        // The offset is counted from the copied rectangle and grows by 5 a paste; y points up, so
        // down means less. The third paste lands at (20 + 15, 20 - 15) = (35, 5).
        expectRect(rectOf(pasted), 20 + 5.0f * n, 20 - 5.0f * n, 20, 15);
        EXPECT_EQ(list.selectedObjects(), std::vector<PathRef>{pasted});
        // The points travel with the rectangle; the user's key comes along.
        std::vector<NSPoint> pts = pathPointsOf(pasted->record);
        ASSERT_EQ(pts.size(), 3u);
        EXPECT_FLOAT_EQ(pts[2].x, 30 + 5.0f * n);
        EXPECT_FLOAT_EQ(pts[2].y, 35 - 5.0f * n);
        EXPECT_EQ(pasted->record.at("userKey"), plist::Value("kept"));
    }
    // Undo takes the last paste away, as one step.
    commands.undo();
    // The source and two pastes remain; the last of them is the second paste, at (20 + 10, 20 -
    // 10) = (30, 10).
    EXPECT_EQ(list.count(), 3u);
    expectRect(rectOf(list.arrangedObjects().back()), 30, 10, 20, 15);
}

// Of the path type and file names, the one offered first decides: plain text ahead of them is
// passed over, while file names ahead of the path type leave paste with nothing to do.
TEST_F(Editor, PasteLooksOnlyAtItsOwnTypeOfferedFirst) {
    list.addObject(makePathItem(newPathRecord(NSMakeRect(10, 10, 10, 10))));
    std::vector<std::uint8_t> bytes = archivePaths(list.arrangedObjects());
    struct Case {
        std::vector<std::string> types;
        bool pastes;
    };
    const Case cases[] = {
        {{kMyPathType}, true},
        {{"public.utf8-plain-text", kMyPathType, kFilenamesPboardType}, true},
        {{kFilenamesPboardType, kMyPathType}, false},
        {{"public.utf8-plain-text"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        pasteboard.declare(c.types, bytes);
        std::size_t before = list.count();
        EXPECT_EQ(commands.validateMenuItem(kActionPaste), c.pastes);
        commands.paste();
        EXPECT_EQ(list.count(), before + (c.pastes ? 1 : 0));
    }
    // Bytes that are no path list paste nothing.
    pasteboard.declare({kMyPathType}, {1, 2, 3});
    commands.paste();
    // One path at the start and one for each of the two pasting cases make 3; the three stray
    // bytes added none.
    EXPECT_EQ(list.count(), 3u);
}

TEST_F(Editor, UndoAfterCutPutsThePathsBackAtTheEnd) {
    PathRef a = draw(NSMakeRect(10, 10, 20, 20));
    PathRef b = draw(NSMakeRect(40, 40, 20, 20));
    PathRef c = draw(NSMakeRect(70, 10, 20, 20));
    commands.SelectedPath(a);
    commands.cut();
    EXPECT_EQ(list.arrangedObjects(), (std::vector<PathRef>{b, c}));
    EXPECT_TRUE(list.selectionIndexes().empty());
    // What was cut is on the pasteboard.
    auto records = unarchivePathRecords(*pasteboard.dataForType(kMyPathType));
    ASSERT_TRUE(records && records->size() == 1);
    EXPECT_EQ((*records)[0].at(kPathRect), a->record.at(kPathRect));

    commands.undo();
    // The undo step appends the path instead of restoring its old index, so a moves from the front
    // to the back.
    EXPECT_EQ(list.arrangedObjects(), (std::vector<PathRef>{b, c, a}));
    // The next undo takes back the last drawing: the identity finds c, wherever it now stands.
    commands.undo();
    EXPECT_EQ(list.arrangedObjects(), (std::vector<PathRef>{b, a}));
    EXPECT_FALSE(undo.canRedo());
    commands.redo();
    EXPECT_EQ(list.count(), 2u);
}

TEST_F(Editor, UndoOfAResizeRestoresGeometryAndPreviewButNotTheDroppedImages) {
    PathRef p = draw(NSMakeRect(10, 10, 40, 30));
    commands.setLocalImage(*p, 0, 1);
    ASSERT_NE(vimDatasDC(p->record, 1), nullptr);
    const plist::Value oldRect = p->record.at(kPathRect);
    const plist::Value oldPreview = p->record.at(kPathImage);
    // Drops the step from draw, which leaves the resize as the one thing undo() can take back.
    undo.removeAllActions();

    // The view's resize: the step on the old geometry, the images dropped, a polygon made of the
    // rectangle, then a new cut.
    {
        UndoGrouping g(&undo);
        // Has to run before the record changes: the step remembers the geometry and preview as
        // they stand now, and undo puts those back.
        commands.resist_move_undo(p);
    }
    p->record.erase(kPathVimDatas);
    std::vector<NSPoint> quad{{10, 10}, {60, 12}, {55, 50}, {12, 45}};
    p->record[kPathPoints] = pathPointsData(quad);
    // The quad spans x 10 to 60 and y 10 to 50, which makes the new rectangle 50 by 40 at (10, 10)
    // against the old 40 by 30.
    p->record[kPathRect] = rectValue(pathPointsBounds(quad));
    p->record[kPathNG] = 1;
    commands.setLocalImage(*p, 1, 0);
    const plist::Value newImages = p->record.at(kPathVimDatas);
    // Without a changed preview the comparison after the undo would hold even if nothing were
    // restored.
    ASSERT_NE(p->record.at(kPathImage), oldPreview);

    commands.undo();
    EXPECT_EQ(p->record.at(kPathRect), oldRect);
    EXPECT_EQ(p->record.at(kPathImage), oldPreview);
    EXPECT_FALSE(p->record.contains(kPathPoints)) << "a polygon made of a rectangle is a rectangle again";
    EXPECT_FALSE(p->record.contains(kPathNG));
    EXPECT_EQ(p->record.at(kPathVimDatas), newImages) << "the dropped images stay dropped";
    EXPECT_EQ(vimDatasDC(p->record, 1), nullptr);
}

TEST_F(Editor, UndoStepsFindOnlyTheirOwnLivePath) {
    PathRef a = draw(NSMakeRect(10, 10, 20, 20));
    undo.removeAllActions();
    commands.resist_move_undo(a);
    commands.resist_new_undo(a);
    // The path goes and an equal record comes in its place: the steps must not touch it.
    commands.RemovePath(a);
    // Copying the record does not copy the identity: the new item gets its own, so a step bound to
    // a must not take it for a.
    PathRef lookalike = makePathItem(a->record);
    lookalike->record[kPathRect] = rectValue(NSMakeRect(60, 60, 5, 5));
    list.addObject(lookalike);
    commands.undo();
    commands.undo();
    EXPECT_EQ(list.arrangedObjects(), std::vector<PathRef>{lookalike});
    expectRect(rectOf(lookalike), 60, 60, 5, 5);

    // A move step whose copy has no rectangle restores nothing.
    plist::Dict copy = lookalike->record;
    // The identity now matches, so the lookup succeeds and the zero rectangle alone keeps the move
    // from being applied.
    copy[kPathDcid] = std::int64_t(lookalike->identity);
    copy[kPathRect] = rectValue(NSRect{});
    commands.undoMovePath(copy);
    expectRect(rectOf(lookalike), 60, 60, 5, 5);
}

TEST_F(Editor, SavedGeometryMovesTheSelectedPathsLiveAndSwapsBack) {
    std::vector<NSPoint> tri{{20, 20}, {30, 20}, {25, 30}};
    plist::Dict poly = newPathRecord(pathPointsBounds(tri));
    poly[kPathPoints] = pathPointsData(tri);
    PathRef a = makePathItem(poly);
    PathRef b = makePathItem(newPathRecord(NSMakeRect(50, 50, 10, 10)));
    PathRef idle = makePathItem(newPathRecord(NSMakeRect(80, 80, 10, 10)));
    list.addObjects(std::vector<PathRef>{a, b, idle});
    // idle stays unselected and shows that saving and moving leave such paths alone; the returned
    // counts of 2 are a and b.
    list.setSelectedObjects(std::vector<PathRef>{a, b});

    EXPECT_EQ(commands.popOffsetPath(1, 1), 0) << "nothing saved yet";
    EXPECT_EQ(commands.pushPath(), 2);
    // A second save in the middle of a drag would take the moved geometry as the start; paths that
    // already hold one are skipped, so the count is 0.
    EXPECT_EQ(commands.pushPath(), 0) << "the first saved geometry stays";
    // Each drag step starts from the saved geometry, not from the last step.
    EXPECT_EQ(commands.popOffsetPath(3, -2), 2);
    EXPECT_EQ(commands.popOffsetPath(5, -4), 2);
    // (20 + 5, 20 - 4) = (25, 16). Steps that added up would have given (28, 14).
    expectRect(rectOf(a), 25, 16, 10, 10);
    expectRect(rectOf(b), 55, 46, 10, 10);
    expectRect(rectOf(idle), 80, 80, 10, 10);
    EXPECT_FLOAT_EQ(pathPointsOf(a->record)[2].x, 30);
    EXPECT_FLOAT_EQ(pathPointsOf(a->record)[2].y, 26);

    // A swap puts the old geometry back for an undo step; a second swap returns the move.
    EXPECT_EQ(commands.swapPush(), 2);
    expectRect(rectOf(a), 20, 20, 10, 10);
    EXPECT_FLOAT_EQ(pathPointsOf(a->record)[2].y, 30);
    EXPECT_EQ(commands.swapPush(), 2);
    expectRect(rectOf(a), 25, 16, 10, 10);

    commands.pushRemove();
    EXPECT_EQ(commands.swapPush(), 0);
    EXPECT_FALSE(a->record.contains(kPathPoints2));
    // The saved rectangle is set to zero rather than erased. The fallback of ones tells the two
    // apart: an absent key would yield it and fail the check.
    expectRect(pathRectValue(a->record, kPathRect2).value_or(NSMakeRect(1, 1, 1, 1)), 0, 0, 0, 0);
}

TEST_F(Editor, DuplicatesOwnTheirRecordsAndBecomeTheSelection) {
    PathRef a = draw(NSMakeRect(10, 10, 30, 30));
    PathRef b = draw(NSMakeRect(50, 50, 20, 20));
    list.setSelectedObjects(std::vector<PathRef>{a, b});
    PathRef first = commands.CopySelPath();
    ASSERT_EQ(list.count(), 4u);
    auto copies = list.selectedObjects();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(first, copies[0]);
    for (std::size_t i = 0; i < 2; ++i) {
        const PathRef& c = copies[i];
        EXPECT_EQ(c->record.at(kPathIsCopyPath), plist::Value(1));
        // This key has to name the copy's own identity, not the source's, because a move step
        // looks its path up by it.
        EXPECT_EQ(c->record.at(kPathDcid), plist::Value(std::int64_t(c->identity)));
        EXPECT_EQ(c->record.at(kPathVimDatas), (i == 0 ? a : b)->record.at(kPathVimDatas));
    }
    // A check of the duplicate writes its own entries, never the source's.
    plist::Dict* entry = vimDatasDC(first->record, 0);
    ASSERT_NE(entry, nullptr);
    (*entry)[kPathMatchResult] = 0.25;
    EXPECT_FALSE(vimDatasDC(a->record, 0)->contains(kPathMatchResult));

    list.setSelectionIndexes({});
    EXPECT_EQ(commands.CopySelPath(), nullptr);
    EXPECT_EQ(list.count(), 4u);
}

TEST_F(Editor, SelectionFollowsRemovalsAndOnlyListedPaths) {
    PathRef a = draw(NSMakeRect(10, 10, 10, 10));
    PathRef b = draw(NSMakeRect(30, 10, 10, 10));
    PathRef c = draw(NSMakeRect(50, 10, 10, 10));
    int changes = 0;
    // Set after the drawings, so the three calls below account for the whole count, one change
    // each.
    list.setObserver([&] { ++changes; });
    commands.SelectedPath(b);
    commands.AddSelectedPath(c);
    commands.RemovePath(a);
    EXPECT_EQ(changes, 3) << "the owner hears of every selection and content change";
    // Removing a shifts b and c from indexes 1 and 2 to 0 and 1; the selection has to move with
    // them.
    EXPECT_EQ(list.selectedObjects(), (std::vector<PathRef>{b, c}));
    EXPECT_EQ(commands.PathSelectedDC(), b);
    // A path not in the list clears the selection.
    heard.clear();
    commands.SelectedPath(makePathItem(newPathRecord(NSMakeRect(1, 1, 5, 5))));
    EXPECT_TRUE(commands.PathSelectedArray().empty());
    EXPECT_EQ(heard, std::vector<std::string>{"selection"});
    commands.selectAll();
    EXPECT_EQ(list.selectionIndexes(), (std::vector<std::size_t>{0, 1}));
    commands.delete_();
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(Editor, MenuItemsFollowTheListTheSelectionAndTheUndoManager) {
    // The three flags are the expected answers in three states run through in turn: an empty list
    // with an empty undo stack, one drawn path without selection, and the same path selected.
    struct Row {
        const char* action;
        bool empty, unselected, selected;
    };
    // Paste stays off throughout because nothing was put on the pasteboard, and redo because
    // undone steps are not kept. The last action is none of the editor's and is refused.
    const Row rows[] = {
        {kActionUndo, false, true, true},        {kActionDelete, false, false, true},
        {kActionCut, false, false, true},        {kActionCopy, false, false, true},
        {kActionPaste, false, false, false},     {kActionSelectAll, false, true, true},
        {kActionNewDocument, false, true, true}, {kActionSaveDocument, false, true, true},
        {kActionOpenDocument, true, true, true}, {kActionRedo, false, false, false},
        {"performClose:", false, false, false},
    };
    for (const Row& r : rows) EXPECT_EQ(commands.validateMenuItem(r.action), r.empty) << r.action;
    PathRef a = draw(NSMakeRect(10, 10, 10, 10));
    list.setSelectionIndexes({});
    for (const Row& r : rows) EXPECT_EQ(commands.validateMenuItem(r.action), r.unselected) << r.action;
    commands.SelectedPath(a);
    for (const Row& r : rows) EXPECT_EQ(commands.validateMenuItem(r.action), r.selected) << r.action;
    commands.clearUndo();
    EXPECT_FALSE(commands.validateMenuItem(kActionUndo));

    // Without an undo manager nothing is enabled, not even Open.
    PathCommands bare(&list, nullptr, &pasteboard);
    for (const Row& r : rows) EXPECT_FALSE(bare.validateMenuItem(r.action)) << r.action;
}

// A record with every value type a path carries, and keys of another user.
plist::Dict fullRecord() {
    plist::Dict entry{{kPathVimData, plist::Data{{1, 2, 3, 4, 5}}},
                      {kPathModify, 1},
                      {kPathOffPt, pointValue(NSMakePoint(1.5f, -2))},
                      {kPathMatchResult, 0.875}};
    std::vector<NSPoint> tri{{10, 10}, {30, 12}, {20, 40}};
    // The values cover dictionaries, arrays, strings, integers, reals, a colour and raw data; a
    // type the archive lost would show as an unequal record.
    return plist::Dict{{kPathRect, rectValue(pathPointsBounds(tri))},
                       {kPathPoints, pathPointsData(tri)},
                       {kPathTool, 0},
                       {kPathColor, plist::Color{0.25f, 0.5f, 1, 0.75f}},
                       {kPathImage, pathImageValue(ownerImage(8, 6))},
                       {kPathImSize, sizeValue(NSSize{40, 30})},
                       {kPathMatchLimit, -0.5},
                       {kPathVimDatas, plist::Array{entry}},
                       {"bodyIndex", 7},
                       {"note", "from the IC body check"},
                       {"nested", plist::Dict{{"a", plist::Array{1, 2.5, "x"}}}}};
}

TEST_F(Editor, DocumentsRoundTripEveryKeyAndSetTheShownImage) {
    std::filesystem::path imageFile = root.path() / "board.tiff";
    {
        auto tiff = ownerImage(20, 10)->TIFFRepresentation();
        ASSERT_TRUE(tiff);
        std::ofstream(imageFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(tiff->data()), std::streamsize(tiff->size()));
    }
    std::filesystem::path doc = root.path() / "paths.v45c";
    list.addObject(makePathItem(fullRecord()));
    list.addObject(makePathItem(newPathRecord(NSMakeRect(60, 60, 10, 10), kPathToolOval)));

    // Save needs the image default; the panel proposes the sample name.
    chosenFile = doc;
    commands.saveDocument();
    // No drop file name is set yet, so the save ends without writing although the panel would give
    // a path.
    EXPECT_FALSE(std::filesystem::exists(doc));
    defaults.set(kDropFileNameKey, imageFile.string());
    commands.saveDocument();
    EXPECT_EQ(panelProposedName, kPathDocumentProposedName);
    ASSERT_TRUE(std::filesystem::exists(doc));

    std::vector<plist::Dict> saved;
    for (const PathRef& p : list.arrangedObjects()) saved.push_back(p->record);
    commands.newDocument();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(image, nullptr);
    // Changed in between, so that the check after opening proves the name came from the document.
    defaults.set(kDropFileNameKey, "elsewhere");

    commands.openDocument();
    EXPECT_EQ(panelExtension, kPathDocumentExtension);
    ASSERT_EQ(list.count(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(list.arrangedObjects()[i]->record, saved[i]);
    EXPECT_TRUE(list.selectionIndexes().empty());
    EXPECT_EQ(*defaults.object(kDropFileNameKey), plist::Value(imageFile.string()));
    ASSERT_NE(image, nullptr);
    // 20 is the width of the picture on disk; the owner image the test began with is 200 wide.
    EXPECT_FLOAT_EQ(image->size().width, 20);

    // A cancelled panel does nothing.
    chosenFile.reset();
    commands.openDocument();
    EXPECT_EQ(list.count(), 2u);
}

TEST_F(Editor, ADamagedDocumentChangesNothing) {
    std::filesystem::path good = root.path() / "good.v45c";
    PathRef kept = makePathItem(fullRecord());
    list.addObject(kept);
    ASSERT_TRUE(writePathDocument(good, "/images/board.tiff", list.arrangedObjects()));
    auto goodArchive = archivePaths(list.arrangedObjects());

    auto plistFile = [&](const char* name, const plist::Dict& d) {
        std::filesystem::path f = root.path() / name;
        EXPECT_TRUE(plist::writeFile(f, plist::Value(d)));
        return f;
    };
    // The files fail for different reasons: no file, no image name, no path array, an array of the
    // wrong type, an archive of a single dictionary, and an archive whose elements are no records.
    std::vector<std::filesystem::path> damaged = {
        root.path() / "missing.v45c",
        plistFile("noName.v45c", {{kPathDocumentPathArray, plist::Data{goodArchive}}}),
        plistFile("noArray.v45c", {{kPathDocumentDropFileName, "/images/board.tiff"}}),
        plistFile("arrayNotData.v45c", {{kPathDocumentDropFileName, "x"}, {kPathDocumentPathArray, "text"}}),
        plistFile("notAnArray.v45c",
                  {{kPathDocumentDropFileName, "x"},
                   {kPathDocumentPathArray, plist::Data{typedstream::archive(plist::Value(fullRecord()))}}}),
        plistFile("notRecords.v45c", {{kPathDocumentDropFileName, "x"},
                                      {kPathDocumentPathArray,
                                       plist::Data{typedstream::archive(plist::Value(plist::Array{1, 2}))}}}),
    };
    {
        std::filesystem::path junk = root.path() / "junk.v45c";
        std::ofstream(junk) << "not a property list";
        damaged.push_back(junk);
    }
    // Every cut of the good archive short of its end.
    for (std::size_t n = 0; n < goodArchive.size(); n += 1 + goodArchive.size() / 40) {
        plist::Dict d{
            {kPathDocumentDropFileName, "x"},
            {kPathDocumentPathArray, plist::Data{{goodArchive.begin(), goodArchive.begin() + long(n)}}}};
        damaged.push_back(plistFile(("cut" + std::to_string(n) + ".v45c").c_str(), d));
    }

    defaults.set(kDropFileNameKey, "/images/shown.tiff");
    for (const auto& f : damaged) {
        chosenFile = f;
        commands.openDocument();
        // Compares references, not contents: the very item from before must still be there, so a
        // failed open may not clear the list first.
        EXPECT_EQ(list.arrangedObjects(), std::vector<PathRef>{kept}) << f;
        // The image and the default fall under the same all or nothing rule: the document has to
        // be read completely before anything shown is replaced.
        EXPECT_EQ(imageSets, 0) << f;
        EXPECT_EQ(*defaults.object(kDropFileNameKey), plist::Value("/images/shown.tiff")) << f;
    }
    chosenFile = good;
    commands.openDocument();
    EXPECT_EQ(imageSets, 2) << "cleared, then the document's image (none found here)";
    ASSERT_EQ(list.count(), 1u);
    EXPECT_NE(list.arrangedObjects()[0], kept);
    EXPECT_EQ(list.arrangedObjects()[0]->record, kept->record);
}

TEST_F(Editor, AFailedSaveIsLoggedAndKeepsTheOldFile) {
    // Closes the log before the save and again before it is read, so that the text searched below
    // is in the file.
    Debug_Close();
    list.addObject(makePathItem(newPathRecord(NSMakeRect(10, 10, 10, 10))));
    defaults.set(kDropFileNameKey, "/images/board.tiff");
    EXPECT_FALSE(commands.saveDocumentFile(root.path() / "no such folder" / "x.v45c"));
    Debug_Close();
    std::ifstream log(folders::path(folders::Folder::Logs) / kLogFileName);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(kSaveDocumentErrorLog), std::string::npos);

    // No controller: nothing to save.
    PathCommands bare(nullptr, &undo, &pasteboard);
    // The defaults are set, so the absent list is the sole reason for the refusal.
    bare.setUserDefaults(&defaults);
    EXPECT_FALSE(bare.saveDocumentFile(root.path() / "y.v45c"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "y.v45c"));
}

TEST_F(Editor, ToolAndRectangleNotificationsGoToTheirCallbacks) {
    commands.notifyPathChangeTool(2);
    commands.notifyPathChangedRect();
    EXPECT_EQ(heard, (std::vector<std::string>{"tool 2", "rect"}));
    // Unset callbacks are simply not posted.
    commands.setNotifications({});
    commands.notifyPathChangeTool(0);
    commands.notifyMouseMoved(NSMakePoint(1, 2), 0, NSRect{});
    EXPECT_EQ(heard.size(), 2u);
}

TEST(PathUndoStack, GroupsUndoLastFirstAndNeverRedo) {
    PathUndoStack stack;
    std::vector<int> ran;
    int target = 0, other = 0;
    {
        UndoGrouping g(&stack);
        stack.registerUndo(&target, [&] { ran.push_back(1); });
        stack.registerUndo(&target, [&] {
            // Registering while the stack is undoing must not create a step; otherwise 99 would
            // turn up in ran or canUndo() would stay true.
            ran.push_back(2);
            stack.registerUndo(&target, [&] { ran.push_back(99); });
        });
    }
    { UndoGrouping empty(&stack); }
    stack.registerUndo(&other, [&] { ran.push_back(3); });
    // The group of two and the single registration outside it; the group closed without content
    // left no step.
    EXPECT_EQ(stack.groupCount(), 2u);
    EXPECT_TRUE(stack.undo());
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(ran, (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.undo());

    stack.registerUndo(&target, [&] { ran.push_back(4); });
    stack.registerUndo(&other, [&] { ran.push_back(5); });
    // Removes the steps of one target wherever they stand in the stack; the newer step of the
    // other target stays and runs 5.
    stack.removeAllActionsWithTarget(&target);
    EXPECT_EQ(stack.groupCount(), 1u);
    stack.undo();
    EXPECT_EQ(ran.back(), 5);
}

} // namespace
} // namespace q7n::stampkinds
