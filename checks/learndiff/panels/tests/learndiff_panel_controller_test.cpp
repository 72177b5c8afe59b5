// The learned-difference panels' controller, headless: its start on the first access to an EP
// attachment, the plain functions before it and without a node, the parameter panel's loop through
// the other panels driven by their tags on EP objects that learned generated boards, and the
// re-learn sheet, alone and from the loop, where its count reaches every EP object.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/learndiff/panels/learndiff_mask_panel.h"
#include "checks/learndiff/panels/learndiff_panel_controller.h"
#include "checks/learndiff/panels/learndiff_panels_registration.h"
#include "checks/learndiff/panels/learndiff_param_panel.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "checks/matching/pool_jobs.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/resources/resources.h"
#include "ui/panels/panel_pieces.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::learndiff {
namespace {

template <class W> W* tagged(QWidget* window, int tag) {
    for (W* w : window->findChildren<W*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// Steps run one after the other from inside the modal loops, each once its panel is up: a step
// answers false while it waits.
class PanelScript {
public:
    explicit PanelScript(QObject* owner) {
        test::whenReady(owner, [this] {
            // One step a turn: the next one waits for the loop the last one's button ended.
            if (next_ < steps_.size() && steps_[next_]()) ++next_;
            return next_ == steps_.size();
        });
    }
    void then(std::function<bool()> step) { steps_.push_back(std::move(step)); }
    bool finished() const { return next_ == steps_.size(); }

private:
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
};

QWidget* runningParamPanel() {
    ParamSetupController* panel = ParamSetupController::shared();
    return panel && panel->isRunning() ? panel->paramSetupPanel() : nullptr;
}

RectsSetup2Controller* visibleRectsPanel() {
    RectsSetup2Controller* panel = ui::SharedPanel<RectsSetup2Controller>::shared();
    return panel && panel->window() && panel->window()->isVisible() ? panel : nullptr;
}

// Presses the parameter panel's button of code once the panel runs.
std::function<bool()> pressParam(ParamPanelCode code) {
    return [code] {
        QWidget* panel = runningParamPanel();
        if (!panel) return false;
        tagged<QAbstractButton>(panel, buttonTag(code))->click();
        return true;
    };
}

// Notes the mode of the mask, rectangle and details panel once it shows, and closes it with the
// button of tag.
std::function<bool()> closeRects(std::vector<UInt16>* modes, SInt32 tag) {
    return [modes, tag] {
        RectsSetup2Controller* panel = visibleRectsPanel();
        if (!panel) return false;
        modes->push_back(panel->currentMode());
        tagged<QAbstractButton>(panel->window(), tag)->click();
        return true;
    };
}

// Types text into the re-learn sheet once it shows (noting its message) and presses the button of
// tag.
std::function<bool()> answerReLearn(const char* text, int tag, std::string* message = nullptr) {
    return [text, tag, message] {
        QDialog* sheet = LearnDiffController::sharedController()->inputReLearnCount()->window();
        if (!sheet->isVisible()) return false;
        if (message) *message = tagged<QLabel>(sheet, kInputCountMessageTag)->text().toStdString();
        tagged<QLineEdit>(sheet, kInputCountValueTag)->setText(QString::fromLatin1(text));
        tagged<QAbstractButton>(sheet, tag)->click();
        return true;
    };
}

class LearnDiffControllerTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        test::ensureApplication();
        matching::registerPoolJobs();
        registerPoolJobs();
        delete LearnDiffController::sharedController();
        registerLearnDiffPanels();
    }
    void TearDown() override {
        disposeExtraPartList();
        delete LearnDiffController::sharedController();
        // The parameter panel's window goes while the window system is still there.
        ParamSetupController::release();
        StoreTest::TearDown();
    }
    static OBJ** newEP() {
        OBJ** o = newObj();
        (**o).kind = kKindEP;
        (**o).rect = Rect{0, 0, 120, 160};
        return o;
    }
    // One check of the object on a generated good board.
    static short check(OBJ** o, unsigned seed) {
        GWorldPtr board = test::boardImage(160, 120, seed);
        const short r = EPNoise(o, board, 0);
        DisposeGWorld(board);
        return r;
    }
    // An EP object whose node has learned good boards until it judges.
    OBJ** learnedEP() {
        OBJ** o = newEP();
        for (int i = 0; i < 40 && (i == 0 || getExtraPartNode(o)->NowLearning()); ++i) check(o, seed_++);
        EXPECT_FALSE(getExtraPartNode(o)->NowLearning());
        EXPECT_EQ(check(o, seed_++), 0) << "a good board after learning";
        return o;
    }

    unsigned seed_ = 900;

    hooks::Hooks<EPCheckHooks>::Scoped epScope;
    QObject owner;
};

// The first access to an EP attachment starts the controller; later accesses count and keep it.
TEST_F(LearnDiffControllerTest, TheFirstAttachmentAccessStartsTheControllerOnce) {
    const SInt32 savedCount = gInitializeCocoa;
    gInitializeCocoa = 0;
    ASSERT_EQ(LearnDiffController::sharedController(), nullptr);
    OBJ** o = newEP();
    ASSERT_NE(getExtraPartHandle(o), nullptr);
    LearnDiffController* controller = LearnDiffController::sharedController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_EQ(gInitializeCocoa, 1);
    getExtraPartHandle(o);
    EXPECT_EQ(gInitializeCocoa, 2);
    EXPECT_EQ(LearnDiffController::sharedController(), controller) << "made once";
    EXPECT_EQ(initializeCocoa(nullptr), 0);
    EXPECT_EQ(LearnDiffController::sharedController(), controller);
    disposeObj(o);
    gInitializeCocoa = savedCount;
}

// Before the controller exists, and for a null node, no panel opens and every answer is 0.
TEST_F(LearnDiffControllerTest, NoControllerOrNoNodeOpensNothing) {
    ULearnDiffMaster list;
    ASSERT_EQ(list.CreateLearnDiffNodes(1), 0);
    ULearnDiff* node = list.node(0);
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "before the start");
        if (started) initializeCocoa(nullptr);
        ULearnDiff* target = started ? nullptr : node;
        EXPECT_EQ(ParamSetup(target), 0);
        EXPECT_EQ(PaintDiffPanel(target, nullptr, nullptr), 0);
        EXPECT_EQ(RectsSetup(target, 1, nullptr, nullptr), 0);
        EXPECT_EQ(MasterParamSetup(started ? nullptr : &list), 0);
    }
    LearnDiffController::sharedController()->testBtn();
}

