// A pack of the demo program edited as the operator edits it: five parts of one camera field packed,
// the board view's editor opening the pack judgement panel for it, one matrix column ticked and
// the panel closed; the pack records of the stamp hold the new column, and the pack judgement of
// the next run accepts the pack by it, its members judged on the simulated camera's field, both
// part by part and by the run's own walk through the pack.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/ports_object_editors.h"
#include "app/tests/qt_application.h"
#include "camera/digital_zoom.h"
#include "camera/live_hooks.h"
#include "checks/measure/pack_judge.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/edit_filter_action_hooks.h"
#include "editor/params/panels/pack_judge_control.h"
#include "editor/params/panels/params_panels_registration.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/panels/find_limit_edit_vuzo.h"
#include "files/stamp_reference_pictures.h"
#include "files/stamp_reference_registration.h"
#include "inspection/check_one.h"
#include "inspection/run/step_machine.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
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
        // The filter editor keeps its undo copy for the run and takes each object edited into it:
        // one an earlier test left goes before the handles are counted.
        dropFilterUndoCopy();
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        app::registerObjectEditors();
        edit::registerFindLimitEdit();
        params::registerFilterEditorPanels();
        // An application started by an earlier test may have left its main window's buttons here;
        // these tests have no main window, whose buttons count as enabled.
        hooks::Hooks<boardview::PreviewButtonsPort>::set({});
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
        dropFilterUndoCopy();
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

    // The parts made one pack, as the pack command unites them: the members' rectangles in zoom
    // scale, the pack's own.
    static OBJ** packOf(const std::vector<OBJ**>& chosen) {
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
        if (pack) SymObject(pack, kSymMake, nullptr);
        return pack;
    }

    // Acts once, as soon as shown() answers true, from a timer of its own: a modal run started
    // from inside one timer's step is driven by the next timer, never by the same one.
    static void whenShown(QObject* owner, std::function<bool()> shown, std::function<void()> act) {
        auto* timer = new QTimer(owner);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [timer, shown = std::move(shown), act = std::move(act)] {
                             if (!shown()) return;
                             timer->stop();
                             act();
                         });
        timer->start();
    }
    static params::PackJudgeControl* shownPanel() {
        params::PackJudgeControl* panel = params::PackJudgeControl::getSharedController();
        return panel && panel->window() && panel->window()->isVisible() ? panel : nullptr;
    }
    template <class T> static T* byTag(QWidget& w, int tag) {
        for (T* c : w.findChildren<T*>())
            if (c->property("tag").toInt() == tag) return c;
        return nullptr;
    }
    // Opens the pack through the board view's editor and acts on the panel once it shows.
    void editPack(OBJ** pack, std::function<void(params::PackJudgeControl&, QWidget&)> act) {
        QObject driver;
        bool shown = false;
        whenShown(
            &driver, [] { return shownPanel() != nullptr; },
            [&] {
                shown = true;
                act(*shownPanel(), *shownPanel()->window());
            });
        EXPECT_TRUE(boardview::editObjectFilter(pack, nullptr, 0));
        EXPECT_TRUE(shown);
    }
    static void dropFilterUndoCopy() {
        if (params::EditFilter* editor = params::EditFilter::getSharedController(); editor && editor->myoh2) {
            EraseObj(editor->myoh2);
            editor->myoh2 = nullptr;
        }
    }
    // Five parts of a field made one pack.
    void packTheField() {
        fieldParts = members();
        ASSERT_EQ(fieldParts.size(), std::size_t(kMembers)) << "a field of five parts, some faulty";
        fieldPack = packOf(fieldParts);
        ASSERT_NE(fieldPack, nullptr);
    }
    // The camera shows the pack's field of the nominal board (the fixture's tear-down lets it go).
    bool showNominalField() {
        GWorldPtr field = viewWorld(board.optics, board.optics.view(nominal, aided(cell)));
        gWorld = gVDWorld = field;
        return field != nullptr;
    }
    // The stamp of a pack's member.
    static OBJ** memberStamp(OBJ** pack, int row) {
        return getShapeObj2(pack::stampNumber(pack::record(pack), row));
    }

    std::map<OBJ**, DemoPart> parts;
    StagePos cell;
    std::vector<OBJ**> fieldParts;
    OBJ** fieldPack = nullptr;
    hooks::Hooks<boardview::EditorDispatchPort>::Scoped editorsHooks;
    hooks::Hooks<boardview::PreviewButtonsPort>::Scoped previewHooks;
    hooks::Hooks<params::EditFilterActionHooks>::Scoped filterActionHooks;
    hooks::Hooks<params::FilterParamsHooks>::Scoped filterParamsHooks;
    hooks::Hooks<model::StampLifeHooks>::Scoped stampLifeHooks;
    hooks::Hooks<model::ObjectEditHooks>::Scoped objectEditHooks;
    hooks::Hooks<edit::StampPaletteCommandHooks>::Scoped paletteHooks;
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped overlayHooks;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    hooks::Hooks<model::PackHooks>::Scoped packHooks;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    hooks::Hooks<model::StampMergeHooks>::Scoped stampMergeHooks;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeHooks;
};

