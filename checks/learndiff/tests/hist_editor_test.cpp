// The histogram editor driven headless: the picture list's entries, loading an object, the
// sampling question, and the write-back to every object of the stamp on a program made as the
// editor makes one (stamps, sides A and B, a pack).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_object.h"
#include "checks/matching/picture_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/tests/pack_fixture.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_hooks.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace {

using namespace q7n;
using namespace q7n::learndiff;

// A rectangle frame drawn in a view of the object's size, with one grey set.
plist::Value rectFrame(double x, double y, double w, double h, double objW, double objH, int number) {
    // The first inner array gives the view (origin, width, height), then the tool; the second
    // gives the drawn rectangle as x, y, width, height. Sizes here are width first, while a Rect
    // is top, left, bottom, right: an object at {100, 100, 140, 160} is 60 wide and 40 high, so
    // its view is passed as 60, 40.
    plist::Dict f;
    f[std::string(hist::kFrameArray)] =
        plist::Array{plist::Value(plist::Array{0.0, 0.0, objW, objH, hist::kToolRect, 1.0, 0, 0}),
                     plist::Value(plist::Array{x, y, w, h})};
    plist::Dict set;
    set[std::string(hist::kLower)] = 0.25;
    set[std::string(hist::kUpper)] = 0.75;
    set[std::string(hist::kOkPercent)] = 50.0;
    set[std::string(hist::kItemRGB)] = "GRAY";
    set[std::string(hist::kMatchNG)] = 0;
    f[std::string(hist::kParamArray)] = plist::Array{plist::Value(set)};
    f[std::string(hist::kFrameNumber)] = number;
    f[std::string(hist::kOrNumber)] = 0;
    f[std::string(hist::kAllSets)] = 0;
    return plist::Value(f);
}

// Copies the archive bytes out of the attachment, so the result can still be compared after the
// object is changed. An object with no attachment, no data block or a length of zero or less gives
// an empty vector.
std::vector<UInt8> archiveOf(OBJ** o) {
    UniObj** u = histAttachmentOf(o);
    if (!u) return {};
    const long n = SInt32(uni::get32(u, uni::kDataLength));
    Handle h = uni::handleAt(u, uni::kDataBlock);
    if (!h || n <= 0) return {};
    return {reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + n};
}

// The frame rectangles of the object's built record. No record and a record with no frames both
// give an empty vector, so callers that need frames check the size as well.
std::vector<Rect> recordBounds(OBJ** o) {
    std::vector<Rect> out;
    const HistFrames* rec = histFramesOf(histAttachmentOf(o));
    if (!rec) return out;
    for (SInt32 k = 0; k < rec->count; ++k) out.push_back(rec->frames[k].bounds);
    return out;
}

// A 32-bit world with every byte set to 0x80, row padding included. The arguments are width then
// height, but the Rect needs height in bottom and width in right. The caller must dispose of the
// world; a failed allocation gives nullptr.
GWorldPtr greyWorld(short w, short h) {
    const Rect r{0, 0, h, w};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    // The top bits of a PixMap's rowBytes are flags, not length, so they are masked off before the
    // byte count is worked out.
    std::memset((**pm).baseAddr, 0x80, std::size_t((**pm).rowBytes & 0x3FFF) * std::size_t(h));
    return world;
}

