// One field of a taught board with parts missing, captured by the simulated camera and judged by
// the run's own judgement with the worker pool closed and with four tasks: every part's verdict,
// NG code, score, deciding picture, measured offset and NG picture are the same, the missing parts
// are exactly the NG ones, and the judgement leaves the field's pixels as the camera took them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "camera/field_capture.h"
#include "inspection/filtering.h"
#include "inspection/run/check_basic.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/taught_board.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/pool_guard.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// The pixels of a world, row by row.
std::vector<char> fieldPixels(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    const auto row = std::size_t((b.right - b.left) * ((**pm).pixelSize / 8));
    std::vector<char> out;
    for (long v = 0; v < b.bottom - b.top; ++v) {
        const char* p = (**pm).baseAddr + v * (**pm).rowBytes;
        out.insert(out.end(), p, p + row);
    }
    return out;
}

class FieldVerdictsTest : public TaughtBoardTest {
protected:
    // Judges the field's parts in list order on the world as captured, as the field's loop does:
    // computed ahead where the pool allows, then each in turn; each part's verdict.
    std::vector<PartState> judgeField(const std::vector<OBJ**>& parts, std::size_t* computedAhead = nullptr) {
        std::vector<inspection::basic::FieldObject> field;
        for (OBJ** o : parts) {
            (**o).inspected = 0;
            (**o).flags &= ~kObjFlagNG;
            obj::set<UInt8>(o, obj::judge::kJudgeCounter, 0);
            disposeErrPic(o);
            field.push_back({o, gWorld});
        }
        const std::size_t takenBefore = inspection::basic::takenAhead();
        const std::size_t ahead = inspection::basic::judgeAhead(field);
        if (computedAhead) *computedAhead = ahead;
        std::vector<PartState> out;
        for (OBJ** o : parts) {
            EXPECT_TRUE(checkObjects(nullptr, gWorld, o));
            out.push_back(partState(o));
        }
        inspection::basic::dropAhead();
        taken_ = inspection::basic::takenAhead() - takenBefore;
        return out;
    }

    // How many of the parts judged last were finished as computed ahead.
    std::size_t taken_ = 0;
    // NG pictures are kept on every pass, as without retries.
    ScopedValue<SInt32> retries{myConfig[3], 0};
};

// 130 parts, rectangles and ovals, some filtered, a tenth of them missing on the board the camera
// shows.
TEST_F(FieldVerdictsTest, AFieldWithMissingPartsIsJudgedAlikeByOneTaskAndByFour) {
    std::set<OBJ**> missing;
    const std::vector<OBJ**> parts = fieldParts(130, 3, missing);
    // Some parts pass the imaging layer's own filters first: the edge filter, black and white.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k % 7 == 2) (**parts[k]).flags |= inspection::kObjFilterEdge;
        if (k % 7 == 4) (**parts[k]).flags |= inspection::kObjFilterBW;
    }
    teach();
    showBoard(missing);
    ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kBoardField, false));
    const std::vector<char> captured = fieldPixels(gWorld);

    std::size_t ahead = 0;
    std::vector<PartState> alone;
    {
        PoolOf none(1);
        alone = judgeField(parts, &ahead);
    }
    EXPECT_EQ(ahead, 0u) << "nothing is computed ahead without a pool";
    EXPECT_EQ(fieldPixels(gWorld), captured) << "the judgement puts back what it changes in the field";
    std::vector<PartState> pooled;
    {
        PoolOf pool(4);
        ASSERT_EQ(numProcessors, 4u);
        pooled = judgeField(parts, &ahead);
        EXPECT_EQ(ahead, parts.size()) << "every part of the field is computed on the pool";
        EXPECT_EQ(taken_, parts.size()) << "and finished in its turn as computed";
    }
    EXPECT_EQ(fieldPixels(gWorld), captured);

    ASSERT_EQ(pooled.size(), alone.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(pooled[k], alone[k]) << "part " << k;
        EXPECT_EQ(alone[k].ng, missing.count(parts[k]) == 1) << "part " << k << ": " << alone[k];
        EXPECT_EQ(alone[k].ng, !alone[k].ngPicture.empty()) << "part " << k;
    }
}

} // namespace
} // namespace q7n::test
