// The global view's copy of the side as the running application keeps it: the board view's cut
// and the clearing of the program reach it through the application's start-up list.
#include <gtest/gtest.h>

#include <vector>

#include "app/start_up_list.h"
#include "app/tests/qt_application.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/globalview/global_side.h"
#include "files/program_load.h"
#include "files/program_save.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::global_side_ports_test {
namespace {

// Follows the global side's own list from its head, so the handles returned are the copies, not
// the board objects kept in the fixture. An empty list gives an empty vector.
std::vector<OBJ**> copiesOnGlobalSide() {
    std::vector<OBJ**> out;
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) out.push_back(o);
    return out;
}

// A copy holds the handle of its board object in this field, which ties the two lists together.
OBJ** sourceOf(OBJ** copy) {
    return reinterpret_cast<OBJ**>(obj::field(copy, kObjFilterParam62));
}

class GlobalSidePorts : public q7n::test::StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        q7n::test::ensureApplication();
        q7n::app::registerStartUp();
        gSide = kSideA;
        for (short i = 0; i < 3; ++i) {
            // The rectangles stack without touching: tops 100, 140, 180 and bottoms 130, 170, 210.
            OBJ** o = newObj();
            (**o).kind = kKindRECT;
            (**o).rect = Rect{short(100 + 40 * i), 100, short(130 + 40 * i), 160};
            objects.push_back(o);
        }
        // Copying comes after all three objects exist, so each test starts with three copies.
        ASSERT_EQ(CopyToGlobalSide(), 0);
    }
    void TearDown() override {
        ClearGlobalSide();
        StampTest::TearDown();
    }
    std::vector<OBJ**> objects;
};

TEST_F(GlobalSidePorts, CuttingAnObjectDropsItsCopy) {
    // The middle object leaves a neighbour on both sides, so the list must still join up after the
    // cut.
    OBJ** cut = objects[1];
    (**cut).flags |= kObjFlagSelected;
    boardview::doCut(cut);
    const std::vector<OBJ**> left = copiesOnGlobalSide();
    // Without this count the loop below would pass on an empty list.
    ASSERT_EQ(left.size(), 2u);
    // The cut handle is compared as an address only, not followed.
    for (OBJ** copy : left) EXPECT_NE(sourceOf(copy), cut);
}

TEST_F(GlobalSidePorts, ClearingTheProgramEmptiesTheGlobalSide) {
    ASSERT_EQ(copiesOnGlobalSide().size(), 3u);
    boardview::clearAllObj();
    EXPECT_TRUE(copiesOnGlobalSide().empty());
}

TEST_F(GlobalSidePorts, LoadingSideBOfAProgramEmptiesTheGlobalSide) {
    FSSpec spec{};
    // No such file exists yet, hence fnfErr; the spec then names the file to save.
    ASSERT_EQ(q7n::fm::makeSpec(root.path() / "board", &spec), fnfErr);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    // Saving leaves the copies alone, so the load must be what empties the list.
    ASSERT_EQ(copiesOnGlobalSide().size(), 3u);
    doLoadSideB(nullptr, &spec);
    EXPECT_TRUE(copiesOnGlobalSide().empty());
}

} // namespace
} // namespace q7n::global_side_ports_test
