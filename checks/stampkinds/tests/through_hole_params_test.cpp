// The through-hole parameters as objects carry them: the type-23 attachment written and read back,
// the defaults of a new object and its items, the older flat form, the version that the panel
// refuses and archives that cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/stampkinds/through_hole_params.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/system/alert_hook.h"
#include "platform/system/keyed_archive.h"
#include "platform/toolbox/memory.h"

namespace {

using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;
using namespace q7n::stampkinds;

// Runs the through-hole parameter functions on a fresh 120 by 80 object for each test and looks at
// what ends up in its type-23 attachment. Parameters get there either through
// ThroughHole_Initialize and ThroughHole_setParamToObj or as hand-made bytes with a chosen version
// word, which is how older, foreign and broken forms are produced. Three readers are then
// compared: ThroughHole_paramFromObj gives the dictionary as stored, ThroughHole_objectToParam
// completes it and refuses another version with an alert, and ThroughHole_checkParam brings the
// items up to date without that refusal. Alerts are recorded instead of shown, so silence can be
// tested too.
class ThroughHoleParams : public ::testing::Test {
protected:
    void SetUp() override {
        obj = newObj();
        ASSERT_NE(obj, nullptr);
        (**obj).rect = Rect{100, 200, 180, 320}; // 120 wide, 80 high
        // Answers each modal alert at once with its first button's code, or 1 when it has no
        // buttons, so a refusal cannot leave the test waiting for an operator.
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                        q7n::ui::ModalSession&) {
            alerts.push_back(panel.informative);
            return panel.buttons.empty() ? 1 : panel.buttons[0].code;
        };
    }
    void TearDown() override { disposeObj(obj); }

    // Stores the bytes as the object's type-23 attachment with the version word.
    void storeRaw(const std::vector<std::uint8_t>& payload, SInt32 version = 0) {
        // The payload goes first because the version word lies in the attachment it creates. A
        // failed assertion leaves only this helper, so the next line never goes through a missing
        // attachment, but the calling test carries on.
        ASSERT_TRUE(setUniversalPayload(obj, kThroughHoleTypeUniversal, payload));
        (**getUniversalHandle(obj, kThroughHoleTypeUniversal)).version = version;
    }
    // Goes round ThroughHole_setParamToObj so that a test can pick the version word and store
    // dictionaries in forms that a new object never gets.
    void storeDict(const Dict& d, SInt32 version = 0) { storeRaw(q7n::keyed::archive(Value(d)), version); }
    // A missing attachment and an empty one both read as an empty vector here; a test for removal
    // has to ask getUniversalHandle instead.
    std::vector<std::uint8_t> payload() {
        return getUniversalPayload(obj, kThroughHoleTypeUniversal).value_or(std::vector<std::uint8_t>{});
    }

    OBJ** obj = nullptr;
    // The informative text of each alert in the order shown; tests that expect silence check that
    // it is empty.
    std::vector<std::string> alerts;
    // 250 pixels a centimetre: 4 board units a pixel, 2 on the zoomed picture.
    q7n::test::ScopedResolution resolution_{250};
    // Constructed with the fixture, before SetUp replaces runModal. The replacement captures this
    // fixture, so it must not stay installed once the fixture is gone.
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped restoreAlerts_;
};

// The reference points into param, so param must outlive it. A missing array, an index past its
// end or an entry that is no dictionary gives the shared empty dictionary rather than an invalid
// access.
const Dict& itemAt(const Dict& param, std::size_t i) {
    static const Dict none;
    const Value* list = param.count(kTHParamArray) ? &param.at(kTHParamArray) : nullptr;
    if (!list || !list->array() || list->array()->size() <= i || !(*list->array())[i].dict()) return none;
    return *(*list->array())[i].dict();
}

// A missing key and a value that is no number both give -9999, which no test expects, so either
// one shows up as a failed comparison.
double num(const Dict& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() ? -9999 : it->second.number().value_or(-9999);
}

// What a new item holds, by item: threshold (min, max), step (min, max).
struct ItemCase {
    int item;
    int threshold, thresholdMin, thresholdMax, step, stepMin, stepMax;
};
// The row order is also the order of the items in the parameter array: tests compare kItems[i]
// with entry i. Red is the one item whose step may go down to 0.
constexpr ItemCase kItems[] = {
    {kDarkHole, 100, 20, 150, 20, 1, 50},
    {kBrightHole, 130, 100, 200, 10, 1, 50},
    {kRedHole, 80, 50, 150, 50, 0, 100},
};

