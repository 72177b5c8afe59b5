// The IC lead editor's values and its trap list against objects and stamps: the control
// dictionary and the part-end rule, the lead-count question and "Inherit", the balance state and
// label colours, what OK stores for a free object and for an object of a stamp (the stamp, its
// other objects, pack members), and the trap list loaded turned, stored back unturned and tested
// without storing. Objects come from the real lists and stamps; the path operations of the stamp
// kinds are small fakes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_editor.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/lead_editor_values.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/system/typed_stream.h"

namespace ic_lead_editor_test {
namespace {

using namespace q7n;
using namespace q7n::chip;

constexpr short kStampNo = 7;

plist::Value rectValue(double x, double y, double w, double h) {
    return plist::Geometry{plist::Geometry::Kind::Rect, x, y, w, h};
}

// A w x h image whose pixels all differ, as stored reference data.
plist::Data imageData(int w, int h, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> px(std::size_t(w * h * 4));
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i + seed);
    const vImage_Buffer b{px.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    return leadImageData(b);
}

// The pixels of stored image data, row by row without padding, behind its width and height.
std::vector<std::uint8_t> pixelsOf(const plist::Data& data) {
    const vImage_Buffer b = leadImageView(data);
    std::vector<std::uint8_t> px{std::uint8_t(b.width), std::uint8_t(b.height)};
    for (std::size_t y = 0; y < b.height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(b.data) + y * b.rowBytes;
        px.insert(px.end(), row, row + b.width * 4);
    }
    return px;
}

plist::Dict reference(const plist::Data& data, int modify) {
    plist::Dict d;
    d[kTrapVimData] = data;
    d[kTrapModify] = modify;
    return d;
}

plist::Dict trapWith(std::vector<plist::Dict> images, double x = 10) {
    plist::Dict t;
    t[kTrapRect] = rectValue(x, 20, 30, 40);
    plist::Array refs;
    for (plist::Dict& d : images) refs.push_back(std::move(d));
    t[kTrapVimDatas] = std::move(refs);
    t[kTrapMatchLimit] = 0.5;
    t[kTrapNG] = 1;
    t[kTrapImage] = plist::Data{};
    t[kTrapModify] = 1;
    return t;
}

const plist::Dict& dictAt(const plist::Array& a, std::size_t i) {
    return *a.at(i).dict();
}
const plist::Data& imageAt(const plist::Dict& trap, std::size_t i) {
    return *trap.at(kTrapVimDatas).array()->at(i).find(kTrapVimData)->data();
}
double numberOf(const plist::Dict& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() ? -999 : it->second.number().value_or(-999);
}

// The payload of the object's own attachment 100.
std::optional<IC_Check_Param> ownRecord(OBJ** o) {
    UniObj** u = getUniversalHandle(o, kICLeadTypeUniversal);
    if (!u) return std::nullopt;
    IC_Check_Param p;
    std::memcpy(&p, reinterpret_cast<const char*>(*u) + kUniHeaderSize, sizeof p);
    return p;
}

IC_Check_Param defaults() {
    IC_Check_Param p;
    Default_IC_Check_Param(&p);
    return p;
}

class IcLeadEditor : public q7n::test::StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        // A turned rectangle is told by its origin: (angle, 0).
        icBodyHooks().rollLogicalRect = [](const plist::Dict&, short angle) {
            return CGRect{{float(angle), 0}, {1, 1}};
        };
        // The preview is the buffer it was made from, so the test sees which way it was turned.
        icBodyHooks().makePreviewImage = [](const vImage_Buffer* image) -> std::optional<plist::Value> {
            return plist::Value(leadImageData(*image));
        };
        icBodyHooks().PathCheck = [this](plist::Dict& path, CGSize size, const vImage_Buffer*, short angle) {
            seen.push_back(imageAt(path, 0));
            askedSize = size;
            askedAngle = angle;
            const int ng = int(numberOf(path, "fakeNG") == 1);
            path[kTrapNG] = ng;
            path[kTrapMatchResult] = ng ? 0.1 : 0.9;
            return ng;
        };
    }