// The sheet shows the count and its message; OK stores the entered value's low 16 bits, Cancel
// leaves the count alone.
TEST_F(LearnDiffControllerTest, TheReLearnSheetTakesTheCountOnlyWithOK) {
    initializeCocoa(nullptr);
    InputCountController* sheet = LearnDiffController::sharedController()->inputReLearnCount();
    ASSERT_NE(sheet, nullptr);
    struct Case {
        const char* typed;
        int button;
        Boolean answer;
        UInt16 count;
    } const cases[] = {
        {"5", kInputCountOKTag, 1, 5},
        {"9", kInputCountCancelTag, 0, 3},
        {"70000", kInputCountOKTag, 1, UInt16(70000 & 0xFFFF)},
        {"", kInputCountOKTag, 1, 0},
    };
    const std::string expected = res::localizedString("reLearnInputMessage").value_or("?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        UInt16 count = 3;
        std::string message;
        PanelScript script(&owner);
        script.then(answerReLearn(c.typed, c.button, &message));
        EXPECT_EQ(sheet->InputCount(&count), c.answer);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(message, expected);
        EXPECT_FALSE(sheet->window()->isVisible());
    }
}

// Every panel button of the parameter panel opens its panel and comes back to the parameter panel;
// only OK ends the loop with true, Cancel with false.
TEST_F(LearnDiffControllerTest, ThePanelButtonsComeBackToTheParameterPanel) {
    initializeCocoa(nullptr);
    OBJ** o = learnedEP();
    ULearnDiff* node = getExtraPartNode(o);
    ASSERT_NE(node, nullptr);
    for (const ParamPanelCode last : {kParamOK, kParamCancel}) {
        SCOPED_TRACE(last == kParamOK ? "OK" : "Cancel");
        std::vector<UInt16> modes;
        PanelScript script(&owner);
        script.then(pressParam(kParamEditMask));
        script.then(closeRects(&modes, kRectsTagCancel));
        script.then(pressParam(kParamExtraRects));
        script.then(closeRects(&modes, kRectsTagOK));
        script.then(pressParam(kParamShowInfo));
        script.then(closeRects(&modes, kRectsTagCancel));
        script.then(pressParam(last));
        EXPECT_EQ(ParamSetup(node), last == kParamOK);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(modes, (std::vector<UInt16>{kRectsModeMask, kRectsModeRects, kRectsModeDetails}));
        EXPECT_EQ(runningParamPanel(), nullptr);
    }
    disposeObj(o);
}

// The re-learn count entered on one object's panel reaches every EP object's node: each learns
// that many further boards (the check answers "still learning") and then judges again. Cancel on
// the sheet changes nothing.
TEST_F(LearnDiffControllerTest, TheReLearnCountReachesEveryEPObject) {
    initializeCocoa(nullptr);
    OBJ** first = learnedEP();
    OBJ** second = learnedEP();
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "OK" : "Cancel");
        PanelScript script(&owner);
        script.then(pressParam(kParamReLearn));
        script.then(answerReLearn("5", confirmed ? kInputCountOKTag : kInputCountCancelTag));
        script.then(pressParam(kParamOK));
        EXPECT_TRUE(ParamSetup(getExtraPartNode(first)));
        EXPECT_TRUE(script.finished());
        for (OBJ** o : {first, second}) {
            EXPECT_EQ(getExtraPartNode(o)->GetAddLearnCount(), confirmed ? 5 : 0);
            if (!confirmed) continue;
            for (int i = 0; i < 5; ++i) EXPECT_EQ(check(o, seed_++), -1) << "check " << i;
            EXPECT_EQ(check(o, seed_++), 0) << "judged again";
        }
    }
    disposeObj(first);
    disposeObj(second);
}

