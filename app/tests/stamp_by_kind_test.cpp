// A new stamp of every kind the type pop-up offers on a DOAL machine, made in the started
// application as an operator makes it: a rectangle held over a part of the demo board, the kind
// chosen in the candidates window, its parameter editor and the stamp-name sheet answered with OK.
// The stamp then holds what its family's set-up writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/started_application_fixture.h"
#include "camera/camera_worlds.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/learndiff_param_panel.h"
#include "editor/boardview/view_hooks.h"
#include "editor/tools/panels/hs_input_name.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/scratch_fields.h"
#include "model/objects/slit_width_fields.h"
#include "model/program_state.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "sim/camera_sim.h"
#include "sim/demo/demo.h"
#include "teach/candidacy_selection.h"
#include "teach/panels/candidacy_obj.h"
#include "teach/type_select.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

class StampByKind : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(gPreH, nullptr);
        gPreH = NewHandleClear(kPrefersSize);
        iniSysConfig();
        hooks::Hooks<model::SettingsHooks>::get().iniFrameColor();
        applyDemoPreferences(board);
        // The camera's frame over the first part in the live frame world and the board world
        // reduced from it, as after a grab: the board view's world and the camera's are two.
        part = &board.parts.front();
        const DemoOptics& o = board.optics;
        const Rect view{SInt16(o.viewTop), SInt16(o.viewLeft), SInt16(o.viewTop + o.viewHeight),
                        SInt16(o.viewLeft + o.viewWidth)};
        const int padH = (o.frameWidth - o.viewWidth) / 2, padV = (o.frameHeight - o.viewHeight) / 2;
        const Rect frame{SInt16(view.top - padV), SInt16(view.left - padH), SInt16(view.bottom + padV),
                         SInt16(view.right + padH)};
        ASSERT_TRUE(camera::makeLiveWorlds(view, frame));
        const StagePos at = o.stageOf(part->cell);
        putBgrPixels(gVDWorld,
                     sim::cutBoard(drawBoard(board, BoardForm::Nominal), sim::StagePoint{at.x, at.y},
                                   o.resolution, o.frameWidth, o.frameHeight));
        VDWorld2World();
        gSide = kSideA;
        candidacy = teach::CandidacyObj::getSharedController();
        ASSERT_NE(candidacy, nullptr);
    }
    void releaseRunState() override {
        driver.reset();
        // The extra-part and histogram editors' windows go before the toolkit does.
        learndiff::ParamSetupController::release();
        learndiff::ShutDown_VuzoHistDe();
        // The stamps made here leave with the program; the last one made is the current stamp,
        // whose picture the cursor holds.
        clearNowStampObj();
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // Answers every window the operator meets until the selection returns: the kind in the
    // candidates window, OK in the kind's editor, the stamp's name in the name sheet; a menu
    // takes its third item. The titles of the editors answered are kept.
    void answerWith(short tag, const std::string& name) {
        editors.clear();
        chosen = false;
        driver = std::make_unique<QTimer>();
        driver->setInterval(10);
        QObject::connect(driver.get(), &QTimer::timeout, driver.get(), [this, tag, name] {
            if (candidacy->running()) {
                if (chosen) return;
                QComboBox* types = candidacy->typeSelectButton();
                candidacy->window()->makeFirstResponder(types);
                const int at = types->findData(int(tag));
                if (at < 0) {
                    ADD_FAILURE() << "tag " << tag << " is not offered";
                    candidacy->myAction(2);
                    return;
                }
                types->setCurrentIndex(at);
                // In NC teaching the part's stamp goes into its pack.
                for (QCheckBox* box : candidacy->window()->findChildren<QCheckBox*>())
                    if (box->isVisible() && box->text() == QStringLiteral("with Pack")) box->setChecked(true);
                chosen = true;
                qobject_cast<QPushButton*>(candidacy->control(1))->click();
                return;
            }
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                const QList<QAction*> items = menu->actions();
                if (items.size() < 3) return;
                menu->setActiveAction(items[2]);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            // A window run in a loop of its own is modal without being the toolkit's active one.
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->windowModality() != Qt::NonModal) modal = w;
            if (!modal || !modal->isVisible() || modal == candidacy->window()) return;
            edit::HS_InputName* sheet = edit::HS_InputName::getSharedController();
            if (modal == sheet->window()) {
                sheet->nameTextField()->setText(QString::fromStdString(name));
                sheet->okButton()->click();
                return;
            }
            for (QPushButton* b : modal->findChildren<QPushButton*>()) {
                if (!b->isVisible() || !b->isEnabled()) continue;
                if (b->text().compare(QStringLiteral("OK"), Qt::CaseInsensitive) != 0) continue;
                editors.push_back(modal->windowTitle().toStdString());
                b->click();
                return;
            }
        });
        driver->start();
    }

    DemoBoard board = demoBoard();
    const DemoPart* part = nullptr;
    teach::CandidacyObj* candidacy = nullptr;
    std::unique_ptr<QTimer> driver;
    bool chosen = false;
    std::vector<std::string> editors;
    ScopedValue<SInt32> doal_{gHasDOAL, 1};
    ScopedValue<SInt32> doal2_{gHasDOAL2, 0};
    ScopedValue<SInt32> rgb_{gMMCBIs198_RGB, 0};
    ScopedValue<SInt32> areaLimits_{myConfig[kConfigObjAreaLimits], 0};
};

