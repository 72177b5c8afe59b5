// The IC check as the run meets it: generated ICs pasted into a camera field, IC objects placed on
// board side A and stamps made from them as the operator makes them. The verdict codes and their
// messages, learning into the stamp, turned objects, the position search and its display, the
// stored result, the NG places as board positions, and turning and clearing objects and stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/tests/ic_images.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_position.h"
#include "inspection/diff_cell_grid.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_pictures.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test::iccheck {
namespace {

using chip::test::IcColour;
using chip::test::IcImage;
using chip::test::IcKind;

// Leads 10 wide and 16 long, 20 apart, twelve on the top and twelve on the bottom side.
IcImage sopImage() {
    return chip::test::drawIc({IcKind::SOPTopBottom, 12, 20, 31});
}

// A recoloured tip part of top lead 4 (colour NG) and a bright bridge between top leads 5 and 6
// (gap NG).
void recolourLead(IcImage& im) {
    chip::test::spoilLeadPart(im, 2, 4);
}
void bridgeGap(IcImage& im) {
    chip::test::bridgeLeads(im, 2, 5);
}
// Lead k of a side painted over with the board.
void dropLead(IcImage& im, int k, int item = 2) {
    im.fill(im.leads[std::size_t(item)][std::size_t(k)], chip::test::kBoard);
}

// A 32-bit camera field of board green.
class IcField {
public:
    IcField() {
        const Rect bounds{0, 0, 300, 400};
        EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        clear();
    }
    ~IcField() { DisposeGWorld(world); }
    IcField(const IcField&) = delete;
    IcField& operator=(const IcField&) = delete;

    UInt8* px(int x, int y) const {
        PixMapHandle pm = GetGWorldPixMap(world);
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(y) * GetPixRowBytes(pm) +
               std::ptrdiff_t(x) * 4;
    }
    void clear() {
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                UInt8* p = px(x, y);
                p[0] = 255;
                p[1] = chip::test::kBoard.r;
                p[2] = chip::test::kBoard.g;
                p[3] = chip::test::kBoard.b;
            }
    }
    // The image with its top-left corner at (left, top).
    void paste(const IcImage& im, int left, int top) {
        clear();
        for (int y = 0; y < im.height; ++y)
            std::memcpy(px(left, top + y), im.bytes.data() + std::size_t(y) * std::size_t(im.width) * 4,
                        std::size_t(im.width) * 4);
    }

    GWorldPtr world = nullptr;
};

std::string slotText(int slot) {
    return getUniInspectionResultMessage(slot);
}

class ICCheckTest : public StampTest {
protected:
    void SetUp() override {
        iniDiffCell(); // the result message table, kept for the process
        StampTest::SetUp();
        savedVD = gVDWorld;
        savedWorld = gWorld;
        savedDOAL = gHasDOAL;
        // Without DOAL lighting an object placed at double zoom is judged on the live frame.
        gHasDOAL = 0;
        gVDWorld = field.world;
        gWorld = field.world;
        clearSlots();
    }
    void TearDown() override {
        // The stamps' turned-picture tables live as long as the program.
        release_referStampPics_all();
        clearSlots();
        gVDWorld = savedVD;
        gWorld = savedWorld;
        gHasDOAL = savedDOAL;
        StampTest::TearDown();
    }
    static void clearSlots() {
        for (int slot = 20; slot <= 26; ++slot) setUniInspectionResultMessage(slot, "");
    }

    // An IC object on side A over the image pasted at (60, 80).
    OBJ** icObject(const IcImage& im, short rollFlag = 0) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindICType;
        (**o).rect = Rect{kTop, kLeft, short(kTop + im.height), short(kLeft + im.width)};
        (**o).flags |= kObjFlagZoomed;
        (**o).rollFlag = rollFlag;
        (**o).moveX = 200000;
        (**o).moveY = 150000;
        return o;
    }
    SInt16 run(OBJ** o, const IcImage& im, int mode = 0) {
        field.paste(im, kLeft, kTop);
        Check_IC(nullptr, field.world, o, mode);
        return (**o).ngCode;
    }
    static IC_Check_Param recordOf(OBJ** o) {
        IC_Check_Param p;
        std::memset(&p, 0, sizeof p);
        UniObj** u = getUniversalHandle(o, kICLeadTypeUniversal);
        EXPECT_TRUE(u);
        if (u) std::memcpy(&p, reinterpret_cast<const char*>(*u) + kUniHeaderSize, sizeof p);
        return p;
    }
    static void giveRecord(OBJ** o, const std::function<void(IC_Check_Param&)>& change) {
        IC_Check_Param p;
        Default_IC_Check_Param(&p);
        change(p);
        LeadParams2OH(o, &p);
    }

    static constexpr short kTop = 60, kLeft = 80;
    IcField field;
    GWorldPtr savedVD = nullptr, savedWorld = nullptr;
    SInt32 savedDOAL = 0;
};

