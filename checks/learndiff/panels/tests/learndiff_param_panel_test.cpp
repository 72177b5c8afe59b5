// The parameter panel, headless and driven by its tags on nodes of the program's node list, one of
// them with 12 learned images: the values going through the node's clamping setters, a changed
// learn mode resetting the learning only on OK, the reset and set-to-all confirmations, the
// timing tab with Command, the panel buttons following the node's state, and the list entry.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/learndiff/panels/learndiff_param_panel.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "checks/matching/pool_jobs.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::learndiff;

constexpr int kCommandKey = 55;
constexpr short kImageWidth = 60, kImageHeight = 45;
constexpr unsigned short kLearned = 12;

using Action = std::function<void(ParamSetupController&)>;

class ParamPanelTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        alerts.clear();
        answers.clear();
        matching::registerPoolJobs();
        learndiff::registerPoolJobs();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel);
            return answers.empty() ? panel.buttons.front().code : takeAnswer();
        };
        // Three EP objects as the operator adds them; the last made (the list's first) learns.
        for (int i = 0; i < 3; ++i) {
            OBJ** o = newObj();
            (**o).kind = kKindEP;
            (**o).rect = Rect{0, 0, kImageHeight, kImageWidth};
            ULearnDiff* node = newExtraPartNode(o);
            ASSERT_NE(node, nullptr);
            if (i == 2) learned = node;
        }
        master = getLearnMaster();
        ASSERT_EQ(master->GetNumOfNode(), 3);
        for (unsigned i = 0; learned->GetLearnCount() < kLearned; ++i) {
            GWorldPtr image = boardImage(kImageWidth, kImageHeight, 100 + i, {}, short(i % 3) - 1);
            doCalc(*learned, image, 1, 1.0F, kMatchingNodeRects, 0);
            doCalc_Accept(*learned, 1);
            DisposeGWorld(image);
        }
        ASSERT_NE(learned->GetLearnedGWorld(), nullptr);
    }
    void TearDown() override {
        ParamSetupController::release();
        disposeExtraPartList();
        input::inputState().reset();
        StoreTest::TearDown();
    }

    // A new list with a newly learned node, for the next case of a table.
    void fresh() {
        if (!firstCase_) {
            TearDown();
            SetUp();
        }
        firstCase_ = false;
    }
    int takeAnswer() {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Runs the panel on the node; each action acts on one run of the panel and ends it.
    static SInt16 runOn(ULearnDiff* node, std::vector<Action> actions) {
        QObject owner;
        script(owner, std::move(actions));
        return runParamPanel(node);
    }
    static void script(QObject& owner, std::vector<Action> actions) {
        auto queue = std::make_shared<std::deque<Action>>(actions.begin(), actions.end());
        whenReady(&owner, [queue] {
            ParamSetupController* c = ParamSetupController::shared();
            if (!c || !c->isRunning() || queue->empty()) return queue->empty();
            Action a = std::move(queue->front());
            queue->pop_front();
            a(*c);
            return queue->empty();
        });
    }
    // A disabled button would leave the panel running: the run ends as Cancel and the test fails.
    static Action press(ParamPanelCode code) {
        return [code](ParamSetupController& c) {
            auto* b = qobject_cast<QAbstractButton*>(c.control(buttonTag(code)));
            if (!b || !b->isEnabled()) {
                ADD_FAILURE() << "no enabled button for code " << code;
                c.cancel();
                return;
            }
            b->click();
        };
    }
    // Acts, then presses the button.
    static Action then(Action act, ParamPanelCode code) {
        return [act, code](ParamSetupController& c) {
            act(c);
            press(code)(c);
        };
    }
    template <class W> static W* field(ParamSetupController& c, SInt32 tag) {
        auto* w = qobject_cast<W*>(c.control(tag));
        EXPECT_NE(w, nullptr) << tag;
        return w;
    }
    static void toggle(ParamSetupController& c, SInt32 tag) {
        if (auto* box = field<QCheckBox>(c, tag)) box->click();
    }
    static UInt32 count(const ULearnDiff* n) { return n->GetLearnCount(); }

    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks_;
    std::vector<ui::AlertPanel> alerts;
    std::deque<int> answers; // the alerts' answers in turn; the default button when none is left
    ULearnDiffMaster* master = nullptr;
    ULearnDiff* learned = nullptr;
    bool firstCase_ = true;
};