// Threshold and step come separately because the older flat keys can replace just these two; the
// limits and the dark rule are expected at their defaults whatever the source.
void expectDefaultItem(const Dict& d, const ItemCase& c, int threshold, int step) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(num(d, kTHItem), c.item);
    EXPECT_EQ(d.at(kTHInspectionEnabled), Value(true));
    EXPECT_EQ(num(d, kTHThreshold), threshold);
    EXPECT_EQ(num(d, kTHThresholdMin), c.thresholdMin);
    EXPECT_EQ(num(d, kTHThresholdMax), c.thresholdMax);
    EXPECT_EQ(num(d, kTHThresholdStep), step);
    EXPECT_EQ(num(d, kTHThresholdStepMin), c.stepMin);
    EXPECT_EQ(num(d, kTHThresholdStepMax), c.stepMax);
    // The lower-level rule belongs to the dark item alone, so the other items must lack its keys,
    // not merely have them switched off.
    if (c.item == kDarkHole) {
        EXPECT_EQ(d.at(kTHDarkLowerLevel), Value(true));
        EXPECT_EQ(num(d, kTHDarkLevel), 55);
        EXPECT_EQ(num(d, kTHDarkRate), 40);
    } else {
        EXPECT_FALSE(d.contains(kTHDarkLowerLevel));
        EXPECT_FALSE(d.contains(kTHDarkLevel));
        EXPECT_FALSE(d.contains(kTHDarkRate));
    }
}

TEST_F(ThroughHoleParams, ItemsStartFromTheirDefaultsOrTheOlderFlatKeys) {
    for (const ItemCase& c : kItems)
        expectDefaultItem(ThroughHole_InitialParamOfItem(c.item, nullptr), c, c.threshold, c.step);
    // Covers the conversions of a flat value: 150.9 loses its fraction and becomes 150, the text
    // "12" is read as 12, and a red step of 0 is kept as a real value instead of falling back to
    // 50.
    const Dict older{{kTHFlatDarkThreshold, 77},      {kTHFlatDarkStep, 7},
                     {kTHFlatBrightThreshold, 150.9}, {kTHFlatBrightStep, Value("12")},
                     {kTHFlatRedThreshold, 99},       {kTHFlatRedStep, 0}};
    const Array items = ThroughHole_MakeParamArrayFrom(&older);
    ASSERT_EQ(items.size(), 3u);
    expectDefaultItem(*items[0].dict(), kItems[0], 77, 7);
    expectDefaultItem(*items[1].dict(), kItems[1], 150, 12);
    expectDefaultItem(*items[2].dict(), kItems[2], 99, 0);
    // Values that are no number, or that no threshold can hold, read as absent.
    const Dict damaged{{kTHFlatDarkThreshold, Value(Array{})}, {kTHFlatDarkStep, 1e300}};
    // The array and 1e300 are both dropped, so the dark item falls back to 100 and 20.
    expectDefaultItem(ThroughHole_InitialParamOfItem(kDarkHole, &damaged), kItems[0], 100, 20);
    // An item this version does not know keeps only its number.
    for (int unknown : {-1, 3, 100})
        EXPECT_EQ(ThroughHole_InitialParamOfItem(unknown, &older), (Dict{{kTHItem, unknown}}));
}

TEST_F(ThroughHoleParams, OnlyADarkItemWithoutTheLowerLevelRuleIsBroughtUpToDate) {
    Dict dark{{kTHItem, 0}, {kTHThreshold, 90}};
    ThroughHole_VerupParamOfItem(kDarkHole, dark);
    EXPECT_EQ(dark, (Dict{{kTHItem, 0},
                          {kTHThreshold, 90},
                          {kTHDarkLowerLevel, true},
                          {kTHDarkLevel, 55},
                          {kTHDarkRate, 40}}));
    // The operator's rule stays as it was, even when switched off.
    Dict off{{kTHItem, 0}, {kTHDarkLowerLevel, false}, {kTHDarkLevel, 10}};
    // This rule has no kTHDarkRate, and none may be added: the presence of kTHDarkLowerLevel alone
    // decides that an item is current, not its value or the keys beside it.
    const Dict offBefore = off;
    ThroughHole_VerupParamOfItem(kDarkHole, off);
    EXPECT_EQ(off, offBefore);
    for (int item : {int(kBrightHole), int(kRedHole), 7}) {
        Dict other{{kTHItem, item}};
        ThroughHole_VerupParamOfItem(item, other);
        EXPECT_EQ(other, (Dict{{kTHItem, item}}));
    }
}

