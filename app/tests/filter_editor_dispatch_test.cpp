// The board view's parameter editor of an object, for the object alone (as teaching opens it), with
// the application's editors: the kinds without an editor of their own run the filter editor
// modally, whose OK counts a change; the others open their own windows, whose Cancel is false.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include <cstring>
#include <functional>

#include "app/ports_object_editors.h"
#include "app/tests/qt_application.h"
#include "checks/color/panels/colour_code_window.h"
#include "checks/color/panels/solder_bridge_setting.h"
#include "checks/color/solder_bridge_params.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/panels/doughnut_panel.h"
#include "checks/stampkinds/panels/matrix_panel.h"
#include "checks/stampkinds/panels/scratch_panel.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/params_panels_registration.h"
#include "machine/lighting_state.h"
#include "model/objects/angle_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

class FilterEditorDispatchTest : public StoreTest {
protected:
    void SetUp() override {
        ensureApplication();
        editor = params::EditFilter::getSharedController();
        // The shared panel lives for the whole run: an undo copy left by an earlier test goes
        // before the store counts its handles.
        forgetUndoCopy();
        StoreTest::SetUp();
        params::registerFilterEditorPanels();
        app::registerObjectEditors();
        gSide = kSideA;
        objects = makeList(2);
    }
    void TearDown() override {
        forgetUndoCopy();
        StoreTest::TearDown();
    }
    void forgetUndoCopy() {
        editor->myoh = nullptr;
        if (editor->myoh2) EraseObj(editor->myoh2);
        editor->myoh2 = nullptr;
    }
    // Once the modal run is up, OK or Cancel.
    void answer(bool ok) {
        auto* timer = new QTimer(&owner);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, ok] {
            if (!editor->modalLoop) return;
            timer->stop();
            timer->deleteLater();
            opened = true;
            if (ok)
                editor->okAction();
            else
                editor->cancelAction();
        });
        timer->start();
    }

    static bool edit(OBJ** o) {
        return boardview::editObjectFilter(o, nullptr, boardview::kEditThisObjectOnly) != 0;
    }

    ClearedPreferenceRecord prefs;
    hooks::Hooks<params::FilterParamsHooks>::Scoped filterHooks;
    hooks::Hooks<boardview::EditorDispatchPort>::Scoped editorsHooks;
    params::EditFilter* editor = nullptr;
    std::vector<OBJ**> objects;
    QObject owner;
    bool opened = false;
};

TEST_F(FilterEditorDispatchTest, APlainObjectOpensTheFilterEditorModally) {
    OBJ** o = objects.front();
    (**o).kind = 0;
    ScopedValue<short> changes{upeddata, 0};
    answer(true);
    EXPECT_TRUE(edit(o));
    EXPECT_TRUE(opened);
    EXPECT_EQ(editor->dialogMode, 0) << "the modal run is over";
    EXPECT_EQ(upeddata, 1) << "OK is a change";
    answer(false);
    opened = false;
    EXPECT_TRUE(edit(o)) << "the editor ran";
    EXPECT_TRUE(opened);
    EXPECT_EQ(upeddata, 1) << "Cancel is no change";
}

// A solder-bridge object opens the solder-bridge editor, not the filter editor: its OK is a
// change, its Cancel none.
TEST_F(FilterEditorDispatchTest, ASolderBridgeObjectOpensItsOwnEditor) {
    OBJ** o = objects.front();
    initSolderBridgeObj(o);
    for (const SInt32 tag : {color::kSolderBridgeOK, color::kSolderBridgeCancel}) {
        bool shown = false;
        auto* timer = new QTimer(&owner);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, tag, &shown] {
            color::SolderBridgeSetting* e = color::SolderBridgeSetting::shared();
            if (!e || !e->isWindowVisible()) return;
            timer->stop();
            timer->deleteLater();
            shown = true;
            e->myAction(tag);
        });
        timer->start();
        EXPECT_EQ(edit(o), tag == color::kSolderBridgeOK) << tag;
        EXPECT_TRUE(shown) << tag;
        EXPECT_EQ(editor->dialogMode, 0) << "the filter editor stayed closed";
    }
}

// A resistor colour-code object opens the colour-code window: OK is a change, Cancel none, and the
// object is left as it was.
TEST_F(FilterEditorDispatchTest, AColourCodeObjectOpensTheColourCodeWindow) {
    OBJ** o = objects.front();
    (**o).kind = kKindPlain29;
    const OBJ before = **o;
    for (const int tag : {color::kColorCodeOK, color::kColorCodeCancel}) {
        bool shown = false;
        auto* timer = new QTimer(&owner);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, tag, &shown] {
            color::ColorCodeWindow* w = color::ColorCodeWindow::shared();
            if (!w || !w->window() || !w->window()->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            shown = true;
            w->myAction(tag);
        });
        timer->start();
        EXPECT_EQ(edit(o), tag == color::kColorCodeOK) << tag;
        EXPECT_TRUE(shown) << tag;
        EXPECT_EQ(editor->dialogMode, 0) << "the filter editor stayed closed";
        EXPECT_EQ(std::memcmp(&before, *o, sizeof before), 0) << "the object is not touched";
    }
}