// The verdicts of single runs on a free object with its own record (12 leads top and bottom).
TEST_F(ICCheckTest, VerdictCodesAndTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(IcImage&)> draw;
        std::function<void(IC_Check_Param&)> record;
        SInt16 code;
        std::vector<int> slots; // filled message slots
    };
    const std::string kTexts[7] = {"Cannot recognize an IC",
                                   "There is not a parameter for ICs",
                                   "IC Lead NG.",
                                   "The number of leads is different.",
                                   "IC Gap NG.",
                                   "IC body trap NG",
                                   "IC lead balance NG."};
    auto expectTwelve = [](IC_Check_Param& p) { p.numofLead[2] = p.numofLead[3] = 12; };
    const Case cases[] = {
        {"as drawn", [](IcImage&) {}, expectTwelve, 0, {}},
        {"a recoloured lead", recolourLead, expectTwelve, kICNGLead, {22}},
        {"a bridged gap", bridgeGap, expectTwelve, kICNGGap, {24}},
        {"a missing lead", [](IcImage& im) { dropLead(im, 0); }, expectTwelve, kICNGLeadCount, {23}},
        {"a side expected but not found",
         [](IcImage&) {},
         [](IC_Check_Param& p) {
             p.numofLead[0] = 4;
             p.numofLead[2] = p.numofLead[3] = 12;
         },
         kICNGLeadCount,
         {23}},
        {"lead, gap and count together: the count is the last step",
         [](IcImage& im) {
             recolourLead(im);
             bridgeGap(im);
             dropLead(im, 0, 3);
         },
         expectTwelve,
         kICNGLeadCount,
         {22, 23, 24}},
        {"balance above any measurable",
         [](IcImage&) {},
         [](IC_Check_Param& p) {
             p.numofLead[2] = p.numofLead[3] = 12;
             p.leadBalance = 101;
         },
         kICNGLeadBalance,
         {26}},
        {"balance switched off",
         [](IcImage&) {},
         [](IC_Check_Param& p) {
             p.numofLead[2] = p.numofLead[3] = 12;
             p.leadBalance = 0;
         },
         0,
         {}},
        {"no left and right leads: a balance of 0 never fails",
         [](IcImage&) {},
         [](IC_Check_Param& p) {
             p.numofLead[2] = p.numofLead[3] = 12;
             p.leadBalance = 99;
         },
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSlots();
        IcImage im = sopImage();
        c.draw(im);
        OBJ** o = icObject(im);
        giveRecord(o, c.record);
        EXPECT_EQ(run(o, im), c.code);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.code != 0);
        for (int slot = 20; slot <= 26; ++slot) {
            const bool filled = std::find(c.slots.begin(), c.slots.end(), slot) != c.slots.end();
            EXPECT_EQ(slotText(slot), filled ? kTexts[slot - 20] : "") << "slot " << slot;
        }
        EXPECT_TRUE(getUniversalHandle(o, kICCheckParamTypeUniversal)) << "the result is kept";
        EXPECT_EQ((**o).rect.left, kLeft) << "the object's own rectangle again";
        EXPECT_EQ((**o).rect2.bottom, 0);
    }
}

