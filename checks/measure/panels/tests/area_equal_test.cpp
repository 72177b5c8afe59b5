// The area-range table, headless and driven by its controls: the groups the exponent makes over
// every area object of the program, the group shown on the board view, what OK copies (and what
// Cancel, the close box and the limits switch keep), an exponent changed without Apply, the one
// panel at a time, and the objects that cannot be compared.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "checks/measure/area_rendering.h"
#include "checks/measure/panels/area_equal.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using measure::AreaEqual;
using measure::AreaEqualRow;

SolPasteParam& areaParam(OBJ** o) {
    return reinterpret_cast<AreaTypeUni*>(*getUniversalHandle(o, SolPasteTypeUniversal))->param;
}

// The parameters an area editor leaves in a new area object.
void teachDefaults(OBJ** o) {
    SolPasteParam& p = areaParam(o);
    p.baseColor16 = 0x4210;
    p.baseColor32 = 0x808080;
    p.sense = 0;
    p.levelShift = 3;
    p.outside = 200;
    p.inside = -200;
    p.version = 0x0202;
    p.set.large = 40;
    p.set.small = -36;
    p.set.posDiffX = 20;
    p.set.posDiffY = 20;
    p.set.shapeDiff = 50;
    (**o).worldNo = 1;
    (**o).gainSet = 0;
}

// What the operator tuned on the object being edited.
void tune(OBJ** o) {
    SolPasteParam& p = areaParam(o);
    p.baseColor16 = 0x1234;
    p.baseColor32 = 0xABCDEF;
    p.sense = -3;
    p.levelShift = 7;
    p.version = 0x5122;
    p.outside = 150;
    p.inside = -120;
    p.set.large = 77;
    p.set.small = -55;
    p.set.posDiffX = 31;
    p.set.posDiffY = 32;
    p.set.shapeDiff = 65;
    (**o).worldNo = 3;
    (**o).gainSet = 4;
}

// Everything the table may copy, in one comparable value.
struct Copied {
    SInt16 baseColor16;
    SInt32 baseColor32, sense, levelShift;
    UInt16 version;
    UInt8 worldNo;
    SInt16 gainSet;
    SInt32 outside, inside, large, small;
    SInt16 posDiffX, posDiffY, shapeDiff;
    SInt32 dots;
    SInt16 subDots;
    bool operator==(const Copied&) const = default;
};
Copied copiedOf(OBJ** o) {
    const SolPasteParam& p = areaParam(o);
    return Copied{p.baseColor16,  p.baseColor32,   p.sense,    p.levelShift, p.version,   (**o).worldNo,
                  (**o).gainSet,  p.outside,       p.inside,   p.set.large,  p.set.small, p.set.posDiffX,
                  p.set.posDiffY, p.set.shapeDiff, p.set.dots, p.set.subDots};
}

class AreaEqualTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts_.push_back(panel.informative.empty() ? panel.message : panel.informative);
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // An area object taught with dots pixels of which subDots are cut by reject rectangles.
    static OBJ** area(long side, SInt32 dots, SInt16 subDots = 0) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindSOLD;
        (**o).rect = Rect{10, 10, 40, 40};
        EXPECT_NE(newUniversalHandleTypes(o, SolPasteTypeUniversal), nullptr);
        teachDefaults(o);
        areaParam(o).set.dots = dots;
        areaParam(o).set.subDots = subDots;
        return o;
    }
    // A pack on the side whose one child is an area object of dots pixels.
    static OBJ** packedArea(long side, SInt32 dots) {
        OBJ** pack = nullptr;
        {
            SideScope scope(side);
            pack = newObj();
            (**pack).kind = kKindPACK;
        }
        OBJ** child = newDefaultObj(long(kObjBaseSize));
        (**child).kind = kKindSOLD;
        EXPECT_NE(newUniversalHandleTypes(child, SolPasteTypeUniversal), nullptr);
        teachDefaults(child);
        areaParam(child).set.dots = dots;
        Handle h = NewHandleClear(pack::recordSize(1));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = SymbolObjTypeUniversal;
        addUniversalHandleTypes(pack, u);
        SymbolObjUni** rec = pack::record(pack);
        EXPECT_NE(rec, nullptr);
        pack::setCount(rec, 1);
        pack::setInstance(rec, 0, child);
        return child;
    }

    // Opens the table on the object; act runs inside its modal run and ends it.
    static int runOn(OBJ** obj, std::function<void(AreaEqual&)> act) {
        QObject owner;
        whenReady(&owner, [act = std::move(act)] {
            AreaEqual* p = AreaEqual::getSharedController();
            if (!p || !p->window() || !p->window()->isVisible()) return false;
            act(*p);
            return true;
        });
        return Open_AreaEqual_Win(obj);
    }
    static void press(AreaEqual& p, SInt32 tag) {
        auto* b = byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void setExponent(AreaEqual& p, double exponent) {
        auto* box = byTag<QDoubleSpinBox>(p.window(), measure::kAreaEqualExponent);
        ASSERT_NE(box, nullptr);
        box->setValue(exponent);
    }

    std::vector<std::string> alerts_;
    hooks::Hooks<ui::AlertHooks>::Scoped savedAlerts_;
    ScopedValue<short> savedChanges_{upeddata, short(0)};
};

