// The IC lead editor's body traps in the stamp kinds' real path editor, on the simulated machine:
// the board view's entry opens the editor on an IC object of the four-QFP field, and the test acts
// from inside the editor's modal loop as the operator does: traps dragged out with the mouse over
// the shown image, the body adjust tab opened by a double click and driven through its tags. A trap
// given two reference images and tested shows its best match in the tab; a mask turns green and
// leaves its OR group; the only reference image cannot be deleted; the same lighting image chosen
// again asks nothing; a reference image of another size than the trap's area is not compared.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/chip/panels/ic_body_adjust.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/stampkinds/ic_body_ports.h"
#include "checks/stampkinds/panels/path_editor_adapter.h"
#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/panels/path_object.h"
#include "checks/stampkinds/panels/stampkinds_panels_registration.h"
#include "checks/stampkinds/panels/tests/path_test_support.h"
#include "checks/stampkinds/path_record.h"
#include "checks/stampkinds/path_view_geometry.h"
#include "checks/stampkinds/through_hole_check.h"
#include "inspection/run/tests/chip/ic_board_scene.h"
#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using chip::PickUpLead;
using stampkinds::pathtest::entryCount;
using stampkinds::pathtest::sendMouse;

// The OR-group switch of a trap.
constexpr const char* kMatchOr = "match_or";

// A rectangle of the object's image as fractions of its width and height, from the top left.
struct Area {
    double left, top, right, bottom;
};

class LeadEditorTraps : public ICOnSimulator {
protected:
    void SetUp() override {
        ensureApplication();
        ICOnSimulator::SetUp();
        if (HasFatalFailure()) return;
        showCleanField();
        if (HasFatalFailure()) return;
        // The path editor with its grid, and the traps' places and check, as the application
        // registers them.
        stampkinds::registerICBodyPorts();
        stampkinds::registerStampKindPanels();
        // Every question is kept and answered with the button titled as `answer` says.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel);
            const auto chosen = std::find_if(panel.buttons.begin(), panel.buttons.end(),
                                             [this](const ui::AlertButton& b) { return b.title == answer; });
            return (chosen != panel.buttons.end() ? *chosen : panel.buttons.front()).code;
        };
    }

    // Opens the editor on the object through the board view's entry, acts from inside its loop
    // and leaves with OK; the entry's answer.
    int runEditor(OBJ** o, const std::function<void(PickUpLead&)>& act) {
        QObject owner;
        bool acted = false;
        whenReady(&owner, [&] {
            PickUpLead* e = PickUpLead::getSharedController();
            if (!e || !e->isOpened() || !e->mWindow || !e->mWindow->isVisible()) return false;
            acted = true;
            act(*e);
            e->myAction(chip::kPickUpLeadOK);
            return true;
        });
        const int code = Open_PickUpLead(o);
        EXPECT_TRUE(acted) << "the editor was shown";
        return code;
    }

    // Opens the editor on the first IC with a trap drawn over the area and its tab opened by a
    // double click, then acts.
    void runOnOpenedTrap(Area area, const std::function<void(PickUpLead&, ui::PathEditor&)>& act) {
        runEditor(ic(0), [&](PickUpLead& e) {
            drawTrap(e, area);
            doubleClick(e, area);
            ASSERT_EQ(e.shownTab(), chip::kBodyAdjustTab);
            act(e, *e.pathObject());
        });
    }

    static stampkinds::PathEditorAdapter* realEditor(PickUpLead& e) {
        return dynamic_cast<stampkinds::PathEditorAdapter*>(e.pathObject());
    }
    static QWidget* editableView(PickUpLead& e) { return realEditor(e)->pathObject()->editableView(); }
    // The widget point of a fraction of the object's image, where the editor shows it.
    static QPointF at(PickUpLead& e, double fx, double fy) {
        const QRect r = e.pathObject()->shownImageRect();
        return QPointF(r.x() + fx * r.width(), r.y() + fy * r.height());
    }
    // Lets the path editor's announcement of a cut arrive.
    static void settle() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runloop::RunLoop::main().fireDueTimers();
    }
    // A trap dragged out over the area: it takes its first reference image from the shown image.
    static void drawTrap(PickUpLead& e, Area a) {
        QWidget* view = editableView(e);
        sendMouse(view, QEvent::MouseButtonPress, at(e, a.left, a.top), Qt::LeftButton);
        // A press shorter than this is a click, which draws nothing.
        std::this_thread::sleep_for(
            std::chrono::duration<double>(stampkinds::kPathMinimumPressSeconds + 0.05));
        sendMouse(view, QEvent::MouseMove, at(e, a.right, a.bottom), Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, at(e, a.right, a.bottom), Qt::NoButton);
        settle();
    }
    // A double click inside the area.
    static void doubleClick(PickUpLead& e, Area a) {
        const QPointF p = at(e, (a.left + a.right) / 2, (a.top + a.bottom) / 2);
        QWidget* view = editableView(e);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            sendMouse(view, type, p, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
        settle();
    }
    static void press(PickUpLead& e, int tag) {
        auto* b = qobject_cast<QAbstractButton*>(e.bodyAdjustTab()->control(tag));
        ASSERT_NE(b, nullptr) << "no button with tag " << tag;
        b->click();
        settle();
    }
    static int rows(PickUpLead& e) { return int(e.bodyAdjustTab()->bodyImageList().size()); }

    std::string answer = "OK";
    std::vector<ui::AlertPanel> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<chip::ChipPartsPorts>::Scoped portsScope;
    hooks::Hooks<chip::ICBodyHooks>::Scoped bodyScope;
    hooks::Hooks<stampkinds::ThroughHoleHooks>::Scoped throughHoleScope;
};