// Replaces the editor's outside calls (alerts, sample pool, turning) with lambdas that read and
// write the members below. They capture the fixture, so none may be called once it is gone.
class HistEditorTest : public test::PackTest {
protected:
    // The base fixture is set up first, then the hooks, then the editor's globals are put back to
    // a known state, since they outlive a single test.
    void SetUp() override {
        PackTest::SetUp();
        model::turnHooks().TurnHistDeFrame = [](OBJ** o, float a) { TurnHistDeFrame(o, a); };
        // Stands in for the operator: records the message, or the title when there is no message,
        // and returns the code of the button at index answer. The index is clamped, so with answer
        // 1 a panel of one button still gets its button 0 pressed.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message.empty() ? panel.title : panel.message);
            const std::size_t pick = std::min(answer, panel.buttons.size() - 1);
            return panel.buttons[pick].code;
        };
        // The editor's sample pool: a list of (stamp name, world) the check would have filled.
        HistBoardHooks& board = histBoardHooks();
        // The index counts only samples of the asked name, not places in the pool. With pool
        // {"HS", "other", "HS"}, index 0 gives percent 40, flag 0, object 1, and index 1 reaches
        // the third item with percent 41, flag 1, object 2.
        board.sampleImage = [this](const char* name, long index, long* percent, int* flag,
                                   std::uint64_t* objNum) -> GWorldPtr {
            long seen = 0;
            for (const std::string& s : pool) {
                if (s != name) continue;
                if (seen++ == index) {
                    *percent = 40 + index;
                    *flag = int(index % 2);
                    *objNum = std::uint64_t(index + 1);
                    // A new world on each call, which passes to the caller.
                    return greyWorld(20, 10);
                }
            }
            // Tells the caller there are no more samples of this name; the output values are left
            // untouched.
            return nullptr;
        };
        board.clearSamples = [this] { pool.clear(); };
        resetEditor();
    }
    // The editor's globals and the sampling switch are cleared here so that they don't leak into
    // the next test, and this comes before the base fixture takes its own state down.
    void TearDown() override {
        resetEditor();
        SetHistSampling(0);
        PackTest::TearDown();
    }
    // Static because it touches globals alone. Tests with several cases call it again at the start
    // of each round, so it must work on an editor that is already empty.
    static void resetEditor() {
        gParam = gStamp = nullptr;
        gAngleToAll = false;
        gHISTdeNeedDialogType = 0;
        picListTargetStampName.clear();
        // The world is disposed of once and the pointer cleared, so a repeated reset doesn't free
        // it twice.
        if (gNaturalWd) DisposeGWorld(gNaturalWd);
        gNaturalWd = nullptr;
        histEditor() = HistEditor{};
        HistObject::shared()->frames().clear();
    }

    // Stamps 1..5 (the fifth named "S5", kind 0), so that the edited stamp's number is 5.
    OBJ** fiveStamps() {
        OBJ** s = nullptr;
        // 40 high and 60 wide, the same size as the upright objects the tests place for this
        // stamp.
        for (int i = 1; i <= 5; ++i) s = makeStamp("S" + std::to_string(i), {0, 0, 40, 60}, kKindRECT);
        return s;
    }
    // Makes an object in the list of the given side; the scope holds that side current while
    // newObj runs. A quarter turn sets the roll flag but doesn't turn the rectangle, so the caller
    // passes it already turned: 40 by 60 upright becomes {200, 100, 260, 140}, 60 high and 40
    // wide. Stamp number 0 is used for an object without a stamp.
    static OBJ** objectOn(long side, Rect r, SInt16 stampNo, short quarter = 0) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = r;
        (**o).stampNo = stampNo;
        (**o).rollFlag = quarter;
        return o;
    }

    hooks::Hooks<HistBoardHooks>::Scoped boardScope;
    hooks::Hooks<HistEditorHooks>::Scoped editorScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<model::TurnHooks>::Scoped turnScope;
    // The text of each alert in the order shown; tests read it to prove that a question was or
    // wasn't asked.
    std::vector<std::string> alerts;
    std::size_t answer = 0; // the button the operator presses (0 the default)
    // One item per sample, so a name that occurs twice stands for two samples.
    std::vector<std::string> pool;
};

