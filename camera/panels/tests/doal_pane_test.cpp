// The DOAL pane offscreen: one pane however often it opens, its DOAL menu set up once while it
// shows, the saturation level asked in the number box, the controls the DOAL window reads and
// writes by kind and number, and the hits that reach the window's entry points.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <vector>

#include "camera/doal_flags.h"
#include "camera/panels/doal_pane.h"
#include "checks/color/doal_uneven.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::DOALControl;
using camera::DOALpane;

int visibleDOALPanes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += (w->objectName() == QStringLiteral("DOALpane") && w->isVisible()) ? 1 : 0;
    return n;
}

QAction* doalMenuAction(DOALpane& pane, int tag) {
    for (QAction* a : pane.menuButton()->menu()->actions())
        if (!a->isSeparator() && a->property("tag").toInt() == tag) return a;
    return nullptr;
}

class DOALPaneTest : public ::testing::Test {
protected:
    std::vector<std::string> hits;
    int closings = 0;

    void SetUp() override {
        ensureApplication();
        gPreH = NewHandleClear(long(kPrefersSize));
        gHasDOAL = 1;
        gHasDOAL2 = gMMCBIs198_RGB = 0;
    }
    void TearDown() override {
        if (DOALpane* pane = camera::sharedDOALpane()) {
            pane->close();
            pane->actions = camera::doalWindowActions();
        }
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = 0;
        camera::setDOALNumberQuestion({});
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // Opens the pane with its hits recorded as "kind number title".
    DOALpane& openRecorded() {
        EXPECT_NE(camera::Open_DOALpane(), nullptr);
        DOALpane* pane = camera::sharedDOALpane();
        EXPECT_NE(pane, nullptr);
        auto record = [this](const char* how) {
            return [this, how](const DOALControl& c) {
                char kind[5] = {char(c.kind >> 24), char(c.kind >> 16), char(c.kind >> 8), char(c.kind), 0};
                hits.push_back(std::string(how) + " " + kind + " " + std::to_string(c.number) +
                               (c.title.empty() ? "" : " " + c.title));
            };
        };
        pane->actions = {record("check"), record("button"), record("slider"), [this] { ++closings; }};
        return *pane;
    }
};

// Opening twice keeps one pane and does not set the menu up again while it shows (setting up item 5
// on an RGB DOAL2 machine turns mixed red on, which shows whether it ran); a closed pane sets it up
// again on its next opening. Each item is connected once: item 3 toggles saturation rejection once.
TEST_F(DOALPaneTest, OpeningTwiceKeepsOnePaneAndSetsTheMenuUpOnce) {
    gHasDOAL2 = gMMCBIs198_RGB = 1;
    setDOALFlags(0);
    DOALpane& pane = openRecorded();
    QWidget* first = pane.window();
    EXPECT_TRUE(camera::isOpen_DOALpane());
    EXPECT_EQ(getDOALFlags(), kDOALMixRed);
    EXPECT_TRUE(pane.isSpinning());
    EXPECT_TRUE(pane.timer()->isActive());
    EXPECT_EQ(pane.timer()->interval(), 100);
    EXPECT_FALSE(doalMenuAction(pane, 6)->isEnabled()) << "mixed red is fixed on this machine";
    EXPECT_TRUE(doalMenuAction(pane, 6)->isChecked());

    setDOALFlags(0);
    EXPECT_EQ(camera::Open_DOALpane(), first);
    EXPECT_EQ(getDOALFlags(), 0) << "the menu is not set up again while the pane shows";
    EXPECT_EQ(visibleDOALPanes(), 1);

    doalMenuAction(pane, 3)->trigger();
    EXPECT_EQ(getDOALFlags(), kDOALRejectSaturation);
    EXPECT_TRUE(doalMenuAction(pane, 3)->isChecked());
    doalMenuAction(pane, 3)->trigger();
    EXPECT_EQ(getDOALFlags(), 0);
    EXPECT_FALSE(doalMenuAction(pane, 3)->isChecked());

    // The close box: hidden, the window told once, the timer and the indicator stopped.
    pane.window()->close();
    EXPECT_FALSE(camera::isOpen_DOALpane());
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(pane.timer()->isActive());
    EXPECT_FALSE(pane.isSpinning());
    pane.close();
    EXPECT_EQ(closings, 1) << "a hidden pane is not closed twice";

    EXPECT_EQ(camera::Open_DOALpane(), first);
    EXPECT_EQ(getDOALFlags(), kDOALMixRed) << "a new showing sets the menu up again";
}

// Menu item 5 asks for the saturation level in the panels' number box, starting from the stored one.
TEST_F(DOALPaneTest, TheSaturationLevelIsAskedInTheNumberBox) {
    setDOALSaturationLevel(40);
    DOALpane& pane = openRecorded();
    QString shown;
    whenReady(qApp, [&shown] {
        ui::InPutNumberVuzo* box = ui::InPutNumberVuzo::current();
        if (!box || !box->window()->isVisible()) return false;
        shown = box->textField()->text();
        box->textField()->selectAll();
        QTest::keyClicks(box->textField(), "77");
        QTest::keyClick(box->textField(), Qt::Key_Return);
        return true;
    });
    doalMenuAction(pane, 5)->trigger();
    EXPECT_EQ(shown, "40");
    EXPECT_EQ(getDOALSaturationLevel(), 77);
}

// The user's hits reach the DOAL window with the control's kind and number (buttons with their
// title); what the window itself sets through the face is no hit.
TEST_F(DOALPaneTest, ControlHitsReachTheWindowByKindAndNumber) {
    DOALpane& pane = openRecorded();
    QWidget* w = pane.window();
    auto* box12 = qobject_cast<QCheckBox*>(ui::getNSObject(w, camera::kDOALCheckBox, 12));
    auto* slider2 = qobject_cast<QSlider*>(ui::getNSObject(w, camera::kDOALSlider, 2));
    auto* stepper101 = qobject_cast<QSpinBox*>(ui::getNSObject(w, camera::kDOALStepper, 101));
    auto* save = qobject_cast<QPushButton*>(ui::getNSObject(w, camera::kDOALButton, camera::kDOALSaveButton));
    ASSERT_TRUE(box12 && slider2 && stepper101 && save);
    box12->click();
    slider2->triggerAction(QSlider::SliderSingleStepAdd);
    stepper101->stepUp();
    save->click();
    for (const char* title : {"UserSet", "Restore"})
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(title)) b->click();
    EXPECT_EQ(hits, (std::vector<std::string>{"check cbox 12", "slider sldr 2", "check larr 101",
                                              "button push 42 Save", "button push 41 UserSet",
                                              "button push 43 Restore"}));