// The plain functions of the matching-rectangle and mask painting panels open the panel in their
// mode and answer its OK.
TEST_F(LearnDiffControllerTest, ThePlainFunctionsOpenTheirModes) {
    initializeCocoa(nullptr);
    OBJ** o = learnedEP();
    ULearnDiff* node = getExtraPartNode(o);
    for (const SInt32 tag : {kRectsTagOK, kRectsTagCancel}) {
        std::vector<UInt16> modes;
        PanelScript script(&owner);
        script.then(closeRects(&modes, tag));
        script.then(closeRects(&modes, tag));
        EXPECT_EQ(RectsSetup(node, 1, nullptr, nullptr), tag == kRectsTagOK ? 1 : 0);
        EXPECT_EQ(PaintDiffPanel(node, nullptr, nullptr), tag == kRectsTagOK ? 1 : 0);
        EXPECT_EQ(modes, (std::vector<UInt16>{kRectsModeRects, kRectsModeMask}));
    }
    disposeObj(o);
}

// A panel opened with a callback is still open when the call returns, and goes on showing the
// node's worlds: they are released once it reports its end. One such panel is open at a time.
TEST_F(LearnDiffControllerTest, APanelWithACallbackKeepsTheWorldsUntilItEnds) {
    initializeCocoa(nullptr);
    ULearnDiffMaster list;
    ASSERT_EQ(list.CreateLearnDiffNodes(1), 0);
    ULearnDiff* node = list.node(0);
    ASSERT_TRUE(node->SetLearnMode(UInt16(kDefaultLearnMode | kModePlanar)));
    for (unsigned i = 0; i < 12; ++i) {
        GWorldPtr board = test::boardImage(160, 120, 700 + i);
        doCalc(*node, board, 1, 1.0F, 0, 0);
        doCalc_Accept(*node, 1);
        DisposeGWorld(board);
    }
    ASSERT_EQ(node->GetLearnedGWorld(), nullptr)
        << "a planar node shows its images through worlds made for it";
    struct Ended {
        int calls = 0;
        SInt32 code = -1;
    } ended;
    const LearnDiffCallBack noteEnd = [](SInt32 code, void* param) -> SInt32 {
        auto* e = static_cast<Ended*>(param);
        ++e->calls;
        e->code = code;
        return 0;
    };
    for (const SInt32 tag : {kRectsTagOK, kRectsTagCancel}) {
        SCOPED_TRACE(tag == kRectsTagOK ? "OK" : "Cancel");
        ended = Ended{};
        EXPECT_EQ(PaintDiffPanel(node, noteEnd, &ended), 0);
        RectsSetup2Controller* panel = visibleRectsPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->currentMode(), kRectsModeMask);
        EXPECT_NE(node->GetLearnedGWorld(), nullptr) << "kept while the panel is open";
        EXPECT_EQ(RectsSetup(node, 1, noteEnd, &ended), 0);
        EXPECT_EQ(ended.calls, 0);
        tagged<QAbstractButton>(panel->window(), tag)->click();
        EXPECT_EQ(ended.calls, 1);
        EXPECT_EQ(ended.code, tag == kRectsTagOK ? 1 : 0);
        EXPECT_EQ(node->GetLearnedGWorld(), nullptr) << "released at the end";
    }
}

// Without a window system the interface cannot be built: the log says so, the controller still
// exists and every panel request answers 0 at once. Run in a fresh process, before any application
// object is made.
class NoWindowSystemTest : public test::StoreTest {};

TEST_F(NoWindowSystemTest, ThePanelsAreNotLoadedAndNothingOpens) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (QApplication::instance()) std::exit(2);
            static ULearnDiffMaster list;
            if (list.CreateLearnDiffNodes(1) != 0) std::exit(3);
            initializeCocoa(nullptr);
            const LearnDiffController* controller = LearnDiffController::sharedController();
            const bool nothing =
                controller && !controller->isLoaded() && !controller->inputReLearnCount() &&
                ParamSetup(list.node(0)) == 0 && PaintDiffPanel(list.node(0), nullptr, nullptr) == 0 &&
                RectsSetup(list.node(0), 1, nullptr, nullptr) == 0 && MasterParamSetup(&list) == 0;
            std::exit(!nothing ? 4 : logged("failed to load Cocoa nib") ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace q7n::learndiff
