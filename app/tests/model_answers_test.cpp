// What the running application answers the model through the slots it fills at start-up: the live
// view's clip that keeps a replaced object in its field, the block of the field shown that array
// copies take, the text panel whose Cancel stops the stamp cursor's filter, and the calculation
// sheet's own undo behind the program's undo command.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/start_up_list.h"
#include "app/tests/qt_application.h"
#include "editor/boardview/draw_pass.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/dup_array.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/text_engine.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "ui/calc_sheet.h"
#include "ui/panels/input_panels.h"
#include "ui/qt/window_host_impl.h"
#include "ui/text_windows.h"

namespace q7n::model_answers_test {
namespace {

class ModelAnswers : public q7n::test::StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        q7n::app::registerStartUp();
    }
    void TearDown() override {
        input::inputState().reset();
        StampTest::TearDown();
    }

    // The main window's live view: 100 by 100, no zoom view unless a case shows one.
    test::ScopedLiveView view{Rect{0, 0, 100, 100}, -1, Rect{0, 0, 100, 100}};
    hooks::Hooks<model::DupHooks>::Scoped restoreDup;
    hooks::Hooks<model::StampCursorHooks>::Scoped restoreCursor;
    q7n::test::ScopedValue<Rect> restoreControls{::tvRect, ::tvRect};
    hooks::Hooks<model::SettingsHooks>::Scoped restoreSettings;
};

// A world of the given bounds, given back at the end of the test.
class World {
public:
    explicit World(Rect bounds) { EXPECT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr); }
    ~World() { DisposeGWorld(world_); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    GWorldPtr get() const { return world_; }

private:
    GWorldPtr world_ = nullptr;
};

TEST_F(ModelAnswers, AnObjectRebuiltFromItsStampIsPushedBackIntoTheLiveViewsClip) {
    // The board world shows the live view; behind a zoom view the frame world is 200 by 200.
    World board(Rect{0, 0, 100, 100});
    World frame(Rect{0, 0, 200, 200});
    test::ScopedValue boardWorld(gWorld, board.get());
    test::ScopedValue frameWorld(gVDWorld, frame.get());
    struct Case {
        const char* name;
        bool zoomView;
        UInt32 zoomFlag;
        Rect object;
        Rect pushedBack;
    };
    const Case cases[] = {
        {"no zoom view: the live view", false, 0, {80, 80, 100, 100}, {60, 60, 100, 100}},
        {"a plain object beside a zoom view: the live view", true, 0, {80, 80, 100, 100}, {60, 60, 100, 100}},
        {"a zoom object beside a zoom view: the frame world",
         true,
         kObjFlagZoomed,
         {180, 180, 200, 200},
         {160, 160, 200, 200}},
    };
    for (const Case& c : cases) {
        // Without a zoom view the board world is the live frame.
        frameWorld.set(c.zoomView ? frame.get() : board.get());
        view.setZoom(c.zoomView ? 0 : -1, Rect{0, 0, 100, 100});
        OBJ** obj = placed(kSideA, 1);
        OBJ** copy = placed(kSideA, 1);
        (**obj).rect = c.object;
        (**obj).flags |= c.zoomFlag;
        (**copy).rect = Rect{0, 0, 40, 40};
        EXPECT_EQ(moveObj(obj, copy, 0), 0) << c.name;
        EXPECT_EQ((**copy).rect, c.pushedBack) << c.name;
    }
}

TEST_F(ModelAnswers, ClearingTheTotalsClearsTheObjectsRunData) {
    OBJ** o = placed(kSideA, 1);
    (**o).runWord264 = 7;
    (**o).ngStopCounters[0] = 3;
    clearLogdata();
    EXPECT_EQ(SInt32((**o).runWord264), 0);
    EXPECT_EQ(SInt32((**o).ngStopCounters[0]), 0);
}

