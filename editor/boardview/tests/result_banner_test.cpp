// The result banner on an offscreen 32-bit board world, with scripted events on a fake clock: its
// colours and place, the black background, what ends the wait (and what does not), the time-outs,
// the barcode keys, and the bounces of its animation.
#include <gtest/gtest.h>

#include <functional>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "checks/led/lot_control.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "files/barcode_change.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_state.h"
#include "machine/loader_hooks.h"
#include "machine/roll_printer.h"
#include "model/shell_state.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "tests/support/line_peers_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Events due at ticks; without one due, a wait sleeps its ticks on the (fake) clock.
class ScriptedEvents : public EventSource {
public:
    void at(UInt32 tick, EventKind what, UInt32 message = 0, EventModifiers modifiers = 0) {
        EventRecord e{};
        e.what = what;
        e.message = message;
        e.modifiers = modifiers;
        items.push_back({start + tick, e});
    }
    bool waitNextEvent(EventMask, EventRecord& event, UInt32 sleepTicks, RgnHandle) override {
        // Another part of the program ending the banner while it waits.
        if (abortAt && time::ticks() - start >= *abortAt) abortOKNGScreen = true;
        if (!items.empty() && time::ticks() >= items.front().first) {
            event = items.front().second;
            event.when = time::ticks();
            items.pop_front();
            return true;
        }
        event = EventRecord{};
        time::sleepTicks(sleepTicks ? sleepTicks : 1);
        return false;
    }
    bool getNextEvent(EventMask, EventRecord& event) override {
        event = EventRecord{};
        return false;
    }
    OSStatus runCurrentEventLoop(double) override { return 0; }
    SInt32 runInMode(std::string_view, double, bool) override { return 0; }
    std::optional<bool> receiveDispatchAndConvert(double, EventRecord&) override { return std::nullopt; }
    std::optional<AppEvent> takeAppEvent(UInt64) override { return std::nullopt; }

    UInt32 start = time::ticks();
    std::deque<std::pair<UInt32, EventRecord>> items;
    std::optional<UInt32> abortAt;
};

class ResultBannerTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        quartz::registerQuartz();
        setEventSource(&events);
        events.start = time::ticks();
        resetBannerWidths();
        makeWorld(Rect{0, 0, 520, 760});
        // The stop command's trace, and the stop flag it reads as the running shell gives it.
        auto& arming = inspection::armingHooks();
        arming.xc_printf = [this](const char* mark) { commandMarks.emplace_back(mark); };
        arming.isScreenButtonIsStop = [] { return short(isScreenButtonIsStop); };
        bannerHooks().delayRunButton = [this](double s) { runButtonDelays.push_back(s); };
    }
    void TearDown() override {
        setEventSource(nullptr);
        if (gWorld) DisposeGWorld(gWorld);
        gWorld = nullptr;
        gQuit = 0;
        BoardViewTest::TearDown();
    }
    void makeWorld(Rect bounds) {
        if (gWorld) DisposeGWorld(gWorld);
        gWorld = nullptr;
        ASSERT_EQ(NewGWorld(&gWorld, 32, &bounds, nullptr, nullptr, 0), 0);
        fill(0x00404040);
    }
    void fill(UInt32 argb) {
        PixMapHandle pm = GetGWorldPixMap(gWorld);
        Rect r;
        GetPortBounds(gWorld, &r);
        const long rowBytes = GetPixRowBytes(pm) & 0x3FFF;
        for (int v = 0; v < r.bottom - r.top; ++v)
            for (int h = 0; h < r.right - r.left; ++h) pixelAt(v, h) = argb;
        (void)rowBytes;
    }
    UInt32& pixelAt(int v, int h) {
        PixMapHandle pm = GetGWorldPixMap(gWorld);
        const long rowBytes = GetPixRowBytes(pm) & 0x3FFF;
        return *reinterpret_cast<UInt32*>(GetPixBaseAddr(pm) + v * rowBytes + h * 4);
    }
    // Channels of a pixel, whatever the byte order of the world.
    struct Rgb {
        int r, g, b;
    };
    Rgb rgb(int v, int h) {
        const UInt8* p = reinterpret_cast<const UInt8*>(&pixelAt(v, h));
        // 32-bit worlds keep A, R, G, B in memory order.
        return {p[1], p[2], p[3]};
    }
    // Full colour, and any tint of it (the smoothed edges of the glyphs).
    static bool green(Rgb c) { return c.g > 160 && c.r < 80; }
    static bool red(Rgb c) { return c.r > 160 && c.g < 80; }
    static bool tint(Rgb c, bool ok) { return ok ? c.g > c.r + 24 : c.r > c.g + 24; }
    short banner(short ok, long timeout = 0, bool paintBlack = false) {
        result = dispInspectResult(nullptr, ok, timeout, paintBlack);
        endedAt = time::ticks() - events.start;
        return result;
    }

    FakeClock clock;
    ScriptedEvents events;
    hooks::Hooks<inspection::ArmingHooks>::Scoped armingScope;
    hooks::Hooks<BannerHooks>::Scoped bannerScope;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped serviceToolsScope;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    ScopedValue<SInt16> contRunScope{runContFlag, SInt16(0)};
    std::vector<std::string> commandMarks;
    std::vector<double> runButtonDelays;
    short result = 0;
    UInt32 endedAt = 0;
};

