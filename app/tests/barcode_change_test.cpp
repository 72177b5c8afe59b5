// The program change by the board barcode on a controller line of its own: the loader's replies
// are read off the line as the board would see them, with the time each frame was written on the
// fake clock; the program files' answer is scripted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"

namespace q7n::test {
namespace {

struct Frame {
    std::string text;
    std::int64_t micros;
};

class BarcodeChangeTest : public ControllerLineTest {
protected:
    void SetUp() override {
        ControllerLineTest::SetUp();
        gVelkoraInlineType = 1;
        // The serial monitor is the recording end: every write reaches it with its time.
        gSerialMonitorEnable = 1;
        auto& m = hooks::Hooks<machine::SerialMonitorHooks>::get();
        m.serialMonitorExists = [] { return true; };
        m.addDatas = [this](std::string_view written, std::string_view) {
            frames.push_back({std::string(written), std::int64_t(time::microseconds())});
        };
        auto& s = app::programCommandServices();
        s.heldBarcode = [this] { return held; };
        s.setHeldBarcode = [this](std::string_view t) { held = t; };
        s.activeStopButton = [this] { notes.push_back("stop"); };
        s.boardFlow = [this](short action) { notes.push_back("flow " + std::to_string(action)); };
        s.readySignal = [this](bool on) {
            readyChanges.push_back({on ? "on" : "off", std::int64_t(time::microseconds())});
            return true;
        };
    }
    void TearDown() override {
        gSerialMonitorEnable = 0;
        ControllerLineTest::TearDown();
    }
    void answer(short r) {
        app::programCommandServices().OpenFromBarcodeInput = [r](WindowRef, const char*, short*) {
            return r;
        };
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> v;
        for (const Frame& f : frames) v.push_back(f.text);
        return v;
    }

    hooks::Hooks<app::ProgramCommandServices>::Scoped commandScope;
    std::string held = "PCB-0042";
    std::vector<Frame> frames;
    std::vector<Frame> readyChanges;
    std::vector<std::string> notes;
};

TEST_F(BarcodeChangeTest, StopSwitchesStopOnAndStoresSevenOnlyThroughAPointer) {
    answer(2);
    short command = 6;
    EXPECT_EQ(app::doOpenFileFromBarcode(&command), 2);
    EXPECT_EQ(command, 7);
    EXPECT_EQ(texts(), std::vector<std::string>{"\x02NK\r\n"});
    EXPECT_EQ(board.received(), "\x02NK\r\n");
    EXPECT_EQ(notes, std::vector<std::string>{"stop"});
    EXPECT_EQ(held, "");
    // Without a pointer nothing is stored, and the stop is still shown.
    notes.clear();
    held = "PCB-0043";
    EXPECT_EQ(app::doOpenFileFromBarcode(nullptr), 2);
    EXPECT_EQ(notes, std::vector<std::string>{"stop"});
}

TEST_F(BarcodeChangeTest, AChangeWithTheAutomaticSetUpSendsWidthThenChangedAtTheLoaderSpacing) {
    answer(1);
    auto& s = app::programCommandServices();
    bool keep = true;
    s.SetVelkoraInlineLoaderWidth = [&keep](bool flag) {
        keep = flag;
        return true;
    };
    s.WVD_isAutomaticSetupMode = [] { return true; };
    EXPECT_EQ(app::doOpenFileFromBarcodeWithPcbWidth(nullptr, 12345), 1);
    ASSERT_EQ(texts(), (std::vector<std::string>{"\x02WK\r\n", "\x02K\r\n"}));
    EXPECT_GE(frames[1].micros - frames[0].micros, 28'000);
    EXPECT_EQ(myConfig[kConfigPrefCopy43], 12345);
    EXPECT_FALSE(keep); // bit 1 of the loader settings is clear
    EXPECT_EQ(notes, std::vector<std::string>{"flow 6"});
}

TEST_F(BarcodeChangeTest, RepliesByResultAndWidth) {
    struct Case {
        short r;
        long width;
        bool widthSet;
        bool automatic;
        std::vector<std::string> frames;
        short answer;
    };
    const Case cases[] = {
        {1, 0, true, false, {"\x02K\r\n"}, 1},     {1, 0, false, true, {"\x02K\r\n"}, 1},
        {0, 0, true, true, {"\x02NK\r\n"}, 0},     {0, 500, true, false, {"\x02WK\r\n"}, 0},
        {0, 500, false, false, {"\x02NK\r\n"}, 0}, {3, 0, true, false, {"\x02NK\r\n"}, 0},
    };
    for (const Case& c : cases) {
        frames.clear();
        answer(c.r);
        auto& s = app::programCommandServices();
        s.SetVelkoraInlineLoaderWidth = [&c](bool) { return c.widthSet; };
        s.WVD_isAutomaticSetupMode = [&c] { return c.automatic; };
        EXPECT_EQ(app::doOpenFileFromBarcodeWithPcbWidth(nullptr, c.width), c.answer)
            << c.r << " " << c.width;
        EXPECT_EQ(texts(), c.frames) << c.r << " " << c.width;
    }
    // Without the maker's loader nothing goes on the line.
    gVelkoraInlineType = 0;
    frames.clear();
    answer(2);
    app::doOpenFileFromBarcode(nullptr);
    EXPECT_TRUE(frames.empty());
}

TEST_F(BarcodeChangeTest, SignalModeGivesTheReadySignalAfterATenthOfASecond) {
    app::programCommandServices().barcodeSignalMode = [] { return true; };
    struct Case {
        short r;
        short answer;
        bool readyOn;
    };
    for (Case c : {Case{3, 0, true}, Case{1, 1, true}, Case{0, 0, false}, Case{2, 2, false}}) {
        readyChanges.clear();
        answer(c.r);
        EXPECT_EQ(app::doOpenFileFromBarcode(nullptr), c.answer) << c.r;
        ASSERT_EQ(readyChanges.size(), c.readyOn ? 2u : 1u) << c.r;
        EXPECT_EQ(readyChanges[0].text, "off");
        if (c.readyOn) {
            EXPECT_EQ(readyChanges[1].text, "on");
            EXPECT_GE(readyChanges[1].micros - readyChanges[0].micros, 100'000) << c.r;
        }
    }
}

TEST_F(BarcodeChangeTest, TheWildMatchBarcodeIsKeptOnlyWhenThePreferenceAsks) {
    std::vector<std::string> wild;
    app::programCommandServices().setWildMatchBarcode = [&](std::string_view t) { wild.emplace_back(t); };
    gPreH = NewHandleClear(kPrefersSize);
    for (UInt8 bits : {UInt8(0), UInt8(1), UInt8(3)}) {
        wild.clear();
        held = "PCB-7";
        prefs::write<UInt8>(kPrefBarcodeFlags, bits);
        answer(1);
        app::doOpenFileFromBarcode(nullptr);
        const std::vector<std::string> expected =
            bits == 3 ? std::vector<std::string>{"", "PCB-7"} : std::vector<std::string>{""};
        EXPECT_EQ(wild, expected) << int(bits);
    }
    // A stop keeps none.
    wild.clear();
    held = "PCB-8";
    answer(2);
    app::doOpenFileFromBarcode(nullptr);
    EXPECT_EQ(wild, std::vector<std::string>{""});
    DisposeHandle(gPreH);
    gPreH = nullptr;
}

} // namespace
} // namespace q7n::test
