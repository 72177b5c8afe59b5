// The histogram stamp record: the working frame list and its archive, turning, the frame record
// built for objects, copying attachments and the objects whose frames were lost.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_record_ports.h"
#include "checks/learndiff/tests/hist_frames.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_file.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/system/alert_hook.h"
#include "platform/system/typed_stream.h"

namespace hist_object_test {
namespace {

using namespace q7n;
using namespace q7n::histtest;
namespace pl = q7n::plist;

// Checks how histogram frames get from the archive in an object's attachment to the built record,
// which holds a mask with one bit per frame plus each frame's bounds and level sets. The shared
// HistObject keeps the working list, which it loads, saves and turns. MakeHistDeMask builds a
// record where no mask exists yet; UpdateHistDeMask builds it again once the rectangle or the
// archive has changed. The fixture empties the shared list around each test, records alerts
// instead of showing them and disposes the objects it made.
pl::Value polyFrame(std::vector<std::pair<double, double>> pts) {
    pl::Array outline;
    for (auto [x, y] : pts) outline.push_back(pl::Array{x, y});
    return frame(hist::kToolPolygon, outline);
}

// A frame's frameArray holds the header at index 0 and the outline at index 1. The reference
// points into the frame, so the frame has to outlive it.
const pl::Array& headerOf(const pl::Value& f) {
    return *(*f.find("frameArray")->array())[0].array();
}
// A rectangle's outline is four numbers, x, y, width and height; a polygon's is a list of [x, y]
// pairs.
const pl::Array& outlineOf(const pl::Value& f) {
    return *(*f.find("frameArray")->array())[1].array();
}
double num(const pl::Value& v) {
    return *v.number();
}

class HistRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = HistObject::shared();
        ASSERT_NE(controller, nullptr);
        // The controller is shared by all tests, so frames left by an earlier one would show up
        // here.
        controller->frames().clear();
        // Answers every alert at once with 1 and keeps its text, so a test can count alerts. The
        // lambda holds this fixture's address, which is why TearDown has to replace the hook
        // before the fixture goes away.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message + "|" + panel.informative);
            return 1;
        };
    }
    void TearDown() override {
        hooks::Hooks<ui::AlertHooks>::get().runModal = ui::headlessRunModal;
        for (OBJ** o : objects) disposeObj(o);
        controller->frames().clear();
    }

    // A HISTs object of the rectangle whose attachment holds the archive of the frames, as the
    // editor's write-back leaves it.
    OBJ** histObject(Rect r, const pl::Array& frames) {
        OBJ** o = newObj();
        // Listed before the attachment is made, so TearDown disposes the object even if that step
        // fails.
        objects.push_back(o);
        (**o).kind = kKindHISTs;
        (**o).rect = r;
        EXPECT_NE(attachHistFrames(o, frames), nullptr);
        return o;
    }
    // Null until a record has been built; callers that read through it build one first.
    static HistFrames* record(OBJ** o) { return histFramesOf(histAttachmentOf(o)); }
    static long archiveLength(OBJ** o) { return SInt32(uni::get32(histAttachmentOf(o), uni::kDataLength)); }
    // Takes the mask view anew on each call, so it stays right after a rebuild has replaced the
    // mask.
    static UInt32 bits(OBJ** o, int h, int v) { return histMaskBits(histMaskView(record(o)), h, v); }

    HistObject* controller = nullptr;
    std::vector<OBJ**> objects;
    std::vector<std::string> alerts;
};

// ---- The working list and its archive -----------------------------------------------------------

TEST_F(HistRecordTest, WorkingListSurvivesItsArchive) {
    EXPECT_EQ(controller->saveToPtr(), nullptr) << "an empty list has no archive";
    pl::Array frames{rectFrame(10, 10, 30, 20, 0, 4), polyFrame({{5, 5}, {50, 5}, {30, 40}})};
    controller->frames() = frames;
    // The caller owns the block: loading only reads it, and the test disposes it afterwards.
    Handle block = controller->saveToPtr();
    ASSERT_NE(block, nullptr);
    controller->frames().clear();
    EXPECT_TRUE(controller->loadFromPtr(block));
    EXPECT_EQ(controller->frames(), frames);
    EXPECT_EQ(controller->selectedIndex(), 0);
    EXPECT_FALSE(controller->nowLoadingHistData());
    DisposeHandle(block);

    // A missing block counts as success with no frames, unlike bytes that cannot be decoded, which
    // fail.
    EXPECT_TRUE(controller->loadFromPtr(nullptr)) << "no block: an empty list";
    EXPECT_TRUE(controller->frames().empty());
}

