// The pack judgement on packs made as the editor makes them: stamps on the stamp side, a pack whose
// record names them, the children made from the stamps and judged by the pack's walk (with a
// double of the per-object check deciding which child is NG), then judged as a whole.
#include "checks/measure/pack_judge.h"

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"

namespace q7n::test {
namespace {

struct PackCase {
    const char* name;
    int children;
    std::vector<std::pair<int, UInt32>> patternMasks; // child, pattern mask
    std::vector<std::pair<int, SInt32>> orIds;        // child, OR id
    std::set<int> ng;                                 // children the check finds NG
    bool largeByOrIds;                                // preference byte 2090 bit 0
    bool accepted;
    std::set<int> ngAfter; // children still NG after the judgement
};

// Five children: pattern 0 = {0}, 1 = {2}, 2 = {4}, 4 = {1, 3}.
const std::vector<std::pair<int, UInt32>> kFiveMasks{{0, 0x1}, {1, 0x10}, {2, 0x2}, {3, 0x10}, {4, 0x4}};
// Forty children: pattern 4 = {1, 3} among the first 32.
const std::vector<std::pair<int, UInt32>> kFortyMasks{{1, 0x10}, {3, 0x10}};

const PackCase kPackCases[] = {
    {"allowed pair clears every child", 5, kFiveMasks, {}, {1, 3}, false, true, {}},
    {"part of a pattern fails", 5, kFiveMasks, {}, {1}, false, false, {1}},
    {"pair outside every pattern fails", 5, kFiveMasks, {}, {0, 2}, false, false, {0, 2}},
    {"no NG child passes", 5, kFiveMasks, {}, {}, false, true, {}},
    {"a single-child pattern passes", 5, kFiveMasks, {}, {4}, false, true, {}},
    {"good OR twin clears its NG twin", 5, kFiveMasks, {{1, 7}, {2, 7}}, {1}, false, true, {}},
    {"OR twins both NG stay NG", 5, kFiveMasks, {{1, 7}, {2, 7}}, {1, 2}, false, false, {1, 2}},
    {"OR id 0 is no twin", 5, kFiveMasks, {{1, 0}, {2, 0}}, {1}, false, false, {1}},
    {"twin clears, the rest forms a pattern", 5, kFiveMasks, {{0, 9}, {2, 9}}, {0, 1, 3}, false, true, {}},
    {"large pack: NG beyond 32 fails although the first 32 match",
     40,
     kFortyMasks,
     {},
     {1, 3, 35},
     false,
     false,
     {35}},
    {"large pack: a pattern among the first 32 passes", 40, kFortyMasks, {}, {1, 3}, false, true, {}},
    {"large pack by OR ids: NG without OR id fails", 40, {}, {}, {35}, true, false, {35}},
    {"large pack by OR ids: a good twin clears", 40, {}, {{35, 7}, {38, 7}}, {35}, true, true, {}},
    {"large pack by OR ids: patterns do not count", 40, kFortyMasks, {}, {1, 3}, true, false, {1, 3}},
    {"five children ignore the OR-id preference", 5, kFiveMasks, {}, {1, 3}, true, true, {}},
};

class PackJudgement : public PackTest, public ::testing::WithParamInterface<PackCase> {
protected:
    // A pack of n children, each its own 10 x 10 stamp, made and judged by the pack's walk.
    OBJ** judgedPack(int n, const std::set<int>& ng) {
        std::vector<std::pair<OBJ**, std::pair<double, double>>> children;
        for (int i = 0; i < n; ++i) {
            OBJ** s = makeStamp("S" + std::to_string(i), Rect{0, 0, 10, 10});
            stamps.push_back(s);
            children.push_back({s, {double(i % 8) * 12 - 42, double(i / 8) * 12 - 24}});
        }
        OBJ** pack = makePack(Rect{100, 100, 180, 220}, children);
        for (int i = 0; i < n; ++i) ngOf[(**stamps[std::size_t(i)]).stampNo] = ng.count(i) != 0;
        return pack;
    }
    void judgeChildren(OBJ** pack) {
        SymObject(pack, kSymMake, nullptr);
        SymObject(pack, kSymJudge, nullptr);
    }
    std::set<int> ngChildren(OBJ** pack, int n) {
        std::set<int> out;
        for (int i = 0; i < n; ++i)
            if (OBJ** c = child(pack, i); c && ((**c).flags & kObjFlagNG)) out.insert(i);
        return out;
    }
    std::vector<OBJ**> stamps;
    hooks::Hooks<model::PackHooks>::Scoped packHooks_;
};

TEST_P(PackJudgement, NgChildrenAreAcceptedByPatternsAndOrIds) {
    const PackCase& c = GetParam();
    prefs::write<UInt8>(kPrefEditOptions, c.largeByOrIds ? 1 : 0);
    OBJ** pack = judgedPack(c.children, c.ng);
    for (const auto& [i, mask] : c.patternMasks) q7n::pack::setOkPatternMask(rec(pack), i, mask);
    for (const auto& [i, id] : c.orIds) q7n::pack::setAltGroup(rec(pack), i, id);
    judgeChildren(pack);
    ASSERT_EQ(ngChildren(pack, c.children), c.ng) << "the walk judged the children";

    EXPECT_EQ(bool(CheckPackJudgeVuzo(pack)), c.accepted);
    EXPECT_EQ(ngChildren(pack, c.children), c.ngAfter);
}

INSTANTIATE_TEST_SUITE_P(Packs, PackJudgement, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& param) {
                             std::string s;
                             for (const char* p = param.param.name; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

// The pack is judged only in the lighting pass of its last children.
TEST_F(PackJudgement, AChildOfALaterGainSetHoldsTheJudgementBack) {
    OBJ** pack = judgedPack(5, {1, 3});
    q7n::pack::setOkPatternMask(rec(pack), 1, 0x10);
    q7n::pack::setOkPatternMask(rec(pack), 3, 0x10);
    (**stamps[4]).gainSet = 2;
    short applied = 1;
    hooks::Hooks<model::PackHooks>::get().userTempGainNumber = [&applied] { return applied; };
    judgeChildren(pack);
    for (int i = 0; i < 5; ++i) (**child(pack, i)).gainSet = i == 4 ? 2 : 1;
    (**child(pack, 1)).flags |= kObjFlagNG;
    (**child(pack, 3)).flags |= kObjFlagNG;

    EXPECT_FALSE(CheckPackJudgeVuzo(pack)) << "child 4 waits for gain set 2";
    EXPECT_EQ(ngChildren(pack, 5), (std::set<int>{1, 3})) << "nothing cleared before the last pass";
    applied = 2;
    EXPECT_TRUE(CheckPackJudgeVuzo(pack));
    EXPECT_TRUE(ngChildren(pack, 5).empty());
}

TEST_F(PackJudgement, APackWithoutRecordTakesItsStampsOrFails) {
    OBJ** pack = judgedPack(3, {});
    EXPECT_FALSE(CheckPackJudgeVuzo(nullptr));
    (**pack).kind = kKindRECT;
    EXPECT_FALSE(CheckPackJudgeVuzo(pack)) << "not a pack";
    (**pack).kind = kKindPACK;

    // The pack's stamp holds the record; the pack lost its own.
    OBJ** packStamp = makeStamp("P", Rect{0, 0, 80, 120}, kKindPACK);
    copyUniversalHandle(pack, packStamp);
    disposeUniversalType(pack, SymbolObjTypeUniversal);
    (**pack).stampNo = (**packStamp).stampNo;
    EXPECT_TRUE(CheckPackJudgeVuzo(pack));
    ASSERT_NE(rec(pack), nullptr) << "the stamp's record copied to the pack";
    EXPECT_EQ(q7n::pack::packEntries(rec(pack)), 3);
    EXPECT_NE(child(pack, 2), nullptr) << "children rebuilt from the record";

    // Neither the pack nor its stamp has one.
    disposeUniversalType(pack, SymbolObjTypeUniversal);
    disposeUniversalType(packStamp, SymbolObjTypeUniversal);
    EXPECT_FALSE(CheckPackJudgeVuzo(pack));
    (**pack).stampNo = 0;
    EXPECT_FALSE(CheckPackJudgeVuzo(pack)) << "no stamp";
}

} // namespace
} // namespace q7n::test
