// The LED package check on generated packages, objects taught with newObj: the check rectangle
// and the reference search, the lit share, the stored package picture (upright, centred on the
// light, half size, JPEG or PNG), the angle fields, the re-check shortcut, pictures without
// alpha; forgetting the stored picture by side, the search margin of every LED object, and the
// side-lamp switch with its one reading of the user defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_check.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/lot_control.h"
#include "checks/led/tests/led_scene.h"
#include "files/stamp_reference_registration.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "model/objects/obj_copy.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/qd/pictures.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/image_codecs.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::ledcheck {
namespace {

using ledscene::kBody;
using ledscene::ledObject;
using ledscene::LedWorld;
using obj::get;
using obj::set;

constexpr int kWidth = 320, kHeight = 240;
// A package taller than wide and one wider than tall, each centred in its object (margin 20).
constexpr Rect kTall{60, 130, 180, 190};
constexpr Rect kWide{90, 100, 150, 220};
constexpr int kMargin = 20;

Rect moved(Rect r, int dh, int dv) {
    return Rect{short(r.top + dv), short(r.left + dh), short(r.bottom + dv), short(r.right + dh)};
}

// The package body turned by `degrees` about its centre (clockwise on the screen for a positive
// angle), with a darker rim, as a tilted package shows in the picture.
void tiltedPackage(LedWorld& w, Rect body, double degrees) {
    const double cx = (body.left + body.right) * 0.5, cy = (body.top + body.bottom) * 0.5;
    const double hw = (body.right - body.left) * 0.5, hh = (body.bottom - body.top) * 0.5;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    std::normal_distribution<double> n(0.0, 3.0);
    for (int v = 0; v < kHeight; ++v)
        for (int h = 0; h < kWidth; ++h) {
            // The pixel in the package's own axes.
            const double x = (h + 0.5 - cx) * c + (v + 0.5 - cy) * s;
            const double y = -(h + 0.5 - cx) * s + (v + 0.5 - cy) * c;
            if (std::fabs(x) < hw && std::fabs(y) < hh)
                w.put(h, v, kBody.r + n(w.noise), kBody.g + n(w.noise), kBody.b + n(w.noise));
            else if (std::fabs(x) < hw + 5 && std::fabs(y) < hh + 5)
                w.put(h, v, ledscene::kRing.r + n(w.noise), ledscene::kRing.g + n(w.noise),
                      ledscene::kRing.b + n(w.noise));
        }
}

// The stored package picture as the review reads it back.
struct Stored {
    bool png = false;
    codec::ArgbImage image;
};
std::optional<Stored> storedPicture(OBJ** o) {
    if (get<SInt16>(o, kObjLedPictureMark) != kLedPictureMark) return std::nullopt;
    Handle h = obj::field(o, kObjLedPicture);
    if (!h) return std::nullopt;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(*h),
                                        std::size_t(GetHandleSize(h)));
    Stored s;
    s.png = codec::hasPngSignature(bytes);
    auto image = s.png ? codec::decodePng(bytes) : codec::decodeJpeg(bytes);
    if (!image) return std::nullopt;
    s.image = std::move(*image);
    return s;
}

// The bounding box of the lit body in a picture (red well above the rim's).
Rect litBox(const codec::ArgbImage& im) {
    Rect box{32767, 32767, -32768, -32768};
    for (long y = 0; y < im.height; ++y)
        for (long x = 0; x < im.width; ++x)
            if (im.row(y)[x * 4 + 1] > 190 && im.row(y)[x * 4 + 3] < 140) {
                box.top = std::min<short>(box.top, short(y));
                box.left = std::min<short>(box.left, short(x));
                box.bottom = std::max<short>(box.bottom, short(y + 1));
                box.right = std::max<short>(box.right, short(x + 1));
            }
    return box;
}

// The first lit column of a row of the picture (-1 none).
int firstLit(const codec::ArgbImage& im, long y) {
    for (long x = 0; x < im.width; ++x)
        if (im.row(y)[x * 4 + 1] > 190 && im.row(y)[x * 4 + 3] < 140) return int(x);
    return -1;
}