// No result: 120 while an earlier result is stored (which goes), 121 without one; a stored result
// that does not decode counts as stored and goes too. A filled slot keeps its text.
TEST_F(ICCheckTest, NoResultWithAndWithoutAnEarlierOne) {
    IcImage im = sopImage();
    OBJ** o = icObject(im);
    giveRecord(o, [](IC_Check_Param& p) { p.numofLead[2] = p.numofLead[3] = 12; });
    EXPECT_EQ(run(o, im), 0);
    ASSERT_TRUE(getUniversalHandle(o, kICCheckParamTypeUniversal));

    IcImage blank = sopImage();
    blank.fill(Rect{0, 0, short(blank.height), short(blank.width)}, chip::test::kBoard);
    EXPECT_EQ(run(o, blank), kICNGCannotRecognize);
    EXPECT_FALSE(getUniversalHandle(o, kICCheckParamTypeUniversal)) << "the earlier result goes";
    EXPECT_EQ(slotText(20), "Cannot recognize an IC");
    EXPECT_EQ(run(o, blank), kICNGNoParameter);
    EXPECT_EQ(slotText(21), "There is not a parameter for ICs");
    EXPECT_TRUE((**o).flags & kObjFlagNG);

    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7};
    chip::update_unihandle(std::span<const std::uint8_t>(junk), o);
    EXPECT_FALSE(chip::unihandle2Array(o)) << "a result that does not decode is absent";
    setUniInspectionResultMessage(20, "Line 3: no IC");
    EXPECT_EQ(run(o, blank), kICNGCannotRecognize);
    EXPECT_FALSE(getUniversalHandle(o, kICCheckParamTypeUniversal));
    EXPECT_EQ(slotText(20), "Line 3: no IC");

    // Without the lighting image the check image stays empty: no result either.
    chip::update_unihandle(std::nullopt, o);
    gVDWorld = nullptr;
    vImage_Buffer none{};
    EXPECT_EQ(getICImageFromWorld(o, &none), 0);
    EXPECT_FALSE(none.data);
    EXPECT_EQ(run(o, im), kICNGNoParameter);
    gVDWorld = field.world;

    // Another kind is left alone.
    (**o).kind = kKindRECT;
    (**o).ngCode = 7;
    EXPECT_EQ(Check_IC(nullptr, field.world, o, 0), 1);
    EXPECT_EQ((**o).ngCode, 7);
}

// A stamp without parameters learns the counts found on the first run (not judged for them) and
// judges against them on the second; the editor's closing re-check (mode -1) learns nothing.
TEST_F(ICCheckTest, AStampLearnsOnItsFirstRunAndJudgesOnTheSecond) {
    IcImage im = sopImage();
    OBJ** o = icObject(im);
    OBJ** stamp = addShapeObj(o, "IC/SOP24");
    ASSERT_TRUE(stamp);
    ASSERT_EQ((**o).stampNo, (**stamp).stampNo);
    ASSERT_FALSE(getUniversalHandle(stamp, kICLeadTypeUniversal));

    EXPECT_EQ(run(o, im, -1), 0);
    EXPECT_FALSE(getUniversalHandle(stamp, kICLeadTypeUniversal)) << "mode -1 learns nothing";

    IcImage blank = sopImage();
    blank.fill(Rect{0, 0, short(blank.height), short(blank.width)}, chip::test::kBoard);
    EXPECT_EQ(run(o, blank), kICNGCannotRecognize) << "the closing re-check left a result";
    EXPECT_FALSE(getUniversalHandle(stamp, kICLeadTypeUniversal)) << "a run without result teaches nothing";

    IcImage short11 = sopImage();
    dropLead(short11, 11);
    EXPECT_EQ(run(o, short11), 0) << "the first run is not judged for counts";
    IC_Check_Param learned = recordOf(stamp);
    EXPECT_EQ(learned.numofLead[0], 0);
    EXPECT_EQ(learned.numofLead[1], 0);
    EXPECT_EQ(learned.numofLead[2], 11);
    EXPECT_EQ(learned.numofLead[3], 12);
    EXPECT_EQ(learned.LeadNGLevel, 75) << "the defaults with the counts";
    EXPECT_FALSE(getUniversalHandle(o, kICLeadTypeUniversal)) << "written into the stamp only";

    EXPECT_EQ(run(o, im), kICNGLeadCount) << "the second run judges against the learned counts";
    EXPECT_EQ(recordOf(stamp).numofLead[2], 11) << "a judged run does not learn";
    EXPECT_EQ(run(o, short11), 0);
}

// An object turned a quarter turn sees its stamp's left and right leads on the top and bottom of
// its image: a record of type 2 (left and right) is judged as type 3, and learning stores the
// counts found on top and bottom as the stamp's left and right.
TEST_F(ICCheckTest, AQuarterTurnedObjectIsJudgedWithTheSidesTurned) {
    IcImage im = sopImage();
    OBJ** turned = icObject(im, 1);
    giveRecord(turned, [](IC_Check_Param& p) {
        p.IC_DetectType = 2;
        p.numofLead[0] = p.numofLead[1] = 12;
    });
    EXPECT_EQ(run(turned, im), 0);
    EXPECT_EQ(recordOf(turned).IC_DetectType, 2) << "the stored record stays the stamp's";
    const auto sides = chip::unihandle2Array(turned);
    ASSERT_TRUE(sides);
    ASSERT_EQ(sides->size(), 2u);
    for (const plist::Value& s : *sides) EXPECT_GE(chip::dictInteger(s, chip::ickey::kItem), 2);

    OBJ** upright = icObject(im, 0);
    giveRecord(upright, [](IC_Check_Param& p) {
        p.IC_DetectType = 2;
        p.numofLead[0] = p.numofLead[1] = 12;
    });
    EXPECT_NE(run(upright, im), 0) << "unturned, type 2 finds no left and right leads";

    OBJ** learner = icObject(im, 1);
    OBJ** stamp = addShapeObj(learner, "IC/SOP24 turned");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(run(learner, im), 0);
    const IC_Check_Param learned = recordOf(stamp);
    EXPECT_EQ(learned.numofLead[0], 12);
    EXPECT_EQ(learned.numofLead[1], 12);
    EXPECT_EQ(learned.numofLead[2], 0);
    EXPECT_EQ(learned.numofLead[3], 0);
}