std::string describe(const std::vector<AreaEqualRow>& rows) {
    std::string s;
    for (const AreaEqualRow& r : rows)
        s += "[" + r.reage + " | " + std::to_string(r.num) + " | " + std::to_string(r.index) + "]";
    return s;
}

// The rows as the table view shows them, in the form of describe.
std::string describeView(const QTableWidget& view) {
    std::string s;
    for (int r = 0; r < view.rowCount(); ++r) {
        s += "[";
        for (int col = 0; col < view.columnCount(); ++col) {
            const QTableWidgetItem* item = view.item(r, col);
            s += (col ? " | " : "") + (item ? item->text().toStdString() : std::string("?"));
        }
        s += "]";
    }
    return s;
}

// ---- Size values and groups --------------------------------------------------------------------

TEST(AreaEqualSizes, SizeValuesAreTruncatedPowersThatNeverLeaveTheRange) {
    struct Case {
        SInt32 pixels;
        float exponent;
        std::optional<SInt32> size;
    };
    const Case cases[] = {
        {100, 1.0f, 100},
        {100, 0.5f, 10},
        {120, 0.5f, 10}, // 10.95 truncated
        {99, 0.5f, 9},   // 9.95 truncated
        {1000, 1.5f, 31622},
        {0, 1.0f, 0},
        {-5, 1.0f, -5},
        {-5, 0.5f, std::nullopt},                   // no real root: no size at all
        {2'000'000'000, 3.0f, 2'147'483'647},       // held to the 32-bit range
        {-2'000'000'000, 3.0f, -2'147'483'647 - 1}, // the same below
    };
    for (const Case& c : cases)
        EXPECT_EQ(measure::areaSizeValue(c.pixels, c.exponent), c.size) << c.pixels << " ^ " << c.exponent;
}

