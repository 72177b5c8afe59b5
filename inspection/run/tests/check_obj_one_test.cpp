// The judgement of one object by its kind, with recording doubles of the checks of the other
// subsystems: what the prologue leaves alone, the once-per-board rule, the out-of-frame alerts,
// the lead-gap answers, the angle object without a setting, the pack judgement's acceptance and
// a pack's children coming back through the model's pack hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/color/pool_jobs.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "files/stamp_reference_registration.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/board_view_port.h"
#include "inspection/check_one.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/judge/dispatch.h"
#include "inspection/measure_port.h"
#include "inspection/object_picture.h"
#include "inspection/review_port.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/barcode_reader.h"
#include "model/objects/angle_fields.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/store_hooks.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"
#include "review/message_port.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

namespace jf = q7n::obj::judge;

Rect R(short t, short l, short b, short r) {
    return Rect{t, l, b, r};
}

class CheckObjOneTest : public PackTest {
protected:
    void SetUp() override {
        std::memcpy(savedConfig, myConfig, sizeof myConfig);
        PackTest::SetUp();
        // Objects learn their pictures, which their stamps lend on: the borrowed pictures are
        // freed with the program as in the running system.
        files::registerStampReferencePictures();
        Rect bounds = R(0, 0, 480, 640);
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        savedWorld = gWorld;
        savedVDWorld = gVDWorld;
        gWorld = gVDWorld = world;
        myConfig[3] = 1; // retries on: no NG picture outside a repeat pass
        gNowReTry = 0;
        Analysis = 0;
        inspection::registerObjectChecks();
        auto& view = inspection::boardViewPort();
        view.doDcideNCRect = [this](WindowRef, OBJ** o) {
            ncPlaced.push_back(o);
            return ncAnswer;
        };
        // The overlay's queue: each NG cell image waiting in it is handed on when it is drained.
        review::resetMessageRings();
        review::messageHubHooks().SendNGCellImage = [this](review::MessageHubHooks::Bytes) { ++drained; };
        inspection::shellPort().pauseButtonOn = [this] { return pauseOn; };
    }
    void TearDown() override {
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        DisposeGWorld(world);
        gNowReTry = 0;
        Analysis = 0;
        PackTest::TearDown();
        std::memcpy(myConfig, savedConfig, sizeof myConfig);
    }

    // An angle object without a limit is judged NG (code 26) by the dispatch itself: the probe of
    // the tests that only ask whether, and how often, an object reached its kind's judgement.
    static constexpr SInt16 kProbe = kKindANGLE;
    static constexpr SInt16 kProbeCode = 26;

    OBJ** object(SInt16 kind, Rect r = R(100, 100, 140, 160)) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = r;
        return o;
    }
    static UInt8 counter(OBJ** o) { return obj::get<UInt8>(o, jf::kJudgeCounter); }

    SInt32 savedConfig[kMyConfigWords] = {};
    GWorldPtr world = nullptr;
    GWorldPtr savedWorld = nullptr;
    GWorldPtr savedVDWorld = nullptr;
    int drained = 0;
    // An NG cell image of the overlay application waiting in the message port's queue.
    static void queueOverlayImage() {
        const UInt32 command = review::fourCC("ngim"), length = 1;
        std::uint8_t message[review::kMessageDataHeader + 1] = {};
        std::memcpy(message, &command, 4);
        std::memcpy(message + 4, &length, 4);
        message[review::kMessageDataHeader] = 7;
        review::MessageAction(review::kMessageIdData, message);
    }
    test::ScopedValue<SInt32> runMode{gRunMode, 0};
    bool pauseOn = false;
    Boolean ncAnswer = true;
    std::vector<OBJ**> ncPlaced;
    std::vector<OBJ**> checked;
    std::vector<SInt16> anglesSeen;

    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeHooks;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<review::MessageHubHooks>::Scoped messageHubScope;
    hooks::Hooks<inspection::ReviewPort>::Scoped reviewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped runShellScope;
    hooks::Hooks<inspection::MeasurePort>::Scoped measurePortScope;
};

