// The IC body traps: the stored list (attachment 101), the judgement with its OR groups and
// stripping, the lighting a trap asks for, the black-out of the traps from the lead image, the
// drawing of trap results, resizing and turning. The path operations of the special stamp kinds
// are small fakes: a trap's "rect" is taken as its place in the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/tests/ic_images.h"
#include "checks/matching/ic_image_ops.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/system/typed_stream.h"
#include "tests/support/rect_compare.h"

namespace ic_body_test {
namespace {

using namespace q7n;
using namespace q7n::chip;

// The trap's own "rect" as its image rectangle, whatever the size and angle.
CGRect rectOfTrap(const plist::Dict& trap) {
    const auto it = trap.find("rect");
    // A missing key and a value that is no geometry both end as a null pointer, so they share the
    // empty rectangle below.
    const plist::Geometry* g = it == trap.end() ? nullptr : it->second.geometry();
    if (!g) return CGRect{};
    return CGRect{{float(g->x), float(g->y)}, {float(g->width), float(g->height)}};
}

plist::Value rectValue(double x, double y, double w, double h) {
    return plist::Geometry{plist::Geometry::Kind::Rect, x, y, w, h};
}

// A trap with its judgement written by the fake matcher: "fakeNG" is what the match finds.
plist::Dict trap(bool ng, bool orGroup, double limit = 0.5) {
    // The default limit of 0.5 makes an ordinary trap. The tests pass a negative limit, -0.01, to
    // make a mask trap, which ends an OR group and is drawn in green.
    plist::Dict d;
    d["rect"] = rectValue(1, 1, 4, 4);
    d["fakeNG"] = ng ? 1 : 0;
    // Kept as a bool and not as 0 or 1, because the round trip test asks the decoded value for
    // isBool().
    d["match_or"] = orGroup;
    d["match_limit"] = limit;
    return d;
}

// A reference image of w x h whose pixels count up.
plist::Dict referenceImage(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w * h * 4));
    // The count wraps after 255. Within the small images used here neighbouring pixels differ, so
    // a wrong turn shows up in a byte comparison.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i);
    const vImage_Buffer b{px.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    plist::Dict image;
    image["vimData"] = leadImageData(b);
    image["modify"] = 0;
    return image;
}

// A trap that was never judged has no "NG" key and counts as passed, as does a value that is no
// number.
bool ngOf(const plist::Value& v) {
    const plist::Value* n = v.find("NG");
    return n && n->number().value_or(0) != 0;
}

class IcBody : public q7n::test::StampTest {
protected:
    // Replaces the path operations before each test, so that a trap's "fakeNG" and "rect" alone
    // decide what is found and where. The lambdas that take notes capture this, so they must not
    // be called once the fixture is gone.
    void SetUp() override {
        StampTest::SetUp();
        // The matcher finds what the trap says; it notes the size and angle it was asked with.
        icBodyHooks().PathCheck = [this](plist::Dict& path, CGSize size, const vImage_Buffer*, short angle) {
            // The result goes two ways: it is returned for the count and written into the trap for
            // the stored list. Tests read it back from the list to see which traps were judged and
            // what the OR merge left.
            ++pathChecks;
            askedSize = size;
            askedAngle = angle;
            const int ng = path.count("fakeNG") ? int(path.at("fakeNG").number().value_or(0)) : 0;
            path["NG"] = ng;
            // The two results lie on either side of the default limit of 0.5, so the stored value
            // agrees with the NG flag.
            path["match_result"] = ng ? 0.2 : 0.9;
            path["offPt"] = plist::Geometry{plist::Geometry::Kind::Point, 1, 2, 0, 0};
            return ng;
        };
        // Size and angle of a placing call are noted apart from those of a match, so a test can
        // tell which of the two operations ran and with what.
        icBodyHooks().logical2RectAngle = [this](const plist::Dict& path, CGSize size, short angle) {
            placeSize = size;
            placeAngle = angle;
            return rectOfTrap(path);
        };
        icBodyHooks().rect2Logical = [](const plist::Dict& path, CGSize) { return rectOfTrap(path); };
        icBodyHooks().setRect2logical = [](plist::Dict& path, CGSize, short, CGRect r) {
            // A trap with the key "readOnly" refuses the write and keeps its rectangle; the
            // resizing test uses this to reach the result -1.
            if (path.count("readOnly")) return false;
            path["rect"] = rectValue(r.origin.x, r.origin.y, r.size.width, r.size.height);
            return true;
        };
    }