struct KindCase {
    const char* name;
    short tag;
    long result; // what the board view's selection answers
    SInt16 kind;
    bool editorOpens; // its parameter editor is answered before the stamp is made
    std::function<void(OBJ**)> defaults;
};

TEST_F(StampByKind, EachOfferedKindBecomesAStampHoldingItsFamilysDefaults) {
    namespace sc = obj::scratch;
    const std::vector<KindCase> cases = {
        {"IC lead", 5, 2, kKindICGAP, true, nullptr},
        {"doughnut", 17, 2, kKindDONUT, true,
         [](OBJ** s) {
             EXPECT_EQ((**s).worldNo, 4);
             EXPECT_GT(obj::get<SInt8>(s, obj::doughnut::kInset), 0);
         }},
        {"slit width", 18, 2, kKindSLIT, true,
         [](OBJ** s) {
             EXPECT_EQ(obj::get<SInt16>(s, obj::slit::kMax) - obj::get<SInt16>(s, obj::slit::kMin), 60);
             EXPECT_EQ(obj::get<UInt16>(s, obj::slit::kOptions), obj::slit::kLPF | obj::slit::kRCut);
         }},
        {"scratch", 19, 2, kKindSCRA, true,
         [](OBJ** s) {
             EXPECT_EQ(obj::get<SInt16>(s, sc::kVariant), 0);
             EXPECT_EQ(obj::get<SInt16>(s, sc::kMin), 10);
             EXPECT_EQ(obj::get<SInt16>(s, sc::kMax), 100);
             EXPECT_EQ(obj::get<UInt8>(s, sc::kDetectLevel), 128);
         }},
        {"angle", 21, 2, kKindANGLE, false,
         [](OBJ** s) {
             EXPECT_GE((**s).rect.right - (**s).rect.left, 36);
             EXPECT_GE((**s).rect.bottom - (**s).rect.top, 36);
             EXPECT_TRUE((**s).flags & kObjFlagZoomed);
         }},
        {"solder bridge", 30, 2, kKindSBRG, true, nullptr},
        {"solder ball", 134, 2, kKindSLBL, true,
         [](OBJ** s) {
             EXPECT_EQ(obj::get<SInt16>(s, kObjBallDiameter), 40);
             EXPECT_EQ(obj::get<SInt16>(s, kObjBallMinDiameter), 10);
             EXPECT_EQ((**s).rect.right - (**s).rect.left, 59);
             EXPECT_EQ((**s).rect.bottom - (**s).rect.top, 59);
         }},
        {"extra parts", 206, 2, kKindEP, true, nullptr},
        {"QR code", 204, 1, kKindBCQR, false, nullptr},
        {"Code128", 207, 1, 207, false, nullptr},
        // The histogram editor's OK turns the object into the kind and makes its stamp itself.
        {"histogram", 16, 1, kKindHISTs, true, nullptr},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stampName = std::string("K") + std::to_string(c.tag);
        answerWith(c.tag, stampName);
        Rect r = partFrame(board, *part);
        std::vector<OBJ**> before;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = q7n::obj::next(o)) before.push_back(o);
        EXPECT_EQ(boardview::viewHooks().CandidancySelection(r), c.result);
        driver.reset();
        EXPECT_TRUE(chosen);
        EXPECT_EQ(!editors.empty(), c.editorOpens) << (editors.empty() ? "" : editors.front());
        OBJ** placed = nullptr;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = q7n::obj::next(o))
            if (std::find(before.begin(), before.end(), o) == before.end()) placed = o;
        ASSERT_NE(placed, nullptr) << "the new object stays on the board";
        OBJ** stamp = findStampName(stampName.c_str());
        ASSERT_NE(stamp, nullptr);
        EXPECT_EQ((**stamp).kind, c.kind);
        EXPECT_EQ((**placed).kind, c.kind);
        EXPECT_EQ((**placed).stampNo, (**stamp).stampNo) << "the object uses its new stamp";
        if (c.defaults) c.defaults(stamp);
    }
}

// In NC teaching the kinds offered there make the NC part's stamp in the pack folder, wrapped in
// a pack named after the part, and leave the placing to the NC code.
TEST_F(StampByKind, InNCTeachingTheChosenKindBecomesThePartsStampInItsPack) {
    teach::setFolderNameOfStampInPack("_Body");
    const struct {
        const char* part;
        short tag;
        SInt16 kind;
    } cases[] = {{"R12", 0, kKindRECT}, {"R13", 19, kKindSCRA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        answerWith(c.tag, "");
        Rect r = partFrame(board, *part);
        EXPECT_EQ(boardview::viewHooks().CandidancySelectionSub(r, 1, c.part, teach::kNoZData, 0), 2);
        driver.reset();
        EXPECT_TRUE(chosen);
        EXPECT_FALSE(editors.empty()) << "its parameter editor";
        OBJ** stamp = findStampName((std::string("_Body:") + c.part).c_str());
        ASSERT_NE(stamp, nullptr);
        EXPECT_EQ((**stamp).kind, c.kind);
        OBJ** pack = findStampName(c.part);
        ASSERT_NE(pack, nullptr) << "the pack named after the part";
        EXPECT_EQ((**pack).kind, kKindPACK);
        EXPECT_EQ(countObj(kSideA), 0) << "the NC code places the part itself";
    }
    teach::setFolderNameOfStampInPack(nullptr);
}

} // namespace
} // namespace q7n::test