// Turning a record: the counts move with the sides, the detect type changes across a quarter turn.
TEST(ICRecordTurn, CountsAndDetectTypeFollowTheAngle) {
    struct Case {
        short angle;
        SInt16 type;
        SInt16 counts[4];
        SInt16 typeAfter;
    };
    const Case cases[] = {
        {0, 2, {1, 2, 3, 4}, 2},   {90, 2, {3, 4, 2, 1}, 3},  {180, 3, {2, 1, 4, 3}, 3},
        {270, 3, {4, 3, 1, 2}, 2}, {-90, 2, {4, 3, 1, 2}, 3}, {90, 1, {3, 4, 2, 1}, 1},
        {360, 2, {1, 2, 3, 4}, 2}, {450, 2, {1, 2, 3, 4}, 2},
    };
    for (const Case& c : cases) {
        IC_Check_Param p;
        Default_IC_Check_Param(&p);
        p.IC_DetectType = c.type;
        for (int i = 0; i < 4; ++i) p.numofLead[i] = SInt16(i + 1);
        ZeroAngleCheck_Param_angle(c.angle, &p, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.numofLead[i], c.counts[i]) << c.angle << " side " << i;
        EXPECT_EQ(p.IC_DetectType, c.typeAfter) << c.angle;
        // Turning forth and back gives the record back.
        ZeroAngleCheck_Param_angle(short(-c.angle), &p, 0);
        if (c.angle % 360 == 0 || c.angle >= 360) continue;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.numofLead[i], SInt16(i + 1)) << c.angle;
    }
}

// The IC lies 3 pixels right of and 2 above its taught place; the object's picture finds it, the
// check image is cut there, and mode 2 frames the found place in red for half a second.
TEST_F(ICCheckTest, PositionSearchCutsTheImageWhereTheICLies) {
    IcImage im = sopImage();
    OBJ** o = icObject(im);
    field.paste(im, kLeft, kTop);
    ASSERT_TRUE(addPic(o, getWorldPicture(field.world, (**o).rect)));
    (**o).searchMargins = (8 << 8) | 8;
    giveRecord(o, [](IC_Check_Param& p) { p.numofLead[2] = p.numofLead[3] = 12; });

    GWorldPtr screen = nullptr;
    const Rect screenBounds{0, 0, 300, 400};
    ASSERT_EQ(NewGWorld(&screen, 32, &screenBounds, nullptr, nullptr, 0), noErr);
    auto* window = reinterpret_cast<WindowRef>(&screen);
    ScopedValue<qd::MainWindowPort> keepWindow{qd::gMainWindowPort, qd::MainWindowPort{window, screen}};

    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        FakeClock clock;
        const auto before = clock.monotonicMicros();
        field.paste(im, kLeft + 3, kTop - 2);
        Check_IC(window, field.world, o, mode);
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ(clock.monotonicMicros() - before, mode == 2 ? 500'000 : 0) << "30 ticks on the clock";
        const auto sides = chip::unihandle2Array(o);
        ASSERT_TRUE(sides);
        for (const plist::Value& s : *sides) {
            const long item = chip::dictInteger(s, chip::ickey::kItem);
            const plist::Value* leads = s.find(chip::ickey::kLeadFrames);
            ASSERT_TRUE(leads && leads->array());
            ASSERT_EQ(leads->array()->size(), 12u);
            for (std::size_t k = 0; k < 12; ++k) {
                const Rect r =
                    chip::rectFromFlippedValue(*(*leads->array())[k].find(chip::ickey::kLeadRect), im.height);
                EXPECT_NEAR(IcImage::centreAlong(r, int(item)),
                            IcImage::centreAlong(im.leads[std::size_t(item)][k], int(item)), 0.5)
                    << "side " << item << " lead " << k;
            }
        }
        EXPECT_EQ((**o).rect.left, kLeft) << "the taught place again";
    }
    // The red frame around the found place.
    const auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(GetGWorldPixMap(screen))) +
                    std::ptrdiff_t(kTop - 2) * GetPixRowBytes(GetGWorldPixMap(screen)) +
                    std::ptrdiff_t(kLeft + 3 + 20) * 4;
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0);
    DisposeGWorld(screen);
}

