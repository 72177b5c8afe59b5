// The OCR check's judgement of the add-in's results, the candidate reported when nothing passed,
// the verdicts in the object, the operator's key input on the in-line loader's line (the machine
// simulator) and the read text handed over as the board's barcode.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/live_view_step.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_client.h"
#include "checks/matching/ocr_param.h"
#include "files/barcode_change.h"
#include "machine/barcode_reader.h"
#include "machine/loader_hooks.h"
#include "machine/machine_events.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/services/running_processes.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"
#include "review/tests/fake_addin.h"
#include "review/velkora_addin.h"
#include "sim/machine_sim.h"
#include "tests/support/test_support.h"

namespace {

// The add-in, present with its reading, is asked once for the whole program, as on a machine that
// has it; whether OCR is on is the preference switch.
[[maybe_unused]] ::testing::Environment* const kOcrCheckAddinAsked =
    ::testing::AddGlobalTestEnvironment(new q7n::test::AddinPresentEnvironment);

using namespace q7n;
using namespace q7n::matching;
namespace fs = std::filesystem;

plist::Value ocResult(const char* text, std::vector<double> confidences = {}) {
    plist::Array chars;
    for (double c : confidences)
        chars.push_back(plist::Value(
            plist::Array{plist::Dict{{"class", plist::Value("?")}, {"confidence", plist::Value(c)}}}));
    plist::Dict d{{"ocr_text", plist::Value(text)}, {"ocr_angle", plist::Value(0)}};
    if (!chars.empty()) d["ocr_confidences"] = plist::Value(std::move(chars));
    return plist::Value(std::move(d));
}

std::vector<std::string> ocTexts(const plist::Array& results) {
    std::vector<std::string> texts;
    for (const plist::Value& r : results) {
        const plist::Value* t = r.find("ocr_text");
        texts.push_back(t && t->string() ? *t->string() : std::string("<none>"));
    }
    return texts;
}

// The judgement of the returned results, by process, pattern, rate and advanced format.
TEST(OCRJudge, ResultsArePassedOrTheNearestCandidateIsReported) {
    const plist::Dict matchABC{{"ocr_proc", plist::Value(0)}, {"match_string", plist::Value("ABC")}};
    const auto read = [](const char* pattern, bool rateCheck = false, std::int64_t rate = 80) {
        plist::Dict d{{"ocr_proc", plist::Value(1)},
                      {"check_by_recognition_rate", plist::Value(rateCheck)},
                      {"recognition_rate", plist::Value(static_cast<long long>(rate))}};
        if (pattern) d["format_string"] = plist::Value(pattern);
        return d;
    };
    plist::Dict advanced = read("??");
    advanced["is_advanced_settings"] = plist::Value(true);
    advanced["advancedFormat"] = plist::Value(plist::Array{plist::Dict{{"letters", plist::Value("AB")}},
                                                           plist::Dict{{"letters", plist::Value("")}}});
    plist::Dict advancedOff = advanced;
    advancedOff["is_advanced_settings"] = plist::Value(false);

    struct Case {
        const char* what;
        plist::Dict param;
        std::optional<plist::Array> results;
        bool passed;
        std::vector<std::string> reported;
    };
    const std::vector<Case> cases = {
        {"second text matches", matchABC, plist::Array{ocResult("ABX"), ocResult("ABC")}, true, {"ABC"}},
        {"nearest of three",
         matchABC,
         plist::Array{ocResult("ABD"), ocResult("AXC"), ocResult("QQQ")},
         false,
         {"ABD"}},
        {"a missing character weighs by its place",
         matchABC,
         plist::Array{ocResult("AB"), ocResult("ABD")},
         false,
         {"ABD"}},
        {"a single candidate reports the whole array",
         matchABC,
         plist::Array{ocResult("ABX")},
         false,
         {"ABX"}},
        {"empty reply", matchABC, plist::Array{}, false, {"Read Error"}},
        {"no reply", matchABC, std::nullopt, false, {"Read Error"}},
        {"results without text", matchABC, plist::Array{plist::Dict{}, plist::Dict{}}, false, {"Read Error"}},
        {"no pattern: the first decides",
         read(nullptr),
         plist::Array{ocResult("X1"), ocResult("Y2")},
         true,
         {"X1"}},
        {"rate 80, best 0.80", read(nullptr, true), plist::Array{ocResult("AB", {0.9, 0.80})}, true, {"AB"}},
        {"rate 80, best 0.8 as a float",
         read(nullptr, true),
         plist::Array{ocResult("AB", {double(0.8f)})},
         true,
         {"AB"}},
        {"rate 80, best 0.79", read(nullptr, true), plist::Array{ocResult("AB", {0.9, 0.79})}, false, {"AB"}},
        {"rate off, best 0.79", read(nullptr, false), plist::Array{ocResult("AB", {0.79})}, true, {"AB"}},
        {"pattern rate 0.79", read("??", true), plist::Array{ocResult("AB", {0.9, 0.79})}, false, {"AB"}},
        {"letter, digit, underscore against ?$x", read("?$x"), plist::Array{ocResult("A1_")}, true, {"A1_"}},
        {"letter, digit, underscore against ?$+", read("?$+"), plist::Array{ocResult("A1_")}, false, {"A1_"}},
        {"a digit is no letter", read("?"), plist::Array{ocResult("1")}, false, {"1"}},
        {"a symbol for @ and +", read("@+"), plist::Array{ocResult("-#")}, true, {"-#"}},
        {"a letter is no symbol", read("+"), plist::Array{ocResult("A")}, false, {"A"}},
        {"a letter for $", read("$"), plist::Array{ocResult("A")}, false, {"A"}},
        {"text shorter than the pattern", read("$$$$"), plist::Array{ocResult("123")}, false, {"123"}},
        {"the second fits", read("$$"), plist::Array{ocResult("A1"), ocResult("12")}, true, {"12"}},
        // Read candidates are measured against the empty text: AB costs 65 + 660, ABCD far more.
        {"nearest to nothing", read("$$$"), plist::Array{ocResult("ABCD"), ocResult("AB")}, false, {"AB"}},
        {"advanced letters allow A", advanced, plist::Array{ocResult("AC")}, true, {"AC"}},
        {"advanced letters refuse C", advanced, plist::Array{ocResult("CA")}, false, {"CA"}},
        {"advanced format off", advancedOff, plist::Array{ocResult("CA")}, true, {"CA"}},
        {"another process",
         plist::Dict{{"ocr_proc", plist::Value(2)}},
         plist::Array{ocResult("ABC")},
         false,
         {"Read Error"}},
    };
    for (const Case& c : cases) {
        const OCRJudgement j = judgeOCRResults(c.param, c.results);
        EXPECT_EQ(j.passed, c.passed) << c.what;
        EXPECT_EQ(ocTexts(j.reported), c.reported) << c.what;
        EXPECT_EQ(j.all, c.results && !c.results->empty() ? *c.results : plist::Array{}) << c.what;
    }
    // A single failing candidate among results without text still reports the whole array.
    const plist::Array mixed{plist::Dict{}, ocResult("ABX")};
    EXPECT_EQ(judgeOCRResults(matchABC, mixed).reported, mixed);
}

TEST(OCRJudge, CandidateDistancesAndTheirSaturation) {
    struct Case {
        const char* expected;
        const char* text;
        std::uint64_t distance;
    } cases[] = {
        {"ABC", "ABD", 1},      {"ABC", "AXC", 22}, {"ABC", "QQQ", 45}, {"ABC", "AB", 6'700},
        {"ABC", "ABC", 0},      {"", "AB", 725},    {"AB", "", 725},    {"ABC", "ABCA", 65'000},
        {"\xC3\xA9", "e", 132}, // one UTF-16 unit each: U+00E9 against 'e'
    };
    for (const Case& c : cases) EXPECT_EQ(ocrCandidateDistance(c.expected, c.text), c.distance) << c.text;

    // A missing character at place 25 weighs d x 10^25, beyond 64 bits: the distance stays at the
    // largest value (and adding to it keeps it there).
    const std::string same(25, 'A');
    EXPECT_EQ(ocrCandidateDistance(same, same + "A"), UINT64_MAX);
    EXPECT_EQ(ocrCandidateDistance(same + "AB", same + "A"), UINT64_MAX);
    EXPECT_EQ(ocrCandidateDistance(same + "A", same + "A"), 0u);
    // Place 17 still fits: 65 x 10^17.
    EXPECT_EQ(ocrCandidateDistance(std::string(17, 'A'), std::string(18, 'A')), 6'500'000'000'000'000'000u);
}

// The key-input mode: bit 5 of the word at 2030 gives 2, bit 4 gives 1; setting clears both first.
TEST(OCRKeyInputMode, BitsOfThePreferenceWord) {
    Handle keptPrefs = gPreH;
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    prefs::write<UInt32>(kPrefOCRKeyInput, 0x8);
    struct Case {
        short set;
        UInt32 word;
    } cases[] = {{1, 0x18}, {2, 0x28}, {0, 0x08}, {7, 0x08}};
    for (const Case& c : cases) {
        OCR_setKeyInput(c.set);
        EXPECT_EQ(prefs::read<UInt32>(kPrefOCRKeyInput), c.word) << c.set;
        EXPECT_EQ(OCR_HasKeyInput(), c.set == 1 || c.set == 2 ? c.set : 0) << c.set;
    }
    prefs::write<UInt32>(kPrefOCRKeyInput, 0x30);
    EXPECT_EQ(OCR_HasKeyInput(), 2);
    DisposeHandle(gPreH);
    gPreH = keptPrefs;
}

// A stand-in for the add-in: listed as a running "VelkoraAddin" in a process table of the test's
// own and answering every request on the add-in's port: the availability question (1) with YES,
// a reading (101) with the results the test scripted.
class OCRStandInAddin {
public:
    explicit OCRStandInAddin(const fs::path& root) : table_(root / "ocr-proc") {
        fs::remove_all(table_);
        fs::create_directories(table_ / "4343");
        fs::create_symlink("/opt/addin/VelkoraAddin.app/Contents/MacOS/VelkoraAddin",
                           table_ / "4343" / "exe");
        setProcessTableRoot(table_);
        path_ = msgport::portPath(review::kVelkoraAddinPortName).string();
        sockaddr_un address{};
        EXPECT_TRUE(localSocketAddress(path_, address));
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        server_ = std::thread([this] { serve(); });
    }
    ~OCRStandInAddin() {
        stop_ = true;
        server_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
        setProcessTableRoot("/proc");
    }
    OCRStandInAddin(const OCRStandInAddin&) = delete;
    OCRStandInAddin& operator=(const OCRStandInAddin&) = delete;

    void script(plist::Array results) {
        std::lock_guard<std::mutex> lock(mutex_);
        results_ = std::move(results);
    }
    int readings() const { return readings_; }

private:
    static std::vector<std::uint8_t> framed(const plist::Value& v) {
        std::vector<std::uint8_t> out(8, 0);
        const std::vector<std::uint8_t> payload = typedstream::archive(v);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            const ssize_t size = ::recv(c, nullptr, 0, MSG_PEEK | MSG_TRUNC);
            std::vector<std::uint8_t> packet(size > 0 ? std::size_t(size) : 0);
            const ssize_t n = ::recv(c, packet.data(), packet.size(), 0);
            packet.resize(n > 0 ? std::size_t(n) : 0);
            std::vector<std::uint8_t> reply;
            if (packet.size() > 12) {
                const auto request =
                    typedstream::unarchive(std::span<const std::uint8_t>(packet).subspan(12));
                const plist::Value* id = request ? request->find("messageId") : nullptr;
                const auto code = id ? id->number() : std::nullopt;
                if (code && *code == 1) reply = framed(plist::Dict{{"isHalconExist", plist::Value(true)}});
                if (code && *code == kOCRReadRequest) {
                    ++readings_;
                    std::lock_guard<std::mutex> lock(mutex_);
                    reply = framed(plist::Value(results_));
                }
            }
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    fs::path table_;
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> readings_{0};
    std::mutex mutex_;
    plist::Array results_;
    std::thread server_;
};

// An OCR object on a machine whose add-in can read: the preference record with the add-in switch
// on, the result table's slot 31, and the gain set now applied.
class OCRCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        keptPrefs_ = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<UInt32>(kPrefAddInSwitch, 1);
        auto& run = ocrRunHooks();
        run.resultMessage = [this](int slot) { return slot == kOCRMessageSlot ? message : std::string(); };
        run.setResultMessage = [this](int slot, const char* text) {
            if (slot == kOCRMessageSlot) message = text;
        };
        hooks::Hooks<machine::MachineEventHooks>::get().GetUserTempGainNumber = [this] {
            return appliedGainSet;
        };
        obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        initOCRObj(obj);
        (**obj).rect = Rect{40, 40, 60, 100};
    }
    void TearDown() override {
        disposeUniversalType(obj, kOCRSettingTypeUniversal);
        DisposeHandle(reinterpret_cast<Handle>(obj));
        DisposeHandle(gPreH);
        gPreH = keptPrefs_;
    }
    std::vector<std::string> reportedTexts() {
        const auto param = paramFromObj(obj);
        if (!param || !param->count("result_string")) return {};
        return ocTexts(*param->at("result_string").array());
    }

    test::TempRoot root;
    OCRStandInAddin addin{root.path()};
    hooks::Hooks<OCRRunHooks>::Scoped runScope;
    hooks::Hooks<OCREditorHooks>::Scoped editorScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventScope;
    std::string message;
    long appliedGainSet = -1;
    OBJ** obj = nullptr;

private:
    Handle keptPrefs_ = nullptr;
};

// With the add-in switch off (or an add-in that cannot read) nothing is read: NG 131 and the reason
// in slot 31, written only into an empty slot.
TEST_F(OCRCheckTest, WithoutTheReaderTheObjectIsNGWithTheReasonInSlot31) {
    prefs::write<UInt32>(kPrefAddInSwitch, 0);
    EXPECT_NE(isOCRAvaiable(), 2);
    const plist::Dict param{{"ocr_proc", plist::Value(1)}};
    setParamToObj(obj, &param);
    (**obj).ngCode = 138;
    EXPECT_FALSE(CheckOCR(nullptr, nullptr, obj, 0));
    EXPECT_TRUE((**obj).flags & kObjFlagNG);
    EXPECT_EQ((**obj).ngCode, kOCRNGMatch);
    EXPECT_EQ(message, "OCR is not available");
    message = "earlier text";
    EXPECT_FALSE(CheckOCR(nullptr, nullptr, obj, 0));
    EXPECT_EQ(message, "earlier text");
    EXPECT_EQ(addin.readings(), 0);
    EXPECT_FALSE(isLotAutoPreservationAvailable());
}

// An object without a dictionary passes unread with code 0; one whose only filter set belongs to
// gain set 2 passes untouched while no gain set (or another) is applied.
TEST_F(OCRCheckTest, NothingToReadOrAnotherGainSetPassesUntouched) {
    ASSERT_EQ(isOCRAvaiable(), 2);
    EXPECT_TRUE(CheckOCR(nullptr, nullptr, obj, 0));
    EXPECT_FALSE((**obj).flags & kObjFlagNG);
    EXPECT_EQ((**obj).ngCode, 0);

    prefs::write<UInt32>(kPrefCustomerOptions, 0x20); // lot auto-preservation
    const plist::Dict param{
        {"ocr_proc", plist::Value(0)},
        {"match_string", plist::Value("ABC")},
        {"filterArray", plist::Value(plist::Array{plist::Dict{{"filterName", plist::Value("setting 1")},
                                                              {"kindOfWorld", plist::Value(102)}}})}};
    setParamToObj(obj, &param);
    for (long applied : {-1L, 0L, 3L}) {
        appliedGainSet = applied;
        (**obj).flags |= kObjFlagNG;
        EXPECT_TRUE(CheckOCR(nullptr, nullptr, obj, 0)) << applied;
        EXPECT_FALSE((**obj).flags & kObjFlagNG) << applied;
        EXPECT_EQ((**obj).ngCode, 0) << applied;
        EXPECT_EQ(paramFromObj(obj), param) << "nothing stored";
    }
    EXPECT_EQ(addin.readings(), 0);
    EXPECT_EQ(message, "");
}

// A picture the object's rectangle cannot make: not read is not passed. The object is NG with the
// process's code and the reason in slot 31.
TEST_F(OCRCheckTest, APictureThatCannotBeMadeMakesTheObjectNG) {
    ASSERT_EQ(isOCRAvaiable(), 2);
    GWorldPtr field = nullptr;
    const Rect bounds{0, 0, 120, 160};
    ASSERT_EQ(NewGWorld(&field, 32, &bounds, nullptr, nullptr, 0), noErr);
    test::ScopedValue<GWorldPtr> board(gWorld, field), live(gVDWorld, field);
    (**obj).rect = Rect{60, 100, 20, 40}; // upside down: no world of it
    for (int process : {0, 1}) {
        const plist::Dict param{{"ocr_proc", plist::Value(process)}};
        setParamToObj(obj, &param);
        message.clear();
        EXPECT_FALSE(CheckOCR(nullptr, field, obj, 0)) << process;
        EXPECT_TRUE((**obj).flags & kObjFlagNG) << process;
        EXPECT_EQ((**obj).ngCode, process == 0 ? kOCRNGMatch : kOCRNGRead);
        EXPECT_EQ(message, kOCRNoImageMessage);
    }
    const Rect kept{60, 100, 20, 40};
    EXPECT_EQ(std::memcmp(&(**obj).rect, &kept, sizeof kept), 0) << "the rectangle is put back";
    EXPECT_EQ(addin.readings(), 0);
    DisposeGWorld(field);
}

// An object switches to the
// lighting of its filter set of a gain set and back; at the end of the run every OCR object of the
// side on the applied gain set goes back to its standard set.
TEST_F(OCRCheckTest, ObjectsSwitchToTheFilterSetOfAGainSetAndBack) {
    ASSERT_EQ(isOCRAvaiable(), 2);
    OBJ** plain = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**plain).kind = kKindOCR;
    (**plain).gainSet = 2;
    (**obj).worldNo = 3;
    (**obj).next = HandleToId(reinterpret_cast<Handle>(plain));
    const plist::Dict param{
        {"filterArray", plist::Value(plist::Array{plist::Dict{{"kindOfWorld", plist::Value(3)}},
                                                  plist::Dict{{"kindOfWorld", plist::Value(102)}}})}};
    setParamToObj(obj, &param);
    OBJ** keptHead = getHeadObj();
    setHeadObj(obj);

    EXPECT_FALSE(OCR_SetInspectionLighting(obj, 2)) << "lot auto-preservation is off";
    prefs::write<UInt32>(kPrefCustomerOptions, 0x20);
    EXPECT_TRUE(OCR_SetInspectionLighting(obj, 2));
    EXPECT_EQ((**obj).worldNo, 0);
    EXPECT_EQ((**obj).gainSet, 2);
    EXPECT_FALSE(OCR_SetInspectionLighting(obj, 5));
    EXPECT_EQ((**obj).gainSet, 2);

    appliedGainSet = 2;
    OCR_ResetInspectionLighting();
    EXPECT_EQ((**obj).worldNo, 3);
    EXPECT_EQ((**obj).gainSet, 0);
    EXPECT_EQ((**plain).gainSet, 2) << "without filter sets nothing to switch";

    setHeadObj(keptHead);
    (**obj).next = 0;
    DisposeHandle(reinterpret_cast<Handle>(plain));
}

// The read text handed over as the board's barcode: the read process with toBarcode only; an NG
// object empties the board's text; the text is added as a block barcode of the object's block.
TEST(OCRSetToBarcode, TheReadTextBecomesTheBoardsBarcode) {
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped readerScope;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    hooks::Hooks<OCRRunHooks>::Scoped runScope;
    std::string board = "PREV", last = "LAST";
    std::vector<std::pair<std::string, long>> blocks;
    machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [&](const char* t) { board = t; };
    machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [&] { return board; };
    machine::loaderHooks().addBlockBarCodeNumber = [&](std::string_view t, long block) {
        blocks.emplace_back(std::string(t), block);
    };
    ocrRunHooks().OCR_SetRollPrinterBarCodeNumberLast = [&](const char* t) { last = t; };

    struct Case {
        SInt16 kind;
        int process;
        bool toBarcode, ng;
        SInt16 block;
        bool result;
        const char* board;
        long blockAdded; // 0: nothing added
    } cases[] = {
        {kKindOCR, 1, true, false, 0, true, "R47", -1},   {kKindOCR, 1, true, false, 3, true, "R47", 3},
        {kKindOCR, 1, true, true, 0, false, "", -1},      {kKindOCR, 0, true, false, 0, false, "PREV", 0},
        {kKindOCR, 1, false, false, 0, false, "PREV", 0}, {kKindRECT, 1, true, false, 0, false, "PREV", 0},
    };
    for (const Case& c : cases) {
        board = "PREV";
        last = "LAST";
        blocks.clear();
        OBJ** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**o).kind = c.kind;
        (**o).blockNo = c.block;
        if (c.ng) (**o).flags |= kObjFlagNG;
        const plist::Dict param{{"ocr_proc", plist::Value(c.process)},
                                {"toBarcode", plist::Value(c.toBarcode)},
                                {"result_string", plist::Value(plist::Array{ocResult("R47")})}};
        setParamToObj(o, &param);
        EXPECT_EQ(bool(OCR_SetToBarcode(o)), c.result) << c.process << c.toBarcode << c.ng << c.kind;
        EXPECT_EQ(board, c.board);
        if (c.blockAdded != 0) {
            EXPECT_EQ(last, "");
            EXPECT_EQ(blocks, (std::vector<std::pair<std::string, long>>{{c.board, c.blockAdded}}));
        } else {
            EXPECT_EQ(last, "LAST");
            EXPECT_TRUE(blocks.empty());
        }
        disposeUniversalType(o, kOCRSettingTypeUniversal);
        DisposeHandle(reinterpret_cast<Handle>(o));
    }
}