    // Goes through the same update call the program uses, which takes the archived bytes and
    // replaces the list the object had. Use storeBytes for content that must not be a proper
    // archive.
    static void store(OBJ** o, const plist::Array& traps) {
        update_unihandle_ICBody(o, typedstream::archive(plist::Value(traps)));
    }
    // Builds the attachment by hand, header first and then the raw bytes, so that damaged content
    // reaches the reader exactly as given.
    static void storeBytes(OBJ** o, std::vector<std::uint8_t> bytes) {
        // The old attachment has to go first, or the object could hold two of this type and the
        // reader might find the good one.
        disposeUniversalType(o, kICLead2TypeUniversal);
        // The handle starts cleared, so every header field but the type set below is zero.
        Handle h = NewHandleClear(long(kUniHeaderSize + bytes.size()));
        reinterpret_cast<UniObj*>(*h)->type = kICLead2TypeUniversal;
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // a length of zero.
        if (!bytes.empty()) std::memcpy(*h + kUniHeaderSize, bytes.data(), bytes.size());
        addUniversalHandleTypes(o, reinterpret_cast<UniObj**>(h));
    }
    // Stamp number 0 makes a free object that is judged by its own list. The rectangle is 60 wide
    // and 40 high, the same as the image that judge() hands over.
    OBJ** icObject(short stampNo = 0) {
        OBJ** o = placed(kSideA, stampNo, kKindICType);
        (**o).rect = Rect{100, 200, 140, 260};
        return o;
    }
    // Returns the count of traps left NG. The image is 60 x 40 in one flat grey, since the fake
    // matcher never looks at the pixels; 240 is the row length of 60 pixels of 4 bytes.
    int judge(OBJ** o, Rect body = Rect{10, 10, 30, 50}) {
        std::vector<std::uint8_t> px(60 * 40 * 4, 0x80);
        const vImage_Buffer image{px.data(), 40, 60, 240};
        return checkBody(o, &image, body);
    }

    // Built with the fixture, before SetUp replaces the hooks, and destroyed after the test has
    // ended, so the guard spans the whole time the fakes are in place.
    hooks::Hooks<ICBodyHooks>::Scoped restoreHooks_;
    int pathChecks = 0;
    CGSize askedSize{};
    short askedAngle = -1;
    CGSize placeSize{};
    // No test asks for an angle of -1, so finding it unchanged proves that the placing operation
    // was not called.
    short placeAngle = -1;
};

TEST_F(IcBody, TurnModesOfBothMappings) {
    struct Case {
        int angle, a, b;
    };
    // An angle counts as the quarter turn at or below it: 45 as 0, 179 as 90, 269 as 180. Angles
    // outside a full turn are brought back first, so -90 acts as 270 and 450 as 90. The two
    // mappings agree for 0 and 180 and swap the modes 0 and 1 for the other quarters.
    const Case cases[] = {{0, 2, 2},   {45, 2, 2},  {90, 1, 0},  {179, 1, 0}, {180, 2, 2},
                          {269, 2, 2}, {270, 0, 1}, {359, 0, 1}, {-90, 0, 1}, {450, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(bodyTurnModeA(c.angle), c.a) << c.angle;
        EXPECT_EQ(bodyTurnModeB(c.angle), c.b) << c.angle;
    }
}

TEST_F(IcBody, StoredListRoundTripsAndWhatDoesNotDecodeIsAbsent) {
    OBJ** o = icObject();
    EXPECT_FALSE(bodyTrapsOf(o));
    store(o, {trap(true, false), trap(false, true)});
    const auto back = bodyTrapsOf(o);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    // The flag must come back as a bool; an archive that turned it into a number would fail here.
    EXPECT_EQ((*back)[1].find("match_or")->isBool(), true);
    UniObj** u = getUniversalHandle(o, kICLead2TypeUniversal);
    ASSERT_TRUE(u);
    EXPECT_EQ((**u).type, kICLead2TypeUniversal);

    // No bytes: no list.
    update_unihandle_ICBody(o, {});
    EXPECT_FALSE(getUniversalHandle(o, kICLead2TypeUniversal));

    // Header alone, bytes that are no archive, an archive whose root is no array, a cut archive.
    std::vector<std::uint8_t> good = typedstream::archive(plist::Value(plist::Array{trap(true, false)}));
    // The first half of a good archive: it begins properly and then breaks off, so the decoder has
    // to notice the missing end.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    const std::vector<std::vector<std::uint8_t>> bad = {
        {}, {1, 2, 3, 4, 5, 6, 7, 8}, typedstream::archive(plist::Value(plist::Dict{{"a", 1}})), cut};
    // Damaged content must act like no list at all: nothing is judged, the count is 0, and masking
    // makes no buffer, so there is nothing to free.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        storeBytes(o, bad[i]);
        EXPECT_FALSE(bodyTrapsOf(o)) << i;
        EXPECT_EQ(judge(o), 0) << i;
        vImage_Buffer masked{};
        std::vector<std::uint8_t> px(16 * 16 * 4, 0xFF);
        const vImage_Buffer image{px.data(), 16, 16, 64};
        EXPECT_FALSE(sharedLeadCore().makePathDeMask(o, &image, &masked)) << i;
        EXPECT_EQ(masked.data, nullptr);
    }
    // Covers all the judgements of the loop: a count of 0 alone could also mean that traps were
    // matched and passed.
    EXPECT_EQ(pathChecks, 0);
}

