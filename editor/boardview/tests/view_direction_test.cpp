// The side of an NG pack's NG member: the order of inside and outside members, each side, the
// diagonal, and packs that give no side.
#include <gtest/gtest.h>

#include <vector>

#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/view_direction.h"
#include "model/stamps/pack_record.h"

namespace q7n::test {
namespace {

using q7n::boardview::getViewDirection;

// A free-standing pack of 200 x 200 pixels centred on (100, 100) whose members are 20 x 20
// objects at given centres; the test owns every handle.
class ViewDirectionTest : public BoardViewTest {
public:
    struct Member {
        int v, h;
        bool ng;
    };

protected:
    OBJ** pack = nullptr;
    std::vector<OBJ**> members;

    void make(const std::vector<Member>& list, bool packNG = true) {
        pack = q7n::obj::asObj(NewHandleClear(kObjBaseSize));
        (**pack).kind = kKindPACK;
        (**pack).rect = Rect{0, 0, 200, 200};
        (**pack).flags = kObjFlagZoomed | (packNG ? UInt32(kObjFlagNG) : 0u);
        const long n = long(list.size());
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(q7n::pack::recordSize(n)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        q7n::pack::setCount(rec, SInt32(n));
        for (long i = 0; i < n; ++i) {
            const Member& m = list[std::size_t(i)];
            OBJ** o = q7n::obj::asObj(NewHandleClear(kObjBaseSize));
            (**o).rect = Rect{SInt16(m.v - 10), SInt16(m.h - 10), SInt16(m.v + 10), SInt16(m.h + 10)};
            (**o).flags = kObjFlagZoomed | (m.ng ? UInt32(kObjFlagNG) : 0u);
            members.push_back(o);
        }
        // Attaching drops instance references, so the members are linked afterwards.
        addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
        for (long i = 0; i < n; ++i) q7n::pack::setInstance(rec, i, members[std::size_t(i)]);
    }
    void TearDownPack() {
        if (pack) {
            UniObj** rec = detachUniversalType(pack, SymbolObjTypeUniversal);
            if (rec) DisposeHandle(reinterpret_cast<Handle>(rec));
            DisposeHandle(q7n::obj::asHandle(pack));
        }
        for (OBJ** o : members) DisposeHandle(q7n::obj::asHandle(o));
        pack = nullptr;
        members.clear();
    }
    void TearDown() override {
        TearDownPack();
        BoardViewTest::TearDown();
    }
};

// Members at the centre (inside the inner half) and just outside the inner half on each side.
constexpr ViewDirectionTest::Member kInside{100, 100, true};
constexpr ViewDirectionTest::Member kRight{100, 180, true};
constexpr ViewDirectionTest::Member kLeft{100, 20, true};
constexpr ViewDirectionTest::Member kBelow{180, 100, true};
constexpr ViewDirectionTest::Member kAbove{20, 100, true};
constexpr ViewDirectionTest::Member kDiagonal{180, 180, true};

TEST_F(ViewDirectionTest, SideOfTheLastOutsideNGMember) {
    struct Case {
        const char* name;
        std::vector<Member> list;
        short expected;
    };
    const Case cases[] = {
        {"inside then outside-right", {kInside, kRight}, 2},
        {"outside-right then inside", {kRight, kInside}, 0},
        {"outside-left alone", {kLeft}, 4},
        {"below alone", {kBelow}, 1},
        {"above alone", {kAbove}, 3},
        {"on a diagonal", {kDiagonal}, 0},
        {"inside alone", {kInside}, 0},
        {"outside then a member that is not NG", {kLeft, {100, 100, false}}, 4},
        {"not-NG member outside is skipped", {{100, 180, false}, kLeft}, 4},
        {"two outside members", {kLeft, kRight}, 0},
    };
    for (const Case& c : cases) {
        make(c.list);
        EXPECT_EQ(getViewDirection(pack), c.expected) << c.name;
        TearDownPack();
    }
}

TEST_F(ViewDirectionTest, PacksThatGiveNoSide) {
    make({kRight}, false);
    EXPECT_EQ(getViewDirection(pack), 0) << "pack not NG";
    TearDownPack();
    make({kRight});
    (**pack).kind = kKindRECT;
    EXPECT_EQ(getViewDirection(pack), 0) << "not a pack";
    EXPECT_EQ(getViewDirection(nullptr), 0);
}

} // namespace
} // namespace q7n::test
