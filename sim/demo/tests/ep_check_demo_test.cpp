// The Extra Part check on the demo board, judged by the run's per-object judgement on the field the
// camera shows, with the check's answers registered as the application registers them: one EP
// object over the part that carries the foreign blob learns the good board (sensor noise drawn
// afresh every board), judges, finds the blob on the defective board without learning it, and
// keeps what it learned through the program file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_draw.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "checks/matching/pool_jobs.h"
#include "files/file_hooks.h"
#include "imaging/filters/grade.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/sharedmem/sharemem.h"
#include "inspection/run/board_counts.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_file.h"
#include "platform/base/not_yet.h"
#include "sim/demo/tests/demo_judgement_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

std::string gLogLines;

class EPDemoTest : public DemoJudgementTest {
protected:
    EPDemoTest() : DemoJudgementTest(demoBoard()) {}

    void SetUp() override {
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        gLogLines.clear();
        setLineSink([](std::string_view line) { gLogLines += std::string(line) + "\n"; });
        auto& store = hooks::Hooks<model::ObjectStoreHooks>::get();
        store.extraPartSaveSize = [](UniObj** u) { return learndiff::extraPartSaveSize(u); };
        store.saveExtraPart = [](OBJ** o, UniObj**, model::ByteSink& out) {
            return learndiff::SaveExtraPart(o, out) == noErr;
        };
        store.loadExtraPart = [](OBJ** o, model::ByteSource& in, std::uint32_t length, std::string& name) {
            char text[256] = {};
            if (learndiff::LoadExtraPart(o, in, length, text) != noErr) return false;
            name = text;
            return true;
        };
        matching::registerPoolJobs();
        hooks::Hooks<files::LearnedDifferenceFileHooks>::get().disposeExtraPartList = [] {
            learndiff::disposeExtraPartList();
        };
        blob = faultyParts(board).back();
        ASSERT_EQ(blob->fault, Fault::ForeignBlob);
        ep = newEPObject();
        ASSERT_NE(ep, nullptr);
    }
    void TearDown() override {
        setLineSink(nullptr);
        learndiff::disposeExtraPartList();
        ShareMem_CleanAll();
        DemoJudgementTest::TearDown();
    }

    // Made as the operator adds an EP object: a new object of side A over the part's frame and a
    // margin around it, in the part's camera field.
    OBJ** newEPObject() {
        OBJ** o = newObj();
        if (!o) return nullptr;
        Rect r = partFrame(board, *blob);
        InsetRect(&r, -12, -12);
        (**o).kind = kKindEP;
        (**o).rect = r;
        (**o).moveX = SInt32(blob->cell.x);
        (**o).moveY = SInt32(blob->cell.y);
        return o;
    }
    static OBJ** loadedEPObject() {
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if ((**o).kind == kKindEP) return o;
        return nullptr;
    }