// A Doughnut, Scratch or Matrix object opens its own panel.
TEST_F(FilterEditorDispatchTest, AStampKindObjectOpensItsPanel) {
    struct Panel {
        const char* name;
        std::function<void(OBJ**)> init;
        std::function<bool(SInt32 tag)> actIfShown; // false while the panel is not up yet
        std::function<void()> release;
        SInt32 ok, cancel;
        // The dispatch reads the Doughnut and Scratch panels' Cancel as nothing edited; the Matrix
        // panel's answer is not read.
        bool cancelIsFalse = true;
    };
    const Panel panels[] = {
        {"Doughnut", [](OBJ** o) { initDoughnut(o); },
         [](SInt32 tag) {
             stampkinds::Doughnut* p = stampkinds::Doughnut::shared();
             if (!p || !p->isWindowVisible()) return false;
             p->myAction(tag);
             return true;
         },
         [] { stampkinds::Doughnut::release(); }, stampkinds::kDoughnutTagOK, stampkinds::kDoughnutTagCancel},
        {"Scratch", [](OBJ** o) { initScratch(o, 0); },
         [](SInt32 tag) {
             stampkinds::Scratch* p = stampkinds::Scratch::shared();
             if (!p || !p->isWindowVisible()) return false;
             p->myAction(tag);
             return true;
         },
         [] { stampkinds::Scratch::release(); }, stampkinds::kScratchTagOK, stampkinds::kScratchTagCancel},
        {"Matrix", [](OBJ** o) { (**o).kind = kKindMatrix; },
         [](SInt32 tag) {
             stampkinds::Matrix* p = stampkinds::Matrix::shared();
             if (!p || !p->window() || !p->window()->isVisible()) return false;
             p->myAction(tag);
             return true;
         },
         [] { stampkinds::Matrix::release(); }, stampkinds::kMatrixTagOK, stampkinds::kMatrixTagCancel,
         false},
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        OBJ** o = objects.front();
        panel.init(o);
        for (const SInt32 tag : {panel.ok, panel.cancel}) {
            bool shown = false;
            auto* timer = new QTimer(&owner);
            timer->setInterval(10);
            QObject::connect(timer, &QTimer::timeout, timer, [timer, tag, &shown, &panel] {
                if (!panel.actIfShown(tag)) return;
                timer->stop();
                timer->deleteLater();
                shown = true;
            });
            timer->start();
            EXPECT_EQ(edit(o), tag == panel.ok || !panel.cancelIsFalse) << tag;
            EXPECT_TRUE(shown) << tag;
            EXPECT_EQ(editor->dialogMode, 0) << "the filter editor stayed closed";
        }
        panel.release();
    }
}

// A corner reference has no editor window: its lighting menu pops up, and the chosen light is kept.
TEST_F(FilterEditorDispatchTest, ACornerReferenceOpensItsLightingMenu) {
    OBJ** o = objects.front();
    (**o).kind = kKindKADO;
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    hooks::Hooks<ui::UiInputHooks>::Scoped input;
    std::vector<std::string> shown;
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>& items, Point,
                                                              short, bool) {
        shown = items;
        return short(3);
    };
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(obj::get<UInt8>(o, kObjKindOfWorld), 3) << "DOAL";
    EXPECT_FALSE(opened) << "the filter editor stays closed";
}

// An angle object has no editor window either: its angle limit menu pops up, with the DOAL item.
TEST_F(FilterEditorDispatchTest, AnAngleObjectOpensItsLimitMenu) {
    OBJ** o = objects.front();
    (**o).kind = kKindANGLE;
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    hooks::Hooks<ui::UiInputHooks>::Scoped input;
    std::vector<std::string> shown;
    short pick = 0;
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>& items, Point,
                                                              short, bool) {
        shown = items;
        return pick;
    };
    EXPECT_FALSE(edit(o)) << "nothing chosen";
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown[2], "1.0");
    EXPECT_EQ(shown.back(), "DOAL");
    pick = 3;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(obj::get<SInt16>(o, obj::angle::kLimit), 10);
    EXPECT_FALSE(opened) << "the filter editor stays closed";
}

} // namespace
} // namespace q7n::test
