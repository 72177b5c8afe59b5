// The code reading of a blurred Data Matrix object on the simulated RGB machine with DOAL: the
// controller simulator moves the stage, the camera simulator shows a light board with the symbol
// in its field, the capture's frame fills the DOAL lighting worlds, and the run's per-object
// judgement reads the object in the DOAL lighting, decoding with the stand-in add-in (libdmtx
// inside). With the cell-rebuild bit of the grey filter the symbol, which the add-in cannot read as
// the camera saw it, is read and its text kept on the object; without the bit, or judged in
// another lighting, it is not read and the object is NG.
#include <gtest/gtest.h>

#include <dmtx.h>
#include <spawn.h>
#include <sys/wait.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/matching/barcode_gray.h"
#include "checks/matching/barcode_strings.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/recent_files.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/pixels/pixels.h"
#include "inspection/judge/code_reading.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/run_state.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/loader_hooks.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/services/running_processes.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/toolbox/window_toolkit.h"
#include "review/tests/fake_addin.h"
#include "review/tests/standin_addin.h"
#include "review/velkora_addin.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"

extern char** environ;

namespace q7n::test {
namespace {

// The add-in's availability is asked once for the program, with an add-in present that reads codes.
[[maybe_unused]] ::testing::Environment* const kDoalAddinAsked =
    ::testing::AddGlobalTestEnvironment(new AddinPresentEnvironment);

constexpr LongPoint kDoalField{24500, 4000};
// The board pixel the field is centred on, the symbol's area around it and a white square the test
// finds the field's placement by.
constexpr int kDoalCentreX = 2000, kDoalCentreY = 1600;
constexpr int kDoalSymbolArea = 120;
constexpr int kDoalAreaX = kDoalCentreX - kDoalSymbolArea / 2,
              kDoalAreaY = kDoalCentreY - kDoalSymbolArea / 2;
constexpr int kDoalMarkX = kDoalCentreX - 300, kDoalMarkY = kDoalCentreY - 220, kDoalMarkSize = 8;
constexpr UInt8 kDoalBoardGrey = 200;
constexpr UInt8 kDoalLightingWorld = 3;
constexpr std::size_t kDoalModules = 12;

// The modules of a 12 × 12 symbol of the payload as libdmtx encodes it (true black).
std::vector<std::vector<bool>> doalEncode(std::string payload) {
    DmtxEncode* enc = dmtxEncodeCreate();
    dmtxEncodeSetProp(enc, DmtxPropSizeRequest, DmtxSymbol12x12);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
    std::vector<std::vector<bool>> m(kDoalModules, std::vector<bool>(kDoalModules, false));
    if (dmtxEncodeDataMatrix(enc, int(payload.size()), reinterpret_cast<unsigned char*>(payload.data())) ==
        DmtxPass)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                int v = 255;
                // libdmtx's image rows run bottom up.
                dmtxImageGetPixelValue(enc->image, x, 11 - y, 0, &v);
                m[std::size_t(y)][std::size_t(x)] = v < 128;
            }
    dmtxEncodeDestroy(&enc);
    return m;
}

// The symbol as the camera sees it in the object's area: dark on the light board, area-weighted at
// the module edges, blurred and with noise of ±3 grey levels.
cv::Mat doalCameraArea(const std::vector<std::vector<bool>>& m, double module, double x0, double y0,
                       double sigma, unsigned seed) {
    const int n = kDoalSymbolArea, k = 8;
    cv::Mat fine(n * k, n * k, CV_32F, cv::Scalar(kDoalBoardGrey));
    for (int y = 0; y < n * k; ++y)
        for (int x = 0; x < n * k; ++x) {
            const double mx = ((x + 0.5) / k - x0) / module, my = ((y + 0.5) / k - y0) / module;
            if (mx >= 0 && my >= 0 && mx < 12 && my < 12 && m[std::size_t(my)][std::size_t(mx)])
                fine.at<float>(y, x) = 40;
        }
    cv::Mat img;
    cv::resize(fine, img, cv::Size(n, n), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    cv::Mat out(n, n, CV_8UC1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            out.at<UInt8>(y, x) =
                UInt8(std::clamp(int(std::lround(img.at<float>(y, x))) + noise(rng), 0, 255));
    return out;
}

// The area as the camera path keeps it: 16-bit pixels of five bits a channel, widened again.
cv::Mat doalAsCaptured(const cv::Mat& grey) {
    cv::Mat out(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) out.at<UInt8>(y, x) = _16to32Table[grey.at<UInt8>(y, x) >> 3];
    return out;
}

// What the add-in decodes of a grey area handed over as it is.
std::string doalAddinReads(const cv::Mat& grey) {
    std::vector<std::uint8_t> argb(std::size_t(grey.total()) * 4);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            std::uint8_t* p = argb.data() + 4 * (std::size_t(y) * std::size_t(grey.cols) + std::size_t(x));
            p[0] = 255;
            p[1] = p[2] = p[3] = grey.at<UInt8>(y, x);
        }
    const vImage_Buffer buffer{argb.data(), vImagePixelCount(grey.rows), vImagePixelCount(grey.cols),
                               std::size_t(grey.cols) * 4};
    char text[review::kAddinTextBytes];
    review::VelkoraAddin_DecodeImage(&buffer, review::kAddinDataMatrix, text);
    return text;
}

class DoalCodeOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        savedDOAL = gHasDOAL;
        savedDOAL2 = gHasDOAL2;
        saved198 = gMMCBIs198_RGB;
        gHasDOAL = gHasDOAL2 = 0;
        gMMCBIs198_RGB = 1;
        // Codes are decoded by the add-in, and the line takes every decoded text, so the object
        // keeps it.
        prefs::write<UInt32>(kPrefAddInSwitch, review::kAddinDecodeSwitch);
        prefs::write<UInt8>(kPrefCustomerCode, 1);
        prefs::write<UInt32>(kPrefCustomerOptions, 0x2);
        auto& store = hooks::Hooks<files::BarcodeInputHooks>::get();
        store.setBoardBarcode = [this](const std::string& t) { board = t; };
        store.boardBarcode = [this] { return board; };
        addin.start(Q7N_ADDIN_PROGRAM, root.path() / "addin-proc");
    }
    void TearDown() override {
        addin.stop();
        closeFieldCamera();
        clearObj();
        q7n::camera::disposeDOALWorlds();
        gHasDOAL = savedDOAL;
        gHasDOAL2 = savedDOAL2;
        gMMCBIs198_RGB = saved198;
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    // The light board with the symbol's area in the field and the white mark.
    void writeBoard(const cv::Mat& area) {
        cv::Mat picture(3072, 4096, CV_8UC3, cv::Scalar(kDoalBoardGrey, kDoalBoardGrey, kDoalBoardGrey));
        cv::Mat bgr;
        cv::cvtColor(area, bgr, cv::COLOR_GRAY2BGR);
        bgr.copyTo(picture(cv::Rect(kDoalAreaX, kDoalAreaY, kDoalSymbolArea, kDoalSymbolArea)));
        picture(cv::Rect(kDoalMarkX, kDoalMarkY, kDoalMarkSize, kDoalMarkSize))
            .setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(q7n::test::writePicture(boardPath.string(), picture));
    }

    // The field as the run captures it (the stage moved there and one frame grabbed); the frame
    // then fills the DOAL lighting worlds (the simulator renders the board alike in each).
    void captureField() {
        gHasDOAL = gHasDOAL2 = 0;
        ASSERT_TRUE(Aptp(kDoalField.h, kDoalField.v));
        doSGIdleIdle();
        ASSERT_NE(gVDWorld, nullptr);
        gHasDOAL = gHasDOAL2 = 1;
        q7n::camera::disposeDOALWorlds();
        PrepareDOALWorld(gVDWorld);
        PixMapHandle from = GetGWorldPixMap(gVDWorld);
        const Rect b = (**from).bounds;
        for (int slot = 1; slot <= 3; ++slot) {
            GWorldPtr w = gDOAL_Worlds[slot];
            ASSERT_NE(w, nullptr);
            PixMapHandle to = GetGWorldPixMap(w);
            ASSERT_EQ((**to).pixelSize, (**from).pixelSize);
            const std::size_t rowLength = std::size_t((b.right - b.left) * (**from).pixelSize / 8);
            for (int y = 0; y < b.bottom - b.top; ++y)
                std::memcpy(reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(to)) +
                                std::ptrdiff_t(y) * GetPixRowBytes(to),
                            reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(from)) +
                                std::ptrdiff_t(y) * GetPixRowBytes(from),
                            rowLength);
        }
    }

    // The code object over the symbol's area, taught in a lighting with the grey filter's flags.
    OBJ** codeObject(int dx, int dy, UInt8 lighting, SInt16 filterFlags) {
        OBJ** o = newObj();
        (**o).kind = kKindBCDM;
        (**o).rect = Rect{short(kDoalAreaY + dy), short(kDoalAreaX + dx),
                          short(kDoalAreaY + dy + kDoalSymbolArea), short(kDoalAreaX + dx + kDoalSymbolArea)};
        (**o).moveX = kDoalField.h;
        (**o).moveY = kDoalField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).worldNo = lighting;
        (**o).filterFlags = filterFlags;
        return o;
    }

    std::string board;
    StandInAddin addin;
    SInt32 savedDOAL = 0, savedDOAL2 = 0, saved198 = 0;
    std::filesystem::path boardPath =
        std::filesystem::temp_directory_path() / ("q7n-doal-code-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped readingScope;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped barcodeScope;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    hooks::Hooks<cache::SleepHooks>::Scoped sleepScope;
};

