// The Extra Part check on EP objects made as the system makes them: a region of a board with pads,
// traces and sensor noise, learned over its first images; the reset on another image size, the
// difference limit and its question, the too-many text, copies that start afresh, the list's
// upkeep and the node's block in the object store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "checks/color/doal_uneven.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "checks/learndiff/ep_memory.h"
#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "imaging/sharedmem/sharemem.h"
#include "machine/lighting_state.h"
#include "model/objects/duplicate.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_file.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"

namespace q7n::learndiff {
namespace {

struct FieldBlob {
    short left, top, size;
};

// One field of the board: pads and traces on green laminate, each channel jittered by the sensor,
// bright magenta blobs where planted; w x h pixels from (20, 20) as the camera's world lies.
GWorldPtr boardField(unsigned seed, short w, short h, const std::vector<FieldBlob>& blobs = {}) {
    const Rect r{20, 20, short(20 + h), short(20 + w)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            const bool pad = ((x / 20) % 2 == 0) && ((v / 15) % 2 == 0);
            const bool trace = v % 30 == 7 || v % 30 == 8;
            int rgb[3] = {40, 110, 50};
            if (pad)
                rgb[0] = rgb[1] = rgb[2] = 190;
            else if (trace)
                rgb[0] = 150, rgb[1] = 130, rgb[2] = 60;
            for (const FieldBlob& b : blobs)
                if (x >= b.left && x < b.left + b.size && v >= b.top && v < b.top + b.size)
                    rgb[0] = 250, rgb[1] = 20, rgb[2] = 250;
            auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * x;
            p[0] = 0;
            for (int c = 0; c < 3; ++c) p[1 + c] = UInt8(std::clamp(rgb[c] + noise(rng), 0, 255));
        }
    return world;
}

// n blobs of 12 x 12 pixels spread over the field, well apart.
std::vector<FieldBlob> spreadBlobs(int n) {
    std::vector<FieldBlob> v;
    for (int i = 0; i < n; ++i)
        v.push_back(FieldBlob{short(30 + (i % 5) * 50), short(30 + (i / 5) * 50), 12});
    return v;
}

class EPCheckTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        savedPrefs = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        checkEPMem = kEPMemWarnings;
        // The store's fixture reports a process as large as its allocation budget: the memory
        // guard is tested on its own.
        savedLimits = epMemoryLimits();
        setEPMemoryLimits(EPMemoryLimits{std::uint64_t(1) << 40, std::uint64_t(1) << 62});
    }
    void TearDown() override {
        disposeExtraPartList();
        ShareMem_CleanAll();
        setEPMemoryLimits(savedLimits);
        input::inputState().reset();
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        StoreTest::TearDown();
    }

    // An EP object made as the operator adds one, its area inside the field.
    static OBJ** newEP(long side = kSideA) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindEP;
        (**o).rect = Rect{40, 40, 200, 260};
        (**o).moveX = 1000;
        (**o).moveY = 2000;
        return o;
    }
    // One check of the object on a field; the field is disposed of.
    static short check(OBJ** o, GWorldPtr field, UInt8 defer = 0) {
        const short r = EPNoise(o, field, defer);
        DisposeGWorld(field);
        return r;
    }
    // The first image and the ten the node learns before it judges, all good.
    static void learn(OBJ** o, short w = 320, short h = 240, unsigned seed = 1) {
        for (int i = 0; i < 11; ++i) ASSERT_EQ(check(o, boardField(seed + unsigned(i), w, h)), -1) << i;
        ASSERT_FALSE(getExtraPartNode(o)->NowLearning());
    }

    Handle savedPrefs = nullptr;
    EPMemoryLimits savedLimits;
    int beeps = 0;
    hooks::Hooks<SoundHooks>::Scoped soundScope;
    hooks::Hooks<EPCheckHooks>::Scoped epScope;
};