// Kinds judged elsewhere leave the whole record as it was, the judgement counter included; the
// overlay's queue is still drained first.
TEST_F(CheckObjOneTest, KindsJudgedElsewhereChangeNothing) {
    for (SInt16 kind : {SInt16(kKindV45), SInt16(kKindV45C)}) {
        OBJ** o = object(kind, R(0, 0, 0, 0)); // not even the empty rectangle is looked at
        std::vector<char> before(*reinterpret_cast<char**>(o), *reinterpret_cast<char**>(o) + sizeof(OBJ));
        queueOverlayImage();
        EXPECT_TRUE(checkObjOne(nullptr, world, o)) << kind;
        EXPECT_EQ(std::memcmp(before.data(), *o, sizeof(OBJ)), 0) << kind;
    }
    EXPECT_EQ(drained, 2);
    EXPECT_TRUE(ncPlaced.empty());
}

// An object without a frame is handed to the NC placement and never judged; its answer is the
// result.
TEST_F(CheckObjOneTest, EmptyRectangleGoesToNCPlacement) {
    for (Boolean answer : {Boolean(true), Boolean(false)}) {
        ncAnswer = answer;
        OBJ** o = object(kProbe, R(50, 50, 50, 90));
        EXPECT_EQ(checkObjOne(nullptr, world, o), answer);
        EXPECT_TRUE((**o).flags & kObjFlagPlacementPoint);
        EXPECT_EQ((**o).inspected, 0);
        EXPECT_EQ(counter(o), 0);
    }
    EXPECT_EQ(ncPlaced.size(), 2u);
}

TEST_F(CheckObjOneTest, AnObjectIsJudgedOncePerBoard) {
    OBJ** o = object(kProbe);
    EXPECT_TRUE(checkObjOne(nullptr, world, o));
    EXPECT_EQ((**o).ngCode, kProbeCode);
    (**o).ngCode = 0;
    EXPECT_TRUE(checkObjOne(nullptr, world, o));
    EXPECT_EQ((**o).ngCode, 0) << "judged again";
    EXPECT_EQ((**o).inspected, 1);
    EXPECT_EQ(counter(o), 1);
}

// A turned object whose rectangle sticks out but whose turned outline lies inside is judged.
TEST_F(CheckObjOneTest, TurnedOutlineInsideTheWorldIsJudged) {
    OBJ** o = object(kProbe, R(200, -20, 220, 100));
    (**o).rollAngle = 90;
    EXPECT_TRUE(checkObjOne(nullptr, world, o));
    EXPECT_EQ((**o).ngCode, kProbeCode);
    EXPECT_EQ(counter(o), 1);
    EXPECT_TRUE(presenter.messages.empty());
}

// Out of frame: during a run the operator may delete the object or move it into the picture;
// without a run the error is shown. Never judged, no tail. No controller answers the stage move
// to the object; a fake clock lets its waits run out at once.
TEST_F(CheckObjOneTest, OutOfFrameAlerts) {
    FakeClock clock;
    clock.advanceOnRead(1000);
    struct Case {
        SInt32 runMode;
        int answer;
        int putQuestions;
        bool moves;
    };
    const Case cases[] = {
        {1, 1, 1, true},  // OK, then OK to "Do you put it in a screen?": moved inside
        {1, 2, 0, false}, // "Delete this.": no second question
        {0, 1, 0, false}, // no run: the error only
    };
    for (const Case& c : cases) {
        runMode.set(c.runMode);
        presenter.answer = c.answer;
        presenter.messages.clear();
        const Rect outside = R(460, 600, 500, 660);
        OBJ** o = object(kProbe, outside);
        EXPECT_FALSE(checkObjOne(nullptr, world, o));
        EXPECT_EQ(alerts("Do you put it in a screen?"), c.putQuestions) << c.runMode << "/" << c.answer;
        EXPECT_EQ(alerts("outside the picture"), 1) << c.runMode << "/" << c.answer;
        const short shift = c.moves ? -20 : 0;
        EXPECT_EQ((**o).rect.left - outside.left, shift);
        EXPECT_EQ((**o).rect.top - outside.top, shift);
        EXPECT_EQ((**o).rect.right - (**o).rect.left, outside.right - outside.left);
        EXPECT_FALSE((**o).flags & kObjFlagSelected);
        EXPECT_FALSE(obj::get<UInt8>(o, jf::kRunFlags) & jf::kRunFlagStoppedAlert);
        EXPECT_EQ((**o).inspected, 0);
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ(counter(o), 0);
    }
}

