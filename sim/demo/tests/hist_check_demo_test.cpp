// A histogram stamp on the demo board, judged by the run's per-object judgement on the fields the
// camera would show: one grey-window frame over a part, its window taken from the good board as the
// editor takes it, passes the good board and fails the defective one at the seeded fault; a
// match-NG set that the part hits fails with the match text; the frames come back after the
// program is saved and loaded; an archive that cannot be read is reported once and never passed;
// with NG sampling on, a run over the board's fields fills the sample pool of the object's stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "files/file_hooks.h"
#include "files/program_load.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/step_machine.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pix_turns.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/file_manager.h"
#include "sim/demo/tests/demo_judgement_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

// The OK percentage the editor gives a new set.
constexpr double kOkPercent = 50;

struct Verdict {
    bool ng = false;
    int code = 0;
    int score = -1;
};

class HistDemoTest : public DemoJudgementTest {
protected:
    HistDemoTest() : DemoJudgementTest(demoBoard()) {}

    void SetUp() override {
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
        hooks::Hooks<files::LearnedDifferenceFileHooks>::get().makeHistDeMaskForLoad = [](OBJ** o) {
            MakeHistDeMaskForLoad(o);
        };
        const auto faulty = faultyParts(board);
        const auto missing = std::find_if(faulty.begin(), faulty.end(),
                                          [](const DemoPart* p) { return p->fault == Fault::Missing; });
        ASSERT_NE(missing, faulty.end());
        part = *missing;
    }