TEST_F(HistRecordTest, UndecodableArchiveFailsWithAnEmptyList) {
    // The list starts filled, so finding it empty shows that the failed load cleared it.
    controller->frames() = pl::Array{rectFrame(0, 0, 10, 10)};
    std::vector<std::uint8_t> bytes = typedstream::archive(pl::Value(pl::Array{rectFrame(0, 0, 10, 10)}));
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(controller->loadFromBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(controller->frames().empty());
    // The loading flag has to drop on the failure path too, or the controller would still claim to
    // be loading.
    EXPECT_FALSE(controller->nowLoadingHistData());
}

TEST_F(HistRecordTest, ListsAndSetsOverTheRecordsRoomAreCutTo31) {
    pl::Array many;
    // Only frame 0 carries 40 level sets, so one list tests both limits: 40 frames are cut to 31,
    // and so are the sets inside a frame.
    for (int i = 0; i < 40; ++i) many.push_back(rectFrame(i, i, 20, 20, 0, i == 0 ? 40 : 1));
    std::vector<std::uint8_t> bytes = typedstream::archive(pl::Value(many));
    ASSERT_TRUE(controller->loadFromBytes(bytes.data(), bytes.size()));
    ASSERT_EQ(controller->frames().size(), 31u);
    EXPECT_EQ(controller->frames()[30], many[30]) << "the first 31 stay in order";
    EXPECT_EQ(controller->frames()[0].find("paramArray")->array()->size(), 31u);

    // The same limits hold on the way from an object's archive to its record.
    OBJ** o = histObject(Rect{0, 0, 100, 100}, many);
    EXPECT_TRUE(MakeHistDeMask(o));
    EXPECT_EQ(record(o)->count, 31);
    EXPECT_EQ(record(o)->frames[0].setCount, 31);
}

// ---- Turning ------------------------------------------------------------------------------------

TEST_F(HistRecordTest, TurningByMinus90IsTurningBy270) {
    pl::Array frames{rectFrame(10, 20, 30, 10), polyFrame({{10, 10}, {60, 10}, {60, 30}})};
    controller->frames() = frames;
    controller->TurnHistArray(-90);
    pl::Array minus = controller->frames();
    // Turning changes the list in place, so the second turn has to start from the original frames
    // again.
    controller->frames() = frames;
    controller->TurnHistArray(270);
    EXPECT_EQ(minus, controller->frames());
    // Without this the test would also pass if both turns did nothing.
    EXPECT_NE(minus, frames);
}

TEST_F(HistRecordTest, TurnMovesOutlinesAndTheHeaderBoundsExceptAtAHalfTurn) {
    // Non-square header bounds (0, 0, 100, 50), centre (50, 25).
    pl::Value f = rectFrame(10, 5, 20, 10);
    (*(*f.dict()->find("frameArray")->second.array())[0].array())[hist::kHeadHeight] = 50.0f;
    pl::Value p = polyFrame({{60, 25}, {50, 45}});
    (*(*p.dict()->find("frameArray")->second.array())[0].array())[hist::kHeadHeight] = 50.0f;

    // Traced for 90 degrees: the corner (10, 5) is (-40, -20) from the centre, becomes (-20, 40)
    // and lands on (30, 65); the opposite corner (30, 15) lands on (40, 45). The turned rectangle
    // is therefore x 30, y 45, width 10, height 20. The header's 100 x 50 becomes 50 x 100 about
    // the same centre, so its origin moves to (25, -25), while a half turn leaves it alone.
    struct Case {
        float angle;
        double bounds[4];         // header x, y, width, height afterwards
        double rect[4];           // the rectangle outline afterwards
        double point[2], last[2]; // the polygon's points afterwards
    };
    const Case cases[] = {
        // Clockwise as seen, y upwards: (x, y) - c -> (y, -x).
        {90, {25, -25, 50, 100}, {30, 45, 10, 20}, {50, 15}, {70, 25}},
        {180, {0, 0, 100, 50}, {70, 35, 20, 10}, {40, 25}, {50, 5}},
        {270, {25, -25, 50, 100}, {60, -15, 10, 20}, {50, 35}, {30, 25}},
    };
    for (const Case& c : cases) {
        // Each angle starts from the unturned f and p; otherwise the turns would add up.
        controller->frames() = pl::Array{f, p};
        controller->TurnHistArray(c.angle);
        const pl::Value& tf = controller->frames()[0];
        const pl::Value& tp = controller->frames()[1];
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(num(headerOf(tf)[std::size_t(i)]), c.bounds[i], 1e-4) << c.angle << " bounds " << i;
            EXPECT_NEAR(num(outlineOf(tf)[std::size_t(i)]), c.rect[i], 1e-9) << c.angle << " rect " << i;
        }
        EXPECT_NEAR(num((*outlineOf(tp)[0].array())[0]), c.point[0], 1e-9) << c.angle;
        EXPECT_NEAR(num((*outlineOf(tp)[0].array())[1]), c.point[1], 1e-9) << c.angle;
        EXPECT_NEAR(num((*outlineOf(tp)[1].array())[0]), c.last[0], 1e-9) << c.angle;
        EXPECT_NEAR(num((*outlineOf(tp)[1].array())[1]), c.last[1], 1e-9) << c.angle;
    }
}