TEST_F(ThroughHoleParams, ANewObjectGetsTheDefaultsAndTheyRoundTripThroughTheAttachment) {
    ThroughHole_Initialize(obj);
    EXPECT_EQ((**obj).kind, kKindThroughHole);
    EXPECT_EQ((**obj).worldNo, 1);
    UniObj** u = getUniversalHandle(obj, kThroughHoleTypeUniversal);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ((**u).version, SInt32(kThroughHoleParamVersion));

    const std::optional<Dict> stored = ThroughHole_paramFromObj(obj, kThroughHoleTypeUniversal);
    ASSERT_TRUE(stored);
    // Compared exactly, without a tolerance: the archive has to bring a real number back
    // unchanged.
    EXPECT_EQ(num(*stored, kTHBlowholeMinimumSize), 0.3);
    EXPECT_EQ(num(*stored, kTHLeadSensitivity), 130);
    // min(120, 80) / 8 = 10 pixels = 40 board units = 0.4 mm.
    EXPECT_EQ(num(*stored, kTHLeadMinimumSize), 0.4);
    EXPECT_EQ(stored->at(kTHLeadIncludeBright), Value(true));
    EXPECT_FALSE(stored->contains(kTHResultSize));
    for (std::size_t i = 0; i < 3; ++i)
        expectDefaultItem(itemAt(*stored, i), kItems[i], kItems[i].threshold, kItems[i].step);
    // The five entries are the blowhole size, the three lead settings and the item array; an extra
    // key in the defaults fails here.
    EXPECT_EQ(stored->size(), 5u);

    // Read back equal, archived again to the same bytes, stored again to the same attachment.
    const std::vector<std::uint8_t> first = payload();
    // Equal dictionaries must archive to equal bytes. The other tests rely on this kind of byte
    // comparison to show that an attachment was left alone.
    EXPECT_EQ(q7n::keyed::archive(Value(*stored)), first);
    ASSERT_TRUE(ThroughHole_setParamToObj(obj, &*stored));
    EXPECT_EQ(payload(), first);
    EXPECT_EQ(ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal), stored);
    EXPECT_EQ(ThroughHole_checkParam(obj), stored);
    EXPECT_TRUE(alerts.empty());

    // On the zoomed picture a pixel is half as long.
    OBJ** zoomedObj = newObj();
    (**zoomedObj).rect = (**obj).rect;
    (**zoomedObj).flags |= kObjFlagZoomed;
    // The rectangle and the zoom flag are set before this call because the default size is worked
    // out from both: 80 / 8 = 10 pixels, at 2 board units each 20 units, or 0.2 mm.
    ThroughHole_Initialize(zoomedObj);
    EXPECT_EQ(num(*ThroughHole_paramFromObj(zoomedObj, kThroughHoleTypeUniversal), kTHLeadMinimumSize), 0.2);
    disposeObj(zoomedObj);
}

TEST_F(ThroughHoleParams, StoringNothingRemovesTheAttachmentAndAFailedStoreKeepsTheOldOne) {
    ThroughHole_Initialize(obj);
    const std::vector<std::uint8_t> before = payload();
    // A date has no class in the keyed archive: nothing is stored, the attachment stays.
    const Dict unarchivable{{kTHBlowholeMinimumSize, Value(q7n::plist::Date{5})}};
    EXPECT_FALSE(ThroughHole_setParamToObj(obj, &unarchivable));
    EXPECT_EQ(payload(), before);
    // A null dictionary is a request to remove the attachment and counts as success, unlike the
    // failed store above.
    EXPECT_TRUE(ThroughHole_setParamToObj(obj, nullptr));
    EXPECT_EQ(getUniversalHandle(obj, kThroughHoleTypeUniversal), nullptr);
    EXPECT_FALSE(ThroughHole_paramFromObj(obj, kThroughHoleTypeUniversal));
    EXPECT_FALSE(ThroughHole_checkParam(obj));
    EXPECT_FALSE(ThroughHole_setParamToObj(nullptr, &unarchivable));
}