// The headless panel: the table the opening builds with the default exponent 1, then the one Apply
// builds with the exponent set; the row of the opening object (the first count) is selected.
TEST_F(AreaEqualTest, TheExponentDecidesTheGroups) {
    struct Case {
        const char* name;
        double exponent;
        std::vector<std::pair<SInt32, SInt16>> objects; // taught and cut pixels; the first opens
        std::string rows;
        int selected;
    };
    const Case cases[] = {
        {"exponent 1, 100 100 101",
         1.0,
         {{130, 30}, {100, 0}, {101, 0}},
         "[100 - 100 | 2 | 100][101 - 101 | 1 | 101]",
         0},
        {"exponent 0.5, 100 and 120", 0.5, {{100, 0}, {120, 0}}, "[100 - 120 | 2 | 10]", 0},
        {"exponent 0.5, neighbours apart",
         0.5,
         {{120, 0}, {100, 0}, {99, 0}, {121, 0}},
         "[99 - 99 | 1 | 9][100 - 120 | 2 | 10][121 - 121 | 1 | 11]",
         1},
        {"exponent 2, the own group in the middle",
         2.0,
         {{11, 1}, {9, 0}, {10, 0}, {12, 0}},
         "[9 - 9 | 1 | 81][10 - 10 | 2 | 100][12 - 12 | 1 | 144]",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        std::vector<OBJ**> objects;
        for (auto [dots, cut] : c.objects) objects.push_back(area(kSideA, dots, cut));
        std::string atOpening, applied;
        std::string shown;
        int selected = -2;
        EXPECT_EQ(runOn(objects.front(),
                        [&](AreaEqual& p) {
                            atOpening = describe(p.rows());
                            setExponent(p, c.exponent);
                            press(p, measure::kAreaEqualApply);
                            applied = describe(p.rows());
                            selected = p.tableView()->selectedRow();
                            shown = describeView(*p.tableView());
                            press(p, measure::kAreaEqualCancel);
                        }),
                  0);
        EXPECT_EQ(applied, c.rows);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(shown, c.rows) << "the view shows the rows";
        if (c.exponent == 1.0) {
            EXPECT_EQ(atOpening, c.rows);
        }
    }
}

// Sides A and B, the stamps and pack children all take part; objects of other kinds, area objects
// without a record and area objects without any pixels do not; the current side stays.
TEST_F(AreaEqualTest, TheTableHoldsEveryAreaObjectOfTheProgram) {
    OBJ** opening = area(kSideA, 100);
    OBJ** onB = area(kSideB, 100);
    OBJ** stamp = area(kSideStamp, 100);
    OBJ** child = packedArea(kSideB, 100);
    OBJ** rectangle = area(kSideA, 100);
    (**rectangle).kind = 0;
    OBJ** noRecord = area(kSideA, 100);
    disposeUniversalType(noRecord, SolPasteTypeUniversal);
    area(kSideB, 0); // no taught pixels and no mask
    ScopedValue<long> side(gSide, kSideB);
    std::vector<OBJ**> members;
    std::string rows;
    runOn(opening, [&](AreaEqual& p) {
        rows = describe(p.rows());
        for (const auto& e : p.table()) members.push_back(e.obj);
        press(p, measure::kAreaEqualCancel);
    });
    EXPECT_EQ(rows, "[100 - 100 | 4 | 100]");
    std::sort(members.begin(), members.end());
    std::vector<OBJ**> expected{opening, onB, stamp, child};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(members, expected);
    EXPECT_EQ(gSide, kSideB);
}

// ---- What OK copies ----------------------------------------------------------------------------

TEST_F(AreaEqualTest, OkCopiesToTheGroupAndNothingElseDoes) {
    enum class End { OK, Cancel, CloseBox };
    struct Case {
        const char* name;
        End end;
        SInt32 fullSame;
        int result;
        bool copies;
    };
    const Case cases[] = {
        {"OK with the limits", End::OK, 1, 1, true},
        {"OK without the limits", End::OK, 0, 1, true},
        {"Cancel", End::Cancel, 1, 0, false},
        {"close box", End::CloseBox, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        upeddata = 0;
        OBJ** opening = area(kSideA, 100);
        OBJ** member = area(kSideB, 110, 10);
        OBJ** other = area(kSideA, 101);
        tune(opening);
        (**opening).refCon = c.fullSame;
        const Copied openingBefore = copiedOf(opening), memberBefore = copiedOf(member),
                     otherBefore = copiedOf(other);
        const int result = runOn(opening, [&](AreaEqual& p) {
            EXPECT_EQ(p.fullSame, c.fullSame);
            if (c.end == End::CloseBox)
                p.window()->close();
            else
                press(p, c.end == End::OK ? measure::kAreaEqualOK : measure::kAreaEqualCancel);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(copiedOf(opening), openingBefore);
        EXPECT_EQ(copiedOf(other), otherBefore) << "another group keeps everything";
        Copied expected = memberBefore;
        if (c.copies) {
            expected.baseColor16 = openingBefore.baseColor16;
            expected.baseColor32 = openingBefore.baseColor32;
            expected.sense = openingBefore.sense;
            expected.levelShift = openingBefore.levelShift;
            expected.version = openingBefore.version;
            expected.worldNo = openingBefore.worldNo;
            expected.gainSet = openingBefore.gainSet;
        }
        if (c.copies && c.fullSame) {
            expected.outside = openingBefore.outside;
            expected.inside = openingBefore.inside;
            expected.large = openingBefore.large;
            expected.small = openingBefore.small;
            expected.posDiffX = openingBefore.posDiffX;
            expected.posDiffY = openingBefore.posDiffY;
            expected.shapeDiff = openingBefore.shapeDiff;
        }
        EXPECT_EQ(copiedOf(member), expected);
        EXPECT_EQ(upeddata, c.copies ? 1 : 0) << "the copies are unsaved changes";
        EXPECT_EQ(AreaEqual::getSharedController(), nullptr);
    }
}

// The operator changed the exponent and pressed OK without Apply: the group is the one the
// exponent on the panel makes (100 and 120 under 0.5), not the objects whose size under the old
// exponent happens to equal the new own size (10 pixels under exponent 1).
TEST_F(AreaEqualTest, OkJudgesTheGroupUnderTheExponentShown) {
    OBJ** opening = area(kSideA, 100);
    OBJ** alike = area(kSideA, 120);
    OBJ** tiny = area(kSideA, 10);
    tune(opening);
    const Copied tinyBefore = copiedOf(tiny);
    std::string rows;
    EXPECT_EQ(runOn(opening,
                    [&](AreaEqual& p) {
                        setExponent(p, 0.5);
                        rows = describe(p.rows());
                        press(p, measure::kAreaEqualOK);
                    }),
              1);
    EXPECT_EQ(rows, "[10 - 10 | 1 | 10][100 - 100 | 1 | 100][120 - 120 | 1 | 120]") << "no Apply yet";
    EXPECT_EQ(areaParam(alike).sense, areaParam(opening).sense);
    EXPECT_EQ(copiedOf(tiny), tinyBefore);
}

// An opening object whose every taught pixel is cut shows an empty table and copies nothing, not
// even to other objects without measured pixels.
TEST_F(AreaEqualTest, AnObjectWithEveryPixelCutCopiesNothing) {
    OBJ** opening = area(kSideA, 50, 50);
    OBJ** alsoCut = area(kSideA, 60, 60);
    OBJ** normal = area(kSideA, 100);
    tune(opening);
    const Copied cutBefore = copiedOf(alsoCut), normalBefore = copiedOf(normal);
    std::size_t rows = 99;
    int shown = -1;
    EXPECT_EQ(runOn(opening,
                    [&](AreaEqual& p) {
                        rows = p.rows().size();
                        shown = p.tableView()->rowCount();
                        press(p, measure::kAreaEqualOK);
                    }),
              1);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(copiedOf(alsoCut), cutBefore);
    EXPECT_EQ(copiedOf(normal), normalBefore);
    EXPECT_EQ(upeddata, 0);
}

// ---- Openings ----------------------------------------------------------------------------------

TEST_F(AreaEqualTest, OnePanelAtATime) {
    OBJ** first = area(kSideA, 100);
    OBJ** second = area(kSideA, 100);
    tune(first);
    int nested = -1;
    EXPECT_EQ(runOn(first,
                    [&](AreaEqual& p) {
                        nested = Open_AreaEqual_Win(second);
                        EXPECT_EQ(AreaEqual::getSharedController(), &p) << "no second controller";
                        press(p, measure::kAreaEqualCancel);
                    }),
              0);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(areaParam(second).set.dots, 100);
    // Once the first has closed, the next opening runs.
    EXPECT_EQ(runOn(second, [](AreaEqual& p) { press(p, measure::kAreaEqualOK); }), 1);
}

TEST_F(AreaEqualTest, ObjectsThatCannotBeComparedOpenNothing) {
    OBJ** noPixels = area(kSideA, 0);
    OBJ** noRecord = area(kSideA, 100);
    disposeUniversalType(noRecord, SolPasteTypeUniversal);
    struct Case {
        const char* name;
        OBJ** obj;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"no object", nullptr, {}},
        {"no area record", noRecord, {}},
        {"no taught pixels and no mask", noPixels, {measure::kAreaEqualZeroAreaError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts_.clear();
        bool opened = false;
        QObject owner;
        whenReady(&owner, [&] {
            AreaEqual* p = AreaEqual::getSharedController();
            if (!p || !p->window()->isVisible()) return false;
            opened = true;
            press(*p, measure::kAreaEqualCancel);
            return true;
        });
        EXPECT_EQ(Open_AreaEqual_Win(c.obj), 0);
        EXPECT_FALSE(opened);
        EXPECT_EQ(alerts_, c.alerts);
    }
    EXPECT_EQ(areaParam(noPixels).set.dots, 0);
}

// ---- The view ----------------------------------------------------------------------------------

// The mouse selects nothing in the table: the opening object's group stays the selected row.
TEST_F(AreaEqualTest, TheTableOnlyShows) {
    OBJ** opening = area(kSideA, 100);
    area(kSideA, 200);
    area(kSideA, 300);
    int before = -1, after = -1;
    runOn(opening, [&](AreaEqual& p) {
        measure::AreaEqualTableView* view = p.tableView();
        before = view->selectedRow();
        const QRect row2 = view->visualRect(view->model()->index(2, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row2.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row2.center());
        QTest::keyClick(view, Qt::Key_Down);
        after = view->selectedRow();
        press(p, measure::kAreaEqualCancel);
    });
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 0);
}

// While the table is built, one refresh of the board view shows the members of the opening
// object's group in the shown field as finished and the others there as unfinished; objects of
// other fields are not touched, and every mark is back afterwards.
class AreaEqualBoardTest : public AreaEqualTest {
protected:
    static constexpr Rect kBoard{0, 0, 300, 400};
    static constexpr Rect kTv{20, 20, 260, 340};

    void SetUp() override {
        AreaEqualTest::SetUp();
        ASSERT_EQ(NewGWorld(&mainPort_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&board_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&picture_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        gMainWin = ui::newWindow(Rect{100, 100, 400, 500});
        qd::gMainWindowPort = qd::MainWindowPort{gMainWin, mainPort_};
        ::tvRect = kTv;
        gWorld = gVDWorld = board_;
        testPic = picture_;
    }
    void TearDown() override {
        DisposeAreaMeasureWorlds();
        testPic = nullptr;
        gWorld = gVDWorld = nullptr;
        ui::disposeWindow(gMainWin);
        gMainWin = nullptr;
        DisposeGWorld(mainPort_);
        DisposeGWorld(board_);
        DisposeGWorld(picture_);
        AreaEqualTest::TearDown();
    }

    GWorldPtr mainPort_ = nullptr;
    GWorldPtr board_ = nullptr;
    GWorldPtr picture_ = nullptr;
    ScopedValue<WindowRef> savedMain_{gMainWin, nullptr};
    ScopedValue<GWorldPtr> savedWorld_{gWorld, nullptr};
    ScopedValue<GWorldPtr> savedFrame_{gVDWorld, nullptr};
    ScopedValue<GWorldPtr> savedTestPic_{testPic, nullptr};
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindowHooks_;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> savedWindowHooksPort_{q7n::qd::gMainWindowPort,
                                                                          q7n::qd::gMainWindowPort};
    q7n::test::ScopedValue<Rect> savedControls_{::tvRect, ::tvRect};
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped savedOverlays_;
};

TEST_F(AreaEqualBoardTest, TheGroupIsShownForOneRefresh) {
    OBJ** opening = area(kSideA, 100);
    OBJ** member = area(kSideA, 100);
    OBJ** elsewhere = area(kSideA, 100);
    OBJ** other = area(kSideA, 101);
    const std::vector<OBJ**> all{opening, member, elsewhere, other};
    for (OBJ** o : all) (**o).inspected = 2;
    for (OBJ** o : {opening, member, other}) (**o).flags |= kObjFlagInShownField;
    std::vector<std::vector<int>> drawn;
    hooks::Hooks<camera::LiveOverlayHooks>::get().frameInBoard = [&](short) {
        std::vector<int> marks;
        for (OBJ** o : all) marks.push_back((**o).inspected);
        drawn.push_back(marks);
    };
    runOn(opening, [&](AreaEqual& p) { press(p, measure::kAreaEqualCancel); });
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), (std::vector<int>{1, 1, 2, 0}));
    for (OBJ** o : all) EXPECT_EQ((**o).inspected, 2);
}

// An object taught with no pixel count lends its mask's pixel count to the table for as long as the
// panel runs (other such objects are counted by their masks too) and has its 0 back afterwards.
TEST_F(AreaEqualBoardTest, AnUntaughtObjectLendsItsMaskCount) {
    const auto masked = [](Rect r) {
        OBJ** o = area(kSideA, 0);
        RgnHandle mask = NewRgn();
        RectRgn(mask, &r);
        (**o).maskRgn = obj::toId(mask);
        return o;
    };
    OBJ** opening = masked(Rect{12, 12, 22, 22});    // 10 x 10
    OBJ** alsoMasked = masked(Rect{50, 60, 55, 80}); // 5 x 20
    OBJ** taught = area(kSideB, 100);
    tune(opening);
    SInt32 lent = -1;
    std::string rows;
    EXPECT_EQ(runOn(opening,
                    [&](AreaEqual& p) {
                        lent = areaParam(opening).set.dots;
                        rows = describe(p.rows());
                        press(p, measure::kAreaEqualOK);
                    }),
              1);
    EXPECT_EQ(lent, 100);
    EXPECT_EQ(rows, "[100 - 100 | 3 | 100]");
    EXPECT_EQ(areaParam(opening).set.dots, 0);
    EXPECT_EQ(areaParam(alsoMasked).set.dots, 0);
    EXPECT_EQ(areaParam(alsoMasked).sense, areaParam(opening).sense);
    EXPECT_EQ(areaParam(taught).sense, areaParam(opening).sense);
}

} // namespace
} // namespace q7n::test