TEST_F(HistRecordTest, FramesWithoutAnOutlineAreNotTurned) {
    pl::Value three = rectFrame(10, 10, 20, 20);
    // A third element in frameArray is enough to make the frame count as one without an outline,
    // although its rectangle is still there.
    three.dict()->find("frameArray")->second.array()->push_back(pl::Array{});
    pl::Value kind4 = frame(4, pl::Array{10.0, 10.0, 20.0, 20.0});
    controller->frames() = pl::Array{three, kind4};
    controller->TurnHistArray(90);
    EXPECT_EQ(controller->frames()[0], three);
    // Only the outline is compared for tool kind 4; frame 0 above has to stay the same as a whole.
    EXPECT_EQ(outlineOf(controller->frames()[1]), outlineOf(kind4));
}

// ---- The frame record of an object ---------------------------------------------------------------

TEST_F(HistRecordTest, OverlappingFramesShareMaskWordsAndKeepTheirOwnBounds) {
    OBJ** o =
        histObject(Rect{200, 300, 300, 400}, pl::Array{rectFrame(10, 10, 40, 40), rectFrame(30, 30, 40, 40),
                                                       rectFrame(80, 80, 10, 10)});
    ASSERT_TRUE(MakeHistDeMask(o));
    HistFrames* rec = record(o);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(histMaskOf(rec), nullptr);
    EXPECT_EQ(rec->count, 3);
    vImage_Buffer mask = histMaskView(rec);
    EXPECT_EQ(mask.width, 100u);
    EXPECT_EQ(mask.height, 100u);
    // In percent of a 100 x 100 object the first two frames cover 10..49 and 30..69 both ways, so
    // they share 30..49, 20 x 20 pixels. Whole words are compared: 3 is both bits, 1 or 2 a single
    // frame. The third frame's word is 4 and enters none of the three sums.
    long both = 0, zero = 0, one = 0;
    for (int v = 0; v < 100; ++v)
        for (int h = 0; h < 100; ++h) {
            const UInt32 w = bits(o, h, v);
            both += w == 3;
            zero += w == 1;
            one += w == 2;
        }
    EXPECT_EQ(both, 20 * 20) << "the overlap carries bits 0 and 1";
    EXPECT_EQ(zero, 40 * 40 - 400);
    EXPECT_EQ(one, 40 * 40 - 400);
    // Bounds relative to the centre (50, 50): the first frame covers columns 10..49.
    const HistFrameEntry& e0 = rec->frames[0];
    // Subtracting half the object's size makes the bounds independent of where the object lies;
    // its rectangle starts at (300, 200), yet left is -40.
    EXPECT_EQ(e0.bounds.left, 10 - 50);
    EXPECT_EQ(e0.bounds.right, 50 - 50);
    EXPECT_EQ(e0.bounds.bottom - e0.bounds.top, 40);
    EXPECT_FLOAT_EQ(e0.boundsF.width, 40);
    EXPECT_EQ(rec->frames[1].bounds.left, 30 - 50);
    EXPECT_EQ(e0.toolKind, hist::kToolRect);
    EXPECT_EQ(e0.setCount, 1);
    EXPECT_FLOAT_EQ(e0.slots[0].lower, 0.1f);
    EXPECT_FLOAT_EQ(e0.slots[0].okPercent, 50.0f);
    EXPECT_EQ(e0.frameNumber, 1);

    // Only UpdateHistDeMask replaces an existing mask.
    EXPECT_FALSE(MakeHistDeMask(o)) << "a record with a mask is not built again";
}

