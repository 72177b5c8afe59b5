// The NC import of a real board on the simulated machine, the position edit window driven offscreen:
// the footprint positions of KiCad's double-sided StickHub demonstration board (test data folder of
// the teaching), rewritten into the 11-column table the import reads, one file per side. The top
// side becomes one NC object per footprint with its reference, value and footprint name at move
// points as far apart as the footprints are; the bottom side, read on side B with one horizontal
// flip, comes out mirrored in X; a save and a load keep every object.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/stamp_paste.h"
#include "files/file_hooks.h"
#include "files/program_load.h"
#include "files/program_save.h"
#include "files/program_state.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/markers/marker_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/input_state.h"
#include "sim/board_profiles.h"
#include "sim/origin_sim.h"
#include "sim/stage_sim.h"
#include "teach/nc_data.h"
#include "teach/nc_import.h"
#include "teach/nc_pos_edit.h"
#include "teach/panels/nc_auto_stamp_window.h"
#include "teach/panels/nc_join_window.h"
#include "teach/panels/nc_pos_edit_window.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// One footprint of the position table.
struct Footprint {
    std::string ref, val, package;
    double x = 0, y = 0, rot = 0;
    bool top = true;
};

// A table of the test data folder of the teaching.
std::filesystem::path dataTable(const std::string& relative) {
    const char* source = std::getenv("Q7N_SOURCE_DIR");
    std::string here = source ? std::string(source) + "/teach/panels/tests/x" : std::string(__FILE__);
    here = here.substr(0, here.rfind('/'));
    return std::filesystem::path(here) / "../../tests/data" / relative;
}

// The cells of one line of the export, whose quoted values may hold commas.
std::vector<std::string> csvCells(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

std::vector<Footprint> readFootprints(const std::filesystem::path& table) {
    std::vector<Footprint> out;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // Ref,Val,Package,PosX,PosY,Rot,Side
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = csvCells(line);
        if (cells.size() != 7) continue;
        Footprint f;
        f.ref = cells[0];
        f.val = cells[1];
        f.package = cells[2];
        f.x = std::stod(cells[3]);
        f.y = std::stod(cells[4]);
        f.rot = std::stod(cells[5]);
        f.top = cells[6] == "top";
        out.push_back(f);
    }
    return out;
}

// How a table's text fields are quoted: only where a value holds the separator, as a minimal
// writer does, or every one, as KiCad's export and many spreadsheets do.
enum class Quoting { needed, allText };

// The rows of one side in the import's table layout: X, Y, angle, stamp number, symbol, name,
// body width, body height, package, block, pin.
std::string tableOf(const std::vector<Footprint>& side, const std::string& eol = "\r\n",
                    Quoting quoting = Quoting::needed) {
    auto text = [&](const std::string& v) {
        return quoting == Quoting::allText || v.find(',') != std::string::npos ? "\"" + v + "\"" : v;
    };
    std::ostringstream out;
    for (const Footprint& f : side) {
        char x[32], y[32], rot[32];
        std::snprintf(x, sizeof x, "%.4f", f.x);
        std::snprintf(y, sizeof y, "%.4f", f.y);
        std::snprintf(rot, sizeof rot, "%.4f", f.rot);
        out << x << ',' << y << ',' << rot << ",0," << text(f.ref) << ',' << text(f.val) << ",,,"
            << text(f.package) << ",1,0" << eol;
    }
    return out.str();
}

// The package as the record keeps it: at most 31 bytes.
std::string recordPackage(const std::string& p) {
    return p.substr(0, 31);
}

struct MadeObject {
    std::string symbol, name, package;
    LongPoint move;
    UInt32 flags = 0;
    SInt32 sequence = 0;
};

std::vector<MadeObject> objectsOf(long side) {
    std::vector<MadeObject> out;
    SideScope scope(side);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        MadeObject m;
        char text[256] = {};
        getObjSymbol(o, text);
        m.symbol = text;
        std::memset(text, 0, sizeof text);
        getObjName(o, text);
        m.name = text;
        std::memset(text, 0, sizeof text);
        getPackageNameFromObject(o, text, sizeof text);
        m.package = text;
        m.move = LongPoint{(**o).moveX, (**o).moveY};
        m.flags = (**o).flags;
        m.sequence = obj::get<SInt32>(o, kObjNCSequence);
        out.push_back(m);
    }
    return out;
}

class NCImportBoardTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        // Plenty of free memory, as the store tests give it.
        constexpr std::int64_t kBudget = std::int64_t(1) << 42, kFree = std::int64_t(1) << 40;
        q7n::memory::setBudget(kBudget);
        q7n::memory::setMemorySource([] {
            return std::optional<q7n::memory::ProcessMemory>(
                q7n::memory::ProcessMemory{std::uint64_t(kBudget - kFree), std::uint64_t(kBudget - kFree)});
        });
        model::resetProgramState();
        files::resetProgramState();
        resetMarkerTable();
        GetMainDevice();
        ensureApplication();
        input::inputState().reset();
        registerTeachPanels();
        std::filesystem::create_directories(root.path() / "programs");

        // The machine: a 198 board whose stage has returned to its origin, a 640 x 480 live view.
        start("MMCB-198");
        const Rect tv{0, 0, 480, 640};
        liveView.set(tv);
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        origin = std::make_unique<sim::SimOrigin>(*board);
        origin->attachStage(stage.get(), sim::StagePoint{45000, 0});
        gContType = getControlerType();
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefResolution, 400); // 2.5 board units (25 um) a camera pixel
        gVelkoraInlineType = 0;
        needGotoOrigin = 1;
        ASSERT_EQ(gotoOrigin(false), 1);

        footprints = readFootprints(dataTable("stickhub/StickHub-all-pos.csv"));
        for (const Footprint& f : footprints) (f.top ? top : bottom).push_back(f);
        // The file dialog answers with the side's table.
        hooks::Hooks<files::PanelFileHooks>::get().selectFile = [this](FSSpec* chosen, short) {
            return fm::makeSpec(chosenFile, chosen) == noErr;
        };
        // The join window the import opens: what onJoin does, once per opening (Cancel unless a
        // test says otherwise).
        joinOwner = std::make_unique<QObject>();
        whenReady(joinOwner.get(), [this] {
            VuzoNCJoin* join = VuzoNCJoin::getSharedController();
            if (!join->running()) {
                joinHandled = false;
            } else if (!joinHandled) {
                joinHandled = true;
                ++joinOpenings;
                onJoin(*join);
            }
            return false;
        });
    }
    void TearDown() override {
        owner.reset();
        joinOwner.reset();
        input::inputState().reset();
        for (long s = 0; s < 3; ++s) {
            SideScope scope(s);
            clearObjHiSpeed();
        }
        files::resetProgramState();
        model::resetProgramState();
        origin.reset();
        stage.reset();
        q7n::memory::setMemorySource(nullptr);
        q7n::memory::setBudget(0);
        SimulatedBoardTest::TearDown();
    }

    std::filesystem::path writeTable(const std::string& name, const std::vector<Footprint>& side) {
        return writeText(name, tableOf(side));
    }
    std::filesystem::path writeText(const std::string& name, const std::string& text) {
        const auto path = root.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs the steps one after the other from inside the position edit window's modal run.
    void script(std::vector<std::function<void(NCPosEdit&)>> steps) {
        owner = std::make_unique<QObject>();
        auto next = std::make_shared<std::size_t>(0);
        whenReady(owner.get(), [next, steps = std::move(steps)] {
            NCPosEdit* edit = NCPosEdit::current();
            if (!edit || !edit->running()) return false;
            if (*next < steps.size()) steps[(*next)++](*edit);
            return *next >= steps.size();
        });
    }
    static void press(NCPosEdit& edit, int tag) {
        auto* button = qobject_cast<QPushButton*>(edit.control(tag));
        ASSERT_NE(button, nullptr) << tag;
        ASSERT_TRUE(button->isEnabled()) << tag;
        button->click();
    }
    // Clicks the mark of the record with the symbol.
    static void clickPart(NCPosEdit& edit, const std::string& symbol) {
        NCPosModel& model = edit.view()->model();
        model.layout(NSMakeRect(0, 0, float(edit.view()->width()), float(edit.view()->height())));
        for (long i = 0; i < ncRecordCount(model.records); ++i) {
            const NCFormat& r = *ncRecord(model.records, i);
            if (symbol != r.symbol) continue;
            const NSPoint centre{float(r.viewBox[kNCBoxX]) + float(r.viewBox[kNCBoxWidth]) / 2,
                                 float(r.viewBox[kNCBoxY]) + float(r.viewBox[kNCBoxHeight]) / 2};
            ASSERT_EQ(model.search(centre), i) << symbol << " is the first mark under its centre";
            QTest::mouseClick(edit.view(), Qt::LeftButton, Qt::NoModifier, edit.view()->widgetPoint(centre));
            return;
        }
        FAIL() << "no record " << symbol;
    }
    // Imports the table of one side: the part clicked, the stage moved onto it, then origin and OK;
    // flips: horizontal flips made first.
    short importSide(const std::filesystem::path& table, const Footprint& part, LongPoint onBoard,
                     int flips) {
        chosenFile = table;
        script({[=](NCPosEdit& edit) {
                    for (int i = 0; i < flips; ++i) press(edit, 3);
                    clickPart(edit, part.ref);
                    EXPECT_EQ(edit.symbolField()->text().toStdString(), part.ref);
                    EXPECT_EQ(edit.nameField()->text().toStdString(), part.val);
                },
                [=](NCPosEdit& edit) {
                    EXPECT_FALSE(edit.control(1)->isEnabled()) << "OK waits for the origin";
                    ASSERT_TRUE(Aptp(onBoard.h, onBoard.v));
                    press(edit, 9);
                    EXPECT_TRUE(edit.control(1)->isEnabled());
                    EXPECT_FALSE(edit.control(9)->isEnabled());
                    press(edit, 1);
                }});
        return importNCData(nullptr, false);
    }

    // The objects against the footprints: one each, named after them, their move points as far
    // apart as the footprints (X mirrored when mirrored), within the controller's 5 units and the
    // truncations of the millimetre reading and of the corner mapping.
    void expectObjects(long side, const std::vector<Footprint>& fps, const Footprint& part, bool mirrored) {
        const std::vector<MadeObject> made = objectsOf(side);
        ASSERT_EQ(made.size(), fps.size());
        std::map<std::string, const MadeObject*> byRef;
        for (const MadeObject& m : made) byRef[m.symbol] = &m;
        ASSERT_EQ(byRef.size(), fps.size()) << "one object per footprint";
        const MadeObject* placed = byRef[part.ref];
        ASSERT_NE(placed, nullptr);
        std::vector<int> sequences;
        for (std::size_t i = 0; i < fps.size(); ++i) {
            const Footprint& f = fps[i];
            const MadeObject* m = byRef[f.ref];
            ASSERT_NE(m, nullptr) << f.ref;
            EXPECT_EQ(m->flags & kObjFlagNCObject, kObjFlagNCObject) << f.ref;
            EXPECT_EQ(m->name, f.val) << f.ref;
            EXPECT_EQ(m->package, recordPackage(f.package)) << f.ref;
            EXPECT_EQ(m->sequence, SInt32(i) + 1) << f.ref << ": its row of the file";
            const double dx = (mirrored ? 1 : -1) * (f.x - part.x) * 100, dy = (f.y - part.y) * 100;
            EXPECT_NEAR(m->move.h - placed->move.h, dx, 7) << f.ref;
            EXPECT_NEAR(m->move.v - placed->move.v, dy, 7) << f.ref;
            sequences.push_back(m->sequence);
        }
        // The side is in NC sequence order.
        for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i].sequence, SInt32(i) + 1);
    }

    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimOrigin> origin;
    std::vector<Footprint> footprints, top, bottom;
    std::filesystem::path chosenFile;
    std::unique_ptr<QObject> owner;
    std::unique_ptr<QObject> joinOwner;
    bool joinHandled = false;
    int joinOpenings = 0;
    std::function<void(VuzoNCJoin&)> onJoin = [](VuzoNCJoin& join) { join.dialogAction(2); };
    ScopedLiveView liveView;
    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    TeachPanelsScope teachPanels;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped titleScope;
};