TEST(HistPictEntry, FlagsAreStoredAndColouredByTheTable) {
    struct Case {
        int passed;
        int stored;
        HistPictColour colour;
    };
    // Passed 0 and 1 are stored swapped, while 2, 3, 4 and 7 are stored as they come. 7 has no
    // colour of its own here and comes out as all zeros.
    const Case cases[] = {
        {0, 1, {0, 0, 1}}, {1, 0, {1, 0, 0}},     {2, 2, {0, 1, 0}},
        {3, 3, {1, 0, 1}}, {4, 4, {0, 0.5, 0.5}}, {7, 7, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const HistPictEntry e = histPictEntry(nullptr, 12, c.passed, 99);
        EXPECT_FALSE(e.plain) << c.passed;
        EXPECT_EQ(e.flag, c.stored) << c.passed;
        EXPECT_EQ(e.color, c.colour) << c.passed;
        EXPECT_EQ(e.percent, 12);
        EXPECT_EQ(e.objNum, 99u);
    }
    // The special percent marks the entry as plain, so the object number 99 passed with it is
    // dropped.
    const HistPictEntry plain = histPictEntry(nullptr, kPlainPicture, 3, 99);
    EXPECT_TRUE(plain.plain);
    EXPECT_EQ(plain.objNum, 0u) << "a plain entry holds the picture only";

    HistPictList list;
    list.addPictsImage(nullptr, 5, 0, 1);
    // With one entry, index 0 can be replaced and index 1, one past the end, is refused.
    EXPECT_TRUE(list.replacePictsImage(nullptr, 0));
    EXPECT_FALSE(list.replacePictsImage(nullptr, 1));
    // An index outside the list leaves nothing selected, which reads as -1.
    list.selectPictsImage(3);
    EXPECT_EQ(list.selected(), -1);
    // Setting up replaces the list instead of adding to it: the one earlier entry is gone and two
    // remain, not three.
    list.setUpPictsImage({nullptr, nullptr});
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_TRUE(list.entries()[0].plain);
}

TEST_F(HistEditorTest, AnObjectWithoutAStampGetsAnEmptyAttachmentWithThePreferenceDefaults) {
    prefs::write<SInt8>(kPrefHistGlobalSearch, 3);
    prefs::write<SInt8>(kPrefHistLocalSearch, 2);
    OBJ** o = objectOn(kSideA, {10, 10, 50, 70}, 0);
    // Set to 1 beforehand so that the 0 expected below proves the load resets the filter when it
    // makes the attachment.
    obj::set<UInt16>(o, kObjHistPreFilter, 1);
    HistDeEdit(o, 0);
    ASSERT_NE(histAttachmentOf(o), nullptr);
    EXPECT_EQ(obj::get<SInt8>(o, kObjSeek), 3);
    EXPECT_EQ(obj::get<SInt8>(o, kObjHistLocalSteps), 2);
    EXPECT_EQ(obj::get<UInt16>(o, kObjHistPreFilter), 0);
    EXPECT_TRUE(HistObject::shared()->frames().empty());
    EXPECT_TRUE(archiveOf(o).empty());
}

TEST_F(HistEditorTest, OkTurnsEveryObjectOfTheStampIntoAHistogramStampWithItsOwnArchive) {
    OBJ** stamp = fiveStamps();
    ASSERT_EQ((**stamp).stampNo, 5);
    OBJ** edited = objectOn(kSideA, {100, 100, 140, 160}, 5);
    // The same stamp a quarter turned, so the write-back has to fit the frames to a view 40 wide
    // and 60 high.
    OBJ** turned = objectOn(kSideA, {200, 100, 260, 140}, 5, 1);
    OBJ** onB = objectOn(kSideB, {300, 300, 340, 360}, 5);
    OBJ** other = objectOn(kSideA, {400, 400, 440, 460}, 4);
    OBJ** pack = makePack({500, 500, 560, 600}, {{stamp, {0.0, 0.0}}});
    // The child lives in a list of its own, not in side A or B, so the write-back has to reach it
    // through the pack's instance.
    OBJ** head = nullptr;
    OBJ** child = newObj(&head);
    (**child).kind = kKindRECT;
    (**child).rect = {510, 520, 550, 580};
    (**child).stampNo = 5;
    newUniversalHandleTypes(child, kHistDeChecksUniversal);
    pack::setInstance(rec(pack), 0, child);
    (**edited).flags |= kObjFlagEdge | kObjFlagLimitVH;

    // OkDeReturn takes no object; the edited one reaches it through gParam.
    gParam = edited;
    HistDeEdit(edited, 0);
    // Loading fills the shared frame list from the object, so the test's frames must be put in
    // after HistDeEdit or they would be lost.
    HistObject::shared()->frames() =
        plist::Array{rectFrame(5, 5, 20, 10, 60, 40, 1), rectFrame(30, 20, 20, 15, 60, 40, 2)};
    // These stand for the operator's settings; OK must carry them to every object of the stamp, as
    // the seek, local step and contrast values checked below.
    histEditor().controls.findPixIndex = 4;
    histEditor().controls.seekInIndex = 2;
    histEditor().controls.contrast = true;
    OkDeReturn(true);
    EXPECT_TRUE(alerts.empty());

    const std::vector<UInt8> canonical = archiveOf(edited);
    ASSERT_FALSE(canonical.empty());
    for (OBJ** o : {stamp, edited, turned, onB, child}) {
        // The tops of these rectangles differ, so a failure message tells which object it was.
        SCOPED_TRACE((**o).rect.top);
        EXPECT_EQ((**o).kind, kKindHISTs);
        EXPECT_EQ(archiveOf(o), canonical) << "every archive holds the canonical list";
        EXPECT_EQ(obj::get<SInt8>(o, kObjSeek), 4);
        EXPECT_EQ(obj::get<SInt8>(o, kObjHistLocalSteps), 2);
        // Masked to the contrast bit, so other option bits don't affect the check.
        EXPECT_EQ(obj::get<UInt16>(o, kObjHistOptions) & kObjHistContrast, kObjHistContrast);
        EXPECT_EQ(recordBounds(o).size(), 2u);
    }
    EXPECT_EQ((**edited).flags & (kObjFlagEdge | kObjFlagLimitVH), 0u);
    EXPECT_EQ((**other).kind, kKindRECT) << "another stamp's object is left alone";
    EXPECT_EQ(histAttachmentOf(other), nullptr);
    // Each object owns its blocks.
    std::vector<UInt32> blocks;
    // Two handles from each of the five objects. After sorting, shared handles would lie side by
    // side, so adjacent_find reaching the end proves that all ten differ.
    for (OBJ** o : {stamp, edited, turned, onB, child}) {
        blocks.push_back(uni::get32(histAttachmentOf(o), uni::kDataBlock));
        blocks.push_back(uni::get32(histAttachmentOf(o), uni::kDataSecond));
    }
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());

    // A record built again from each object's own archive equals the one the write-back gave it.
    for (OBJ** o : {stamp, turned, onB, child}) {
        // Taken before UpdateHistDeMask, which builds the record anew. For the turned object this
        // proves that the write-back turned the bounds just as a rebuild from the canonical
        // archive does.
        const std::vector<Rect> copied = recordBounds(o);
        UpdateHistDeMask(o);
        const std::vector<Rect> rebuilt = recordBounds(o);
        ASSERT_EQ(copied.size(), rebuilt.size());
        for (std::size_t k = 0; k < copied.size(); ++k)
            EXPECT_TRUE(EqualRect(&copied[k], &rebuilt[k]))
                << (**o).rect.top << " frame " << k << ": " << copied[k].top << "," << copied[k].left << ","
                << copied[k].bottom << "," << copied[k].right << " rebuilt " << rebuilt[k].top << ","
                << rebuilt[k].left << "," << rebuilt[k].bottom << "," << rebuilt[k].right;
    }
}

