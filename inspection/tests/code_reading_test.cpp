// Code reading of objects during the run, with recording doubles of the readers and services and a
// fake add-in on the add-in's port as the decoder: no reader at hand is NG unread, an empty text is NG
// although the reader succeeded, a local
// decode asks no one else, keep-previous puts the board barcode back, the local Code 39 reader answers for
// its kind, the last barcode is emptied, a part-number code's picture is kept for lot preservation, a code
// pack's members leave the checks to its last code object, and the stop on code NG reaches the in-line
// conveyor through the one loader-frame sender on a controller line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "camera/live_view_step.h"
#include "checks/matching/barcode_gray.h"
#include "checks/matching/code39.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/recent_files.h"
#include "files/stamp_reference_registration.h"
#include "imaging/cache/sleep_queue.h"
#include "inspection/judge/code_reading.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/loader_hooks.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "review/tests/fake_addin.h"
#include "review/velkora_addin.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using inspection::codeReadingHooks;

// The add-in, present with its code reading, is asked once for the whole program, as on a machine
// that has it; whether the run decodes with it is the preference switch.
[[maybe_unused]] ::testing::Environment* const kCodeReadingAddin =
    ::testing::AddGlobalTestEnvironment(new AddinPresentEnvironment);

// A loaded preference record, a 16-bit field picture, a code object and recording services.
struct CodeBench {
    TempRoot root;
    std::optional<FakeAddin> addin;
    Handle keptPrefs = gPreH;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped keptReading;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped keptBarcode;
    hooks::Hooks<machine::LoaderHooks>::Scoped keptLoader;
    hooks::Hooks<cache::SleepHooks>::Scoped keptSleep;
    ScopedValue<SInt32> connected{gConnected, 0};
    GWorldPtr world = nullptr;
    OBJ** obj = nullptr;
    std::string board = "PREV";
    std::string last = "LAST";
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, long>> blocks;

    explicit CodeBench(short kind) {
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        const Rect bounds{0, 0, 120, 400};
        NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0);
        fill(bounds, 0x7FFF);
        obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**obj).kind = kind;
        (**obj).rect = Rect{20, 20, 100, 380};
        (**obj).blockNo = 3;
        auto& store = hooks::Hooks<files::BarcodeInputHooks>::get();
        // As the barcode store: a non-empty board barcode also becomes the last one.
        store.setBoardBarcode = [this](const std::string& t) {
            board = t;
            if (!t.empty()) last = t;
        };
        codeReadingHooks().clearRollPrinterBarCodeNumberLast = [this] { last.clear(); };
        store.boardBarcode = [this] { return board; };
        machine::loaderHooks().addBlockBarCodeNumber = [this](std::string_view t, long block) {
            blocks.emplace_back(std::string(t), block);
        };
        auto& h = codeReadingHooks();
        h.sendCodePicture = [this](short, GWorldPtr, Rect, const char*) { calls.push_back("send picture"); };
        h.GetTCPIPStrings_ForBarCode = [this](char*, long, const char*) {
            calls.push_back("review answer");
            return -1L;
        };
        h.iQ7NSendBarcodeImage_read = [this](GWorldPtr, Rect, char*) {
            calls.push_back("process read");
            return false;
        };
    }
    ~CodeBench() {
        addin.reset();
        DisposeHandle(reinterpret_cast<Handle>(obj));
        DisposeGWorld(world);
        DisposeHandle(gPreH);
        gPreH = keptPrefs;
    }
    void fill(Rect r, std::uint16_t value) {
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = r.top; v < r.bottom; ++v)
            for (int x = r.left; x < r.right; ++x) {
                auto* p = reinterpret_cast<std::uint8_t*>((*pm)->baseAddr) + v * (*pm)->rowBytes + 2 * x;
                p[0] = std::uint8_t(value >> 8), p[1] = std::uint8_t(value);
            }
    }
    // Bars of a Code 39 text, narrow 2 and wide 6 pixels, from column 40.
    void drawCode(const std::string& text) {
        int x = 40;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::uint16_t p = 0;
            for (const auto* e = matching::code39; e->character; ++e)
                if (e->character == text[i]) p = e->pattern;
            for (int k = 8; k >= 0; --k) {
                const int w = (p >> k) & 1 ? 6 : 2;
                if ((8 - k) % 2 == 0) fill(Rect{30, short(x), 90, short(x + w)}, 0);
                x += w;
            }
            x += 2;
        }
    }
    std::uint16_t pixel(int v, int x) const {
        PixMapHandle pm = GetGWorldPixMap(world);
        const auto* p = reinterpret_cast<const std::uint8_t*>((*pm)->baseAddr) + v * (*pm)->rowBytes + 2 * x;
        return std::uint16_t(p[0] << 8 | p[1]);
    }
    // Codes decoded by the add-in, which reads text from every picture.
    void decodeAs(const std::string& text) {
        prefs::write<UInt32>(kPrefAddInSwitch, review::kAddinDecodeSwitch);
        addin.emplace(root.path(), FakeAddin::decoding(text));
    }
    // The code type and the picture of each decode request.
    std::vector<int> decodedTypes() const {
        std::vector<int> out;
        for (const plist::Dict& r : addin->requests())
            if (r.at("messageId") == plist::Value(review::kAddinDecodeRequest))
                out.push_back(int(*r.at("attribute").find("decode")->number()));
        return out;
    }
    std::shared_ptr<NSBitmapImageRep> decodedPicture() const {
        const auto requests = addin->requests();
        return requests.empty() ? nullptr : FakeAddin::picture(requests.back());
    }
    void lanOn() {
        prefs::write<SInt32>(inspection::kPrefCodeLanSwitch, 1);
        gConnected = 1;
    }
};