// Once learned, a good field passes and a field with a foreign blob is NG; the object finds its
// node by the name its attachment holds, matched where the object now lies.
TEST_F(EPCheckTest, LearnsThenJudgesAndTheNodeFollowsItsObject) {
    OBJ** o = newEP();
    EXPECT_EQ(getLearnMaster(), nullptr);
    learn(o);
    ASSERT_NE(getLearnMaster(), nullptr);
    EXPECT_EQ(getLearnMaster()->GetNumOfNode(), 1);
    EXPECT_EQ(check(o, boardField(50, 320, 240)), 0);
    EXPECT_EQ(check(o, boardField(51, 320, 240, spreadBlobs(1))), 1);

    (**o).rect = Rect{60, 50, 180, 250};
    (**o).moveX = 3000;
    ULearnDiff* node = getExtraPartNode(o);
    ASSERT_NE(node, nullptr);
    Rect first{};
    unsigned short count = 1;
    node->GetMatchingRects(&first, &count, 0);
    EXPECT_EQ(first.top, 60 - node->boundsOrigin[0]);
    EXPECT_EQ(first.left, 50 - node->boundsOrigin[1]);
    long x = 0, y = 0;
    node->GetMovePosition(&x, &y);
    EXPECT_EQ(x, 3000);
    EXPECT_EQ(y, 2000);
    // Another kind of object has no node.
    (**o).kind = kKindRECT;
    EXPECT_EQ(getExtraPartNode(o), nullptr);
    EXPECT_EQ(EPNoise(o, nullptr, 0), 0);
}

// A learned image of another size resets the node: one beep, the console line, and the check is
// learning again (code 50 in the run). The same size resets nothing.
TEST_F(EPCheckTest, AnImageOfAnotherSizeResetsTheLearning) {
    struct Case {
        const char* name;
        short w, h;
        bool reset;
    } const cases[] = {{"wider", 648, 480, true}, {"higher", 640, 488, true}, {"same size", 640, 480, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disposeExtraPartList();
        OBJ** o = newEP();
        learn(o, 640, 480);
        beeps = 0;
        testing::internal::CaptureStdout();
        const short r = check(o, boardField(77, c.w, c.h));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, c.reset ? -1 : 0);
        EXPECT_EQ(beeps, c.reset ? 1 : 0);
        EXPECT_EQ(out, c.reset ? "EP was reset because size was different.\n" : "");
        EXPECT_EQ(getExtraPartNode(o)->NowLearning(), c.reset);
        disposeObj(o);
    }
}

// The limit in the preferences is corrected and written back.
TEST_F(EPCheckTest, TheDifferenceLimitIsCorrectedAndWrittenBack) {
    struct Case {
        SInt32 stored, used;
    } const cases[] = {{0, 8}, {-3, 1}, {40, 16}, {1, 1}, {16, 16}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs::write<SInt32>(kPrefEPDifferenceLimit, c.stored);
        UInt32 count = 99;
        EXPECT_TRUE(canValidLearn(nullptr, &count));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(prefs::read<SInt32>(kPrefEPDifferenceLimit), c.used);
    }
}