TEST_F(ThroughHoleParams, AnOlderFlatAttachmentWithOnlyTheRedThresholdGivesARedItemWithTheDefaultStep) {
    storeDict(Dict{{kTHFlatRedThreshold, 120}});
    const std::optional<Dict> param = ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal);
    ASSERT_TRUE(param);
    expectDefaultItem(itemAt(*param, 0), kItems[0], 100, 20);
    expectDefaultItem(itemAt(*param, 1), kItems[1], 130, 10);
    expectDefaultItem(itemAt(*param, 2), kItems[2], 120, 50);
    // Completed: no minimum size shows 0, the rest their defaults; the flat key is gone.
    EXPECT_EQ(num(*param, kTHBlowholeMinimumSize), 0);
    EXPECT_EQ(num(*param, kTHLeadSensitivity), 130);
    // The missing lead size is worked out from this object's rectangle, as for a new object, while
    // the missing blowhole size does not get the new object's 0.3.
    EXPECT_EQ(num(*param, kTHLeadMinimumSize), 0.4);
    EXPECT_EQ(param->at(kTHLeadIncludeBright), Value(true));
    EXPECT_FALSE(param->contains(kTHFlatRedThreshold));
    EXPECT_TRUE(alerts.empty());

    // The check reads the same items without completing or storing anything.
    const std::optional<Dict> check = ThroughHole_checkParam(obj);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->at(kTHParamArray), param->at(kTHParamArray));
    EXPECT_FALSE(check->contains(kTHBlowholeMinimumSize));
    // Both readers worked on copies. The attachment still holds just the flat key, and the
    // converted form reaches it only when a caller stores it.
    EXPECT_EQ(ThroughHole_paramFromObj(obj, kThroughHoleTypeUniversal), (Dict{{kTHFlatRedThreshold, 120}}));
}

TEST_F(ThroughHoleParams, ADarkItemStoredBeforeTheLowerLevelRuleComesBackWithItOn) {
    const Dict oldDark{
        {kTHItem, 0}, {kTHInspectionEnabled, false}, {kTHThreshold, 60}, {kTHThresholdStep, 5}};
    // Lacks its limits and step on purpose: an item already in the array is not filled up with
    // defaults, so it must come back exactly like this.
    const Dict bright{{kTHItem, 1}, {kTHThreshold, 140}};
    storeDict(
        Dict{{kTHBlowholeMinimumSize, 0.5},
             {kTHParamArray, Value(Array{Value(oldDark), Value(bright), Value(Array{}), Value(Dict{})})},
             {kTHFlatDarkThreshold, 33}});
    for (const std::optional<Dict>& param :
         {ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal), ThroughHole_checkParam(obj)}) {
        ASSERT_TRUE(param);
        Dict expected = oldDark;
        expected.emplace(kTHDarkLowerLevel, true);
        expected.emplace(kTHDarkLevel, 55);
        expected.emplace(kTHDarkRate, 40);
        // The threshold stays 60 although the flat key says 33: once an item array is stored, the
        // flat keys no longer feed the items.
        EXPECT_EQ(itemAt(*param, 0), expected);
        EXPECT_EQ(itemAt(*param, 1), bright);
        // Entries that are no item pass through untouched.
        EXPECT_EQ(param->at(kTHParamArray).array()->size(), 4u);
        EXPECT_EQ(num(*param, kTHBlowholeMinimumSize), 0.5);
    }
    EXPECT_FALSE(ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal)->contains(kTHFlatDarkThreshold));
}