// A red-world object is taught and judged on the field's red world, whichever world the run hands
// over: here the plain frame shows the joints without red (as the main frame of the DOAL flip-flop
// does) and the red world, in the second worlds, carries the red slopes. A joint whose slopes lost
// their red (too little solder) is NG; a joint as taught is not.
TEST_F(CheckObjOneTest, FilletObjectsAreJudgedOnTheRedWorld) {
    const Rect bounds = R(0, 0, 480, 640), joint = R(200, 300, 232, 332);
    GWorldPtr red = nullptr;
    ASSERT_EQ(NewGWorld(&red, 32, &bounds, nullptr, nullptr, 0), noErr);
    ScopedValue<GWorldPtr> world2{gWorld2, red}, frame2{gVDWorld2, red}, redPtr{gRedWorldPtr, red};
    ScopedValue<UInt8> sse{gHasSSE, 0};
    if (!gDCellPtr) iniDiffCell();
    // The colour kernels as the start-up registers them, put back as they were afterwards.
    struct ColourKernels {
        const unsigned long jobs[12] = {kMPJobRejectRed,
                                        kMPJobFilletRedCount,
                                        kMPJobToGray,
                                        kMPJobMoreDark,
                                        kMPJobHiCut,
                                        kMPJobAdjustBrightnessUnevenness,
                                        kMPJobBrightnessPriorityPicture,
                                        kMPJobWhichDOALWorld,
                                        kMPJobToGrayBlendRed,
                                        kMPJobGetRedWorldFromDOAL,
                                        kMPJobWhichMixesColorWorld,
                                        kMPJobPaintColor};
        tasks::JobKernel saved[12] = {};
        ColourKernels() {
            for (int i = 0; i < 12; ++i) saved[i] = tasks::jobKernel(jobs[i]);
            color::registerPoolJobs();
        }
        ~ColourKernels() {
            for (int i = 0; i < 12; ++i) tasks::setJobKernel(jobs[i], saved[i]);
        }
    } kernels;
    prefs::write<SInt32>(8, 1);  // passes
    prefs::write<SInt32>(28, 5); // NG-cell margin
    // The pad's texture in both worlds; slopes along both ends of the joint, red as `slope` in
    // the red world only.
    const auto draw = [&](GWorldPtr to, int slope) {
        PixMapHandle pm = GetGWorldPixMap(to);
        for (int v = 0; v < 480; ++v)
            for (int h = 0; h < 640; ++h) {
                const bool inside = v >= joint.top && v < joint.bottom && h >= joint.left && h < joint.right;
                const int x = h - joint.left;
                const bool isSlope = inside && (x < 8 || x >= 24);
                const bool pad = inside && !isSlope && ((x / 2 + v / 3) % 2 == 0);
                const UInt8 grey = pad ? 90 : 20;
                UInt8* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * h;
                p[0] = 0;
                p[1] = UInt8(isSlope ? slope * (x < 8 ? x + 1 : 32 - x) / 8 : grey);
                p[2] = p[3] = grey;
            }
    };
    draw(world, 0);
    draw(red, 255);
    OBJ** o = object(0, joint);
    (**o).flags |= kObjFlagFillet;
    EXPECT_TRUE(checkObjOne(nullptr, world, o));
    ASSERT_GE((**o).picNum, 1) << "taught on the first board";

    struct Case {
        const char* what;
        int slope; // the red of the slopes in the red world
        bool ng;
    };
    const Case cases[] = {{"the joint as taught", 255, false}, {"no red on the slopes", 0, true}};
    for (const Case& c : cases) {
        draw(red, c.slope);
        (**o).inspected = 0;
        (**o).flags &= ~UInt32(kObjFlagNG);
        (**o).ngCode = 0;
        checkObjOne(nullptr, world, o);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.ng) << c.what << ", score " << (**o).score;
        EXPECT_EQ((**o).inspected, 1) << c.what;
    }
    disposeErrPic(o);
    DisposeGWorld(red);
}