// The NG places of an NG IC from a real run: the bridged gap and the recoloured lead as board
// positions (5 stage units a pixel at double zoom with the default resolution of 200).
TEST_F(ICCheckTest, NGPlacesOfARunAreBoardPositions) {
    IcImage im = sopImage();
    recolourLead(im);
    bridgeGap(im);
    OBJ** o = icObject(im);
    giveRecord(o, [](IC_Check_Param& p) { p.numofLead[2] = p.numofLead[3] = 12; });
    EXPECT_EQ(run(o, im), kICNGLead);

    LongPoint* places = nullptr;
    ASSERT_EQ(GetICType_LeadRealPos(o, &places), 2);
    ASSERT_TRUE(places);
    const LongPoint move{(**o).moveX, (**o).moveY};
    auto boardOf = [&](Rect r) {
        OffsetRect(&r, kLeft, kTop);
        return getRealLongPoint(move, &r, 1);
    };
    const Rect a = im.leads[2][5], b = im.leads[2][6];
    const LongPoint gap = boardOf(Rect{short(a.bottom - 8), a.right, short(a.bottom - 6), b.left});
    const LongPoint lead = boardOf(im.leads[2][4]);
    EXPECT_NEAR(places[0].h, gap.h, 8);
    EXPECT_NEAR(places[0].v, gap.v, 8);
    EXPECT_NEAR(places[1].h, lead.h, 8);
    EXPECT_NEAR(places[1].v, lead.v, 8);
    std::free(places);

    // A good object, another kind, and an NG object without a stored result have none.
    (**o).flags &= ~UInt32(kObjFlagNG);
    EXPECT_EQ(GetICType_LeadRealPos(o, &places), 0);
    EXPECT_FALSE(places);
    (**o).flags |= kObjFlagNG;
    chip::update_unihandle(std::nullopt, o);
    EXPECT_EQ(GetICType_LeadRealPos(o, &places), 0);
    EXPECT_FALSE(places);
}

// The gap error rectangles of a side merge along a row or column; the run still open at the end
// of the list is a place too, so a single gap error gives one. NG leads follow their side's gaps.
TEST_F(ICCheckTest, GapErrorsMergeAndTheLastRunIsAPlace) {
    IcImage im = sopImage();
    OBJ** o = icObject(im);
    const int height = im.height;
    auto rectValue = [](double x, double y, double w, double h) {
        return plist::Value(plist::Geometry{plist::Geometry::Kind::Rect, x, y, w, h});
    };
    struct Case {
        const char* what;
        std::vector<plist::Value> gaps;
        bool ngLead;
        std::vector<Rect> places; // image rectangles
    };
    const Case cases[] = {
        {"one gap error", {rectValue(100, 100, 4, 2)}, false, {Rect{24, 100, 26, 104}}},
        {"two on one row",
         {rectValue(100, 100, 4, 2), rectValue(120, 100, 4, 2)},
         false,
         {Rect{24, 100, 26, 124}}},
        {"two apart",
         {rectValue(100, 100, 4, 2), rectValue(140, 90, 4, 2)},
         false,
         {Rect{24, 100, 26, 104}, Rect{34, 140, 36, 144}}},
        {"a gap error, then the NG lead",
         {rectValue(100, 100, 4, 2)},
         true,
         {Rect{24, 100, 26, 104}, Rect{4, 60, 20, 70}}},
        {"only an NG lead", {}, true, {Rect{4, 60, 20, 70}}},
        {"nothing", {}, false, {}},
    };
    (**o).flags |= kObjFlagNG;
    const LongPoint move{(**o).moveX, (**o).moveY};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plist::Dict lead;
        lead[chip::ickey::kItem] = 2;
        lead[chip::ickey::kLeadRect] = chip::flippedRectValue(Rect{4, 60, 20, 70}, height);
        lead[chip::ickey::kLeadNG] = c.ngLead ? 1 : 0;
        plist::Dict side;
        side[chip::ickey::kItem] = 2;
        side[chip::ickey::kGapErrorFrames] = plist::Array(c.gaps);
        side[chip::ickey::kLeadFrames] = plist::Array{plist::Value(lead)};
        const auto bytes = chip::archiveICResult(plist::Array{plist::Value(side)});
        chip::update_unihandle(std::span<const std::uint8_t>(bytes), o);
        LongPoint* places = nullptr;
        ASSERT_EQ(GetICType_LeadRealPos(o, &places), int(c.places.size()));
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            Rect r = c.places[i];
            OffsetRect(&r, kLeft, kTop);
            const LongPoint want = getRealLongPoint(move, &r, 1);
            EXPECT_EQ(places[i].h, want.h) << i;
            EXPECT_EQ(places[i].v, want.v) << i;
        }
        std::free(places);
    }
}