TEST_F(HistEditorTest, ATurnedObjectReloadsWithTheFramesItWasEditedWith) {
    OBJ** stamp = fiveStamps();
    OBJ** upright = objectOn(kSideA, {100, 100, 140, 160}, 5);
    OBJ** turned = objectOn(kSideA, {200, 100, 260, 140}, 5, 1);
    (void)stamp;
    gParam = turned;
    HistDeEdit(turned, 0);
    // The view is 40 wide and 60 high here, because the object on screen is turned.
    const plist::Array edited{rectFrame(2, 3, 10, 20, 40, 60, 1)};
    HistObject::shared()->frames() = edited;
    OkDeReturn(true);

    // A second load reads back what OK stored. The archive is in the stamp's upright form, so the
    // frames match only if turning there and back loses nothing.
    HistDeEdit(turned, 0);
    EXPECT_EQ(HistObject::shared()->frames(), edited) << "the turned object shows its own frames again";
    // The upright object has the frame on the same part: the edited frame turned back by a quarter.
    HistDeEdit(upright, 0);
    // A copy, because the shared list is overwritten on the next line.
    plist::Array upright_frames = HistObject::shared()->frames();
    HistObject::shared()->frames() = edited;
    // Turns the shared list in place, which gives the expected frames without going through an
    // archive.
    HistObject::shared()->TurnHistArray(90);
    EXPECT_EQ(upright_frames, HistObject::shared()->frames());
}

