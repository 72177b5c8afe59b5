// The whole-board automatic paste over the working file the global view's scan writes: the parts
// of a stamp found once each with their stage move points, even where windows overlap and on a
// second run; the files it refuses (another program's, another layout, damaged headers) and those
// it reads as holding nothing; a cancel.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/objects/obj_lists.h"
#include "platform/system/run_loop.h"
#include "teach/board_paste.h"
#include "teach/teach_hooks.h"
#include "teach/tests/board_image_fixture.h"

namespace q7n::test {
namespace {

using q7n::hooks::Hooks;

class BoardPasteTest : public BoardImageTest {
protected:
    void SetUp() override {
        BoardImageTest::SetUp();
        teach::teachHooks().automatic_paste_canceled = [this] { return cancel; };
    }
    long paste(OBJ** stamp) {
        const long r = teach::AutomaticPasteObj_ByGV(stamp);
        runloop::RunLoop::main().runPosted();
        return r;
    }

public:
    bool cancel = false;

protected:
    Hooks<teach::TeachHooks>::Scoped keepTeach;
};

TEST_F(BoardPasteTest, EachPartBecomesOneObjectAtItsStagePointAndASecondRunAddsNone) {
    // One part in the middle field, which all four windows of a 3 x 3 image see, one in a corner.
    const std::vector<std::pair<int, int>> parts = {{240, 180}, {80, 300}};
    scan(3, 3, parts);
    OBJ** stamp = teachStamp(240, 180);

    EXPECT_EQ(paste(stamp), 2);
    expectOneObjectOnEachPart(parts, 3, 3);
    EXPECT_TRUE(alerts.empty());

    EXPECT_EQ(paste(stamp), 0);
    EXPECT_EQ(pasted().size(), 2u);
}

TEST_F(BoardPasteTest, EveryWindowOfABoardFourFieldsWideAndHighIsSearched) {
    // From four fields on, a strip's row of 16-bit pixels holds as many bytes as a window's row of
    // 32-bit ones: parts in the first and last fields of the first and last strips, and one where
    // four windows meet.
    const std::vector<std::pair<int, int>> parts = {{80, 60}, {560, 60}, {320, 240}, {80, 420}, {560, 420}};
    scan(4, 4, parts);
    OBJ** stamp = teachStamp(320, 240);

    EXPECT_EQ(paste(stamp), long(parts.size()));
    expectOneObjectOnEachPart(parts, 4, 4);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(BoardPasteTest, WorkingFilesTheRunRefusesOrFindsEmpty) {
    struct Case {
        const char* what;
        int columns, rows;
        std::function<void(BoardPasteTest&)> spoil; // after the scan
        long result;
        const char* message; // null: none
    };
    const long kRowsOffset = 4, kWidthOffset = 8, kRowBytesOffset = 12;
    const Case cases[] = {
        {"another program's image", 3, 2, [](BoardPasteTest& t) { t.title = "Q"; }, -2,
         teach::kBoardImageOtherProgram},
        {"a trailer that is not text", 3, 2,
         [](BoardPasteTest&) { patch(16 + 2 * 480 * 240, std::vector<std::uint8_t>(256, 'A')); }, -2,
         teach::kBoardImageOtherProgram},
        {"more columns in the global view than in the image", 3, 2,
         [](BoardPasteTest&) { gGView[kSideA].columns = 4; }, -2, teach::kBoardImageOtherLayout},
        {"fewer rows in the global view", 3, 2, [](BoardPasteTest&) { gGView[kSideA].rows = 1; }, -2,
         teach::kBoardImageOtherLayout},
        {"an image one field high", 3, 1, nullptr, 0, nullptr},
        {"a header of a billion rows", 3, 2, [](BoardPasteTest&) { patch(kRowsOffset, le32(1000000000u)); },
         0, nullptr},
        {"a width of 0", 3, 2, [](BoardPasteTest&) { patch(kWidthOffset, le32(0)); }, 0, nullptr},
        {"row bytes of 0", 3, 2, [](BoardPasteTest&) { patch(kRowBytesOffset, le32(0)); }, 0, nullptr},
        {"a width its row bytes do not hold", 3, 2, [](BoardPasteTest&) { patch(kWidthOffset, le32(300)); },
         0, nullptr},
        {"no working file", 3, 2, [](BoardPasteTest&) { std::filesystem::remove(workingFile()); }, 0,
         nullptr},
        {"no global view picture", 3, 2, [](BoardPasteTest&) { gGView[kSideA].world = 0; }, 0, nullptr},
        {"cancelled", 3, 2, [](BoardPasteTest& t) { t.cancel = true; }, -10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        title = "P";
        cancel = false;
        alerts.clear();
        scan(c.columns, c.rows, {{240, 60}});
        OBJ** stamp = teachStamp(240, 60);
        if (c.spoil) c.spoil(*this);
        EXPECT_EQ(paste(stamp), c.result);
        if (c.message) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(c.message), std::string::npos) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        for (OBJ** o : pasted()) disposeObj(o);
        SideScope side(kSideStamp);
        disposeObj(stamp);
    }
}

TEST_F(BoardPasteTest, AFileNoLongerThanItsTrailerIsReadWithoutComparingOne) {
    // A 16 x 3 image of 16-bit pixels: 16 + 96 bytes, no name record after it. Were its last 256
    // bytes compared, the run would stop with the message.
    scan(1, 2, {{80, 120}}, false);
    OBJ** stamp = teachStamp(80, 120);
    std::filesystem::resize_file(workingFile(), 16 + 96);
    patch(4, le32(3));
    patch(8, le32(16));
    patch(12, le32(32));
    gGView[kSideA].columns = 0;
    gGView[kSideA].rows = 0;
    EXPECT_EQ(paste(stamp), 0);
    EXPECT_TRUE(alerts.empty());
    // The same file grown past 256 bytes with something else than the program's name after it.
    std::filesystem::resize_file(workingFile(), 16 + 96 + 256);
    EXPECT_EQ(paste(stamp), -2);
    EXPECT_EQ(alerts.size(), 1u);
}

} // namespace
} // namespace q7n::test