// The OR merge over whole judgements of a free object (its own list); `ng` is what each match
// finds, `left` the NG flags after the merge.
TEST_F(IcBody, OrGroupsMergeAsTheCountSays) {
    struct Case {
        const char* name;
        std::vector<plist::Dict> traps;
        int count;
        std::vector<bool> left;
    };
    // A trap with match_or ties the next one to it, and the first trap without it is still a
    // member but closes the group. One pass clears the whole group. In the first case the second
    // trap passes, so the NG of the head is dropped; the third closes the group, and the fourth
    // stands alone and stays NG, which leaves 1.
    const std::vector<Case> cases = {
        {"head NG, a member passes; D NG outside the group",
         {trap(true, true), trap(false, true), trap(false, false), trap(true, false)},
         1,
         {false, false, false, true}},
        {"head passes, members NG",
         {trap(false, true), trap(true, true), trap(true, false)},
         0,
         {false, false, false}},
        {"a mask trap ends the group before it",
         {trap(true, true), trap(false, false, -0.01), trap(false, false)},
         1,
         {true, false, false}},
        {"the last member ends the group",
         {trap(true, true), trap(true, false), trap(false, false)},
         2,
         {true, true, false}},
        {"no group without match_or", {trap(true, false), trap(false, false)}, 1, {true, false}},
        {"a group whose members all fail stays NG", {trap(true, true), trap(true, true)}, 2, {true, true}},
    };
    for (const Case& c : cases) {
        OBJ** o = icObject();
        store(o, plist::Array(c.traps.begin(), c.traps.end()));
        EXPECT_EQ(judge(o), c.count) << c.name;
        // Read back from the object, because the merge has to be stored and not only reflected in
        // the returned count.
        const auto after = bodyTrapsOf(o);
        ASSERT_TRUE(after) << c.name;
        ASSERT_EQ(after->size(), c.left.size()) << c.name;
        // Counts the stored flags separately, so that the returned number and the list cannot
        // drift apart unnoticed.
        int flagged = 0;
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_EQ(ngOf((*after)[i]), c.left[i]) << c.name << " trap " << i;
            flagged += ngOf((*after)[i]);
        }
        EXPECT_EQ(flagged, c.count) << c.name << ": the count is the traps left NG";
    }
}

TEST_F(IcBody, MatchOrNeverGoesBelowZeroNorPastTheList) {
    plist::Array traps{trap(false, true), trap(true, false)};
    // No match runs in this test, so the member's NG is set by hand. The count passed below is 0
    // although a flag is set, which is the state that could push it to -1 when the group is
    // cleared.
    traps[1].dict()->emplace("NG", 1);
    EXPECT_EQ(matchOR(traps, 0, 0), 0);
    EXPECT_FALSE(ngOf(traps[1]));
    // Index 5 lies behind a list of two traps: the count of 3 comes back unchanged.
    EXPECT_EQ(matchOR(traps, 5, 3), 3);
    plist::Array last{trap(true, true)};
    (*last[0].dict())["NG"] = 1;
    EXPECT_EQ(matchOR(last, 0, 1), 1) << "a head without members stays";
}

TEST_F(IcBody, JudgementAsksWithTheImageSizeAndOppositeAngleAndNotesTheBodyFlipped) {
    OBJ** o = icObject();
    (**o).rollFlag = 1; // a quarter turn: the traps are asked with the opposite angle
    store(o, {trap(false, false)});
    EXPECT_EQ(judge(o, Rect{10, 20, 30, 60}), 0);
    EXPECT_EQ(askedSize.width, 60);
    EXPECT_EQ(askedSize.height, 40);
    // A quarter turn of 90 degrees is undone by 360 - 90 = 270.
    EXPECT_EQ(askedAngle, 270);
    const auto after = bodyTrapsOf(o);
    ASSERT_TRUE(after);
    const plist::Value* body = (*after)[0].find("bodyRect");
    ASSERT_TRUE(body && body->geometry());
    // Rect runs top, left, bottom, right from the top of the image, the stored value x, y, width,
    // height from the bottom. {10, 20, 30, 60} in 40 rows gives x 20, y 40 - 30 = 10, width 40 and
    // height 20.
    EXPECT_EQ(*body->geometry(), (plist::Geometry{plist::Geometry::Kind::Rect, 20, 10, 40, 20}))
        << "x = left, y = image height - bottom";
    EXPECT_TRUE((*after)[0].find("offPt"));
    EXPECT_TRUE((*after)[0].find("match_result"));
}