// The lead-gap check's answers: codes from the counts it leaves, 10 when it could not measure
// (also -1 when the operator did not break it off). Clean, bridged, surplus and unmeasurable rows
// are judged end to end on drawn boards in the lead-gap run tests.
TEST(LeadGapNGCode, FromTheAnswerAndTheCounts) {
    struct Case {
        short answer;
        SInt8 found;
        UInt8 expected;
        SInt16 code;
    };
    const Case cases[] = {
        {0, 3, 3, 8},      {5, 0, 3, 9},   {5, 4, 3, 28},     {5, 2, 3, 29},
        {32767, 2, 3, 10}, {-1, 2, 3, 10}, {32767, 0, 3, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inspection::leadGapNGCode(c.answer, c.found, c.expected), c.code)
            << c.answer << " " << int(c.found) << "/" << int(c.expected);
}

// A lead-gap check without room for its work image answers -1. The run makes it an NG 10 it counts,
// unless the operator has the pause button on: then the judgement breaks off and leaves the object
// as the check found it, good with the checked code, unfinished (judged again when the run goes
// on) and uncounted. Each version of the check makes its work image its own way.
TEST_F(CheckObjOneTest, AnUnmeasurableLeadGapBreaksOffUnderThePauseButton) {
    struct Case {
        bool pause;
        Boolean result;
        bool ng;
        SInt16 code;
        SInt32 score;
        UInt8 finished;
        UInt8 counted;
    };
    const Case cases[] = {{false, true, true, 10, 0, 1, 1}, {true, false, false, 8, 100, 0, 0}};
    for (UInt16 version : {UInt16(0x0000), UInt16(0x8005), UInt16(0xC005)})
        for (const Case& c : cases) {
            SCOPED_TRACE("version " + std::to_string(version) + (c.pause ? ", pause on" : ", pause off"));
            pauseOn = c.pause;
            OBJ** o = object(kKindICGAP);
            (**o).picNum = 1; // taught
            obj::set<UInt16>(o, kObjGapFlags, version);
            setFreeMemory(0);
            const Boolean result = checkObjOne(nullptr, world, o);
            setFreeMemory(std::int64_t(1) << 40);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.ng);
            EXPECT_EQ((**o).ngCode, c.code);
            EXPECT_EQ((**o).score, c.score);
            EXPECT_EQ((**o).inspected, c.finished);
            EXPECT_EQ(counter(o), c.counted);
        }
}