    hits.clear();
    camera::DOALPaneFace& face = pane;
    face.setValue(camera::kDOALSlider, 1, 200);
    face.setValue(camera::kDOALCheckBox, 2, 1);
    face.setValue(camera::kDOALStepper, 100, 300);
    face.setValue(camera::kDOALRadioGroup, 1, 2);
    face.setValue(camera::kDOALRadioGroup, 2, 0);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(face.value(camera::kDOALSlider, 1), 200);
    EXPECT_EQ(face.value(camera::kDOALCheckBox, 2), 1);
    EXPECT_EQ(face.value(camera::kDOALCheckBox, 3), 0);
    EXPECT_EQ(face.value(camera::kDOALStepper, 100), 300);
    EXPECT_EQ(face.value(camera::kDOALRadioGroup, 1), 2) << "the third column";
    EXPECT_EQ(face.value(camera::kDOALRadioGroup, 2), 0) << "row 1";
    face.setValue(camera::kDOALRadioGroup, 2, 1);
    EXPECT_EQ(face.value(camera::kDOALRadioGroup, 2), 1);

    // Texts by number, and controls switched off, hidden, or not on the pane at all.
    face.setText(100, "DOAL 255");
    face.setText(20, "12");
    EXPECT_EQ(face.text(100), "DOAL 255");
    EXPECT_EQ(face.value(camera::kDOALText, 20), 12);
    face.setEnabled(camera::kDOALRadioGroup, 1, false);
    EXPECT_FALSE(face.isEnabled(camera::kDOALRadioGroup, 1));
    face.setEnabled(camera::kDOALRadioGroup, 1, true);
    EXPECT_TRUE(face.isEnabled(camera::kDOALRadioGroup, 1));
    face.setVisible(camera::kDOALStepper, 100, false);
    EXPECT_TRUE(qobject_cast<QWidget*>(ui::getNSObject(w, camera::kDOALStepper, 100))->isHidden());
    EXPECT_EQ(face.value(camera::kDOALSlider, 9), 0);
    EXPECT_FALSE(face.isEnabled(camera::kDOALCheckBox, 99));
    EXPECT_EQ(face.text(77), "");
    face.setValue(camera::kDOALCheckBox, 99, 1);

    // Every control the DOAL window addresses is on the pane.
    const std::vector<std::pair<OSType, std::vector<SInt32>>> wanted = {
        {camera::kDOALSlider, {1, 2, 3, 4, 5, 6}},
        {camera::kDOALText, {1, 2, 3, 11, 12, 13, 20, 32, 33, 34, 35, 100}},
        {camera::kDOALStepper, {100, 101, 102}},
        {camera::kDOALCheckBox, {1, 2, 3, 11, 12, 13, 20, 30, 31, 32}},
        {camera::kDOALRadioGroup, {1, 2}},
    };
    for (const auto& [kind, numbers] : wanted)
        for (SInt32 n : numbers) EXPECT_NE(ui::getNSObject(w, kind, n), nullptr) << n;
}

// The slots the DOAL window opens its pane through.
TEST_F(DOALPaneTest, TheWindowReachesThePaneThroughItsSlots) {
    hooks::Hooks<camera::DOALPaneHooks>::Scoped scope;
    hooks::Hooks<color::ColorWindowHooks>::Scoped colourScope;
    camera::registerDOALPanels();
    auto& paneSlots = hooks::Hooks<camera::DOALPaneHooks>::get();
    camera::DOALPaneFace* face = paneSlots.Open_DOALpane();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, static_cast<camera::DOALPaneFace*>(camera::sharedDOALpane()));
    EXPECT_TRUE(paneSlots.isOpen_DOALpane());
    camera::sharedDOALpane()->close();
    EXPECT_FALSE(paneSlots.isOpen_DOALpane());
}

} // namespace
} // namespace q7n::test