    OBJ** icStamp() { return stamp(kStampNo, "IC-A", kKindICType); }
    OBJ** icObject(long side, short stampNo, short rollFlag = 0) {
        OBJ** o = placed(side, stampNo, kKindICType);
        (**o).rect = Rect{100, 200, 140, 260};
        (**o).rollFlag = rollFlag;
        return o;
    }
    static void store(OBJ** o, const plist::Array& traps) {
        update_unihandle_ICBody(o, typedstream::archive(plist::Value(traps)));
    }
    static void giveRecord(OBJ** o) {
        IC_Check_Param p = defaults();
        LeadParams2OH(o, &p);
    }

    hooks::Hooks<ICBodyHooks>::Scoped restoreHooks_;
    std::vector<plist::Data> seen;
    CGSize askedSize{};
    short askedAngle = -1;
};

// ---- Control dictionary --------------------------------------------------------------------------

TEST_F(IcLeadEditor, PartEndsReadBackRisingByFive) {
    struct Case {
        int in[5], out[5];
    };
    const Case cases[] = {
        {{10, 12, 14, 90, 198}, {7, 9, 14, 90, 195}},
        {{3, 4, 50, 60, 70}, {0, 4, 50, 60, 70}}, // a next end below 5 pulls to 0
        {{20, 40, 60, 80, 100}, {20, 40, 60, 80, 100}},
        {{20, 25, 30, 35, 200}, {20, 25, 30, 35, 195}},
        // Each end is judged on the ends as read, not as already moved.
        {{10, 10, 10, 10, 10}, {5, 5, 5, 5, 10}},
    };
    for (const Case& c : cases) {
        IC_Check_Param p = defaults();
        plist::Dict control;
        check_param2mUIControl(&p, control);
        for (int k = 0; k < 5; ++k) control[leadPartKey(leadkey::kPartSizeFormat, k)] = c.in[k];
        mUIControl2check_param(control, &p);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(p.partLeadSize[k], c.out[k]) << c.in[0] << " part " << k;
            EXPECT_EQ(numberOf(control, leadPartKey(leadkey::kPartSizeFormat, k).c_str()), c.out[k]);
        }
    }
}

TEST_F(IcLeadEditor, EveryControlKeyCarriesItsOwnField) {
    // Distinct values in every edited field: a key bound to the wrong field shows as a mismatch.
    IC_Check_Param p = defaults();
    p.IC_DetectType = 3;
    SInt16 v = 11;
    for (SInt16* f :
         {&p.LeadNGLevel, &p.LeadRejectOutLevel, &p.LeadRejectPatternLevel, &p.LeadBodySideShrink,
          &p.GapAllowLevel, &p.GapBypassLevel, &p.gapBothEnds, &p.gapLeftP, &p.gapRightP, &p.leadBalance})
        *f = v++;
    for (int k = 0; k < 5; ++k) {
        p.partLeadSize[k] = SInt16(10 * k + 10);
        p.partLeadSens[k] = SInt16(60 + k);
        p.partLeadChek[k] = SInt16(k % 2);
    }
    plist::Dict control;
    check_param2mUIControl(&p, control);
    EXPECT_EQ(numberOf(control, leadkey::kICDetectType), 2); // the pop-up index
    EXPECT_EQ(numberOf(control, leadkey::kGapRightP), p.gapRightP);
    EXPECT_EQ(numberOf(control, "LS3"), 63);
    for (const std::string& key : leadEditorObservedKeys()) EXPECT_TRUE(control.count(key)) << key;

    IC_Check_Param back = defaults();
    mUIControl2check_param(control, &back);
    EXPECT_EQ(back.IC_DetectType, 3);
    EXPECT_EQ(std::memcmp(&back.LeadNGLevel, &p.LeadNGLevel, 4 * sizeof(SInt16)), 0);
    EXPECT_EQ(back.GapAllowLevel, p.GapAllowLevel);
    EXPECT_EQ(back.gapBothEnds, p.gapBothEnds);
    EXPECT_EQ(back.leadBalance, p.leadBalance);
    EXPECT_EQ(std::memcmp(back.partLeadSize, p.partLeadSize, 5 * sizeof(SInt16)), 0);
    EXPECT_EQ(std::memcmp(back.partLeadSens, p.partLeadSens, 5 * sizeof(SInt16)), 0);
    EXPECT_EQ(std::memcmp(back.partLeadChek, p.partLeadChek, 5 * sizeof(SInt16)), 0);

    // An empty dictionary reads nothing.
    plist::Dict empty;
    IC_Check_Param untouched = p;
    mUIControl2check_param(empty, &untouched);
    EXPECT_EQ(std::memcmp(&untouched, &p, sizeof p), 0);
    EXPECT_TRUE(empty.empty());
}