long pointRecordBytes(OBJ** o) {
    Handle h = obj::pointMem(o);
    return h ? long(GetHandleSize(h)) : 0;
}

class LedCheckTest : public StoreTest {
protected:
    // The LED checks measure on the zoomed picture: at 500 pixels a centimetre a board unit a
    // pixel there.
    q7n::test::ScopedResolution resolution{500};
    void SetUp() override {
        // The result-message table, as the start-up makes it.
        iniDiffCell();
        StoreTest::SetUp();
        // Objects free their borrowed stamp pictures as in the running system.
        files::registerStampReferencePictures();
        led::resetLedSettings();
    }
    void TearDown() override {
        // The stored package pictures belong to the objects of the board side; erasing an object
        // does not know them.
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        led::resetLedSettings();
        StoreTest::TearDown();
    }
    // A reference picture of the object's rectangle in the world, as taught.
    static void teachPicture(OBJ** o, GWorldPtr world) {
        PicHandle p = getWorldPicture(world, (**o).rect);
        ASSERT_NE(p, nullptr);
        SetHandleSize(Handle(o), objSizeForPictures(1));
        obj::setPicSlot(o, 0, p);
        (**o).picNum = 1;
    }

    TempRoot root;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeHooks;
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    ScopedValue<SInt16> analysis{Analysis, 0};
    ScopedValue<UInt8> recheck{gRechekStart, 0};
};