    // The object of a part: the parts' objects follow the markers in the parts' order.
    OBJ** objectOf(const DemoPart* p) const {
        std::size_t i = 0;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            if (&board.parts[i++] == p) return o;
        }
        return nullptr;
    }

    GWorldPtr fieldOf(const cv::Mat& picture) const {
        return viewWorld(board.optics, board.optics.view(picture, aided(part->cell)));
    }

    // The part's verdict on a picture; with a turn, the part lies turned by it in the field and the
    // object carries the angle. The field is byte for byte the same after the check.
    Verdict judge(const cv::Mat& picture, short turn = 0) {
        Verdict v;
        OBJ** o = objectOf(part);
        GWorldPtr world = fieldOf(picture);
        EXPECT_NE(world, nullptr);
        if (!world || !o) return v;
        if (turn != 0) {
            Rect around = (**o).rect;
            InsetRect(&around, -12, -12);
            rollPicture(world, &around, -turn);
        }
        (**o).rollAngle = turn;
        PixMapHandle pm = GetGWorldPixMap(world);
        const std::size_t bytes =
            std::size_t((**pm).rowBytes & 0x3FFF) * std::size_t((**pm).bounds.bottom - (**pm).bounds.top);
        const std::vector<UInt8> before((**pm).baseAddr, (**pm).baseAddr + bytes);
        for (int slot = 0; slot < 2; ++slot) setUniInspectionResultMessage(slot, "");
        gWorld = gVDWorld = world;
        (**o).inspected = 0;
        checkObjects(nullptr, world, o);
        gWorld = gVDWorld = nullptr;
        EXPECT_TRUE(std::memcmp(before.data(), (**pm).baseAddr, bytes) == 0) << "the field changed";
        DisposeGWorld(world);
        v.ng = ((**o).flags & kObjFlagNG) != 0;
        v.code = (**o).ngCode;
        v.score = (**o).score;
        return v;
    }

    // The frame the engineer draws: the middle of the part's body between its terminals, in the
    // object's own coordinates.
    Rect bodyFrame() const {
        OBJ** o = objectOf(part);
        const Rect r = (**o).rect;
        const short w = short(r.right - r.left), h = short(r.bottom - r.top);
        const short dx = short((w - part->width) / 2 + part->width / 4),
                    dy = short((h - part->height) / 2 + 2);
        return Rect{dy, dx, short(h - dy), short(w - dx)};
    }

    // The grey window the editor proposes for the frame on the good board: the automatic window
    // holding half its pixels, widened by 1/16 each side.
    std::pair<double, double> goodWindow() {
        OBJ** o = objectOf(part);
        GWorldPtr world = fieldOf(drawBoard(board, BoardForm::Good));
        const Rect r = (**o).rect;
        const Rect maskRect{0, 0, short(r.bottom - r.top), short(r.right - r.left)};
        GWorldPtr mask = nullptr;
        EXPECT_EQ(NewGWorld(&mask, 32, &maskRect, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(mask);
        const std::size_t rowBytes = std::size_t((**pm).rowBytes & 0x3FFF);
        std::memset((**pm).baseAddr, 0, rowBytes * std::size_t(maskRect.bottom));
        const Rect body = bodyFrame();
        for (int v = body.top; v < body.bottom; ++v)
            std::memset((**pm).baseAddr + std::size_t(v) * rowBytes + 4 * std::size_t(body.left), 0xFF,
                        4 * std::size_t(body.right - body.left));
        GetRGBLevelTable16(world, mask, r, maskRect, histData);
        float lo = 0, hi = 0;
        GetHistogramAutoLevel(50, &lo, &hi, hist::kChannelGray);
        DisposeGWorld(mask);
        DisposeGWorld(world);
        return {std::clamp(lo - 0.0625, 0.0, 1.0), std::clamp(hi + 0.0625, 0.0, 1.0)};
    }

    // The part's object made a HISTs object with its own frame list: one rectangle frame over the
    // whole object with one grey set.
    void makeHistogramStamp(bool matchNG) {
        OBJ** o = objectOf(part);
        ASSERT_NE(o, nullptr);
        const auto [lower, upper] = goodWindow();
        (**o).kind = kKindHISTs;
        const Rect r = (**o).rect;
        const double w = r.right - r.left, h = r.bottom - r.top;
        plist::Dict set;
        set[std::string(hist::kLower)] = lower;
        set[std::string(hist::kUpper)] = upper;
        set[std::string(hist::kOkPercent)] = kOkPercent;
        set[std::string(hist::kItemRGB)] = "GRAY";
        set[std::string(hist::kMatchNG)] = matchNG ? 1 : 0;
        plist::Dict frame;
        const Rect body = bodyFrame();
        frame[std::string(hist::kFrameArray)] =
            plist::Array{plist::Array{0.0, 0.0, w, h, 1, 1.0, 0, 0},
                         plist::Array{double(body.left), double(h - body.bottom),
                                      double(body.right - body.left), double(body.bottom - body.top)}};
        frame[std::string(hist::kParamArray)] = plist::Array{set};
        frame[std::string(hist::kFrameNumber)] = 1;
        frame[std::string(hist::kOrNumber)] = 0;
        frame[std::string(hist::kAllSets)] = 0;
        HistObject* controller = HistObject::shared();
        ASSERT_NE(controller, nullptr);
        controller->frames() = plist::Array{frame};
        Handle archive = controller->saveToPtr();
        ASSERT_NE(archive, nullptr);
        setArchive(o, archive);
    }

    void setArchive(OBJ** o, Handle archive) {
        disposeUniversalType(o, kHistDeChecksUniversal);
        UniObj** u = newUniversalHandleTypes(o, kHistDeChecksUniversal);
        ASSERT_NE(u, nullptr);
        const SInt32 n = SInt32(GetHandleSize(archive));
        const UInt32 id = HandleToId(archive);
        std::memcpy(reinterpret_cast<UInt8*>(*u) + uni::kDataLength, &n, sizeof n);
        std::memcpy(reinterpret_cast<UInt8*>(*u) + uni::kDataBlock, &id, sizeof id);
    }

    void expectTheVerdicts(const char* when, short turn = 0) {
        SCOPED_TRACE(when);
        const Verdict good = judge(drawBoard(board, BoardForm::Good), turn);
        EXPECT_FALSE(good.ng) << "code " << good.code;
        EXPECT_GE(good.score, kOkPercent);
        const Verdict bad = judge(drawBoard(board, BoardForm::Defective), turn);
        EXPECT_TRUE(bad.ng);
        EXPECT_EQ(bad.code, learndiff::kHistNGCode);
        EXPECT_LT(bad.score, kOkPercent);
        EXPECT_STREQ(getUniInspectionResultMessage(learndiff::kHistNGMessageSlot), "Histogram NG");
    }

    const DemoPart* part = nullptr;
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<files::LearnedDifferenceFileHooks>::Scoped fileScope;
};

TEST_F(HistDemoTest, GreyWindowFromTheGoodBoardFailsTheMissingPartOnly) {
    makeHistogramStamp(false);
    expectTheVerdicts("as made");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(HistDemoTest, TurnedObjectJudgesLikeItsUprightTwin) {
    makeHistogramStamp(false);
    expectTheVerdicts("turned by 30", 30);
    expectTheVerdicts("turned by -30", -30);
}

// The object without a list of its own judges with its stamp's; an NG keeps a copy of the stamp's
// record, without the stamp's mask, for the board drawing.
TEST_F(HistDemoTest, ObjectJudgesWithItsStampsFramesAndKeepsTheNGRecord) {
    makeHistogramStamp(false);
    OBJ** o = objectOf(part);
    // A stamp made from the object with a name, as the stamp commands make it.
    OBJ** stamp = newShapeObjWithName(o, "HIST1");
    ASSERT_NE(stamp, nullptr);
    ASSERT_EQ(getShapeObj2((**o).stampNo), stamp);
    ASSERT_NE(stamp, nullptr);
    (**stamp).kind = kKindHISTs;
    UniObj** own = histAttachmentOf(o);
    ASSERT_NE(own, nullptr);
    UInt32 id = 0;
    std::memcpy(&id, reinterpret_cast<const UInt8*>(*own) + uni::kDataBlock, sizeof id);
    Handle archive = IdToHandle(id);
    ASSERT_NE(archive, nullptr);
    Handle copy = archive;
    ASSERT_EQ(HandToHand(&copy), noErr);
    setArchive(stamp, copy);
    disposeUniversalType(o, kHistDeChecksUniversal);
    expectTheVerdicts("with the stamp's frames");
    Handle kept = obj::pointMem(o);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(GetHandleSize(kept), long(sizeof(HistFrames)));
    const auto* record = reinterpret_cast<const HistFrames*>(*kept);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(record->mask, 0u);
    EXPECT_EQ(record->frames[0].status, hist::kFrameNG);
    // A good board leaves no copy.
    EXPECT_FALSE(judge(drawBoard(board, BoardForm::Good)).ng);
    EXPECT_EQ(obj::pointMem(o), nullptr);
}

TEST_F(HistDemoTest, MatchNGSetThatThePartHitsFailsWithTheMatchText) {
    makeHistogramStamp(true);
    const Verdict good = judge(drawBoard(board, BoardForm::Good));
    EXPECT_TRUE(good.ng);
    EXPECT_EQ(good.code, learndiff::kHistMatchNGCode);
    EXPECT_STREQ(getUniInspectionResultMessage(learndiff::kHistMatchNGMessageSlot), "Histogram Match NG");
    // Where the part is missing the inverted set is not hit: OK.
    EXPECT_FALSE(judge(drawBoard(board, BoardForm::Defective)).ng);
}

TEST_F(HistDemoTest, AfterSaveAndLoadTheFramesComeBackAndJudgeTheSame) {
    makeHistogramStamp(false);
    expectTheVerdicts("before saving");
    const auto file = dir() / "hist-demo";
    ASSERT_TRUE(saveDemoProgram(file));
    clearProgram();
    FSSpec spec{};
    ASSERT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    OBJ** o = objectOf(part);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ((**o).kind, kKindHISTs);
    // Loading built the frame record: its mask is there before any check.
    const HistFrames* record = histFramesOf(histAttachmentOf(o));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(histMaskOf(record), nullptr);
    EXPECT_EQ(record->count, 1);
    expectTheVerdicts("after loading");
}

// A run with NG sampling on: the run start empties the pool, then every field of the board is
// judged as the camera shows it (with sensor noise), and the histogram object hands its picture to
// the pool of its stamp: on the defective board one NG sample and a red line, on the good board one
// OK sample and a black line; the picture is the object's area.
TEST_F(HistDemoTest, SamplingDuringARunFillsThePoolOfTheObjectsStamp) {
    makeHistogramStamp(false);
    OBJ** o = objectOf(part);
    OBJ** stamp = newShapeObjWithName(o, "HIST1");
    ASSERT_NE(stamp, nullptr);
    (**stamp).kind = kKindHISTs;
    learndiff::HistSamplePool& pool = learndiff::histSamplePool();
    learndiff::SetHistSampling(1);
    struct Run {
        BoardForm form;
        long flag;
        learndiff::HistPoolColour colour;
    };
    std::uint32_t seed = 7;
    for (const Run& run : {Run{BoardForm::Defective, learndiff::kSampleNG, learndiff::kPoolRed},
                           Run{BoardForm::Good, learndiff::kSampleOK, learndiff::kPoolBlack}}) {
        SCOPED_TRACE(run.flag);
        learndiff::clear_HistDeAnalyze();
        const cv::Mat picture = drawBoard(board, run.form);
        for (const StagePos& cell : board.cells) {
            GWorldPtr world =
                viewWorld(board.optics, withNoise(board.optics.view(picture, aided(cell)), 2.0, seed++));
            ASSERT_NE(world, nullptr);
            gWorld = gVDWorld = world;
            std::size_t i = 0;
            for (OBJ** each = getHeadObjSide(kSideA); each; each = obj::next(each)) {
                if ((**each).kind < 0) continue;
                if (!(board.parts[i++].cell == cell)) continue;
                (**each).inspected = 0;
                checkObjects(nullptr, world, each);
            }
            gWorld = gVDWorld = nullptr;
            DisposeGWorld(world);
        }
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, run.flag == learndiff::kSampleNG);
        ASSERT_EQ(pool.stamps().size(), 1u) << "only the histogram object is sampled";
        const learndiff::HistPoolStamp& line = pool.stamps()[0];
        EXPECT_EQ(line.stampName, "HIST1");
        EXPECT_EQ(line.stampCount, 1);
        EXPECT_EQ(line.color, run.colour);
        ASSERT_EQ(line.stampImageController.size(), 1u);
        const learndiff::HistPoolSample& sample = line.stampImageController[0];
        EXPECT_EQ(sample.objNum, learndiff::HistObjNum(o));
        EXPECT_EQ(sample.flag, run.flag);
        EXPECT_EQ(sample.percent, (**o).score);
        EXPECT_EQ(sample.image, learndiff::get_image_path(sample.objNum, "HIST1"));
        long percent = 0, flag = -1;
        std::uint64_t number = 0;
        GWorldPtr back = pool.getHistDeAnalyzeImages("HIST1", 0, &percent, &flag, &number);
        ASSERT_NE(back, nullptr);
        Rect b{};
        GetPortBounds(back, &b);
        EXPECT_EQ(b.right - b.left, (**o).rect.right - (**o).rect.left);
        EXPECT_EQ(b.bottom - b.top, (**o).rect.bottom - (**o).rect.top);
        DisposeGWorld(back);
    }
    learndiff::SetHistSampling(0);
    learndiff::clear_HistDeAnalyze();
    EXPECT_TRUE(pool.stamps().empty());
}

TEST_F(HistDemoTest, UnreadableArchiveIsReportedOnceAndNeverPassed) {
    makeHistogramStamp(false);
    OBJ** o = objectOf(part);
    Handle garbage = NewHandle(64);
    ASSERT_NE(garbage, nullptr);
    std::memset(*garbage, 0x5A, 64);
    setArchive(o, garbage);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Verdict good = judge(drawBoard(board, BoardForm::Good));
        EXPECT_TRUE(good.ng);
        EXPECT_EQ(good.code, learndiff::kHistNGCode);
        EXPECT_EQ(good.score, 100);
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Histgram stamp broken!!");
    // Its frames set again, it judges as before.
    makeHistogramStamp(false);
    expectTheVerdicts("frames set again");
}

} // namespace
} // namespace q7n::test
