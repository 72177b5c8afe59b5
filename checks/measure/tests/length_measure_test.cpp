// Length measurement between objects: the link attachment kept byte for byte and never damaged by a
// read, the judgement of the table of allowances and axes, where an object was found, the pass at
// the end of a run with its skipped objects and the recheck list, the clearing, the result texts
// and the slots through which the run, the results and the pack judgement reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/measure/length_measure.h"
#include "checks/measure/measure_registration.h"
#include "files/model_variation.h"
#include "imaging/numeric/image_debug.h"
#include "inspection/results/result_hooks.h"
#include "inspection/results/result_text.h"
#include "inspection/run_results.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/units.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::measure;
using plist::Array;
using plist::Dict;
using plist::Value;

// An identifier no object of the tests holds.
ObjIdBytes someId(std::uint8_t seed) {
    ObjIdBytes id{};
    // The sum is cut to a byte and wraps: seed 7 gives 7, 38, 69 and, at index 9, 286 - 256 = 30.
    // The same seed gives the same identifier, so entries made separately can name one partner.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = std::uint8_t(seed + 31 * i);
    return id;
}

// Board units of one camera pixel on the tests' machine (half as many on a zoomed object).
constexpr double kLMUnitsPerPixel = 5.0;

class LengthMeasureTest : public StoreTest {
protected:
    // The camera view whose centre is (320, 240).
    static constexpr Rect kView{0, 0, 480, 640};
    // A fiducial and a target in one camera field: 10.00 mm apart in X and 5.00 mm in Y.
    static constexpr Rect kFiducialRect{100, 100, 120, 120};
    // The centres are (310, 210) here and (110, 110) on the fiducial, so they lie 200 pixels apart
    // in X and 100 in Y. At 5 units a pixel and 100 units a millimetre that makes 1000 units, or
    // 10.00 mm, and 500 units, or 5.00 mm.
    static constexpr Rect kTargetRect{200, 300, 220, 320};
    static constexpr long kFieldX = 10000, kFieldY = 20000;

    // The base fixture goes first here and last in TearDown, so the store outlives everything
    // built on it. The preference record starts zeroed, and a case that needs an option writes it
    // itself.
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(kPrefersSize));
        ::tvRect = kView;
        // The scale is fixed here so that the expected distances follow from pixels alone: 10
        // pixels are 50 units, or 25 on a zoomed object.
        numeric::imageDebugHooks().pixelToRealZoom = [](double px, UInt8 zoom) {
            return zoom ? px * kLMUnitsPerPixel / 2 : px * kLMUnitsPerPixel;
        };
        scaleType.emplace(gScaleType, SInt16(0));
        // The recheck list is reached through free functions and not through the fixture, so
        // entries of one test would otherwise carry over into the next. It is emptied at both ends
        // for that reason.
        LengthMeasure_ClearRecheckObject();
    }
    void TearDown() override {
        LengthMeasure_ClearRecheckObject();
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // An object of the current side as the teaching places it, with its identifier.
    static OBJ** part(Rect r, long fieldX = kFieldX, long fieldY = kFieldY) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = r;
        (**o).moveX = SInt32(fieldX);
        (**o).moveY = SInt32(fieldY);
        // The identifier has to exist before any link is made, because entries name their partner
        // by it and not by the handle.
        files::addObjectId(o);
        return o;
    }
    // The object as its own check leaves it: judged, found (h, v) pixels from where it was taught.
    static void found(OBJ** o, int h, int v) {
        (**o).inspected = 1;
        // The offset counts only together with the finished flag set above. An object that is not
        // finished is measured where it was taught, even when it holds an offset.
        obj::setChipFoundOffset(o, obj::MeasureOffset{h, v});
    }
    // A link as the editor makes it: a setting entry on the fiducial, a result entry on the target.
    static void link(OBJ** fiducial, OBJ** target, const LMSetting& s) {
        // Each side is read whole, extended and written back, so a fiducial can collect several
        // targets and a target several fiducials, in the order of the calls. Nothing is replaced:
        // linking the same pair twice would leave two entries on each side. A failed assertion
        // here ends only this helper, not the test that called it.
        Array f = arrayFromObj(fiducial);
        f.push_back(makeSettingEntry(objIdOf(target), s));
        ASSERT_TRUE(setArrayToObj(fiducial, f));
        Array t = arrayFromObj(target);
        t.push_back(makeResultEntry(objIdOf(fiducial)));
        ASSERT_TRUE(setArrayToObj(target, t));
    }
    // The taught distances of the scene and the allowances given.
    static LMSetting setting(float ax, float ax2, float ay, float ay2, bool notX = false, bool notY = false) {
        // The taught distances equal those of the scene, so the measured deviation is just the
        // found offset: 3 pixels to the right read as 0.15 mm in X.
        LMSetting s;
        s.distanceX = 10.0f;
        s.distanceY = 5.0f;
        s.allowanceX = ax;
        s.allowanceX2 = ax2;
        s.allowanceY = ay;
        s.allowanceY2 = ay2;
        s.notInspectionX = notX;
        s.notInspectionY = notY;
        return s;
    }
    // The nth result entry of an object (an empty dictionary when there is none).
    static Value resultEntry(OBJ** o, std::size_t nth = 0) {
        // The countdown runs only on result entries, because the type is compared first. With nth
        // 1 the first result entry lowers it to 0 and the second is returned; settings and
        // deviations in between do not count. The entry is returned by value, since the array read
        // here ends with the loop.
        for (const Value& e : arrayFromObj(o))
            if (entryDataType(e) == kLMResultEntry && nth-- == 0) return e;
        return Value(Dict{});
    }
    static int resultOf(OBJ** o, std::size_t nth = 0) {
        // The copy has to stay alive while the pointer found in it is used. An absent result reads
        // as 0, which covers both an unmeasured entry and an object without result entries; a
        // result that is not a number reads as -1.
        const Value e = resultEntry(o, nth);
        const Value* r = e.find(kLMResult);
        return r ? int(r->number().value_or(-1)) : 0;
    }
    // A missing deviation gives -99, far from any value the tests expect, so a measurement that
    // wrote nothing fails the comparison instead of passing as 0.
    static double diffOf(OBJ** o, const char* key) {
        const Value e = resultEntry(o);
        const Value* r = e.find(key);
        return r ? r->number().value_or(-99) : -99;
    }
    static std::string text(OBJ** o, unsigned char withMessage, unsigned char withDetail,
                            long capacity = 512) {
        char buffer[512];
        // Filling the buffer first makes a missing terminator show up as trailing x characters,
        // where a zeroed buffer would hide it.
        std::memset(buffer, 'x', sizeof buffer);
        if (!LengthMeasure_GetInspectionResultString(o, buffer, capacity, withMessage, withDetail))
            return "<none>";
        return buffer;
    }

    // Members are built before SetUp runs, so this one takes the control rectangle as it was
    // before SetUp replaces it with the test view.
    q7n::test::ScopedValue<Rect> controlScope{::tvRect, ::tvRect};
    hooks::Hooks<numeric::ImageDebugHooks>::Scoped debugScope;
    std::optional<ScopedValue<SInt16>> scaleType;
};