// A side of a result as the lead core archives it: leads `width` wide whose starts along the row
// are given (down the picture for the left and right sides), in a picture of `along` pixels that way.
plist::Dict foundSide(int item, const std::vector<double>& starts, double width = 6, double along = 120) {
    plist::Array frames;
    for (double start : starts) {
        plist::Dict lead;
        lead["leadRect"] = item < 2 ? rectValue(4, start, 14, width) : rectValue(start, 4, width, 14);
        frames.push_back(lead);
    }
    plist::Dict side;
    side["item"] = item;
    side["num"] = long(starts.size());
    side["lead_frames"] = frames;
    side["vim_size"] = plist::Geometry{plist::Geometry::Kind::Size, 0, 0, along, along};
    return side;
}

std::vector<double> row(int count, double first, double step) {
    std::vector<double> starts;
    for (int k = 0; k < count; ++k) starts.push_back(first + k * step);
    return starts;
}

TEST_F(IcLeadEditor, LeadCountsFromTheSidesOfAResult) {
    IC_Check_Param p = defaults();
    p.numofLead[0] = 9;
    plist::Array sides;
    sides.push_back(foundSide(1, row(8, 10, 12)));
    sides.push_back(foundSide(3, row(12, 4, 9)));
    for (int item : {7, -1}) {
        plist::Dict outside = foundSide(3, row(5, 10, 12));
        outside["item"] = item;
        sides.push_back(outside);
    }
    EXPECT_EQ(update_numofLead(sides, &p), 0);
    const std::vector<SInt16> expected{0, 8, 0, 12}; // the sides not named are cleared
    EXPECT_EQ(std::vector<SInt16>(std::begin(p.numofLead), std::end(p.numofLead)), expected);
}

// What the finder's bands give besides rows of leads on real boards: marking strokes, laminate
// between two rows, a body edge; none of them is learnt as a count, and the editor names the side.
TEST_F(IcLeadEditor, ASideWhoseLeadsFormNoRowLearnsNoCount) {
    struct Case {
        const char* what;
        int item;
        std::vector<double> starts;
        double width;
        bool row;
    };
    const Case cases[] = {
        {"a row of leads across", 2, row(4, 12, 25), 10, true},
        {"a row of leads down", 0, row(10, 8, 10), 5, true},
        {"a row found in any order", 3, {62, 12, 37, 87}, 10, true},
        {"one lead", 2, {40}, 10, false},
        {"no lead", 2, {}, 10, false},
        {"two blobs far apart", 1, {26, 88}, 20, false},
        {"uneven steps", 2, {10, 20, 45, 55}, 6, false},
        {"a short row in a corner", 3, row(3, 10, 9), 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const plist::Dict side = foundSide(c.item, c.starts, c.width);
        EXPECT_EQ(leadsFormARow(side), c.row);
        IC_Check_Param p = defaults();
        const int refused = update_numofLead(plist::Array{side}, &p);
        EXPECT_EQ(p.numofLead[c.item], c.row ? SInt16(c.starts.size()) : 0);
        EXPECT_EQ(refused, c.row ? 0 : 1 << c.item);
    }
    EXPECT_EQ(noLeadsMessage(0), "");
    EXPECT_EQ(noLeadsMessage(1 << 0 | 1 << 3), "no leads found on this side: left, bottom");
}

TEST_F(IcLeadEditor, LeadCountQuestionAndInherit) {
    struct Case {
        SInt16 kept[4], now[4];
        bool ask;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {8, 8, 0, 0}, false}, // nothing expected before: nothing to ask
        {{8, 8, 0, 0}, {8, 8, 0, 0}, false},
        {{8, 8, 0, 0}, {8, 7, 0, 0}, true},
        {{8, 8, 0, 0}, {7, 9, 0, 0}, true}, // same total, different sides
    };
    for (const Case& c : cases) {
        IC_Check_Param kept = defaults(), now = defaults();
        std::memcpy(kept.numofLead, c.kept, sizeof c.kept);
        std::memcpy(now.numofLead, c.now, sizeof c.now);
        EXPECT_EQ(leadCountsDiffer(kept, now), c.ask) << c.now[0] << c.now[1];
        now.LeadNGLevel = 42;
        inheritLeadCounts(kept, &now);
        EXPECT_EQ(std::memcmp(now.numofLead, c.kept, sizeof c.kept), 0);
        EXPECT_EQ(now.LeadNGLevel, 42);
    }
}

