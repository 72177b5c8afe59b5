// The message line on the offscreen VGA window: what reaches its buffer (from the model's
// information line and the loader too), its colour, its icons, texts longer than the buffer, the
// blinking on a fake clock, the debug overlay; and an idle alert pausing a running inspection.
#include <gtest/gtest.h>

#include <QLabel>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/message_line.h"
#include "app/start_up_list.h"
#include "app/tests/command_row_fixture.h"
#include "editor/boardview/recheck_message.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/info_line.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "tests/support/scoped_value.h"
#include "ui/modal_dialog.h"
#include "ui/tests/fixed_display.h"
#include "ui/window.h"

namespace q7n::test {
namespace {

// The tests write through one of the message line's entry points and then read back what the main
// window's message view holds: buffer, colour, icon names or invert state. The base set-up has to
// run first, since the view and windows used here come from the fixture below this class.
class MessageLineTest : public CommandRowFixture {
protected:
    void SetUp() override {
        CommandRowFixture::SetUp();
        app::registerCommandRow();
    }
    // Copies the characters up to the first zero byte, so a value taken here does not change with
    // a later write.
    std::string line() { return messageView()->char_Message; }
};

TEST_F(MessageLineTest, ModelInformationLineAndLoaderMessagesReachTheMessageView) {
    dispInfo(gMainWin, 0);
    EXPECT_FALSE(line().empty());

    // The checks from here on expect exactly the latest text, so a new message replaces the line
    // instead of adding to it.
    hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine("Loading program");
    EXPECT_EQ(line(), "Loading program");
    model::boardDisplay::drawMsg("from the toolkit");
    EXPECT_EQ(line(), "from the toolkit");
}

TEST_F(MessageLineTest, ColourIsThePortsForegroundAndTheBlueInformationLineLeavesThePortAsItWas) {
    const q7n::qd::SavedPort saved;
    // RGBForeColor acts on the current port, so the window's port has to be made current before
    // the colour is set.
    SetPort(GetWindowPort(gMainWin));
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    app::drawMsg("red");
    EXPECT_EQ(messageView()->fontColor, QColor(Qt::red));

    // The port is still red here. A blue line followed by a port that reads red again shows that
    // the information line's colour stays out of the port.
    hooks::Hooks<model::ObjectEditHooks>::get().drawInfoLine(gMainWin, "objects 12", true);
    EXPECT_EQ(line(), "objects 12");
    EXPECT_EQ(messageView()->fontColor, QColor(Qt::blue));
    RGBColor after{};
    GetForeColor(&after);
    EXPECT_EQ(after.red, 0xFFFF);
    EXPECT_EQ(after.blue, 0);
}

TEST_F(MessageLineTest, ReCheckResultLineIsBlueWhenGoodAndRedWhenNGAndThePortTurnsBlackAgain) {
    OBJ** o = newDefaultObj(kObjBaseSize);
    (**o).kind = kKindRECT;
    boardview::rechekResultMessage(o);
    EXPECT_EQ(line(), getCStrings(138, 15));
    EXPECT_EQ(messageView()->fontColor, QColor(Qt::blue));

    (**o).ngCode = 1;
    (**o).flags = kObjFlagNG;
    // The same object now carries both an NG code and the NG flag, which moves the result from
    // string 15 to string 16 of list 138.
    boardview::rechekResultMessage(o);
    EXPECT_EQ(line(), getCStrings(138, 16));
    EXPECT_EQ(messageView()->fontColor, QColor(Qt::red));

    // No colour is set before this write, so black shows that the red of the NG result did not
    // stay behind in the port.
    app::drawMsg("next");
    EXPECT_EQ(messageView()->fontColor, QColor(Qt::black));
    EraseObj(o);
}

TEST_F(MessageLineTest, EveryWriteClearsTheBarcodeEraseReserve) {
    gExtraBarcodeEraceReserve = 3;
    app::drawMsg("x");
    EXPECT_EQ(gExtraBarcodeEraceReserve, 0);
}

// Icon names are joined by commas in a fixed order. Magnifier mode 1 gives Loupe.png, while 2 and
// 3 give Loupe_.png. The side camera icon follows bit 0x8000, whatever bit 0x0001 holds, and
// 0x4000 alone gives none. The alternation value gives its icon at 2 but not at 1.
TEST_F(MessageLineTest, IconListTable) {
    const struct {
        SInt32 magnifier;
        bool sampling;
        SInt32 stopLive;
        SInt32 sideCamBits;
        SInt32 ab;
        const char* icons;
    } cases[] = {
        {0, false, 0, 0, 0, ""},
        {1, true, 0, 0, 0, "Loupe.png,histsample.png"},
        {2, false, 0, 0, 0, "Loupe_.png"},
        {3, false, 0, 0, 0, "Loupe_.png"},
        {0, true, 0, 0, 0, "histsample.png"},
        {0, false, 1, 0x8000, 2, "noliveimage.png,sideCamSample.png,182.png"},
        {0, false, 0, 0x4000, 1, ""},
        {1, true, 1, 0x8001, 2, "Loupe.png,histsample.png,noliveimage.png,sideCamSample.png,182.png"},
    };
    for (const auto& c : cases) {
        // All five inputs are written for every row, so nothing carries over from the row before.
        prefs::write<SInt32>(kPrefMagnifierMode, c.magnifier);
        sampling = c.sampling;
        prefs::write<SInt32>(kPrefStopLiveImage, c.stopLive);
        prefs::write<SInt32>(kPrefSideCamDebugWord, c.sideCamBits);
        prefs::write<SInt32>(kPrefABAlternating, c.ab);
        app::drawMsg("x");
        EXPECT_EQ(messageView()->iconImageName.toStdString(), c.icons);
    }
}

// At most 255 bytes are kept. 254 letters and a two-byte character make 256, so the whole
// character goes and 254 remain; with 253 letters it ends exactly at 255 and stays.
TEST_F(MessageLineTest, LongTextsAreCutAtAWholeCharacter) {
    const std::string e = "\xC3\xA9";      // two bytes
    const std::string ji = "\xE5\xAD\x97"; // three bytes
    const struct {
        std::string text;
        std::size_t kept;
    } cases[] = {
        {std::string(300, 'a'), 255},
        {std::string(255, 'a'), 255},
        {std::string(254, 'a') + e, 254},
        {std::string(253, 'a') + e, 255},
        {std::string(253, 'a') + ji, 253},
        {std::string(252, 'a') + ji + "b", 255},
        {std::string(100, 'a') + std::string(70, ' ') + ji + ji + ji + std::string(100, 'c'), 255},
    };
    for (const auto& c : cases) {
        app::drawMsg(c.text);
        EXPECT_EQ(line().size(), c.kept);
        EXPECT_EQ(line(), c.text.substr(0, c.kept));
        // The direct buffer write has to cut at the same place as drawing does.
        app::setMegBuffer(c.text);
        EXPECT_EQ(std::strlen(app::getDrawMsgNamePtr()), c.kept);
    }
}

TEST_F(MessageLineTest, RedrawUsesTheBufferWrittenThroughItsPointer) {
    std::strcpy(app::getDrawMsgNamePtr(), "written in place");
    app::drawMsg();
    EXPECT_EQ(line(), "written in place");
    app::drawMsg("sized", 24);
    // Asking for size 24 leaves the view's own text size at 0.
    EXPECT_EQ(messageView()->textsize, 0);
}

TEST_F(MessageLineTest, BlinkingInvertsAboutEveryThreeTenthsOfASecond) {
    std::vector<double> switches;
    bool last = messageView()->invert;
    // Integer division gives 16,666 microseconds, so the 180 steps cover just under three seconds
    // of fake time.
    const std::int64_t tick = 1'000'000 / 60;
    for (int i = 0; i < 60 * 3; ++i) {
        app::drawMsg_blink("blink", 0);
        if (messageView()->invert != last) {
            switches.push_back(double(i * tick) / 1e6);
            last = messageView()->invert;
        }
        clock.advanceMicros(tick);
    }
    // Three seconds at about 0.3 seconds a switch give roughly ten; asking for nine leaves room at
    // the ends.
    ASSERT_GE(switches.size(), 9u);
    // Starts at 1 because each check needs an earlier switch. A switch is only noticed on a step,
    // so an interval may be off by about one sixtieth of a second; the tolerance is one and a
    // half.
    for (std::size_t i = 1; i < switches.size(); ++i)
        EXPECT_NEAR(switches[i] - switches[i - 1], app::kBlinkPeriodSeconds, 1.5 / 60) << i;
}

TEST_F(MessageLineTest, DebugOverlayOnlyWhenShownAndTrimmedFromTheFront) {
    QWidget* live = controller->getMainMyView(2);
    // Text printed while the overlay is hidden is dropped: it is missing from the overlay's text
    // further down.
    app::xc_printf("nothing %d", 1);
    EXPECT_EQ(live->findChild<QLabel*>("TEXT"), nullptr);

    auto& keys = input::inputState();
    keys.keyPressed(app::kOverlayToggleKey1);
    keys.keyPressed(app::kOverlayToggleKey2);
    app::xc_printf(" +");
    // Releases the keys, so that the next print is made without the toggle pair held.
    keys.reset();
    QLabel* overlay = live->findChild<QLabel*>("TEXT");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->text(), "CATextLayer +");

