// The barcode process application as a second process started by the system from its resources:
// a decode request and the text that answers it, a text read on the application's own, the cut of
// a long text, the machine's status it asks for and the quit at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "inspection/judge/code_reading.h"
#include "machine/barcode_reader.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/resources/resources.h"
#include "platform/system/keyed_archive.h"
#include "platform/system/port_names.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "review/links/barcode_link.h"
#include "review/links/links_registration.h"
#include "review/message_port.h"
#include "review/tests/companion_fake.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using review::fourCC;

Bytes dataMessage(UInt32 command, const std::string& text) {
    Bytes m(8 + text.size() + 1, 0);
    const UInt32 length = UInt32(text.size() + 1);
    std::memcpy(m.data(), &command, 4);
    std::memcpy(m.data() + 4, &length, 4);
    std::memcpy(m.data() + 8, text.data(), text.size());
    return m;
}

UInt32 wordAt(const Bytes& b, std::size_t at) {
    UInt32 v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Whether text is whole UTF-8: no sequence cut at its end.
bool wholeUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = UInt8(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > text.size()) return false;
        i += n;
    }
    return true;
}

// The system as the start-up leaves it: its own port open and the links registered; the roll
// printer's board barcode and last barcode recorded; the application's program in the resources.
class BarcodeLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        res::setFolder(root.path() / "resources");
        review::registerLinks();
        machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [this](const char* t) {
            board.push_back(t);
        };
        inspection::codeReadingHooks().clearRollPrinterBarCodeNumberLast = [this] { ++lastCleared; };
        review::initMessagePort(msgport::kSystemPort);
        ASSERT_TRUE(review::messagePortOpen());
    }
    void TearDown() override {
        review::closeMessagePort();
        res::setFolder({});
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // The application with its script, started by the system and ready.
    std::unique_ptr<CompanionFake> launch(const std::vector<std::string>& script) {
        auto fake = std::make_unique<CompanionFake>(review::kBarcodeProcessName, msgport::kBarcodeProcessPort,
                                                    script, res::programFolder());
        EXPECT_TRUE(review::has_iQ7N());
        EXPECT_TRUE(fake->waitUntilReady());
        EXPECT_TRUE(fake->adoptLaunched());
        return fake;
    }
    // Serves the system's own port until the roll printer got n barcodes (or 30 s went by).
    void pumpUntilBoard(std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (board.size() < n && std::chrono::steady_clock::now() < until) {
            review::pumpMessagePort();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    TempRoot root;
    hooks::Hooks<review::MessageHubHooks>::Scoped hubScope;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped codeScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped readerScope;
    std::vector<std::string> board;
    int lastCleared = 0;
};

struct World {
    GWorldPtr w = nullptr;
    World(short width, short height) {
        const Rect r{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), 0);
        PixMapHandle pm = GetGWorldPixMap(w);
        for (short y = 0; y < height; ++y)
            for (short x = 0; x < width; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                p[0] = 0xFF, p[1] = UInt8(x), p[2] = UInt8(y), p[3] = UInt8(x + y);
            }
    }
    ~World() { DisposeGWorld(w); }
};

TEST_F(BarcodeLinkTest, TheTextAnsweringARequestIsReturnedAndLeavesTheBoardBarcodeAlone) {
    auto app = launch({std::string("send ") + msgport::kSystemPort + " iQ7B ABC123"});
    World world(40, 30);
    char text[1024] = "stale";
    EXPECT_TRUE(review::iQ7NSendBarcodeImage_read(world.w, Rect{5, 10, 25, 34}, text));
    EXPECT_STREQ(text, "ABC123");
    EXPECT_TRUE(board.empty());
    EXPECT_EQ(lastCleared, 0);
    // The picture: the command, its length, then height, width and row bytes, then the rows of the
    // rectangle.
    const auto requests = app->requests(1);
    ASSERT_EQ(requests.size(), 1u);
    const Bytes& m = requests[0];
    ASSERT_GE(m.size(), 4u + 8u + 16u);
    EXPECT_EQ(wordAt(m, 0), fourCC("data"));
    EXPECT_EQ(wordAt(m, 4), fourCC("iQ7B"));
    EXPECT_EQ(wordAt(m, 16), 20u); // height
    EXPECT_EQ(wordAt(m, 20), 24u); // width
    const UInt32 rowBytes = wordAt(m, 24);
    EXPECT_GE(rowBytes, 24u * 4);
    EXPECT_EQ(wordAt(m, 8), 16u + 20u * rowBytes);
    ASSERT_EQ(m.size(), 4u + 8u + 16u + 20u * rowBytes);
    const std::uint8_t* first = m.data() + 28; // row 0 of the picture: world row 5, column 10
    EXPECT_EQ(Bytes(first, first + 4), (Bytes{0xFF, 10, 5, 15}));
    const std::uint8_t* last = m.data() + 28 + 19 * rowBytes + 23 * 4;
    EXPECT_EQ(Bytes(last, last + 4), (Bytes{0xFF, 33, 24, 57}));
    EXPECT_STREQ(review::lastBarcodeText(), "ABC123");
}

TEST_F(BarcodeLinkTest, ATextReadOnTheApplicationsOwnBecomesTheBoardBarcode) {
    auto app = launch({std::string("start: send ") + msgport::kSystemPort + " iQ7B XYZ789"});
    pumpUntilBoard(1);
    EXPECT_EQ(board, (std::vector<std::string>{"XYZ789"}));
    EXPECT_EQ(lastCleared, 1);
    // An unsolicited "Not read" is no code.
    review::MessageAction(review::kMessageIdData, dataMessage(fourCC("iQ7B"), "Not read"));
    EXPECT_EQ(board.size(), 1u);
}

TEST_F(BarcodeLinkTest, ALongTextIsCutToTheBufferOnAWholeCharacter) {
    // 300 letters answering a request: the first 255 come back.
    auto app = launch({std::string("sendn ") + msgport::kSystemPort + " iQ7B 300"});
    World world(16, 16);
    char text[1024] = {};
    EXPECT_TRUE(review::iQ7NSendBarcodeImage_read(world.w, Rect{0, 0, 16, 16}, text));
    ASSERT_EQ(std::strlen(text), 255u);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[254], char('A' + 254 % 26));
    // A letter and 100 three-byte characters (301 bytes): 84 of them fit after the letter.
    std::string wide = "A";
    for (int i = 0; i < 100; ++i) wide += "一";
    review::MessageAction(review::kMessageIdData, dataMessage(fourCC("iQ7B"), wide));
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].size(), 253u);
    EXPECT_TRUE(wholeUtf8(board[0]));
    EXPECT_EQ(board[0], wide.substr(0, 253));
}

