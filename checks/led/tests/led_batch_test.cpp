// The type check and the batch evaluation on a generated board side: LED package objects taught
// with newObj, their stored pictures made by the package check itself or encoded from generated
// packages, alerts recorded, and the main window's message line, board map and overlay and the
// progress window watched through their ports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_batch.h"
#include "checks/led/led_check.h"
#include "checks/led/led_dust.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_port.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/tests/led_scene.h"
#include "files/stamp_reference_registration.h"
#include "files/variation_menu.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/cocoa/progress_window.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::ledbatch {
namespace {

using ledscene::ledObject;
using ledscene::LedWorld;
using obj::get;
using obj::set;

// A package picture as the check stores it: a dark board with camera noise and the lit body.
constexpr int kPicW = 60, kPicH = 100;
constexpr Rect kPicBody{20, 15, 80, 45};
constexpr ledscene::RGB kLit{235, 205, 90};

struct Picture {
    codec::ArgbImage image{kPicW, kPicH};
    explicit Picture(unsigned seed = 11, int w = kPicW, int h = kPicH) : image(w, h) {
        std::mt19937 noise(seed);
        std::normal_distribution<double> n(0.0, 3.0);
        for (long y = 0; y < image.height; ++y)
            for (long x = 0; x < image.width; ++x)
                put(int(x), int(y), ledscene::kBoard.r + n(noise), ledscene::kBoard.g + n(noise),
                    ledscene::kBoard.b + n(noise));
        // The lit body is flat, so that the reference's edge mask is 0 inside it.
        fill(kPicBody, kLit, 0);
    }
    void put(int x, int y, double r, double g, double b) {
        auto c = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
        std::uint8_t* p = image.row(y) + 4 * x;
        p[0] = 255, p[1] = c(r), p[2] = c(g), p[3] = c(b);
    }
    // A patch darker than the body by `by` in every channel.
    void fill(Rect r, ledscene::RGB c, int by) {
        for (int y = r.top; y < std::min<int>(r.bottom, int(image.height)); ++y)
            for (int x = r.left; x < std::min<int>(r.right, int(image.width)); ++x)
                put(x, y, c.r - by, c.g - by, c.b - by);
    }
    // A bright ring (the outline of an air bubble in the resin) about (cx, cy).
    void ring(double cx, double cy, double radius, double thickness, int grey) {
        for (long y = 0; y < image.height; ++y)
            for (long x = 0; x < image.width; ++x) {
                const double d = std::hypot(double(x) - cx, double(y) - cy);
                if (d <= radius && d > radius - thickness) put(int(x), int(y), grey, grey, grey);
            }
    }
    std::vector<std::uint8_t> png() const { return codec::encodePng(image).value(); }
};

// The colour of a pixel of a picture handle drawn at the size given.
struct Drawn {
    GWorldPtr world = nullptr;
    Drawn(PicHandle picture, int w, int h) {
        const Rect bounds{0, 0, short(h), short(w)};
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        const q7n::qd::SavedGWorld saved;
        SetGWorld(world, nullptr);
        DrawPicture(picture, &bounds);
    }
    ~Drawn() { DisposeGWorld(world); }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;
    const UInt8* at(int x, int y) const { return pixelAddress(GetGWorldPixMap(world), x, y); }
};

// A package with terminals at its right-hand end as the check with terminals stores it: the lit
// body from column 30 to 150 and row 25 to 75, above and below its end a terminal of 20 x 25
// pixels with its grey face, the board round it barely lit; the camera's grain changes the
// brightness of whole pixels. A chipped corner takes a dark triangle out of the body's far upper
// corner.
std::vector<std::uint8_t> terminalPackage(bool chipped) {
    codec::ArgbImage im(200, 100);
    std::mt19937 noise(13);
    std::normal_distribution<double> n(0.0, 3.0);
    auto put = [&](int x, int y, ledscene::RGB c) {
        const double d = n(noise);
        auto v = [&](int ch) { return std::uint8_t(std::clamp(std::lround(ch + d), 0L, 255L)); };
        std::uint8_t* p = im.row(y) + 4 * x;
        p[0] = 255, p[1] = v(c.r), p[2] = v(c.g), p[3] = v(c.b);
    };
    auto fill = [&](int l, int t, int r, int b, ledscene::RGB c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) put(x, y, c);
    };
    const ledscene::RGB shade{18, 20, 16}, body{235, 205, 70}, face{90, 90, 90};
    fill(0, 0, 200, 100, shade);
    fill(30, 25, 150, 75, body);
    fill(135, 8, 145, 17, face);
    fill(135, 83, 145, 92, face);
    if (chipped)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8 - y; ++x) put(30 + x, 25 + y, shade);
    return codec::encodePng(im).value();
}