// The package check's cases: what is searched, whether an LED is there, how the package picture
// is stored and what the angle fields say.
TEST_F(LedCheckTest, PackageTable) {
    struct Case {
        const char* name;
        Rect body;          // the package in the checked picture
        Rect taught;        // the package the object was taught on (its rectangle: this + margin)
        UInt16 searchFound; // search margin (low byte horizontal, high byte vertical)
        bool withPicture;   // the object has a reference picture
        int32_t item;       // gBubbleCheckItem
        bool lit;           // an LED is expected
        bool png;           // stored turned, as PNG
        Point found;        // expected 364/366 as (v, h)
        Point centre;       // expected stored offset 380/382 as (v, h), within a pixel
    };
    const Case cases[] = {
        {"tall, item 0", kTall, kTall, 0, false, 0, true, false, {0, 0}, {0, 0}},
        {"wide, item 0", kWide, kWide, 0, false, 0, true, true, {0, 0}, {0, 0}},
        {"moved, no margin", moved(kTall, 6, 4), kTall, 0, true, 0, true, false, {0, 0}, {4, 6}},
        {"moved, margin, no picture",
         moved(kTall, 6, 4),
         kTall,
         0x0A0A,
         false,
         0,
         true,
         false,
         {0, 0},
         {4, 6}},
        {"moved, margin found", moved(kTall, 6, 4), kTall, 0x0A0A, true, 0, true, false, {4, 6}, {0, 0}},
        {"moved left and up", moved(kTall, -5, -7), kTall, 0x0A0A, true, 0, true, false, {-7, -5}, {0, 0}},
        {"no package", Rect{0, 0, 0, 0}, kTall, 0, false, 0, false, false, {0, 0}, {0, 0}},
        // 24 x 24 lit pixels in their rim, 36 x 36 in all, in an object of 100 x 160: under a tenth
        // of it, no LED.
        {"lit share too small", Rect{108, 148, 132, 172}, kTall, 0, false, 0, false, false, {0, 0}, {0, 0}},
        {"tall, item 1", kTall, kTall, 0, false, 1, true, false, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        led::resetLedSettings();
        gBubbleCheckItem = c.item;
        OBJ** o = ledObject(c.taught, kMargin);
        if (c.withPicture) {
            LedWorld teach(kWidth, kHeight, 3);
            teach.package(c.taught, 6);
            teachPicture(o, teach.world);
        }
        LedWorld scene(kWidth, kHeight);
        if (!EmptyRect(&c.body)) scene.package(c.body, 6);
        set<UInt16>(o, kObjLedSearchMargin, c.searchFound);
        // Left by an earlier check: the check starts from cleared fields.
        set<SInt16>(o, kObjLedFoundX, 9);
        set<SInt16>(o, kObjLedFoundY, -9);
        set<SInt16>(o, kObjLedLightness, 77);
        set<SInt16>(o, kObjLedAngle, 1234);
        set<SInt16>(o, kObjLedAngleCopy, 555);
        set<UInt16>(o, kObjLedResults, 0x40);
        (**o).flags |= kObjFlagNG | kObjFlagFindLevelDrop;
        (**o).ngCode = 9;
        const Rect rect = (**o).rect;

        BubbleCheck(scene.world, o, 0);

        EXPECT_TRUE(EqualRect(&(**o).rect, &rect)) << "the object keeps its rectangle";
        EXPECT_EQ((**o).flags & kObjFlagFindLevelDrop, 0u);
        EXPECT_EQ(get<SInt16>(o, kObjLedFoundX), c.found.h);
        EXPECT_EQ(get<SInt16>(o, kObjLedFoundY), c.found.v);
        EXPECT_EQ((**o).inspected, 1);
        if (!c.lit) {
            EXPECT_NE((**o).flags & kObjFlagNG, 0u);
            EXPECT_EQ((**o).ngCode, 1);
            EXPECT_EQ((**o).score, 0);
            EXPECT_EQ(get<UInt16>(o, kObjLedResults), led::kLedNotFound);
            EXPECT_EQ(pointRecordBytes(o), 0) << "no NG point for a missing LED";
            EXPECT_NE(get<SInt16>(o, kObjLedPictureMark), kLedPictureMark) << "nothing stored";
            EXPECT_EQ(get<SInt16>(o, kObjLedAngle), 1234);
            continue;
        }
        EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ((**o).score, 100);
        EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0);
        if (c.item == 1) {
            EXPECT_EQ(get<SInt16>(o, kObjLedLightness), 0) << "no lightness for item 1";
        } else if (!c.png) {
            EXPECT_GT(get<SInt16>(o, kObjLedLightness), 0);
        }
        EXPECT_NEAR(get<SInt16>(o, kObjLedPictureX), c.centre.h, 1);
        EXPECT_NEAR(get<SInt16>(o, kObjLedPictureY), c.centre.v, 1);
        if (c.item == 1) {
            // An upright package: its quarter points may differ by a pixel column (a degree).
            EXPECT_LE(std::abs(get<SInt16>(o, kObjLedAngle)), 100);
            EXPECT_EQ(get<SInt16>(o, kObjLedAngleCopy), get<SInt16>(o, kObjLedAngle));
        } else if (c.png) {
            EXPECT_EQ(get<SInt16>(o, kObjLedAngle), -90);
            EXPECT_EQ(get<SInt16>(o, kObjLedAngleCopy), -90);
        } else {
            EXPECT_EQ(get<SInt16>(o, kObjLedAngle), 1234) << "an unturned package keeps its angle";
            EXPECT_EQ(get<SInt16>(o, kObjLedAngleCopy), 0);
        }

        const auto stored = storedPicture(o);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->png, c.png);
        // Half the check rectangle, turned upright when the package lay wide.
        const long w = (rect.right - rect.left) / 2, h = (rect.bottom - rect.top) / 2;
        EXPECT_EQ(stored->image.width, c.png ? h : w);
        EXPECT_EQ(stored->image.height, c.png ? w : h);
        const Rect box = litBox(stored->image);
        ASSERT_FALSE(EmptyRect(&box));
        EXPECT_GT(box.bottom - box.top, box.right - box.left) << "stored upright";
        // Centred on its light, whatever the package's place in the object.
        EXPECT_NEAR((box.left + box.right) / 2.0, stored->image.width / 2.0, 1.5);
        EXPECT_NEAR((box.top + box.bottom) / 2.0, stored->image.height / 2.0, 1.5);
    }
}

