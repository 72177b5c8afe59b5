// The DOAL worlds' debug view: each slot lands in its own tile of the three-column grid over the
// live view, an absent slot leaves its tile alone.
#include <gtest/gtest.h>

#include "camera/camera_worlds.h"
#include "camera/doal_worlds.h"
#include "camera/tests/pixels16.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Slot i filled with its own colour; the live view 270 x 180 at (20, 30), so each tile is 90 x 60,
// the size of a camera frame here.
class DOALDebugView : public ::testing::Test {
protected:
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowScope;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowScopePort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    GWorldPtr port = nullptr;
    WindowRef window = reinterpret_cast<WindowRef>(this);

    static UInt16 colourOf(int slot) { return UInt16(0x0421 * (slot + 1)); }

    void SetUp() override {
        ::tvRect = Rect{30, 20, 210, 290};
        ASSERT_TRUE(camera::makeLiveWorlds(Rect{0, 0, 30, 45}, Rect{0, 0, 60, 90}));
        PrepareDOALWorld(gVDWorld);
        for (int i = 0; i < kDOALSlots; ++i) {
            ASSERT_NE(gDOAL_Worlds[i], nullptr);
            fill16(gDOAL_Worlds[i], colourOf(i));
        }
        Rect content{0, 0, 320, 320};
        ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
        fill16(port, 0x7FFF);
        qd::gMainWindowPort = qd::MainWindowPort{window, port};
    }
    void TearDown() override {
        camera::disposeDOALWorlds();
        camera::disposeLiveWorlds();
        DisposeGWorld(port);
    }
};

TEST_F(DOALDebugView, SlotIGoesToColumnIMod3RowIDiv3) {
    for (int i = 0; i < kDOALSlots; ++i) {
        const Rect tile = camera::doalDebugTile(i, Rect{30, 20, 210, 290});
        EXPECT_EQ(tile.left, 20 + 90 * (i % 3)) << i;
        EXPECT_EQ(tile.top, 30 + 60 * (i / 3)) << i;
        EXPECT_EQ(tile.right - tile.left, 90);
        EXPECT_EQ(tile.bottom - tile.top, 60);
    }
    {
        // Slot 4 is absent: its tile keeps what the window showed.
        ScopedValue<GWorldPtr> absent{gDOAL_Worlds[4], nullptr};
        ShowEachWorld_For_Debug(window, Rect{0, 0, 1, 1});
    }
    for (int i = 0; i < kDOALSlots; ++i) {
        const int left = 20 + 90 * (i % 3), top = 30 + 60 * (i / 3);
        const UInt16 expected = i == 4 ? UInt16(0x7FFF) : colourOf(i);
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{89, 59}, std::pair{45, 30}})
            EXPECT_EQ(pixel16(port, left + dx, top + dy), expected)
                << "slot " << i << " +" << dx << "," << dy;
    }
    EXPECT_EQ(pixel16(port, 19, 30), 0x7FFF) << "nothing left of the live view";
    EXPECT_EQ(pixel16(port, 20, 29), 0x7FFF) << "nothing above it";
    EXPECT_EQ(pixel16(port, 110, 210), 0x7FFF) << "row 3 holds slot 9 alone";

    // A window without a port draws nothing (and does not fail).
    ShowEachWorld_For_Debug(reinterpret_cast<WindowRef>(&port), Rect{});
    ShowEachWorld_For_Debug(nullptr, Rect{});
}

} // namespace
} // namespace q7n::test