Rect spot(int x, int y, int w, int h) {
    return Rect{short(y), short(x), short(y + h), short(x + w)};
}

class LedBatchTest : public StoreTest {
protected:
    // The LED checks measure on the zoomed picture: at 500 pixels a centimetre a board unit a
    // pixel there.
    q7n::test::ScopedResolution resolution{500};
    void SetUp() override {
        StoreTest::SetUp();
        files::registerStampReferencePictures();
        led::resetLedSettings();
        led::resetLedParts();
        _bubbleCheckThreshold = led::kBubbleCheckThresholdDefault;
        _bubbleCheckThreshold_count = 0;
        iniDiffCell(); // the result-message table, made at start-up
        for (int slot = 35; slot <= 40; ++slot) setUniInspectionResultMessage(slot, "");
        boardDisplay.onDrawMsg = [this](std::string_view text) { messageLine.emplace_back(text); };
        boardDisplay.onUpdateMap = [this] { ++mapUpdates; };
        led::ledPort().Overlay_message = [this](const char* text, short kind, float seconds) {
            overlays.push_back(Overlay{text, kind, seconds});
        };
        hooks::Hooks<cocoa::ProgressWindowHooks>::get().changed = [this](MyProgressWindow* w) {
            progress.push_back(Progress{w->title(), w->indicator().maximum, w->indicator().value});
        };
    }
    void TearDown() override {
        // The stored package pictures belong to the board side's objects.
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        disposeDCell();
        led::resetLedParts();
        led::resetLedSettings();
        StoreTest::TearDown();
    }

    // An LED package object whose stored picture is the bytes (taller than wide unless told).
    static OBJ** storedObject(const std::vector<std::uint8_t>& bytes, Rect package = Rect{0, 0, 120, 60}) {
        OBJ** o = ledObject(package, 10);
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        setLedStoredPicture(o, h, 0, 0);
        DustFindParam param{};
        param.version = 1;
        led::setDustFindParam(o, param);
        set<SInt16>(o, kObjLedDetectLevel, 40);
        return o;
    }
    static bool isNG(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }

    struct Overlay {
        std::string text;
        short kind;
        float seconds;
    };
    struct Progress {
        std::string title;
        double maximum, value;
    };
    std::vector<std::string> messageLine;
    std::vector<Overlay> overlays;
    std::vector<Progress> progress;
    int mapUpdates = 0;
    hooks::Hooks<led::LedPort>::Scoped portScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped messageScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped mapScope;
    hooks::Hooks<cocoa::ProgressWindowHooks>::Scoped progressScope;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    ScopedValue<SInt16> analysis{Analysis, 0};
    ScopedValue<UInt8> recheck{gRechekStart, 0};
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// The type check's cases by the LED packages of the side: how many, of which sizes, which are
// merely hidden.
TEST_F(LedBatchTest, TypeCheckTable) {
    struct Case {
        const char* name;
        int same;        // packages of the common size
        int odd;         // packages of another size
        int hiddenOdd;   // packages of another size whose flag word is exactly 1
        UInt32 oddFlags; // flag word of the odd packages
        const char* alert;
        bool oddMarked;
    };
    const Case cases[] = {
        {"no LED package", 0, 0, 0, 0, nullptr, false},
        {"50 packages", 50, 0, 0, 0, led::kLedNotPlurallyArranged, false},
        {"51 of one size", 51, 0, 0, 0, nullptr, false},
        {"60 with one larger", 59, 1, 0, 0, led::kLedNeedsSameSize, true},
        {"60 with one smaller", 59, 1, 0, 0, led::kLedNeedsSameSize, true},
        // Hidden and nothing else: neither counted nor compared.
        {"51 and a hidden odd one", 51, 0, 1, 0, nullptr, false},
        {"50 and a hidden odd one", 50, 0, 1, 0, led::kLedNotPlurallyArranged, false},
        // Hidden for the moment as well: counted and compared.
        {"51 and an odd one hidden for the moment", 51, 1, 0, kObjFlagHidden | kObjFlagHiddenForMoment,
         led::kLedNeedsSameSize, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        presenter.messages.clear();
        mapUpdates = 0;
        const bool smaller = std::string(c.name).find("smaller") != std::string::npos;
        const Rect common{100, 100, 160, 130};
        const Rect other = smaller ? Rect{100, 100, 150, 130} : Rect{100, 100, 166, 134};
        std::vector<OBJ**> same, odd, hidden;
        for (int i = 0; i < c.same; ++i) {
            same.push_back(ledObject(common, 4));
            // Another kind of the same size is no LED package.
            if (i == 0) (**ledObject(common, 4)).kind = 25;
            if (i == c.same / 2) {
                for (int k = 0; k < c.odd; ++k) {
                    odd.push_back(ledObject(other, 4));
                    (**odd.back()).flags = c.oddFlags;
                }
                for (int k = 0; k < c.hiddenOdd; ++k) {
                    hidden.push_back(ledObject(other, 4));
                    (**hidden.back()).flags = kObjFlagHidden;
                }
            }
        }
        for (OBJ** o : same) (**o).refCon = 77;

        const SInt32 marked = BubbleCheckTypeCheck();

        if (c.alert) {
            ASSERT_EQ(presenter.messages.size(), 1u);
            EXPECT_NE(presenter.messages[0].find(c.alert), std::string::npos) << presenter.messages[0];
        } else {
            EXPECT_TRUE(presenter.messages.empty());
        }
        for (OBJ** o : odd) {
            EXPECT_EQ(isNG(o), c.oddMarked);
            EXPECT_EQ((**o).inspected, c.oddMarked ? 1 : 0);
            EXPECT_EQ((**o).refCon, 0) << "the mark is cleared again";
        }
        for (OBJ** o : hidden) EXPECT_FALSE(isNG(o));
        int ngSame = 0;
        for (OBJ** o : same) ngSame += isNG(o);
        if (c.oddMarked) {
            // Only the odd package and its neighbour in the size order.
            EXPECT_EQ(ngSame, 1);
            EXPECT_EQ(marked, 2);
            EXPECT_EQ(mapUpdates, 1);
        } else {
            EXPECT_EQ(ngSame, 0);
            EXPECT_EQ(marked, 0);
            EXPECT_EQ(mapUpdates, 0);
        }
    }
}

// The state words of the "V45C" objects, and of their stamps when those are "V45C" too, are cleared
// whatever the LED packages are.
TEST_F(LedBatchTest, TypeCheckClearsTheV45CStateWords) {
    auto stamp = [](short number, short kind) {
        OBJ** s = newObj(&gObj[kSideStamp]);
        (**s).kind = kind;
        (**s).stampNo = number;
        set<SInt16>(s, 196, 5);
        return s;
    };
    OBJ** v45Stamp = stamp(3, kKindV45C);
    OBJ** otherStamp = stamp(4, 25);
    auto placed = [](short kind, short number) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).stampNo = number;
        set<SInt16>(o, 196, 5);
        return o;
    };
    OBJ** v45 = placed(kKindV45C, 3);
    OBJ** v45OfOther = placed(kKindV45C, 4);
    OBJ** other = placed(25, 4);

    EXPECT_EQ(BubbleCheckTypeCheck(), 0);

    EXPECT_EQ(get<SInt16>(v45, 196), 0);
    EXPECT_EQ(get<SInt16>(v45Stamp, 196), 0) << "its stamp too";
    EXPECT_EQ(get<SInt16>(v45OfOther, 196), 0);
    EXPECT_EQ(get<SInt16>(otherStamp, 196), 5) << "a stamp of another kind keeps the word";
    EXPECT_EQ(get<SInt16>(other, 196), 5) << "other kinds keep the word";
    EXPECT_TRUE(presenter.messages.empty());
}