TEST_F(IcLeadEditor, BalanceStateAndNGCountShown) {
    struct Case {
        SInt16 least, lr, tb;
        int state;
    };
    const Case cases[] = {
        {0, 10, 10, 0}, {80, 0, 0, -1}, {80, 70, 0, 1},  {80, 90, 0, 0},
        {80, 0, 90, 0}, {80, 0, 70, 1}, {80, 90, 70, 1}, {80, 70, 90, 1},
    };
    for (const Case& c : cases) {
        IC_Check_Param p = defaults();
        p.leadBalance = c.least;
        p.leadBalanceLR = c.lr;
        p.leadBalanceTB = c.tb;
        EXPECT_EQ(leadBalanceState(p), c.state) << c.least << " " << c.lr << " " << c.tb;
    }
    EXPECT_EQ(leadNGCountShown(2, 1), 3);
    EXPECT_EQ(leadNGCountShown(2, -1), 2);
    EXPECT_EQ(leadNGCountShown(0, 0), 0);
}

TEST_F(IcLeadEditor, LabelColoursFollowTheParts) {
    plist::Dict control;
    int parts[kLeadPartFlags] = {1, 0, 0, 0, 3, 0, 0, 0, 0, -1};
    LeadPartColorChange(parts, control);
    const plist::Color red{1, 0, 0, 1}, black{0, 0, 0, 1};
    EXPECT_EQ(*control.at("LE0").color(), red);
    EXPECT_EQ(*control.at("LE1").color(), black);
    EXPECT_EQ(*control.at("LE4").color(), red);
    const plist::Color grey = *control.at(leadkey::kLeadBalanceErr).color();
    EXPECT_NE(grey, red);
    EXPECT_NE(grey, black);
    parts[kLeadBalancePart] = 1;
    LeadPartColorChange(parts, control);
    EXPECT_EQ(*control.at(leadkey::kLeadBalanceErr).color(), red);
    LeadPartColorChange(nullptr, control);
    for (const char* key : {"LE0", "LE4", leadkey::kLeadBalanceErr})
        EXPECT_EQ(*control.at(key).color(), black) << key;
}

TEST_F(IcLeadEditor, LightingTableTransformersAndLabels) {
    const int kinds[] = {0, 0, 0, 2, 3, 4, 5, 0}; // index -1 first
    for (int index = -1; index < 7; ++index)
        EXPECT_EQ(lightingKindOfPopupIndex(index), kinds[index + 1]) << index;
    for (int kind : {0, 2, 3, 4, 5})
        EXPECT_EQ(lightingKindOfPopupIndex(lightingPopupIndexOfKind(kind)), kind);

    EXPECT_TRUE(matchLimitToMask(-0.01));
    EXPECT_FALSE(matchLimitToMask(0));
    EXPECT_TRUE(matchLimitToMask(maskToMatchLimit(true)));
    EXPECT_FALSE(matchLimitToMask(maskToMatchLimit(false)));
    EXPECT_TRUE(notMatchLimitToMask(0.5));
    EXPECT_EQ(arrayControllerCountTransfer(0), 0);
    EXPECT_EQ(arrayControllerCountTransfer(1), 0);
    EXPECT_EQ(arrayControllerCountTransfer(3), 2);

    const plist::Dict texts = leadEditorLabelTexts();
    EXPECT_EQ(texts.size(), leadEditorLabelKeys().size());
    for (const char* key : leadEditorLabelKeys()) {
        ASSERT_TRUE(texts.count(key)) << key;
        EXPECT_FALSE(texts.at(key).string()->empty()) << key;
    }
}