TEST_F(BarcodeLinkTest, WithTheReviewServerDecodingTheApplicationIsNotAsked) {
    auto app = launch({std::string("send ") + msgport::kSystemPort + " iQ7B ABC123"});
    prefs::write<SInt32>(inspection::kPrefCodeLanSwitch, 1);
    prefs::write<UInt8>(inspection::kPrefCodeLogBits, 0x4);
    World world(8, 8);
    char text[1024] = "stale";
    EXPECT_FALSE(review::iQ7NSendBarcodeImage_read(world.w, Rect{0, 0, 8, 8}, text));
    EXPECT_STREQ(text, "");
    // The LAN link alone leaves the decoding to the application.
    prefs::write<SInt32>(inspection::kPrefCodeLanSwitch, 0);
    EXPECT_TRUE(review::iQ7NSendBarcodeImage_read(world.w, Rect{0, 0, 8, 8}, text));
    EXPECT_EQ(app->requests(1).size(), 1u);
}

TEST_F(BarcodeLinkTest, TheStatusTheApplicationAsksForAndTheQuitAtTheEnd) {
    auto app = launch({"reply"});
    CommandButtonsStandIn row;
    ScopedValue<SInt32> inspected{myConfig[32], 12345};
    ScopedValue<SInt32> ng{myConfig[38], 7};
    struct Case {
        short command;
        const char* conditions;
    };
    const std::vector<Case> cases = {{8, "一時停止"}, {6, "検査中"}, {7, "停止"}, {0, "待機中"}};
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conditions);
        row.onCommandJob = [&] { return c.command; };
        review::MessageAction(review::kMessageIdData, dataMessage(fourCC("iQ7D"), ""));
        const auto requests = app->requests(++sent);
        ASSERT_EQ(requests.size(), sent);
        const Bytes& m = requests.back();
        ASSERT_GT(m.size(), 12u);
        EXPECT_EQ(wordAt(m, 4), fourCC("iQ7D"));
        EXPECT_EQ(wordAt(m, 8), m.size() - 12);
        const auto status = keyed::unarchive(std::span(m).subspan(12));
        ASSERT_TRUE(status && status->dict());
        const plist::Dict& d = *status->dict();
        EXPECT_EQ(d.at("Type").number(), 3.0);
        EXPECT_EQ(*d.at("conditions").string(), c.conditions);
        EXPECT_EQ(*d.at("TTL_check").string(), "12,345");
        EXPECT_EQ(*d.at("TTL_NG").string(), "7");
        ASSERT_NE(d.at("pcbName").string(), nullptr);
    }
    EXPECT_TRUE(review::close_iq7n());
    const auto requests = app->requests(sent + 1);
    ASSERT_EQ(requests.size(), sent + 1);
    EXPECT_EQ(requests.back(), (Bytes{0x61, 0x74, 0x61, 0x64, 0x43, 0x37, 0x51, 0x69, 0, 0, 0, 0}));
    app->stop();
    // Nothing runs any more: nothing to tell.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (review::find_iQ7N_app(false) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(review::close_iq7n());
}

TEST(BarcodeNumbers, GroupedByThree) {
    const std::vector<std::pair<long, const char*>> cases = {
        {0, "0"},         {7, "7"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {1234567, "1,234,567"},
        {-4321, "-4,321"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(review::number3(n), text) << n;
}

} // namespace
} // namespace q7n::test