// The progress window "analyze images" appears only for more than 100 entries; the stored pictures
// are those the package check itself stored for a generated package, and a board of such identical
// packages is judged good throughout.
TEST_F(LedBatchTest, ProgressWindowAboveOneHundredEntries) {
    LedWorld scene(320, 240);
    scene.package(Rect{60, 130, 180, 190}, 6);
    OBJ** first = ledObject(Rect{60, 130, 180, 190}, 20);
    BubbleCheck(scene.world, first, 0);
    Handle stored = obj::field(first, kObjLedPicture);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(get<SInt16>(first, kObjLedPictureMark), kLedPictureMark);
    const std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(*stored),
                                          reinterpret_cast<std::uint8_t*>(*stored) + GetHandleSize(stored));

    for (int entries : {100, 101}) {
        SCOPED_TRACE(entries);
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        model::resetProgramState();
        progress.clear();
        std::vector<OBJ**> objects;
        for (int i = 0; i < entries; ++i) {
            objects.push_back(storedObject(bytes));
            set<SInt16>(objects.back(), kObjLedLightness, 102);
        }

        EXPECT_EQ(BubbleCheckTotaling(), 0);

        if (entries > 100) {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back().title, "analyze images");
            EXPECT_EQ(progress.back().maximum, entries);
            EXPECT_EQ(progress.back().value, 96) << "the bar follows every 16th entry";
        } else {
            EXPECT_TRUE(progress.empty());
        }
        EXPECT_EQ(MyProgressWindow::getSharedController(), nullptr) << "the window is gone at the end";
        for (OBJ** o : objects) {
            EXPECT_FALSE(isNG(o));
            EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0);
        }
        EXPECT_TRUE(messageLine.empty()) << "lightness 40 %";
    }
}

// The object's detect level is limited to 16..64 and its NG limit read as 4 when not positive: a
// darker patch in one package among twenty identical ones differs from the average by 66 in every
// channel, the patch's pixels count as NG pixels against the NG limit.
TEST_F(LedBatchTest, DetectLevelAndNGLimitAsTheEvaluationUsesThem) {
    struct Case {
        const char* name;
        SInt16 detectLevel;
        SInt16 ngLimit;
        Rect patch;
        int darker;
        bool ng;
    };
    const Case cases[] = {
        {"level 70 uses 64, the difference 66 counts", 70, 1, spot(25, 45, 8, 8), 70, true},
        {"level 64", 64, 1, spot(25, 45, 8, 8), 70, true},
        {"level 200 uses 64", 200, 1, spot(25, 45, 8, 8), 70, true},
        {"a difference of 62 stays under 64", 70, 1, spot(25, 45, 8, 8), 66, false},
        {"NG limit 0 uses 4: 3 pixels pass", 30, 0, spot(25, 45, 3, 1), 100, false},
        {"NG limit 0 uses 4: 4 pixels are NG", 30, 0, spot(25, 45, 4, 1), 100, true},
        {"NG limit -3 uses 4", 30, -3, spot(25, 45, 4, 1), 100, true},
        {"NG limit 3: 3 pixels are NG", 30, 3, spot(25, 45, 3, 1), 100, true},
    };
    const std::vector<std::uint8_t> good = Picture().png();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        model::resetProgramState();
        Picture bad;
        bad.fill(c.patch, kLit, c.darker);
        std::vector<OBJ**> others;
        for (int i = 0; i < 10; ++i) others.push_back(storedObject(good));
        OBJ** o = storedObject(bad.png());
        for (int i = 0; i < 9; ++i) others.push_back(storedObject(good));
        set<SInt16>(o, kObjLedDetectLevel, c.detectLevel);
        set<SInt16>(o, kObjLedDotsLevel, c.ngLimit);

        BubbleCheckTotaling();

        EXPECT_EQ(isNG(o), c.ng);
        if (c.ng) {
            EXPECT_EQ((**o).ngCode, led::kLedCodeDifferent);
            EXPECT_EQ((**o).inspected, 1);
            EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0x04);
            EXPECT_STREQ(getUniInspectionResultMessage(led::kLedSlotDifferent),
                         "different quality was detected.");
            EXPECT_NE(obj::errPic(o), nullptr) << "the picture at twice its size";
        } else {
            EXPECT_EQ((**o).ngCode, 0);
            EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0);
            EXPECT_EQ(obj::errPic(o), nullptr);
        }
        for (OBJ** g : others) EXPECT_FALSE(isNG(g));
    }
}