// Each typed value reaches the node through its own setter, which clamps it.
TEST_F(ParamPanelTest, EnteredValuesReachTheNodeThroughItsClampingSetters) {
    struct Case {
        SInt32 tag;
        int typed;
        std::function<double(const ULearnDiff&)> stored;
        double expected;
    };
    auto except = [](int i) {
        return [i](const ULearnDiff& n) {
            unsigned short d[5];
            float r[3];
            n.GetDetectExcept(&d[0], &d[1], &d[2], &d[3], &d[4], &r[0], &r[1], &r[2]);
            return double(d[i]);
        };
    };
    auto weight = [](int c) {
        return [c](const ULearnDiff& n) {
            unsigned char w[3];
            n.GetRGBWeight(&w[0], &w[1], &w[2]);
            return double(w[c]);
        };
    };
    const Case cases[] = {
        {kTagStartLearnCount, 0, [](const ULearnDiff& n) { return double(n.GetLearnStartCount()); }, 1},
        {kTagStartLearnCount, 1500, [](const ULearnDiff& n) { return double(n.GetLearnStartCount()); }, 999},
        {kTagWeightTotal, 0, [](const ULearnDiff& n) { return double(n.GetRGBWeightTotal()); }, 1},
        {kTagWeightTotal, 800, [](const ULearnDiff& n) { return double(n.GetRGBWeightTotal()); }, 765},
        {kTagLearnStepVal, 1000, [](const ULearnDiff& n) { return double(n.GetLearnStepWeight()); }, 999},
        {kTagMinArea, 0, except(0), 1},
        {kTagMinWidth, 12000, except(4), 9999},
        // A typed weight above the steppers' 127 is the node's to take.
        {kTagWeightG, 200, weight(1), 200},
    };
    for (const Case& k : cases) {
        ULearnDiff* node = master->node(1);
        const SInt16 code =
            runOn(node, {then([&k](ParamSetupController& c) { field<QSpinBox>(c, k.tag)->setValue(k.typed); },
                              kParamOK)});
        EXPECT_EQ(code, kParamOK);
        EXPECT_EQ(k.stored(*node), k.expected) << "tag " << k.tag << " typed " << k.typed;
    }
}

TEST_F(ParamPanelTest, FloatFieldsAndTheSliderReachTheNode) {
    ULearnDiff* node = master->node(1);
    node->SetRGBLimit(1.0F, 2.0F, 3.0F);
    const SInt16 code =
        runOn(node, {then(
                        [](ParamSetupController& c) {
                            field<QLineEdit>(c, kTagHWRatio)->setText(QStringLiteral("200"));
                            field<QLineEdit>(c, kTagAreaRectCntRatio)->setText(QStringLiteral("0.5"));
                            field<QLineEdit>(c, kTagLearnWeightVal)->setText(QStringLiteral("0.75"));
                            field<QLineEdit>(c, kTagStatusLearnWeight)->setText(QStringLiteral("0.5"));
                            field<QCheckBox>(c, kTagProtectImg)->click();
                        },
                        kParamOK)});
    EXPECT_EQ(code, kParamOK);
    float r, g, b;
    node->GetRGBLimit(&r, &g, &b);
    // The slider showed the first limit; all three colours get it.
    EXPECT_EQ(r, 1.0F);
    EXPECT_EQ(g, 1.0F);
    EXPECT_EQ(b, 1.0F);
    unsigned short d[5];
    float ratio[3];
    node->GetDetectExcept(&d[0], &d[1], &d[2], &d[3], &d[4], &ratio[0], &ratio[1], &ratio[2]);
    EXPECT_EQ(ratio[0], 100.0F);
    EXPECT_EQ(ratio[2], 0.5F);
    EXPECT_EQ(node->GetLearnDownWeight(), 0.75F);
    EXPECT_EQ(node->GetCurrentLearnWeight(), 0.5F);
    EXPECT_TRUE(node->IsImageProtected());

    // Moving the slider writes its value to the three limits.
    runOn(node, {then([](ParamSetupController& c) { field<QSlider>(c, kTagToleranceSlider)->setValue(250); },
                      kParamOK)});
    node->GetRGBLimit(&r, &g, &b);
    EXPECT_EQ(r, 2.5F);
    EXPECT_EQ(g, 2.5F);
    EXPECT_EQ(b, 2.5F);
}

