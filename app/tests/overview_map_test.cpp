// The board overview map drawn offscreen: the cells and the stage at their scaled places in the
// map's world, the global view's picture blended under them, the robot layout's step table instead
// of a map, and the world made again for a new map rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/cell_buttons.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/start_up_areas.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "editor/boardview/cell_map.h"
#include "editor/globalview/global_view.h"
#include "files/program_records.h"
#include "imaging/pixels/pixels.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::app {
namespace {

class OverviewMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::resetProgramState();
        savedPrefs = gPreH;
        gPreH = NewHandleClear(long(kPrefersSize));
        prefs::write<SInt32>(kPrefResolution, 500);
        ::tvRect = Rect{0, 0, 480, 640};
        savedStage = getRealPos();
        setRealPos(LongPoint{4000, 2000});
        savedSelection = gSelObj;
        gSelObj = nullptr;
        savedBlend = stampBlendLevel();
        setStampBlendLevel(5);
        hooks::Hooks<ui::AlertHooks>::get().runModal = ui::headlessRunModal;
        savedFrame = dropsPicFrame;
        dropsPicFrame = Rect{10, 20, 110, 220};
    }
    void TearDown() override {
        iniGlobalView(0);
        dropsPicFrame = savedFrame;
        setRealPos(savedStage);
        gSelObj = savedSelection;
        setStampBlendLevel(savedBlend);
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
    }
    OBJ** cell(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    // Red, green and blue of a pixel of the map's world, in window coordinates.
    static UInt32 rgb(int h, int v) {
        GWorldPtr w = overviewMapWorld();
        PixMapHandle pm = GetGWorldPixMap(w);
        Rect bounds{};
        GetPortBounds(w, &bounds);
        const auto* p = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) +
                        (v - bounds.top) * GetPixRowBytes(pm) + 4 * (h - bounds.left);
        return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
    }
    // Side A's global view: a picture of 4 x 3 fields of 40 x 30 pixels over the board from (0, 0),
    // every byte of it `fill`.
    static void givePicture(std::uint8_t fill) {
        iniGlobalView(0);
        GlobalView& v = gGView[0];
        v.cellRect = Rect{0, 0, 30, 40};
        v.viewRect = Rect{0, 0, 90, 160};
        v.columns = 4;
        v.rows = 3;
        v.stepX = 1280;
        v.stepY = 960;
        v.scale = 40.0 / 1280.0;
        v.depth = 16;
        GWorldPtr w = nullptr;
        ASSERT_EQ(MyNewGWorld(&w, 16, &v.viewRect), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        std::memset(GetPixBaseAddr(pm), fill, std::size_t(GetPixRowBytes(pm)) * 90);
        v.world = globalview::gvWorldId(w);
    }
    // The blend colour the map's world was last drawn with.
    static unsigned short drawnBlend() {
        RGBColor op{};
        GetPortOpColor(overviewMapWorld(), &op);
        return op.red;
    }
    static Rect worldBounds() {
        Rect r{};
        if (GWorldPtr w = overviewMapWorld()) GetPortBounds(w, &r);
        return r;
    }

    hooks::Hooks<ServiceToolsPort>::Scoped savedTools;
    hooks::Hooks<boardview::CellMapHooks>::Scoped savedCellMap;
    hooks::Hooks<ui::AlertHooks>::Scoped savedAlerts;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedTv;
    q7n::test::ScopedValue<Rect> savedTvTv{::tvRect, ::tvRect};
    Handle savedPrefs = nullptr;
    Rect savedFrame{};
    LongPoint savedStage{};
    OBJ** savedSelection = nullptr;
    long savedBlend = 0;
};