TEST_F(NCImportBoardTest, StickHubTopAndBottomImportedSavedAndLoaded) {
    ASSERT_EQ(top.size(), 37u);
    ASSERT_EQ(bottom.size(), 57u);
    std::string title;
    hooks::Hooks<files::MainWindowFileHooks>::get().setNSWindowTitle = [&](std::string_view t, long) {
        title = t;
    };

    // Top side: the first footprint placed on the board at (25000, 18000).
    const Footprint& topPart = top.front();
    {
        SideScope side(kSideA);
        importSide(writeTable("StickHub-top.csv", top), topPart, LongPoint{25000, 18000}, 0);
    }
    EXPECT_EQ(title, "StickHub-top.csv");
    expectObjects(kSideA, top, topPart, false);
    EXPECT_EQ(gNC_step90, 1) << "the top side's angles are all multiples of 90";
    {
        const std::vector<MadeObject> made = objectsOf(kSideA);
        for (const MadeObject& m : made)
            if (m.symbol == topPart.ref) {
                EXPECT_NEAR(m.move.h, 25000, 5);
                EXPECT_NEAR(m.move.v, 18000, 5);
            }
    }

    // Bottom side on side B, mirrored by one horizontal flip; its 45-degree parts are rounded.
    const Footprint& bottomPart = bottom.back();
    {
        SideScope side(kSideB);
        importSide(writeTable("StickHub-bottom.csv", bottom), bottomPart, LongPoint{22000, 16000}, 1);
    }
    expectObjects(kSideB, bottom, bottomPart, true);
    EXPECT_EQ(objectsOf(kSideA).size(), top.size()) << "side A kept its objects";

    // Saved and loaded, the program holds the same objects.
    const std::vector<MadeObject> beforeA = objectsOf(kSideA), beforeB = objectsOf(kSideB);
    FSSpec spec{};
    ASSERT_EQ(fm::makeSpec(root.path() / "programs" / "stickhub", &spec), fnfErr);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    for (long s = 0; s < 3; ++s) {
        SideScope scope(s);
        clearObjHiSpeed();
    }
    ASSERT_TRUE(objectsOf(kSideA).empty());
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    for (auto [side, before] : {std::pair{kSideA, &beforeA}, std::pair{kSideB, &beforeB}}) {
        const std::vector<MadeObject> after = objectsOf(side);
        ASSERT_EQ(after.size(), before->size()) << side;
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].symbol, (*before)[i].symbol);
            EXPECT_EQ(after[i].name, (*before)[i].name);
            EXPECT_EQ(after[i].package, (*before)[i].package);
            EXPECT_EQ(after[i].move.h, (*before)[i].move.h);
            EXPECT_EQ(after[i].move.v, (*before)[i].move.v);
            EXPECT_EQ(after[i].flags & kObjFlagNCObject, kObjFlagNCObject);
            EXPECT_EQ(after[i].sequence, (*before)[i].sequence);
        }
    }
}