// Only a stored field on view has a block; the live view's last drawn block does not count.
TEST_F(ModelAnswers, ArrayCopiesTakeTheBlockOfTheStoredFieldShown) {
    ::tvRect = Rect{0, 0, 480, 640};
    test::ScopedValue block(gNowBlockNo, SInt16(4));
    for (const UInt8 stored : {UInt8(1), UInt8(0)}) {
        SCOPED_TRACE(int(stored));
        test::ScopedValue shown(gNowScreenTrue, stored);
        OBJ** o = placed(kSideA, 1);
        (**o).rect = Rect{100, 100, 120, 120};
        (**o).flags |= kObjFlagSelected;
        ASSERT_EQ(dupArrayObjSub(2, 0.0, 0.0, nullptr, 0), 1);
        int copies = 0;
        for (OBJ** c = q7n::obj::next(o); c; c = q7n::obj::next(c)) {
            EXPECT_EQ((**c).blockNo, stored ? 4 : 0);
            ++copies;
        }
        EXPECT_EQ(copies, 2);
        clearObj();
    }
}

// Answers the text panel once it shows: the text typed, then OK (tag 1) or Cancel (tag 2).
void answerTextPanel(const QString& typed, int tag) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, typed, tag] {
        ui::InputString* panel = ui::InputString::getSharedController();
        if (!panel->window()->isVisible()) return;
        panel->fieldInUse()->setText(typed);
        for (auto* b : panel->window()->findChildren<QPushButton*>())
            if (b->property("tag").toInt() == tag) b->click();
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

TEST_F(ModelAnswers, CancellingTheStampNameStopsTheFilterWhateverTheLastTextWas) {
    test::ensureApplication();
    stamp(7, "seven");
    stamp(3, "three");
    OBJ** o = placed(kSideA, 7);
    placed(kSideA, 3);
    input::inputState().keyPressed(58); // Option: the stamp is asked by name
    struct Case {
        const char* name;
        int tag;
        long shown;
    } cases[] = {{"Cancel", 2, 0}, {"OK", 1, 1}};
    for (const Case& c : cases) {
        // Another caller's text left in the panel.
        std::strcpy(ui::gInputString_last, "three");
        answerTextPanel("three", c.tag);
        EXPECT_EQ(doSetShowShape(o), c.shown) << c.name;
        doResetShowShape();
    }
    ui::gInputString_last[0] = 0;
}

TEST_F(ModelAnswers, TheProgramsUndoSwapsTheOpenCalculationSheetsEditsAndClearingForgetsThem) {
    test::ensureApplication();
    OpenCalcSheetWindow();
    ASSERT_NE(IsOpenCalcSheetWindow(), nullptr);
    char name[] = "R1", now[] = "75";
    SetCalcSheetData(0, 0, name);
    CYNode* cell = SetCalcSheetData(1, 0, now, kXYCellEditable);
    ASSERT_NE(cell, nullptr);
    // The sheet's edit: the earlier text kept, the sheet the program's undo.
    cell->undoText = NewPtrClear(3);
    std::memcpy(cell->undoText, "50", 2);
    setCalcSheetUndo();
    char text[256];
    ASSERT_EQ(doUnDo(), 1);
    GetCalcSheetData(1, 0, text, sizeof text);
    EXPECT_STREQ(text, "50");
    ASSERT_EQ(doUnDo(), 1);
    GetCalcSheetData(1, 0, text, sizeof text);
    EXPECT_STREQ(text, "75");
    clearUndo(nullptr);
    EXPECT_EQ(cell->undoText, nullptr);
    EXPECT_EQ(doUnDo(), 0);
    CloseCalcSheetWindow();
}

TEST_F(ModelAnswers, ThePreferenceListingAppearsInATextWindow) {
    test::ensureApplication();
    DebugPrefers();
    ui::CTXN* shown = nullptr;
    for (WindowRef w : ui::windowOrder())
        if ((shown = ui::CTXN::ofWindow(w)) != nullptr) break;
    ASSERT_NE(shown, nullptr);
    Handle data = nullptr;
    ASSERT_EQ(TXNGetData(shown->object(), kTXNStartOffset, kTXNEndOffset, &data), noErr);
    const std::string text(*data, std::size_t(GetHandleSize(data)));
    DisposeHandle(data);
    // Every line, written in pieces, arrives whole and in order.
    EXPECT_EQ(text.rfind("*** syscon2 ***\r0 ", 0), 0u);
    EXPECT_NE(text.find("\r1023 "), std::string::npos);
    EXPECT_NE(text.find("\r*** myConfigSys ***\r0 "), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 1 + 1024 + 1 + long(kMyConfigWords));
    QWidget* widget = ui::host::widgetOf(shown->window());
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    delete shown;
}

} // namespace
} // namespace q7n::model_answers_test