TEST_F(IcLeadEditor, MaskTrapsTurnGreenAndLeaveTheirGroup) {
    plist::Array traps;
    for (double limit : {0.5, -0.01, 0.7}) {
        plist::Dict t;
        t[kTrapMatchLimit] = limit;
        t[kTrapMatchOr] = true;
        t[kTrapSearch] = 4;
        traps.push_back(t);
    }
    matchLimitChanged(traps);
    EXPECT_EQ(*dictAt(traps, 1).at(kTrapColor).color(), kMaskTrapColor);
    EXPECT_EQ(numberOf(dictAt(traps, 1), kTrapMatchOr), 0);
    EXPECT_EQ(numberOf(dictAt(traps, 1), kTrapSearch), 0);
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(*dictAt(traps, i).at(kTrapColor).color(), kPlainTrapColor);
        EXPECT_EQ(numberOf(dictAt(traps, i), kTrapMatchOr), 1);
        EXPECT_EQ(numberOf(dictAt(traps, i), kTrapSearch), 4);
    }
}

// ---- OK ------------------------------------------------------------------------------------------

TEST_F(IcLeadEditor, OkOnAFreeObjectStoresRecordTrapsAndDetectType) {
    struct Case {
        SInt16 counts[4];
        short rollFlag;
        SInt16 type;
    };
    const Case cases[] = {
        {{8, 8, 0, 0}, 0, 2},
        {{0, 0, 6, 6}, 0, 3},
        {{8, 8, 6, 6}, 0, 1},
        {{0, 0, 0, 0}, 0, 1},
        // Edited at zero angle as left/right leads, the object turned a quarter has them top and bottom.
        {{8, 8, 0, 0}, 1, 3},
    };
    for (const Case& c : cases) {
        OBJ** o = icObject(kSideA, 0, c.rollFlag);
        IC_Check_Param p = defaults();
        std::memcpy(p.numofLead, c.counts, sizeof c.counts);
        plist::Dict control;
        check_param2mUIControl(&p, control);
        control["LW0"] = 10;
        control["LW1"] = 12;
        plist::Array traps{trapWith({reference(imageData(3, 2), 0)})};
        const short before = upeddata;
        applyLeadEditorOK(o, control, &p, traps);
        const auto stored = ownRecord(o);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->IC_DetectType, c.type) << c.counts[0] << c.counts[2] << " flag " << c.rollFlag;
        EXPECT_EQ(stored->partLeadSize[0], 7);
        const auto own = bodyTrapsOf(o);
        ASSERT_TRUE(own);
        EXPECT_EQ(numberOf(dictAt(*own, 0), kTrapNG), 0);
        EXPECT_EQ(numberOf(dictAt(*own, 0), kTrapMatchResult), 100);
        EXPECT_EQ(upeddata, short(before + 1));

        // No traps left in the editor: the object's list goes.
        plist::Array none;
        applyLeadEditorOK(o, control, &p, none);
        EXPECT_FALSE(bodyTrapsOf(o));
    }
}

