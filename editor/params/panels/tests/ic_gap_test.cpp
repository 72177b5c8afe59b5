// The IC gap editor, offscreen, on a lead-gap object of the store over a generated live frame of
// ten bright leads with camera noise: what the controls show, the bytes OK, Cancel and the close
// box leave, a gap-count trial through the lead-gap code, the auto repeat, and an object the
// lead-gap code does not take.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <array>
#include <functional>
#include <random>

#include "editor/params/panels/ic_gap.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

// A Rect lists top, left, bottom, right, so the frame is 200 wide and 60 high. The object's {10,
// 0, 50, 170} spans all ten leads, with dark board before the first and after the last.
constexpr Rect kLeadFrame{0, 0, 60, 200};

// Each test gets its own painted frame, installed as both gWorld and gVDWorld, and a new lead-gap
// object over it. openWith runs the panel on that object, and bytes() reads back what the run
// left.
class ICGapPanel : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(NewGWorld(&frame_, 32, &kLeadFrame, nullptr, nullptr, 0), noErr);
        paintLeads();
        gVDWorld = gWorld = frame_;
        obj = newObj();
        (**obj).kind = kKindICGAP;
        (**obj).rect = Rect{10, 0, 50, 170};
        // The starting flags that the expected bytes below are measured from. 0xC005 has its top
        // bit set, which is why bytes() reads this field unsigned.
        obj::set<UInt16>(obj, kObjGapFlags, 0xC005);
    }
    // The panel goes first, then both globals are cleared, and only then is the frame disposed of,
    // so neither global is left pointing at a freed world.
    void TearDown() override {
        IC_GAP::release();
        gVDWorld = gWorld = nullptr;
        DisposeGWorld(frame_);
        StoreTest::TearDown();
    }
    // Dark board (level 2 of 31) with ten leads 8 wide at a pitch of 16 (level 30), and noise.
    void paintLeads() {
        // The fixed seed makes the noise repeat from run to run with the same standard library.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-6, 6);
        PixMapHandle pm = GetGWorldPixMap(frame_);
        for (int h = kLeadFrame.left; h < kLeadFrame.right; ++h) {
            const int x = h - 4;
            // Leads cover columns 4-11, 20-27 and so on up to 148-155. The x >= 0 test is needed
            // because % keeps the sign: column 0 gives x = -4, and -4 % 16 is -4, which would pass
            // as a lead.
            const bool lead = x >= 0 && x < 10 * 16 && x % 16 < 8;
            for (int v = kLeadFrame.top; v < kLeadFrame.bottom; ++v) {
                // Leads come out at 234-246 and board at 10-22, so the noise stays far smaller
                // than the contrast and the clamp never cuts it.
                const int g = std::clamp((lead ? 30 : 2) * 8 + noise(rng), 0, 255);
                UInt8* p = pixelAddress(pm, h, v);
                p[0] = 255;
                p[1] = p[2] = p[3] = UInt8(g);
            }
        }
    }
    using Bytes = std::array<int, 8>; // 62, 44, 72, 74, 77, 204, 207, 208
    // The order must match the offsets listed at Bytes, because the expected rows are written by
    // position. Signedness matters too: lead and gap levels can be negative, flags and counts are
    // read as positive.
    Bytes bytes() const {
        return {obj::get<SInt16>(obj, kObjLeadLevel),      obj::get<SInt16>(obj, kObjEndLeadSplit),
                obj::get<SInt16>(obj, kObjGapLevel),       obj::get<UInt16>(obj, kObjGapFlags),
                obj::get<SInt8>(obj, kObjShadeLevel),      obj::get<UInt16>(obj, kObjGapOptions),
                obj::get<UInt8>(obj, kObjGapCountLearned), obj::get<UInt8>(obj, kObjGapCountCheck)};
    }
    // The steps are queued before Open_IC_GAP, which returns only after the panel is left. The
    // callback answers false until the window is visible and true once it has acted, so the steps
    // run once. They must end by leaving the panel through OK, Cancel or the close box.
    bool openWith(const std::function<void(IC_GAP&, QWidget*)>& inside) {
        bool ran = false;
        test::whenReady(nullptr, [&] {
            IC_GAP* panel = IC_GAP::shared();
            if (!panel || !panel->window() || !panel->window()->isVisible()) return false;
            inside(*panel, panel->window());
            ran = true;
            return true;
        });
        const bool ok = Open_IC_GAP(obj);
        // Without this check, a panel that never showed would skip every expectation inside the
        // steps unnoticed.
        EXPECT_TRUE(ran);
        return ok;
    }
    // Qt signals a slider change only when the value differs, so setting the position it already
    // has runs no handler.
    static void slide(QWidget* w, int tag, int value) { test::byTag<QSlider>(w, tag)->setValue(value); }
    static QString text(QWidget* w, int tag) { return test::byTag<QLabel>(w, tag)->text(); }
    static void click(QWidget* w, int tag) { test::byTag<QAbstractButton>(w, tag)->click(); }

    const bool application_ = (test::ensureApplication(), true);
    test::ScopedValue<GWorldPtr> world_{gWorld, nullptr};
    test::ScopedValue<GWorldPtr> frameWorld_{gVDWorld, nullptr};
    GWorldPtr frame_ = nullptr;
    OBJ** obj = nullptr;
};