// ---- The attachment ------------------------------------------------------------------------------

TEST_F(LengthMeasureTest, EntriesAreArchivedAfterTheirLengthAndReadBackAndWrittenAgainAlike) {
    OBJ** o = part(kTargetRect);
    LMSetting s = setting(0.05f, -0.05f, 0.1f, 0.0f, false, true);
    s.positionX = kLMOuterEdges;
    Value named = makeSettingEntry(someId(7), s);
    (*named.dict())[kLMDataName] = Value("pitch A");
    Value measured = makeResultEntry(someId(7));
    (*measured.dict())[kLMDiffX] = Value(0.05f);
    (*measured.dict())[kLMDiffY] = Value(-0.1f);
    (*measured.dict())[kLMResult] = Value(int(kLMOutsideY));
    // The third entry is neither a setting nor a result. It has to come back equal as well, which
    // shows that the archive keeps entries whatever their type.
    const Array entries{named, measured, Value(Dict{{kLMDataType, Value(2)}, {kLMDiffD, Value(0.25f)}})};
    ASSERT_TRUE(setArrayToObj(o, entries));

    UniObj** u = getUniversalHandle(o, kLengthMeasureTypeUniversal);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ((**u).version, 0);
    const long size = getUniversalHandleSize(u);
    std::uint32_t n = 0;
    // The length is copied out as four bytes because the payload is raw memory and need not be
    // aligned for a direct read. It counts the archive alone, so the header before it has to be
    // added to get the full size.
    std::memcpy(&n, reinterpret_cast<const char*>(*u) + kLMArchiveLength, 4);
    EXPECT_EQ(size, long(kLMArchive + n)) << "the attachment is exactly 36 + N bytes";
    EXPECT_TRUE(hasLengthMeasureData(o));

    EXPECT_EQ(arrayFromObj(o), entries);
    // The entry holds 0.05 as first and -0.05 as second allowance; the lower bound is the smaller
    // of the two, whichever field it stands in.
    EXPECT_EQ(settingFromEntry(arrayFromObj(o)[0]).lowerX(), -0.05f);
    const auto first = getUniversalPayload(o, kLengthMeasureTypeUniversal);
    // Reading and writing without a change has to give the same bytes. Otherwise a program would
    // differ after being saved merely because its links had been looked at.
    ASSERT_TRUE(setArrayToObj(o, arrayFromObj(o)));
    EXPECT_EQ(getUniversalPayload(o, kLengthMeasureTypeUniversal), first);

    ASSERT_TRUE(setArrayToObj(o, {}));
    EXPECT_FALSE(hasLengthMeasureData(o)) << "an empty array leaves no attachment";
    EXPECT_FALSE(hasLengthMeasureData(nullptr));
    EXPECT_TRUE(arrayFromObj(nullptr).empty());
}