// Air bubbles in the resin of a bubble-checked package: a dark island whose surroundings are
// lighter by a bubble's step is reported with its NG point and message; a faint one, or one in
// the light's spot band across the middle, is not.
TEST_F(LedCheckTest, BubblesThroughTheWholeCheck) {
    struct Case {
        const char* name;
        int h, v;   // the bubble's centre (none for h 0)
        int dr, dg; // how much lighter its surroundings are
        bool ng;
    };
    // The package's light is centred on row 120; its spot band spans rows 110 to 129.
    const Case cases[] = {
        {"bubble", 160, 80, 30, 20, true},
        {"bubble low", 150, 160, 24, 12, true},
        {"no bubble", 0, 0, 0, 0, false},
        {"faint", 160, 80, 6, 2, false},
        {"in the spot band", 160, 120, 30, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUniInspectionResultMessage(led::kLedBubbleMessageSlot, "");
        OBJ** o = ledObject(kTall, kMargin);
        LedWorld scene(kWidth, kHeight);
        // The phosphor's rim glows a little less than its middle, lighter in the blended picture.
        scene.fill(Rect{54, 124, 186, 196}, ledscene::RGB{190, 160, 60}, 3.0);
        scene.fill(kTall, kBody, 3.0);
        if (c.h) scene.bubble(c.h, c.v, 5, c.dr, c.dg);

        BubbleCheck(scene.world, o, 0);

        EXPECT_EQ((**o).inspected, 1);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.ng);
        EXPECT_EQ(get<UInt16>(o, kObjLedResults), 0) << "an LED was found";
        EXPECT_GT(get<SInt16>(o, kObjLedLightness), 0);
        EXPECT_EQ(get<SInt16>(o, kObjLedPictureMark), kLedPictureMark) << "the package is stored either way";
        const std::string message = getUniInspectionResultMessage(led::kLedBubbleMessageSlot);
        if (!c.ng) {
            EXPECT_EQ((**o).ngCode, 0);
            EXPECT_EQ(pointRecordBytes(o), 0);
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_EQ((**o).ngCode, led::kLedBubbleResultCode);
        EXPECT_EQ(message, "Detect bubble");
        EXPECT_NE((**o).errPic, 0u) << "the NG picture";
        // One NG point: kind 16 and the bubble's rectangle grown by the margins round it.
        Handle points = obj::pointMem(o);
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(std::size_t(GetHandleSize(points)), sizeof(LegShortInfo));
        LegShortInfo point;
        std::memcpy(&point, *points, sizeof point);
        EXPECT_EQ(point.type, led::kLedBubblePointKind);
        const Rect where = point.rect;
        EXPECT_TRUE(where.left < c.h && c.h < where.right && where.top < c.v && c.v < where.bottom);
        EXPECT_LE(where.right - where.left, 40);
    }
}

// The package check with terminals measures the tilt and stores it in hundredths of a degree;
// the stored picture is turned back upright.
TEST_F(LedCheckTest, TiltStoredInHundredthsAndTurnedBack) {
    // A slim package, whose quarter points follow its tilt closely.
    const Rect slim{60, 140, 180, 180};
    for (double tilt : {-8.0, 8.0}) {
        SCOPED_TRACE(tilt);
        led::resetLedSettings();
        gBubbleCheckItem = 1;
        OBJ** o = ledObject(slim, kMargin);
        LedWorld scene(kWidth, kHeight);
        tiltedPackage(scene, slim, tilt);
        set<SInt16>(o, kObjLedAngle, 1234);

        BubbleCheck(scene.world, o, 0);

        const SInt16 stored = get<SInt16>(o, kObjLedAngle);
        EXPECT_EQ(get<SInt16>(o, kObjLedAngleCopy), stored);
        // A package turned clockwise on the screen measures a negative angle; the quarter points
        // of a pixel mask measure a little less than the tilt.
        EXPECT_GT(std::abs(stored), 480);
        EXPECT_LT(std::abs(stored), 1000);
        EXPECT_EQ(stored<0, tilt> 0);
        const auto picture = storedPicture(o);
        ASSERT_TRUE(picture);
        EXPECT_FALSE(picture->png);
        // Upright again: the body's left edge stands straight (unturned it would lean by about
        // 6 pixels over these rows of the half-size picture).
        const Rect box = litBox(picture->image);
        ASSERT_FALSE(EmptyRect(&box));
        const int upper = firstLit(picture->image, box.top + 8),
                  lower = firstLit(picture->image, box.bottom - 9);
        ASSERT_GE(upper, 0);
        ASSERT_GE(lower, 0);
        EXPECT_LE(std::abs(upper - lower), 2);
    }
}

// The package variants of the check with terminals: the upright-turned one is stored turned by
// a quarter as PNG with its angle less 90; the four-corner one carries its terminal rectangles
// into the corners of the half-size stored picture.
TEST_F(LedCheckTest, PackageVariants) {
    {
        SCOPED_TRACE("upright-turned");
        gBubbleCheckItem = 1;
        gLEDItem = 1;
        OBJ** o = ledObject(kWide, kMargin);
        LedWorld scene(kWidth, kHeight);
        scene.package(kWide, 6);
        const Rect rect = (**o).rect;
        BubbleCheck(scene.world, o, 0);
        const SInt16 angle = get<SInt16>(o, kObjLedAngle);
        EXPECT_EQ(get<SInt16>(o, kObjLedAngleCopy), angle);
        EXPECT_NEAR(angle, -90, 1) << "an untilted package, turned by a quarter";
        const auto stored = storedPicture(o);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->png);
        // The turn by the tilt may give the picture a centre row and column.
        EXPECT_NEAR(stored->image.width, (rect.bottom - rect.top) / 2, 1);
        EXPECT_NEAR(stored->image.height, (rect.right - rect.left) / 2, 1);
        const Rect box = litBox(stored->image);
        ASSERT_FALSE(EmptyRect(&box));
        EXPECT_GT(box.bottom - box.top, box.right - box.left) << "stored upright";
    }
    {
        SCOPED_TRACE("four-corner terminals");
        led::resetLedSettings();
        gBubbleCheckItem = 1;
        gLEDItem = 2;
        // Large enough for terminals of 13 x 65 pixels 30 pixels in from its ends.
        const Rect body{40, 60, 200, 260};
        OBJ** o = ledObject(body, kMargin);
        LedWorld scene(kWidth, kHeight);
        scene.package(body, 0);
        BubbleCheck(scene.world, o, 0);
        const auto stored = storedPicture(o);
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->png);
        const Rect box = litBox(stored->image);
        ASSERT_FALSE(EmptyRect(&box));
        Rect t[4];
        for (int i = 0; i < 4; ++i) {
            t[i] = get<Rect>(o, kObjLedTerminals + std::size_t(i) * sizeof(Rect));
            SCOPED_TRACE(i);
            ASSERT_FALSE(EmptyRect(&t[i]));
            // Inside the package's light in the stored picture, at its left or right end.
            EXPECT_GE(t[i].top, box.top - 2);
            EXPECT_LE(t[i].bottom, box.bottom + 2);
            if (i < 2)
                EXPECT_NEAR(t[i].left, box.left, 3);
            else
                EXPECT_NEAR(t[i].right, box.right, 3);
        }
        // Upper terminals above the lower ones, on the same ends.
        EXPECT_LT(t[0].top, t[1].top);
        EXPECT_LT(t[2].top, t[3].top);
    }
}

