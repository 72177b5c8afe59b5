// A pack of the demo program edited as the operator edits it: five parts of one camera field packed,
// the board view's editor opening the pack judgement panel for it, one matrix column ticked and
// the panel closed; the pack records of the stamp hold the new column, and the pack judgement of
// the next run accepts the pack by it, its members judged on the simulated camera's field, both
// part by part and by the run's own walk through the pack.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTableWidget>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "app/ports_object_editors.h"
#include "app/tests/qt_application.h"
#include "camera/digital_zoom.h"
#include "checks/measure/pack_judge.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/params/panels/pack_judge_control.h"
#include "files/stamp_reference_registration.h"
#include "inspection/check_one.h"
#include "inspection/run/step_machine.h"
#include "model/objects/store_hooks.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/stamp_store.h"
#include "sim/demo/demo.h"
#include "sim/demo/demo_program.h"
#include "sim/demo/tests/demo_judgement_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

constexpr int kMembers = 5;

class PackJudgeDispatch : public DemoJudgementTest {
protected:
    PackJudgeDispatch() : DemoJudgementTest(demoBoard()) {}

    void SetUp() override {
        ensureApplication();
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        app::registerObjectEditors();
        // The view conversions of the pack records and the stamps' borrowed pictures, as at
        // start-up.
        inspection::registerPackChecks();
        files::registerStampReferencePictures();
        std::size_t i = 0;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            char name[32];
            std::snprintf(name, sizeof name, "P%03zu", i);
            ASSERT_NE(addShapeObj(o, name), nullptr);
            parts[o] = board.parts[i++];
        }
    }
    void TearDown() override {
        if (gWorld && gWorld != savedWorld) DisposeGWorld(gWorld);
        gVDWorld = gWorld = nullptr;
        // Naming the parts as stamps made the last one current; the program's clearing frees it.
        setgNowStampObj(nullptr);
        DemoJudgementTest::TearDown();
    }

    // Five parts of one field of which some, not all, are faulty on the defective board.
    std::vector<OBJ**> members() {
        std::map<std::pair<long, long>, std::vector<OBJ**>> byCell;
        // Faults the plain picture check sees: a missing part, another colour, a part shifted away.
        const auto plain = [](Fault f) {
            return f == Fault::None || f == Fault::Missing || f == Fault::OtherColour ||
                   f == Fault::ShiftedBeyondSearch;
        };
        for (const auto& [o, part] : parts)
            if (plain(part.fault)) byCell[{part.cell.x, part.cell.y}].push_back(o);
        for (auto& [place, objects] : byCell) {
            if (objects.size() < std::size_t(kMembers)) continue;
            objects.resize(kMembers);
            int faulty = 0;
            for (OBJ** o : objects) faulty += parts[o].fault != Fault::None;
            if (faulty > 0 && faulty < kMembers) {
                cell = parts[objects.front()].cell;
                return objects;
            }
        }
        return {};
    }

    // Each part judged on the field the camera shows of the picture, its verdict given to its
    // member of the pack, and the pack judged on its members; whether the pack is NG.
    bool packNG(OBJ** pack, const std::vector<OBJ**>& chosen, const cv::Mat& picture) {
        GWorldPtr world = viewWorld(board.optics, board.optics.view(picture, aided(cell)));
        EXPECT_NE(world, nullptr);
        if (!world) return true;
        gWorld = gVDWorld = world;
        SymbolObjUni** rec = pack::record(pack);
        for (long r = 0; r < long(chosen.size()); ++r) {
            OBJ** part = chosen[std::size_t(r)];
            (**part).flags &= ~UInt32(kObjFlagHidden);
            (**part).inspected = 0;
            checkObjects(nullptr, world, part);
            (**part).flags |= kObjFlagHidden;
            OBJ** member = pack::instance(rec, r);
            if (!member) continue;
            if ((**part).flags & kObjFlagNG)
                (**member).flags |= kObjFlagNG;
            else
                (**member).flags &= ~UInt32(kObjFlagNG);
        }
        gWorld = gVDWorld = nullptr;
        DisposeGWorld(world);
        return !CheckPackJudgeVuzo(pack);
    }

    // The pack judged by the run's own walk on the field: the pack on the zoomed world, as the
    // run's field step hands a zoom-only object, its members found and judged through it; whether
    // it is NG, and how many members the walk judged.
    bool packNGByRun(OBJ** pack, const cv::Mat& picture, int* judged) {
        const cv::Mat view = board.optics.view(picture, aided(cell));
        GWorldPtr plain = viewWorld(board.optics, view);
        Rect zoomedBounds;
        GetPortBounds(plain, &zoomedBounds);
        UnZoomToZoomRect(&zoomedBounds);
        GWorldPtr zoomed = nullptr;
        EXPECT_EQ(NewGWorld(&zoomed, 16, &zoomedBounds, nullptr, nullptr, 0), noErr);
        cv::Mat twice;
        cv::resize(view, twice,
                   cv::Size(zoomedBounds.right - zoomedBounds.left, zoomedBounds.bottom - zoomedBounds.top),
                   0, 0, cv::INTER_LINEAR);
        putBgrPixels(zoomed, twice);
        gWorld = plain;
        gVDWorld = zoomed;
        (**pack).inspected = 0;
        (**pack).flags &= ~UInt32(kObjFlagNG);
        GWorldPtr judgeWorld = camera::SwitchZoomUnZoomV3(pack);
        EXPECT_EQ(judgeWorld, zoomed) << "a pack is zoom-only";
        EXPECT_NE(checkObjects(nullptr, judgeWorld, pack), nullptr) << "the walk went through";
        gWorld = gVDWorld = nullptr;
        DisposeGWorld(plain);
        DisposeGWorld(zoomed);
        *judged = 0;
        SymbolObjUni** rec = pack::record(pack);
        for (int r = 0; r < kMembers; ++r)
            if (OBJ** member = pack::instance(rec, r); member && (**member).inspected) ++*judged;
        return ((**pack).flags & kObjFlagNG) != 0;
    }

    std::map<OBJ**, DemoPart> parts;
    StagePos cell;
    hooks::Hooks<boardview::EditorDispatchPort>::Scoped editorsHooks;
    hooks::Hooks<model::PackHooks>::Scoped packHooks;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    hooks::Hooks<model::StampMergeHooks>::Scoped stampMergeHooks;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeHooks;
};

