// Objects hidden for the moment come back; what the operator hid stays hidden.
#include <gtest/gtest.h>

#include "model/objects/obj_lists.h"
#include "model/objects/temp_hide.h"
#include "model/objects/tests/store_fixture.h"

namespace q7n::test {
namespace {

// Gives PopTempHide four objects with different combinations of the hidden flag and the temporary
// mark, compares both flag words and the returned count with a table, then calls it again to find
// nothing left.
class TempHideTest : public StoreTest {};

TEST_F(TempHideTest, OnlyTheObjectsHiddenForTheMomentAreShownAgain) {
    struct Case {
        const char* name;
        UInt32 flags;
        UInt16 flags204;
        UInt32 wantFlags;
        UInt16 wantFlags204;
    } cases[] = {
        {"hidden for the moment", kObjFlagHidden | kObjFlagNG, kObjFlags204TempHidden | kObjFlags204MirrorH,
         kObjFlagNG, kObjFlags204MirrorH},
        {"hidden by the operator", kObjFlagHidden, 0, kObjFlagHidden, 0},
        {"shown", kObjFlagNG, 0, kObjFlagNG, 0},
        {"marked but already shown", 0, kObjFlags204TempHidden, 0, 0},
    };
    std::vector<OBJ**> objects;
    for (const Case& c : cases) {
        OBJ** o = newObj();
        (**o).flags = c.flags;
        (**o).flags204 = c.flags204;
        objects.push_back(o);
    }
    // The count follows the mark, not the visible change: rows 1 and 4 carry
    // kObjFlags204TempHidden, so the result is 2 although row 4 was already shown. The object the
    // operator hid has no mark and is passed over.
    EXPECT_EQ(PopTempHide(), 2);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(UInt32((**objects[i]).flags), cases[i].wantFlags);
        EXPECT_EQ(UInt16((**objects[i]).flags204), cases[i].wantFlags204);
    }
    EXPECT_EQ(PopTempHide(), 0) << "nothing left to show";
}

} // namespace
} // namespace q7n::test