// A changed learn mode resets the learning when the panel closes with OK; Cancel changes nothing;
// a panel button keeps the learning (the node refuses the new mode while it holds images) and the
// OK that follows in the same editing resets nothing.
TEST_F(ParamPanelTest, LearnModeChangeResetsTheNodeOnlyOnOK) {
    struct Case {
        SInt32 box;
        ParamPanelCode closing;
        bool reset;
    };
    const Case cases[] = {
        {kTagSencitive, kParamOK, true},          {kTagHSV, kParamOK, true},
        {kTagSencitive, kParamCancel, false},     {kTagHSV, kParamEditMask, false},
        {kTagSencitive, kParamExtraRects, false}, {kTagHSV, kParamReLearn, false},
    };
    for (const Case& k : cases) {
        fresh();
        const UInt16 mode = learned->GetLearnMode();
        const UInt16 bit = k.box == kTagSencitive ? kModeCounters : kModeHSV;
        const SInt16 code =
            runOn(learned, {then([&k](ParamSetupController& c) { toggle(c, k.box); }, k.closing)});
        EXPECT_EQ(code, k.closing == kParamCancel ? 0 : k.closing) << k.closing;
        if (k.reset) {
            EXPECT_EQ(count(learned), 0u) << k.box;
            EXPECT_EQ(learned->GetLearnedGWorld(), nullptr);
            EXPECT_EQ(learned->GetLearnMode(), mode ^ bit);
        } else {
            EXPECT_EQ(count(learned), kLearned) << k.box << " closing " << k.closing;
            EXPECT_EQ(learned->GetLearnMode(), mode);
            // The panel opens again from the node (as after the mask panel) and OK resets nothing.
            EXPECT_EQ(runOn(learned, {press(kParamOK)}), kParamOK);
            EXPECT_EQ(count(learned), kLearned);
        }
    }
}

// A confirmed reset shows the learning as reset and takes effect only with OK; a reset answered
// with Cancel changes nothing. The confirmation is critical, "Cancel" its default button.
TEST_F(ParamPanelTest, ResetIsConfirmedAndTakesEffectOnlyWithOK) {
    struct Case {
        int answer; // 0 the alternate "OK", 1 the default "Cancel"
        ParamPanelCode closing;
        bool reset;
    };
    const Case cases[] = {{0, kParamOK, true}, {0, kParamCancel, false}, {1, kParamOK, false}};
    for (const Case& k : cases) {
        fresh();
        answers = {k.answer};
        ParamPanelValues shown;
        const SInt16 code = runOn(learned, {press(kParamReset), [&](ParamSetupController& c) {
                                                shown = c.panelValues();
                                                press(k.closing)(c);
                                            }});
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Reset Learning");
        EXPECT_EQ(alerts[0].style, ui::AlertStyle::Critical);
        ASSERT_EQ(alerts[0].buttons.size(), 2u);
        EXPECT_EQ(alerts[0].buttons[0].title, "Cancel");
        EXPECT_EQ(alerts[0].buttons[1].title, "OK");
        if (k.answer == 0) {
            EXPECT_EQ(shown.statusLearnCount, 0);
            EXPECT_EQ(shown.statusLearnWeight, 1.0F);
            EXPECT_FALSE(shown.editMaskEnabled || shown.extraRectEnabled || shown.showInfoEnabled);
        } else {
            EXPECT_EQ(shown.statusLearnCount, kLearned);
            EXPECT_TRUE(shown.editMaskEnabled && shown.extraRectEnabled && shown.showInfoEnabled);
        }
        EXPECT_EQ(code, k.closing == kParamOK ? kParamOK : kParamCancel);
        EXPECT_EQ(count(learned), k.reset ? 0u : kLearned) << k.answer << " " << k.closing;
        EXPECT_EQ(learned->GetLearnedGWorld() == nullptr, k.reset);
    }
}