    // One board through the run: the EP object's field judged as the camera shows it (its result
    // code kept in `judged`), then the end of the inspection (the learning of an object that is
    // not NG is accepted).
    void inspect(BoardForm form, std::uint32_t seed) {
        cv::Mat view = withNoise(board.optics.view(drawBoard(board, form), aided(blob->cell)), 2.0, seed);
        GWorldPtr world = viewWorld(board.optics, view);
        ASSERT_NE(world, nullptr);
        gWorld = gVDWorld = world;
        (**ep).inspected = 0;
        checkObjects(nullptr, world, ep);
        judged = (**ep).ngCode;
        gWorld = gVDWorld = nullptr;
        DisposeGWorld(world);
        if (!((**ep).flags & kObjFlagNG)) (**ep).flags204 |= kObjFlags204LearnEP;
        ::RemoveFlagsForInspectionEnd();
    }
    // A difference blob of the last calculation is framed where the foreign blob lies: off the
    // part's centre by an eighth of its body, as the board draws it.
    void expectTheBlobFramed() {
        learndiff::ULearnDiff* node = learndiff::getExtraPartNode(ep);
        ASSERT_NE(node, nullptr);
        ASSERT_GE(learndiff::CountLabel(node->GetLabelInfo()), 1u);
        const Rect frame = partFrame(board, *blob);
        const Point fault{SInt16((frame.top + frame.bottom) / 2 + blob->height / 8 + blob->offset.y),
                          SInt16((frame.left + frame.right) / 2 + blob->width / 8 + blob->offset.x)};
        Rect bounds = node->learnedRect;
        Point centre{};
        std::vector<Rect> rects(learndiff::kMaxLabelRects);
        const int n = learndiff::DrawLabelRect(node, &bounds, &centre, rects.data());
        bool framed = false;
        std::string seen;
        for (int i = 0; i < n; ++i) {
            // Label rectangles lie in the node's image; the field's view starts at boundsOrigin.
            Rect r = rects[std::size_t(i)];
            OffsetRect(&r, node->boundsOrigin[1], node->boundsOrigin[0]);
            InsetRect(&r, -4, -4);
            framed = framed || PtInRect(fault, &r);
            seen += " (" + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                    std::to_string(r.bottom) + "," + std::to_string(r.right) + ")";
        }
        EXPECT_TRUE(framed) << "fault at " << fault.v << "," << fault.h << "; frames" << seen;
    }
    bool isNG() const { return ((**ep).flags & kObjFlagNG) != 0; }
    unsigned learnCount() const {
        learndiff::ULearnDiff* node = learndiff::getExtraPartNode(ep);
        return node ? node->GetLearnCount() : 0u;
    }

    const DemoPart* blob = nullptr;
    OBJ** ep = nullptr;
    UInt16 judged = 0;
    hooks::Hooks<inspection::BoardCountHooks>::Scoped countsScope;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope;
    hooks::Hooks<files::LearnedDifferenceFileHooks>::Scoped filesScope;
    hooks::Hooks<filters::GradeHooks>::Scoped gradeScope;
};

TEST_F(EPDemoTest, LearnsTheGoodBoardFindsTheForeignBlobAndKeepsItsLearningInTheFile) {
    std::uint32_t seed = 100;
    // The first image and the ten the node learns before it judges.
    for (int i = 0; i < 11; ++i) {
        inspect(BoardForm::Good, seed++);
        EXPECT_FALSE(isNG()) << "board " << i;
        EXPECT_EQ(judged, learndiff::kEPCodeLearning) << "board " << i;
    }
    inspect(BoardForm::Good, seed++);
    EXPECT_FALSE(isNG());
    EXPECT_EQ(judged, 0);
    const unsigned learned = learnCount();

    inspect(BoardForm::Defective, seed++);
    EXPECT_TRUE(isNG());
    EXPECT_EQ(judged, learndiff::kEPCodeDifferences);
    EXPECT_TRUE(isPicIsJpeg(reinterpret_cast<PicHandle>(IdToHandle((**ep).errPic))))
        << "the NG picture is kept as JPEG data";
    expectTheBlobFramed();

    // The defect's step was never accepted: the next calculation takes it back.
    inspect(BoardForm::Good, seed++);
    EXPECT_FALSE(isNG());
    EXPECT_EQ(judged, 0);
    EXPECT_EQ(learnCount(), learned + 1) << "only the good boards are learned";

    const auto file = dir() / "ep-demo";
    ASSERT_TRUE(saveDemoProgram(file));
    const unsigned saved = learnCount();
    clearProgram();
    learndiff::disposeExtraPartList();
    FSSpec spec{};
    ASSERT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    ep = loadedEPObject();
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(learnCount(), saved);

    inspect(BoardForm::Defective, seed++);
    EXPECT_TRUE(isNG());
    EXPECT_EQ(judged, learndiff::kEPCodeDifferences);
    inspect(BoardForm::Good, seed++);
    EXPECT_EQ(judged, 0);
    EXPECT_EQ(learnCount(), saved + 1) << "the defect was not learned after loading";

    EXPECT_EQ(gLogLines.find("not yet built"), std::string::npos) << gLogLines;
}

} // namespace
} // namespace q7n::test