// A stored picture of another size than the reference is left out of the average and the object
// is left as it was (no measure reads past the reference); an undecodable one likewise.
TEST_F(LedBatchTest, PicturesThatDoNotFitTheReferenceLeaveTheirObjectsAlone) {
    const std::vector<std::uint8_t> good = Picture().png();
    std::vector<OBJ**> others;
    for (int i = 0; i < 5; ++i) others.push_back(storedObject(good));
    OBJ** larger = storedObject(Picture(5, kPicW + 40, kPicH + 60).png());
    OBJ** smaller = storedObject(Picture(6, kPicW / 2, kPicH / 2).png());
    OBJ** broken = storedObject(std::vector<std::uint8_t>(64, 0x5A));
    for (OBJ** o : {larger, smaller, broken}) {
        set<UInt16>(o, kObjLedResults, 0x08);
        set<SInt16>(o, kObjLedDotsLevel, 1);
        set<SInt16>(o, kObjLedLightness, 102);
    }

    BubbleCheckTotaling();

    for (OBJ** o : {larger, smaller, broken}) {
        EXPECT_FALSE(isNG(o));
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0x08) << "its result bits stay";
        EXPECT_EQ(obj::errPic(o), nullptr);
    }
    for (OBJ** o : others) EXPECT_FALSE(isNG(o));
    EXPECT_TRUE(messageLine.empty()) << "the lightness samples are 40 %";
}

// The packages' average lightness in percent of 255 outside 38..42 (exclusive) is shown in the
// message line and the low angle illumination is questioned over the live view; packages without
// a lightness are no sample.
TEST_F(LedBatchTest, LightnessWarningOutsideThirtyEightToFortyTwoPercent) {
    struct Case {
        const char* name;
        std::vector<SInt16> lightness;
        const char* line; // nullptr: no warning
    };
    const Case cases[] = {
        {"40 %", {102, 102, 102, 0, 0}, nullptr},
        {"38 %", {97, 97, 97, 97, 97, 97, 97, 97, 97, 96, 0}, "LED lightness = 38.0%"},
        {"just above 38 %", {97, 97, 97, 97}, nullptr},
        {"42 %", {107, 107, 107, 107, 107, 107, 107, 107, 107, 108}, "LED lightness = 42.0%"},
        {"just under 42 %", {107}, nullptr},
        {"no sample", {0, 0}, nullptr},
    };
    const std::vector<std::uint8_t> good = Picture().png();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        model::resetProgramState();
        messageLine.clear();
        overlays.clear();
        for (SInt16 l : c.lightness) set<SInt16>(storedObject(good), kObjLedLightness, l);

        BubbleCheckTotaling();

        if (!c.line) {
            EXPECT_TRUE(messageLine.empty());
            EXPECT_TRUE(overlays.empty());
            continue;
        }
        ASSERT_EQ(messageLine.size(), 1u);
        EXPECT_EQ(messageLine[0], c.line);
        ASSERT_EQ(overlays.size(), 1u);
        EXPECT_EQ(overlays[0].text, "Please confirm the low angle illumination level.");
        EXPECT_EQ(overlays[0].kind, 3);
        EXPECT_EQ(overlays[0].seconds, 10800.0f);
    }
}