TEST_F(ResultBannerTest, OKIsGreenAndNGRedAcrossTheBannersMiddleRow) {
    tv = Rect{10, 60, 490, 700};
    const int middle = (tv.top + tv.bottom) / 2;
    for (short ok : {1, 0}) {
        fill(0x00404040);
        resetBannerWidths();
        events.start = time::ticks();
        events.at(20, mouseDown);
        ASSERT_EQ(banner(ok), kBannerClick);
        int greens = 0, reds = 0, left = 10000, right = -1;
        for (int h = 0; h < 760; ++h) {
            const Rgb c = rgb(middle, h);
            greens += green(c);
            reds += red(c);
        }
        // The banner's outermost coloured pixels anywhere in the world.
        for (int v = 0; v < 520; ++v)
            for (int h = 0; h < 760; ++h)
                if (tint(rgb(v, h), ok)) {
                    left = std::min(left, h);
                    right = std::max(right, h);
                }
        if (ok) {
            EXPECT_GT(greens, 10) << "OK";
            EXPECT_EQ(reds, 0) << "OK";
        } else {
            EXPECT_GT(reds, 10) << "NG";
            EXPECT_EQ(greens, 0) << "NG";
        }
        ASSERT_GE(right, 0);
        const int centre = (tv.left + tv.right) / 2;
        // The text's advance box is centred; the glyphs' side bearings move the ink a few pixels
        // off it ("OK" in the fallback serif font: 4.5 to the right).
        EXPECT_NEAR((left + right) / 2.0, centre, 5.0) << "ok " << ok << ": " << left << ".." << right;
    }
    // Each banner ends by stopping the run button for half a second and the stop command.
    EXPECT_EQ(runButtonDelays, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(commandMarks, (std::vector<std::string>{"S", "S"}));
    EXPECT_EQ(isScreenButtonIsStop, 1);
}

TEST_F(ResultBannerTest, PaintBlackPaintsTheWorldUnderTheBanner) {
    for (bool paintBlack : {true, false}) {
        fill(0x00808080);
        events.start = time::ticks();
        events.at(10, mouseDown);
        banner(1, 0, paintBlack);
        const Rgb c = rgb(5, 5);
        if (paintBlack)
            EXPECT_EQ(c.r + c.g + c.b, 0);
        else
            EXPECT_EQ(pixelAt(5, 5), 0x00808080u);
    }
}

TEST_F(ResultBannerTest, TimeOuts) {
    struct Case {
        long timeout;
        short contRun;
        UInt32 ticks; // when it ends
        short result;
    };
    const Case cases[] = {
        {600, 2, 180, kBannerTimeout}, // the continuous run waits 180 ticks whatever is asked
        {0, 2, 180, kBannerTimeout},
        {300, 0, 300, kBannerTimeout},
        {0, 0, 1000, kBannerAborted}, // no time-out: only the abort ends it
    };
    for (const Case& c : cases) {
        runContFlag = c.contRun;
        events.start = time::ticks();
        events.abortAt = 1000;
        banner(1, c.timeout);
        EXPECT_EQ(result, c.result) << c.timeout << "/" << c.contRun;
        EXPECT_GE(endedAt, c.ticks) << c.timeout << "/" << c.contRun;
        EXPECT_LE(endedAt, c.ticks + 9) << c.timeout << "/" << c.contRun;
    }
}

TEST_F(ResultBannerTest, WhatEndsTheWait) {
    struct Case {
        const char* name;
        EventKind what;
        UInt32 message;
        EventModifiers modifiers;
        SInt32 barcodeBits;
        short result;
    };
    const Case cases[] = {
        {"mouse-up", mouseUp, 0, 0, 0, kBannerTimeout},
        {"key-up", 4, 'a', 0, 0, kBannerTimeout},
        {"Command-T replays and keeps", keyDown, 't', cmdKey, 0, kBannerTimeout},
        {"t", keyDown, 't', 0, 0, kBannerKey},
        {"a key", keyDown, 'a', 0, 0, kBannerKey},
        {"a key with one barcode bit", keyDown, 'a', 0, 0x1, kBannerKey},
        {"a key of the keyboard barcode reader", keyDown, '7', 0, 0x9, kBannerBarcode},
        {"a click", mouseDown, 0, 0, 0, kBannerClick},
    };
    // The keyboard barcode reader's own buffer takes the keys handed on.
    files::resetBarcodeKeyboard();
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefBarcodePort, c.barcodeBits);
        events.start = time::ticks();
        events.at(5, c.what, c.message, c.modifiers);
        EXPECT_EQ(banner(1, 120), c.result) << c.name;
        events.items.clear();
    }
    EXPECT_EQ(BarCodeKeyCount(), 1);
    EXPECT_STREQ(gGetBarCodeKeyUSBStr_(), "7");
    files::resetBarcodeKeyboard();
    prefs::write<SInt32>(kPrefBarcodePort, 0);

    // Without events: the abort flag and quitting.
    events.start = time::ticks();
    events.abortAt = 3;
    EXPECT_EQ(banner(0, 600), kBannerAborted);
    events.abortAt.reset();
    ScopedValue quit(gQuit, SInt16(1));
    EXPECT_EQ(banner(0, 600), kBannerQuit);
}