TEST_F(IcLeadEditor, OkOnAStampsObjectHandsEverythingToTheStamp) {
    OBJ** s = icStamp();
    OBJ** edited = icObject(kSideA, kStampNo);
    (**edited).worldNo = 3;
    OBJ** sibling = icObject(kSideB, kStampNo);
    OBJ** stranger = icObject(kSideA, kStampNo + 1);
    for (OBJ** o : {edited, sibling, stranger}) giveRecord(o);
    plist::Dict ownTrap = trapWith({reference(imageData(2, 2), 1)});
    ownTrap["junk"] = 1;
    store(sibling, {ownTrap});
    store(stranger, {ownTrap});

    // A pack on side A whose first member is of the stamp and whose second is not.
    OBJ** pack = placed(kSideA, 0, kKindPACK);
    setPackChildren(pack, {"IC-A", "other"});
    SymbolObjUni** rec = pack::record(pack);
    OBJ** members[2];
    for (long i = 0; i < 2; ++i) {
        members[i] = newDefaultObj(kObjBaseSize);
        (**members[i]).kind = kKindICType;
        giveRecord(members[i]);
        store(members[i], {ownTrap});
        pack::setStampNumber(rec, i, SInt16(i == 0 ? kStampNo : kStampNo + 1));
        pack::setInstance(rec, i, members[i]);
    }

    IC_Check_Param p = defaults();
    p.LeadNGLevel = 61;
    plist::Dict control;
    check_param2mUIControl(&p, control);
    plist::Array traps{trapWith({reference(imageData(3, 2), 0)}),
                       trapWith({reference(imageData(2, 3), 0)}, 50)};
    const short before = upeddata;
    applyLeadEditorOK(edited, control, &p, traps);

    const auto stampRecord = ownRecord(s);
    ASSERT_TRUE(stampRecord);
    EXPECT_EQ(stampRecord->LeadNGLevel, 61);
    const auto stampTraps = bodyTrapsOf(s);
    ASSERT_TRUE(stampTraps);
    ASSERT_EQ(stampTraps->size(), 2u);
    EXPECT_EQ(dictAt(*stampTraps, 1).at(kTrapRect), rectValue(50, 20, 30, 40));

    // The stamp's objects keep no record; the list they had is stripped to what a free object keeps.
    for (OBJ** o : {edited, sibling}) {
        EXPECT_FALSE(ownRecord(o));
        EXPECT_EQ((**o).worldNo, 3);
    }
    const auto siblingTraps = bodyTrapsOf(sibling);
    ASSERT_TRUE(siblingTraps);
    EXPECT_FALSE(dictAt(*siblingTraps, 0).count("junk"));
    EXPECT_FALSE(dictAt(*siblingTraps, 0).count(kTrapImage));
    EXPECT_TRUE(dictAt(*siblingTraps, 0).count(kTrapVimDatas));
    EXPECT_FALSE(bodyTrapsOf(edited)); // it had none

    EXPECT_FALSE(ownRecord(members[0]));
    EXPECT_FALSE(bodyTrapsOf(members[0]));
    EXPECT_TRUE(ownRecord(members[1]));
    EXPECT_TRUE(bodyTrapsOf(members[1]));
    EXPECT_TRUE(ownRecord(stranger));
    EXPECT_TRUE(bodyTrapsOf(stranger)->at(0).dict()->count("junk"));
    EXPECT_EQ(upeddata, short(before + 1));
}

TEST_F(IcLeadEditor, OkWithNoTrapsRemovesTheStampObjectsLists) {
    OBJ** s = icStamp();
    store(s, {trapWith({reference(imageData(2, 2), 0)})});
    OBJ** edited = icObject(kSideA, kStampNo);
    OBJ** sibling = icObject(kSideB, kStampNo);
    store(sibling, {trapWith({reference(imageData(2, 2), 0)})});
    IC_Check_Param p = defaults();
    plist::Dict control;
    plist::Array none;
    applyLeadEditorOK(edited, control, &p, none);
    EXPECT_FALSE(bodyTrapsOf(sibling));
    EXPECT_FALSE(bodyTrapsOf(s));
    EXPECT_TRUE(ownRecord(s));
}

// ---- The trap list -------------------------------------------------------------------------------

TEST_F(IcLeadEditor, StoringTheListClearsNGAndNoListRemovesIt) {
    OBJ** o = icObject(kSideA, 0);
    plist::Array traps{trapWith({reference(imageData(2, 2), 0)})};
    const auto bytes = GetBodyPaths(o, traps);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(numberOf(dictAt(traps, 0), kTrapNG), 0);
    const auto back = bodyTrapsOf(o);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, traps);
    plist::Array none;
    EXPECT_FALSE(GetBodyPaths(o, none));
    EXPECT_FALSE(bodyTrapsOf(o));
}

TEST_F(IcLeadEditor, LoadingNeedsAStampWithTraps) {
    OBJ** s = icStamp();
    OBJ** o = icObject(kSideA, kStampNo);
    EXPECT_FALSE(SetBodyPaths(o));
    store(s, {trapWith({reference(imageData(2, 2), 0)})});
    EXPECT_TRUE(SetBodyPaths(o));
}