TEST_F(PackJudgeDispatch, AColumnTickedInThePanelIsWhatTheNextRunAccepts) {
    const std::vector<OBJ**> chosen = members();
    ASSERT_EQ(chosen.size(), std::size_t(kMembers)) << "a field of five parts, some faulty";
    OBJ** pack = packOf(chosen);
    ASSERT_NE(pack, nullptr);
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

TEST_F(PackJudgeDispatch, AMembersFindAreaReachesTheQuarterTurnedPackExchanged) {
    ASSERT_NO_FATAL_FAILURE(packTheField());
    // A second pack of the stamp, placed by the stamp tool turned a quarter.
    OBJ** packStamp = getShapeObj2((**fieldPack).stampNo);
    ASSERT_NE(packStamp, nullptr);
    const Rect at = (**fieldPack).rect;
    OBJ** turned = boardview::doShapePaste(
        packStamp, DoublePoint{(at.top + at.bottom) / 2.0, (at.left + at.right) / 2.0}, 90, true);
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ((**turned).stampNo, (**fieldPack).stampNo);
    SymObject(turned, kSymMake, nullptr);
    const int row = 1;
    SymbolObjUni** rec = pack::record(fieldPack);
    SymbolObjUni** turnedRec = pack::record(turned);
    OBJ** member = pack::instance(rec, row);
    OBJ** turnedMember = pack::instance(turnedRec, row);
    ASSERT_TRUE(member && turnedMember);
    ASSERT_NE((**member).rollFlag & 1, (**turnedMember).rollFlag & 1) << "the copy lies turned a quarter";
    std::vector<UInt16> othersBefore;
    for (int r = 0; r < kMembers; ++r)
        if (r != row) othersBefore.push_back(obj::get<UInt16>(pack::instance(turnedRec, r), kObjFindVH));

    // The operator edits the member's find area in the filter editor opened from the panel.
    bool typed = false;
    editPack(fieldPack, [&](params::PackJudgeControl&, QWidget& w) {
        QObject editorDriver;
        auto* table = byTag<QTableWidget>(w, params::kPackMemberTable);
        table->setCurrentCell(row, 0);
        whenShown(
            &editorDriver,
            [] {
                params::EditFilter* editor = params::EditFilter::getSharedController();
                return editor && editor->modalLoop;
            },
            [&] {
                params::EditFilter* editor = params::EditFilter::getSharedController();
                QObject sheetDriver;
                whenShown(
                    &sheetDriver,
                    [] {
                        edit::FindLimitEditVuzo* sheet = edit::FindLimitEditVuzo::getSharedController();
                        return sheet && sheet->isVisible();
                    },
                    [&] {
                        edit::FindLimitEditVuzo& sheet = *edit::FindLimitEditVuzo::getSharedController();
                        sheet.radio(3)->click();
                        for (const auto& [key, text] :
                             {std::pair{"kEditTextV1", "3"}, std::pair{"kEditTextH1", "9"}}) {
                            sheet.field(key)->selectAll();
                            QTest::keyClicks(sheet.field(key), text);
                        }
                        typed = true;
                        byTag<QPushButton>(sheet, 0)->click();
                    });
                editor->mButton12->click();
                editor->mOk->click();
            });
        byTag<QAbstractButton>(w, params::kPackFilter)->click();
        byTag<QAbstractButton>(w, params::kPackOK)->click();
    });
    ASSERT_TRUE(typed);
    EXPECT_EQ(obj::get<UInt16>(member, kObjFindVH), 0x0309);
    EXPECT_EQ(obj::get<UInt16>(pack::instance(turnedRec, row), kObjFindVH), 0x0903) << "turned: exchanged";
    std::vector<UInt16> othersAfter;
    for (int r = 0; r < kMembers; ++r)
        if (r != row) othersAfter.push_back(obj::get<UInt16>(pack::instance(turnedRec, r), kObjFindVH));
    EXPECT_EQ(othersAfter, othersBefore) << "the members of other stamps keep theirs";
}

TEST_F(PackJudgeDispatch, PicturesAddedToAMembersStampStopAtTwentyFour) {
    ASSERT_NO_FATAL_FAILURE(packTheField());
    const int row = 1;
    OBJ** stamp = memberStamp(fieldPack, row);
    ASSERT_NE(stamp, nullptr);
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        return 1;
    };
    // The camera shows the pack's field.
    ASSERT_TRUE(showNominalField());
    const long boardObjects = countObj(kSideA);
    editPack(fieldPack, [&](params::PackJudgeControl&, QWidget& w) {
        auto* table = byTag<QTableWidget>(w, params::kPackMemberTable);
        table->setCurrentCell(row, 0);
        QAbstractButton* add = byTag<QAbstractButton>(w, params::kPackAppendPic);
        ASSERT_TRUE(add->isEnabled());
        while ((**stamp).picNum < params::kPackPictureColumns) {
            const SInt16 before = (**stamp).picNum;
            add->click();
            ASSERT_EQ((**stamp).picNum, before + 1) << "one picture a press";
            EXPECT_TRUE(alerts.empty());
        }
        EXPECT_FALSE(table->item(row, 2 + params::kPackPictureColumns - 1)->icon().isNull())
            << "the last column shows it";
        add->click();
        EXPECT_EQ((**stamp).picNum, params::kPackPictureColumns);
        EXPECT_EQ(alerts, std::vector<std::string>{"An object can hold no more than 24 pictures."});
        byTag<QAbstractButton>(w, params::kPackOK)->click();
    });
    EXPECT_EQ(countObj(kSideA), boardObjects) << "the picture's copy left the board";
    EXPECT_EQ(gSelObj, fieldPack);
}