    std::string longText;
    // Below the expansion's 256 bytes, but far wider than the live view.
    for (int i = 0; i < 24; ++i) longText += "step " + std::to_string(i) + " ";
    // Ten entries of 7 characters and fourteen of 8 make 182, and "end" brings it to 185, so any
    // shortening seen below comes from the view's width.
    ASSERT_LT(longText.size() + 3, 256u);
    app::xc_printf("%s%s", longText.c_str(), "end");
    const QString text = overlay->text();
    EXPECT_TRUE(text.endsWith("end"));
    EXPECT_LE(QFontMetrics(overlay->font()).horizontalAdvance(text), live->width());
    EXPECT_FALSE(text.startsWith("CATextLayer"));

    keys.keyPressed(app::kOverlayToggleKey1);
    keys.keyPressed(app::kOverlayToggleKey2);
    app::xc_printf("gone");
    keys.reset();
    // findChild also finds hidden labels, so the label is really gone and the overlay pointer must
    // not be used from here on.
    EXPECT_EQ(live->findChild<QLabel*>("TEXT"), nullptr);
}

TEST_F(MessageLineTest, AnIdleAlertPausesARunningInspection) {
    TempRoot root;
    const auto folder = root.path() / "res";
    std::filesystem::create_directories(folder / "DLOG");
    std::filesystem::create_directories(folder / "DITL");
    // The number 200 has to agree in both file names and in gAlertDialogResNo. Each temporary
    // stream closes at the end of its statement, so the files are complete before the alert is
    // built.
    std::ofstream(folder / "DLOG" / "200.json") << R"({"bounds": [100, 100, 300, 400], "cancel": 2})";
    std::ofstream(folder / "DITL" / "200.json") << R"([
        {"kind": 4, "rect": [160, 220, 180, 290], "text": "OK"},
        {"kind": 8, "rect": [10, 60, 60, 290], "text": ""}])";
    res::setFolder(folder);
    FixedDisplay screen(2000, 1000);
    ScopedValue<SInt16> dialog(gAlertDialogResNo, 200);
    // The toolkit reads the active command and presses the pause button through the row the main
    // window registered.
    hooks::Hooks<ui::AlertServices>::Scoped alerts;
    // Run must be the active command before the alert is built, as the alert reports the command
    // it found.
    app::activeRunButton();
    {
        ui::CIdleAlert alert;
        EXPECT_EQ(alert.command(), app::kButtonRun);
    }
    // Checked after the alert is destroyed: closing it leaves the inspection paused.
    EXPECT_EQ(app::findCommandJob(), app::kButtonPause);
    // The temporary folder ends with this test, so the resource folder must not go on pointing at
    // it.
    res::setFolder({});
}

TEST(WholeCharacterCopy, NeverWritesPastTheBufferNorSplitsACharacter) {
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \xA9 escape.
    const std::string text = "ab\xC3\xA9"
                             "c\xE5\xAD\x97";
    // The text is 8 bytes long, so capacities 1 to 10 run from room for the closing zero alone to
    // more than enough; 9 is the first that holds everything.
    for (std::size_t capacity = 1; capacity <= text.size() + 2; ++capacity) {
        // One byte more than the capacity passed on; its 'X' must survive the copy.
        std::vector<char> buffer(capacity + 1, 'X');
        // With capacity 4 there is room for three bytes, but the third would be half of a two-byte
        // character, so n is 2.
        const std::size_t n = app::copyWholeCharacters(buffer.data(), capacity, text);
        EXPECT_LT(n, capacity);
        EXPECT_EQ(buffer[n], 0);
        EXPECT_EQ(buffer[capacity], 'X');
        EXPECT_EQ(std::string(buffer.data(), n), text.substr(0, n));
        // The cut never falls before a continuation byte.
        if (n < text.size()) {
            EXPECT_NE(static_cast<unsigned char>(text[n]) & 0xC0, 0x80) << capacity;
        }
    }
}

} // namespace
} // namespace q7n::test