// Set-to-all copies every setting but the learn mode to every node of the list and resets none;
// the panel then goes on, and its Cancel leaves the copied values.
TEST_F(ParamPanelTest, SetToAllCopiesEverySettingButTheModeToEveryNode) {
    master->node(2)->SetLearnMode(kModeLowerEnvelope | kModeHSV);
    std::vector<UInt16> modes;
    for (long i = 0; i < 3; ++i) modes.push_back(master->node(i)->GetLearnMode());
    answers = {0}; // "OK"
    const SInt16 code =
        runOn(learned, {then(
                            [](ParamSetupController& c) {
                                field<QSpinBox>(c, kTagStartLearnCount)->setValue(25);
                                field<QSlider>(c, kTagToleranceSlider)->setValue(320);
                                field<QSpinBox>(c, kTagWeightR)->setValue(90);
                                field<QSpinBox>(c, kTagWeightTotal)->setValue(300);
                                field<QSpinBox>(c, kTagMaxHeight)->setValue(77);
                                field<QLineEdit>(c, kTagWHRatio)->setText(QStringLiteral("3.5"));
                                field<QSpinBox>(c, kTagLearnStepVal)->setValue(50);
                                field<QLineEdit>(c, kTagLearnWeightVal)->setText(QStringLiteral("0.8"));
                                field<QCheckBox>(c, kTagProtectImg)->click();
                                toggle(c, kTagSencitive);
                            },
                            kParamToAll),
                        press(kParamCancel)});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Set to All");
    EXPECT_EQ(alerts[0].style, ui::AlertStyle::Critical);
    EXPECT_EQ(alerts[1].style, ui::AlertStyle::Informational);
    EXPECT_EQ(alerts[1].informative, "The settings were copied to every Extra Part object.");
    for (long i = 0; i < 3; ++i) {
        const ULearnDiff& n = *master->node(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(n.GetLearnStartCount(), 25);
        float r, g, b;
        n.GetRGBLimit(&r, &g, &b);
        EXPECT_EQ(r, 3.2F);
        EXPECT_EQ(b, 3.2F);
        unsigned char w[3];
        n.GetRGBWeight(&w[0], &w[1], &w[2]);
        EXPECT_EQ(w[0], 90);
        EXPECT_EQ(n.GetRGBWeightTotal(), 300);
        unsigned short d[5];
        float ratio[3];
        n.GetDetectExcept(&d[0], &d[1], &d[2], &d[3], &d[4], &ratio[0], &ratio[1], &ratio[2]);
        EXPECT_EQ(d[1], 77);
        EXPECT_EQ(ratio[1], 3.5F);
        EXPECT_EQ(n.GetLearnStepWeight(), 50);
        EXPECT_EQ(n.GetLearnDownWeight(), 0.8F);
        EXPECT_TRUE(n.IsImageProtected());
        EXPECT_EQ(n.GetLearnMode(), modes[std::size_t(i)]);
    }
    EXPECT_EQ(count(learned), kLearned);
    EXPECT_EQ(learned->GetCurrentLearnWeight(), master->node(1)->GetCurrentLearnWeight());

    // Answered with Cancel, set-to-all copies nothing.
    alerts.clear();
    answers = {1};
    runOn(master->node(1),
          {then([](ParamSetupController& c) { field<QSpinBox>(c, kTagStartLearnCount)->setValue(40); },
                kParamToAll),
           press(kParamCancel)});
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(master->node(2)->GetLearnStartCount(), 25);
}

TEST_F(ParamPanelTest, TimingTabIsOfferedOnlyWithCommandHeld) {
    for (const bool command : {false, true}) {
        SCOPED_TRACE(command);
        if (command) input::inputState().keyPressed(kCommandKey);
        int tabs = -1, current = -1;
        QString calcTime;
        runOn(learned, {[&](ParamSetupController& c) {
                  auto* view = field<QTabWidget>(c, kTagSetupTabView);
                  tabs = view->count();
                  current = view->currentIndex();
                  calcTime = field<QLineEdit>(c, kTagExStrInfo1)->text();
                  press(kParamCancel)(c);
              }});
        EXPECT_EQ(tabs, command ? 3 : 2);
        EXPECT_EQ(current, 0);
        EXPECT_EQ(calcTime, QString::number(learned->GetdoCalcTime()));
        // The tab is back for the next opening.
        EXPECT_EQ(field<QTabWidget>(*ParamSetupController::shared(), kTagSetupTabView)->count(), 3);
    }
}

// The mask and extra-rectangle buttons need a learned image; details also a finished learning and
// a label image.
TEST_F(ParamPanelTest, PanelButtonsFollowTheNodeState) {
    struct Case {
        ULearnDiff* node;
        unsigned short addLearn;
        bool mask, details;
    };
    const Case cases[] = {
        {learned, 0, true, true}, {learned, 5, true, false}, {master->node(1), 0, false, false}};
    for (const Case& k : cases) {
        k.node->AddLearnCount(k.addLearn);
        const ParamPanelValues v = paramPanelValuesOf(*k.node, false);
        EXPECT_EQ(v.editMaskEnabled, k.mask);
        EXPECT_EQ(v.extraRectEnabled, k.mask);
        EXPECT_EQ(v.showInfoEnabled, k.details) << k.addLearn;
        // The window shows what the rules say.
        ParamPanelValues shown;
        runOn(k.node, {[&](ParamSetupController& c) {
                  shown = c.panelValues();
                  press(kParamCancel)(c);
              }});
        EXPECT_EQ(shown.editMaskEnabled, k.mask);
        EXPECT_EQ(shown.showInfoEnabled, k.details);
    }
}

TEST_F(ParamPanelTest, WeightSteppersStepWithin127) {
    int up = -1, down = -1;
    runOn(learned, {[&](ParamSetupController& c) {
              auto* r = field<QSpinBox>(c, kTagWeightR);
              r->setValue(126);
              r->stepBy(5);
              up = r->value();
              r->setValue(200);
              r->stepBy(-1);
              down = r->value();
              press(kParamCancel)(c);
          }});
    EXPECT_EQ(up, kWeightStepperMax);
    EXPECT_EQ(down, kWeightStepperMax);
}

// The list entry: the values of the first node's panel go to every node with the panel's codes
// that apply them; reset and set-to-all end the run without effect; no learn mode, no reset.
TEST_F(ParamPanelTest, ListEntryAppliesToEveryNode) {
    struct Case {
        ParamPanelCode closing;
        SInt16 result;
        bool applied;
    };
    const Case cases[] = {{kParamOK, kParamOK, true},
                          {kParamEditMask, kParamEditMask, true},
                          {kParamReLearn, kParamReLearn, true},
                          {kParamCancel, 0, false},
                          {kParamReset, 0, false},
                          {kParamToAll, 0, false}};
    int start = 30;
    for (const Case& k : cases) {
        const UInt16 mode = learned->GetLearnMode();
        const unsigned short before = master->node(2)->GetLearnStartCount();
        QObject owner;
        script(owner, {then(
                          [&](ParamSetupController& c) {
                              field<QSpinBox>(c, kTagStartLearnCount)->setValue(++start);
                              toggle(c, kTagHSV);
                          },
                          k.closing)});
        EXPECT_EQ(runMasterParamPanel(master), k.result) << k.closing;
        EXPECT_TRUE(alerts.empty());
        for (long i = 0; i < 3; ++i)
            EXPECT_EQ(master->node(i)->GetLearnStartCount(), k.applied ? start : before) << k.closing;
        EXPECT_EQ(learned->GetLearnMode(), mode);
        EXPECT_EQ(count(learned), kLearned);
    }
}

TEST_F(ParamPanelTest, NoNodeOrEmptyListOpensNothing) {
    EXPECT_EQ(runParamPanel(nullptr), 0);
    ULearnDiffMaster empty;
    EXPECT_EQ(runMasterParamPanel(&empty), 0);
    EXPECT_EQ(runMasterParamPanel(nullptr), 0);
    EXPECT_FALSE(ParamSetupController::shared()->isRunning());
}

} // namespace
} // namespace q7n::test