TEST(CodeReading, AnEmptyTextIsNGAlthoughTheReaderSucceeded) {
    struct Case {
        const char* name;
        bool addIn; // else the code-reading process
    } cases[] = {{"add-in decoder", true}, {"code-reading process", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeBench b(kKindBCQR);
        auto& h = codeReadingHooks();
        if (c.addIn) {
            b.decodeAs("");
        } else {
            h.has_iQ7N = [] { return true; };
            h.iQ7NSendBarcodeImage_read = [](GWorldPtr, Rect, char* t) {
                t[0] = 0;
                return true;
            };
        }
        EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
        EXPECT_TRUE((**b.obj).flags & kObjFlagNG);
        EXPECT_EQ((**b.obj).ngCode, 1);
        EXPECT_EQ((**b.obj).inspected, 1);
        EXPECT_EQ(b.board, "");
    }
}

TEST(CodeReading, ALocalDecodeAsksNoOneElse) {
    CodeBench b(kKindBCDM);
    b.lanOn();
    auto& h = codeReadingHooks();
    h.has_iQ7N = [] { return true; };
    b.decodeAs("LOT-77");
    EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
    EXPECT_TRUE(b.calls.empty()) << b.calls.front();
    EXPECT_EQ(b.decodedTypes(), std::vector<int>{review::kAddinDataMatrix});
    EXPECT_EQ((**b.obj).ngCode, 0);
    EXPECT_FALSE((**b.obj).flags & kObjFlagNG);
    EXPECT_EQ(b.board, "LOT-77");
    ASSERT_EQ(b.blocks.size(), 1u);
    EXPECT_EQ(b.blocks[0], std::make_pair(std::string("LOT-77"), 3L));
}

TEST(CodeReading, KeepPreviousPutsTheBoardBarcodeBack) {
    struct Case {
        UInt8 bits1531, bits2122;
        const char* after;
    } cases[] = {{0x02, 0x01, "PREV"}, {0x02, 0x00, "NEW-1"}, {0x00, 0x01, "NEW-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bits1531) << "," << int(c.bits2122));
        CodeBench b(kKindBCQR);
        prefs::write<UInt8>(inspection::kPrefCodeKeepBits, c.bits1531);
        prefs::write<UInt8>(inspection::kPrefCodeKeepCustomer, c.bits2122);
        b.decodeAs("NEW-1");
        EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
        EXPECT_EQ(b.board, c.after);
        ASSERT_EQ(b.blocks.size(), 1u);
        EXPECT_EQ(b.blocks[0].first, "NEW-1") << "the object's own text is its block's barcode";
    }
}

TEST(CodeReading, TheLocalCode39ReaderAnswersForItsKind) {
    CodeBench b(kKindBC39L);
    b.drawCode("*Q7-39*");
    EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
    EXPECT_EQ((**b.obj).ngCode, 0);
    EXPECT_EQ(b.board, "Q7-39");
    EXPECT_TRUE(b.calls.empty());

    CodeBench blank(kKindBC39L);
    EXPECT_TRUE(checkCodeObj(nullptr, blank.world, blank.obj));
    EXPECT_EQ((**blank.obj).ngCode, 1);
}

TEST(CodeReading, ALinearCodeTallerThanWideIsReadTurnedAQuarter) {
    struct Case {
        short kind;
        Rect rect;
        bool turnedForAddIn, turnedForProcess;
    } cases[] = {
        {kKindBC128, {10, 100, 110, 140}, true, true},
        {kKindBC128, {10, 100, 50, 300}, false, false},
        {kKindBCQR, {10, 100, 110, 140}, false, false}, // a two-dimensional code is read as it lies
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CodeBench b(c.kind);
        (**b.obj).rect = c.rect;
        auto& h = codeReadingHooks();
        const int w = c.rect.right - c.rect.left, hgt = c.rect.bottom - c.rect.top;
        auto turned = [&](const Rect& r) { return r.right - r.left == hgt && r.bottom - r.top == w; };
        bool processTurned = false;
        b.decodeAs("");
        h.has_iQ7N = [] { return true; };
        h.iQ7NSendBarcodeImage_read = [&](GWorldPtr, Rect r, char* t) {
            processTurned = turned(r) && w != hgt;
            std::strcpy(t, "X1");
            return true;
        };
        EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
        const auto picture = b.decodedPicture();
        ASSERT_TRUE(picture);
        const bool addInTurned =
            turned(Rect{0, 0, short(picture->pixelsHigh()), short(picture->pixelsWide())});
        EXPECT_EQ(addInTurned, c.turnedForAddIn);
        EXPECT_EQ(processTurned, c.turnedForProcess);
        EXPECT_EQ(b.board, "X1");
    }
}

// The loaded program with its barcode number among the recent files, the line of the trace
// system as the product-number check sees it, and the operator at its alerts.
struct LoadedProgram {
    explicit LoadedProgram(const char* number) {
        DisposeRecentListClass();
        RecentParamStruct r{};
        std::strcpy(r.fullPath, "/p/Board");
        std::strcpy(r.number, number);
        AddRecentList(&r);
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Board"); };
        auto& line = hooks::Hooks<files::ProductCheckHooks>::get();
        line.verifyMode = [this] {
            ++checks;
            return verify;
        };
        line.waitVerdict = [this](int) {
            ++waits;
            return 0;
        };
        presenter.answer = 1; // Stop
    }
    ~LoadedProgram() { DisposeRecentListClass(); }

    bool verify = false;
    int checks = 0, waits = 0;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped keptWindow;
    hooks::Hooks<WindowToolkitHooks>::Scoped keptToolkit;
    hooks::Hooks<files::ProductCheckHooks>::Scoped keptLine;
    RecordingPresenter presenter;
};

TEST(CodeReading, TheProductNumberChecksRefuseOrMakeTheCodeNG) {
    struct Case {
        const char* name;
        UInt8 bits1531;
        bool variantV;
        short blockNo;
        const char* number; // of the loaded program; the code read is "P-9"
        bool verify;        // the trace system's verify mode
        bool result;
        SInt16 ngCode;
        std::string board;
        std::size_t alerts;
        int checks, waits; // product-number checks made, the line's verdicts waited for
    } cases[] = {
        {"plain check refuses", 0, false, 0, "Q-*", false, false, 0, "", 1, 1, 0},
        {"plain check passes and waits for the line", 0, false, 0, "P-?", true, true, 0, "P-9", 0, 1, 1},
        {"not block 0: no check", 0, false, 2, "Q-*", false, true, 0, "P-9", 0, 0, 0},
        {"single-flag check makes it NG without an alert", 0x04, false, 0, "Q-*", false, true, 1, "", 0, 1,
         0},
        {"V variant refuses", 0, true, 0, "Q-*", false, false, 0, "", 1, 1, 0},
        {"V variant passes without waiting for the line", 0, true, 0, "P-?", true, true, 0, "P-9", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeBench b(kKindBCQR);
        LoadedProgram program(c.number);
        program.verify = c.verify;
        (**b.obj).blockNo = c.blockNo;
        prefs::write<UInt8>(inspection::kPrefCodeNGBits, 0x80);
        prefs::write<UInt8>(inspection::kPrefCodeKeepBits, c.bits1531);
        prefs::write<UInt8>(kPrefCustomerCode, c.variantV ? 4 : 0); // 4: the trace system's variant V
        b.decodeAs("P-9");
        int stops = 0;
        q7n::test::CommandButtonsStandIn commandRow;
        commandRow.onStop = [&] { ++stops; };
        EXPECT_EQ(bool(checkCodeObj(nullptr, b.world, b.obj)), c.result);
        EXPECT_EQ(stops, c.result ? 0 : 1);
        EXPECT_EQ((**b.obj).ngCode, c.ngCode);
        EXPECT_EQ(program.presenter.messages.size(), c.alerts);
        EXPECT_EQ(program.checks, c.checks);
        EXPECT_EQ(program.waits, c.waits);
        EXPECT_EQ(b.board, c.board);
    }
}

TEST(CodeReading, TheLineChecksOfTheBarcodeStopTheRunOnARefusal) {
    struct Case {
        const char* name;
        bool torva;
        short answer;    // of the MES check
        long dova, itac; // answers of the inquiry and the iTAC entry
        bool result;
        std::string board, order;
        bool mesOff;
    } cases[] = {
        {"MES accepts", false, 1, 0, 0, true, "B-1", "", false},
        {"MES refuses", false, 0, 0, 0, false, "", "", false},
        {"Torva: order in order", true, 1, 0, 0, true, "B-1", "ORD", false},
        {"Torva: MES off", true, 2, 0, 0, true, "B-1", "", true},
        {"Torva refuses", true, 0, 0, 0, false, "", "", false},
        {"point of production refuses", false, 1, 5, 0, false, "B-1", "", false},
        {"iTAC refuses", false, 1, 0, 7, false, "B-1", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeBench b(kKindBCQR);
        (**b.obj).blockNo = 0;
        auto& line = codeReadingHooks();
        line.getMESEnable = [] { return true; };
        line.getMESMode = [] { return true; };
        std::string order = "unset";
        bool mesOff = false;
        line.checkTORVA = [&](const char* code, char* out) {
            EXPECT_STREQ(code, "B-1");
            std::strcpy(out, "ORD");
            return c.answer;
        };
        line.checkMES = [&](const char* code) {
            EXPECT_STREQ(code, "B-1");
            return c.answer;
        };
        line.SetTorvaOrderID = [&](const char* o) { order = o; };
        line.setMESMode = [&](short mode) { mesOff = mode == 0; };
        auto& h = codeReadingHooks();
        h.isTorva = [&] { return c.torva; };
        h.DOVA_InquirySerialCode = [&](const char*) { return c.dova; };
        h.hasITac = [] { return true; };
        h.machineIN = [&](const char*) { return c.itac; };
        std::vector<short> packets;
        h.RemoteControl_SendPacket = [&](short type, short sub) {
            packets.push_back(short(type * 1000 + sub));
        };
        int stops = 0;
        q7n::test::CommandButtonsStandIn commandRow;
        commandRow.onStop = [&] { ++stops; };
        b.decodeAs("B-1");
        EXPECT_EQ(bool(checkCodeObj(nullptr, b.world, b.obj)), c.result);
        EXPECT_EQ(stops, c.result ? 0 : 1);
        EXPECT_EQ(b.board, c.board);
        if (c.torva) {
            EXPECT_EQ(order, c.order);
        }
        EXPECT_EQ(mesOff, c.mesOff);
        EXPECT_EQ(packets, c.itac ? std::vector<short>{3000 + 0x43} : std::vector<short>{});
    }
}

// Nothing read for want of a reader is NG with the code that says so, and the result table's slot
// holds the words; the board barcode is left alone; in analysis the operator is asked for the LAN.
TEST(CodeReading, WithoutAnyReaderTheObjectIsNGUnread) {
    for (const bool analysis : {false, true}) {
        SCOPED_TRACE(analysis ? "analysis" : "run");
        CodeBench b(kKindBCQR);
        codeReadingHooks().analysisOrRecheck = [analysis] { return analysis; };
        EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
        EXPECT_TRUE((**b.obj).flags & kObjFlagNG);
        EXPECT_EQ((**b.obj).ngCode, inspection::kCodeNGNoReader);
        EXPECT_EQ(b.board, "PREV");
        EXPECT_TRUE(b.calls.empty());
    }
}

TEST(CodeReading, TheCodeIsReadWhereTheOffsetSearchFoundItWithoutTheCellRebuild) {
    CodeBench b(kKindBCDM);
    (**b.obj).filterFlags = 0x41; // cell rebuild and no blue plane
    auto& h = codeReadingHooks();
    SInt16 flagsSeen = 0;
    h.getBarCodeMatchingOffset = [&](GWorldPtr, OBJ** o) {
        flagsSeen = (**o).filterFlags;
        return long((3 << 16) | 2); // 3 right, 2 down
    };
    b.decodeAs("DM-1");
    // A dark mark at the found place's corner.
    b.fill(Rect{22, 23, 26, 27}, 0);
    EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
    EXPECT_EQ(flagsSeen, 0x01) << "the search runs without the cell rebuild";
    EXPECT_EQ((**b.obj).filterFlags, 0x41) << "and the bit comes back";
    // The decoder saw the moved area: the object's size with the mark in its corner.
    const auto picture = b.decodedPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelsWide(), 360);
    EXPECT_EQ(picture->pixelsHigh(), 80);
    std::uint8_t corner[4], beyond[4];
    picture->rgbaAt(1, 1, corner);
    picture->rgbaAt(6, 6, beyond);
    EXPECT_LT(corner[0], 64);
    EXPECT_GT(beyond[0], 192);
    const Rect taught{20, 20, 100, 380};
    EXPECT_TRUE(EqualRect(&(**b.obj).rect, &taught)) << "the object itself stays where it was taught";
}

TEST(CodeReading, ThePictureIsLearntFirstAndTheLastBarcodeEmptied) {
    CodeBench b(kKindBCQR);
    auto& h = codeReadingHooks();
    h.has_iQ7N = [] { return true; };
    std::vector<std::string> steps;
    // An object without a picture learns it from the capture first: it holds it when it is read.
    h.iQ7NSendBarcodeImage_read = [&](GWorldPtr, Rect, char* t) {
        steps.push_back((**b.obj).picNum == 1 ? "read, learnt" : "read");
        std::strcpy(t, "L-5");
        return true;
    };
    EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
    EXPECT_EQ(steps, (std::vector<std::string>{"read, learnt"}));
    disposePicHandle(b.obj);
    EXPECT_EQ((**b.obj).inspected, 1);
    EXPECT_EQ(b.board, "L-5");
    EXPECT_EQ(b.last, "") << "the text passed through the last barcode and was emptied";
}

// A part-number code's picture goes to the review server only while lot auto-preservation is on,
// which takes the preference bit, the add-in switch and an add-in that can read.
struct LotPreservationCase {
    bool lan, lotAuto, partsNumber, sent;
};

void checkLotPreservation(const LotPreservationCase& c) {
    SCOPED_TRACE(testing::Message() << c.lan << c.lotAuto << c.partsNumber);
    CodeBench b(kKindBCDM);
    ASSERT_TRUE(setBeginningDay(b.obj));
    ASSERT_TRUE(setObjNumber(b.obj, 42));
    if (c.lan) b.lanOn();
    b.decodeAs("PN-7");
    // The add-in's switch for characters too: lot auto-preservation needs the OCR reading on.
    prefs::write<UInt32>(kPrefAddInSwitch, prefs::read<UInt32>(kPrefAddInSwitch) | 1);
    prefs::write<UInt32>(kPrefCustomerOptions, c.lotAuto ? 0x20 : 0);
    auto& h = codeReadingHooks();
    q7n::obj::set<UInt16>(b.obj, kObjCodeOptions, c.partsNumber ? kObjCodeUseForPartsNo : 0);
    long picID = 0;
    h.setSendPicID = [&](long id) { picID = id; };
    std::vector<short> kinds;
    h.SendJPEG32 = [&](GWorldPtr w, Rect r, short kind, const char*) {
        EXPECT_EQ(std::memcmp(&r, &(**b.obj).rect, sizeof r), 0);
        EXPECT_NE(w, nullptr);
        kinds.push_back(kind);
        return short(0);
    };
    EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
    EXPECT_EQ(kinds, c.sent ? std::vector<short>{24} : std::vector<short>{});
    EXPECT_EQ(picID, c.sent ? 42 : 0);
    EXPECT_EQ(b.board, c.partsNumber ? "PREV" : "PN-7") << "a part number leaves the board barcode";
    disposeDataHandle(b.obj);
}

TEST(CodeReading, WithoutLotPreservationNoCodePictureIsKept) {
    for (const LotPreservationCase& c :
         {LotPreservationCase{false, true, true, false}, LotPreservationCase{true, false, true, false}})
        checkLotPreservation(c);
}

TEST(CodeReading, APartNumberCodesPictureIsKeptForLotPreservation) {
    for (const LotPreservationCase& c :
         {LotPreservationCase{true, true, true, true}, LotPreservationCase{true, true, false, false}})
        checkLotPreservation(c);
}

TEST(CodeReading, TheFilteredCodeStaysInTheFieldExceptForAPackMember) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "object of the side" : "pack member");
        CodeBench b(kKindBCQR);
        OBJ** keptHead = getHeadObj();
        if (listed) setHeadObj(b.obj);
        auto& h = codeReadingHooks();
        h.has_iQ7N = [] { return true; };
        // The grey filter inverts the white field to black inside the code.
        (**b.obj).filterFlags = SInt16(kGrayInvert);
        EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
        setHeadObj(keptHead);
        EXPECT_EQ(b.pixel(50, 200), listed ? 0x0000 : 0x7FFF) << "the filter works on a copy";
        EXPECT_EQ(b.pixel(10, 10), 0x7FFF) << "outside the code nothing changes";
    }
}