TEST_F(DoalCodeOnSimulator, TheCellRebuildLetsTheAddinReadABlurredDataMatrix) {
    const std::string payload = "QX9";
    const auto modules = doalEncode(payload);
    // A symbol of 3 to 6 pixels a module at a fractional place, blurred by σ 1 to 1.5, that the
    // add-in does not read as the camera sees it (the camera path keeps five bits a channel, which
    // alone makes most blurred symbols readable).
    cv::Mat area;
    std::mt19937 rng(118);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    for (unsigned i = 0; i < 60 && area.empty(); ++i) {
        const double module = 3 + i % 4, side = 12 * module, sigma = 1.0 + 0.25 * (i / 4 % 3);
        const double x0 = (kDoalSymbolArea - side) / 2 + 3 * frac(rng) - 1.5;
        const double y0 = (kDoalSymbolArea - side) / 2 + 3 * frac(rng) - 1.5;
        cv::Mat candidate = doalCameraArea(modules, module, x0, y0, sigma, i);
        if (doalAddinReads(doalAsCaptured(candidate)).empty()) area = candidate;
    }
    ASSERT_FALSE(area.empty()) << "no blurred symbol the add-in cannot read as it is";
    writeBoard(area);
    openFieldCamera(boardPath);

    struct Case {
        const char* name;
        SInt16 filterFlags;
        UInt8 lighting;
        bool read;
    } cases[] = {{"with the cell rebuild", SInt16(kGrayCellRebuild), kDoalLightingWorld, true},
                 {"without it", 0, kDoalLightingWorld, false},
                 {"with it, judged in the white lighting", SInt16(kGrayCellRebuild), 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.clear();
        // Each board's field captured anew (the code reading leaves its filtered picture there).
        captureField();
        int dx = 0, dy = 0;
        ASSERT_TRUE(markedFieldOrigin(kDoalMarkX, kDoalMarkY, dx, dy)) << "the field shows the marked board";
        OBJ** o = codeObject(dx, dy, c.lighting, c.filterFlags);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ((**o).inspected, 1);
        char text[128] = {};
        Barcode_GetString(o, text, sizeof text);
        EXPECT_EQ(std::string(text), c.read ? payload : "");
        EXPECT_EQ(board, c.read ? payload : "");
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, !c.read);
        Barcode_SetString(o, "");
    }
}