TEST_F(NCImportBoardTest, TheStickHubPartListWithoutSizesMakesASquareStampPerValueAsItIsRead) {
    // The part list of the other maker's layout: five columns, the value, and empty body sizes.
    std::string list;
    for (const Footprint& f : top) {
        char line[256];
        std::snprintf(line, sizeof line, "%.4f,%.4f,%.4f,0,%s,%s,,\r\n", f.x, f.y, f.rot, f.ref.c_str(),
                      f.val.c_str());
        list += line;
    }
    chosenFile = writeText("StickHub-parts.csv", list);
    prefs::write<UInt8>(kPrefSeparatedFlags, kPrefCreateSquareStampsBit);
    gJointSameNameStamp = 0;
    bool rulesAsked = false;
    auto rulesOwner = std::make_unique<QObject>();
    whenReady(rulesOwner.get(), [&] {
        NCAutoStamp* rules = NCAutoStamp::getSharedController();
        if (!rules->running()) return false;
        rulesAsked = true;
        qobject_cast<QPushButton*>(rules->control(1))->click();
        return true;
    });
    unsigned char name[256] = {};
    Handle text = getNCFile(name);
    ASSERT_NE(text, nullptr);
    DisposeHandle(text);
    EXPECT_TRUE(rulesAsked);
    for (const Footprint& f : top) {
        std::string value = f.val;
        std::replace(value.begin(), value.end(), '\\', '_');
        OBJ** stamp = findStampName(value.c_str());
        ASSERT_NE(stamp, nullptr) << value;
        EXPECT_EQ((**stamp).rect.right, (**stamp).rect.bottom) << value << ": a square of the default size";
    }
    EXPECT_EQ(gJointSameNameStamp, 1) << "the join is told to take the stamps of the parts' names";
}