// A picture whose pixels carry no alpha (a world drawn without it) is checked as the same
// picture with alpha: the island fills must start on its lit pixels.
TEST_F(LedCheckTest, PictureWithoutAlphaChecksAlike) {
    struct Result {
        UInt32 flags;
        SInt16 code, lightness, x, y, angle;
        UInt16 bits;
    };
    auto run = [](bool alpha) {
        OBJ** o = ledObject(kTall, kMargin);
        LedWorld scene(kWidth, kHeight);
        scene.package(kTall, 6);
        if (!alpha)
            for (int v = 0; v < kHeight; ++v)
                for (int h = 0; h < kWidth; ++h) scene.at(h, v)[0] = 0;
        BubbleCheck(scene.world, o, 0);
        return Result{(**o).flags,
                      (**o).ngCode,
                      get<SInt16>(o, kObjLedLightness),
                      get<SInt16>(o, kObjLedPictureX),
                      get<SInt16>(o, kObjLedPictureY),
                      get<SInt16>(o, kObjLedAngleCopy),
                      get<UInt16>(o, kObjLedResults)};
    };
    const Result with = run(true), without = run(false);
    EXPECT_EQ(with.flags & kObjFlagNG, 0u);
    EXPECT_GT(with.lightness, 0);
    EXPECT_EQ(without.flags, with.flags);
    EXPECT_EQ(without.code, with.code);
    EXPECT_EQ(without.lightness, with.lightness);
    EXPECT_EQ(without.x, with.x);
    EXPECT_EQ(without.y, with.y);
    EXPECT_EQ(without.angle, with.angle);
    EXPECT_EQ(without.bits, with.bits);
}