TEST_F(ThroughHoleParams, AnotherVersionIsRefusedByThePanelButStillReadByTheCheck) {
    const Dict stored{{kTHBlowholeMinimumSize, 0.25},
                      {kTHParamArray, Value(ThroughHole_MakeParamArrayFrom(nullptr))}};
    storeDict(stored, 1);
    EXPECT_FALSE(ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal));
    // The whole list is compared, so a second alert for the same refusal would fail as well.
    EXPECT_EQ(alerts, std::vector<std::string>{kTHUnreadableVersionText});
    EXPECT_EQ(ThroughHole_checkParam(obj), stored);
    EXPECT_EQ(ThroughHole_paramFromObj(obj, kThroughHoleTypeUniversal), stored);
    // A new object's defaults do not replace what this version cannot read.
    const std::vector<std::uint8_t> before = payload();
    ThroughHole_Initialize(obj);
    EXPECT_EQ(payload(), before);
    EXPECT_EQ((**getUniversalHandle(obj, kThroughHoleTypeUniversal)).version, 1);
}

TEST_F(ThroughHoleParams, AnArchiveThatCannotBeReadGivesNoParameters) {
    const std::vector<std::uint8_t> archive = q7n::keyed::archive(Value(Dict{{kTHLeadSensitivity, 90}}));
    const std::vector<std::vector<std::uint8_t>> unreadable = {
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'},
        std::vector<std::uint8_t>(archive.begin(), archive.begin() + long(archive.size() / 2)),
        q7n::keyed::archive(Value(Array{Value(1), Value(2)})), // a root that is no dictionary
    };
    for (const auto& bytes : unreadable) {
        // Stored with version word 0, which the panel accepts elsewhere, so the bytes alone cause
        // the refusal.
        storeRaw(bytes);
        EXPECT_FALSE(ThroughHole_paramFromObj(obj, kThroughHoleTypeUniversal));
        EXPECT_FALSE(ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal));
        EXPECT_FALSE(ThroughHole_checkParam(obj));
    }
    // Unreadable bytes are passed over silently; the alert is kept for a version mismatch.
    EXPECT_TRUE(alerts.empty());
    // Without an attachment only type 23 has defaults.
    disposeUniversalType(obj, kThroughHoleTypeUniversal);
    // No attachment yields defaults, whereas an unreadable one, as in the loop above, yields
    // nothing.
    EXPECT_TRUE(ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal));
    EXPECT_FALSE(ThroughHole_objectToParam(obj, kSolderBridgeTypeUniversal));
    EXPECT_FALSE(ThroughHole_objectToParam(nullptr, kThroughHoleTypeUniversal));
}

TEST_F(ThroughHoleParams, TheMinimumLeadSizeInPixels) {
    const struct {
        Value mm;
        bool zoomed;
        int pixels;
    } cases[] = {
        {0.4, false, 10},
        {0.4, true, 20},
        // A float length: 0.12f is 12 board units, not 11.99.
        {Value(0.12f), false, 3},
        {Value(0.12f), true, 6},
        {0.0, false, 0},
        {-3.0, false, 0},
        {1e300, false, 1'000'000 / 4},
    };
    // A length becomes whole board units first, then pixels: 0.4 mm is 40 units, giving 40 / 4 =
    // 10, or 40 / 2 = 20 zoomed. Cutting 0.12f down to 11 units would give 2 and 5 instead of 3
    // and 6. Negative lengths give 0, and huge ones stop at 1,000,000 units.
    for (const auto& c : cases) {
        (**obj).flags = c.zoomed ? UInt32(kObjFlagZoomed) : 0u;
        const Dict d{{kTHLeadMinimumSize, c.mm}};
        EXPECT_EQ(ThroughHole_MinimumLeadSize(obj, &d), c.pixels) << *c.mm.number() << " " << c.zoomed;
    }
    // Without the key or a dictionary, min(W, H) / 8 pixels of the rectangle.
    const Dict none;
    EXPECT_EQ(ThroughHole_MinimumLeadSize(obj, &none), 10);
    EXPECT_EQ(ThroughHole_MinimumLeadSize(obj, nullptr), 10);
    (**obj).rect = Rect{0, 0, 15, 300};
    // Whole-number division: 15 / 8 gives 1, and the 7 below gives 0, so a very thin object ends
    // up with no minimum.
    EXPECT_EQ(ThroughHole_MinimumLeadSize(obj, nullptr), 1);
    (**obj).rect = Rect{0, 0, 7, 300};
    EXPECT_EQ(ThroughHole_MinimumLeadSize(obj, nullptr), 0);
    EXPECT_EQ(ThroughHole_MinimumLeadSize(nullptr, nullptr), 0);
}

} // namespace