// The tail's continuous-NG rule: with the rule on, an NG counts only on the board that reaches the
// object's limit; a good board starts the count again.
TEST_F(CheckObjOneTest, ContinuousNGCountsFromTheLimit) {
    struct Case {
        SInt32 ruleOn;
        UInt8 limit;
        std::vector<bool> ngBoards;  // what the check finds, board by board
        std::vector<bool> ngCounted; // what the object shows after each board
    };
    const Case cases[] = {
        {1, 3, {true, true, true, true}, {false, false, true, true}},
        {1, 3, {true, true, false, true, true, true}, {false, false, false, false, false, true}},
        {0, 3, {true, true}, {true, true}},
        {1, 0, {true}, {true}},
    };
    // An angle object is NG without a limit (code 26) and good with one when the measurement
    // finds nothing wrong.
    inspection::measurePort().Send_Angle_Measure_Image = [](OBJ**, GWorldPtr, int) { return short(0); };
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefContinuousNGShown, c.ruleOn);
        OBJ** o = object(kProbe);
        (**o).ngLimit = c.limit;
        for (std::size_t board = 0; board < c.ngBoards.size(); ++board) {
            obj::set<SInt16>(o, jf::kAngleMeasureSetting, c.ngBoards[board] ? 0 : 1);
            (**o).flags &= ~kObjFlagNG;
            (**o).inspected = 0;
            EXPECT_TRUE(checkObjOne(nullptr, world, o));
            EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.ngCounted[board])
                << "limit " << int(c.limit) << " board " << board;
        }
    }
}

// Kinds acted on by other steps of the run are only marked finished (their first-phase mark
// cleared); the 3D kinds are left entirely alone; both report success.
TEST_F(CheckObjOneTest, KindsActedOnElsewhere) {
    constexpr UInt32 kFirstPhase = 0x400000;
    struct Case {
        SInt16 kind;
        bool finished;
    };
    const Case cases[] = {{kKindCAPT, true}, {133, true},       {199, true},
                          {kKindMKNG, true}, {kKindMKOK, true}, {kKindMKAW, true},
                          {kKindBCIL, true}, {kKind3D, false},  {kKind3DCA, false}};
    for (const Case& c : cases) {
        OBJ** o = object(c.kind);
        (**o).flags |= kFirstPhase;
        EXPECT_TRUE(checkObjOne(nullptr, world, o)) << c.kind;
        EXPECT_EQ((**o).inspected, c.finished ? 1 : 0) << c.kind;
        EXPECT_EQ(((**o).flags & kFirstPhase) == 0, c.finished) << c.kind;
        EXPECT_FALSE((**o).flags & kObjFlagNG) << c.kind;
        EXPECT_EQ((**o).picNum, 0) << c.kind << ": no picture taken";
    }
}

// Character reading on a machine whose add-in cannot read: the object is NG with code 131 and the
// reason in message slot 31, in the run and in analysis alike; outside analysis the read process
// hands its text to the board's barcode (emptied, since nothing was read), in analysis it does not.
TEST_F(CheckObjOneTest, CharacterReadingWithoutTheReaderAndTheBarcodeHandOver) {
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped readerScope;
    hooks::Hooks<matching::OCRRunHooks>::Scoped ocrScope;
    std::string message;
    auto& ocr = matching::ocrRunHooks();
    ocr.resultMessage = [&](int slot) { return slot == kOCRMessageSlot ? message : std::string(); };
    ocr.setResultMessage = [&](int slot, const char* text) {
        if (slot == kOCRMessageSlot) message = text;
    };
    for (SInt16 analysis : {SInt16(0), SInt16(1)}) {
        std::vector<std::string> stored;
        machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [&](const char* code) {
            stored.push_back(code);
        };
        message.clear();
        Analysis = analysis;
        OBJ** o = object(kKindOCR);
        const plist::Dict param{{"ocr_proc", plist::Value(1)}, {"toBarcode", plist::Value(true)}};
        setParamToObj(o, &param);
        EXPECT_TRUE(checkObjOne(nullptr, world, o));
        EXPECT_TRUE((**o).flags & kObjFlagNG) << analysis;
        EXPECT_EQ((**o).ngCode, kOCRNGMatch) << analysis;
        EXPECT_EQ(message, kOCRNotAvailableMessage) << analysis;
        EXPECT_EQ(stored, analysis == 0 ? std::vector<std::string>{""} : std::vector<std::string>{})
            << analysis;
    }
}