TEST_F(HistRecordTest, FramesWithoutAnOutlineTakeTheirBitButNoPixels) {
    pl::Value three = rectFrame(10, 10, 20, 20);
    three.dict()->find("frameArray")->second.array()->push_back(pl::Array{});
    OBJ** o = histObject(Rect{0, 0, 50, 50}, pl::Array{three, frame(4, pl::Array{0.0, 0.0, 100.0, 100.0}),
                                                       rectFrame(0, 0, 100, 100)});
    ASSERT_TRUE(MakeHistDeMask(o));
    HistFrames* rec = record(o);
    EXPECT_EQ(rec->count, 3);
    for (int k : {0, 1}) {
        const Rect& b = rec->frames[k].bounds;
        // Empty in either direction is enough: such a frame is in the count but covers nothing.
        EXPECT_TRUE(b.right <= b.left || b.bottom <= b.top) << "frame " << k;
    }
    // A bit follows the frame's place in the list, not the number of frames drawn: index 2 gives 1
    // << 2 = 4.
    EXPECT_EQ(bits(o, 0, 0), 4u) << "frame 2 is still bit 2";
    EXPECT_EQ(bits(o, 25, 25), 4u);
}

TEST_F(HistRecordTest, TurnedObjectsBuildFromTheListTurnedBack) {
    // An object a quarter turn from its stamp: its list is turned by minus the quarter-turn angle
    // first, so a frame along the stamp's top edge lies along another edge of the object.
    pl::Array frames{rectFrame(0, 80, 100, 20)};
    // The object is square, so only the turn can swap the frame's sides: 100 % by 20 % of 60 is 60
    // x 12 upright and 12 x 60 turned.
    OBJ** upright = histObject(Rect{0, 0, 60, 60}, frames);
    OBJ** turned = histObject(Rect{0, 0, 60, 60}, frames);
    (**turned).rollFlag = 1;
    ASSERT_TRUE(MakeHistDeMask(upright));
    ASSERT_TRUE(MakeHistDeMask(turned));
    const Rect a = record(upright)->frames[0].bounds, b = record(turned)->frames[0].bounds;
    EXPECT_EQ(a.right - a.left, b.bottom - b.top);
    EXPECT_EQ(a.bottom - a.top, b.right - b.left);
    // A square frame would pass the two checks above without any turn.
    EXPECT_NE(a.right - a.left, a.bottom - a.top);
}

TEST_F(HistRecordTest, NoArchiveNoRecord) {
    OBJ** o = histObject(Rect{0, 0, 10, 10}, pl::Array{});
    EXPECT_FALSE(MakeHistDeMask(o));
    EXPECT_EQ(record(o), nullptr);
    // Having no frames is not the same as having lost them, so the object isn't marked broken.
    EXPECT_FALSE(isHistBroken(o));
    EXPECT_FALSE(MakeHistDeMask(nullptr));
    OBJ** plain = newObj();
    objects.push_back(plain);
    EXPECT_FALSE(MakeHistDeMask(plain));
    EXPECT_FALSE(UpdateHistDeMask(plain));
}

TEST_F(HistRecordTest, UpdateRebuildsForANewRectangle) {
    OBJ** o = histObject(Rect{0, 0, 100, 100}, pl::Array{rectFrame(0, 0, 50, 50)});
    ASSERT_TRUE(MakeHistDeMask(o));
    (**o).rect = Rect{0, 0, 50, 200};
    ASSERT_TRUE(UpdateHistDeMask(o));
    vImage_Buffer mask = histMaskView(record(o));
    EXPECT_EQ(mask.width, 200u);
    EXPECT_EQ(mask.height, 50u);
    // Frames are stored in percent: half of the new width of 200 is 100, where the first build
    // gave 50.
    EXPECT_EQ(record(o)->frames[0].bounds.right - record(o)->frames[0].bounds.left, 100);

    // The stamps ask through their own port, as the registration fills it.
    hooks::Hooks<model::StampHooks>::Scoped scope;
    learndiff::registerHistRecordPorts(nullptr);
    (**o).rect = Rect{0, 0, 80, 120};
    hooks::Hooks<model::StampHooks>::get().rebuildHistMask(o);
    // The view is taken again because the earlier one describes the mask before the rebuild.
    mask = histMaskView(record(o));
    EXPECT_EQ(mask.width, 120u);
    EXPECT_EQ(mask.height, 80u);
}