// The operator's learn command: up to the limit the image is learned without a question; above it
// the caution alert asks, and the second button learns nothing (with Option: a new limit).
TEST_F(EPCheckTest, TheLearnCommandAsksAboveTheLimit) {
    struct Case {
        const char* name;
        int blobs;
        int answer;        // the alert's button, 1 or 2 (0: no alert expected)
        bool option;       // Option held at the answer
        long entered;      // the number input's answer
        bool accepted;     // the learning was accepted
        SInt32 limitAfter; // the limit afterwards
    } const cases[] = {
        {"eight learned unasked", 8, 0, false, 0, true, 8},
        {"nine: first button learns", 9, 1, false, 0, true, 8},
        {"nine: second button learns nothing", 9, 2, false, 0, false, 8},
        {"second button with Option, 0 entered", 9, 2, true, 0, false, 1},
        {"second button with Option, 30 entered", 9, 2, true, 30, false, 16},
        {"second button with Option, cancelled", 9, 2, true, 2147483647L, false, 8},
    };
    const int kOptionKey = 58;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disposeExtraPartList();
        prefs::write<SInt32>(kPrefEPDifferenceLimit, 0);
        presenter.messages.clear();
        presenter.answer = c.answer == 2 ? 0 : 1; // the panel's codes of its two buttons
        const long entered = c.entered;
        epCheckHooks().InputNum = [entered](long value, Point, const unsigned char*) {
            EXPECT_EQ(value, 8);
            return entered;
        };
        if (c.option) input::inputState().keyPressed(kOptionKey);
        OBJ** o = newEP();
        learn(o);
        ASSERT_EQ(check(o, boardField(60, 320, 240, spreadBlobs(c.blobs)), 1), 1);
        ULearnDiff* node = getExtraPartNode(o);
        UInt32 count = 0;
        EXPECT_EQ(canValidLearn(o, &count), c.answer == 0);
        EXPECT_EQ(count, UInt32(c.blobs));
        const unsigned learned = node->GetLearnCount();
        EXPECT_EQ(validLearn(o, 1), c.accepted);
        EXPECT_EQ(presenter.messages.size(), c.answer == 0 ? 0u : 1u);
        EXPECT_EQ(prefs::read<SInt32>(kPrefEPDifferenceLimit), c.limitAfter);
        // An accepted step stays; one left unaccepted is taken back by the next calculation.
        EXPECT_EQ(check(o, boardField(61, 320, 240)), 0);
        EXPECT_EQ(node->GetLearnCount(), c.accepted ? learned + 1 : learned);
        input::inputState().reset();
        disposeObj(o);
    }
}

// The too-many text puts the count first, and the limit first where the program's region is Japan.
TEST_F(EPCheckTest, TheTooManyTextNamesCountAndLimitInTheRegionsOrder) {
    const std::filesystem::path resFolder = std::filesystem::temp_directory_path() / "ep_check_res";
    std::filesystem::remove_all(resFolder);
    std::filesystem::create_directories(resFolder / "vers");
    std::filesystem::create_directories(resFolder / "STR#");
    std::ofstream(resFolder / "STR#/133.json")
        << R"(["","","","","","","","","","","","","","","","%ld > %ld"])";
    prefs::write<SInt32>(kPrefEPDifferenceLimit, 8);
    for (int region : {0, 14}) {
        std::ofstream(resFolder / "vers/1.json") << R"({"version":[1,0,128,0],"region":)" << region << "}";
        res::setFolder(resFolder);
        char text[64];
        GetTooManyEP_Error_Str(text, sizeof text, 12);
        EXPECT_STREQ(text, region == 14 ? "8 > 12" : "12 > 8");
    }
    res::setFolder({});
    std::filesystem::remove_all(resFolder);
}

// A duplicated object starts learning from nothing; the one it was copied from keeps its learning.
TEST_F(EPCheckTest, ADuplicateLearnsFromNothing) {
    OBJ** o = newEP();
    learn(o);
    OBJ** copy = model::plainDupNewObj((**o).rect, o);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(getExtraPartNode(copy), nullptr);
    EXPECT_EQ(check(copy, boardField(70, 320, 240)), -1);
    ASSERT_NE(getExtraPartNode(copy), getExtraPartNode(o));
    EXPECT_EQ(getExtraPartNode(copy)->GetLearnCount(), 0u);
    EXPECT_EQ(check(o, boardField(71, 320, 240)), 0);
    EXPECT_EQ(getLearnMaster()->GetNumOfNode(), 2);
}