TEST_F(LengthMeasureTest, AnAttachmentCutShortReadsAsNoEntriesAndIsLeftAsItIs) {
    OBJ** f = part(kFiducialRect);
    OBJ** t = part(kTargetRect);
    link(f, t, setting(0, 0, 0, 0));
    found(f, 0, 0);
    found(t, 0, 0);
    const std::vector<std::uint8_t> whole = *getUniversalPayload(t, kLengthMeasureTypeUniversal);
    // Each proper prefix is tried, from no bytes at all up to one byte short, so the cut falls
    // once at every position of the header and of the archive. Both objects count as found, so
    // only the unreadable entries keep the target from being judged.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<std::uint8_t> shorter(whole.begin(), whole.begin() + long(cut));
        ASSERT_TRUE(setUniversalPayload(t, kLengthMeasureTypeUniversal, shorter));
        EXPECT_TRUE(arrayFromObj(t).empty());
        // A read, a measurement and a clearing never replace what could not be read.
        lengthMeasure(t);
        LengthMeasure_ClearInspectionResult(t);
        // Writing back the empty array that was read would delete the attachment, and the link
        // with it. The bytes must therefore stay as they were, damaged or not.
        EXPECT_EQ(getUniversalPayload(t, kLengthMeasureTypeUniversal), shorter);
        EXPECT_EQ((**t).ngCode, 0);
    }
    // A length that claims more than the attachment holds, and an archive of something else.
    std::vector<std::uint8_t> longer = whole;
    // The first payload byte is the lowest byte of the length, so adding one makes it claim one
    // byte more than is present.
    longer[0] = std::uint8_t(longer[0] + 1);
    ASSERT_TRUE(setUniversalPayload(t, kLengthMeasureTypeUniversal, longer));
    EXPECT_TRUE(arrayFromObj(t).empty());
    ASSERT_TRUE(setArrayToObj(t, {Value(Dict{})}));
    std::vector<std::uint8_t> dict = *getUniversalPayload(t, kLengthMeasureTypeUniversal);
    // Putting the untouched bytes back makes the entry readable again: a refused read leaves no
    // mark on the object.
    ASSERT_TRUE(setUniversalPayload(t, kLengthMeasureTypeUniversal, whole));
    EXPECT_EQ(arrayFromObj(t).size(), 1u);
    (void)dict;
}

// ---- Where an object was found -------------------------------------------------------------------