// ---- Lost frames ---------------------------------------------------------------------------------

TEST_F(HistRecordTest, UndecodableArchiveIsDroppedWithOneAlertAndTheObjectStaysBroken) {
    OBJ** o = histObject(Rect{0, 0, 40, 40}, pl::Array{rectFrame(0, 0, 50, 50)});
    setArchive(histAttachmentOf(o), {1, 2, 3, 4, 5});
    // The first call answers true although the bytes can't be decoded: it drops them and raises
    // the alert. The next call finds no archive left and answers false.
    EXPECT_TRUE(MakeHistDeMask(o));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Histgram stamp broken!!"), std::string::npos);
    EXPECT_NE(alerts[0].find("The histogram stamp is restored and trap frame is initialized."),
              std::string::npos);
    EXPECT_EQ(archiveLength(o), 0);
    EXPECT_EQ(uni::handleAt(histAttachmentOf(o), uni::kDataBlock), nullptr);
    EXPECT_TRUE(isHistBroken(o));

    // Building again, or after a move, says nothing more and keeps the mark.
    EXPECT_FALSE(MakeHistDeMask(o));
    (**o).rect = Rect{10, 10, 50, 50};
    // The move runs through the rebuild path, which must neither repeat the alert nor clear the
    // mark while no frames exist.
    UpdateHistDeMask(o);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(isHistBroken(o));

    // The next saved program holds N = 0 and no archive bytes.
    model::MemorySink sink;
    // Writing a broken object still succeeds, and reading it back gives a length of zero.
    ASSERT_EQ(writeObjUniversalHandle(o, sink), 0);
    OBJ** back = newObj();
    objects.push_back(back);
    model::MemorySource source(sink.bytes());
    std::int64_t left = std::int64_t(sink.bytes().size());
    ASSERT_EQ(readObjUniversalHandle(back, source, &left, nullptr), 0);
    EXPECT_EQ(archiveLength(back), 0);

    // Frames set again: whole.
    setArchive(histAttachmentOf(o), typedstream::archive(pl::Value(pl::Array{rectFrame(0, 0, 50, 50)})));
    // A good archive is what lifts the mark, once a rebuild has succeeded with it.
    EXPECT_TRUE(UpdateHistDeMask(o));
    EXPECT_FALSE(isHistBroken(o));
    EXPECT_EQ(record(o)->count, 1);
}

TEST_F(HistRecordTest, EmptyRectangleBuildsNothingAndMarksTheFramesLost) {
    // Top and bottom are both 10, so the object has no height and there is no mask to allocate.
    OBJ** o = histObject(Rect{10, 10, 10, 40}, pl::Array{rectFrame(0, 0, 50, 50)});
    EXPECT_FALSE(MakeHistDeMask(o));
    EXPECT_EQ(histMaskOf(record(o)), nullptr);
    EXPECT_TRUE(isHistBroken(o));
    EXPECT_TRUE(alerts.empty());
    EXPECT_GT(archiveLength(o), 0) << "the archive stays";
    (**o).rect = Rect{10, 10, 30, 40};
    // Because the archive was kept, giving the object a height of 20 is enough to bring the frames
    // back; undecodable bytes are dropped for good.
    EXPECT_TRUE(UpdateHistDeMask(o));
    EXPECT_FALSE(isHistBroken(o));
}

// ---- Files and copies ----------------------------------------------------------------------------