// A package lying across the board with a ring-shaped blob in its resin: the first entry, wider than
// tall, sets the bubble threshold from the reference, and the bubble is recorded, judged
// "Detect bubble" and framed on its NG picture; packages standing upright have no such check.
TEST_F(LedBatchTest, BubblesOfPackagesLyingAcross) {
    // The bubbles are measured at the objects' own zoom, here unzoomed: a board unit a pixel.
    q7n::test::ScopedResolution unzoomed{1000};
    struct Case {
        const char* name;
        Rect package; // the objects' packages
        bool bubble;
    };
    const Case cases[] = {
        {"lying across", Rect{0, 0, 60, 120}, true},
        {"standing upright", Rect{0, 0, 120, 60}, false},
    };
    const std::vector<std::uint8_t> good = Picture().png();
    Picture withRing;
    withRing.ring(30, 50, 10, 2.5, 230);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        model::resetProgramState();
        _bubbleCheckThreshold = led::kBubbleCheckThresholdDefault;
        _bubbleCheckThreshold_count = 0;
        setUniInspectionResultMessage(led::kLedSlotBubble, "");
        std::vector<OBJ**> others;
        for (int i = 0; i < 19; ++i) others.push_back(storedObject(good, c.package));
        OBJ** o = storedObject(withRing.png(), c.package);
        for (OBJ** x : others) set<SInt16>(x, kObjLedDotsLevel, 9999);
        set<SInt16>(o, kObjLedDotsLevel, 9999);
        set<SInt16>(o, kObjLedCandidateSize, 10);
        set<SInt16>(o, kObjLedBubbleLimit, 30);

        BubbleCheckTotaling();

        if (!c.bubble) {
            EXPECT_EQ(_bubbleCheckThreshold, led::kBubbleCheckThresholdDefault);
            EXPECT_EQ(_bubbleCheckThreshold_count, 0);
            EXPECT_FALSE(isNG(o));
            EXPECT_EQ(obj::pointMem(o), nullptr);
            continue;
        }
        EXPECT_EQ(_bubbleCheckThreshold_count, 1);
        // Between the body's grey (176) and the brightest grey of the average.
        EXPECT_GE(_bubbleCheckThreshold, 176);
        EXPECT_LE(_bubbleCheckThreshold, 180);
        EXPECT_TRUE(isNG(o));
        EXPECT_EQ((**o).ngCode, led::kLedCodeBubble);
        EXPECT_STREQ(getUniInspectionResultMessage(led::kLedSlotBubble), "Detect bubble");
        ASSERT_NE(obj::pointMem(o), nullptr);
        EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0x02) << "point memory, under the NG limit";
        ASSERT_NE(obj::errPic(o), nullptr);
        Drawn ng(reinterpret_cast<PicHandle>(obj::errPic(o)), kPicW, kPicH);
        int red = 0;
        for (int y = 30; y < 71; ++y)
            for (int x = 10; x < 51; ++x) {
                const UInt8* p = ng.at(x, y);
                red += p[1] > 240 && p[2] < 16 && p[3] < 16;
            }
        EXPECT_GT(red, 0) << "the bubble framed in red";
        for (OBJ** x : others) {
            EXPECT_FALSE(isNG(x));
            EXPECT_EQ(obj::pointMem(x), nullptr);
        }
    }
}

// The package check with terminals (the four-corner variant, whose terminal measures are not run
// here): a package whose check found a crack, or which holds points, is NG "Various NG" although
// its picture is like the rest; the others stay good.
TEST_F(LedBatchTest, TerminalCheckMarksFlaggedPackagesVariousNG) {
    gBubbleCheckItem = 1;
    gLEDItem = 0x2;
    const std::vector<std::uint8_t> good = Picture().png();
    std::vector<OBJ**> plain;
    for (int i = 0; i < 8; ++i) plain.push_back(storedObject(good));
    OBJ** cracked = storedObject(good);
    set<UInt16>(cracked, kObjLedResults, 0x08);
    OBJ** pointed = storedObject(good);
    LegShortInfo point;
    point.type = 16;
    point.rect = Rect{40, 20, 52, 32};
    addShortPoint(pointed, point);

    BubbleCheckTotaling();

    for (OBJ** o : {cracked, pointed}) {
        EXPECT_TRUE(isNG(o));
        EXPECT_EQ((**o).ngCode, led::kLedCodeVarious);
        EXPECT_EQ((**o).inspected, 1);
    }
    EXPECT_EQ(get<UInt16>(cracked, kObjLedResults), 0x208) << "crack, marked green";
    EXPECT_EQ(get<UInt16>(pointed, kObjLedResults), 0x02);
    EXPECT_STREQ(getUniInspectionResultMessage(led::kLedSlotVarious), "Various NG");
    for (OBJ** o : plain) {
        EXPECT_FALSE(isNG(o));
        EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0);
    }
    EXPECT_NE(topLegImage.data, nullptr) << "the upper terminal of the average is kept";
    EXPECT_NE(bottomLegImage.data, nullptr);
}