TEST_F(IcBody, StampListGovernsAndStrippingKeepsTheResultKeys) {
    // The dictionary holds 15 keys: four from trap(), then "tool" and "vimDatas", and the nine set
    // in the loop. The four results added below make it 19.
    plist::Dict full = trap(true, true);
    full["tool"] = 1;
    full["vimDatas"] = plist::Array{referenceImage(4, 4)};
    for (const char* k :
         {"search", "color", "autoBW", "manualBW", "blur", "grid", "kindOfWorld", "image", "modify"})
        full[k] = 0;

    // Stripping alone: with a stamp the seven result keys, without it the definitions as well.
    plist::Dict judged = full;
    judged["NG"] = 1;
    judged["match_result"] = 0.3;
    judged["offPt"] = plist::Geometry{plist::Geometry::Kind::Point, 0, 0, 0, 0};
    judged["bodyRect"] = rectValue(0, 0, 1, 1);
    // Two copies of the same judged trap, because stripping works in place and each mode has to
    // start from the full set of keys.
    plist::Dict withStamp = judged, withoutStamp = judged;
    dietBodyParam(withStamp, true);
    std::vector<std::string> keys;
    for (const auto& [k, v] : withStamp) keys.push_back(k);
    // Comparing whole lists also catches keys that should have gone. It relies on the dictionary
    // handing out its keys in sorted order, capitals first.
    EXPECT_EQ(keys, (std::vector<std::string>{"NG", "bodyRect", "match_limit", "match_result", "offPt",
                                              "rect", "tool"}));
    dietBodyParam(withoutStamp, false);
    // Of the 19 keys, "image", "modify" and "fakeNG" are dropped. The reference images stay, since
    // a list without a stamp is the only place that has them.
    EXPECT_EQ(withoutStamp.size(), 16u);
    EXPECT_FALSE(withoutStamp.count("image"));
    EXPECT_FALSE(withoutStamp.count("modify"));
    EXPECT_FALSE(withoutStamp.count("fakeNG"));

    // Judged through a stamp: its list is read, the object keeps results only, the stamp is kept.
    OBJ** s = stamp(4, "QFP", kKindICType);
    store(s, {full});
    OBJ** o = icObject(4);
    // The own list differs from the stamp's in both length and outcome, so the count of 1 and the
    // size of 1 below can only come from the stamp's single NG trap.
    store(o, {trap(false, false), trap(false, false)});
    EXPECT_EQ(judge(o), 1);
    const auto own = bodyTrapsOf(o);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->size(), 1u) << "the stamp's list, not the object's own";
    // Judging through a stamp stores the stripped traps on the object; the seven keys are those
    // listed above.
    EXPECT_EQ((*own)[0].dict()->size(), 7u);
    const auto stampList = bodyTrapsOf(s);
    ASSERT_TRUE(stampList);
    EXPECT_TRUE((*stampList)[0].find("vimDatas")) << "the stamp's definitions stay";
    // The results belong to the object. If the stamp's list were judged in place, "bodyRect" would
    // show up here and one object's result would leak to every object of the stamp.
    EXPECT_FALSE((*stampList)[0].find("bodyRect"));

    // A stamp judged itself keeps its definitions.
    EXPECT_EQ(judge(s), 1);
    const auto stampAfter = bodyTrapsOf(s);
    ASSERT_TRUE(stampAfter);
    EXPECT_TRUE((*stampAfter)[0].find("vimDatas"));

    // A stamp number whose stamp is missing: the object's own list, definitions kept.
    OBJ** orphan = icObject(9);
    store(orphan, {full});
    EXPECT_EQ(judge(orphan), 1);
    const auto orphanAfter = bodyTrapsOf(orphan);
    ASSERT_TRUE(orphanAfter);
    EXPECT_TRUE((*orphanAfter)[0].find("vimDatas"));
    EXPECT_TRUE((*orphanAfter)[0].find("match_or"));
}

// An existing stamp decides even when it has no list, so the two NG traps of the object are
// neither matched nor replaced. Masking and drawing differ: they fall back to the other list when
// the first is absent.
TEST_F(IcBody, StampWithoutTrapsJudgesNoneEvenWithAnOwnList) {
    stamp(3, "SOP", kKindICType);
    OBJ** o = icObject(3);
    store(o, {trap(true, false), trap(true, false)});
    EXPECT_EQ(judge(o), 0);
    EXPECT_EQ(pathChecks, 0);
    const auto own = bodyTrapsOf(o);
    ASSERT_TRUE(own) << "the own list is left as it was";
    EXPECT_EQ(own->size(), 2u);
}

TEST_F(IcBody, LightingOfATrapSwitchesAnObjectOfPlainLightingForGood) {
    struct Case {
        UInt8 objectKind;
        int trapKind;
        UInt8 inspected;
        UInt8 after;
    };
    // The columns are the object's lighting before, the trap's lighting kind, the inspected value,
    // and the object's lighting after the judgement.
    const Case cases[] = {
        {0, 2, 1, 1},  // a lighting-kind trap on a plain-lighting object: kind 1 for good
        {0, 0, 1, 0},  // a plain trap changes nothing
        {3, 2, 1, 3},  // an object with a lighting of its own keeps it
        {0, 2, 68, 0}, // re-judged from the IC type store: the recorded image, no switching
    };
    for (const Case& c : cases) {
        OBJ** o = icObject();
        (**o).worldNo = c.objectKind;
        (**o).inspected = c.inspected;
        plist::Dict t = trap(false, false);
        t["kindOfWorld"] = c.trapKind;
        store(o, {t});
        judge(o);
        EXPECT_EQ((**o).worldNo, c.after)
            << int(c.objectKind) << " " << c.trapKind << " " << int(c.inspected);
    }
    OBJ** o = icObject();
    plist::Dict t = trap(false, false);
    t["kindOfWorld"] = 4;
    vImage_Buffer out{};
    // The trap asks for kind 4, yet the object is switched to 1. The switch itself makes the
    // second call return false, since the object no longer has plain lighting.
    EXPECT_TRUE(get_kindOfWorld_forBody(o, t, &out));
    EXPECT_FALSE(get_kindOfWorld_forBody(o, t, &out)) << "switched once";
    EXPECT_EQ((**o).worldNo, 1);
    // The image delivered by the successful call belongs to the caller.
    std::free(out.data);
}