// Without an object the check does nothing unless it previews, and then shows its working
// picture of the whole world; a package partly outside the picture is checked without reading
// past it.
TEST_F(LedCheckTest, NoObjectAndPictureEdges) {
    LedWorld scene(kWidth, kHeight);
    scene.package(kTall, 6);
    std::vector<UInt8> before;
    for (int v = 0; v < kHeight; ++v)
        before.insert(before.end(), scene.at(0, v), scene.at(0, v) + kWidth * 4);
    BubbleCheck(scene.world, nullptr, 0);
    for (int v = 0; v < kHeight; ++v)
        ASSERT_EQ(std::memcmp(scene.at(0, v), before.data() + std::size_t(v) * kWidth * 4, kWidth * 4), 0);

    // Previewed without an object, the whole picture is checked and shown as the working picture
    // (without Shift held, the self-blended picture).
    BubbleCheck(scene.world, nullptr, 1);
    auto blend = [](int c) { return UInt8(2 * c - 2 * c * c / 255); };
    for (int v = 0; v < kHeight; v += 7)
        for (int h = 0; h < kWidth; h += 5) {
            const UInt8* was = before.data() + (std::size_t(v) * kWidth + std::size_t(h)) * 4;
            const UInt8* now = scene.at(h, v);
            ASSERT_EQ(now[1], blend(was[1])) << h << "," << v;
            ASSERT_EQ(now[2], blend(was[2])) << h << "," << v;
            ASSERT_EQ(now[3], blend(was[3])) << h << "," << v;
        }

    // The object's rectangle reaches past the picture's right and bottom edges.
    const Rect edge{170, 280, 240, 320};
    OBJ** o = ledObject(edge, kMargin);
    LedWorld corner(kWidth, kHeight);
    corner.package(edge, 0);
    BubbleCheck(corner.world, o, 0);
    EXPECT_EQ((**o).inspected, 1);
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u) << "a lit package, partly in the picture";
}

// A re-check of the package check with terminals keeps the stored judgement: inspected, NG from
// the stored detail bits, the angle copied, nothing measured again.
TEST_F(LedCheckTest, RecheckKeepsStoredJudgement) {
    struct Case {
        bool analysis, recheck;
        UInt16 bits;
    };
    const Case cases[] = {{true, false, 0x4}, {false, true, 0x4}, {false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.analysis << c.recheck << c.bits);
        gBubbleCheckItem = 1;
        OBJ** o = ledObject(kTall, kMargin);
        LedWorld scene(kWidth, kHeight);
        scene.package(kTall, 6);
        BubbleCheck(scene.world, o, 0);
        const Handle picture = obj::field(o, kObjLedPicture);
        ASSERT_NE(picture, nullptr);
        (**o).inspected = 0;
        (**o).flags = 0;
        set<UInt16>(o, kObjLedResults, c.bits);
        set<SInt16>(o, kObjLedAngle, 321);
        set<SInt16>(o, kObjLedAngleCopy, 0);
        analysis.set(c.analysis ? 1 : 0);
        recheck.set(c.recheck ? 1 : 0);

        LedWorld empty(kWidth, kHeight);
        BubbleCheck(empty.world, o, 0);

        EXPECT_EQ((**o).inspected, 1);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.bits != 0);
        EXPECT_EQ(get<SInt16>(o, kObjLedAngleCopy), 321);
        EXPECT_EQ(get<UInt16>(o, kObjLedResults), c.bits) << "not judged again on the empty picture";
        EXPECT_EQ(obj::field(o, kObjLedPicture), picture);
        analysis.set(0);
        recheck.set(0);
    }
}