// The analysis state each part check receives: the chip check the analysis value alone, the IC
// and character checks the analysis value combined with the re-check flag (so an analysis begun
// with the button down reaches them as 2).
TEST(PartCheckMode, ChipTakesTheAnalysisAloneTheOthersWithTheRecheck) {
    struct Case {
        SInt16 analysis;
        UInt8 recheck;
        int chipMode, icMode;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 0, 2, 2}, {0, 1, 0, 1}, {2, 1, 2, 3}};
    for (const Case& c : cases)
        for (SInt16 kind : {SInt16(kKindCHIP), SInt16(kKindICType), SInt16(kKindOCR)})
            EXPECT_EQ(inspection::partCheckMode(kind, c.analysis, c.recheck),
                      kind == kKindCHIP ? c.chipMode : c.icMode)
                << "kind " << kind << " analysis " << c.analysis << " re-check " << int(c.recheck);
}

TEST_F(CheckObjOneTest, AngleObjectWithoutSettingIsNG) {
    int submissions = 0;
    inspection::measurePort().Send_Angle_Measure_Image = [&](OBJ**, GWorldPtr, int) {
        ++submissions;
        return short(1);
    };
    OBJ** o = object(kKindANGLE);
    obj::set<SInt16>(o, jf::kAngleMeasureWords + 2, 5); // a search margin, but no limit
    EXPECT_TRUE(checkObjOne(nullptr, world, o));
    EXPECT_EQ(submissions, 0) << "nothing is sent without a limit";
    EXPECT_TRUE((**o).flags & kObjFlagNG);
    EXPECT_EQ((**o).ngCode, 26);
    EXPECT_EQ(obj::get<SInt16>(o, jf::kMeasuredAngle), -3600);
    EXPECT_EQ((**o).inspected, 1);
    EXPECT_EQ(counter(o), 1);
}