// The links that end the wait without an event: a key over the LAN link (only with the LAN link
// and its remote keys on and connected) and the remote-control receiver's button; the roll printer
// is served while the banner waits, and the overlay window is shown again when the window comes
// to the front.
TEST_F(ResultBannerTest, TheLinksEndTheWaitAndThePrinterAndOverlayAreServed) {
    struct Case {
        const char* name;
        bool lanOn;
        bool connected;
        short lanKey;
        short remoteButton;
        short result;
        SInt16 keyHandedOn;
    };
    const Case cases[] = {
        {"a LAN key", true, true, 'R', 0, kBannerLanKey, 'R'},
        {"a LAN key while the link is down", true, false, 'R', 0, kBannerTimeout, 0},
        {"a LAN key with the remote keys off", false, true, 'R', 0, kBannerTimeout, 0},
        {"the remote-control receiver's button", false, false, 0, 3, kBannerSerial, 0},
    };
    hooks::Hooks<ui::AlertServices>::Scoped alertScope;
    int printerTurns = 0;
    SInt16 handedOn = 0;
    bannerHooks().setLanCommandKey = [&](SInt16 key) { handedOn = key; };
    std::vector<UInt32> overlayCommands;
    // Each turn of the roll printer steps the network thread first.
    newThread(
        &gLAN_Thread,
        [](void* turns) -> void* {
            ++*static_cast<int*>(turns);
            return turns;
        },
        &printerTurns);
    bannerHooks().MessageSend_Command = [&](UInt32 command) { overlayCommands.push_back(command); };
    LinePeersStandIn receiver;
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefReviewLanLink, c.lanOn ? 1 : 0);
        prefs::write<SInt32>(kPrefLanRemoteKeys, c.lanOn ? 1 : 0);
        ScopedValue<SInt32> link(gConnected, c.connected ? 1 : 0);
        bannerHooks().GetTCPIPChar = [&] { return c.lanKey; };
        receiver.onSerialButton = [&] { return c.remoteButton; };
        handedOn = 0;
        printerTurns = 0;
        events.start = time::ticks();
        EXPECT_EQ(banner(1, 60), c.result) << c.name;
        EXPECT_EQ(handedOn, c.keyHandedOn) << c.name;
        EXPECT_GT(printerTurns, 0) << c.name;
    }
    disposeThread(&gLAN_Thread);
    prefs::write<SInt32>(kPrefReviewLanLink, 0);
    prefs::write<SInt32>(kPrefLanRemoteKeys, 0);
    receiver.onSerialButton = [] { return short(0); };

    EXPECT_TRUE(overlayCommands.empty());
    events.start = time::ticks();
    events.at(5, 8); // the window activated
    EXPECT_EQ(banner(1, 60), kBannerTimeout);
    EXPECT_EQ(overlayCommands, std::vector<UInt32>{0x73686F77}); // 'show'
}