// The upkeep keeps the nodes of the board's sides and drops the others (a stamp's, a deleted
// object's); disposing of a node frees its name; the whole list goes at once.
TEST_F(EPCheckTest, TheListKeepsTheNodesOfTheBoardsSidesOnly) {
    OBJ** a = newEP(kSideA);
    OBJ** b = newEP(kSideB);
    OBJ** stamp = newEP(kSideStamp);
    OBJ** gone = newEP(kSideA);
    for (OBJ** o : {a, b, stamp, gone}) ASSERT_NE(newExtraPartNode(o), nullptr);
    ULearnDiff* nodeA = getExtraPartNode(a);
    ULearnDiff* nodeB = getExtraPartNode(b);
    {
        SideScope scope(kSideA);
        disposeObj(gone);
    }
    gSide = kSideB;
    garbageCollectionExtraPartNode();
    EXPECT_EQ(gSide, kSideB);
    gSide = kSideA;
    EXPECT_EQ(getLearnMaster()->GetNumOfNode(), 2);
    EXPECT_EQ(getExtraPartNode(a), nodeA);
    EXPECT_EQ(getExtraPartNode(b), nodeB);

    disposeExtraPartNode(a);
    EXPECT_EQ(getLearnMaster()->GetNumOfNode(), 1);
    EXPECT_EQ(getExtraPartNode(a), nullptr);
    disposeExtraPartList();
    EXPECT_EQ(getLearnMaster(), nullptr);
    EXPECT_EQ(getExtraPartNode(b), nullptr);
    // The object makes its node again on its next use.
    EXPECT_NE(newExtraPartNode(b), nullptr);
}

// A calculation that fails judges nothing: the object is NG (never passed) and the log says why.
TEST_F(EPCheckTest, ACalculationErrorIsNeverGood) {
    OBJ** o = newEP();
    // A node that works on half-size images meets a field it cannot halve (1 bit deep).
    ASSERT_TRUE(newExtraPartNode(o)->SetLearnMode(UInt16(kDefaultLearnMode | kModeHalfSize)));
    learn(o);
    const Rect r{20, 20, 260, 340};
    GWorldPtr field = nullptr;
    ASSERT_EQ(NewGWorld(&field, 1, &r, nullptr, nullptr, 0), noErr);
    const short result = check(o, field);
    ASSERT_NE(getExtraPartNode(o)->GetdoCalcError(), 0);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(logged("EP calculation error"));
}

