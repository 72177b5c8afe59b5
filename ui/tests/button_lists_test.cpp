// Drawn button lists in a floating window: push, toggle, radio and hold-limit tracking driven by
// scripted mouse input on a fake clock, dimmed and hidden buttons, picture buttons from the
// resources and from the owner's world, and LED buttons with their caps, tints and blinking.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/dialog_items.h"
#include "ui/button_lists.h"
#include "ui/window.h"

namespace q7n::ui {
namespace {

void ensureButtonListApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

RGBColor portPixel(GrafPtr port, short h, short v) {
    const q7n::qd::SavedGWorld saved;
    SetGWorld(port, nullptr);
    RGBColor c{};
    GetCPixel(h, v, &c);
    return c;
}

bool sameColour(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool whitePixel(const RGBColor& c) {
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
}

Point centreOf(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// The faces of picture 2310's looks (32-bit, so exact): off, on and dimmed.
constexpr RGBColor kOffFace{0xD8D8, 0xDCDC, 0xE4E4};
constexpr RGBColor kOnFace{0x3030, 0x6060, 0xC0C0};
constexpr RGBColor kDimFace{0xECEC, 0xECEC, 0xECEC};

// A floating window whose content starts white, with a list of picture buttons in it.
struct ButtonListFixture : ::testing::Test {
    void SetUp() override {
        ensureButtonListApplication();
        window = std::make_unique<CFWindow>(999);
        eraseWindow();
    }
    // As the window's update would: its content starts on the white background.
    void eraseWindow() {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(port(), nullptr);
        Rect all{};
        GetPortBounds(port(), &all);
        EraseRect(&all);
    }
    GrafPtr port() const { return window->window()->port; }

    Point toGlobal(Point local) const {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(port(), nullptr);
        LocalToGlobal(&local);
        return local;
    }

    // A picture button of resource 2310 at r (32 x 24, the picture's own size).
    CPicBTNode* addButton(CPicBTList& list, short id, short type, short state, short group, Rect r) {
        CBTParam param;
        param.port = port();
        param.rect = r;
        param.ID = id;
        param.type = type;
        param.state = state;
        param.picID = kPicButtonPicture;
        param.group = group;
        return list.NewButton(&param);
    }

    // Presses at the local point at tick 0, moves through the points one every two ticks and
    // releases at the last one (or where it was pressed) at releaseTick.
    void scriptClick(test::ScriptedInput& input, Point press, std::vector<Point> moves,
                     std::uint32_t releaseTick) {
        const Point g = toGlobal(press);
        input.at(0, [g](input::InputFeed& feed) { feed.buttonPressed(g); });
        std::uint32_t at = 2;
        for (Point m : moves) {
            const Point gm = toGlobal(m);
            input.at(at, [gm](input::InputFeed& feed) { feed.mouseMoved(gm); });
            at += 2;
        }
        const Point end = toGlobal(moves.empty() ? press : moves.back());
        input.at(releaseTick, [end](input::InputFeed& feed) { feed.buttonReleased(end); });
    }

    std::unique_ptr<CFWindow> window;
};

constexpr Rect kFirstButton{20, 20, 44, 52};
constexpr Rect kSecondButton{20, 70, 44, 102};
constexpr Point kOutside{100, 200};

TEST_F(ButtonListFixture, APushButtonReportsOnlyAReleaseInsideAndEndsOff) {
    struct Case {
        const char* what;
        std::vector<Point> moves;
        short result;
    };
    const Point in = centreOf(kFirstButton);
    const Case cases[] = {
        {"released inside", {}, 7},
        {"released outside", {kOutside}, 0},
        {"out and back in", {kOutside, in}, 7},
    };
    for (const Case& c : cases) {
        CPicBTList list(window->window());
        addButton(list, 7, kBTPush, kBTOff, 0, kFirstButton);
        list.DrawButtons(port());
        test::ScriptedInput input;
        scriptClick(input, in, c.moves, 10);
        EXPECT_EQ(list.FindButtons(in), c.result) << c.what;
        EXPECT_EQ(list.GetStat(7), kBTOff) << c.what;
        EXPECT_TRUE(sameColour(portPixel(port(), in.h, in.v), kOffFace)) << c.what;
    }
}

TEST_F(ButtonListFixture, AToggleButtonFlipsOnAReleaseInsideOnly) {
    struct Case {
        short start;
        bool releasedInside;
        short result;
        short end;
    };
    const Case cases[] = {{kBTOff, true, 7, kBTOn},
                          {kBTOn, true, 7, kBTOff},
                          {kBTOff, false, 0, kBTOff},
                          {kBTOn, false, 0, kBTOn}};
    const Point in = centreOf(kFirstButton);
    for (const Case& c : cases) {
        CPicBTList list(window->window());
        addButton(list, 7, kBTToggle, c.start, 0, kFirstButton);
        list.DrawButtons(port());
        test::ScriptedInput input;
        scriptClick(input, in, c.releasedInside ? std::vector<Point>{} : std::vector<Point>{kOutside}, 10);
        EXPECT_EQ(list.FindButtons(in), c.result) << c.start << " " << c.releasedInside;
        EXPECT_EQ(list.GetStat(7), c.end) << c.start << " " << c.releasedInside;
        EXPECT_TRUE(sameColour(portPixel(port(), in.h, in.v), c.end == kBTOn ? kOnFace : kOffFace));
    }
}

TEST_F(ButtonListFixture, RadioButtonsOfOneGroupExcludeEachOtherAndGroupZeroStaysApart) {
    CPicBTList list(window->window());
    // IDs 1 and 2 in group 1, 3 in group 2, 4 and 5 in no group.
    const Rect r[5] = {
        {20, 20, 44, 52}, {20, 60, 44, 92}, {20, 100, 44, 132}, {60, 20, 84, 52}, {60, 60, 84, 92}};
    const short groups[5] = {1, 1, 2, 0, 0};
    for (short i = 0; i < 5; ++i) addButton(list, short(i + 1), kBTRadio, kBTOff, groups[i], r[i]);
    list.DrawButtons(port());

    list.SetStat(1, kBTOn);
    list.SetStat(3, kBTOn);
    list.SetStat(2, kBTOn);
    EXPECT_EQ(list.GetStat(1), kBTOff);
    EXPECT_EQ(list.GetStat(2), kBTOn);
    EXPECT_EQ(list.GetStat(3), kBTOn);
    const Point one = centreOf(r[0]);
    EXPECT_TRUE(sameColour(portPixel(port(), one.h, one.v), kOffFace));

    list.SetStat(4, kBTOn);
    list.SetStat(5, kBTOn);
    EXPECT_EQ(list.GetStat(4), kBTOn);
    EXPECT_EQ(list.GetStat(5), kBTOn);

    // A click on the off button of group 1 turns it on and its partner off.
    {
        test::ScriptedInput input;
        scriptClick(input, one, {}, 6);
        EXPECT_EQ(list.FindButtons(one), 1);
    }
    EXPECT_EQ(list.GetStat(1), kBTOn);
    EXPECT_EQ(list.GetStat(2), kBTOff);
    EXPECT_EQ(list.GetStat(3), kBTOn);
    EXPECT_EQ(list.GetStat(4), kBTOn);
    // The newest on button: the list's head is the button added last.
    EXPECT_EQ(list.GetConnectItem(), 5);

    // A click on a button already on reports at once, without waiting for the release.
    {
        test::ScriptedInput input;
        scriptClick(input, one, {}, 300);
        EXPECT_EQ(list.FindButtons(one), 1);
        EXPECT_LT(input.elapsed(), 3u);
    }
    EXPECT_EQ(list.GetStat(1), kBTOn);
}

TEST_F(ButtonListFixture, AHoldLimitEndsTrackingAfterItsTicksWithTheHeldFlag) {
    struct Case {
        const char* what;
        short type;
        short state;
        SInt32 holdLimit;
        std::uint32_t minTicks, maxTicks;
        UInt8 held;
    };
    // The mouse is held inside for two seconds.
    const Case cases[] = {
        {"push, limit 60", kBTPush, kBTOff, 60, 60, 62, 1},
        {"push, no limit", kBTPush, kBTOff, 0, 120, 122, 0},
        {"radio already on, limit 60", kBTRadio, kBTOn, 60, 60, 62, 1},
    };
    const Point in = centreOf(kFirstButton);
    for (const Case& c : cases) {
        CPicBTList list(window->window());
        CPicBTNode* b = addButton(list, 9, c.type, c.state, 0, kFirstButton);
        b->holdLimit = c.holdLimit;
        list.DrawButtons(port());
        test::ScriptedInput input;
        scriptClick(input, in, {}, 120);
        EXPECT_EQ(list.FindButtons(in), 9) << c.what;
        EXPECT_GE(input.elapsed(), c.minTicks) << c.what;
        EXPECT_LE(input.elapsed(), c.maxTicks) << c.what;
        EXPECT_EQ(b->held, c.held) << c.what;
        EXPECT_EQ(list.GetStat(9), c.type == kBTPush ? kBTOff : kBTOn) << c.what;
    }
}

TEST_F(ButtonListFixture, DimmedAndHiddenButtonsAreNeitherFoundNorTracked) {
    CPicBTList list(window->window());
    addButton(list, 3, kBTPush | kBTToggle, kBTOff, 0, kFirstButton);
    addButton(list, 4, kBTInactive | kBTPush, kBTOff, 0, kSecondButton);
    list.DrawButtons(port());
    const Point in = centreOf(kFirstButton);
    EXPECT_EQ(list.Find(in), 3);

    list.SetStat(3, kBTOn);
    list.SetActive(3, 0);
    EXPECT_EQ(list.GetStat(3), kBTDimmed);
    EXPECT_TRUE(sameColour(portPixel(port(), in.h, in.v), kDimFace));
    EXPECT_EQ(list.Find(in), 0);
    {
        // Found by the click, but tracking answers 0 and changes nothing.
        test::ScriptedInput input;
        scriptClick(input, in, {}, 6);
        EXPECT_EQ(list.FindButtons(in), 0);
    }
    list.SetActive(3, 1);
    EXPECT_EQ(list.GetStat(3), kBTOn);

    list.HideButton(3);
    EXPECT_EQ(list.GetStat(3), 0);
    EXPECT_EQ(list.GetVisible(3), 0);
    EXPECT_EQ(list.Find(in), 0);
    {
        test::ScriptedInput input;
        scriptClick(input, in, {}, 6);
        EXPECT_EQ(list.FindButtons(in), 0);
    }
    list.ShowButton(3);
    EXPECT_EQ(list.GetStat(3), kBTOn);
    EXPECT_EQ(list.Find(in), 3);

    // An inactive button is found but never tracked.
    const Point second = centreOf(kSecondButton);
    EXPECT_EQ(list.Find(second), 4);
    test::ScriptedInput input;
    scriptClick(input, second, {}, 6);
    EXPECT_EQ(list.FindButtons(second), 0);
    EXPECT_EQ(list.GetStat(4), kBTOff);
}

TEST_F(ButtonListFixture, APictureButtonInStateEightStartsInvisible) {
    struct Case {
        short state;
        UInt8 visible;
        short stat;
        bool drawn;
    };
    // 10 is dimmed and hidden: visible, but its hidden flag keeps it off the window.
    const Case cases[] = {
        {8, 0, 0, false}, {10, 1, kBTDimmed, false}, {0, 1, 0, true}, {2, 1, kBTDimmed, true}};
    const Point in = centreOf(kFirstButton);
    for (const Case& c : cases) {
        eraseWindow();
        CPicBTList list(window->window());
        addButton(list, 5, kBTPush, c.state, 0, kFirstButton);
        EXPECT_EQ(list.GetVisible(5), c.visible) << c.state;
        EXPECT_EQ(list.GetStat(5), c.stat) << c.state;
        list.DrawButtons(port());
        EXPECT_EQ(!whitePixel(portPixel(port(), in.h, in.v)), c.drawn) << c.state;
        EXPECT_EQ(list.GetDrawed(5), c.drawn ? 1 : 0) << c.state;
    }
}

// A 20 x 16 look per frame, stacked in a world at (100, 50): off red, on green, dimmed blue, and a
// mask whose left half is black.
TEST_F(ButtonListFixture, APictureButtonTakesItsLooksFromARectangleOfTheOwnersWorld) {
    const Rect all{0, 0, 200, 200};
    GWorldPtr owner = nullptr;
    ASSERT_EQ(NewGWorld(&owner, 32, &all, nullptr, nullptr, 0), noErr);
    const Rect source{50, 100, 114, 120};
    const RGBColor looks[3] = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};
    {
        const q7n::qd::SavedGWorld saved(owner);
        EraseRect(&all);
        for (short i = 0; i < 3; ++i) {
            const Rect f{short(source.top + 16 * i), source.left, short(source.top + 16 * (i + 1)),
                         source.right};
            RGBForeColor(&looks[i]);
            PaintRect(&f);
        }
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        const Rect maskHalf{short(source.top + 48), source.left, source.bottom, short(source.left + 10)};
        PaintRect(&maskHalf);
    }
    CPicBTList list(window->window());
    CBTParam param;
    param.port = port();
    param.rect = Rect{30, 40, 46, 60};
    param.ID = 12;
    param.type = kBTToggle;
    list.NewButton(&param, owner, source);
    DisposeGWorld(owner); // the button keeps looks of its own

    list.DrawButtons(port());
    const Point left{38, 44};
    const Point right{38, 56};
    EXPECT_TRUE(sameColour(portPixel(port(), left.h, left.v), looks[0]));
    // The mask's white half is neither drawn nor found.
    EXPECT_TRUE(whitePixel(portPixel(port(), right.h, right.v)));
    EXPECT_EQ(list.Find(left), 12);
    EXPECT_EQ(list.Find(right), 0);
    list.SetStat(12, kBTOn);
    EXPECT_TRUE(sameColour(portPixel(port(), left.h, left.v), looks[1]));
    list.SetActive(12, 0);
    EXPECT_TRUE(sameColour(portPixel(port(), left.h, left.v), looks[2]));

    // Drawn into another port for a moment, the button goes back to its own.
    const Rect elsewhere{0, 0, 100, 100};
    GWorldPtr other = nullptr;
    ASSERT_EQ(NewGWorld(&other, 32, &elsewhere, nullptr, nullptr, 0), noErr);
    list.DrawButtons(other);
    EXPECT_TRUE(sameColour(portPixel(other, left.h, left.v), looks[2]));
    EXPECT_EQ(list.GetButtonNode(12)->port, port());
    DisposeGWorld(other);

    // A find region replaces the hit region for finding.
    RgnHandle area = NewRgn();
    SetRectRgn(area, 150, 150, 160, 160);
    list.SetActive(12, 1);
    list.SetHitMask(12, area);
    DisposeRgn(area);
    EXPECT_EQ(list.Find(left), 0);
    EXPECT_EQ(list.Find(Point{155, 155}), 12);
}

TEST_F(ButtonListFixture, AnIDNoButtonHasAndAMissingPictureChangeNothing) {
    CPicBTList list(window->window());
    CBTParam param;
    param.port = port();
    param.rect = kFirstButton;
    param.ID = 2;
    param.type = kBTPush;
    param.picID = 4000; // no such picture
    list.NewButton(&param);
    list.DrawButtons(port());
    const Point in = centreOf(kFirstButton);
    EXPECT_TRUE(whitePixel(portPixel(port(), in.h, in.v)));
    EXPECT_EQ(list.Find(in), 0);
    EXPECT_EQ(list.GetMask(2), nullptr);

    Rect r{1, 1, 1, 1};
    EXPECT_EQ(list.GetRect(99, &r), nullptr);
    EXPECT_TRUE(EmptyRect(&r));
    EXPECT_EQ(list.GetName(99), nullptr);
    EXPECT_EQ(list.GetStat(99), 0);
    EXPECT_EQ(list.GetRefCon(99), 0);
    list.SetStat(99, kBTOn);
    list.SetRefCon(99, 5);
    EXPECT_EQ(list.GetConnectItem(), 0);
}

TEST_F(ButtonListFixture, ANameIsCutToItsFieldAtAWholeCharacter) {
    CPicBTList list(window->window());
    addButton(list, 1, kBTPush, kBTOff, 0, kFirstButton);
    struct Case {
        std::string name;
        std::string kept;
    };
    const std::string a254(254, 'a');
    const Case cases[] = {
        {"Start", "Start"},
        {std::string(300, 'b'), std::string(255, 'b')},
        {a254 + "\xC3\xA9", a254}, // the two-byte character would end at byte 256
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.name.begin(), c.name.end());
        text.push_back('\0');
        list.SetName(1, text.data());
        EXPECT_EQ(std::string(list.GetName(1)), c.kept);
    }
}

// --- LED buttons ---

// An LED button of picture 2300 (a 3 x 3 grid of 12-pixel pieces) linked into the list.
CLDBTNode* addLED(CLDBTList& list, GrafPtr port, short id, short state, Rect r, RGBColor lamp,
                  const char* name) {
    CBTParam param;
    param.port = port;
    param.rect = r;
    param.ID = id;
    param.type = kBTPush;
    param.state = state;
    param.picID = kLEDButtonPicture;
    param.lampColor = lamp;
    std::strncpy(param.name, name, sizeof param.name - 1);
    auto* b = static_cast<CLDBTNode*>(list.AddNode(std::make_unique<CLDBTNode>().release()));
    b->SetUp(&param);
    return b;
}

TEST_F(ButtonListFixture, AnLEDButtonStretchesItsMiddleBetweenCapsAndASquareOneIsOval) {
    struct Case {
        const char* what;
        Rect r;
        bool capCorner; // (left + 2, top + 2): inside the picture's flat cap, outside an oval
        bool flatTop;   // (left + 20, top): the stretched middle reaches the top row there
    };
    const Case cases[] = {
        {"wide", {20, 20, 44, 120}, true, true},
        {"square", {20, 20, 44, 44}, false, false},
        {"tall", {20, 20, 60, 40}, false, false},
    };
    for (const Case& c : cases) {
        CLDBTList list;
        CLDBTNode* b = addLED(list, port(), 1, kBTOff, c.r, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}, "");
        RgnHandle hit = list.GetMask(1);
        ASSERT_NE(hit, nullptr) << c.what;
        Rect bounds{};
        GetRegionBounds(hit, &bounds);
        EXPECT_TRUE(EqualRect(&bounds, &c.r)) << c.what;
        const Point centre = centreOf(c.r);
        EXPECT_TRUE(PtInRgn(centre, hit)) << c.what;
        EXPECT_FALSE(PtInRgn(Point{c.r.top, c.r.left}, hit)) << c.what;
        EXPECT_EQ(bool(PtInRgn(Point{short(c.r.top + 2), short(c.r.left + 2)}, hit)), c.capCorner) << c.what;
        EXPECT_EQ(bool(PtInRgn(Point{c.r.top, short(c.r.left + 20)}, hit)), c.flatTop) << c.what;
        EXPECT_NE(b->offWorld, nullptr);
    }
}

TEST_F(ButtonListFixture, AnLEDButtonTintsItsOffLookAt170AndItsOnLookAt200) {
    const Rect r{20, 20, 44, 120};
    const RGBColor lamp{0xFFFF, 0x8000, 0x2000};
    CLDBTList list;
    CLDBTNode* b = addLED(list, port(), 1, kBTOff, r, lamp, "");

    // The picture's middle column at the same height, read at the button's 16-bit depth.
    GWorldPtr picture = nullptr;
    const Rect grid{0, 0, 36, 36};
    ASSERT_EQ(NewGWorld(&picture, 16, &grid, nullptr, nullptr, 0), noErr);
    {
        const q7n::qd::SavedGWorld saved(picture);
        DrawPicture(GetPicture(kLEDButtonPicture), &grid);
    }
    auto tinted = [&](unsigned short c, unsigned short lampPart, long level) {
        const long five = c >> 11;
        return std::min(31L, long(five * level * lampPart / (100LL * 65536)));
    };
    for (short dv = 2; dv < 24; dv += 5) {
        const short v = short(r.top + dv);
        const RGBColor raw0 = portPixel(picture, 18, short(dv / 2));
        const RGBColor raw1 = portPixel(picture, 18, short(12 + dv / 2));
        const RGBColor off = portPixel(b->offWorld, 70, v);
        const RGBColor on = portPixel(b->onWorld, 70, v);
        EXPECT_EQ(off.red >> 11, tinted(raw0.red, lamp.red, 170)) << dv;
        EXPECT_EQ(off.green >> 11, tinted(raw0.green, lamp.green, 170)) << dv;
        EXPECT_EQ(off.blue >> 11, tinted(raw0.blue, lamp.blue, 170)) << dv;
        EXPECT_EQ(on.red >> 11, tinted(raw1.red, lamp.red, 200)) << dv;
        EXPECT_EQ(on.green >> 11, tinted(raw1.green, lamp.green, 200)) << dv;
        // The dimmed look is the untinted off look veiled in light grey.
        const RGBColor dim = portPixel(b->dimWorld, 70, v);
        EXPECT_GT(dim.blue, raw0.blue) << dv;
        EXPECT_NEAR(dim.red >> 11, dim.blue >> 11, 1) << dv;
    }
    DisposeGWorld(picture);
}

TEST_F(ButtonListFixture, AnLEDButtonBlinksThroughItsFramesNoFasterThanEvery15Ticks) {
    const Rect r{20, 20, 44, 120};
    test::ScriptedInput input;
    CLDBTList list;
    CLDBTNode* b = addLED(list, port(), 1, kBTOn, r, RGBColor{0xFFFF, 0x8000, 0}, "Run");
    // Before SetBlink there are no frames: nothing happens.
    input.tick(15);
    b->Blink(1);
    EXPECT_EQ(b->frameIndex, 0);
    b->SetBlink();
    list.DrawButtons(port());

    const Point dot{short(r.top + 10), short(r.left + 4)};
    // Right of the centred name, on the stretched middle.
    const Point lit{short(r.top + 3), short(r.left + 84)};
    const std::vector<short> expected = {1, 2, 3, 4, 3, 2, 1, 0, 1};
    std::vector<short> shown;
    std::vector<unsigned short> green;
    for (size_t i = 0; i < expected.size(); ++i) {
        // 15 ticks after the last step (the previous round already waited 14).
        input.tick(i == 0 ? 15 : 1);
        b->Blink(1);
        shown.push_back(b->frameIndex);
        green.push_back(portPixel(port(), lit.h, lit.v).green);
        const RGBColor d = portPixel(port(), dot.h, dot.v);
        const bool blue = d.red == 0 && d.green == 0 && d.blue == 0xFFFF;
        EXPECT_EQ(blue, b->frameIndex < 2) << i;

        // Within 15 ticks of the last step nothing changes.
        input.tick(14);
        b->Blink(1);
        EXPECT_EQ(b->frameIndex, shown.back()) << i;
        EXPECT_EQ(portPixel(port(), lit.h, lit.v).green, green.back()) << i;
    }
    EXPECT_EQ(shown, expected);
    // Later frames glow brighter.
    EXPECT_LT(green[0], green[3]);

    // Without the dot, and not at all while the button is off.
    input.tick(15);
    b->Blink(0);
    EXPECT_EQ(b->frameIndex, 2);
    list.SetStat(1, kBTOff);
    input.tick(15);
    b->Blink(1);
    EXPECT_EQ(b->frameIndex, 2);
}

} // namespace
} // namespace q7n::ui