TEST_F(ICGapPanel, TheTextsShowTheSliders) {
    openWith([](IC_GAP&, QWidget* w) {
        // The texts are not the raw slider values: detour 15 reads F while 14 stays decimal, and
        // pitch 3 reads 20 while 0 reads 50. The two level sliders show their number, sign
        // included.
        const struct {
            int tag, value, shownTag;
            const char* shown;
        } cases[] = {
            {kICGapDetour, 15, kICGapDetourText, "F"},        {kICGapDetour, 14, kICGapDetourText, "14"},
            {kICGapPitch, 3, kICGapPitchText, "20"},          {kICGapPitch, 0, kICGapPitchText, "50"},
            {kICGapLeadLevel, -7, kICGapLeadLevelText, "-7"}, {kICGapGapLevel, 4, kICGapGapLevelText, "4"}};
        for (const auto& c : cases) {
            slide(w, c.tag, c.value);
            EXPECT_EQ(text(w, c.shownTag), QString::fromLatin1(c.shown)) << c.tag << " at " << c.value;
        }
        EXPECT_FALSE(test::byTag<QWidget>(w, kICGapIncludeFillets)->isEnabled())
            << "no other object lies inside the rectangle";
        click(w, kICGapCancel);
    });
}

// One row per way out: what is done, and the bytes left.
TEST_F(ICGapPanel, EachWayOutLeavesItsBytes) {
    struct Case {
        const char* name;
        int shade;
        std::function<void(IC_GAP&, QWidget*)> steps;
        bool accepted;
        Bytes after; // 62, 44, 72, 74, 77, 204, 207, 208
    } cases[] = {
        {"a shade level of 9 opens as 5 and OK stores 5 with the slider values",
         9,
         [](IC_GAP&, QWidget* w) {
             EXPECT_EQ(test::byTag<QLabel>(w, kICGapShade)->text(), QStringLiteral("5"));
             slide(w, kICGapDetour, 15);
             slide(w, kICGapPitch, 3);
             // From 0xC005, detour 15 turns the low four bits from 5 to F and pitch 3 fills bits
             // 12 and 13, which gives 0xF00F. The gap level goes to a field of its own.
             slide(w, kICGapGapLevel, 4);
             click(w, kICGapOK);
         },
         true,
         {0, 0, 4, 0xF00F, 5, 0, 0, 0}},
        {"Cancel after moving the lead level puts it back although the trial wrote it",
         0,
         [this](IC_GAP&, QWidget* w) {
             slide(w, kICGapLeadLevel, -9);
             EXPECT_EQ(obj::get<SInt16>(obj, kObjLeadLevel), -9) << "the trial writes the lead level";
             click(w, kICGapEndLeadSplit);
             // The click writes 60 into the object at once, before any OK, so Cancel has more than
             // the lead level to put back.
             EXPECT_EQ(obj::get<SInt16>(obj, kObjEndLeadSplit), 60);
             click(w, kICGapColourBoost);
             click(w, kICGapCancel);
         },
         false,
         {0, 0, 0, 0xC005, 0, 0, 0, 0}},
        {"the gap count of a trial is learned on OK",
         0,
         [](IC_GAP& p, QWidget* w) {
             click(w, kICGapCheckCount);
             EXPECT_EQ(p.countOfGap(), 9) << "ten leads, nine gaps";
             click(w, kICGapOK);
         },
         true,
         {0, 0, 0, 0xC005, 0, 0, 9, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one object and the first leaves 4 and 0xF00F behind, so every byte that
        // is compared is set again before each run.
        obj::set<SInt16>(obj, kObjLeadLevel, 0);
        obj::set<SInt16>(obj, kObjGapLevel, 0);
        obj::set<UInt16>(obj, kObjGapFlags, 0xC005);
        obj::set<SInt8>(obj, kObjShadeLevel, SInt8(c.shade));
        obj::set<SInt16>(obj, kObjEndLeadSplit, 0);
        obj::set<UInt16>(obj, kObjGapOptions, 0);
        obj::set<UInt8>(obj, kObjGapCountLearned, 0);
        obj::set<UInt8>(obj, kObjGapCountCheck, 0);
        EXPECT_EQ(openWith(c.steps), c.accepted);
        EXPECT_EQ(bytes(), c.after);
    }
}

TEST_F(ICGapPanel, AutoRepeatTriesOnEveryTickAndStopsWithThePanel) {
    openWith([](IC_GAP& p, QWidget* w) {
        click(w, kICGapAutoRepeat);
        EXPECT_TRUE(p.autoRepeatOn());
        const int before = p.trials();
        // qWaitFor keeps the event loop turning, so the timer can fire while the test waits. It
        // returns at the third further trial; ten seconds is only the limit for a failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.trials() >= before + 3; }, 10000));
        EXPECT_EQ(p.countOfGap(), 9);
        w->close();
    });
    // Closing the window ends the repeat but keeps the shared panel, which can still be asked
    // here; TearDown releases it.
    IC_GAP* p = IC_GAP::shared();
    EXPECT_FALSE(p->autoRepeatOn());
    EXPECT_FALSE(p->timerRunning());
}

TEST_F(ICGapPanel, AnObjectTheLeadGapCodeDoesNotTakeOpensNothing) {
    (**obj).kind = kKindRECT;
    const OBJ before = **obj;
    EXPECT_FALSE(Open_IC_GAP(obj));
    ASSERT_NE(IC_GAP::shared(), nullptr);
    EXPECT_FALSE(IC_GAP::shared()->window()->isVisible());
    // Comparing the whole record also catches a write to a field that bytes() does not read.
    EXPECT_EQ(std::memcmp(&before, *obj, sizeof(OBJ)), 0);
}

} // namespace
} // namespace q7n::params