TEST_F(IcBody, WithoutAMatcherEveryTrapCountsNGWithOneLogLine) {
    hooks::Hooks<ICBodyHooks>::Scoped unset;
    // An empty set of hooks takes out the fakes from SetUp, so neither matching nor placing is
    // available from here on.
    hooks::Hooks<ICBodyHooks>::set(ICBodyHooks{});
    OBJ** o = icObject();
    store(o, {trap(false, false), trap(false, false), trap(false, false)});
    // Without a matcher a trap cannot be shown to pass, so it counts as NG although its "fakeNG"
    // says 0.
    EXPECT_EQ(judge(o), 3);
    const std::string log = logText();
    const std::string line = "IC body trap counted NG: no path matcher is registered";
    std::size_t lines = 0;
    // Searching on from one past each find counts the repeats of the line; three traps give three
    // lines, one for each.
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 3u);
    const auto after = bodyTrapsOf(o);
    ASSERT_TRUE(after);
    for (const plist::Value& v : *after) EXPECT_TRUE(ngOf(v));

    // Nothing is masked or drawn without the placing operation.
    std::vector<std::uint8_t> px(16 * 16 * 4, 0xFF);
    const vImage_Buffer image{px.data(), 16, 16, 64};
    vImage_Buffer masked{};
    const auto rects = sharedLeadCore().makePathDeMask(o, &image, &masked);
    // The list exists, so masking still delivers its result and a copy of the image, only with
    // nothing blacked out. The copy has to be freed as usual.
    ASSERT_TRUE(rects);
    ASSERT_TRUE(masked.data);
    EXPECT_EQ(std::memcmp(masked.data, px.data(), px.size()), 0);
    std::free(masked.data);
    CGContextRef c = cg::createContext(image, 32, nullptr);
    drawBodyResult2ctx(c, o, 0, 0, CGSize{16, 16}, 0);
    CGContextRelease(c);
    // The context draws straight into px, so a byte that is no longer 0xFF would mean that
    // something was drawn.
    EXPECT_EQ(std::count(px.begin(), px.end(), 0xFF), long(px.size()));
}