// The message line as the board window shows it.
struct MessageLine : model::BoardDisplay {
    MessageLine() { model::showBoardIn(this); }
    ~MessageLine() override { model::stopShowingBoardIn(this); }
    void drawMsg(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// The loaded program, whose product number the code's text must fit.
struct ProgramNumbered {
    explicit ProgramNumbered(const char* number) {
        DisposeRecentListClass();
        RecentParamStruct r{};
        std::strcpy(r.fullPath, "/p/Board");
        std::strcpy(r.number, number);
        AddRecentList(&r);
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Board"); };
    }
    ~ProgramNumbered() { DisposeRecentListClass(); }
    hooks::Hooks<WindowToolkitHooks>::Scoped keptToolkit;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped keptWindow;
};

// Every way a Data Matrix label can fail on the machine is NG with a code that says which: no
// code passes unread. The label is the line's serial code, printed crisp, read in the lighting it
// was taught in.
TEST_F(DoalCodeOnSimulator, EveryUnreadOrWrongCodeIsNGWithItsOwnCode) {
    const std::string payload = "SN4821";
    const auto good = doalEncode(payload);
    // A scratch across the label's solid finder edges: no reader finds the symbol.
    auto damaged = good;
    for (std::size_t y = 0; y < kDoalModules; ++y)
        for (std::size_t x = 0; x < kDoalModules; ++x)
            if (x < 3 || y >= kDoalModules - 3) damaged[y][x] = false;
    const double module = 6, side = 12 * module, at = (kDoalSymbolArea - side) / 2;
    // Boards of numbers no other test, nor an earlier run of this one, counts to.
    static SInt32 firstBoard = 700000;
    firstBoard += 100;
    ScopedValue<SInt32> boards{clearFinshed, firstBoard};

    struct Case {
        const char* name;
        const std::vector<std::vector<bool>>* symbol;
        bool reader;        // the add-in's decoding switched on
        const char* number; // the loaded program's product number the text must fit, or none
        bool ng;
        SInt16 code;
        const char* text;
    } cases[] = {
        {"read by the add-in", &good, true, nullptr, false, 0, "SN4821"},
        {"no reader: decoding switched off", &good, false, nullptr, true, inspection::kCodeNGNoReader, ""},
        {"a damaged label", &damaged, true, nullptr, true, 1, ""},
        {"read, but not the program's product", &good, true, "SN9*", true, 1, ""},
        {"read, and the program's product", &good, true, "SN4*", false, 0, "SN4821"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.clear();
        writeBoard(doalCameraArea(*c.symbol, module, at, at, 0.6, 7));
        openFieldCamera(boardPath);
        captureField();
        int dx = 0, dy = 0;
        ASSERT_TRUE(markedFieldOrigin(kDoalMarkX, kDoalMarkY, dx, dy)) << "the field shows the marked board";
        prefs::write<UInt32>(kPrefAddInSwitch, c.reader ? review::kAddinDecodeSwitch : 0);
        // The single-flag product-number check: a text that does not fit makes the code NG.
        prefs::write<UInt8>(inspection::kPrefCodeNGBits, c.number ? 0x80 : 0);
        prefs::write<UInt8>(inspection::kPrefCodeKeepBits, c.number ? 0x04 : 0);
        std::optional<ProgramNumbered> program;
        if (c.number) program.emplace(c.number);
        MessageLine messages;
        ++clearFinshed; // a board of its own
        OBJ** o = codeObject(dx, dy, kDoalLightingWorld, 0);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.ng);
        EXPECT_EQ((**o).ngCode, c.code);
        EXPECT_EQ(board, c.text);
        // Only the missing reader is told on the message line, once however many codes it misses.
        if (!c.reader) {
            OBJ** again = codeObject(dx, dy, kDoalLightingWorld, 0);
            EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, again));
            EXPECT_EQ((**again).ngCode, inspection::kCodeNGNoReader);
            ASSERT_EQ(messages.lines.size(), 1u);
            EXPECT_NE(messages.lines[0].find(inspection::kCodeNotAvailableMessage), std::string::npos)
                << messages.lines[0];
        } else {
            EXPECT_TRUE(messages.lines.empty()) << messages.lines.front();
        }
        Barcode_SetString(o, "");
    }
}

} // namespace
} // namespace q7n::test