// Three code stamps in a code pack: the pack judges its members one by one through the code
// reading, and none of them reads.
class CodePackTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // The members learn their pictures, which their stamps lend on: the borrowed pictures are
        // freed with the program as in the running system.
        files::registerStampReferencePictures();
    }
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeHooks;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    OBJ** codePack() {
        std::vector<std::pair<OBJ**, std::pair<double, double>>> entries;
        for (int i = 0; i < 3; ++i)
            entries.push_back({makeStamp(std::string(1, char('A' + i)), Rect{0, 0, 20, 60}, kKindBCQR),
                               {double(-80 + 80 * i), 0.0}});
        OBJ** pack = makePack(Rect{30, 100, 90, 300}, entries);
        setBarcode(pack);
        return pack;
    }
};

TEST_F(CodePackTest, AnUnreadMemberLeavesTheChecksAndTheStopToTheLastCodeObject) {
    CodeBench b(kKindBCQR);
    OBJ** pack = codePack();
    hooks::Hooks<model::PackHooks>::get().checkObjOne = [&](OBJ** child) -> long {
        return checkCodeObj(nullptr, b.world, child);
    };
    prefs::write<UInt8>(inspection::kPrefCodeNGBits, 0x80 | 0x10); // product check, stop on NG
    auto& h = codeReadingHooks();
    h.has_iQ7N = [] { return true; }; // it reads nothing
    LoadedProgram program("");
    int keyed = 0;
    hooks::Hooks<files::BarcodeInputHooks>::get().openKeyboardPanel = [&] {
        ++keyed;
        return 0;
    };
    SymObject(pack, kSymJudge, nullptr);
    for (long i = 0; i < 3; ++i) {
        OBJ** c = child(pack, i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ((**c).ngCode, 1) << i;
        EXPECT_EQ((**c).refCon, 0) << "the pack reference ends with the member's judgement";
    }
    EXPECT_EQ(program.checks, 1) << "the product number is checked at the last code object only";
    EXPECT_EQ(keyed, 1) << "the operator is asked once, at the last code object";
}

TEST(CodeReading, TheLiveViewRestsWhileTheOperatorKeysTheCodeIn) {
    for (const int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        CodeBench b(kKindBCQR);
        prefs::write<UInt8>(inspection::kPrefCodeNGBits, 0x10); // stop on code NG
        codeReadingHooks().has_iQ7N = [] { return true; };      // it reads nothing
        SInt16 duringPanel = 0;
        hooks::Hooks<files::BarcodeInputHooks>::get().openKeyboardPanel = [&] {
            duringPanel = gPassDoSGIdle;
            return answer;
        };
        EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
        EXPECT_EQ(duringPanel, 1);
        EXPECT_EQ(gPassDoSGIdle, 0) << "the live view runs again";
        EXPECT_EQ((**b.obj).ngCode, answer == 1 ? 0 : 1);
    }
}

using CodeReadingConveyorTest = ControllerLineTest;

// On a THT machine with its outputs wired, the error output frames the operator's keying: on the
// wire it comes after the conveyor's stop frames and goes off after the frame that lets the
// conveyor go on. The three frames take at least two of the sender's 28 ms spacings.
TEST_F(CodeReadingConveyorTest, AStopOnCodeNGTellsTheConveyorWithSpacedFrames) {
    ScopedValue inlineType(gVelkoraInlineType, SInt32(1));
    ScopedValue tht(gMMCBIsTHT, SInt32(1));
    CodeBench b(kKindBCQR);
    prefs::write<UInt8>(inspection::kPrefCodeNGBits, 0x10);
    prefs::write<SInt32>(kPrefTHTOutputs, 1);
    codeReadingHooks().has_iQ7N = [] { return true; }; // it reads nothing
    hooks::Hooks<files::BarcodeInputHooks>::get().openKeyboardPanel = [] { return 1; };

    const std::uint64_t start = time::microseconds();
    EXPECT_TRUE(checkCodeObj(nullptr, b.world, b.obj));
    EXPECT_GE(time::microseconds() - start, 2 * 28'000u);
    EXPECT_EQ(board.received(), std::string("\x02"
                                            "E1\r\n\x02RRB\r\nO5\r\n\x02RR0\r\nO-5\r\n"));
    EXPECT_EQ((**b.obj).ngCode, 0) << "the keyed-in code makes the object good";
    EXPECT_FALSE((**b.obj).flags & kObjFlagNG);
}

} // namespace
} // namespace q7n::test
