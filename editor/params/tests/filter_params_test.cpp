// The filter copy between objects, the wave-analyser setting and the filter editor's entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/params/filter_params.h"
#include "editor/params/filter_params_hooks.h"
#include "model/objects/obj_lists.h"

namespace q7n::params {
namespace {

using namespace obj;

struct Objs {
    OBJ** from = newObj();
    OBJ** to = newObj();
    ~Objs() {
        EraseObj(from);
        EraseObj(to);
    }
};

struct FlagCase {
    const char* name;
    UInt32 fromFlags;
    UInt32 toFlags;
    UInt32 expected;
};

TEST(CopyFilterParam, FlagsFollowTheirClass) {
    const FlagCase cases[] = {
        {"selected destination is left unselected", 0, kObjFlagSelected, 0},
        {"zoomed destination stays zoomed", 0, kObjFlagZoomed, kObjFlagZoomed},
        {"zoomed source does not zoom the destination", kObjFlagZoomed, 0, 0},
        {"source-only bit (letter) is dropped when the source lacks it", 0, kObjFlagLetter, 0},
        {"source-only bit (fillet) comes from the source", kObjFlagFilletFilter, 0, kObjFlagFilletFilter},
        {"union bit (NG) is kept from the destination", 0, kObjFlagNG, kObjFlagNG},
        {"union bit (NG) comes from the source", kObjFlagNG, 0, kObjFlagNG},
        {"wave-analyser bit comes from the source alone", 0, kObjFlagWaveAnalyzer, 0},
    };
    for (const FlagCase& c : cases) {
        Objs o;
        set<UInt32>(o.from, kObjFlags, c.fromFlags);
        set<UInt32>(o.to, kObjFlags, c.toFlags);
        copyFilterParam(o.from, o.to);
        EXPECT_EQ(get<UInt32>(o.to, kObjFlags), c.expected) << c.name;
        EXPECT_EQ(get<UInt16>(o.to, kObjEditState), kObjEditFiltered) << c.name;
    }
}

TEST(CopyFilterParam, FieldsTravelAndSearchLimitsNeedTheirFlag) {
    for (bool withLimits : {true, false}) {
        Objs o;
        set<UInt32>(o.from, kObjLightContrast, 0xFFF10003);
        set<SInt16>(o.from, kObjHue, -7);
        set<SInt16>(o.from, kObjSaturation, 5);
        set<UInt16>(o.from, kObjFindVH, 0x0A0B);
        set<UInt8>(o.from, kObjVolumeBits, 0x2);
        set<UInt8>(o.to, kObjVolumeBits, 0x4 | 0x1);
        set<UInt32>(o.to, kObjFilterRunWord, 99);
        set<UInt16>(o.to, kObjFindVH, 0x0102);
        set<UInt32>(o.from, kObjFlags, withLimits ? kObjFlagFindVH : 0);
        copyFilterParam(o.from, o.to);
        EXPECT_EQ(get<UInt32>(o.to, kObjLightContrast), 0xFFF10003u);
        EXPECT_EQ(get<SInt16>(o.to, kObjHue), -7);
        EXPECT_EQ(get<SInt16>(o.to, kObjSaturation), 5);
        EXPECT_EQ(get<UInt8>(o.to, kObjVolumeBits), 0x4 | 0x2) << "only the check bits travel";
        EXPECT_EQ(get<UInt32>(o.to, kObjFilterRunWord), 0u);
        EXPECT_EQ(get<UInt16>(o.to, kObjFindVH), withLimits ? 0x0A0B : 0);
    }
}

TEST(CopyFilterParam, NullHandlesDoNothing) {
    Objs o;
    set<SInt16>(o.to, kObjHue, 3);
    copyFilterParam(nullptr, o.to);
    copyFilterParam(o.from, nullptr);
    EXPECT_EQ(get<SInt16>(o.to, kObjHue), 3);
}

TEST(ChangeToWaveAnalyzer, TwiceIsOnce) {
    OBJ** a = newObj();
    set<UInt32>(a, kObjFlags, kObjFlagEdge | kObjFlagLetter | kObjFlagBrightContrast | kObjFlagNG);
    set<UInt16>(a, kObjBlur, 0x1234);
    set<SInt16>(a, kObjHue, 9);
    ChangeToWaveAnalyzer(a);
    const std::size_t size = GetHandleSize(asHandle(a));
    std::vector<char> once(*reinterpret_cast<char**>(a), *reinterpret_cast<char**>(a) + size);
    ChangeToWaveAnalyzer(a);
    EXPECT_EQ(0, std::memcmp(once.data(), *a, size));
    EXPECT_EQ(get<UInt32>(a, kObjFlags), kObjFlagWaveAnalyzer | kObjFlagFilletFilter | kObjFlagNG);
    EXPECT_EQ(get<UInt16>(a, kObjBlur), 0x1230);
    EXPECT_EQ(get<SInt16>(a, kObjSaturation), 0x0202);
    EXPECT_EQ(get<SInt8>(a, kObjBump), 1);
    EraseObj(a);
}

TEST(DoSetObjFilter, OneOnlyAfterAModalOk) {
    Objs o;
    const auto saved = filterParamsHooks().Open_EidtFilter;
    EXPECT_EQ(doSetObjFilter(nullptr, o.to, 1), 0) << "no editor configured";
    for (int answer : {0, 1, 2}) {
        filterParamsHooks().Open_EidtFilter = [answer](OBJ**, int) { return answer; };
        EXPECT_EQ(doSetObjFilter(nullptr, o.to, 1), answer == 1 ? 1 : 0);
    }
    filterParamsHooks().Open_EidtFilter = saved;
    doSameLastFilter(o.to);
    EXPECT_EQ(getFilterMemObj(), nullptr);
}

} // namespace
} // namespace q7n::params