TEST_F(PackJudgeDispatch, AColumnTickedInThePanelIsWhatTheNextRunAccepts) {
    const std::vector<OBJ**> chosen = members();
    ASSERT_EQ(chosen.size(), std::size_t(kMembers)) << "a field of five parts, some faulty";
    // As the pack command unites them: the members' rectangles in zoom scale, the pack's own.
    const auto zoomed = [](OBJ** o) {
        Rect r = (**o).rect;
        if (!((**o).flags & kObjFlagZoomed)) UnZoomToZoomRect(&r);
        return r;
    };
    Rect all = zoomed(chosen.front());
    for (OBJ** o : chosen) {
        const Rect r = zoomed(o);
        UnionRect(&all, &r, &all);
        (**o).refCon = 1;
    }
    char name[] = "PK";
    OBJ** pack = NewSymbolObjWithName(all, LongPoint{(**chosen.front()).moveX, (**chosen.front()).moveY},
                                      (**chosen.front()).blockNo, name);
    ASSERT_NE(pack, nullptr);
    SymObject(pack, kSymMake, nullptr);
    const cv::Mat defective = drawBoard(board, BoardForm::Defective);
    ASSERT_TRUE(packNG(pack, chosen, defective)) << "no column accepts the faulty members yet";
    int judged = 0;
    EXPECT_TRUE(packNGByRun(pack, defective, &judged)) << "the run's own walk finds the faulty members";
    EXPECT_EQ(judged, kMembers) << "every member judged through the pack";

    // The members the run found NG, by row.
    SymbolObjUni** rec = pack::record(pack);
    std::set<int> ngRows;
    for (int r = 0; r < kMembers; ++r)
        if (OBJ** c = pack::instance(rec, r); c && ((**c).flags & kObjFlagNG)) ngRows.insert(r);
    ASSERT_FALSE(ngRows.empty());
    ASSERT_LT(ngRows.size(), std::size_t(kMembers));

    QObject driver;
    bool shown = false;
    auto* timer = new QTimer(&driver);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [&] {
        params::PackJudgeControl* panel = params::PackJudgeControl::getSharedController();
        if (!panel || !panel->window() || !panel->window()->isVisible()) return;
        timer->stop();
        shown = true;
        QWidget& w = *panel->window();
        auto* table = w.findChild<QTableWidget*>();
        for (QTableWidget* t : w.findChildren<QTableWidget*>())
            if (t->property("tag").toInt() == params::kPackMatrixTable) table = t;
        for (int r : ngRows) table->item(r, 2)->setCheckState(Qt::Checked);
        QApplication::processEvents();
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
            if (b->property("tag").toInt() == params::kPackOK) b->click();
    });
    timer->start();
    EXPECT_TRUE(boardview::editObjectFilter(pack, nullptr, 0));
    EXPECT_TRUE(shown);

    UInt32 column = 0;
    for (int r : ngRows) column |= UInt32(1) << r;
    OBJ** stamp = getShapeObj2((**pack).stampNo);
    for (OBJ** p : {pack, stamp}) {
        SCOPED_TRACE(p == pack ? "the board's pack" : "the stamp");
        SymbolObjUni** r = pack::record(p);
        ASSERT_NE(r, nullptr);
        for (int i = 0; i < kMembers; ++i)
            EXPECT_EQ(pack::okPatternMask(r, i), ngRows.count(i) ? 1u : 0u) << i;
    }
    EXPECT_FALSE(packNG(pack, chosen, defective)) << "the faulty members form the new column";
    EXPECT_FALSE(packNGByRun(pack, defective, &judged)) << "the run's own walk accepts them too";
    EXPECT_EQ(judged, kMembers);
}

} // namespace
} // namespace q7n::test