// The stored picture is freed only by the board sides; stamps and working lists share theirs.
TEST_F(LedCheckTest, ReleaseFreesOnlyOnBoardSides) {
    struct Case {
        long side;
        SInt16 mark;
        bool freed, cleared;
    };
    const Case cases[] = {
        {kSideA, kLedPictureMark, true, true},
        {kSideB, kLedPictureMark, true, true},
        {kSideStamp, kLedPictureMark, false, true},
        {kSideScratch, kLedPictureMark, false, true},
        {kSideA, 0x4248, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " mark " << c.mark);
        SideScope side(c.side);
        OBJ** o = newObj();
        (**o).kind = ledscene::kKindLed;
        Handle h = NewHandleClear(64);
        setLedStoredPicture(o, h, 5, -3);
        set<SInt16>(o, kObjLedPictureMark, c.mark);

        bubbleImageRelease(o);

        EXPECT_EQ(HandleTable::instance().isLive(h), !c.freed);
        EXPECT_EQ(get<UInt32>(o, kObjLedPicture) == 0, c.cleared);
        EXPECT_EQ(get<SInt16>(o, kObjLedPictureMark), c.cleared ? 0 : c.mark);
        EXPECT_EQ(get<SInt16>(o, kObjLedPictureX), c.cleared ? 0 : 5);
        EXPECT_EQ(get<SInt16>(o, kObjLedPictureY), c.cleared ? 0 : -3);
        if (HandleTable::instance().isLive(h)) DisposeHandle(h);
        obj::setField(o, kObjLedPicture, nullptr);
    }
    bubbleImageRelease(nullptr);
}

// The record keeps only the picture block's id. A copy of a checked LED object carries the same
// id: once one of the two released it, the other has no picture, and a block that took over the
// freed id is neither read as its picture nor freed by its release.
TEST_F(LedCheckTest, ACopyReleasedFirstLeavesTheOtherWithoutAPictureAndFreesNothingElse) {
    SideScope side(kSideA);
    OBJ** original = ledObject(kTall, kMargin);
    LedWorld scene(kWidth, kHeight);
    scene.package(kTall, 6);
    BubbleCheck(scene.world, original, 0);
    const Handle picture = ledStoredPicture(original);
    ASSERT_NE(picture, nullptr);
    vImage_Buffer decoded{};
    ASSERT_EQ(q7n::led::decodeStoredPicture(original, &decoded), q7n::led::StoredPicture::decoded);
    std::free(decoded.data);

    OBJ** copy = newObj();
    ASSERT_TRUE(copyObj(original, copy));
    ASSERT_EQ(ledStoredPicture(copy), picture) << "the copy carries the same picture";
    bubbleImageRelease(copy);
    EXPECT_FALSE(HandleTable::instance().isLive(picture));
    EXPECT_EQ(ledStoredPicture(original), nullptr);

    // Another block now holds whatever id comes free first; it is no LED picture of the original.
    std::vector<Handle> others;
    for (int i = 0; i < 64; ++i) others.push_back(NewHandleClear(64));
    EXPECT_EQ(ledStoredPicture(original), nullptr);
    EXPECT_EQ(q7n::led::decodeStoredPicture(original, &decoded), q7n::led::StoredPicture::none);
    bubbleImageRelease(original);
    for (Handle h : others) {
        EXPECT_TRUE(HandleTable::instance().isLive(h));
        DisposeHandle(h);
    }
    EXPECT_EQ(get<SInt16>(original, kObjLedPictureMark), 0);
}

