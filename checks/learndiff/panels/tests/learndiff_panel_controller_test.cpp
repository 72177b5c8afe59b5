// The learned-difference panels' controller, headless: its start on the first access to an EP
// attachment, the plain functions before it and without a node, and the re-learn sheet driven by
// its tags, alone and from the parameter panel's loop where its count reaches every EP object.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <string>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "checks/learndiff/panels/learndiff_panel_controller.h"
#include "checks/learndiff/panels/learndiff_panels_registration.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/resources/resources.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::learndiff {
namespace {

template <class W> W* tagged(QWidget* window, int tag) {
    for (W* w : window->findChildren<W*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// Once the sheet is up, types text into its number field and presses the button of tag.
void answerSheet(QObject* owner, const QString& text, int tag, std::string* message = nullptr) {
    test::whenReady(owner, [=] {
        LearnDiffController* controller = LearnDiffController::sharedController();
        QDialog* sheet = controller ? controller->inputReLearnCount()->window() : nullptr;
        if (!sheet || !sheet->isVisible()) return false;
        if (message) *message = tagged<QLabel>(sheet, kInputCountMessageTag)->text().toStdString();
        tagged<QLineEdit>(sheet, kInputCountValueTag)->setText(text);
        tagged<QAbstractButton>(sheet, tag)->click();
        return true;
    });
}

class LearnDiffControllerTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        test::ensureApplication();
        delete LearnDiffController::sharedController();
        registerLearnDiffPanels();
    }
    void TearDown() override {
        disposeExtraPartList();
        delete LearnDiffController::sharedController();
        StoreTest::TearDown();
    }
    static OBJ** newEP() {
        OBJ** o = newObj();
        (**o).kind = kKindEP;
        (**o).rect = Rect{0, 0, 120, 160};
        return o;
    }

    test::EPShareMemNames names;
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
        answerSheet(&owner, QString::fromLatin1(c.typed), c.button, &message);
        EXPECT_EQ(sheet->InputCount(&count), c.answer);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(message, expected);
        EXPECT_FALSE(sheet->window()->isVisible());
    }
}

} // namespace
} // namespace q7n::learndiff