// The middle of the part, well inside its body, a second place beside it, and a corner of the
// body with its leads.
constexpr Area kBody{0.40, 0.40, 0.60, 0.60};
constexpr Area kCorner{0.04, 0.04, 0.34, 0.34};
constexpr Area kBesideBody{0.36, 0.62, 0.50, 0.70};

// The index of the reference image with the largest positive match result, -1 for none.
int bestMatch(const plist::Dict& trap) {
    int best = -1;
    double score = 0;
    const long n = long(entryCount(trap));
    for (long i = 0; i < n; ++i) {
        const plist::Dict* entry = stampkinds::vimDatasDC(trap, i);
        const double s = entry ? stampkinds::pathNumber(*entry, stampkinds::kPathMatchResult).value_or(0) : 0;
        if (s > score) best = int(i), score = s;
    }
    return best;
}

TEST_F(LeadEditorTraps, ADrawnTrapWithTwoReferenceImagesShowsItsTestedResultInTheTab) {
    OBJ** o = ic(0);
    runEditor(o, [&](PickUpLead& e) {
        ASSERT_NE(realEditor(e), nullptr) << "the real path editor is the one registered";
        drawTrap(e, kCorner);
        ui::PathEditor& paths = *e.pathObject();
        ASSERT_EQ(paths.count(), 1u);
        ASSERT_EQ(entryCount(*paths.pathAt(0)), 1u) << "drawing cuts the first reference image";
        EXPECT_EQ(e.mTrapTableView->count(), 1) << "the trap list shows the drawn trap";
        EXPECT_EQ(e.shownTab(), chip::kLeadTab);

        // A double click on the trap opens its tab; a second reference image is taken there and
        // the first is turned by half a turn, so that the second is the better one.
        doubleClick(e, kCorner);
        ASSERT_EQ(e.shownTab(), chip::kBodyAdjustTab);
        EXPECT_EQ(rows(e), 1);
        press(e, chip::kBodyAdjustAddImage);
        ASSERT_EQ(entryCount(*paths.pathAt(0)), 2u);
        ASSERT_EQ(rows(e), 2);
        e.bodyAdjustTab()->imageTable()->selectRow(0);
        press(e, chip::kBodyAdjustImage180);

        // Back to the leads, which tests the traps too, and to the trap's tab again.
        press(e, chip::kBodyAdjustLeadTab);
        ASSERT_EQ(e.shownTab(), chip::kLeadTab);
        const plist::Dict tested = *paths.pathAt(0);
        EXPECT_EQ(bestMatch(tested), 1) << "the test matched both reference images, the unturned one best";
        EXPECT_EQ(stampkinds::pathNumber(tested, stampkinds::kPathNG), 0);
        doubleClick(e, kCorner);
        ASSERT_EQ(e.shownTab(), chip::kBodyAdjustTab);
        EXPECT_EQ(rows(e), 2);
        EXPECT_EQ(e.bodyAdjustTab()->imageTable()->selectedRow(), 1) << "the best match is the one shown";
        EXPECT_TRUE(paths.hasImage(ui::kPathEditorOverlay0)) << "the compared area is shown";
        EXPECT_EQ(stampkinds::pathNumber(*paths.pathAt(0), stampkinds::kPathNG), 0)
            << "the part's own corner matches its best reference cell by cell";
    });
}