TEST_F(PackJudgeDispatch, APictureCutFromABorrowingMemberGoesFromTheStampOnce) {
    ASSERT_NO_FATAL_FAILURE(packTheField());
    // A second pack of the stamp, placed by the stamp tool beside the first.
    const Rect r = (**fieldPack).rect;
    OBJ** twin = boardview::doShapePaste(getShapeObj2((**fieldPack).stampNo),
                                         DoublePoint{(r.top + r.bottom) / 2.0, r.right + 20.0}, 0, true);
    ASSERT_NE(twin, nullptr);
    SymObject(twin, kSymMake, nullptr);
    const int row = 1;
    OBJ** stamp = memberStamp(fieldPack, row);
    ASSERT_NE(stamp, nullptr);
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        for (const ui::AlertButton& b : panel.buttons)
            if (b.title == "OK") return b.code;
        return 1;
    };
    ASSERT_TRUE(showNominalField());
    OBJ** member = pack::instance(pack::record(fieldPack), row);
    OBJ** twinMember = pack::instance(pack::record(twin), row);
    ASSERT_TRUE(member && twinMember);
    std::vector<UInt8> kept;
    std::size_t handlesBefore = 0;
    editPack(fieldPack, [&](params::PackJudgeControl& panel, QWidget& w) {
        byTag<QTableWidget>(w, params::kPackMemberTable)->setCurrentCell(row, 0);
        // The stamp takes pictures of the member until it holds two.
        while ((**stamp).picNum < 2) {
            const SInt16 before = (**stamp).picNum;
            byTag<QAbstractButton>(w, params::kPackAppendPic)->click();
            ASSERT_EQ((**stamp).picNum, before + 1);
        }
        ASSERT_EQ(obj::picSlot(member, 0), nullptr) << "the member borrows the stamp's pictures";
        ASSERT_EQ((**member).picNum, 2);
        const auto* second = reinterpret_cast<const UInt8*>(*obj::picSlot(stamp, 1));
        kept.assign(second, second + GetHandleSize(reinterpret_cast<Handle>(obj::picSlot(stamp, 1))));
        handlesBefore = HandleTable::instance().liveCount();
        panel.deletePictureAll(0, row, true);
        byTag<QAbstractButton>(w, params::kPackOK)->click();
    });
    ASSERT_EQ((**stamp).picNum, 1);
    const PicHandle left = obj::picSlot(stamp, 0);
    ASSERT_NE(left, nullptr);
    const auto* leftBytes = reinterpret_cast<const UInt8*>(*left);
    EXPECT_EQ(std::vector<UInt8>(leftBytes, leftBytes + GetHandleSize(reinterpret_cast<Handle>(left))), kept)
        << "the second picture is the one left";
    for (OBJ** m : {member, twinMember}) {
        SCOPED_TRACE(m == member ? "the edited pack" : "its twin");
        EXPECT_EQ((**m).picNum, 1);
        EXPECT_NE(get_copyobjPic(m, 0), nullptr);
    }
    EXPECT_LT(HandleTable::instance().liveCount(), handlesBefore) << "the cut picture's handles are gone";
}

