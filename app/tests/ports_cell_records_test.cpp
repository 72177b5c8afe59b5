// The whole-board map's cell-image set as the running application reaches it: stage moves record
// their fields while a set is loaded, and a program load or a new program forgets the set.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_commands.h"
#include "app/tests/started_application_fixture.h"
#include "camera/shell_port.h"
#include "editor/globalview/real_pos.h"
#include "files/file_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/system/property_list.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;

// Fixture that writes a one-cell set to disk and loads it through the record reader, then asks the
// correspondence table which field a reached stage position belongs to.
class CellRecordPorts : public StartedApplicationTest {
protected:
    void TearDown() override {
        // The set and its correspondences outlive a test object, so each part is cleared here or
        // the next test would start with a set loaded.
        clearCellImagePath();
        clearCellImagePostion();
        clearPostionCorrespondence();
        clearCellImageData();
        StartedApplicationTest::TearDown();
    }
    // A set's record opened as a virtual board.
    void loadSet() {
        const fs::path set = root_.path() / "board_cs" / "231115_071320_cs_A_cs";
        fs::create_directories(set);
        const plist::Array entries{
            plist::Value(plist::Dict{{"X", plist::Value(0L)}, {"Y", plist::Value(0L)}})};
        ASSERT_TRUE(plist::writeFile(set / "board", plist::Value(entries)));
        FSSpec spec{};
        ASSERT_EQ(fm::makeSpec(set / "board", &spec), noErr);
        ASSERT_EQ(ReadRealPosRecordForVR(&spec), 1);
        ASSERT_TRUE(isClellImageBindFileLoaded());
    }
    // Only whether the lookup succeeds matters; the name written to the buffer is dropped.
    static bool fieldKnown(LongPoint reached) {
        char name[kCellFieldNameBytes] = {};
        return getCellImageFileName(name, reached.h, reached.v);
    }
};

TEST_F(CellRecordPorts, StageMovesRecordTheirFieldsAndAProgramLoadForgetsTheSet) {
    // The reached position is a few units off the field's nominal one, and lookups use the reached
    // one.
    const LongPoint reached{10003, 20001}, field{10000, 20000};
    camera::shellPort().addPostionCorrespondence(reached, field);
    // The same call is made before and after loading: without a set the pair is dropped, so the
    // later success can only come from the second call.
    EXPECT_FALSE(fieldKnown(reached)) << "no set loaded";

    loadSet();
    EXPECT_TRUE(camera::gCellImageRecordLoaded) << "the moves hand their fields on while a set is loaded";
    camera::shellPort().addPostionCorrespondence(reached, field);
    EXPECT_TRUE(fieldKnown(reached));

    // Called through the file layer's hook, this must drop three things together: the loaded set,
    // the camera's flag that mirrors it, and the recorded pairs.
    hooks::Hooks<files::WholeBoardFileHooks>::get().clearWholeBoardCells();
    EXPECT_FALSE(isClellImageBindFileLoaded());
    EXPECT_FALSE(camera::gCellImageRecordLoaded);
    EXPECT_FALSE(fieldKnown(reached));
}

TEST_F(CellRecordPorts, ANewProgramForgetsALoadedSet) {
    loadSet();
    camera::shellPort().addPostionCorrespondence(LongPoint{1, 2}, LongPoint{0, 0});
    upeddata = 0;
    app::doNew(gMainWin);
    EXPECT_FALSE(isClellImageBindFileLoaded());
    EXPECT_FALSE(fieldKnown(LongPoint{1, 2}));
}

} // namespace
} // namespace q7n::test