// The search margin reaches every LED object of both board sides and the stamps, nothing else.
TEST_F(LedCheckTest, SearchMarginOfEveryLedObject) {
    struct Placed {
        long side;
        SInt16 kind;
        bool written;
    };
    const Placed placed[] = {{kSideA, 136, true},        {kSideA, 25, false},     {kSideB, 136, true},
                             {kSideStamp, 136, true},    {kSideStamp, 136, true}, {kSidePaste, 136, false},
                             {kSideScratch, 136, false}, {kSideB, 5, false}};
    std::vector<OBJ**> objects;
    for (const Placed& p : placed) {
        SideScope side(p.side);
        OBJ** o = newObj();
        (**o).kind = p.kind;
        set<UInt16>(o, kObjLedSearchMargin, 0x0101);
        objects.push_back(o);
    }
    const short changes = upeddata;
    setBubbleCheck_findVH(0x0C08);
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(get<UInt16>(objects[i], kObjLedSearchMargin), placed[i].written ? 0x0C08 : 0x0101) << i;
    EXPECT_EQ(upeddata, short(changes + 1));
}

// The side lamp of the LED check: nothing while its switching is off; the first switch on reads
// the settings from the user defaults once (a package variant is put back to the plain one, also
// in the defaults); switching off applies gain set 0 with the side lamp marked present.
TEST_F(LedCheckTest, SideLampSwitch) {
    std::vector<std::pair<long, SInt32>> applied; // gain set, gHasSideLamp during the call
    hooks::Hooks<machine::MachineEventHooks>::Scoped restore;
    hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate = [&](long n) {
        applied.emplace_back(n, gHasSideLamp);
    };
    auto& defaults = UserDefaults::standard();
    defaults.set(led::kBubbleCheckItemKey, plist::Value(1L));
    defaults.set(led::kLedDirectionKey, plist::Value(0L));
    defaults.set(led::kLedItemKey, plist::Value(2L));
    defaults.set(led::kLedCenterMaskLevelKey, plist::Value(40L));

    changeBubbleCheckSideLamp(1);
    EXPECT_TRUE(applied.empty()) << "the check's own switching is off";
    EXPECT_EQ(isSideLampIsWhite, 0);
    EXPECT_EQ(gBubbleCheckItem, 0);

    setBubbleCheckSideLamp(1);
    EXPECT_EQ(getBubbleCheckSideLamp(), 1);
    changeBubbleCheckSideLamp(1);
    EXPECT_EQ(isSideLampIsWhite, 1);
    EXPECT_EQ(gBubbleCheckItem, 1);
    EXPECT_EQ(gLED_Direction, 0);
    EXPECT_EQ(gLEDItem, 0);
    EXPECT_EQ(gLEDCenterMaskLevel, 40);
    EXPECT_EQ(defaults.integerForKey(led::kLedItemKey), 0) << "the variant written back as 0";
    changeBubbleCheckSideLamp(1);
    ASSERT_EQ(applied.size(), 1u) << "already white";
    EXPECT_EQ(applied[0].first, 1);

    changeBubbleCheckSideLamp(0);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[1], (std::pair<long, SInt32>{0, 1}));
    EXPECT_EQ(gHasSideLamp, 0);
    EXPECT_EQ(isSideLampIsWhite, 0);
    changeBubbleCheckSideLamp(0);
    EXPECT_EQ(applied.size(), 2u) << "already back";

    // Read once in the process: later changes of the defaults are not taken at the next switch.
    defaults.set(led::kBubbleCheckItemKey, plist::Value(0L));
    changeBubbleCheckSideLamp(1);
    EXPECT_EQ(gBubbleCheckItem, 1);
    EXPECT_EQ(applied.size(), 3u);
    changeBubbleCheckSideLamp(0);
}

} // namespace
} // namespace q7n::test::ledcheck