// The package check with terminals judges every stored picture's terminals and corners: a package
// with a chipped corner is NG with the lack bit, its corner framed on an NG picture of twice the
// picture's size; intact packages stay good.
TEST_F(LedBatchTest, TerminalCheckFindsAChippedCorner) {
    gBubbleCheckItem = 1;
    gLED_Direction = 1;
    const std::vector<std::uint8_t> intact = terminalPackage(false);
    std::vector<OBJ**> plain;
    for (int i = 0; i < 12; ++i) {
        plain.push_back(storedObject(intact, Rect{0, 0, 100, 200}));
        set<SInt16>(plain.back(), kObjLedDotsLevel, 9999);
    }
    OBJ** chipped = storedObject(terminalPackage(true), Rect{0, 0, 100, 200});
    set<SInt16>(chipped, kObjLedDotsLevel, 9999);

    BubbleCheckTotaling();

    EXPECT_TRUE(isNG(chipped));
    EXPECT_EQ((**chipped).inspected, 1);
    EXPECT_NE(get<UInt16>(chipped, kObjLedResults) & 0x20, 0) << get<UInt16>(chipped, kObjLedResults);
    EXPECT_EQ(get<UInt16>(chipped, kObjLedResults) & 0x40, 0);
    ASSERT_NE(obj::errPic(chipped), nullptr);
    const PicHandle picture = reinterpret_cast<PicHandle>(obj::errPic(chipped));
    // The picture's frame, stored big-endian: top, left, bottom, right after the size word.
    const auto* bytes = reinterpret_cast<const UInt8*>(*picture);
    auto word = [&](int at) { return int(SInt16(UInt16(bytes[at] << 8 | bytes[at + 1]))); };
    EXPECT_EQ(word(8) - word(4), 400);
    EXPECT_EQ(word(6) - word(2), 200);
    Drawn ng(picture, 400, 200);
    int red = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 50; x < 90; ++x) {
            const UInt8* p = ng.at(x, y);
            red += p[1] > 240 && p[2] < 16 && p[3] < 16;
        }
    EXPECT_GT(red, 20) << "the corner square framed at twice the size";
    for (OBJ** o : plain) {
        EXPECT_FALSE(isNG(o));
        EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0);
    }
}

// Over the NG limit, a package that already had an NG picture keeps it, at twice the picture's
// size, with the spots found now painted red over it; the old picture is released.
TEST_F(LedBatchTest, OverTheLimitTheOldNGPictureTakesTheNewSpots) {
    const std::vector<std::uint8_t> good = Picture().png();
    std::vector<OBJ**> others;
    for (int i = 0; i < 19; ++i) others.push_back(storedObject(good));
    Picture bad;
    bad.fill(spot(25, 45, 4, 4), kLit, 100);
    OBJ** o = storedObject(bad.png());
    set<SInt16>(o, kObjLedDetectLevel, 30);
    set<SInt16>(o, kObjLedDotsLevel, 1);
    {
        LedWorld old(2 * kPicW, 2 * kPicH, 5);
        old.fill(old.bounds, ledscene::RGB{100, 100, 100}, 0.0);
        (**o).errPic = HandleToId(reinterpret_cast<Handle>(getWorldPicture(old.world, old.bounds)));
    }
    const UInt32 oldId = (**o).errPic;

    BubbleCheckTotaling();

    EXPECT_EQ((**o).ngCode, led::kLedCodeDifferent);
    ASSERT_NE((**o).errPic, 0u);
    EXPECT_NE((**o).errPic, oldId);
    Drawn ng(reinterpret_cast<PicHandle>(obj::errPic(o)), 2 * kPicW, 2 * kPicH);
    for (auto [x, y] : {std::pair{52, 92}, std::pair{57, 97}}) {
        const UInt8* p = ng.at(x, y);
        EXPECT_GT(p[1], 240) << x << "," << y << " painted red";
        EXPECT_LT(p[2], 16);
    }
    for (auto [x, y] : {std::pair{5, 5}, std::pair{60, 120}}) {
        const UInt8* p = ng.at(x, y);
        EXPECT_NEAR(p[1], 100, 8) << x << "," << y << " the old picture";
        EXPECT_NEAR(p[2], 100, 8);
    }
}

// Without a stored picture there is no reference: nothing is judged and nothing shown.
TEST_F(LedBatchTest, NoStoredPictureJudgesNothing) {
    OBJ** o = ledObject(Rect{0, 0, 120, 60}, 10);
    set<SInt16>(o, kObjLedLightness, 20);
    EXPECT_EQ(BubbleCheckTotaling(), 0);
    EXPECT_FALSE(isNG(o));
    EXPECT_TRUE(messageLine.empty());
    EXPECT_TRUE(progress.empty());
}

} // namespace
} // namespace q7n::test::ledbatch