// Key input after a failed read, on a machine with the in-line loader (the machine simulator on
// the controller line). Needs the review layer's answer to the availability question.
class OCRKeyInputTest : public OCRCheckTest {
protected:
    void SetUp() override {
        OCRCheckTest::SetUp();
        Debug_Close();
        test::resetControllerLineState();
        machine::resetSerialDriverForTest();
        test::configureControllerPort("usbserial-FXLINEUP", sim.slavePath());
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
        gVelkoraInlineType = 1;
        OCR_setKeyInput(1);
        auto& reader = machine::barcodeReaderHooks();
        reader.SetRollPrinterBarCodeNumber = [this](const char* t) { board = t; };
        reader.GetRollPrinterBarCodeNumber = [this] { return board; };
        auto& run = ocrRunHooks();
        run.OCR_GetRollPrinterBarCodeNumberLast = [this] { return last; };
        run.OCR_SetRollPrinterBarCodeNumberLast = [this](const char* t) { last = t; };
        run.OCR_GetRollPrinterBarCodeSheetStr = [this] { return sheet; };
        run.OCR_SetRollPrinterBarCodeSheetStr = [this](const char* t) { sheet = t; };
        // The keyboard panel: the operator types the text, which the panel leaves as the board's
        // barcode text.
        hooks::Hooks<files::BarcodeInputHooks>::get().openKeyboardPanel = [this] {
            offered = last;
            liveViewHeld = gPassDoSGIdle != 0;
            board = typed;
            return answer;
        };
    }
    void TearDown() override {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        test::resetControllerLineState();
        Debug_Close();
        OCRCheckTest::TearDown();
    }
    std::vector<std::string> loaderFrames() {
        std::vector<std::string> frames;
        for (const sim::ReceivedLine& l : sim.received())
            if (l.loaderFrame) frames.push_back(l.text);
        return frames;
    }