TEST_F(PackJudgeDispatch, AStamplessMembersNewPictureIsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(packTheField());
    // A member and a board part that lost their stamps, as an older program holds them.
    const int row = 2;
    SymbolObjUni** rec = pack::record(fieldPack);
    OBJ** member = pack::instance(rec, row);
    ASSERT_NE(member, nullptr);
    pack::setStampNumber(rec, row, 0);
    (**member).stampNo = 0;
    OBJ** loose = nullptr;
    for (OBJ** o = getHeadObjSide(kSideA); o && !loose; o = obj::next(o))
        if (o != fieldPack && (**o).kind >= 0 &&
            std::find(fieldParts.begin(), fieldParts.end(), o) == fieldParts.end())
            loose = o;
    ASSERT_NE(loose, nullptr);
    (**loose).stampNo = 0;
    const SInt16 loosePictures = (**loose).picNum;
    const PicHandle loosePicture = obj::picSlot(loose, 0);
    ASSERT_TRUE(showNominalField());
    editPack(fieldPack, [&](params::PackJudgeControl&, QWidget& w) {
        byTag<QTableWidget>(w, params::kPackMemberTable)->setCurrentCell(row, 0);
        byTag<QAbstractButton>(w, params::kPackAppendPic)->click();
        byTag<QAbstractButton>(w, params::kPackOK)->click();
    });
    EXPECT_EQ((**member).picNum, 1) << "the member holds its new picture";
    EXPECT_NE(obj::picSlot(member, 0), nullptr);
    EXPECT_EQ((**loose).picNum, loosePictures) << "another object without a stamp is no kin of it";
    EXPECT_EQ(obj::picSlot(loose, 0), loosePicture);
}

} // namespace
} // namespace q7n::test