// A free object's traps live in its own list: the editor loads them, turned into the object's view,
// and storing them again after OK gives the same list back (reopening loses nothing).
TEST_F(IcLeadEditor, AFreeObjectsOwnTrapsComeBackAcrossAnEdit) {
    EXPECT_FALSE(SetBodyPaths(icObject(kSideA, 0)));
    for (short flag : {0, 1}) {
        SCOPED_TRACE(flag);
        OBJ** o = icObject(kSideB, 0, flag);
        store(o, {trapWith({reference(imageData(3, 2), 0)})});
        const plist::Array before = *bodyTrapsOf(o);
        auto shown = SetBodyPaths(o);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->size(), 1u);
        const short angle = rollFlag2AngleNeg(flag);
        EXPECT_EQ(dictAt(*shown, 0).at(kTrapRect),
                  angle ? rectValue(angle, 0, 1, 1) : rectValue(10, 20, 30, 40));
        ZeroAngleBodyPaths(o, *shown);
        ASSERT_TRUE(GetBodyPaths(o, *shown));
        const auto after = bodyTrapsOf(o);
        ASSERT_TRUE(after);
        const short storeAngle = rollFlag2Angle(flag);
        EXPECT_EQ(dictAt(*after, 0).at(kTrapRect),
                  storeAngle ? rectValue(storeAngle, 0, 1, 1) : dictAt(before, 0).at(kTrapRect));
        EXPECT_EQ(imageAt(dictAt(*after, 0), 0), imageAt(dictAt(before, 0), 0));
    }
}

// Loading turns rectangle and preview into the object's view; storing an image taken in that view
// turns it back to the stamp's; the test matches stored images in the object's view and gives them
// back afterwards.
TEST_F(IcLeadEditor, TurnedLoadStoreAndTestAgree) {
    OBJ** s = icStamp();
    for (short flag : {0, 1, 2, 3}) {
        SCOPED_TRACE(flag);
        const plist::Data original = imageData(3, 2, std::uint8_t(flag));
        store(s, {trapWith({reference(original, 0)})});
        OBJ** o = icObject(kSideA, kStampNo, flag);

        auto shown = SetBodyPaths(o);
        ASSERT_TRUE(shown);
        const plist::Dict& trap = dictAt(*shown, 0);
        const short angle = rollFlag2AngleNeg(flag);
        if (angle != 0)
            EXPECT_EQ(trap.at(kTrapRect), rectValue(angle, 0, 1, 1));
        else
            EXPECT_EQ(trap.at(kTrapRect), rectValue(10, 20, 30, 40));
        EXPECT_EQ(numberOf(trap, kTrapModify), 0);
        const plist::Data preview = *trap.at(kTrapImage).data();
        EXPECT_EQ(imageAt(trap, 0), original); // the stored image stays as it is
        const vImage_Buffer pv = leadImageView(preview);
        EXPECT_EQ(pv.width, flag % 2 ? 2u : 3u);

        // The test matches the stored image as the preview shows it, and gives it back.
        std::vector<std::uint8_t> px(60 * 40 * 4, 0x80);
        const vImage_Buffer check{px.data(), 40, 60, 240};
        seen.clear();
        checkBodyForTEST(o, *shown, &check);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], preview);
        EXPECT_EQ(askedAngle, 0);
        EXPECT_EQ(askedSize.width, 60);
        EXPECT_EQ(imageAt(dictAt(*shown, 0), 0), original);

        // An image taken in the object's view (the preview's pixels) is stored as the stamp sees it.
        plist::Array edited{trapWith({reference(preview, 1), reference(original, 0)})};
        ZeroAngleBodyPaths(o, edited);
        const plist::Dict& back = dictAt(edited, 0);
        EXPECT_EQ(pixelsOf(imageAt(back, 0)), pixelsOf(original));
        EXPECT_EQ(imageAt(back, 1), original); // not taken in the editor: untouched
        for (const plist::Value& image : *back.at(kTrapVimDatas).array())
            EXPECT_EQ(image.find(kTrapModify)->number(), 0);
        EXPECT_EQ(numberOf(back, kTrapNG), 0);
        EXPECT_EQ(numberOf(back, kTrapModify), 0);
        EXPECT_EQ(numberOf(back, kTrapMatchResult), 100);
        EXPECT_EQ(back.at(kTrapOffPt),
                  plist::Value(plist::Geometry{plist::Geometry::Kind::Point, 0, 0, 0, 0}));
        const short storeAngle = rollFlag2Angle(flag);
        EXPECT_EQ(back.at(kTrapRect),
                  storeAngle ? rectValue(storeAngle, 0, 1, 1) : rectValue(10, 20, 30, 40));
    }
}

