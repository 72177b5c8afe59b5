// The duplicate panels as the Edit and Cell menus open them through the program model's copy
// commands, on a side with one or two taught parts in the active cell: the order and places of
// the copies, their symbols and ids, left-out cells on the map, the settings stored with the
// program (read back within their ranges however a file holds them), and the array's preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checks/matching/adjust_pos.h"
#include "editor/tools/panels/dup_panels.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/duplicate.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/sys_config.h"
#include "platform/geometry/units.h"
#include "platform/toolbox/sound.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Drives the duplicate panels through the program's own copy commands. SetUp saves the stored
// settings and registers the panels; a test then places one or two parts, presets the settings or
// types them, and runs the command. The command blocks until its window closes, so the test's
// clicks are queued beforehand and run inside it. Afterwards the side's object list, the stored
// settings and the beep count are compared. Settings, hooks and scale are shared program state,
// which is why the fixture saves them.
class DupPanelsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        gSide = kSideA;
        registerDupPanels();
        // The beep only raises a counter, so a test can tell a corrected entry from an accepted
        // one. The function holds this fixture's address and must not stay installed once the
        // fixture is gone.
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
    }
    void TearDown() override {
        // The tests write straight into the shared array; without this their counts and pitches
        // would stay in it.
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
        StoreTest::TearDown();
    }

    // A part taught in the active cell at its stage position, with its symbol.
    OBJ** part(SInt32 x, SInt32 y, const char* symbol, SInt16 kind = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{100, 100, 140, 160};
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).flags |= kObjFlagActiveCell;
        // A recognisable non-zero id: a copy that simply took over the source's bytes would fail
        // the comparison with sixteen zeros in the first test.
        std::memset((**o).objId, 0x5A, sizeof((**o).objId));
        if (symbol) setObjSymbol(o, symbol, 0);
        return o;
    }
    // In list order, which the tests rely on: the sources come first, then the copies in the order
    // they were made.
    static std::vector<OBJ**> sideList() {
        std::vector<OBJ**> v;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) v.push_back(o);
        return v;
    }
    static std::string symbolOf(OBJ** o) {
        char s[256] = {};
        getObjSymbol(o, s);
        return s;
    }
    // Selecting the old text first makes the keys replace it instead of adding to it. A missing
    // field ends only this helper, not the test that called it.
    static void type(QWidget* panel, int tag, const QString& text) {
        auto* f = byTag<QLineEdit>(panel, tag);
        ASSERT_NE(f, nullptr) << "field " << tag;
        f->selectAll();
        QTest::keyClicks(f, text);
    }
    static void press(QWidget* panel, int tag) {
        auto* b = byTag<QPushButton>(panel, tag);
        ASSERT_NE(b, nullptr) << "button " << tag;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Opens the cell panel as the Cell menu does and acts inside its modal run.
    short runCell(OBJ** forObject, const std::function<void(DupCell&)>& step) {
        // The step has to be queued before dupCell, which returns only when the window has closed.
        // Until the panel is visible the step answers false and is tried again.
        auto owner = std::make_unique<QObject>();
        whenReady(owner.get(), [&] {
            DupCell* panel = DupCell::shared();
            if (!panel || !panel->isVisible()) return false;
            step(*panel);
            // Cancels if the step left the window open; otherwise the modal run would never end.
            if (panel->isVisible()) press(panel, 2);
            return true;
        });
        return dupCell(forObject);
    }
    // The centre of a grid cell on the panel's map.
    static QPoint cellCentre(const DupCell& panel, long column, long row) {
        // Uses the panel's settings of this moment and the same layout function as the copy map,
        // so a point taken before a count or pitch changes may lie in another cell afterwards.
        // Columns and rows count from 0, and (0, 0) is the source.
        const DupCellSettings& s = panel.settings();
        const Rect map{0, 0, short(panel.mapView()->height()), short(panel.mapView()->width())};
        Rect r{};
        getDupMapRect(&r, &map, s.xnum, s.ynum, column, row, s.xpich, s.ypich);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    std::array<SInt32, kMyConfigWords> savedConfig{};
    int beeps = 0;
    // Members are built before SetUp runs, so both hook guards exist before the panels and the
    // counting beep are installed.
    hooks::Hooks<model::DupHooks>::Scoped dupRestore;
    hooks::Hooks<SoundHooks>::Scoped soundRestore;
    // Fixes the unit of the typed pitches: in millimetres a typed 10 is stored as 1000 and a typed
    // 5 as 500.
    ScopedValue<SInt16> mm{gScaleType, SInt16(kScaleMillimetre)};
};

TEST_F(DupPanelsTest, CopiesGoCellByCellWithNumberedSymbolsAndNoIdOfTheirOwnYet) {
    OBJ** r1 = part(100000, 50000, "R1");
    OBJ** longName = part(120000, 50000, "ABCDEFGHIJKLM");
    EXPECT_EQ(runCell(nullptr,
                      [&](DupCell& p) {
                          // The counts are the cells added beyond the source: 2 and 1 give a grid
                          // of 3 columns by 2 rows.
                          type(&p, 3, "2");
                          type(&p, 4, "1");
                          type(&p, 5, "10");
                          type(&p, 6, "5");
                          press(&p, 1);
                      }),
              1);
    const std::vector<OBJ**> all = sideList();
    // Each source fills the 3 × 2 grid less its own cell, 5 copies; two sources and 10 copies make
    // 12.
    ASSERT_EQ(all.size(), 12u);
    struct Expected {
        SInt32 dx, dy;
        const char* suffix;
    };
    // Columns run fastest, then rows. The suffix counts from 1, so column 1, row 0 is (2.1) and
    // the source's own place (1.1) does not occur.
    const Expected cells[] = {{1000, 0, "(2.1)"},
                              {2000, 0, "(3.1)"},
                              {0, 500, "(1.2)"},
                              {1000, 500, "(2.2)"},
                              {2000, 500, "(3.2)"}};
    for (std::size_t k = 0; k < 5; ++k) {
        OBJ** copy = all[2 + k];
        SCOPED_TRACE(k);
        EXPECT_EQ((**copy).moveX, (**r1).moveX + cells[k].dx);
        EXPECT_EQ((**copy).moveY, (**r1).moveY + cells[k].dy);
        EXPECT_EQ(symbolOf(copy), std::string("R1") + cells[k].suffix);
        EXPECT_EQ((**copy).flags & kObjFlagActiveCell, 0u);
        const UInt8 none[16] = {};
        EXPECT_EQ(std::memcmp((**copy).objId, none, sizeof none), 0) << "a copy takes over the id";
    }
    // The second source's copies follow the first's; a long symbol is cut to 15 characters.
    EXPECT_EQ((**all[7]).moveX, (**longName).moveX + 1000);
    EXPECT_EQ(symbolOf(all[7]), "ABCDEFGHIJKLM(2");
    for (OBJ** o : all) EXPECT_LE(symbolOf(o).size(), 15u);
    // The settings travel with the program.
    EXPECT_EQ(myConfig[kConfigDupXNum], 2);
    EXPECT_EQ(myConfig[kConfigDupYNum], 1);
    EXPECT_EQ(myConfig[kConfigDupXPitch], 1000);
    EXPECT_EQ(myConfig[kConfigDupYPitch], 500);
    // The snapping distance was not typed here; 50 is what the panel stores by default.
    EXPECT_EQ(myConfig[kConfigDupSamePitch], 50);
}

TEST_F(DupPanelsTest, CellsToggledOnTheMapAreLeftOutUntilACountChanges) {
    part(100000, 50000, "C1");
    myConfig[kConfigDupXNum] = 3;
    myConfig[kConfigDupYNum] = 0;
    myConfig[kConfigDupXPitch] = 1000;
    runCell(nullptr, [&](DupCell& p) {
        DupMapView* map = p.mapView();
        // The source cell takes no toggle; cell 2 is toggled on and off again by two clicks.
        QTest::mouseClick(map, Qt::LeftButton, {}, cellCentre(p, 0, 0));
        // -1 means that no cell was taken by the click.
        EXPECT_EQ(map->xyPoint, -1);
        QTest::mouseClick(map, Qt::LeftButton, {}, cellCentre(p, 2, 0));
        QTest::mouseClick(map, Qt::LeftButton, {}, cellCentre(p, 2, 0));
        QTest::mouseClick(map, Qt::LeftButton, {}, cellCentre(p, 1, 0));
        EXPECT_FALSE(dupMapCellUsed(p.mapImage(), p.settings(), 1, 0));
        EXPECT_TRUE(dupMapCellUsed(p.mapImage(), p.settings(), 2, 0));
        press(&p, 1);
    });
    // Cell 1 was switched off and cell 2 went off and on again, so the source at 100000 is
    // followed only by the copies at 2 × 1000 and 3 × 1000.
    std::vector<SInt32> xs;
    for (OBJ** o : sideList()) xs.push_back((**o).moveX);
    EXPECT_EQ(xs, (std::vector<SInt32>{100000, 102000, 103000}));

    // Editing the X count clears every toggle.
    runCell(nullptr, [&](DupCell& p) {
        // One click is enough to leave cell 1 out, although the run before ended with it left out:
        // each opening starts with a map of used cells.
        QTest::mouseClick(p.mapView(), Qt::LeftButton, {}, cellCentre(p, 1, 0));
        EXPECT_FALSE(dupMapCellUsed(p.mapImage(), p.settings(), 1, 0));
        type(&p, 3, "2");
        EXPECT_TRUE(dupMapCellUsed(p.mapImage(), p.settings(), 1, 0));
    });
}

TEST_F(DupPanelsTest, ADragTogglesEachCellItEntersOnce) {
    part(100000, 50000, "C1");
    myConfig[kConfigDupXNum] = 3;
    myConfig[kConfigDupXPitch] = 1000;
    runCell(nullptr, [&](DupCell& p) {
        DupMapView* map = p.mapView();
        // The press already toggles cell 3. The first move stays in that cell, and a second toggle
        // there would switch it on again and fail the check at the end.
        QTest::mousePress(map, Qt::LeftButton, {}, cellCentre(p, 3, 0));
        // Moves inside one cell toggle nothing more.
        for (long c : {3L, 2L, 2L, 1L}) {
            // Built by hand so that the event carries the held left button; as a move it names no
            // button of its own.
            QMouseEvent move(QEvent::MouseMove, cellCentre(p, c, 0), map->mapToGlobal(cellCentre(p, c, 0)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(map, &move);
        }
        QTest::mouseRelease(map, Qt::LeftButton, {}, cellCentre(p, 1, 0));
        for (long c = 1; c <= 3; ++c) EXPECT_FALSE(dupMapCellUsed(p.mapImage(), p.settings(), c, 0)) << c;
    });
}

// A program file may hold any value in the settings' entries: they are read within their ranges,
// and the left-out map is never indexed beyond its 40 × 40 cells.
TEST_F(DupPanelsTest, StoredSettingsAreReadWithinTheirRanges) {
    struct Case {
        SInt32 stored[5];
        long xnum, ynum, xpich, ypich, samePich;
    };
    // The counts are held within 0 to 39 and the pitches within ±35000 in X and ±25000 in Y. The
    // snapping distance is not cut to the nearest limit: 22 and 251 both become 50, while 25 and
    // 250 are kept.
    const Case cases[] = {
        {{500, 500, 99999, -99999, 22}, 39, 39, 35000, -25000, 50},
        {{-7, 3, -40000, 30000, 251}, 0, 3, -35000, 25000, 50},
        {{12, 39, 1500, -800, 25}, 12, 39, 1500, -800, 25},
        {{0, 0, 0, 0, 250}, 0, 0, 0, 0, 250},
    };
    for (const Case& c : cases) {
        // Relies on the five settings lying next to each other, in the order X count, Y count, X
        // pitch, Y pitch, snapping distance.
        for (int k = 0; k < 5; ++k) myConfig[kConfigDupXNum + std::size_t(k)] = c.stored[k];
        const DupCellSettings s = readDupCellSettings();
        SCOPED_TRACE(c.stored[0]);
        EXPECT_EQ(s.xnum, c.xnum);
        EXPECT_EQ(s.ynum, c.ynum);
        EXPECT_EQ(s.xpich, c.xpich);
        EXPECT_EQ(s.ypich, c.ypich);
        EXPECT_EQ(s.samePich, c.samePich);
    }
}

TEST_F(DupPanelsTest, ACellOfFiveHundredColumnsCopiesAtMostFortyByForty) {
    part(100000, 50000, nullptr);
    myConfig[kConfigDupXNum] = 500;
    myConfig[kConfigDupYNum] = 500;
    myConfig[kConfigDupXPitch] = 100;
    myConfig[kConfigDupYPitch] = 100;
    runCell(nullptr, [&](DupCell& p) {
        EXPECT_EQ(byTag<QLineEdit>(&p, 3)->text(), "39");
        // The last cell of the largest map: leaving it out reaches the far corner of the 40 × 40
        // cells.
        QTest::mouseClick(p.mapView(), Qt::LeftButton, {}, cellCentre(p, 39, 39));
        press(&p, 1);
    });
    // 1600 places less the one left out; the source is one of the 1599.
    EXPECT_EQ(sideList().size(), std::size_t(40 * 40 - 1));
    EXPECT_EQ(myConfig[kConfigDupXNum], 39);
}

TEST_F(DupPanelsTest, SnappingDistanceAndMissingPitch) {
    struct Case {
        const char* xnum;
        const char* xpitch;
        const char* same;
        std::size_t objects; // on the side afterwards
        int beeps;
        SInt32 storedSame; // entry 21 afterwards (-1 not written)
    };
    // A distance of 10 is raised to 20 and one of 300 lowered to 250, each with one beep; 60
    // passes silently.
    const Case cases[] = {
        {"1", "10", "10", 2, 1, 20},
        {"1", "10", "300", 2, 1, 250},
        {"1", "10", "60", 2, 0, 60},
        {"2", "0", "50", 1, 0, -1}, // a count without a pitch copies nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.same);
        model::resetProgramState();
        // A value the panel does not store, so finding it afterwards proves that nothing was
        // written.
        myConfig[kConfigDupSamePitch] = -1;
        beeps = 0;
        part(100000, 50000, "U1");
        // Messages add up over the cases, so only the growth during this run is compared.
        const std::size_t messages = presenter.messages.size();
        runCell(nullptr, [&](DupCell& p) {
            type(&p, 3, c.xnum);
            type(&p, 5, c.xpitch);
            type(&p, 8, c.same);
            press(&p, 1);
        });
        EXPECT_EQ(sideList().size(), c.objects);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(myConfig[kConfigDupSamePitch], c.storedSame);
        // The refused case shows exactly one message and the others none.
        EXPECT_EQ(presenter.messages.size() - messages, c.storedSame < 0 ? 1u : 0u);
    }
}

TEST_F(DupPanelsTest, ACellAidCopyMeasuresWhereTheCopyStands) {
    OBJ** aid = part(100000, 50000, nullptr, kKindCELLA);
    UniObj** att = newUniversalHandleTypes(aid, kCellAid2TypeUniversal);
    ASSERT_NE(att, nullptr);
    // The list starts with the aid's own stage position, so a shift made for the copy can be read
    // from it.
    AdjustPosList** list = newAdjustPosListPtr((**aid).rect, 24, (**aid).moveX, (**aid).moveY);
    ASSERT_NE(list, nullptr);
    const UInt32 id = HandleToId(reinterpret_cast<Handle>(list));
    // The attachment holds the list by a 4-byte id, not by pointer; it is copied as bytes to its
    // offset in the record.
    std::memcpy(reinterpret_cast<UInt8*>(*att) + uni::kCellAidList, &id, 4);
    myConfig[kConfigDupXNum] = 1;
    myConfig[kConfigDupXPitch] = 2500;
    runCell(nullptr, [&](DupCell& p) { press(&p, 1); });
    const std::vector<OBJ**> all = sideList();
    ASSERT_EQ(all.size(), 2u);
    auto listPoint = [](OBJ** o) {
        UniObj** a = getUniversalHandle(o, kCellAid2TypeUniversal);
        UInt32 listId = 0;
        std::memcpy(&listId, reinterpret_cast<const UInt8*>(*a) + uni::kCellAidList, 4);
        AdjustPosList** l = obj::fromId<AdjustPosList>(listId);
        return std::pair{adjust::fieldOf<SInt32>(l, adjust::kListMovePoint),
                         adjust::fieldOf<SInt32>(l, adjust::kListMovePoint + 4)};
    };
    // The copy's point moves by the pitch, 100000 + 2500, while the source's stays. Both can hold
    // only if the copy has a list of its own.
    EXPECT_EQ(listPoint(all[1]), std::pair(SInt32(102500), SInt32(50000)));
    EXPECT_EQ(listPoint(all[0]), std::pair(SInt32(100000), SInt32(50000))) << "the source's list moved";
}

TEST_F(DupPanelsTest, TheArrayPreviewLeavesTheBoardAsItWasAndCancelCopiesNothing) {
    OBJ** o = part(100000, 50000, "A1");
    (**o).flags |= kObjFlagSelected;
    int frames = 0;
    // Replaces the drawing by a count, so this has to come after SetUp has registered the panels.
    model::dupHooks().previewFrame = [&](WindowPtr, OBJ**, Rect) { ++frames; };
    auto owner = std::make_unique<QObject>();
    whenReady(owner.get(), [&] {
        DupArrayObj* panel = DupArrayObj::shared();
        if (!panel || !panel->isVisible()) return false;
        type(panel, 3, "3");
        type(panel, 4, "1");
        // Without this check the even count below would also pass if no frame had ever been drawn.
        EXPECT_GT(frames, 0);
        press(panel, 2);
        return true;
    });
    // The answer is 1 although Cancel was pressed, so the list below has to show that nothing was
    // copied.
    EXPECT_EQ(dupArrayObj(nullptr), 1);
    // Every frame drawn in XOR was drawn a second time: none is left on the board view.
    EXPECT_EQ(frames % 2, 0);
    EXPECT_EQ(sideList().size(), 1u);
}

} // namespace
} // namespace q7n::test