// A world whose every pixel tells where it lies, so that a turn of any part shows.
GWorldPtr positionWorld(short w, short h) {
    GWorldPtr world = greyWorld(w, h);
    if (!world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    const std::size_t rowBytes = std::size_t((**pm).rowBytes & 0x3FFF);
    for (int y = 0; y < h; ++y) {
        UInt8* row = reinterpret_cast<UInt8*>((**pm).baseAddr) + std::size_t(y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            // Four bytes per pixel: a constant, x, y and a mix of both. At x 3, y 2 the mix is 21
            // + 26 = 47. Widths and heights up to 256 keep each pixel distinct, since x and y are
            // cut to a byte.
            row[4 * x] = 0xFF;
            row[4 * x + 1] = UInt8(x);
            row[4 * x + 2] = UInt8(y);
            row[4 * x + 3] = UInt8((x * 7 + y * 13) & 0xFF);
        }
    }
    return world;
}

// The pixels of r row by row without padding, so worlds of different row length or origin can be
// compared. r is in the world's own coordinates and must lie inside it, as nothing is clipped. A
// 40 by 40 part gives 6400 bytes.
std::vector<UInt8> pixelsOf(GWorldPtr world, Rect r) {
    std::vector<UInt8> out;
    PixMapHandle pm = GetGWorldPixMap(world);
    const std::size_t rowBytes = std::size_t((**pm).rowBytes & 0x3FFF);
    Rect b{};
    GetPortBounds(world, &b);
    for (int y = r.top; y < r.bottom; ++y) {
        const UInt8* row =
            reinterpret_cast<const UInt8*>((**pm).baseAddr) + std::size_t(y - b.top) * rowBytes;
        out.insert(out.end(), row + 4 * (r.left - b.left), row + 4 * (r.right - b.left));
    }
    return out;
}

TEST_F(HistEditorTest, FindingATurnedObjectStraightensItsSurroundingsFirst) {
    GWorldPtr live = positionWorld(200, 160);
    ASSERT_NE(live, nullptr);
    test::ScopedValue liveWorld(gVDWorld, live);
    struct Case {
        SInt16 angle;
        unsigned char find;
        bool straightened;
    };
    // Straightening needs both a find request and an angle: 180 without find and 0 with find must
    // leave the pixels as they were.
    for (const Case c : {Case{180, 1, true}, Case{90, 1, true}, Case{180, 0, false}, Case{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " find " << int(c.find));
        resetEditor();
        // The live world is filled afresh for each case, so that changes made to it in one case
        // can't reach the next.
        GWorldPtr fresh = positionWorld(200, 160);
        Rect all{};
        GetPortBounds(fresh, &all);
        CopyGWorldWithRect(fresh, &all, live, &all);
        // A square, 40 by 40, so a turn by 90 degrees keeps the same outline.
        OBJ** o = objectOn(kSideA, {60, 70, 100, 110}, 0);
        (**o).flags |= kObjFlagZoomed; // the editor works on the camera-size world
        (**o).rollAngle = c.angle;
        (**o).searchMargin = 0;
        // Worked out before the edit, then used to roll a separate copy, which gives the expected
        // picture independently of the editor.
        Rect work = HistTurnWorkRect(o);
        GWorldPtr expected = positionWorld(200, 160);
        if (c.straightened) rollPicture(expected, &work, c.angle);
        HistDeEdit(o, c.find);
        ASSERT_NE(gNaturalWd, nullptr);
        Rect shown{};
        GetPortBounds(gNaturalWd, &shown);
        // The editor's whole picture must equal the object's rectangle cut from the expected
        // world; a different size fails too, as the byte counts differ.
        EXPECT_EQ(pixelsOf(gNaturalWd, shown), pixelsOf(expected, (**o).rect));
        DisposeGWorld(expected);
        DisposeGWorld(fresh);
    }
    DisposeGWorld(live);
}

TEST_F(HistEditorTest, TheFilterSwitchesAreTheLoadedObjectsEvenWithoutAPicture) {
    OBJ** filtered = objectOn(kSideA, {10, 10, 50, 70}, 0);
    OBJ** plain = objectOn(kSideA, {100, 10, 140, 70}, 0);
    // The first load makes the attachment and resets the filter, so the switches can be set only
    // after it; the second load then has to pick them up.
    HistDeEdit(filtered, 0);
    obj::set<UInt16>(filtered, kObjHistPreFilter, 1);
    obj::set<UInt16>(filtered, kObjHistOptions, kObjHistContrast);
    HistDeEdit(filtered, 0);
    EXPECT_TRUE(histEditor().controls.preFilter);
    EXPECT_TRUE(histEditor().controls.contrast);
    // No camera world comes with this load: the switches still follow the object, so that OK does
    // not write the previous object's into it.
    HistDeEdit(plain, 0);
    EXPECT_FALSE(histEditor().controls.preFilter);
    EXPECT_FALSE(histEditor().controls.contrast);
}

TEST_F(HistEditorTest, ANewPictureOfThePacksMemberInDialogModeSpreadsItsFilter) {
    OBJ** member = objectOn(kSideA, {10, 10, 50, 70}, 0);
    OBJ** other = objectOn(kSideA, {100, 10, 140, 70}, 0);
    hooks::Hooks<matching::PicturePort>::Scoped pictures;
    // Reports success without a camera, so the code that follows a taken picture runs.
    matching::picturePort().TakeNewPicture = [](OBJ**) { return true; };
    std::vector<OBJ**> spread;
    histEditorHooks().GetPackInObj = [member] { return member; };
    histEditorHooks().doSameFilterAll = [&spread](OBJ** o) { spread.push_back(o); };
    struct Case {
        bool dialog;
        OBJ** taken;
        bool spreads;
    };
    // The filter spreads when dialog mode is on and the object taken is the pack's member; each of
    // the other two cases breaks one of these conditions.
    for (const Case c : {Case{true, member, true}, Case{false, member, false}, Case{true, other, false}}) {
        spread.clear();
        histEditor().dialogMode = c.dialog;
        TakeNewPicture(c.taken);
        EXPECT_EQ(spread.size(), c.spreads ? 1u : 0u) << c.dialog;
        if (c.spreads) {
            EXPECT_EQ(spread[0], member);
        }
    }
}

TEST_F(HistEditorTest, AVanishedObjectShowsTheTextAndNothingIsWritten) {
    OBJ** head = nullptr;
    // In a list of its own and in neither side, so the editor can't find it although the handle is
    // still valid.
    OBJ** gone = newObj(&head);
    (**gone).kind = kKindRECT;
    (**gone).rect = {10, 10, 50, 70};
    gParam = gone;
    HistObject::shared()->frames() = plist::Array{rectFrame(5, 5, 20, 10, 60, 40, 1)};
    // Compared after OK to prove that the failed write-back didn't mark the data as changed.
    const UInt32 seen = upeddata;
    OkDeReturn(true);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "!An editing object can't be found!");
    EXPECT_EQ((**gone).kind, kKindRECT);
    EXPECT_EQ(histAttachmentOf(gone), nullptr);
    EXPECT_EQ(UInt32(upeddata), seen);
    // The object is in none of the program's lists, so the test has to remove it itself.
    EraseObj(gone);
}

TEST_F(HistEditorTest, PooledSamplesAreEditedOnTheStampAndTheSamplingQuestionKeepsThemOnCancel) {
    struct Case {
        std::size_t button;
        bool cleared;
    };
    // Button 1 cancels and keeps the samples; button 0, the default, clears them and ends
    // sampling.
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.button);
        resetEditor();
        alerts.clear();
        answer = c.button;
        OBJ** stamp = makeStamp("HS", {0, 0, 40, 60}, kKindHISTs);
        OBJ** o = objectOn(kSideA, {100, 100, 140, 160}, (**stamp).stampNo);
        pool = {"HS", "other", "HS"};
        // Sampling must be on before the load, as it makes the editor take the stamp in place of
        // the object.
        SetHistSampling(1);
        gParam = o;
        HistDeEdit(o, 1);
        EXPECT_EQ(gStamp, stamp) << "the stamp is edited instead";
        EXPECT_EQ(picListTargetStampName, "HS");
        const auto& entries = histEditor().pictures.entries();
        ASSERT_EQ(entries.size(), 2u);
        // The pool gives its first sample flag 0 and its second flag 1; the entry stores these two
        // swapped, so 1 and 0 are expected here.
        EXPECT_EQ(entries[0].flag, 1) << "a pooled OK sample";
        EXPECT_EQ(entries[1].flag, 0) << "a pooled NG sample";
        EXPECT_EQ(entries[1].objNum, 2u);

        // False for either answer while sampling is on; the pool and the sampling switch show
        // which button was pressed.
        EXPECT_FALSE(clearSampleDatasCheck());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], "Clear sampling datas ?");
        EXPECT_EQ(pool.empty(), c.cleared);
        EXPECT_EQ(IsHistSampling() == 0, c.cleared);
        // The cancelled round leaves sampling on and the pool full, so both are cleared before the
        // next round and the last check.
        SetHistSampling(0);
        pool.clear();
    }
    // Without sampling, nothing is asked.
    alerts.clear();
    EXPECT_TRUE(clearSampleDatasCheck());
    EXPECT_TRUE(alerts.empty());
}

} // namespace