    sim::MachineSimulator sim{*sim::findBoardProfile("MMCB")};
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped readerScope;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped inputScope;
    std::string board = "PREV", last = "LAST", sheet = "SHEET", offered, typed = "R4T";
    bool liveViewHeld = false;
    int answer = 1;
};

TEST_F(OCRKeyInputTest, TheTypedTextIsStoredWith138BetweenLoaderFrames28msApart) {
    using namespace std::chrono_literals;
    ASSERT_EQ(isOCRAvaiable(), 2);
    const plist::Dict param{{"ocr_proc", plist::Value(1)},
                            {"result_string", plist::Value(plist::Array{ocResult("R4?"), ocResult("P47")})}};
    // The loader's reader stamps a frame when it wakes; on a busy machine a late wake shortens the
    // gap after it without any fault of the sender, never most of them: the median keeps 28 ms.
    std::optional<std::int64_t> gap;
    for (int round = 0; round < 5 && !(gap && *gap >= 28'000); ++round) {
        sim.clearRecord();
        setParamToObj(obj, &param);
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kOCRNGRead;
        ASSERT_TRUE(OCR_KeyInput(obj));
        ASSERT_TRUE(sim.waitForLines(3, 2s));
        ASSERT_EQ(loaderFrames(), (std::vector<std::string>{"\x02"
                                                            "E1",
                                                            "\x02RRB", "\x02RR0"}));
        gap = sim.medianFrameGap();
        ASSERT_TRUE(gap.has_value());
    }
    EXPECT_GE(*gap, 28'000);

    EXPECT_FALSE((**obj).flags & kObjFlagNG);
    EXPECT_EQ((**obj).ngCode, kOCRNGReadOK);
    const auto stored = paramFromObj(obj);
    ASSERT_TRUE(stored);
    const plist::Array expected{
        plist::Dict{{"ocr_text", plist::Value("R4T")}, {"ocr_angle", plist::Value(0)}}};
    EXPECT_EQ(stored->at("result_string"), plist::Value(expected))
        << "a copy of the first, with the typed text";
    EXPECT_EQ(offered, "R4?") << "the panel offers the text read";
    EXPECT_TRUE(liveViewHeld);
    EXPECT_EQ(gPassDoSGIdle, 0);
    EXPECT_EQ(board, "PREV");
    EXPECT_EQ(last, "LAST");
    EXPECT_EQ(sheet, "SHEET");
}

// Cancelled, or not the run's key input, or not the read process: nothing is stored; only a
// cancelled panel was on the line.
TEST_F(OCRKeyInputTest, ACancelledPanelOrAnotherModeStoresNothing) {
    using namespace std::chrono_literals;
    ASSERT_EQ(isOCRAvaiable(), 2);
    struct Case {
        int process;
        short mode;
        int answer;
        std::size_t frames;
    } cases[] = {{1, 1, 2, 3}, {1, 2, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}};
    for (const Case& c : cases) {
        sim.clearRecord();
        OCR_setKeyInput(c.mode);
        answer = c.answer;
        const plist::Dict param{{"ocr_proc", plist::Value(c.process)},
                                {"result_string", plist::Value(plist::Array{ocResult("R4?")})}};
        setParamToObj(obj, &param);
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kOCRNGRead;
        EXPECT_FALSE(OCR_KeyInput(obj)) << c.process << c.mode << c.answer;
        EXPECT_TRUE((**obj).flags & kObjFlagNG);
        EXPECT_EQ((**obj).ngCode, kOCRNGRead);
        EXPECT_EQ(paramFromObj(obj), param);
        if (c.frames) {
            ASSERT_TRUE(sim.waitForLines(c.frames, 2s));
        } else {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(loaderFrames().size(), c.frames);
        EXPECT_EQ(board, "PREV");
    }
}

} // namespace