// The pack judgement's acceptance clears an NG, except an angle NG; a pack it refuses with a
// vertical shift becomes NG.
TEST(PackVerdict, AcceptedPackLosesNGUnlessAngle) {
    struct Case {
        bool ngBefore;
        SInt16 code;
        bool accepted;
        bool ngAfter;
        SInt16 codeAfter;
    };
    const Case cases[] = {
        {true, 21, true, false, 0},   {true, 26, true, true, 26},   {true, 21, false, true, 21},
        {false, 22, false, true, 22}, {false, 22, true, false, 22}, {false, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        const auto v = inspection::packVerdict(c.accepted, c.ngBefore, c.code);
        EXPECT_EQ(v.ng, c.ngAfter) << c.code << "/" << c.accepted;
        EXPECT_EQ(v.code, c.codeAfter) << c.code << "/" << c.accepted;
    }
}

// A pack without members is refused by the pack judgement: the NG its angle measurement left
// stays the pack's.
TEST_F(CheckObjOneTest, ThePackKeepsTheNGOfItsMeasurement) {
    inspection::measurePort().Send_Angle_Measure_Image = [&](OBJ** o, GWorldPtr, int) {
        (**o).flags |= kObjFlagNG;
        (**o).ngCode = 21;
        return short(0);
    };
    OBJ** pack = object(kKindPACK);
    obj::set<SInt16>(pack, jf::kAngleMeasureWords, 1);
    EXPECT_TRUE(checkObjOne(nullptr, world, pack));
    EXPECT_TRUE((**pack).flags & kObjFlagNG);
    EXPECT_EQ((**pack).ngCode, 21);
    EXPECT_EQ((**pack).inspected, 1);
}

// A pack is submitted when any of its measurement words asks for it: the limit, the filter word,
// the search margin, or the base-line switch alone (its base line is checked with the submission).
TEST_F(CheckObjOneTest, AnyMeasurementWordSubmitsTheObject) {
    struct Case {
        SInt16 kind;
        std::size_t at;
        bool submitted;
    };
    const Case cases[] = {
        {kKindPACK, jf::kAngleMeasureSetting, true},
        {kKindPACK, jf::kAngleMeasureWords, true},
        {kKindPACK, jf::kAngleMeasureWords + 2, true},
        {kKindPACK, obj::angle::kBaseLineEnable, true},
        {kKindPACK, 0, false},
    };
    for (const Case& c : cases) {
        int submissions = 0;
        inspection::measurePort().Send_Angle_Measure_Image = [&](OBJ**, GWorldPtr, int) {
            ++submissions;
            return short(0);
        };
        OBJ** o = object(c.kind);
        if (c.at != 0) obj::set<SInt16>(o, c.at, 1);
        EXPECT_TRUE(checkObjOne(nullptr, world, o));
        EXPECT_EQ(submissions, c.submitted ? 1 : 0) << c.kind << " at " << c.at;
    }
}

// A pack's children come back through the model's pack hooks into this judgement, with the pack
// turned by its measured angle for the call (tenths taken to the nearest degree, halves to even)
// and put back afterwards.
TEST_F(CheckObjOneTest, PackChildrenReachTheDispatch) {
    inspection::registerPackChecks();
    OBJ** a = makeStamp("A", R(0, 0, 10, 10), kProbe);
    OBJ** b = makeStamp("B", R(0, 0, 10, 10), kProbe);
    // The members are angle objects with a limit: their measurement shows each one judged, and how
    // far the pack is turned meanwhile.
    for (OBJ** stamp : {a, b}) obj::set<SInt16>(stamp, jf::kAngleMeasureSetting, 1);
    struct Case {
        SInt16 measured;
        SInt16 angle;
    };
    for (const Case& c : {Case{25, 2}, Case{35, 4}, Case{-25, -2}, Case{0, 0}}) {
        OBJ** pack = makePack(R(100, 100, 140, 180), {{a, {-10, 0}}, {b, {10, 0}}});
        SymObject(pack, kSymMake, nullptr);
        obj::set<SInt16>(pack, jf::kAngleMeasureSetting, jf::kAngleRelative);
        inspection::measurePort().Send_Angle_Measure_Image = [&](OBJ** o, GWorldPtr, int) {
            if (o != pack) {
                checked.push_back(o);
                anglesSeen.push_back((**pack).rollAngle);
                return short(0);
            }
            obj::set<SInt16>(o, jf::kMeasuredAngle, c.measured);
            return short(c.measured != 0);
        };
        checked.clear();
        anglesSeen.clear();
        EXPECT_TRUE(checkObjOne(nullptr, world, pack));
        ASSERT_EQ(checked.size(), 2u) << c.measured;
        EXPECT_EQ(checked[0], child(pack, 0));
        EXPECT_EQ(checked[1], child(pack, 1));
        for (SInt16 seen : anglesSeen) EXPECT_EQ(seen, c.angle) << c.measured;
        EXPECT_EQ((**pack).rollAngle, 0);
        EXPECT_EQ((**child(pack, 0)).inspected, 1);
    }
}

// The overlay over the TV picture is hidden only when it is shown and the stamp debugger did not
// start the analysis (that panel keeps its overlay).
TEST(HideOverLayTVWin, HidesOnlyAShownOverlayOfAnOrdinaryAnalysis) {
    struct Case {
        bool shown, fromDebugger, hidden;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        hooks::Hooks<inspection::ShellPort>::Scoped scope;
        auto& shell = inspection::shellPort();
        int hides = 0;
        shell.overlayTVWindowShown = [&] { return c.shown; };
        ScopedValue<int> fromDebugger{analyzeFromVuzo, c.fromDebugger ? 1 : 0};
        shell.hideOverlayTVWindow = [&] { ++hides; };
        EXPECT_EQ(HideOverLayTVWin() != 0, c.hidden) << c.shown << c.fromDebugger;
        EXPECT_EQ(hides, c.hidden ? 1 : 0);
    }
}

} // namespace
} // namespace q7n::test