TEST_F(IcBody, MaskBlacksTheTrapsOutOfACopy) {
    constexpr int W = 12, H = 10;
    std::vector<std::uint8_t> px(W * H * 4);
    for (std::size_t i = 0; i < px.size(); i += 4)
        px[i] = 255, px[i + 1] = 200, px[i + 2] = 180, px[i + 3] = 160;
    const std::vector<std::uint8_t> original = px;
    const vImage_Buffer image{px.data(), H, W, W * 4};
    // Reads by row from the top and through rowBytes, because the copy may have longer rows than
    // the tightly packed source.
    auto pixel = [&](const vImage_Buffer& b, int x, int row) {
        const auto* p =
            static_cast<const std::uint8_t*>(b.data) + std::size_t(row) * b.rowBytes + std::size_t(x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Black keeps the first byte, alpha, at 255; only the three colour bytes go to 0.
    const std::vector<int> black{255, 0, 0, 0}, kept{255, 200, 180, 160};

    // No list anywhere: nothing.
    OBJ** o = icObject();
    vImage_Buffer masked{};
    EXPECT_FALSE(sharedLeadCore().makePathDeMask(o, &image, &masked));

    // The own list of a free object: the rectangle (origin bottom left) goes black in a copy.
    plist::Dict t = trap(false, false);
    t["rect"] = rectValue(2, 1, 3, 2);
    store(o, {t});
    (**o).rollFlag = 3;
    auto rects = sharedLeadCore().makePathDeMask(o, &image, &masked);
    ASSERT_TRUE(rects);
    ASSERT_TRUE(masked.data);
    // Three quarter turns make 270, and the opposite angle is 360 - 270 = 90.
    EXPECT_EQ(placeAngle, 90);
    EXPECT_EQ(placeSize.width, W);
    ASSERT_EQ(rects->size(), 1u);
    // y 1 and height 2 from the bottom of 10 rows cover rows 7 and 8 from the top, so top is 10 -
    // 3 = 7 and bottom 10 - 1 = 9, one past the last row.
    EXPECT_EQ(rectFromFlippedValue((*rects)[0], H), (Rect{7, 2, 9, 5})) << "top, left, bottom, right";
    // The loop takes in a border of one pixel around the rectangle, so a mask that is one row or
    // column too large is caught as well.
    for (int row = 6; row < H; ++row)
        for (int x = 1; x <= 5; ++x) {
            const bool inside = row >= 7 && row <= 8 && x >= 2 && x <= 4;
            EXPECT_EQ(pixel(masked, x, row), inside ? black : kept) << x << "," << row;
        }
    EXPECT_EQ(px, original) << "the image itself is untouched";
    std::free(masked.data);

    // The stamp's list comes first; the own list when the stamp has none.
    OBJ** s = stamp(5, "BGA", kKindICType);
    OBJ** tied = icObject(5);
    store(tied, {t});
    rects = sharedLeadCore().makePathDeMask(tied, &image, &masked);
    ASSERT_TRUE(rects);
    EXPECT_EQ(rects->size(), 1u) << "the stamp has none: the own list";
    // Each successful call makes a new buffer, so the last one is freed before masked is used
    // again.
    std::free(masked.data);
    plist::Dict a = trap(false, false), b = trap(false, false);
    a["rect"] = rectValue(0, 0, 1, 1);
    // The two stamp traps touch opposite corners: a is the single pixel at the bottom left, b the
    // 2 x 2 block at the top right, which is rows 0 and 1.
    b["rect"] = rectValue(10, 8, 2, 2);
    store(s, {a, b});
    rects = sharedLeadCore().makePathDeMask(tied, &image, &masked);
    ASSERT_TRUE(rects);
    EXPECT_EQ(rects->size(), 2u);
    EXPECT_EQ(pixel(masked, 0, H - 1), black);
    EXPECT_EQ(pixel(masked, 11, 0), black);
    // Column 3 in row 8 lies inside the object's own trap, so it would be black if both lists were
    // applied.
    EXPECT_EQ(pixel(masked, 3, 8), kept) << "the own trap is not masked";
    std::free(masked.data);
}

// The lead core searches the masked image and leaves out the gap probes a trap covers: a bright
// bridge under a trap is no gap NG.
TEST_F(IcBody, LeadCoreLeavesTrappedGapsOut) {
    // The same image is checked without and with a trap, so the difference in the result can only
    // come from the trap.
    for (bool trapped : {false, true}) {
        q7n::chip::test::IcImage im =
            q7n::chip::test::drawIc({q7n::chip::test::IcKind::SOPTopBottom, 12, 20, 31});
        const Rect a = im.leads[2][5], b = im.leads[2][6];
        // A strip two rows high that joins two neighbouring leads from the right edge of one to
        // the left edge of the next, a little above their lower ends.
        const Rect bridge{short(a.bottom - 8), a.right, short(a.bottom - 6), b.left};
        im.fill(bridge, q7n::chip::test::IcColour{250, 250, 250});
        OBJ** o = icObject();
        if (trapped) {
            plist::Dict t = trap(false, false);
            // The trap covers exactly the bridge. Leads are given from the top of the image and
            // trap rectangles from the bottom, hence the flip.
            t["rect"] = flippedRectValue(bridge, im.height);
            store(o, {t});
        }
        vImage_Buffer buf = im.buffer();
        IC_Check_Param p;
        Default_IC_Check_Param(&p);
        setICParamObject(&p, o);
        const auto archive = sharedLeadCore().Check_IC(&buf, &p);
        ASSERT_TRUE(archive) << trapped;
        const auto sides = unarchiveICResult(*archive);
        ASSERT_TRUE(sides);
        bool top = false;
        for (const plist::Value& side : *sides) {
            if (dictInteger(side, ickey::kItem) != 2) continue;
            top = true;
            // The free run has 11 gaps with one error. With the trap that gap is not probed at
            // all, so 10 gaps remain and no error; it is left out, not judged as good.
            EXPECT_EQ(side.find(ickey::kGapErrorFrames)->array()->size(), trapped ? 0u : 1u) << trapped;
            EXPECT_EQ(side.find(ickey::kGapFrames)->array()->size(), trapped ? 10u : 11u) << trapped;
        }
        // Without this the test would pass when the result holds no side with item 2, as the loop
        // would then check nothing.
        EXPECT_TRUE(top);
    }
}

// The board view's drawing of trap results on a 32-bit port (white, alpha opaque).
TEST_F(IcBody, TrapResultsAreDrawnInTheirColours) {
    constexpr int W = 64, H = 48;
    std::vector<std::uint8_t> px;
    vImage_Buffer port{};
    // Whitens the image and builds the port again each time, because assign may move the bytes and
    // leave the old pointer dangling.
    auto fresh = [&] {
        px.assign(std::size_t(W * H * 4), 0xFF);
        port = vImage_Buffer{px.data(), H, W, W * 4};
    };
    auto at = [&](int x, int y) { // y from the bottom, as the drawing places it
        const std::uint8_t* p = px.data() + (std::size_t(H - 1 - y) * W + std::size_t(x)) * 4;
        return std::vector<int>{p[1], p[2], p[3]};
    };
    auto draw = [&](OBJ** o, float dx, float dy, int ngOnly) {
        CGContextRef c = cg::createContext(port, 32, nullptr);
        ASSERT_TRUE(c);
        // With smoothing off an edge fills whole pixels, so line widths and dash lengths can be
        // counted exactly.
        CGContextSetShouldAntialias(c, false);
        drawBodyResult2ctx(c, o, dx, dy, CGSize{float(W), float(H)}, ngOnly);
        CGContextRelease(c);
    };
    const std::vector<int> white{255, 255, 255}, orange{255, 204, 0}, green{0, 255, 0};
    // Along a row from x0 to x1 (exclusive): pixels near the colour, white ones, others, and the
    // longest runs of each.
    struct Runs {
        int on = 0, off = 0, other = 0, longestOn = 0, longestOff = 0;
    };
    // Measures a dashed line: longestOn is the dash, longestOff the gap. A pixel of a third colour
    // ends neither run, so the lengths mean something only when other is 0, which the callers
    // check along with them.
    auto runs = [&](int y, int x0, int x1, const std::vector<int>& colour) {
        Runs r;
        int onRun = 0, offRun = 0;
        for (int x = x0; x < x1; ++x) {
            const std::vector<int> p = at(x, y);
            bool isColour = true;
            // One step of difference per channel is allowed for the rounding of colours and
            // blending.
            for (std::size_t i = 0; i < 3; ++i) isColour = isColour && std::abs(p[i] - colour[i]) <= 1;
            if (isColour) {
                ++r.on;
                offRun = 0;
                r.longestOn = std::max(r.longestOn, ++onRun);
            } else if (p == white) {
                ++r.off;
                onRun = 0;
                r.longestOff = std::max(r.longestOff, ++offRun);
            } else {
                ++r.other;
            }
        }
        return r;
    };

    plist::Dict ng = trap(false, false), pass = trap(false, false), mask = trap(false, false, -0.01),
                round = trap(false, false);
    // Results are written by hand here, since drawing only reads what is stored in the traps and
    // runs no match.
    ng["NG"] = 1;
    ng["rect"] = rectValue(4, 4, 20, 10);
    pass["NG"] = 0;
    pass["rect"] = rectValue(30, 4, 20, 10);
    mask["rect"] = rectValue(4, 24, 20, 10);
    round["rect"] = rectValue(30, 24, 20, 16);
    round["tool"] = 1;
    OBJ** o = icObject();
    store(o, {ng, pass, mask, round});

    fresh();
    draw(o, 0, 0, 0);
    // NG: red at half alpha over white, 3 wide (rows 3 to 5 about the edge at 4), dashes of 3.
    const std::vector<int> red{255, 128, 128};
    auto near = [](const std::vector<int>& a, const std::vector<int>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1) return false;
        return true;
    };
    for (int y : {3, 4, 5}) {
        // The outline spans x 4 to 24. Sampling from 7 to 21 stays clear of the corners, where the
        // upright edges would mix into the dashes.
        const Runs r = runs(y, 7, 21, red);
        EXPECT_EQ(r.other, 0) << y;
        EXPECT_GE(r.longestOn, 2) << y;
        EXPECT_LE(r.longestOn, 4) << y;
        EXPECT_GE(r.longestOff, 2) << y;
    }
    // The dashes have to start near the corner; which of the two pixels is hit first is left open.
    EXPECT_TRUE(near(at(6, 4), red) || near(at(5, 4), red));
    // Rows 2 and 6 stay free of red, which together with the rows 3 to 5 above fixes the line at 3
    // wide.
    EXPECT_EQ(runs(2, 7, 21, red).on, 0);
    EXPECT_EQ(runs(6, 7, 21, red).on, 0);
    // Passed: orange, 1 wide, dashes of 1; mask traps green.
    const Runs passed = runs(4, 33, 47, orange);
    EXPECT_EQ(passed.other, 0);
    EXPECT_EQ(passed.longestOn, 1);
    EXPECT_EQ(passed.longestOff, 1);
    EXPECT_EQ(runs(3, 33, 47, orange).on + runs(5, 33, 47, orange).on, 0) << "1 wide";
    const Runs masked = runs(24, 7, 21, green);
    EXPECT_EQ(masked.other, 0);
    EXPECT_GT(masked.on, 4);
    // Tool 1: the ellipse in the rectangle, not its corners.
    EXPECT_EQ(at(30, 24), white);
    // The rectangle covers x 30 to 49 and y 24 to 39, so these are its lower left and upper right
    // corner pixels, which an ellipse does not reach.
    EXPECT_EQ(at(49, 39), white);
    int leftSide = 0;
    // The ellipse touches the left edge about halfway up, near y 32. The line is dashed, so a
    // single pixel in this stretch is enough.
    for (int y = 29; y <= 35; ++y) leftSide += at(30, y) == orange;
    EXPECT_GT(leftSide, 0);

    // NG only: the others are skipped; the offset moves the outlines.
    fresh();
    draw(o, 2, 3, 1);
    EXPECT_EQ(runs(4, 33, 47, orange).on, 0);
    EXPECT_EQ(runs(24, 7, 21, green).on, 0);
    // The offset of 2 and 3 moves the lower edge from y 4 to y 7 and the sampled stretch from
    // 7..21 to 9..23.
    EXPECT_GE(runs(7, 9, 23, red).on, 4);
    EXPECT_EQ(runs(7, 9, 23, red).other, 0);

    // An object without an own list draws its stamp's.
    OBJ** s = stamp(6, "QFN", kKindICType);
    store(s, {pass});
    OBJ** tied = icObject(6);
    fresh();
    draw(tied, 0, 0, 0);
    EXPECT_EQ(at(34, 4), orange);
    // A null context has to be survived; there is nothing else to check.
    drawBodyBody(nullptr, tied, 0, 0, CGSize{float(W), float(H)}, 0);
}

TEST_F(IcBody, ResizingGrowsTrapsByHalfTheDifferences) {
    const CGRect bounds{{0, 0}, {60, 40}};
    struct Case {
        const char* name;
        int refW, refH;
        short angle;
        bool readOnly;
        int result;
        plist::Geometry after;
    };
    const plist::Geometry::Kind R = plist::Geometry::Kind::Rect;
    // The trap takes the size of its reference image around its own centre. From 16 x 8 to 20 x 10
    // the differences are 4 and 2, so the corner moves from (10, 10) to (8, 9). At 90 and 270
    // degrees the reference's width and height are swapped first. The result is 1 for a change, 0
    // for none and -1 when the write fails.
    const Case cases[] = {
        {"same size", 16, 8, 0, false, 0, {R, 10, 10, 16, 8}},
        {"larger reference", 20, 10, 0, false, 1, {R, 8, 9, 20, 10}},
        {"smaller reference", 12, 6, 180, false, 1, {R, 12, 11, 12, 6}},
        {"a quarter turn swaps the reference", 8, 16, 90, false, 0, {R, 10, 10, 16, 8}},
        {"quarter turn, different", 10, 20, 270, false, 1, {R, 8, 9, 20, 10}},
        {"the write fails", 20, 10, 0, true, -1, {R, 10, 10, 16, 8}},
    };
    for (const Case& c : cases) {
        plist::Dict t = trap(false, false);
        t["rect"] = rectValue(10, 10, 16, 8);
        // The first reference image sets the size; the 3 x 3 one behind it must have no influence.
        t["vimDatas"] = plist::Array{referenceImage(c.refW, c.refH), referenceImage(3, 3)};
        if (c.readOnly) t["readOnly"] = 1;
        plist::Array traps{t, trap(false, false)}; // the second has no reference images
        EXPECT_EQ(checkBodyTrapSize(traps, bounds, c.angle), c.result) << c.name;
        EXPECT_EQ(*traps[0].find("rect")->geometry(), c.after) << c.name;
        EXPECT_EQ(placeAngle, c.angle) << c.name;
    }

    // On an object: the stamp's list with the object's size and opposite angle, stored only when
    // asked.
    OBJ** o = icObject();
    EXPECT_EQ(resizeObjBodyTrap(o, 1), 0) << "no stamp";
    OBJ** s = stamp(8, "TSOP", kKindICType);
    OBJ** tied = icObject(8);
    (**tied).rollFlag = 1;
    EXPECT_EQ(resizeObjBodyTrap(tied, 1), 0) << "no list";
    plist::Dict t = trap(false, false);
    t["rect"] = rectValue(10, 10, 16, 8);
    // The object is turned, so the 12 x 20 reference counts as 20 x 12. Against 16 x 8 both
    // differences are 4, and the trap becomes {8, 8, 20, 12}.
    t["vimDatas"] = plist::Array{referenceImage(12, 20)};
    store(s, {t});
    // Without execution the call still reports that a change is due, so it can serve as a question
    // before the change.
    EXPECT_EQ(resizeObjBodyTrap(tied, 0), 1);
    EXPECT_EQ(placeSize.width, 60);
    EXPECT_EQ(placeSize.height, 40);
    EXPECT_EQ(placeAngle, 270);
    EXPECT_EQ(*(*bodyTrapsOf(s))[0].find("rect")->geometry(), (plist::Geometry{R, 10, 10, 16, 8}))
        << "not stored without execution";
    EXPECT_EQ(resizeObjBodyTrap(tied, 1), 1);
    EXPECT_EQ(*(*bodyTrapsOf(s))[0].find("rect")->geometry(), (plist::Geometry{R, 8, 8, 20, 12}));
    // The stored size now equals the reference, so a repeated call must not let the trap grow
    // further.
    EXPECT_EQ(resizeObjBodyTrap(tied, 1), 0) << "fits now";
}

TEST_F(IcBody, TurningWithTheStampTurnsImagesAndRectangles) {
    plist::Dict t = trap(false, false);
    t["rect"] = rectValue(2, 3, 4, 5);
    // The 3 x 2 image is not square, so a quarter turn has to swap its sides; the second image
    // shows that every reference is turned, not only the first.
    t["vimDatas"] = plist::Array{referenceImage(3, 2), referenceImage(2, 2)};
    const plist::Array before{t};

    // A turned place for the turned size: the fake moves the rectangle by the angle.
    icBodyHooks().logical2RectAngle = [this](const plist::Dict& path, CGSize size, short angle) {
        placeSize = size;
        placeAngle = angle;
        CGRect r = rectOfTrap(path);
        // Shifting x by the angle leaves a mark in the result: 2 becomes 92, 182 or 272, which
        // shows that the stored rectangle came from the placing operation.
        r.origin.x += float(angle);
        return r;
    };
    plist::Array unturned = before;
    rollBodyTraps(unturned, 0, 40, 60);
    EXPECT_EQ(unturned, before) << "no turn, nothing changes";
    // The placing operation was not even asked, so an angle of 0 returns before any work.
    EXPECT_EQ(placeAngle, -1);

    for (int angle : {90, 180, 270}) {
        plist::Array traps = before;
        rollBodyTraps(traps, angle, 40, 60);
        EXPECT_EQ(placeAngle, angle);
        EXPECT_EQ(placeSize.width, 40);
        EXPECT_EQ(placeSize.height, 60);
        EXPECT_EQ(traps[0].find("rect")->geometry()->x, 2 + angle);
        const plist::Array& images = *traps[0].find("vimDatas")->array();
        const plist::Array& old = *before[0].find("vimDatas")->array();
        for (std::size_t i = 0; i < images.size(); ++i) {
            const vImage_Buffer src = leadImageView(*old[i].find("vimData")->data());
            vImage_Buffer want{};
            // The expected image is made from the untouched list with the first of the two
            // mappings; the second one would turn quarter turns the other way.
            ASSERT_EQ(vImageRotate90(&src, &want, bodyTurnModeA(angle)), 0);
            const vImage_Buffer got = leadImageView(*images[i].find("vimData")->data());
            ASSERT_TRUE(got.data);
            EXPECT_EQ(got.width, want.width) << angle;
            EXPECT_EQ(got.height, want.height) << angle;
            // Compared row by row over the pixels alone, because the two buffers may have
            // different row lengths and the padding has no defined content.
            for (vImagePixelCount y = 0; y < got.height; ++y)
                EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(got.data) + y * got.rowBytes,
                                      static_cast<const std::uint8_t*>(want.data) + y * want.rowBytes,
                                      got.width * 4),
                          0)
                    << angle << " row " << y;
            std::free(want.data);
        }
    }
}

} // namespace
} // namespace ic_body_test
