// A SlitWidth object's fields travel with the program: its limits, pipette colour and tolerance,
// options, average width, slit rectangle and lighting are saved and loaded by the program file and
// come back as they were, the 16-bit ones in their own byte order.
#include <gtest/gtest.h>

#include <vector>

#include "checks/stampkinds/slit_width_stamp.h"
#include "files/tests/program_fixture.h"
#include "model/objects/slit_width_fields.h"

namespace q7n::test {
namespace {

namespace sl = q7n::obj::slit;

class SlitWidthProgram : public ProgramTest {};

TEST_F(SlitWidthProgram, TheSlitFieldsSurviveASaveAndALoad) {
    struct Fields {
        SInt16 min, max;
        SInt8 tolerance;
        SInt16 red, green, blue, average;
        UInt16 options;
        Rect slit;
        UInt8 lighting;
    };
    // A brightness object, a coloured one at the widest tolerance, and one with values whose two
    // bytes differ, so that a byte order slip shows.
    const Fields saved[] = {
        {20, 40, 0, 0, 0, 0, 31, sl::kLPF | sl::kRCut, {10, 12, 30, 48}, 2},
        {250, 310, sl::kSpuitPMax, 40, 170, 70, 287, sl::kRCut, {0, 0, 0, 0}, 4},
        {0x0102, 0x0304, 5, 255, 1, 128, 0x0506, 0, {0x0101, 0x0202, 0x0303, 0x0404}, 5},
    };
    {
        SideScope scope(kSideA);
        for (const Fields& f : saved) {
            OBJ** o = newObj();
            (**o).rect = Rect{10, 20, 150, 80};
            (**o).kind = kKindSLIT;
            (**o).worldNo = f.lighting;
            obj::set<SInt16>(o, sl::kMin, f.min);
            obj::set<SInt16>(o, sl::kMax, f.max);
            obj::set<SInt8>(o, sl::kSpuitP, f.tolerance);
            obj::set<SInt16>(o, sl::kSpuitRed, f.red);
            obj::set<SInt16>(o, sl::kSpuitGreen, f.green);
            obj::set<SInt16>(o, sl::kSpuitBlue, f.blue);
            obj::set<SInt16>(o, sl::kAverageW, f.average);
            obj::set<UInt16>(o, sl::kOptions, f.options);
            obj::set<SInt16>(o, sl::kSlitTop, f.slit.top);
            obj::set<SInt16>(o, sl::kSlitLeft, f.slit.left);
            obj::set<SInt16>(o, sl::kSlitBottom, f.slit.bottom);
            obj::set<SInt16>(o, sl::kSlitRight, f.slit.right);
        }
    }
    std::vector<std::vector<UInt8>> before;
    for (OBJ** o : objects(kSideA)) before.push_back(stampkinds::slitWidthFieldsOf(o));
    FSSpec spec{};
    fm::makeSpec(dir() / "slit-width", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);

    const auto loaded = objects(kSideA);
    ASSERT_EQ(loaded.size(), std::size(saved));
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        OBJ** o = loaded[i];
        const Fields& f = saved[i];
        EXPECT_EQ(+(**o).kind, kKindSLIT);
        EXPECT_EQ(stampkinds::slitWidthFieldsOf(o), before[i]);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kMin), f.min);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kMax), f.max);
        EXPECT_EQ(obj::get<SInt8>(o, sl::kSpuitP), f.tolerance);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSpuitBlue), f.blue);
        EXPECT_EQ(obj::get<UInt16>(o, sl::kOptions), f.options);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitTop), f.slit.top);
        EXPECT_EQ(obj::get<SInt16>(o, sl::kSlitRight), f.slit.right);
        EXPECT_EQ((**o).worldNo, f.lighting);
    }
}

} // namespace
} // namespace q7n::test