// Turning the objects of a stamp: each turns about its centre and loses its record and traps, pack
// members placed from the stamp take the angle; an object that would leave the board image turns
// nothing and says why.
TEST_F(ICCheckTest, TurningTheObjectsOfAStamp) {
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped keepAlerts;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        return panel.buttons.empty() ? 1 : panel.buttons.front().code;
    };
    IcImage im = sopImage();
    OBJ** a = icObject(im);
    OBJ** stamp = addShapeObj(a, "IC/turn");
    ASSERT_TRUE(stamp);
    const SInt16 n = (**stamp).stampNo;
    OBJ** b = placed(kSideB, n, kKindICType);
    (**b).rect = Rect{200, 150, 230, 240};
    OBJ** other = placed(kSideA, 0, kKindICType);
    (**other).rect = Rect{200, 10, 230, 100};
    for (OBJ** o : {a, b, other}) {
        giveRecord(o, [](IC_Check_Param&) {});
        chip::update_unihandle(std::span<const std::uint8_t>(chip::archiveICResult({})), o);
    }
    OBJ** pack = placed(kSideA, 0, kKindPACK);
    setPackChildren(pack, {"IC/turn", "Other"});
    SymbolObjUni** rec = pack::record(pack);
    ASSERT_TRUE(rec);
    pack::setStampNumber(rec, 0, n);
    pack::setStampNumber(rec, 1, SInt16(n + 1));
    pack::setAngle(rec, 0, 90);
    pack::setPackRect(rec, Rect{1, 2, 3, 4});

    // The board image is too small for a's turned frame (126 wide, 268 high).
    const Rect aFrame = (**a).rect;
    const short before = upeddata;
    ICType_LocateTurn(a, 90);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Rotation not possible because stamp size is too big, can not include in the view.");
    EXPECT_EQ((**a).rect.left, aFrame.left);
    EXPECT_TRUE(getUniversalHandle(a, kICLeadTypeUniversal));
    EXPECT_EQ(upeddata, before);

    (**a).rect = Rect{60, 60, 160, 200};
    ICType_LocateTurn(a, 90);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ((**a).rect.right - (**a).rect.left, 100) << "turned about its centre";
    EXPECT_EQ((**a).rect.bottom - (**a).rect.top, 140);
    EXPECT_EQ(rollFlag2AngleNeg((**a).rollFlag), 90) << "a counter-clockwise quarter turn";
    EXPECT_EQ((**b).rect.right - (**b).rect.left, 30);
    for (OBJ** o : {a, b}) {
        EXPECT_FALSE(getUniversalHandle(o, kICLeadTypeUniversal));
        EXPECT_FALSE(getUniversalHandle(o, kICLead2TypeUniversal));
    }
    EXPECT_TRUE(getUniversalHandle(other, kICLeadTypeUniversal)) << "another stamp's object stays";
    EXPECT_EQ((**other).rect.right, 100) << "another stamp's object is not turned";
    EXPECT_EQ(pack::angle(rec, 0), 180);
    EXPECT_EQ(pack::angle(rec, 1), 0);
    EXPECT_EQ(pack::packRect(rec).bottom, 0) << "the pack's place is computed again";
    EXPECT_EQ(upeddata, before + 1);

    // A free object, another kind: nothing.
    ICType_LocateTurn(other, 90);
    EXPECT_EQ((**other).rect.right, 100);
}