TEST_F(HistRecordTest, ProgramFileKeepsTheArchiveAndLoadingRebuildsTheSameRecord) {
    pl::Array frames{rectFrame(10, 10, 40, 40), polyFrame({{50, 50}, {90, 50}, {70, 90}})};
    OBJ** o = histObject(Rect{0, 0, 80, 120}, frames);
    ASSERT_TRUE(MakeHistDeMask(o));
    model::MemorySink sink;
    ASSERT_EQ(writeObjUniversalHandle(o, sink), 0);

    // The new object is given its kind and rectangle by hand before the read; the rectangle has to
    // match, since the mask takes its size from it.
    OBJ** back = newObj();
    objects.push_back(back);
    (**back).kind = kKindHISTs;
    (**back).rect = (**o).rect;
    model::MemorySource source(sink.bytes());
    std::int64_t left = std::int64_t(sink.bytes().size());
    ASSERT_EQ(readObjUniversalHandle(back, source, &left, nullptr), 0);
    EXPECT_EQ(record(back), nullptr) << "the record is not stored";
    MakeHistDeMaskForLoad(back);
    ASSERT_NE(record(back), nullptr);
    // Compares the whole fixed array byte for byte, so the entries behind the two in use have to
    // match as well.
    EXPECT_EQ(std::memcmp(record(back)->frames, record(o)->frames, sizeof(record(o)->frames)), 0);
    vImage_Buffer a = histMaskView(record(o)), b = histMaskView(record(back));
    // Checked first because the comparison below reads both masks with the size of the first.
    ASSERT_EQ(a.height * a.rowBytes, b.height * b.rowBytes);
    EXPECT_EQ(std::memcmp(a.data, b.data, a.height * a.rowBytes), 0);
    EXPECT_EQ(controller->frames(), frames) << "the working list holds the loaded frames";
}

TEST_F(HistRecordTest, CopyIsIndependentOfItsSource) {
    OBJ** src = histObject(Rect{0, 0, 60, 60}, pl::Array{rectFrame(10, 10, 40, 40)});
    ASSERT_TRUE(MakeHistDeMask(src));
    UniObj** su = histAttachmentOf(src);
    uni::put32(su, 40, 0x12345678); // a reserved word travels with the copy

    // The target starts with a smaller record and archive of its own, so the copy has to replace
    // existing contents, not just fill an empty attachment.
    OBJ** dst = histObject(Rect{0, 0, 20, 20}, pl::Array{rectFrame(0, 0, 10, 10)});
    ASSERT_TRUE(MakeHistDeMask(dst));
    UniObj** du = histAttachmentOf(dst);
    const long n = archiveLength(src);
    std::vector<UInt8> archive(static_cast<std::size_t>(n));
    std::memcpy(archive.data(), *uni::handleAt(su, uni::kDataBlock), std::size_t(n));
    CopyHistDeUniHandle(su, du, archive.data());
    CopyHistDeUniHandle(su, nullptr, archive.data()); // no target: nothing

    EXPECT_EQ(uni::get32(du, 40), 0x12345678u);
    EXPECT_EQ(archiveLength(dst), n);
    Handle sb = uni::handleAt(su, uni::kDataBlock), db = uni::handleAt(du, uni::kDataBlock);
    ASSERT_NE(db, nullptr);
    // Two separate blocks: a shared handle would be disposed along with whichever object goes
    // first.
    EXPECT_NE(sb, db);
    EXPECT_EQ(std::memcmp(*db, archive.data(), std::size_t(n)), 0);
    ASSERT_NE(record(dst), nullptr);
    EXPECT_NE(record(dst), record(src));
    EXPECT_NE(record(dst)->mask, record(src)->mask);
    // The copy has the source's mask width of 60, although the target's rectangle is 20 wide.
    EXPECT_EQ(histMaskView(record(dst)).width, 60u);
    // 10 % to 50 % of 60 is columns 6..29. Outline y runs upwards, so the frame covers rows 30..53
    // from the top, and (20, 40) lies inside.
    const UInt32 before = bits(src, 20, 40);
    EXPECT_NE(before, 0u);

    // Dropping the source leaves the copy whole.
    disposeObj(src);
    // The source was created first and so is entry 0; left in the list, it would be disposed again
    // by TearDown.
    objects.erase(objects.begin());
    // Reads the copy's mask after the source is gone, which works only if the copy owns its
    // pixels.
    EXPECT_EQ(bits(dst, 20, 40), before);
    EXPECT_EQ(record(dst)->count, 1);
}

} // namespace
} // namespace hist_object_test