TEST_F(LeadEditorTraps, AMaskTurnsGreenAndLeavesItsOrGroup) {
    OBJ** o = ic(0);
    runEditor(o, [&](PickUpLead& e) {
        drawTrap(e, kBody);
        drawTrap(e, kBesideBody);
        ui::PathEditor& paths = *e.pathObject();
        ASSERT_EQ(paths.count(), 2u);
        // Both in one OR group.
        for (std::size_t i = 0; i < 2; ++i) (*paths.pathAt(i))[kMatchOr] = true;
        paths.pathsEdited();
        // The second becomes a mask through its row's mask box in the trap list.
        QWidget* row = e.mTrapTableView->itemWidget(e.mTrapTableView->item(1));
        ASSERT_NE(row, nullptr);
        auto* maskBox = row->findChild<QCheckBox*>();
        auto* leastMatch = row->findChild<QSpinBox*>();
        ASSERT_TRUE(maskBox && leastMatch);
        maskBox->click();
        EXPECT_LT(stampkinds::pathNumber(*paths.pathAt(1), stampkinds::kPathMatchLimit).value_or(0), 0);

        // What the mask box made of them stays through the test a control change runs, which
        // writes the traps' results back into the editor.
        for (bool retested : {false, true}) {
            SCOPED_TRACE(retested ? "after a test" : "observed");
            if (retested) e.setControlValue(chip::leadkey::kLeadNGLevel, 60);
            const plist::Dict mask = *paths.pathAt(1), trap = *paths.pathAt(0);
            EXPECT_EQ(mask.at(stampkinds::kPathColor), plist::Value(chip::kMaskTrapColor));
            EXPECT_EQ(mask.at(kMatchOr), plist::Value(false));
            EXPECT_EQ(stampkinds::pathNumber(mask, stampkinds::kPathSearch), 0);
            EXPECT_EQ(trap.at(stampkinds::kPathColor), plist::Value(chip::kPlainTrapColor));
            EXPECT_EQ(trap.at(kMatchOr), plist::Value(true)) << "a trap stays in its group";
            EXPECT_EQ(stampkinds::pathNumber(trap, stampkinds::kPathNG), 0);
        }
        EXPECT_TRUE(maskBox->isChecked());
        EXPECT_FALSE(leastMatch->isEnabled()) << "a mask has no least match to set";
    });
}

TEST_F(LeadEditorTraps, TheOnlyReferenceImageIsNotDeleted) {
    runOnOpenedTrap(kBody, [&](PickUpLead& e, ui::PathEditor& paths) {
        e.bodyAdjustTab()->imageTable()->selectRow(0);
        press(e, chip::kBodyAdjustDeleteImage);
        EXPECT_EQ(entryCount(*paths.pathAt(0)), 1u) << "the only reference image stays";
        EXPECT_EQ(rows(e), 1);

        // With two, the selected one goes.
        press(e, chip::kBodyAdjustAddImage);
        ASSERT_EQ(entryCount(*paths.pathAt(0)), 2u);
        e.bodyAdjustTab()->imageTable()->selectRow(1);
        press(e, chip::kBodyAdjustDeleteImage);
        EXPECT_EQ(entryCount(*paths.pathAt(0)), 1u);
        EXPECT_EQ(rows(e), 1);
    });
}

TEST_F(LeadEditorTraps, TheSameLightingImageChosenAgainAsksNothing) {
    runOnOpenedTrap(kBody, [&](PickUpLead& e, ui::PathEditor& paths) {
        press(e, chip::kBodyAdjustAddImage);
        const plist::Dict before = *paths.pathAt(0);
        ASSERT_EQ(entryCount(before), 2u);
        QComboBox* lighting = e.bodyAdjustTab()->lightingButton();
        ASSERT_NE(lighting, nullptr);

        const int same = lighting->currentIndex();
        alerts.clear();
        lighting->setCurrentIndex(same);
        emit lighting->activated(same);
        EXPECT_TRUE(alerts.empty()) << "nothing is asked";
        EXPECT_EQ(entryCount(*paths.pathAt(0)), 2u) << "the reference images stay";
        EXPECT_EQ(paths.pathAt(0)->at(stampkinds::kPathVimDatas), before.at(stampkinds::kPathVimDatas));

        // Another one asks; Cancel keeps everything and the pop-up shows the trap's lighting again.
        answer = "Cancel";
        const int other = same == 2 ? 3 : 2;
        lighting->setCurrentIndex(other);
        emit lighting->activated(other);
        EXPECT_EQ(alerts.size(), 1u);
        EXPECT_EQ(paths.pathAt(0)->at(stampkinds::kPathVimDatas), before.at(stampkinds::kPathVimDatas));
        EXPECT_EQ(lighting->currentIndex(), same);
    });
}

TEST_F(LeadEditorTraps, AReferenceImageOfAnotherSizeIsNotComparedAndLeavesNoNG) {
    runOnOpenedTrap(kBody, [&](PickUpLead& e, ui::PathEditor& paths) {
        // The trap's area grows while its reference image keeps the size it was cut at (a list
        // taken over from elsewhere); a verdict left from before must not stay either.
        plist::Dict& trap = *paths.pathAt(0);
        const NSRect r = stampkinds::pathRectValue(trap, stampkinds::kPathRect).value_or(NSRect{});
        trap[stampkinds::kPathRect] = stampkinds::rectValue(NSInsetRect(r, -6, -6));
        trap[stampkinds::kPathNG] = 1;
        paths.pathsEdited();
        e.bodyAdjustTab()->imageTable()->selectRow(0);
        press(e, chip::kBodyAdjustRefresh);
        ASSERT_EQ(e.bodyAdjustTab()->imageTable()->selectedRow(), 0);
        EXPECT_EQ(stampkinds::pathNumber(*paths.pathAt(0), stampkinds::kPathNG), 0);
    });
}

} // namespace
} // namespace q7n::test