TEST_F(OverviewMapTest, CellsAndTheStageLandAtTheirScaledPlaces) {
    // Cells (0, 0) and (4000, 2000), a field of 1280 x 960 units: inside the frame, inset twice,
    // the scale is 96 / 2600, the half mark 16 x 12 and the axes run reversed.
    OBJ** origin = cell(0, 0);
    OBJ** far = cell(4000, 2000);
    updateMap();

    ASSERT_NE(overviewMapWorld(), nullptr);
    EXPECT_EQ(worldBounds(), dropsPicFrame);
    EXPECT_EQ((**far).kindRect, (Rect{12, 22, 36, 54}));
    EXPECT_EQ((**origin).kindRect, (Rect{85, 169, 109, 201}));
    EXPECT_EQ(rgb(38, 24), 0x000000u) << "the cell under the stage is filled";
    EXPECT_EQ(rgb(185, 97), 0xFFFFFFu) << "the other cell is outlined";
    EXPECT_EQ(rgb(169, 97), 0x000000u);
    EXPECT_EQ(rgb(20, 10), 0xFFFFFFu) << "the map is erased first";

    // The stage moved: its new cell is filled, the old one outlined.
    setRealPos(LongPoint{0, 0});
    updateMap();
    EXPECT_EQ(rgb(38, 24), 0xFFFFFFu);
    EXPECT_EQ(rgb(185, 97), 0x000000u);
}

TEST_F(OverviewMapTest, RobotLayoutOnlyRefreshesTheStepTable) {
    cell(0, 0);
    cell(4000, 2000);
    // The main window without a map view has the robot layout.
    test::ensureApplication();
    WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    delete controller.window()->findChild<MainMyView*>("mapView");
    test::ScopedValue<WinQ7NController*> mainWindow{myMainWinQ7N, &controller};
    controller.assignMY_View();
    updateMap();
    ASSERT_NE(globalview::RoboStepTable::current(), nullptr);
    std::vector<std::string> names;
    for (const auto& row : globalview::RoboStepTable::current()->rows()) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"[1] 0,0", "[1] 4000,2000"}));
    EXPECT_EQ((**getHeadObj()).kindRect, (Rect{0, 0, 0, 0})) << "no cell was drawn";
}

TEST_F(OverviewMapTest, AChangedMapRectangleMakesTheWorldAgain) {
    cell(0, 0);
    cell(4000, 2000);
    updateMap();
    const GWorldPtr first = overviewMapWorld();
    updateMap();
    EXPECT_EQ(overviewMapWorld(), first) << "kept while the rectangle stays";

    dropsPicFrame = Rect{5, 5, 65, 125};
    updateMap();
    EXPECT_EQ(worldBounds(), dropsPicFrame);
    // The cell under the stage is drawn in the new world: inside the smaller map, top left.
    const Rect mark = (**obj::next(getHeadObj())).kindRect;
    EXPECT_EQ(rgb((mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2), 0x000000u);
}

// With a global view of the side, its picture is blended into the map at the stamp blend level,
// whatever the map's rectangle; a black picture shows that it landed.
TEST_F(OverviewMapTest, TheGlobalViewIsBlendedOverTheBoard) {
    givePicture(0x00);
    cell(4000, 2000);
    cell(0, 0);
    for (const Rect frame : {Rect{10, 20, 110, 220}, Rect{5, 5, 65, 125}}) {
        dropsPicFrame = frame;
        updateMap();
        EXPECT_EQ(drawnBlend(), globalview::globalViewBlendLevel(5));
        int blended = 0;
        for (int v = frame.top; v < frame.bottom; ++v)
            for (int h = frame.left; h < frame.right; ++h)
                if (const UInt32 p = rgb(h, v); p != 0xFFFFFFu && p != 0x000000u) ++blended;
        EXPECT_GT(blended, 0);
    }
}

// Giving cells a machine number redraws the map the operator looks at, whichever way it was given.
TEST_F(OverviewMapTest, MachineNumbersGivenRedrawTheMap) {
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope;
    registerUpperAnswersStartUp();
    // A machine number given counts as a change of the program.
    test::ScopedValue changes{upeddata, SInt16(0)};
    OBJ** a = cell(0, 0);
    (**a).blockNo = 3;
    OBJ** b = cell(4000, 2000);
    (**b).flags |= kObjFlagActiveCell;
    struct Case {
        const char* name;
        void (*give)();
    };
    const Case cases[] = {
        {"at a move point", [] { setMachineNumberAt(0, 0, 1); }},
        {"in a block", [] { setMachineNumberInBlock(3, 2); }},
        {"to the active cells", [] { setMachineNumberOfActiveCell(3); }},
    };
    for (const Case& c : cases) {
        (**a).kindRect = (**b).kindRect = Rect{0, 0, 0, 0};
        c.give();
        EXPECT_EQ((**b).kindRect, (Rect{12, 22, 36, 54})) << c.name;
    }
}

} // namespace
} // namespace q7n::app
