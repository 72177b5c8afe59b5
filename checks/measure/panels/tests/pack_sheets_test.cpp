// The pack judgement panel's base-line and angle-area sheets, headless, driven through their
// controls while their modal loops run: a new base line opens on the default search rectangle;
// typed values reach the object at once and Cancel gives the opening record back; the taken result
// is rounded to the hundredth of a millimetre the words hold; OK copies the settings to the
// objects of the same stamp number and to no other object when the number is 0; the angle-area
// trims refuse a step that swaps the sides or grows the area too far, stay within 25 percent, are
// cleared at once for a pack with an angle child and only then framed; the preview leaves the
// object as it was.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "checks/measure/angle_check.h"
#include "checks/measure/panels/pack_sheets.h"
#include "files/stamp_reference_registration.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/angle_fields.h"
#include "model/objects/base_line_fields.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::measure;
namespace ang = obj::angle;
namespace bl = obj::baseline;

// Offsets count bytes from the start of the object's record, the same base that baseLineBytes()
// copies from.
SInt16 wordOf(OBJ** o, std::size_t offset) {
    return obj::get<SInt16>(o, offset);
}
void setWordAt(OBJ** o, std::size_t offset, SInt16 v) {
    obj::set<SInt16>(o, offset, v);
}

// The sheets over a panel window of their own, on the object store of Base.
template <class Base> class SheetsFixture : public Base {
protected:
    // The panel window is built after the store and stays hidden. The sheets get it and the view
    // as plain pointers, so both must outlive them.
    void SetUp() override {
        Base::SetUp();
        ensureApplication();
        panelWindow_ = std::make_unique<QWidget>();
        // The window owns the view through the Qt parent link; view_ is a borrowed pointer and is
        // dead once panelWindow_ is reset.
        view_ = new QWidget(panelWindow_.get());
        view_->resize(200, 100);
    }
    void TearDown() override {
        // The order matters: first the driver with its waiting callback, then the sheets that
        // point at the window, then the window, and last the store with the objects.
        driver_.reset();
        sheets_.reset();
        panelWindow_.reset();
        Base::TearDown();
    }

    OBJ** placed(long side, Rect r, SInt16 stampNo) {
        // The side picks the object list that takes the new object, which matters to the tests
        // that share settings across the lists.
        OBJ** o = newObj(&gObj[side]);
        (**o).rect = r;
        (**o).kind = kKindPACK;
        (**o).stampNo = stampNo;
        return o;
    }
    PackJudgeSheets& sheets() {
        // The sheets are built on first use and kept for later runs in the same test, so a test
        // can still ask them for their state after a sheet has closed.
        if (!sheets_) {
            PackPanelSide side;
            side.window = panelWindow_.get();
            side.view = view_;
            side.angleDisplay = [this](int n) {
                // The callback is looked up when the preview asks for it, so a test may set
                // onAngleDisplay before or after the sheets are built.
                if (onAngleDisplay) onAngleDisplay(n);
            };
            sheets_ = std::make_unique<PackJudgeSheets>(side);
        }
        return *sheets_;
    }
    // Runs a sheet; act runs inside its loop once the sheet is shown and must end it.
    int run(const std::function<int()>& open, QDialog* (PackJudgeSheets::*window)() const,
            std::function<void(PackJudgeSheets&, QWidget&)> act) {
        driver_ = std::make_unique<QObject>();
        PackJudgeSheets* s = &sheets();
        whenReady(driver_.get(), [s, window, act = std::move(act)] {
            // The dialog is fetched anew on each try because it may not exist before open() has
            // run; null or hidden means not ready yet.
            QDialog* w = (s->*window)();
            if (!w || !w->isVisible()) return false;
            act(*s, *w);
            return true;
        });
        // Blocks until act ends the loop. The tests expect 1 for OK and 2 for Cancel.
        const int code = open();
        driver_.reset();
        return code;
    }
    int baseLine(OBJ** o, std::function<void(PackJudgeSheets&, QWidget&)> act) {
        return run([&] { return sheets().baseLine(o); }, &PackJudgeSheets::baseLineWindow, std::move(act));
    }
    // A null child stands for a pack without an angle object, the case in which the trims can be
    // edited.
    int angleArea(OBJ** o, OBJ** child, std::function<void(PackJudgeSheets&, QWidget&)> act) {
        return run([&] { return sheets().angle_area(o, child, 0); }, &PackJudgeSheets::angleAreaWindow,
                   std::move(act));
    }
    static void click(QWidget& w, int tag) {
        auto* b = byTag<QAbstractButton>(&w, tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(QWidget& w, int tag, const char* text) {
        auto* f = byTag<QLineEdit>(&w, tag);
        ASSERT_NE(f, nullptr) << tag;
        // Selecting first makes the typed keys replace the old text. Real key events are sent, so
        // the sheet sees the intermediate texts too: 1, 15 and 150 when 150 is typed.
        f->selectAll();
        QTest::keyClicks(f, QString::fromLatin1(text));
    }
    static QString shown(QWidget& w, int tag) {
        auto* f = byTag<QLineEdit>(&w, tag);
        return f ? f->text() : QStringLiteral("<none>");
    }
    // Clicks a stepper's segment: 0 raises the inset, 1 lowers it.
    static void stepper(QWidget& w, int tag, int segment) {
        auto* box = byTag<QWidget>(&w, tag);
        ASSERT_NE(box, nullptr) << tag;
        // The two halves of a stepper are tool buttons found by their object names within the
        // tagged box.
        auto* b = box->findChild<QToolButton*>(segment == 0 ? "increase" : "decrease");
        ASSERT_NE(b, nullptr);
        b->click();
    }
    // The base-line words that OK shares (+352 to +379) and the lighting byte.
    static std::vector<UInt8> baseLineBytes(OBJ** o) {
        // 379 - 352 + 1 = 28 bytes; the lighting byte lies outside that range and is appended
        // after them.
        std::vector<UInt8> v(28);
        std::memcpy(v.data(), reinterpret_cast<const char*>(*o) + bl::kEnableXY, v.size());
        v.push_back((**o).worldNo);
        // The bytes are returned as a copy, so a snapshot taken before a sheet runs stays valid
        // for comparison afterwards.
        return v;
    }

    std::unique_ptr<QWidget> panelWindow_;
    QWidget* view_ = nullptr;
    std::unique_ptr<PackJudgeSheets> sheets_;
    std::unique_ptr<QObject> driver_;
    std::function<void(int)> onAngleDisplay;
};

using PackSheetsTest = SheetsFixture<StoreTest>;

constexpr Rect kPack{100, 100, 180, 140}; // 40 wide, 80 high: the height is the long side

// ---- Base-line sheet --------------------------------------------------------------------------------

TEST_F(PackSheetsTest, BaseLineOpensOnTheDefaultSearchRectangleAndCancelGivesTheOpeningRecordBack) {
    OBJ** o = placed(kSideA, kPack, 0);
    // The one base-line word given a value beforehand; it must appear as 2.5 while the sizes, the
    // limit and the lightness get defaults.
    setWordAt(o, bl::kDistanceY, 250);
    const int code = baseLine(o, [](PackJudgeSheets& s, QWidget& w) {
        // Sizes are shown as stored, while distances and limits are hundredths shown in
        // millimetres: a stored 10 reads 0.1 and 250 reads 2.5.
        EXPECT_EQ(shown(w, kBaseLineFieldSizeX), "100");
        EXPECT_EQ(shown(w, kBaseLineFieldSizeY), "100");
        EXPECT_EQ(shown(w, kBaseLineFieldLimitY), "0.1");
        EXPECT_EQ(shown(w, kBaseLineFieldDistanceY), "2.5");
        EXPECT_EQ(shown(w, kBaseLineMinimumLightness), "128");
        EXPECT_TRUE(byTag<QCheckBox>(&w, kBaseLineEnableXY)->isChecked());
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.windowModality(), Qt::WindowModal);

        // Typed values reach the object at once, so that the trial measures them.
        type(w, kBaseLineFieldSizeX, "150");
        type(w, kBaseLineFieldDistanceY, "-1.125");
        OBJ** edited = s.baseLineObject();
        EXPECT_EQ(wordOf(edited, bl::kSizeX), 150);
        // -1.125 mm is -112.5 hundredths, which rounds to -113 and not to -112.
        EXPECT_EQ(wordOf(edited, bl::kDistanceY), -113) << "halves away from zero";
        click(w, kBaseLineEdgeKind);
        EXPECT_EQ(wordOf(edited, bl::kFlag) & bl::kFlagEdgeKind, bl::kFlagEdgeKind);
        click(w, kBaseLineCancel);
    });
    EXPECT_EQ(code, 2);
    // The test stored no size, yet 100 remains. The record that Cancel restores is thus the one
    // with the defaults filled in, not the one from before the call.
    EXPECT_EQ(wordOf(o, bl::kSizeX), 100) << "the record as it was when the sheet opened";
    EXPECT_EQ(wordOf(o, bl::kSizeY), 100);
    EXPECT_EQ(wordOf(o, bl::kDistanceY), 250);
    EXPECT_EQ(wordOf(o, bl::kFlag), 0);
    EXPECT_EQ(wordOf(o, bl::kMinimumLightness), 128);
    EXPECT_EQ(wordOf(o, bl::kLimitY), 10);
    // The change mark is left alone by Cancel; the tests that end with OK find it at 1.
    EXPECT_EQ(upeddata, 0);
    EXPECT_FALSE(sheets().baseLineWindow()->isVisible());
}

TEST_F(PackSheetsTest, BaseLineCloseBoxCancels) {
    OBJ** o = placed(kSideA, kPack, 0);
    setWordAt(o, bl::kSizeX, 60);
    const int code = baseLine(o, [](PackJudgeSheets&, QWidget& w) {
        type(w, kBaseLineFieldSizeX, "70");
        // Closing the window must end the modal loop as well, or baseLine() would not return.
        w.close();
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(wordOf(o, bl::kSizeX), 60);
}

TEST_F(PackSheetsTest, TypedFieldsStoreTheirWords) {
    struct Case {
        int tag;
        const char* typed;
        std::size_t offset;
        SInt16 stored;
        const char* key;
    };
    // Sizes are stored as whole numbers, so 64.5 becomes 65. The other fields are stored times
    // 100: 0.125 mm is 12.5 and becomes 13, and -0.125 becomes -13.
    const Case cases[] = {
        {kBaseLineFieldSizeX, "64.5", bl::kSizeX, 65, "sizeX"},
        {kBaseLineFieldSizeY, "33", bl::kSizeY, 33, "sizeY"},
        {kBaseLineFieldDistanceX, "0.125", bl::kDistanceX, 13, "distanceX"},
        {kBaseLineFieldDistanceY, "-0.125", bl::kDistanceY, -13, "distanceY"},
        {kBaseLineFieldLimitX, "0.3", bl::kLimitX, 30, "limitX"},
        {kBaseLineFieldLimitY, "0.07", bl::kLimitY, 7, "limitY"},
        {kBaseLineFieldLengthX, "2", bl::kLengthX, 200, "lengthX"},
        {kBaseLineFieldLengthY, "1.5", bl::kLengthY, 150, "lengthY"},
    };
    OBJ** o = placed(kSideA, kPack, 0);
    const int code = baseLine(o, [&](PackJudgeSheets& s, QWidget& w) {
        for (const Case& c : cases) {
            type(w, c.tag, c.typed);
            // The word is checked right after typing and again after OK, so a later field that
            // disturbed an earlier word would be noticed.
            EXPECT_EQ(wordOf(o, c.offset), c.stored) << c.key;
            const auto it = s.baseLineContent().find(c.key);
            ASSERT_NE(it, s.baseLineContent().end()) << c.key;
            // The sheet's own content keeps the value as typed: sizeX stays 64.5 there although
            // the object holds 65.
            EXPECT_NEAR(*it->second.number(), QString::fromLatin1(c.typed).toDouble(), 1e-6) << c.key;
        }
        click(w, kBaseLineOK);
    });
    EXPECT_EQ(code, 1);
    for (const Case& c : cases) EXPECT_EQ(wordOf(o, c.offset), c.stored) << c.key << " after OK";
    EXPECT_EQ(upeddata, 1);
}

TEST_F(PackSheetsTest, TakingTheResultsRoundsToTheHundredthAndClearingZeroes) {
    OBJ** o = placed(kSideA, kPack, 0);
    // A length that differs from the result to be taken, so the overwrite can be seen.
    setWordAt(o, bl::kLengthX, 77);
    const int code = baseLine(o, [&](PackJudgeSheets& s, QWidget& w) {
        // The results as a trial leaves them.
        s.baseLineController()["resultLenX"] = plist::Value(0.456);
        s.baseLineController()["resultLenY"] = plist::Value(1.234);
        click(w, kBaseLineTakeResults);
        EXPECT_EQ(wordOf(o, bl::kLengthY), 123);
        // 0.456 mm is 45.6 hundredths, stored as 46, and 1.234 mm is 123.4, stored as 123. The
        // fields then show the rounded 0.46 and 1.23, not the raw results.
        EXPECT_EQ(wordOf(o, bl::kLengthX), 46);
        EXPECT_EQ(shown(w, kBaseLineFieldLengthY), "1.23");
        EXPECT_EQ(shown(w, kBaseLineFieldLengthX), "0.46");
        s.baseLineController()["resultLenY"] = plist::Value(-0.005);
        click(w, kBaseLineTakeResults);
        // -0.005 mm is -0.5 hundredths; rounding halves away from zero gives -1, where rounding
        // towards zero would lose the result.
        EXPECT_EQ(wordOf(o, bl::kLengthY), -1) << "halves away from zero";
        click(w, kBaseLineClearLengths);
        EXPECT_EQ(wordOf(o, bl::kLengthX), 0);
        EXPECT_EQ(wordOf(o, bl::kLengthY), 0);
        EXPECT_EQ(shown(w, kBaseLineFieldLengthY), "0");
        click(w, kBaseLineOK);
    });
    EXPECT_EQ(code, 1);
}

TEST_F(PackSheetsTest, OkSharesTheBaseLineWithItsStampOnlyAndNeverAcrossUnstampedObjects) {
    // Number 5 is a real stamp whose settings are shared. Number 0 means no stamp, so objects that
    // happen to have 0 in common must stay independent.
    for (const SInt16 number : {SInt16(5), SInt16(0)}) {
        model::resetProgramState();
        OBJ** edited = placed(kSideA, kPack, number);
        // The mates lie in the list of the same side, that of the other side and that of the
        // stamps, so sharing has to search three lists.
        OBJ** mateA = placed(kSideA, kPack, number);
        OBJ** mateB = placed(kSideB, kPack, number);
        OBJ** stamp = placed(kSideStamp, kPack, number);
        OBJ** other = placed(kSideB, kPack, 6);
        // In the second round this object has the same number as the edited one and must still
        // keep its bytes.
        OBJ** unstamped = placed(kSideA, kPack, 0);
        const std::vector<UInt8> otherBefore = baseLineBytes(other);
        const std::vector<UInt8> unstampedBefore = baseLineBytes(unstamped);
        const int code = baseLine(edited, [](PackJudgeSheets&, QWidget& w) {
            type(w, kBaseLineFieldLengthY, "1.5");
            type(w, kBaseLineFieldLimitY, "0.2");
            // A flag and the lighting are changed along with the lengths, so the comparison covers
            // the lighting byte outside the copied words too.
            click(w, kBaseLineContrastUp);
            click(w, kBaseLineUseDOAL);
            click(w, kBaseLineOK);
        });
        ASSERT_EQ(code, 1);
        EXPECT_EQ(wordOf(edited, bl::kLengthY), 150);
        EXPECT_EQ(wordOf(edited, bl::kLimitY), 20);
        EXPECT_EQ(wordOf(edited, bl::kFlag), bl::kFlagContrastUp);
        EXPECT_EQ((**edited).worldNo, ang::kLightingDOAL);
        // Taken after OK, so the mates are compared with what was really stored in the edited
        // object, including words that were not typed.
        const std::vector<UInt8> shared = baseLineBytes(edited);
        for (OBJ** mate : {mateA, mateB, stamp}) {
            if (number != 0)
                EXPECT_EQ(baseLineBytes(mate), shared) << "stamp " << number;
            else
                EXPECT_EQ(wordOf(mate, bl::kLengthY), 0) << "unstamped objects share nothing";
        }
        EXPECT_EQ(baseLineBytes(other), otherBefore);
        EXPECT_EQ(baseLineBytes(unstamped), unstampedBefore) << "stamp " << number;
        EXPECT_EQ(upeddata, 1);
    }
}

TEST_F(PackSheetsTest, TheDOALSwitchKeepsTheLightingTheAngleMenuMarksAsDOAL) {
    struct Case {
        UInt8 before;
        bool click;
        UInt8 after;
    };
    // A lighting other than 0 shows the box checked. Leaving the box alone keeps the byte, so a 1
    // stays 1; clicking a checked box gives 0 and clicking an unchecked one gives the DOAL value.
    const Case cases[] = {{0, true, ang::kLightingDOAL},
                          {ang::kLightingDOAL, false, ang::kLightingDOAL},
                          {ang::kLightingDOAL, true, 0},
                          {1, false, 1},
                          {0, false, 0}};
    for (const Case& c : cases) {
        // The objects of earlier cases stay in the list. They cannot disturb this one because
        // number 0 shares nothing.
        OBJ** o = placed(kSideA, kPack, 0);
        (**o).worldNo = c.before;
        // A start value outside the table, so the check below fails if act does not get to run.
        UInt8 during = 99;
        const int code = baseLine(o, [&](PackJudgeSheets& s, QWidget& w) {
            EXPECT_EQ(byTag<QCheckBox>(&w, kBaseLineUseDOAL)->isChecked(), c.before != 0);
            if (c.click) click(w, kBaseLineUseDOAL);
            during = (**s.baseLineObject()).worldNo;
            click(w, kBaseLineOK);
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(during, c.after) << "at once, for the trial; from " << int(c.before);
        EXPECT_EQ((**o).worldNo, c.after) << "from " << int(c.before);
    }
}

TEST_F(PackSheetsTest, ThePanelsFieldsReportThroughTheOpenSheet) {
    OBJ** o = placed(kSideA, kPack, 0);
    const int code = baseLine(o, [](PackJudgeSheets& s, QWidget& w) {
        // The call goes through current(), the way code outside the sheet reaches the open one.
        // 2.5 mm for the length field is stored as 250.
        PackJudgeSheets::current()->updateValue(2.5f, kBaseLineFieldLengthY);
        EXPECT_EQ(wordOf(s.baseLineObject(), bl::kLengthY), 250);
        // Any other tag only tries again.
        PackJudgeSheets::current()->updateValue(9.0f, 140);
        EXPECT_EQ(wordOf(s.baseLineObject(), bl::kSizeX), 100);
        click(w, kBaseLineOK);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(wordOf(o, bl::kLengthY), 250);
}

// ---- Angle area: the trimmed rectangle ----------------------------------------------------------

TEST(AngleAreaInset, TrimsAlongTheLongAndShortSidesAndJudgesTheResult) {
    // Insets are percentages of the side they trim, taken off at both ends; negative ones grow it.
    // The result is 0 when the trimmed rectangle is accepted, 1 when long and short sides have
    // swapped and -1 when it has grown too far.
    struct Case {
        Rect r;
        int insetL, insetS;
        Rect trimmed;
        int result;
    };
    // Ten percent of the 80 high side is 8 at each end, so rows 100 to 180 become 108 to 172. At
    // -20 percent the growth is 2 × 16 = 32 pixels and still accepted; at -25 it is 2 × 20 = 40
    // and refused.
    const Case cases[] = {
        // 40 wide, 80 high: the height is the long side.
        {kPack, 0, 0, kPack, 0},
        {kPack, 10, 0, Rect{108, 100, 172, 140}, 0},
        {kPack, 0, 10, Rect{100, 104, 180, 136}, 0},
        // Growing the long side by 2 × 20 pixels is too much.
        {kPack, -25, -25, Rect{80, 90, 200, 150}, -1},
        {kPack, -20, -25, Rect{84, 90, 196, 150}, 0},
        {kPack, 3, -3, Rect{102, 99, 178, 141}, 0},
        // Truncated to whole pixels: 7 % of 40 is 2.8.
        {kPack, 0, 7, Rect{100, 102, 180, 138}, 0},
        // Long and short swap: 80 - 2 × 20 = 40 high against 40 + 2 × 10 = 60 wide.
        {kPack, 25, -25, Rect{120, 90, 160, 150}, 1},
        // Square: the height counts as the long side.
        {Rect{0, 0, 100, 100}, 1, 0, Rect{1, 0, 99, 100}, 1},
        {Rect{0, 0, 100, 100}, -1, 0, Rect{-1, 0, 101, 100}, 0},
        // Wide: the width is the long side; growing by 2 × 17 = 34 pixels along it is too much.
        {Rect{0, 0, 40, 200}, 0, 0, Rect{0, 0, 40, 200}, 0},
        {Rect{0, 0, 40, 200}, -8, 0, Rect{0, -16, 40, 216}, 0},
        {Rect{0, 0, 40, 200}, -9, 0, Rect{0, -18, 40, 218}, -1},
        // Growing the short side by more than 32 pixels: 2 × 17 of 200 high.
        {Rect{0, 0, 200, 400}, 0, -9, Rect{-18, 0, 218, 400}, -1},
        {Rect{0, 0, 200, 400}, 0, -8, Rect{-16, 0, 216, 400}, 0},
    };
    for (const Case& c : cases) {
        Rect t{};
        // The trimmed rectangle is compared for refused insets too: it is filled in whatever the
        // verdict, and judging it is left to the result.
        EXPECT_EQ(checkInsetRect(c.r, c.insetL, c.insetS, &t), c.result)
            << c.r.top << "," << c.r.left << " " << c.insetL << "/" << c.insetS;
        EXPECT_EQ(t.top, c.trimmed.top) << c.insetL << "/" << c.insetS;
        EXPECT_EQ(t.left, c.trimmed.left) << c.insetL << "/" << c.insetS;
        EXPECT_EQ(t.bottom, c.trimmed.bottom) << c.insetL << "/" << c.insetS;
        EXPECT_EQ(t.right, c.trimmed.right) << c.insetL << "/" << c.insetS;
    }
}

// ---- Angle-area sheet ---------------------------------------------------------------------------

TEST_F(PackSheetsTest, StepsThatSwapTheSidesOrGrowTooFarAreUndoneAndTrimsStayWithin25) {
    // 30 wide, 40 high: shrinking the long side soon makes it the shorter.
    OBJ** o = placed(kSideA, Rect{0, 0, 40, 30}, 0);
    const int code = angleArea(o, nullptr, [](PackJudgeSheets& s, QWidget& w) {
        EXPECT_TRUE(s.angleAreaFlag());
        // Far more clicks than can succeed. A refused step is undone, so the remaining clicks must
        // leave the trim where it was.
        for (int i = 0; i < 30; ++i) stepper(w, kAngleAreaStepLong, 0);
        // 40 - 2 × trunc(40 × L / 100) falls below 30 from L = 15 on.
        EXPECT_EQ(s.insetL(), 14);
        EXPECT_EQ(s.insetRect().top, 5);
        EXPECT_EQ(s.insetRect().bottom, 35);
        EXPECT_EQ(byTag<QLabel>(&w, kAngleAreaInsetLong)->text(), "14");
        click(w, kAngleAreaResetInsets);
        EXPECT_EQ(s.insetL(), 0);
        EXPECT_EQ(s.insetRect().top, 0);
        for (int i = 0; i < 40; ++i) stepper(w, kAngleAreaStepLong, 1);
        // 25 percent of 40 is 10 at each end, 20 in total and under the 32 pixel limit, so here
        // the bound on the percentage stops the steps.
        EXPECT_EQ(s.insetL(), -25) << "bounded at -25";
        EXPECT_EQ(s.insetRect().top, -10);
        for (int i = 0; i < 40; ++i) stepper(w, kAngleAreaStepShort, 1);
        EXPECT_EQ(s.insetS(), -25);
        // 25 percent of 30 is 7.5, truncated to 7 whole pixels on each side.
        EXPECT_EQ(s.insetRect().left, -7);
        click(w, kAngleAreaCancel);
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(wordOf(o, ang::kInsetLong), 0) << "Cancel writes nothing";
    EXPECT_EQ(wordOf(o, ang::kInsetShort), 0);

    // 100 wide, 400 high: growing by more than 32 pixels along either side is refused.
    OBJ** big = placed(kSideA, Rect{0, 0, 400, 100}, 0);
    angleArea(big, nullptr, [](PackJudgeSheets& s, QWidget& w) {
        for (int i = 0; i < 30; ++i) stepper(w, kAngleAreaStepLong, 1);
        // At -4 percent each end grows by 16, 32 in total, which is just allowed.
        EXPECT_EQ(s.insetL(), -4) << "-5 % of 400 grows each end by 20";
        EXPECT_EQ(s.insetRect().top, -16);
        // The trims are cleared before the other side is tried, so that each limit is reached from
        // an untrimmed rectangle.
        click(w, kAngleAreaResetInsets);
        for (int i = 0; i < 30; ++i) stepper(w, kAngleAreaStepShort, 1);
        EXPECT_EQ(s.insetS(), -16) << "-17 % of 100 grows each side by 17";
        click(w, kAngleAreaResetInsets);
        for (int i = 0; i < 40; ++i) stepper(w, kAngleAreaStepLong, 0);
        // 25 percent of 400 takes 100 off each end. The remaining 200 is still more than the width
        // of 100, so no swap gets in the way of the bound.
        EXPECT_EQ(s.insetL(), 25) << "bounded at 25";
        EXPECT_EQ(s.insetRect().top, 100);
        click(w, kAngleAreaCancel);
    });
}

TEST_F(PackSheetsTest, OkWritesTrimsAndFilterBitsToTheStampKeepingThePendingBit) {
    for (const SInt16 number : {SInt16(3), SInt16(0)}) {
        model::resetProgramState();
        OBJ** edited = placed(kSideA, kPack, number);
        OBJ** mateB = placed(kSideB, kPack, number);
        OBJ** stamp = placed(kSideStamp, kPack, number);
        OBJ** other = placed(kSideA, kPack, 4);
        obj::set<UInt16>(edited, ang::kFilterBits, ang::kFilterGray);
        // The mate has a pending bit of its own and a filter bit the edited object lacks: the
        // first must survive the sharing, the second must be replaced.
        obj::set<UInt16>(mateB, ang::kFilterBits, UInt16(ang::kPending | ang::kFilterContrastAT));
        obj::set<UInt16>(other, ang::kFilterBits, ang::kFilterCustom);
        const int code = angleArea(edited, nullptr, [](PackJudgeSheets& s, QWidget& w) {
            EXPECT_TRUE(byTag<QCheckBox>(&w, kAngleAreaGray)->isChecked());
            // The box was checked from the stored bit, so this click clears it, while the next two
            // set bits that were off.
            byTag<QCheckBox>(&w, kAngleAreaGray)->click();
            byTag<QCheckBox>(&w, kAngleAreaCustom)->click();
            byTag<QCheckBox>(&w, kAngleAreaMoreErodeDilate)->click();
            stepper(w, kAngleAreaStepLong, 0);
            stepper(w, kAngleAreaStepLong, 0);
            stepper(w, kAngleAreaStepShort, 1);
            EXPECT_EQ(s.insetL(), 2);
            EXPECT_EQ(s.insetS(), -1);
            click(w, kAngleAreaOK);
        });
        ASSERT_EQ(code, 1);
        // The bits expected after OK: the two switched on, without the gray bit the object started
        // with.
        const UInt16 f = ang::kFilterCustom | ang::kFilterMoreErodeDilate;
        EXPECT_EQ(obj::get<UInt16>(edited, ang::kFilterBits), f);
        EXPECT_EQ(wordOf(edited, ang::kInsetLong), 2);
        EXPECT_EQ(wordOf(edited, ang::kInsetShort), -1);
        if (number != 0) {
            // The filter bits are taken over as a whole, so the contrast bit is gone, but the
            // pending bit belongs to each object and is kept.
            EXPECT_EQ(obj::get<UInt16>(mateB, ang::kFilterBits), UInt16(ang::kPending | f));
            EXPECT_EQ(wordOf(stamp, ang::kInsetLong), 2);
            EXPECT_EQ(wordOf(mateB, ang::kInsetShort), -1);
        } else {
            // Without a stamp number the mate keeps its old filter bits, the contrast bit
            // included.
            EXPECT_EQ(obj::get<UInt16>(mateB, ang::kFilterBits),
                      UInt16(ang::kPending | ang::kFilterContrastAT));
            EXPECT_EQ(wordOf(stamp, ang::kInsetLong), 0);
        }
        EXPECT_EQ(obj::get<UInt16>(other, ang::kFilterBits), ang::kFilterCustom);
        EXPECT_EQ(wordOf(other, ang::kInsetLong), 0);
        EXPECT_EQ(upeddata, 1);
    }
}

// Red pixels of the view as drawAngleInsetView leaves them.
std::vector<QPoint> redPixels(const PackJudgeSheets& s, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // A white ground leaves the frame as the source of pure red; pixels blended with the ground
    // would not match the exact colour.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        s.drawAngleInsetView(p, QRect(QPoint(0, 0), size));
    }
    std::vector<QPoint> red;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::red)) red.push_back(QPoint(x, y));
    return red;
}

TEST_F(PackSheetsTest, TheTrimmedAreaIsFramedInTheViewOnlyWithoutAnAngleChild) {
    OBJ** pack = placed(kSideA, kPack, 0);
    // Stored trims are taken up when the sheet opens, so the frame can be checked without a single
    // step.
    setWordAt(pack, ang::kInsetLong, 25);
    setWordAt(pack, ang::kInsetShort, 10);
    angleArea(pack, nullptr, [](PackJudgeSheets& s, QWidget& w) {
        // 80 high, 40 wide shown in 40 × 80: one view pixel per image pixel. Trimmed rows 20 to
        // 60, columns 4 to 36.
        const std::vector<QPoint> red = redPixels(s, QSize(40, 80));
        ASSERT_FALSE(red.empty());
        // The extremes start at the opposite ends, so the loop shrinks them to the bounding box of
        // the red pixels.
        int top = 80, left = 40, bottom = 0, right = 0;
        for (QPoint p : red) {
            top = std::min(top, p.y());
            left = std::min(left, p.x());
            bottom = std::max(bottom, p.y());
            right = std::max(right, p.x());
        }
        EXPECT_EQ(top, 20);
        EXPECT_EQ(left, 4);
        // The frame lies on the trimmed edges themselves: 80 - 20 = 60 below and 40 - 4 = 36 at
        // the right.
        EXPECT_EQ(bottom, 60);
        EXPECT_EQ(right, 36);
        click(w, kAngleAreaCancel);
    });
    EXPECT_EQ(wordOf(pack, ang::kInsetLong), 25) << "Cancel keeps the stored trims";
    EXPECT_FALSE(sheets().angleAreaFlag());
    // sheets() returns the same instance as before, so this shows that closing switched the frame
    // off, not that a fresh one had nothing to draw.
    EXPECT_TRUE(redPixels(sheets(), QSize(40, 80)).empty()) << "no frame once the sheet is closed";

    // With an angle child the child's rectangle is measured: the pack's trims go at once.
    OBJ** child = placed(kSideA, Rect{110, 110, 170, 130}, 0);
    (**child).kind = 21;
    const int code = angleArea(pack, child, [&](PackJudgeSheets& s, QWidget& w) {
        EXPECT_EQ(wordOf(pack, ang::kInsetLong), 0);
        EXPECT_EQ(wordOf(pack, ang::kInsetShort), 0);
        EXPECT_FALSE(s.angleAreaFlag());
        EXPECT_TRUE(redPixels(s, QSize(40, 80)).empty());
        EXPECT_FALSE(byTag<QWidget>(&w, kAngleAreaStepLong)->isEnabled());
        // The disabled stepper ignores clicks, so the action is called directly to show that it
        // refuses the step by itself.
        s.mAction3(kAngleAreaStepLong, 0);
        EXPECT_EQ(s.insetL(), 0) << "nothing to trim";
        click(w, kAngleAreaCancel);
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(wordOf(pack, ang::kInsetLong), 0) << "cleared before OK, and Cancel does not bring them back";
}

TEST_F(PackSheetsTest, ThePreviewShowsTheSheetsValuesAndLeavesTheObjectAsItWas) {
    OBJ** pack = placed(kSideA, kPack, 0);
    // A stored pending bit has to reach the preview along with the filter bits and be left
    // standing afterwards.
    obj::set<UInt16>(pack, ang::kFilterBits, UInt16(ang::kPending | ang::kFilterGray));
    setWordAt(pack, ang::kInsetLong, 5);
    std::vector<std::array<int, 4>> seen; // asked, bits, insetL, insetS
    // The callback reads the object while the preview runs, because that is where the sheet's
    // values must be found.
    onAngleDisplay = [&](int n) {
        seen.push_back({n, obj::get<UInt16>(pack, ang::kFilterBits), wordOf(pack, ang::kInsetLong),
                        wordOf(pack, ang::kInsetShort)});
    };
    angleArea(pack, nullptr, [](PackJudgeSheets&, QWidget& w) {
        byTag<QCheckBox>(&w, kAngleAreaContrastAT)->click();
        stepper(w, kAngleAreaStepShort, 0);
        click(w, kAngleAreaPreview);
        click(w, kAngleAreaCancel);
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0][0], 1);
    // The stored bits plus the one just switched on in the sheet, although OK has not been
    // clicked.
    EXPECT_EQ(seen[0][1], ang::kPending | ang::kFilterGray | ang::kFilterContrastAT);
    EXPECT_EQ(seen[0][2], 5);
    EXPECT_EQ(seen[0][3], 1);
    // The preview writes its values into the object for the call, so they have to be taken out
    // again; the unclicked OK would otherwise be bypassed.
    EXPECT_EQ(obj::get<UInt16>(pack, ang::kFilterBits), UInt16(ang::kPending | ang::kFilterGray));
    EXPECT_EQ(wordOf(pack, ang::kInsetLong), 5);
    EXPECT_EQ(wordOf(pack, ang::kInsetShort), 0);
}

// ---- A pack as the editor makes it ------------------------------------------------------------

using PackSheetsOnPacksTest = SheetsFixture<PackTest>;

TEST_F(PackSheetsOnPacksTest, APackWhoseChildIsAnAngleObjectMeasuresTheChildAndKeepsNoTrims) {
    struct Case {
        SInt16 childKind;
        bool trimmable;
    };
    const Case cases[] = {{kKindANGLE, false}, {kKindRECT, true}};
    for (const Case& c : cases) {
        OBJ** stamp = makeStamp("child", Rect{0, 0, 40, 60}, c.childKind);
        OBJ** pack = makePack(Rect{100, 100, 200, 320}, {{stamp, {0.0, 0.0}}});
        // Making the pack has to come before angleChildOf() is asked below for the child built
        // from the stamp.
        SymObject(pack, kSymMake, nullptr);
        // Both trims are acceptable for 220 by 100 pixels: 10 percent leaves 220 - 2 × 22 = 176
        // along the long side, and -10 percent grows the short one to 120.
        setWordAt(pack, ang::kInsetLong, 10);
        setWordAt(pack, ang::kInsetShort, -10);
        // A rectangle child gives null, so in that case the pack itself is measured and stays
        // trimmable.
        OBJ** child = angleChildOf(pack);
        EXPECT_EQ(child != nullptr, !c.trimmable) << c.childKind;
        const int code = angleArea(pack, child, [&](PackJudgeSheets& s, QWidget& w) {
            EXPECT_EQ(s.angleAreaFlag(), c.trimmable);
            EXPECT_EQ(byTag<QWidget>(&w, kAngleAreaStepShort)->isEnabled(), c.trimmable);
            EXPECT_EQ(s.insetL(), c.trimmable ? 10 : 0);
            // The view has the size of the pack, 220 wide and 100 high, so a frame is drawn
            // without scaling.
            EXPECT_EQ(redPixels(s, QSize(220, 100)).empty(), !c.trimmable);
            click(w, kAngleAreaOK);
        });
        EXPECT_EQ(code, 1);
        // OK writes back the trims the sheet holds: the stored ones for a rectangle child, and
        // zeros where the angle child had them cleared on opening.
        EXPECT_EQ(wordOf(pack, ang::kInsetLong), c.trimmable ? 10 : 0) << c.childKind;
        EXPECT_EQ(wordOf(pack, ang::kInsetShort), c.trimmable ? -10 : 0) << c.childKind;
        model::resetProgramState();
    }
}

// ---- The trial on the live frame ------------------------------------------------------------------

// A live frame of dark board with camera noise and, when tapeRow is above 0, a bright tape from
// that row down; one pixel is two board units (20 µm).
class BaseLineTrialTest : public PackSheetsTest {
protected:
    static constexpr Rect kFrame{0, 0, 400, 480};
    static constexpr long kUnitsPerPixel = 2;

    void SetUp() override {
        PackSheetsTest::SetUp();
        // Finding an object borrows its stamp's pictures; the store gives them back as it runs.
        files::registerStampReferencePictures();
        // The preferences need their cleared block before the writes that follow can store into
        // it.
        gPreH = NewHandleClear(long(kPrefersSize));
        prefs::write<UInt8>(kPrefPackOptions, kPrefPackBaseLine);
        ASSERT_EQ(NewGWorld(&frame_, 32, &kFrame, nullptr, nullptr, 0), noErr);
        // The trial reads its picture through this global, so painting frame_ changes what it
        // measures.
        gVDWorld = frame_;
        prefs::write<SInt32>(kPrefResolution, SInt32(500 / kUnitsPerPixel)); // on the zoomed picture
        numeric::imageDebugHooks().pixelToRealZoom = [](double pixels, UInt8) {
            // At two units per pixel a distance of 60 pixels becomes 120 units, or 1.2 mm.
            return pixels * kUnitsPerPixel;
        };
    }
    void TearDown() override {
        // The global is cleared before the world is disposed, so it does not point at freed pixels
        // in between.
        gVDWorld = nullptr;
        DisposeGWorld(frame_);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        PackSheetsTest::TearDown();
    }
    void paintFrame(int tapeRow) {
        // The fixed seed gives the same noise on each call, so results do not vary from run to
        // run.
        std::mt19937 noise(31);
        std::uniform_int_distribution<int> n(-8, 8);
        PixMapHandle pm = GetGWorldPixMap(frame_);
        for (int v = kFrame.top; v < kFrame.bottom; ++v)
            for (int h = kFrame.left; h < kFrame.right; ++h) {
                // With noise of up to 8 the board lies between 42 and 58 and the tape between 192
                // and 208. The two stay well apart on either side of the default lightness of 128,
                // and neither leaves the range of a byte.
                const int level = (tapeRow > 0 && v >= tapeRow ? 200 : 50) + n(noise);
                UInt8* p = pixelAddress(pm, h, v);
                p[0] = 255;
                // The three colour bytes are equal, which makes a gray pixel.
                p[1] = p[2] = p[3] = UInt8(level);
            }
    }

    GWorldPtr frame_ = nullptr;
    // These guards hold the values the globals had before the fixture; TearDown() has set the
    // globals to null by the time the guards are destroyed.
    ScopedValue<GWorldPtr> savedFrame_{gVDWorld, nullptr};
    ScopedValue<Handle> savedPrefs_{gPreH, nullptr};
    hooks::Hooks<model::DupHooks>::Scoped keepDup_;
    hooks::Hooks<numeric::ImageDebugHooks>::Scoped keepDebug_;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped keepStore_;
    hooks::Hooks<model::StampHooks>::Scoped keepStamps_;
};

TEST_F(BaseLineTrialTest, TheTrialMeasuresTheTapeAndTheTakenResultJudgesTheNextTrial) {
    struct Case {
        int tapeRow;        // 0: no tape in the frame
        double resultMm;    // what the trial shows
        SInt16 ngAfterTake; // the NG kind of the trial after taking the result
    };
    // The pack's centre row is 140; the tape 60 pixels below it is 120 board units away.
    const Case cases[] = {{200, 1.2, 0}, {0, 0.0, 22}};
    for (const Case& c : cases) {
        paintFrame(c.tapeRow);
        OBJ** pack = placed(kSideA, Rect{100, 200, 180, 280}, 0);
        // Switches the base-line check on for this object before the sheet opens.
        setWordAt(pack, bl::kEnable, 1);
        double measured = -1, taken = -1;
        SInt16 lengthTaken = -1, ngTaken = -1, ngFar = -1;
        const int code = baseLine(pack, [&](PackJudgeSheets& s, QWidget& w) {
            // The search rectangle 1.2 mm below the centre: rows 150 to 250.
            type(w, kBaseLineFieldDistanceY, "1.2");
            // Read straight after typing with no button clicked: the change of the field alone
            // runs a trial.
            measured = *s.baseLineContent().at("resultLenY").number();
            click(w, kBaseLineTakeResults);
            lengthTaken = wordOf(pack, bl::kLengthY);
            taken = *s.baseLineContent().at("lengthY").number();
            // Taking the result changes the taught length and brings a new trial. With a tape the
            // length then agrees with the measurement, so the kind is 0.
            ngTaken = (**pack).ngCode;
            // A taught length far from the tape fails the next trial.
            type(w, kBaseLineFieldLengthY, "0.5");
            ngFar = (**pack).ngCode;
            click(w, kBaseLineCancel);
        });
        EXPECT_EQ(code, 2);
        // One pixel is two units or 0.02 mm; the small extra leaves room for floating point.
        EXPECT_NEAR(measured, c.resultMm, 0.021) << "within a pixel, tape row " << c.tapeRow;
        // Rounding to a hundredth moves the value by at most half of one, 0.005 mm.
        EXPECT_NEAR(taken, measured, 0.005) << "tape row " << c.tapeRow;
        EXPECT_EQ(lengthTaken, SInt16(std::lround(measured * 100))) << "tape row " << c.tapeRow;
        EXPECT_EQ(ngTaken, c.ngAfterTake) << "tape row " << c.tapeRow;
        EXPECT_EQ(ngFar, 22) << "tape row " << c.tapeRow;
        // The trials wrote their verdict and result into the object itself, so Cancel has to take
        // those back together with the typed settings.
        EXPECT_EQ((**pack).ngCode, 0) << "Cancel gives the record back";
        EXPECT_EQ(wordOf(pack, bl::kLengthY), 0);
        EXPECT_EQ(wordOf(pack, bl::kResultY), 0);
    }
}

} // namespace
} // namespace q7n::test