TEST_F(NCImportBoardTest, ArrowWithControlAndOptionStepsSixtyFourPixelsAndCancelImportsNothing) {
    chosenFile = writeTable("StickHub-top.csv", top);
    const long pixel = long(boardview::pixelToRealZoom(1.0) * 64);
    ASSERT_EQ(pixel, 160) << "2.5 board units a pixel";
    LongPoint before{}, afterLeft{}, afterUp{};
    script({[&](NCPosEdit& edit) {
                before = getRealPos();
                QTest::keyClick(edit.view(), Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
                afterLeft = getRealPos();
                QTest::keyClick(edit.view(), Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
                afterUp = getRealPos();
            },
            [&](NCPosEdit& edit) { press(edit, 2); }});
    SideScope side(kSideA);
    EXPECT_EQ(importNCData(nullptr, false), 0);
    EXPECT_EQ(afterLeft.h - before.h, pixel) << "left moves +X";
    EXPECT_EQ(afterLeft.v, before.v);
    EXPECT_EQ(afterUp.v - afterLeft.v, pixel) << "up moves +Y";
    EXPECT_TRUE(objectsOf(kSideA).empty()) << "cancelled: nothing made";
    EXPECT_EQ(one_opend, 0);
}

TEST_F(NCImportBoardTest, CornersAndTheCentreAreTaughtByArrowsAfterADoubleClickAndClearedByClear) {
    chosenFile = writeTable("StickHub-top.csv", top);
    const Footprint& part = top.front();
    const long step = NCPosModel::arrowStep(kNCControl); // 8 pixels: 20 units
    int corner = -1;
    float movedBy = 0;
    bool clearedCorner = false, centreTaught = false, clearedCentre = false;
    SInt32 centreDiff = 0;
    // The record whose corner (or the centre) the stage is in: found through the map's own regions.
    auto recordIn = [](NCPosModel& model, bool centre, int notCorner) {
        for (long i = 0; i < ncRecordCount(model.records); ++i) {
            const NCFormat& r = *ncRecord(model.records, i);
            const int c = model.WhichCorner(r.x, r.y);
            if (centre ? isCenter != 0
                       : (isCenter == 0 && c != notCorner && c != (notCorner + 1) % 4 &&
                          c != (notCorner + 3) % 4))
                return std::string(r.symbol);
        }
        return std::string();
    };
    auto doubleClick = [](NCPosEdit& edit, const std::string& symbol) {
        NCPosModel& model = edit.view()->model();
        for (long i = 0; i < ncRecordCount(model.records); ++i) {
            const NCFormat& r = *ncRecord(model.records, i);
            if (symbol != r.symbol) continue;
            const NSPoint centre{float(r.viewBox[kNCBoxX]) + float(r.viewBox[kNCBoxWidth]) / 2,
                                 float(r.viewBox[kNCBoxY]) + float(r.viewBox[kNCBoxHeight]) / 2};
            QTest::mouseDClick(edit.view(), Qt::LeftButton, Qt::NoModifier, edit.view()->widgetPoint(centre));
        }
    };
    script({[&](NCPosEdit& edit) {
                clickPart(edit, part.ref);
                ASSERT_TRUE(Aptp(25000, 18000));
                press(edit, 9);
            },
            [&](NCPosEdit& edit) {
                NCPosModel& model = edit.view()->model();
                ASSERT_TRUE(model.pointCorner.has_value());
                const std::string far = recordIn(model, false, model.key_part);
                ASSERT_FALSE(far.empty()) << "a part in the corner across from the origin";
                doubleClick(edit, far);
                const LongPoint before = getRealPos();
                QTest::keyClick(edit.view(), Qt::Key_Left, Qt::ControlModifier);
                EXPECT_EQ(getRealPos().h - before.h, step);
                for (int c = 0; c < 4; ++c)
                    if ((*model.pointCorner)[c].flag) corner = c;
                ASSERT_GE(corner, 0) << "the far corner was taught";
                const NCPointCorner& k = (*model.pointCorner)[corner];
                movedBy = k.movedPointX - k.originPointX;
                QTest::keyClick(edit.view(), Qt::Key_Clear);
                clearedCorner =
                    !(*model.pointCorner)[corner].flag &&
                    (*model.pointCorner)[corner].movedPointX == (*model.pointCorner)[corner].originPointX;
                // The centre: a part in the middle region, moved onto with the arrows.
                const std::string middle = recordIn(model, true, -1);
                ASSERT_FALSE(middle.empty()) << "a part in the centre region";
                doubleClick(edit, middle);
                const LongPoint at = getRealPos();
                QTest::keyClick(edit.view(), Qt::Key_Up, Qt::ControlModifier);
                centreTaught = gHasCenter == 1;
                centreDiff = gCenterDiff[1];
                EXPECT_EQ(getRealPos().v - at.v, step);
                QTest::keyClick(edit.view(), Qt::Key_Clear);
                clearedCentre = gHasCenter == 0 && gCenterDiff[0] == 0 && gCenterDiff[1] == 0;
                press(edit, 2);
            }});
    SideScope side(kSideA);
    EXPECT_EQ(importNCData(nullptr, false), 0) << "cancelled";
    EXPECT_NEAR(movedBy, float(step), 5)
        << "the corner moved by the stage's move, within the controller's 5 units";
    EXPECT_TRUE(clearedCorner);
    EXPECT_TRUE(centreTaught);
    EXPECT_NEAR(centreDiff, step, 5);
    EXPECT_TRUE(clearedCentre);
    EXPECT_EQ(one_opend, 0);
}

// A second real board, whose values hold decimal commas: its top side written as a minimal writer
// does (CR LF, quotes only around a value with a comma) and as KiCad's export and Linux spreadsheets
// do (LF, every text quoted) imports to the same objects, one per footprint with its whole value.
TEST_F(NCImportBoardTest, TheVideoBoardWithLFAndQuotesImportsAsItsCRLFForm) {
    std::vector<Footprint> video;
    for (const Footprint& f : readFootprints(dataTable("video/video-all-pos.csv")))
        if (f.top) video.push_back(f);
    ASSERT_EQ(video.size(), 86u);
    const auto withComma = std::count_if(
        video.begin(), video.end(), [](const Footprint& f) { return f.val.find(',') != std::string::npos; });
    ASSERT_GT(withComma, 0) << "values with a decimal comma";
    const Footprint& part = video.front();
    std::vector<MadeObject> forms[2];
    const std::pair<std::string, Quoting> kForms[] = {{"\r\n", Quoting::needed}, {"\n", Quoting::allText}};
    for (int i = 0; i < 2; ++i) {
        {
            SideScope side(kSideA);
            const auto table = writeText("video-top.csv", tableOf(video, kForms[i].first, kForms[i].second));
            EXPECT_EQ(importSide(table, part, LongPoint{25000, 18000}, 0), 1) << "answered as imported";
        }
        expectObjects(kSideA, video, part, false);
        forms[i] = objectsOf(kSideA);
        SideScope side(kSideA);
        clearObjHiSpeed();
    }
    ASSERT_EQ(forms[0].size(), forms[1].size());
    for (std::size_t i = 0; i < forms[0].size(); ++i) {
        EXPECT_EQ(forms[1][i].symbol, forms[0][i].symbol);
        EXPECT_EQ(forms[1][i].name, forms[0][i].name);
        EXPECT_EQ(forms[1][i].package, forms[0][i].package);
        EXPECT_EQ(forms[1][i].move.h, forms[0][i].move.h);
        EXPECT_EQ(forms[1][i].move.v, forms[0][i].move.v);
        EXPECT_EQ(forms[1][i].sequence, forms[0][i].sequence);
    }
}

// An LED display panel of 100,000 LEDs (400 columns 1 mm apart, 250 rows 1.5 mm apart, every
// other row turned half round) is imported through the position window as a small board is: one
// NC object per LED where its row puts it. Making the objects must not walk the side's list for
// each one (walking it, this panel took over a minute); half a minute leaves a busy machine a wide
// margin over the few seconds the import takes.
TEST_F(NCImportBoardTest, AHundredThousandPartPanelImportsThroughTheWindowInLinearTime) {
    constexpr int kColumns = 400, kRows = 250;
    std::vector<Footprint> leds;
    leds.reserve(std::size_t(kColumns) * kRows);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            Footprint f;
            f.ref = "D" + std::to_string(leds.size() + 1);
            f.val = "LED red";
            f.package = "LED_0603_1608Metric";
            f.x = 20 + column * 1.0;
            f.y = -(20 + row * 1.5);
            f.rot = row % 2 ? 180 : 0;
            leds.push_back(f);
        }
    const auto table = writeTable("led-panel.csv", leds);
    const auto start = std::chrono::steady_clock::now();
    {
        SideScope side(kSideA);
        // D1, the panel's corner, put where the whole panel lies within the stage's travel.
        EXPECT_EQ(importSide(table, leds.front(), LongPoint{42000, 38000}, 0), 1);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(30));
    expectObjects(kSideA, leds, leds.front(), false);
}

// The top side imported, the join window driven as the operator does: two stamps of the library
// are named after two values of the board, the same-name button joins them, OK. The footprints of
// those values become objects of their stamps at their move points; every other footprint stays an
// NC object with the stamp number it was imported with.
TEST_F(NCImportBoardTest, TheJoinWindowReplacesTheFootprintsOfJoinedValues) {
    boardview::registerStampPaste();
    const std::vector<std::string> joinedValues = {"TVS", "0.1uF 100V"};
    std::map<std::string, SInt16> stampOf;
    SInt16 number = 0;
    for (const std::string& value : joinedValues) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = ++number;
        (**s).rect = Rect{0, 0, 20, 40};
        Handle h = NewHandleClear(long(value.size()) + 1);
        std::memcpy(*h, value.c_str(), value.size() + 1);
        (**s).dataHandle = HandleToId(h);
        stampOf[value] = number;
    }
    std::size_t joinedFootprints = 0;
    for (const Footprint& f : top)
        if (stampOf.count(f.val)) ++joinedFootprints;
    ASSERT_GT(joinedFootprints, 2u) << "values shared by several footprints";

    RecordingPresenter answers;
    answers.answer = 1; // OK to the blank rows, Ok to arranging the others
    std::vector<std::string> rowNames;
    onJoin = [&](VuzoNCJoin& join) {
        for (const NCJoinRow& r : join.rows()) rowNames.push_back(r.ncName2);
        auto* same = qobject_cast<QPushButton*>(join.control(3));
        ASSERT_NE(same, nullptr);
        same->click();
        for (const NCJoinRow& r : join.rows())
            EXPECT_EQ(r.stamp, stampOf.count(r.ncName2) ? r.ncName2 : "") << r.ncName2;
        qobject_cast<QPushButton*>(join.control(1))->click();
    };
    SideScope side(kSideA);
    importSide(writeTable("StickHub-top.csv", top), top.front(), LongPoint{25000, 18000}, 0);
    EXPECT_EQ(joinOpenings, 1);
    EXPECT_NE(std::find(rowNames.begin(), rowNames.end(), "TVS"), rowNames.end());

    std::map<std::string, int> pasted;
    std::size_t ncLeft = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        char value[64] = {};
        getObjName(o, value);
        if ((**o).flags & kObjFlagNCObject) {
            ++ncLeft;
            EXPECT_EQ(stampOf.count(value), 0u) << value;
            EXPECT_EQ((**o).stampNo, 0) << value << ": the number it was imported with";
        } else {
            ASSERT_EQ(stampOf.count(value), 1u) << value;
            EXPECT_EQ((**o).stampNo, stampOf[value]);
            ++pasted[value];
        }
        EXPECT_EQ((**o).ngCode, 0);
    }
    EXPECT_EQ(ncLeft + joinedFootprints, top.size());
    std::size_t made = 0;
    for (const auto& [value, n] : pasted) made += std::size_t(n);
    EXPECT_EQ(made, joinedFootprints);
    EXPECT_EQ(getNewShapeNoMax(), 3) << "the stamps are as they were";
}

} // namespace
} // namespace q7n::test