// A fake clock that looks at the board world each time the banner waits: the frame drawn last is
// what the operator sees until the next one.
class WatchingClock final : public time::Clock {
public:
    explicit WatchingClock(std::function<void()> watch) : watch_(std::move(watch)) {}
    std::int64_t wallMicros() override { return now_; }
    std::int64_t monotonicMicros() override { return now_; }
    std::int32_t utcOffsetSeconds(std::int64_t) override { return 0; }
    void sleepMicros(std::int64_t us) override {
        watch_();
        if (us > 0) now_ += us;
    }

private:
    std::function<void()> watch_;
    std::int64_t now_ = 1'000'000;
};

// Each frame shown while the animation plays is drawn over the banner as it stood: the text's top
// row follows the moving text, whose baseline lies on or above the standing one. Counts the
// bounces as the turns from rising to falling; before the first rise the text is drawn shrunk over
// the standing one.
TEST_F(ResultBannerTest, AnimationBouncesThreeTimesOrTwiceOnALowPicture) {
    struct Case {
        Rect tv;
        int bounces;
    };
    const Case cases[] = {{Rect{0, 0, 480, 640}, 3}, {Rect{100, 0, 340, 640}, 2}};
    for (const Case& c : cases) {
        tv = c.tv;
        struct Shown {
            int top;
            std::uint64_t picture; // a checksum of where the text is green
        };
        std::vector<Shown> shown;
        Rect bounds;
        GetPortBounds(gWorld, &bounds);
        WatchingClock watching([&] {
            int top = -1;
            std::uint64_t picture = 0;
            for (int v = bounds.top; v < bounds.bottom; ++v)
                for (int h = bounds.left; h < bounds.right; ++h)
                    if (green(rgb(v, h))) {
                        if (top < 0) top = v;
                        picture = picture * 1'000'003u + std::uint64_t(v * 4096 + h);
                    }
            if (top >= 0) shown.push_back(Shown{top, picture});
        });
        time::setClock(&watching);
        fill(0x00404040);
        events.start = time::ticks();
        events.at(1, keyDown, 't', cmdKey);
        events.at(40, mouseDown);
        const short ended = banner(1);
        time::setClock(&clock);
        ASSERT_EQ(ended, kBannerClick);
        ASSERT_FALSE(shown.empty());
        const Shown rest = shown.front();
        std::size_t firstRise = 0;
        while (firstRise < shown.size() && shown[firstRise].top == rest.top) ++firstRise;
        ASSERT_LT(firstRise, shown.size()) << "the text never moved";
        bool shrunk = false;
        for (std::size_t i = 0; i < firstRise; ++i) shrunk = shrunk || shown[i].picture != rest.picture;
        EXPECT_TRUE(shrunk) << "the text shrinks before it bounces";
        int bounces = 0;
        int direction = 0; // -1 rising (going up the screen), +1 falling
        int highest = rest.top;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            highest = std::min(highest, shown[i].top);
            const int d = shown[i].top < shown[i - 1].top ? -1 : shown[i].top > shown[i - 1].top ? 1 : 0;
            if (d == 0) continue;
            if (direction == -1 && d == 1) ++bounces;
            direction = d;
        }
        EXPECT_EQ(bounces, c.bounces) << "picture " << c.tv.bottom - c.tv.top << " high";
        EXPECT_EQ(highest, rest.top - (c.bounces == 3 ? 60 : 20));
    }
}

// The lot's waiting time running out while the banner stands ends it with 7, after the warning.
TEST_F(ResultBannerTest, TheLotsWaitingTimeEndsTheBanner) {
    prefs::write<UInt8>(led::kPrefCustomisation, 3);
    prefs::write<UInt32>(led::kPrefCustomerOptions, led::kCustomerLotControl);
    RecordingPresenter alerts;
    auto& lot = led::TRXLWController::defaultObject();
    lot.lotStart();
    lot.statePref().setValue("trxlw_autoLotEnd", plist::Value(true));
    lot.statePref().setValue("nextInspectionTime", plist::Value(led::absoluteTimeNow() + 2));
    events.start = time::ticks();
    EXPECT_EQ(banner(1, 600), kBannerLotTimeout);
    EXPECT_GE(endedAt, 120u);
    EXPECT_LE(endedAt, 130u);
    EXPECT_EQ(alerts.messages, std::vector<std::string>{"Inspection was not started at uniformity time"});
    led::TRXLWController::discard();
}

} // namespace
} // namespace q7n::test