// Turning a stamp: its record turns with it (counts and detect type), the object that asked loses
// its own record and traps, and angle 0 or a stamp without record changes nothing. A stamp handed
// in as its own object keeps its record.
TEST_F(ICCheckTest, TurningAStampTurnsItsRecord) {
    IcImage im = sopImage();
    OBJ** o = icObject(im);
    OBJ** stamp = addShapeObj(o, "IC/stamp");
    ASSERT_TRUE(stamp);
    (**stamp).rect = Rect{0, 0, 40, 100};
    ICType_StampTurn(o, 90);
    EXPECT_EQ((**stamp).rect.right, 100) << "no record: nothing";

    giveRecord(stamp, [](IC_Check_Param& p) {
        p.IC_DetectType = 3;
        p.numofLead[2] = 7;
        p.numofLead[3] = 9;
    });
    giveRecord(o, [](IC_Check_Param&) {});
    ICType_StampTurn(o, 0);
    EXPECT_TRUE(getUniversalHandle(o, kICLeadTypeUniversal)) << "angle 0: nothing";

    ICType_StampTurn(o, 90);
    EXPECT_FALSE(getUniversalHandle(o, kICLeadTypeUniversal));
    EXPECT_EQ((**stamp).rect.right - (**stamp).rect.left, 40);
    EXPECT_EQ((**stamp).rect.bottom - (**stamp).rect.top, 100);
    EXPECT_EQ((**stamp).rollFlag, 0);
    IC_Check_Param p = recordOf(stamp);
    EXPECT_EQ(p.IC_DetectType, 2);
    EXPECT_EQ(p.numofLead[0], 7) << "the top side turned to the left";
    EXPECT_EQ(p.numofLead[1], 9);
    EXPECT_EQ(p.numofLead[2], 0);

    // Traps that do not decode stay as they are; the record still turns.
    Handle junk = NewHandleClear(long(kUniHeaderSize) + 5);
    reinterpret_cast<UniObj*>(*junk)->type = kICLead2TypeUniversal;
    std::memcpy(*junk + kUniHeaderSize, "junk", 5);
    addUniversalHandleTypes(stamp, reinterpret_cast<UniObj**>(junk));
    ICType_StampTurn(stamp, -90);
    EXPECT_EQ(getUniversalHandle(stamp, kICLead2TypeUniversal), reinterpret_cast<UniObj**>(junk));
    p = recordOf(stamp);
    EXPECT_EQ(p.IC_DetectType, 3);
    EXPECT_EQ(p.numofLead[2], 7) << "turned back by the other way round";
    EXPECT_EQ(p.numofLead[3], 9);
    EXPECT_EQ((**stamp).rect.right - (**stamp).rect.left, 100);
}

// Clearing the traps after a resize: asked only once the IC check has been used; OK removes the
// traps and results of every object of the stamp (board sides and stamp list), Cancel nothing.
TEST_F(ICCheckTest, ResizeClearsTheTrapsOfTheStampOnOK) {
    int asked = 0;
    int answer = 1;
    hooks::Hooks<ui::AlertHooks>::Scoped keepAlerts;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        ++asked;
        EXPECT_EQ(panel.message, "The frame has changed. Clear all body traps of this stamp?");
        EXPECT_EQ(panel.buttons.size(), 2u);
        return panel.buttons[std::size_t(answer)].code;
    };
    chip::makeICController();
    IcImage im = sopImage();
    OBJ** a = icObject(im);
    OBJ** stamp = addShapeObj(a, "IC/resize");
    ASSERT_TRUE(stamp);
    OBJ** b = placed(kSideB, (**stamp).stampNo, kKindICType);
    OBJ** other = placed(kSideA, SInt16((**stamp).stampNo + 1), kKindICType);
    auto give = [&](OBJ** o) {
        chip::update_unihandle(std::span<const std::uint8_t>(chip::archiveICResult({})), o);
        Handle h = NewHandleClear(long(kUniHeaderSize) + 4);
        reinterpret_cast<UniObj*>(*h)->type = kICLead2TypeUniversal;
        addUniversalHandleTypes(o, reinterpret_cast<UniObj**>(h));
    };
    for (OBJ** o : {a, b, other, stamp}) give(o);

    answer = 1; // Cancel
    EXPECT_EQ(ICResizeBodyTrap(a), -1);
    EXPECT_TRUE(getUniversalHandle(a, kICCheckParamTypeUniversal));
    answer = 0; // OK
    EXPECT_EQ(ICResizeBodyTrap(a), 1);
    for (OBJ** o : {a, b, stamp}) {
        EXPECT_FALSE(getUniversalHandle(o, kICCheckParamTypeUniversal));
        EXPECT_FALSE(getUniversalHandle(o, kICLead2TypeUniversal));
    }
    EXPECT_TRUE(getUniversalHandle(other, kICCheckParamTypeUniversal));
    EXPECT_TRUE(getUniversalHandle(other, kICLead2TypeUniversal));

    // A free object: asked, nothing cleared. Another kind or none: not asked.
    OBJ** free = placed(kSideA, 0, kKindICType);
    give(free);
    EXPECT_EQ(ICResizeBodyTrap(free), 1);
    EXPECT_TRUE(getUniversalHandle(free, kICLead2TypeUniversal));
    EXPECT_EQ(asked, 3);
    (**free).kind = kKindRECT;
    EXPECT_EQ(ICResizeBodyTrap(free), 0);
    EXPECT_EQ(ICResizeBodyTrap(nullptr), 0);
    EXPECT_EQ(asked, 3);
}