TEST_F(IcLeadEditor, LoadingShowsTheObjectsLastResultsOnlyWhenTheListsAgree) {
    OBJ** s = icStamp();
    store(s, {trapWith({reference(imageData(2, 2), 0)}), trapWith({reference(imageData(2, 2), 0)})});
    OBJ** o = icObject(kSideA, kStampNo);
    plist::Dict r0, r1;
    r0[kTrapNG] = 0;
    r0[kTrapMatchResult] = 0.95;
    r1[kTrapNG] = 1;
    r1[kTrapMatchResult] = 0.25;
    r1[kTrapOffPt] = plist::Geometry{plist::Geometry::Kind::Point, 3, 4, 0, 0};
    store(o, {r0, r1});
    auto shown = SetBodyPaths(o);
    ASSERT_TRUE(shown);
    EXPECT_EQ(numberOf(dictAt(*shown, 0), kTrapNG), 0);
    EXPECT_EQ(numberOf(dictAt(*shown, 1), kTrapMatchResult), 0.25);
    EXPECT_EQ(dictAt(*shown, 1).at(kTrapOffPt), r1.at(kTrapOffPt));

    store(o, {r1});
    shown = SetBodyPaths(o);
    ASSERT_TRUE(shown);
    EXPECT_EQ(numberOf(dictAt(*shown, 1), kTrapNG), 1); // the stamp's own value
    EXPECT_EQ(numberOf(dictAt(*shown, 1), kTrapMatchResult), -999);
}

TEST_F(IcLeadEditor, TestMergesOrGroupsAndStoresNothing) {
    OBJ** o = icObject(kSideA, 0, 1);
    auto t = [](int ng, bool orGroup) {
        plist::Dict d = trapWith({reference(imageData(2, 2), 0)});
        d["fakeNG"] = ng;
        d[kTrapMatchOr] = orGroup;
        return d;
    };
    // A (NG) or B (passes) or C (passes), then D NG alone.
    plist::Array traps{t(1, true), t(0, true), t(0, false), t(1, false)};
    std::vector<std::uint8_t> px(60 * 40 * 4, 0x80);
    const vImage_Buffer check{px.data(), 40, 60, 240};
    EXPECT_EQ(checkBodyForTEST(o, traps, &check), 1);
    EXPECT_EQ(numberOf(dictAt(traps, 0), kTrapNG), 0);
    EXPECT_EQ(numberOf(dictAt(traps, 3), kTrapNG), 1);
    EXPECT_FALSE(bodyTrapsOf(o));
    for (const plist::Value& v : traps)
        for (const plist::Value& image : *v.dict()->at(kTrapVimDatas).array())
            EXPECT_FALSE(image.dict()->count(kTrapVimDataSave));
}

TEST_F(IcLeadEditor, StrippingAnObjectsOwnList) {
    OBJ** o = icObject(kSideA, kStampNo);
    plist::Dict t = trapWith({reference(imageData(2, 2), 0)});
    t["kindOfWorld"] = 2;
    store(o, {t});
    dietBodyParam_OH(o, 1);
    const auto kept = bodyTrapsOf(o);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(dictAt(*kept, 0).count(kTrapImage));
    EXPECT_FALSE(dictAt(*kept, 0).count(kTrapModify));
    EXPECT_EQ(numberOf(dictAt(*kept, 0), "kindOfWorld"), 2);
    EXPECT_TRUE(dictAt(*kept, 0).count(kTrapVimDatas));
    dietBodyParam_OH(o, 0);
    EXPECT_FALSE(bodyTrapsOf(o));
    dietBodyParam_OH(o, 1); // no list: none made
    EXPECT_FALSE(bodyTrapsOf(o));
}

} // namespace
} // namespace ic_lead_editor_test