TEST_F(LengthMeasureTest, TheResultRectangleFollowsTheFoundOffsetsAsTheKindAndPreferenceSay) {
    struct Case {
        const char* what;
        SInt16 kind;
        bool finished;
        bool packFollow;
        obj::MeasureOffset matching; // +202
        obj::MeasureOffset position; // +184
        int h, v;                    // expected move
    };
    // The two offsets combine by kind. On a rectangle a position offset other than zero replaces
    // the matching offset, so (3, -2) and (1, 4) give (1, 4). On a pack that follows its parent
    // they add up to (4, 2), and on one that does not follow the position is ignored. The row with
    // -128 and 127 needs the stored bytes to be read as signed.
    const Case cases[] = {
        {"not finished: where taught", kKindRECT, false, false, {3, -2}, {1, 4}, 0, 0},
        {"matching offset", kKindRECT, true, false, {3, -2}, {0, 0}, 3, -2},
        {"a position offset replaces it", kKindRECT, true, false, {3, -2}, {1, 4}, 1, 4},
        {"negative bytes", kKindRECT, true, false, {-128, 127}, {0, 0}, -128, 127},
        {"pack following its parent adds both", kKindPACK, true, true, {3, -2}, {1, 4}, 4, 2},
        {"pack not following keeps the matching", kKindPACK, true, false, {3, -2}, {1, 4}, 3, -2},
        {"pack following without a position", kKindPACK, true, true, {3, -2}, {0, 0}, 3, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** o = part(kTargetRect);
        (**o).kind = c.kind;
        (**o).inspected = c.finished ? 1 : 0;
        // Both offsets are stored in the unfinished case too, so there the cleared finished flag
        // alone keeps the rectangle where it was taught.
        obj::setChipFoundOffset(o, c.matching);
        obj::setMeasureOffset(o, c.position);
        // The other choice writes a different bit rather than 0, so a check for any option being
        // set would wrongly count as following.
        prefs::write<UInt8>(kPrefPackOptions, c.packFollow ? 0x2 : 0x1);
        const Rect r = getResultObjRect(o);
        EXPECT_EQ(r.left, kTargetRect.left + c.h);
        EXPECT_EQ(r.right, kTargetRect.right + c.h);
        EXPECT_EQ(r.top, kTargetRect.top + c.v);
        EXPECT_EQ(r.bottom, kTargetRect.bottom + c.v);
    }
}

TEST_F(LengthMeasureTest, MeasurementPointsAreBoardPositionsOfTheChosenEdges) {
    OBJ** o = part(kTargetRect); // centre (310, 210), view centre (320, 240)
    struct Case {
        short h, v;
        long x, y;
    };
    // Board coordinates grow as the point moves left and up in the view: x is the field plus 5
    // times (320 - h). The centre at 310 gives 10000 + 50, selector 1 takes the left edge at 300
    // and gives +100, and selector 2 takes the right edge at 320 and gives +0. In Y, 1 is the top
    // and 2 the bottom. Any other selector falls back to the centre, as 7 and -1 show.
    const Case cases[] = {{0, 0, kFieldX + 50, kFieldY + 150},
                          {1, 1, kFieldX + 100, kFieldY + 200},
                          {2, 2, kFieldX + 0, kFieldY + 100},
                          {7, -1, kFieldX + 50, kFieldY + 150}};
    for (const Case& c : cases) {
        const LMRealPoint p = LengthMeasure_GetRealObjPoint(o, c.h, c.v);
        EXPECT_EQ(p.x, c.x) << c.h;
        EXPECT_EQ(p.y, c.y) << c.v;
    }
    (**o).flags |= kObjFlagZoomed;
    (**o).rect = Rect{200, 301, 220, 320}; // centre 310.5: 9.5 px, 23.75 units, truncated
    // A zoomed pixel is 2.5 units, so 9.5 pixels make 23.75, and the fraction is dropped rather
    // than rounded up to 24.
    EXPECT_EQ(LengthMeasure_GetRealObjPoint(o, 0, 0).x, kFieldX + 23);
}

// ---- The judgement -------------------------------------------------------------------------------

TEST_F(LengthMeasureTest, TheTableOfAllowancesAndAxes) {
    struct Case {
        const char* what;
        int h, v; // where the target was found, in pixels (0.05 mm each)
        LMSetting s;
        int result;
        SInt16 ngKind;
        float diffX, diffY;
    };
    // The allowances bound a closed band and may be given in either order. Two pixels make 0.10
    // mm, beyond a band of -0.05 to 0.05, while one pixel lies on the bound and passes. An axis
    // that is not judged still records its deviation, as the 0.2 rows show, but cannot fail the
    // target. With neither axis judged the result is the one for Y not judged.
    const Case cases[] = {
        {"new link, exact", 0, 0, setting(0, 0, 0, 0), kLMWithinXY, 127, 0, 0},
        {"new link, 0.05 off", 1, 0, setting(0, 0, 0, 0), kLMOutsideX, 128, 0.05f, 0},
        {"on the upper bound", 1, 0, setting(0.05f, -0.05f, 0, 0), kLMWithinXY, 127, 0.05f, 0},
        {"bounds the other way", 1, 0, setting(-0.05f, 0.05f, 0, 0), kLMWithinXY, 127, 0.05f, 0},
        {"on the lower bound", -1, 0, setting(0.05f, -0.05f, 0, 0), kLMWithinXY, 127, -0.05f, 0},
        {"beyond the band", 2, 0, setting(0.05f, -0.05f, 0, 0), kLMOutsideX, 128, 0.1f, 0},
        {"beyond the other way", -2, 0, setting(-0.05f, 0.05f, 0, 0), kLMOutsideX, 128, -0.1f, 0},
        {"Y outside", 0, 3, setting(0, 0, 0.1f, -0.1f), kLMOutsideY, 128, 0, 0.15f},
        {"both outside", 2, -2, setting(0, 0, 0, 0), kLMOutsideXY, 128, 0.1f, -0.1f},
        {"X not judged", 4, 0, setting(0, 0, 0, 0, true), kLMWithinNoX, 127, 0.2f, 0},
        {"X not judged, Y outside", 4, 1, setting(0, 0, 0, 0, true), kLMOutsideY, 128, 0.2f, 0.05f},
        {"Y not judged", 0, 4, setting(0, 0, 0, 0, false, true), kLMWithinNoY, 127, 0, 0.2f},
        {"neither judged", 4, 4, setting(0, 0, 0, 0, true, true), kLMWithinNoY, 127, 0.2f, 0.2f},
        {"a wide band", -40, 40, setting(-3, 3, 2, -2), kLMWithinXY, 127, -2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** f = part(kFiducialRect);
        OBJ** t = part(kTargetRect);
        link(f, t, c.s);
        found(f, 0, 0);
        found(t, c.h, c.v);
        lengthMeasure(t);
        EXPECT_EQ(resultOf(t), c.result);
        EXPECT_EQ((**t).ngCode, c.ngKind);
        // Results above 99 are the outside verdicts; only these set the NG flag, while a pass
        // still leaves 127 in the code.
        EXPECT_EQ(((**t).flags & kObjFlagNG) != 0, c.result > 99);
        EXPECT_NEAR(diffOf(t, kLMDiffX), c.diffX, 1e-5);
        EXPECT_NEAR(diffOf(t, kLMDiffY), c.diffY, 1e-5);
        // The starting values are ones the call does not produce, so both outputs are shown to be
        // written. For the fiducial the call returns false and yet writes them, as judgement 1 and
        // kind 0.
        unsigned char judgement = 9;
        int kind = -1;
        EXPECT_TRUE(LengthMeasure_GetInspectionResult(t, &judgement, &kind));
        EXPECT_EQ(kind, c.ngKind);
        EXPECT_EQ(judgement, c.result > 99 ? 0 : 1);
        EXPECT_EQ(resultOf(f), 0) << "the fiducial is not judged";
        EXPECT_FALSE(LengthMeasure_GetInspectionResult(f, &judgement, &kind));
        EXPECT_EQ(judgement, 1);
        EXPECT_EQ(kind, 0);
    }
}

// Distances, deviations and allowances are whole hundredths of a millimetre: judged in whole board
// units the verdict is exact, and the measurement must agree with it on every case, bounds included.
TEST_F(LengthMeasureTest, RandomBandsAgreeWithTheJudgementInWholeUnits) {
    // The fixed seed repeats the same cases on each run, so a failing one can be reproduced from
    // its index.
    std::mt19937 rng(146);
    auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 400; ++i) {
        const int h = between(-12, 12), v = between(-12, 12);
        // Taught distances up to 0.20 mm off and found offsets up to 0.60 mm give deviations of up
        // to 0.80 mm, against allowances of up to 0.40 mm. Passes, failures and exact hits on a
        // bound can therefore all turn up.
        const int taughtX = between(980, 1020), taughtY = between(480, 520); // hundredths
        const int ax = between(-40, 40), ax2 = between(-40, 40), ay = between(-40, 40),
                  ay2 = between(-40, 40);
        LMSetting s;
        s.distanceX = float(taughtX) / 100;
        s.distanceY = float(taughtY) / 100;
        s.allowanceX = float(ax) / 100;
        s.allowanceX2 = float(ax2) / 100;
        s.allowanceY = float(ay) / 100;
        s.allowanceY2 = float(ay2) / 100;
        OBJ** f = part(kFiducialRect);
        OBJ** t = part(kTargetRect);
        link(f, t, s);
        found(t, h, v);
        lengthMeasure(t);
        // Worked in hundredths of a millimetre: found 3 pixels right with 1010 taught, the
        // deviation is 1000 + 15 - 1010 = 5. Allowances of 5 and -5 put that on the bound, so it
        // passes. In floating point a plain comparison could land on either side of such a bound,
        // which is what this integer verdict guards against.
        const int diffX = 1000 + 5 * h - taughtX, diffY = 500 + 5 * v - taughtY;
        const bool ngX = diffX < std::min(ax, ax2) || diffX > std::max(ax, ax2);
        const bool ngY = diffY < std::min(ay, ay2) || diffY > std::max(ay, ay2);
        const int expected = ngX && ngY ? kLMOutsideXY : ngX ? kLMOutsideX : ngY ? kLMOutsideY : kLMWithinXY;
        ASSERT_EQ(resultOf(t), expected) << "dX " << diffX << " in [" << ax << ", " << ax2 << "], dY "
                                         << diffY << " in [" << ay << ", " << ay2 << "]";
        // Rounding takes out the float error before the comparison, since a stored 0.15 times 100
        // need not be exactly 15.
        EXPECT_EQ(std::lround(diffOf(t, kLMDiffX) * 100), diffX);
        EXPECT_EQ(std::lround(diffOf(t, kLMDiffY) * 100), diffY);
        // Both objects go after each round, so the side does not grow by 800 objects over the
        // loop.
        disposeObj(f);
        disposeObj(t);
    }
}

TEST_F(LengthMeasureTest, EdgesFollowThePositionAndWhichSideTheTargetLiesOn) {
    struct Case {
        const char* what;
        int position;
        Rect target;
        float dX; // measured X distance (distance taught 0)
    };
    // Fiducial from 100 to 120: facing edges of a target to its right are 120 and the target's left.
    const Case cases[] = {
        {"centres", kLMCentres, Rect{200, 300, 220, 320}, 10.0f},
        {"unknown value: centres", 9, Rect{200, 300, 220, 320}, 10.0f},
        {"facing, target right", kLMFacingEdges, Rect{200, 300, 220, 320}, 9.0f},
        {"outer, target right", kLMOuterEdges, Rect{200, 300, 220, 320}, 11.0f},
        {"facing, target left", kLMFacingEdges, Rect{200, 0, 220, 40}, 3.0f},
        {"outer, target left", kLMOuterEdges, Rect{200, 0, 220, 40}, 6.0f},
        {"facing, level: target right, fiducial left", kLMFacingEdges, Rect{200, 90, 220, 130}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** f = part(kFiducialRect);
        OBJ** t = part(c.target);
        LMSetting s;
        s.positionX = c.position;
        s.positionY = c.position;
        link(f, t, s);
        lengthMeasure(t);
        EXPECT_NEAR(diffOf(t, kLMDiffX), c.dX, 1e-5);
        // Not judged, X takes centres whatever its position says.
        LMSetting notJudged = s;
        notJudged.notInspectionX = true;
        OBJ** t2 = part(c.target);
        // The fiducial now holds settings for two targets with different axis choices, so the
        // right one has to be picked by the target's identifier.
        link(f, t2, notJudged);
        lengthMeasure(t2);
        const float centres = std::abs(float(c.target.left + c.target.right) / 2 - 110.0f) * 5 / 100;
        EXPECT_NEAR(diffOf(t2, kLMDiffX), centres, 1e-5);
    }
}

TEST_F(LengthMeasureTest, ObjectsInOtherFieldsAreMeasuredOnTheBoard) {
    // The same part seen from a field 2.00 mm further right: found 0.05 mm right of where taught.
    OBJ** f = part(kFiducialRect);
    // The fiducial's centre lies at 10000 + 210 * 5 = 11050 on the board and the target's at 9800
    // + 50 * 5 = 10050, which is 10.00 mm although the picture shows only 160 pixels. The found
    // pixel takes the target to 10045, so the deviation is 0.05 mm, on the upper bound.
    OBJ** t = part(Rect{200, 260, 220, 280}, kFieldX - 200);
    link(f, t, setting(0.05f, 0, 0, 0));
    found(f, 0, 0);
    found(t, 1, 0);
    lengthMeasure(t);
    EXPECT_EQ(resultOf(t), kLMWithinXY);
    EXPECT_NEAR(diffOf(t, kLMDiffX), 0.05, 1e-5);
}

TEST_F(LengthMeasureTest, AnNGFromTheFirstFiducialIsNotUndoneByTheSecond) {
    OBJ** near = part(kFiducialRect);
    OBJ** far = part(Rect{400, 100, 420, 120});
    OBJ** t = part(kTargetRect);
    link(near, t, setting(0, 0, 0, 0)); // taught 10 x 5: the found offset puts it 0.05 off
    LMSetting wide = setting(-1, 1, -1, 1);
    // This fiducial lies 200 pixels below the target, so 10.00 mm is the taught Y distance that
    // fits. Only the 0.05 mm in X remains, well inside 1 mm, and the second entry passes on its
    // own.
    wide.distanceY = 10.0f;
    link(far, t, wide);
    found(t, 1, 0);
    lengthMeasure(t);
    EXPECT_EQ(resultOf(t, 0), kLMOutsideX);
    EXPECT_EQ(resultOf(t, 1), kLMWithinXY);
    EXPECT_EQ((**t).ngCode, kLMNgKindOutside);
    EXPECT_TRUE((**t).flags & kObjFlagNG);
    EXPECT_EQ(text(t, 1, 0), "X position shift X:0.05") << "the text is the first entry's";
}

TEST_F(LengthMeasureTest, ATargetAlreadyNGKeepsItsOwnVerdict) {
    OBJ** f = part(kFiducialRect);
    OBJ** t = part(kTargetRect);
    link(f, t, setting(0, 0, 0, 0));
    found(t, 0, 0);
    (**t).ngCode = 5;
    (**t).flags |= kObjFlagNG;
    // The measurement still fills in its entry, but the code of an earlier failure is kept, so the
    // object goes on reporting its first cause.
    lengthMeasure(t);
    EXPECT_EQ(resultOf(t), kLMWithinXY);
    EXPECT_EQ((**t).ngCode, 5);
}

TEST_F(LengthMeasureTest, AMissingFiducialOrSettingLeavesTheEntryUnmeasured) {
    struct Case {
        const char* what;
        void (*spoil)(OBJ** fiducial, OBJ** target);
    };
    const Case cases[] = {
        {"fiducial hidden", [](OBJ** f, OBJ**) { (**f).flags |= kObjFlagHidden; }},
        {"fiducial deleted", [](OBJ** f, OBJ**) { disposeObj(f); }},
        {"fiducial on the other side",
         [](OBJ** f, OBJ**) {
             {
                 // The copy on side B carries the same identifier while the original goes away, so
                 // the identifier exists only on the side that is not current. A search across
                 // both sides would find it and measure.
                 SideScope b(kSideB);
                 OBJ** g = newObj();
                 std::memcpy((**g).objId, (**f).objId, 16);
             }
             disposeObj(f);
         }},
        {"no setting for the target", [](OBJ** f, OBJ**) { setArrayToObj(f, {}); }},
        {"a setting for another object",
         [](OBJ** f, OBJ**) { setArrayToObj(f, {makeSettingEntry(someId(7), LMSetting{})}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** f = part(kFiducialRect);
        OBJ** t = part(kTargetRect);
        link(f, t, setting(0, 0, 0, 0));
        // At 5 pixels the target is 0.25 mm off in both axes, with zero allowances. Had the entry
        // been measured after all, the code and the flag would show it.
        found(t, 5, 5);
        c.spoil(f, t);
        lengthMeasure(t);
        EXPECT_EQ(resultOf(t), kLMNotMeasured);
        EXPECT_EQ((**t).ngCode, 0);
        EXPECT_FALSE((**t).flags & kObjFlagNG);
        EXPECT_FALSE(LengthMeasure_GetInspectionResult(t, nullptr, nullptr));
    }
}

TEST_F(LengthMeasureTest, TheFirstVisibleObjectOfAnIdentifierIsTheFiducial) {
    OBJ** hidden = part(Rect{100, 60, 120, 80});
    OBJ** f = part(kFiducialRect);
    OBJ** later = part(Rect{100, 200, 120, 220});
    // The identifiers are made equal before the link is written, so its entries name all three
    // objects at once.
    std::memcpy((**f).objId, (**hidden).objId, 16);
    std::memcpy((**later).objId, (**hidden).objId, 16);
    (**hidden).flags |= kObjFlagHidden;
    OBJ** t = part(kTargetRect);
    link(f, t, setting(0, 0, 0, 0));
    EXPECT_EQ(LMObjIndex::ofCurrentSide().find(objIdOf(f)), f);
    EXPECT_EQ(findLengthMeasureObject(objIdOf(f)), f);
    // The verdict shows which one was used: from f the distance is exactly 10.00 mm, while the
    // hidden object would give 12.00 and the later one 5.00, both outside zero allowances.
    lengthMeasure(t);
    EXPECT_EQ(resultOf(t), kLMWithinXY);
}

// ---- The pass at the end of a run and the recheck -------------------------------------------------

TEST_F(LengthMeasureTest, TheEndOfARunMeasuresFinishedTargetsAndARecheckTheRest) {
    OBJ** f = part(kFiducialRect);
    OBJ** finished = part(kTargetRect);
    OBJ** unfinished = part(Rect{300, 300, 320, 320});
    OBJ** badMark = part(Rect{250, 300, 270, 320});
    OBJ** fiducialOnly = part(Rect{10, 10, 30, 30});
    // X must match exactly while Y may be off by 20 mm, since these targets stand at different
    // heights. The two pixels found below therefore decide the verdict in X alone.
    for (OBJ** t : {finished, unfinished, badMark}) link(f, t, setting(0, 0, -20, 20));
    link(fiducialOnly, f, setting(-50, 50, -50, 50));
    (**fiducialOnly).flags |= kObjFlagHidden; // its link to f is never measured
    found(f, 0, 0);
    found(finished, 2, 0);
    found(badMark, 2, 0);
    (**badMark).flags204 |= kObjFlags204BadMarkSkip;
    (**badMark).ngCode = kNgCodeBadMarkSkip;
    // The pass takes objects whose own check is finished and leaves out those skipped for a bad
    // mark, whose code must survive. The fiducial f is itself a target here, but its partner is
    // hidden, so it stays unmeasured with code 0.
    LengthMeasure_InspectionObjects();
    EXPECT_EQ(resultOf(finished), kLMOutsideX);
    EXPECT_EQ(resultOf(unfinished), kLMNotMeasured);
    EXPECT_EQ(resultOf(badMark), kLMNotMeasured);
    EXPECT_EQ((**badMark).ngCode, kNgCodeBadMarkSkip);
    EXPECT_EQ(resultOf(f), kLMNotMeasured);
    EXPECT_EQ((**f).ngCode, 0);

    // The operator re-inspects two objects: both are measured, whether finished or not.
    LengthMeasure_ClearRecheckObject();
    LengthMeasure_AddRecheckObject(nullptr);
    LengthMeasure_AddRecheckObject(fiducialOnly); // measured too: it holds no result entry
    LengthMeasure_AddRecheckObject(unfinished);
    LengthMeasure_AddRecheckObject(part(Rect{0, 0, 5, 5})); // no link: not listed
    LengthMeasure_RecheckObjects();
    // Never found, the object is measured where it was taught: X is exact and Y is 10.00 mm
    // against 5.00 taught, within the 20 mm allowed.
    EXPECT_EQ(resultOf(unfinished), kLMWithinXY);
    EXPECT_EQ((**unfinished).ngCode, kLMNgKindMeasured);
    // The list went with the recheck; a list cleared is not measured.
    (**unfinished).ngCode = 0;
    // The code was reset to 0 just before, so a list that had outlived the recheck would show by
    // setting it again.
    LengthMeasure_RecheckObjects();
    LengthMeasure_AddRecheckObject(finished);
    LengthMeasure_ClearRecheckObject();
    LengthMeasure_RecheckObjects();
    EXPECT_EQ((**unfinished).ngCode, 0);
}

TEST_F(LengthMeasureTest, ClearingDropsResultsAndDeviationsAndKeepsSettings) {
    OBJ** f = part(kFiducialRect);
    OBJ** t = part(kTargetRect);
    link(f, t, setting(0, 0, 0, 0));
    found(t, 3, 0);
    lengthMeasure(t);
    Array withDeviation = arrayFromObj(t);
    // A deviation entry is added by hand beside the measured result, to show that clearing drops
    // it whole, while a result entry only loses its measured values and keeps naming its fiducial.
    withDeviation.push_back(Value(Dict{{kLMDataType, Value(2)}, {kLMDiffD, Value(0.5f)}}));
    ASSERT_TRUE(setArrayToObj(t, withDeviation));
    const Array settings = arrayFromObj(f);

    LengthMeasure_ClearInspectionResult(t);
    LengthMeasure_ClearInspectionResult(f);
    LengthMeasure_ClearInspectionResult(nullptr);
    const Array cleared = arrayFromObj(t);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0], makeResultEntry(objIdOf(f)));
    EXPECT_EQ(arrayFromObj(f), settings);
    EXPECT_EQ(text(t, 1, 0), "Y position shift Y:0") << "an unmeasured entry reads as result 0";

    OBJ** deviationsOnly = part(kTargetRect);
    ASSERT_TRUE(
        setArrayToObj(deviationsOnly, {Value(Dict{{kLMDataType, Value(2)}, {kLMDiffD, Value(1.0f)}})}));
    // With only deviations on the object nothing remains after the clearing, and the attachment
    // itself goes instead of staying behind empty.
    LengthMeasure_ClearInspectionResult(deviationsOnly);
    EXPECT_FALSE(hasLengthMeasureData(deviationsOnly));
}

// ---- Result texts --------------------------------------------------------------------------------

TEST_F(LengthMeasureTest, ResultTextsByResultAndMode) {
    struct Case {
        const char* what;
        int h, v;
        LMSetting s;
        const char* brief;   // message with the deviations
        const char* detail;  // the detail block alone
        const char* message; // message and detail block
    };
    // After its leading 4 the detail block lists, for X and then for Y, the taught distance, the
    // lower bound, the upper bound and the deviation. In the first row 10, -0.05, 0.05, 0.05 are X
    // and 5, 0, 0, 0 are Y. An axis that is not judged leaves its four fields empty but keeps the
    // commas, so the other fields hold their places.
    const Case cases[] = {
        {"within both", 1, 0, setting(0.05f, -0.05f, 0, 0), "XY position shift X:0.05 Y:0",
         "<4,10,-0.05,0.05,0.05,5,0,0,0,>", "XY position shift<4,10,-0.05,0.05,0.05,5,0,0,0,>"},
        {"X outside", 3, 0, setting(0, 0.1f, 0, 0), "X position shift X:0.15", "<4,10,0,0.1,0.15,5,0,0,0,>",
         "X position shift<4,10,0,0.1,0.15,5,0,0,0,>"},
        {"Y outside", 0, -3, setting(0, 0, 0, 0), "Y position shift Y:-0.15", "<4,10,0,0,0,5,0,0,-0.15,>",
         "Y position shift<4,10,0,0,0,5,0,0,-0.15,>"},
        {"both outside", 3, -3, setting(0, 0, 0, 0), "XY position shift X:0.15 Y:-0.15",
         "<4,10,0,0,0.15,5,0,0,-0.15,>", "XY position shift<4,10,0,0,0.15,5,0,0,-0.15,>"},
        {"X not judged", 3, 0, setting(0, 0, 0, 0, true), "Y position shift Y:0", "<4,,,,,5,0,0,0,>",
         "Y position shift<4,,,,,5,0,0,0,>"},
        {"Y not judged", 0, 3, setting(0, 0, 0, 0, false, true), "X position shift X:0", "<4,10,0,0,0,,,,,>",
         "X position shift<4,10,0,0,0,,,,,>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** f = part(kFiducialRect);
        OBJ** t = part(kTargetRect);
        link(f, t, c.s);
        found(t, c.h, c.v);
        lengthMeasure(t);
        EXPECT_EQ(text(t, 1, 0), c.brief);
        EXPECT_EQ(text(t, 0, 1), c.detail);
        EXPECT_EQ(text(t, 1, 1), c.message);
        EXPECT_EQ(text(f, 1, 0), "<none>") << "a fiducial has no result entry";
        // Without its fiducial the detail has nothing to say.
        (**f).flags |= kObjFlagHidden;
        // The distance and the bounds come from the fiducial's setting, so hiding the fiducial
        // removes the detail block, though the target still holds its result.
        EXPECT_EQ(text(t, 0, 1), "<none>");
        const std::string brief = c.brief;
        // Two characters before the first colon is the space ahead of the axis letter: in X
        // position shift X:0.15 the colon is at 18, and the first 16 characters are the message.
        EXPECT_EQ(text(t, 1, 1), brief.substr(0, brief.find(':') - 2)) << "the message alone";
    }
    OBJ** f = part(kFiducialRect);
    OBJ** t = part(kTargetRect);
    link(f, t, setting(0, 0, 0, 0));
    // Seven characters and the terminator fill the eight bytes.
    EXPECT_EQ(text(t, 1, 1, 8), "Y posit") << "cut to the capacity, terminator included";
    EXPECT_EQ(text(nullptr, 1, 1), "<none>");
}

// ---- The slots ---------------------------------------------------------------------------------

TEST_F(LengthMeasureTest, TheRunTheResultsAndThePackJudgementReachTheMeasurement) {
    hooks::Hooks<inspection::ResultHooks>::Scoped resultScope;
    hooks::Hooks<inspection::RunResultHooks>::Scoped runScope;
    hooks::Hooks<model::PackHooks>::Scoped packScope;
    // The scopes above are built before the registration, which fills the same hook tables they
    // cover.
    measure::registerMeasureChecks();

    OBJ** f = part(kFiducialRect);
    OBJ** t = part(kTargetRect);
    link(f, t, setting(0, 0, 0, 0));
    EXPECT_TRUE(::hasLengthMeasureData(t));
    // Two pixels down are 0.10 mm in Y against zero allowances, so each route below has to report
    // the same failure.
    found(t, 0, 2);
    ::LengthMeasure_InspectionObjects();
    EXPECT_EQ(resultOf(t), kLMOutsideY);
    char buffer[64]{};
    EXPECT_TRUE(inspection::resultHooks().LengthMeasure_GetInspectionResultString(t, buffer, 64, 1, 0));
    EXPECT_STREQ(buffer, "Y position shift Y:0.1");
    // The object's result line is the measurement's text, with its detail block when asked.
    char line[kResultTextMax + 1]{};
    GetResultString(t, line, 0, 0, 0);
    EXPECT_STREQ(line, "Y position shift Y:0.1");
    GetResultString(t, line, 0, 1, 0);
    EXPECT_STREQ(line, "Y position shift<4,10,0,0,0,5,0,0,0.1,>");
    // Both start at the opposite of what is expected, so a slot that returned true without writing
    // them would fail.
    unsigned char ok = 1;
    int code = 0;
    EXPECT_TRUE(hooks::Hooks<model::PackHooks>::get().lengthMeasureResult(t, &ok, &code));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code, kLMNgKindOutside);
    // The run-start clearing of an object takes the measurement's results with it.
    clearFinshInObj(t);
    // Only the outcome goes: result and code are reset, while the entry that links the target to
    // its fiducial stays for the next run.
    EXPECT_EQ(resultOf(t), kLMNotMeasured);
    EXPECT_EQ((**t).ngCode, 0);
    EXPECT_TRUE(hasLengthMeasureData(t));
}

} // namespace
} // namespace q7n::test