// An object at a free angle is cut out of its upright copy, built around its own rectangle: the
// cut has the object's size, and its middle is the middle of the object's place.
TEST_F(ICCheckTest, AnAngledObjectIsCutFromItsUprightCopy) {
    IcImage im = sopImage();
    OBJ** o = icObject(im);
    field.paste(im, kLeft, kTop);
    const Rect r = (**o).rect;
    UInt8* centre = field.px((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    centre[1] = 255; // a red dot on the body's middle
    centre[2] = centre[3] = 0;
    for (short angle : {short(0), short(30)}) {
        SCOPED_TRACE(angle);
        (**o).rollAngle = angle;
        (**o).rect2 = r;
        chip::OwnedVimage cut;
        ASSERT_EQ(getICImageFromWorld(o, r, field.world, cut.get()), 1);
        EXPECT_EQ(long(cut.get()->width), long(im.width));
        EXPECT_EQ(long(cut.get()->height), long(im.height));
        int reddest = -255;
        for (int y = im.height / 2 - 2; y <= im.height / 2 + 2; ++y)
            for (int x = im.width / 2 - 2; x <= im.width / 2 + 2; ++x)
                reddest = std::max(reddest, int(cut.px(x, y)[1]) - int(cut.px(x, y)[2]));
        EXPECT_GT(reddest, 100) << "the middle stays";
        const UInt8* corner = cut.px(2, 2);
        if (angle == 0)
            EXPECT_EQ(corner[2], field.px(r.left + 2, r.top + 2)[2]);
        else
            EXPECT_NE(std::memcmp(cut.px(0, im.height / 2), field.px(r.left, (r.top + r.bottom) / 2), 4), 0)
                << "turned";
    }
}

// The check images of every lighting kind are recorded while the switch is on, in plain runs only.
// Needs the IC type store.
TEST_F(ICCheckTest, RecordingKeepsTheImagesOfEveryLightingKind) {
    IcImage im = sopImage();
    OBJ** o = icObject(im);
    ASSERT_TRUE(addShapeObj(o, "IC/recorded"));
    startUp_IC_DB_Clear();
    chip::gICTypeDBSW() = 1;
    run(o, im, 2);
    EXPECT_EQ(read_obj_count(), 0) << "not in analysis";
    run(o, im, 0);
    chip::gICTypeDBSW() = 0;
    EXPECT_EQ(read_obj_count(), 1);
    for (int kind = 0; kind < 6; ++kind) {
        chip::OwnedVimage recorded;
        read_obj_image(o, recorded.get(), kind);
        ASSERT_FALSE(recorded.empty()) << kind;
        EXPECT_EQ(long(recorded.get()->width), long(im.width));
        EXPECT_EQ(long(recorded.get()->height), long(im.height));
    }
    // The store outlives the test: its connection must not point into this test's root.
    new_ICTypeObj_DB();
}

// The verdict of a run failing in lead, gap, body and count together: the count step is the last,
// and all four messages are filled. Needs the body traps' judgement.
TEST_F(ICCheckTest, LeadGapBodyAndCountTogether) {
    hooks::Hooks<chip::ICBodyHooks>::Scoped keepBody;
    chip::icBodyHooks().PathCheck = [](plist::Dict&, CGSize, const vImage_Buffer*, short) { return 1; };
    IcImage im = sopImage();
    recolourLead(im);
    bridgeGap(im);
    dropLead(im, 0, 3);
    OBJ** o = icObject(im);
    giveRecord(o, [](IC_Check_Param& p) { p.numofLead[2] = p.numofLead[3] = 12; });
    plist::Dict trap;
    trap["rect"] = plist::Geometry{plist::Geometry::Kind::Rect, 0.4, 0.4, 0.2, 0.2};
    trap["match_limit"] = 0.5;
    trap["vimDatas"] = plist::Array{plist::Value(plist::Data{{1, 2, 3}})};
    chip::update_unihandle_ICBody(o, typedstream::archive(plist::Value(plist::Array{plist::Value(trap)})));
    EXPECT_EQ(run(o, im), kICNGLeadCount);
    for (int slot : {22, 23, 24, 25}) EXPECT_FALSE(slotText(slot).empty()) << slot;
    EXPECT_EQ(slotText(25), "IC body trap NG");
}

// The start of a run clears the IC type store; recording stays off until the editor switches it.
TEST(ICCheckStart, RecordingIsOffAndTheStartClearsTheStore) {
    EXPECT_EQ(chip::gICTypeDBSW(), 0);
    startUp_IC_DB_Clear();
    EXPECT_EQ(chip::gICTypeDBSW(), 0);
}

} // namespace
} // namespace q7n::test::iccheck