// The node's block in the object store: the length word and the stored form, read back into a new
// node under a fresh name; length 0 is an object without learning; a damaged block gives its code
// and leaves no node behind.
TEST_F(EPCheckTest, TheNodesBlockGoesThroughTheStore) {
    OBJ** o = newEP();
    learn(o);
    const std::int64_t size = extraPartSaveSize(getUniversalHandle(o, ExtraPartTypeUniversal));
    ASSERT_GT(size, 0);
    model::MemorySink sink;
    ASSERT_EQ(SaveExtraPart(o, sink), noErr);
    const std::vector<std::uint8_t>& bytes = sink.bytes();
    ASSERT_EQ(std::int64_t(bytes.size()), size + 4);
    const std::uint32_t length = std::uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    EXPECT_EQ(std::int64_t(length), size);

    struct Case {
        const char* name;
        std::uint32_t length;
        bool damage;
        bool loads;
    } const cases[] = {
        {"whole", length, false, true}, {"length 0", 0, false, true}, {"damaged", length, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** loaded = newEP();
        std::vector<std::uint8_t> data(bytes.begin() + 4, bytes.end());
        if (c.damage) std::fill(data.begin() + 8, data.begin() + 12, 0xFF); // the learned world's row bytes
        model::MemorySource source(data);
        const long before = getLearnMaster()->GetNumOfNode();
        char name[256] = "x";
        const OSErr err = LoadExtraPart(loaded, source, c.length, name);
        EXPECT_EQ(err == noErr, c.loads);
        if (c.length == 0 || !c.loads) {
            EXPECT_EQ(name[0], 0);
            EXPECT_EQ(getLearnMaster()->GetNumOfNode(), before);
        } else {
            ASSERT_NE(name[0], 0);
            auto* node = static_cast<ULearnDiff*>(getLearnMaster()->GetNodeFromName(name));
            ASSERT_NE(node, nullptr);
            EXPECT_NE(node, getExtraPartNode(o));
            EXPECT_EQ(node->GetLearnCount(), getExtraPartNode(o)->GetLearnCount());
            EXPECT_EQ(node->GetSaveSize(), long(size));
        }
        disposeObj(loaded);
    }
}

// An attachment whose object is no EP object (any more) has no node: its block is the length word
// 0, with the alert and the log line, and the save goes on.
TEST_F(EPCheckTest, ASaveWithoutANodeWritesLengthZero) {
    OBJ** o = newEP();
    ASSERT_NE(newExtraPartNode(o), nullptr);
    (**o).kind = kKindRECT;
    model::MemorySink sink;
    EXPECT_EQ(SaveExtraPart(o, sink), noErr);
    EXPECT_EQ(sink.bytes(), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(alerts("The node of Extra_Parts can't be found."), 1);
    EXPECT_TRUE(logged("The node of Extra_Parts can't be found."));
}

// Opening the settings: with Shift on a machine with DOAL lighting the operator picks the lighting
// image (a node that has learned asks first, and the change resets it); with Command the mask
// painting panel, otherwise the parameter panel.
TEST_F(EPCheckTest, OpeningTheSettingsChangesTheLightingOrOpensAPanel) {
    struct Case {
        const char* name;
        int key;           // key held (0 none)
        bool learned;      // the node has learned
        long chosen;       // the lighting image the operator picks
        int answer;        // the caution alert's button, 1 or 2 (0: no alert expected)
        UInt8 worldAfter;  // the object's lighting image afterwards
        bool reset;        // the node's learning was reset
        const char* panel; // the panel opened
    } const cases[] = {
        {"Shift, same image", 56, true, 0, 0, 0, false, ""},
        {"Shift, unlearned node", 56, false, 2, 0, 2, false, ""},
        {"Shift, learned, confirmed", 56, true, 2, 1, 2, true, ""},
        {"Shift, learned, declined", 56, true, 2, 2, 0, false, ""},
        {"Command", 55, true, 0, 0, 0, false, "paint"},
        {"no key", 0, true, 0, 0, 0, false, "param"},
    };
    hooks::Hooks<color::ColorWindowHooks>::Scoped colorScope;
    const SInt32 savedDOAL = gHasDOAL;
    gHasDOAL = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disposeExtraPartList();
        presenter.messages.clear();
        presenter.answer = c.answer == 2 ? 0 : 1;
        const long chosen = c.chosen;
        hooks::Hooks<color::ColorWindowHooks>::get().choiceScreenToUse = [chosen](WindowRef, long) {
            return chosen;
        };
        std::string panel;
        epCheckHooks().ParamSetup = [&panel](ULearnDiff*) {
            panel = "param";
            return short(1);
        };
        epCheckHooks().PaintDiffPanel = [&panel](ULearnDiff*) {
            panel = "paint";
            return short(1);
        };
        OBJ** o = newEP();
        if (c.learned) learn(o);
        ULearnDiff* node = newExtraPartNode(o);
        const unsigned before = node->GetLearnCount();
        if (c.key) input::inputState().keyPressed(c.key);
        EXPECT_EQ(OpenEPEdit(o), c.panel[0] ? 1 : 0);
        input::inputState().reset();
        EXPECT_EQ(panel, c.panel);
        EXPECT_EQ(presenter.messages.size(), c.answer ? 1u : 0u);
        EXPECT_EQ((**o).worldNo, c.worldAfter);
        EXPECT_EQ(node->GetLearnedGWorld() == nullptr, c.reset || !c.learned);
        if (!c.reset) {
            EXPECT_EQ(node->GetLearnCount(), before);
        }
        disposeObj(o);
    }
    gHasDOAL = savedDOAL;
}

} // namespace
} // namespace q7n::learndiff
