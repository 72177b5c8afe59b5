// The IC lead editor's body adjust tab over a small path editor and a lead editor stand-in: the
// reference image list, the comparison of the trap's area with the selected image, the lighting
// question, the tab switching and the controls by tag. The object's image is a checkerboard in the
// camera world; the path operations of the layer above are small fakes that take a trap's "rect"
// as its place in the image (y upward).
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/chip/panels/ic_body_adjust.h"
#include "checks/chip/panels/tests/fake_path_editor.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/panels/tm_utility.h"

namespace ic_body_adjust_test {
namespace {

using namespace q7n;
using namespace q7n::chip;
using q7n::chip::test::FakePathEditor;

// The lead editor as the tab sees it.
class FakeHost : public BodyAdjustHost {
public:
    ui::PathEditor* pathEditor() override { return editor; }
    OBJ** editedObject() override { return obj; }
    vImage_Buffer* masterImage() override { return master; }
    IC_Check_Param* editorRecord() override { return &record; }
    int& lockTab() override { return lock; }
    int& bestMatchIndex() override { return best; }
    int& flipBodyDisplay() override { return flip; }
    int shownTab() const override { return shown; }
    void selectTab(int tab) override {
        selected.push_back(tab);
        shown = tab;
    }
    void runTest(IC_Check_Param* r) override {
        ++tests;
        testedRecord = r;
    }

    ui::PathEditor* editor = nullptr;
    OBJ** obj = nullptr;
    vImage_Buffer* master = nullptr;
    IC_Check_Param record{};
    int lock = 0, best = -1, flip = 0, shown = kLeadTab, tests = 0;
    IC_Check_Param* testedRecord = nullptr;
    std::vector<int> selected;
};

constexpr int kObjTop = 20, kObjLeft = 30, kObjW = 80, kObjH = 60;
// The trap's place in the object's image (y upward): rows 26 to 49, columns 10 to 41.
constexpr double kTrapX = 10, kTrapY = 10, kTrapW = 32, kTrapH = 24;
constexpr int kTrapTopRow = kObjH - int(kTrapY + kTrapH);

plist::Value rectValue(double x, double y, double w, double h) {
    return plist::Geometry{plist::Geometry::Kind::Rect, x, y, w, h};
}
plist::Value pointValue(double x, double y) {
    return plist::Geometry{plist::Geometry::Kind::Point, x, y, 0, 0};
}
CGRect rectOf(const plist::Dict& d) {
    const auto it = d.find("rect");
    const plist::Geometry* g = it == d.end() ? nullptr : it->second.geometry();
    return g ? CGRect{{float(g->x), float(g->y)}, {float(g->width), float(g->height)}} : CGRect{};
}

// A w x h reference image, white where white(x, y) holds (row 0 at the top).
plist::Dict imageOf(int w, int h, const std::function<bool(int x, int y)>& white, int modify = 1,
                    double match = 0) {
    std::vector<std::uint8_t> px(std::size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (y * w + x) * 4;
            p[0] = 255;
            p[1] = p[2] = p[3] = white(x, y) ? 240 : 20;
        }
    const vImage_Buffer b{px.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    plist::Dict image;
    image["vimData"] = leadImageData(b);
    image["modify"] = modify;
    image["offPt"] = pointValue(0, 0);
    image["match_result"] = match;
    return image;
}

// A w x h reference image of 8-pixel squares, the first one white when whiteFirst.
plist::Dict referenceImage(int w, int h, int modify = 1, bool whiteFirst = true, double match = 0) {
    return imageOf(
        w, h, [whiteFirst](int x, int y) { return (((x / 8) + (y / 8)) % 2 == 0) == whiteFirst; }, modify,
        match);
}

// The trap's area of the object's checkerboard as a reference image, its shade turned over where
// flipped(x, y) holds.
plist::Dict trapAreaImage(const std::function<bool(int x, int y)>& flipped) {
    return imageOf(int(kTrapW), int(kTrapH), [&](int x, int y) {
        const bool white = ((int(kTrapX) + x) / 8 + (kTrapTopRow + y) / 8) % 2 == 0;
        return white != flipped(x, y);
    });
}

plist::Dict trapWith(std::vector<plist::Dict> images) {
    plist::Dict t;
    t["rect"] = rectValue(kTrapX, kTrapY, kTrapW, kTrapH);
    t["match_limit"] = 0.5;
    plist::Array list;
    for (auto& i : images) list.push_back(plist::Value(std::move(i)));
    t["vimDatas"] = list;
    return t;
}

double numberOf(const plist::Dict& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() ? -999 : it->second.number().value_or(-999);
}

std::size_t imageCount(const plist::Dict& trap) {
    const auto it = trap.find("vimDatas");
    return it == trap.end() || !it->second.array() ? 0 : it->second.array()->size();
}

bool isRed(const std::uint8_t* p) {
    return int(p[1]) > int(p[2]) + 60;
}

class BodyAdjust : public q7n::test::StampTest {
protected:
    void SetUp() override {
        q7n::test::ensureApplication();
        StampTest::SetUp();
        const Rect bounds{0, 0, 160, 200};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        paintField();
        savedVD = gVDWorld;
        savedWorld = gWorld;
        savedDOAL = gHasDOAL;
        gHasDOAL = 0;
        gVDWorld = world;
        gWorld = world;

        icBodyHooks().logical2RectAngle = [](const plist::Dict& path, CGSize, short) { return rectOf(path); };
        icBodyHooks().logical2Point = [](float x, float y, CGSize) { return CGPoint{x, y}; };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel);
            return panel.buttons.size() > 1 && !answerOK ? panel.buttons[1].code : panel.buttons[0].code;
        };

        {
            SideScope side(kSideA);
            obj = newObj();
        }
        (**obj).kind = kKindICType;
        (**obj).rect = Rect{kObjTop, kObjLeft, kObjTop + kObjH, kObjLeft + kObjW};
        (**obj).flags |= kObjFlagZoomed;
        ASSERT_EQ(getICImageFromWorld(obj, &master), 1);
        editor.setImage(&master, ui::kPathEditorCurrentImage);
        host.editor = &editor;
        host.obj = obj;
        host.master = &master;
        tab = std::make_unique<BodyAdjustTab>(host);
    }
    void TearDown() override {
        tab.reset();
        std::free(master.data);
        gVDWorld = savedVD;
        gWorld = savedWorld;
        gHasDOAL = savedDOAL;
        DisposeGWorld(world);
        StampTest::TearDown();
    }

    // Dark ground; the object's area a checkerboard of 8-pixel squares.
    void paintField() {
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x) {
                auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
                          std::ptrdiff_t(y) * GetPixRowBytes(pm) + x * 4;
                const bool inside =
                    y >= kObjTop && y < kObjTop + kObjH && x >= kObjLeft && x < kObjLeft + kObjW;
                const bool white = inside && (((x - kObjLeft) / 8 + (y - kObjTop) / 8) % 2 == 0);
                p[0] = 255;
                p[1] = p[2] = p[3] = white ? 230 : 25;
            }
    }

    // One trap, selected, shown in the tab.
    plist::Dict& showTrap(plist::Dict trap) {
        editor.removeAllPaths();
        editor.setPaths({plist::Value(std::move(trap))});
        editor.setSelectionIndexes({0});
        tab->setUpBodyAdjustView(0);
        return *editor.pathAt(0);
    }
    void selectRow(int row) {
        tab->imageTable()->selectRow(row);
        tab->setUpBodyAdjustView(1);
    }
    plist::Dict& trap() { return *editor.pathAt(0); }
    bool called(const std::string& call) const {
        return std::find(editor.calls.begin(), editor.calls.end(), call) != editor.calls.end();
    }

    hooks::Hooks<ICBodyHooks>::Scoped bodyScope;
    hooks::Hooks<ChipPartsPorts>::Scoped portsScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    GWorldPtr world = nullptr, savedVD = nullptr, savedWorld = nullptr;
    SInt32 savedDOAL = 0;
    OBJ** obj = nullptr;
    vImage_Buffer master{};
    FakePathEditor editor;
    FakeHost host;
    std::unique_ptr<BodyAdjustTab> tab;
    std::vector<ui::AlertPanel> alerts;
    bool answerOK = true;
};

// The tab lists the trap's reference images and its binarisation values, defaults where the trap
// has none; the rows are two-tone.
TEST_F(BodyAdjust, ListsTheSelectedTrapsImagesBinarised) {
    showTrap(trapWith({referenceImage(32, 24), referenceImage(16, 16)}));
    ASSERT_EQ(tab->bodyImageList().size(), 2u);
    EXPECT_EQ(tab->imageTable()->rowCount(), 2);
    EXPECT_EQ(tab->bodyImageList()[0].image.size(), QSize(32, 24));
    EXPECT_EQ(tab->bodyImageList()[1].image.size(), QSize(16, 16));
    const QImage& row = tab->bodyImageList()[0].image;
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x) {
            const QRgb c = row.pixel(x, y);
            ASSERT_TRUE(qRed(c) == 0 || qRed(c) == 255) << x << "," << y << " " << qRed(c);
        }
    const plist::Dict& values = tab->bodyAdjustControl();
    EXPECT_EQ(numberOf(values, "autoBW"), 1);
    EXPECT_EQ(numberOf(values, "manualBW"), 0.5);
    EXPECT_EQ(numberOf(values, "blur"), 0);
    EXPECT_EQ(numberOf(values, "grid"), 0);

    // No trap selected: the list empties.
    editor.setSelectionIndexes({});
    tab->setUpBodyAdjustView(0);
    EXPECT_TRUE(tab->bodyImageList().empty());
    EXPECT_EQ(tab->imageTable()->rowCount(), 0);
}

// An object turned by a quarter shows the images taken in the unturned view ("modify" 0) turned
// into its orientation; those taken in the editor stay as they are.
TEST_F(BodyAdjust, ATurnedObjectShowsStoredImagesInItsOrientation) {
    (**obj).rollFlag = 1;
    showTrap(trapWith({referenceImage(32, 24, 0), referenceImage(32, 24, 1)}));
    ASSERT_EQ(tab->bodyImageList().size(), 2u);
    EXPECT_EQ(tab->bodyImageList()[0].image.size(), QSize(24, 32));
    EXPECT_EQ(tab->bodyImageList()[1].image.size(), QSize(32, 24));
    // The stored image itself is not turned.
    const vImage_Buffer stored = leadImageView(*trap()["vimDatas"].array()->front().find("vimData")->data());
    EXPECT_EQ(stored.width, 32u);
}

TEST_F(BodyAdjust, DeletingIsRefusedWhileTheTrapHasOneReferenceImage) {
    showTrap(trapWith({referenceImage(32, 24)}));
    selectRow(0);
    tab->BodyAdjustAction(kBodyAdjustDeleteImage, 0);
    EXPECT_FALSE(called("delImage 0"));
    EXPECT_EQ(imageCount(trap()), 1u);
    EXPECT_EQ(tab->imageTable()->rowCount(), 1);

    tab->BodyAdjustAction(kBodyAdjustAddImage, 0);
    ASSERT_EQ(imageCount(trap()), 2u);
    selectRow(1);
    tab->BodyAdjustAction(kBodyAdjustDeleteImage, 0);
    EXPECT_TRUE(called("delImage 1"));
    EXPECT_EQ(imageCount(trap()), 1u);
    EXPECT_EQ(tab->imageTable()->rowCount(), 1);
}

// The reference images the trap's area is judged against, on a grid of 8-pixel cells: the area
// itself; the area with its first cell turned over; the area with the lower half of every cell's
// rows turned over (each cell half alike, the whole not alike).
bool sameArea(int, int) {
    return false;
}
bool firstCellTurned(int x, int y) {
    return x < 8 && y < 8;
}
bool lowerHalvesTurned(int, int y) {
    return y % 8 >= 4;
}

// The selected reference image against the trap's area: cell by cell when the sizes agree, with
// the global match when no cell differs; another size is not compared and holds nothing against
// the trap.
TEST_F(BodyAdjust, TheSelectedReferenceImageJudgesTheTrap) {
    struct Case {
        const char* what;
        plist::Dict image;
        bool selectRowZero;
        int ngBefore;
        int ngAfter;
    };
    const Case cases[] = {
        {"another size", referenceImage(10, 10), true, 1, 0},
        {"a differing cell", trapAreaImage(firstCellTurned), true, 0, 1},
        {"no cell, global match below the limit", trapAreaImage(lowerHalvesTurned), true, 0, 1},
        {"no cell, global match above the limit", trapAreaImage(sameArea), true, 1, 0},
        {"no row selected", trapAreaImage(firstCellTurned), false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plist::Dict t = trapWith({c.image});
        t["grid"] = 3;
        t["match_limit"] = 0.4;
        t["NG"] = c.ngBefore;
        showTrap(std::move(t));
        if (c.selectRowZero) selectRow(0);
        EXPECT_EQ(numberOf(trap(), "NG"), c.ngAfter);
        // The trap's area, compared or not, is shown as image 0.
        EXPECT_TRUE(editor.hasImage(ui::kPathEditorOverlay0));
    }
}

// A differing cell is stroked red where it lies in the trap's area (the cut's first rows for the
// cell at the top); the rest of the image is the object's own.
TEST_F(BodyAdjust, ADifferingCellIsMarkedWhereItLies) {
    plist::Dict t = trapWith({trapAreaImage(firstCellTurned)});
    t["grid"] = 3;
    showTrap(std::move(t));
    selectRow(0);
    const vImage_Buffer* shown = editor.image(ui::kPathEditorOverlay0);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, vImagePixelCount(kObjW));
    auto px = [&](int x, int y) {
        return static_cast<const std::uint8_t*>(shown->data) + y * shown->rowBytes + x * 4;
    };
    int redInCell = 0, redElsewhere = 0;
    for (int y = 0; y < kObjH; ++y)
        for (int x = 0; x < kObjW; ++x) {
            const bool nearCell =
                y >= kTrapTopRow - 1 && y <= kTrapTopRow + 8 && x >= int(kTrapX) - 1 && x <= int(kTrapX) + 8;
            if (isRed(px(x, y))) ++(nearCell ? redInCell : redElsewhere);
        }
    EXPECT_GT(redInCell, 0);
    EXPECT_EQ(redElsewhere, 0);
    // Both sides of the cell run down its whole height, and its foot is marked.
    for (int y = kTrapTopRow + 2; y < kTrapTopRow + 6; ++y) {
        EXPECT_TRUE(isRed(px(int(kTrapX), y))) << y;
        EXPECT_TRUE(isRed(px(int(kTrapX) + 7, y)) || isRed(px(int(kTrapX) + 8, y))) << y;
    }
    EXPECT_TRUE(isRed(px(int(kTrapX) + 4, kTrapTopRow + 7)) || isRed(px(int(kTrapX) + 4, kTrapTopRow + 8)));
    EXPECT_EQ(std::memcmp(px(0, 0), static_cast<const std::uint8_t*>(master.data), 4), 0);
}

// The grid the drawing used is kept by the trap and the controls: 40 cells a side asked of the
// 32 x 24 trap, whose 24 rows hold no cell narrower than 4 pixels, draw 6.
TEST_F(BodyAdjust, TheGridTheDrawingUsedIsKept) {
    plist::Dict t = trapWith({referenceImage(32, 24)});
    t["grid"] = 40;
    showTrap(std::move(t));
    EXPECT_EQ(numberOf(trap(), "grid"), 6);
    EXPECT_EQ(numberOf(tab->bodyAdjustControl(), "grid"), 6);
    EXPECT_EQ(static_cast<QSpinBox*>(tab->control(kBodyAdjustGrid))->value(), 6);
}

TEST_F(BodyAdjust, TheSameLightingAgainAsksNothingAndKeepsTheReferenceImages) {
    plist::Dict t = trapWith({referenceImage(32, 24), referenceImage(32, 24, 1, false)});
    t["kindOfWorld"] = 2;
    t["autoBW"] = 0;
    t["manualBW"] = 0.3;
    showTrap(std::move(t));
    const plist::Value images = trap()["vimDatas"];
    EXPECT_EQ(tab->lightingButton()->currentIndex(), 2);

    tab->BodyAdjustAction(kBodyAdjustLighting, 2);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(trap()["vimDatas"], images);
    EXPECT_EQ(host.lock, 1) << "the selection change that follows switches no tab";
    EXPECT_EQ(host.flip, 1);
    // Image 0 is the trap's lighting image: in this machine the object's own picture.
    const vImage_Buffer* shown = editor.image(ui::kPathEditorOverlay0);
    ASSERT_NE(shown, nullptr);
    for (vImagePixelCount y = 0; y < master.height; ++y)
        ASSERT_EQ(std::memcmp(static_cast<const std::uint8_t*>(shown->data) + y * shown->rowBytes,
                              static_cast<const std::uint8_t*>(master.data) + y * master.rowBytes,
                              master.width * 4),
                  0);

    // Another lighting asks; Cancel puts the pop-up back and changes nothing.
    host.lock = 0;
    host.flip = 0;
    answerOK = false;
    tab->lightingButton()->setCurrentIndex(3);
    tab->BodyAdjustAction(kBodyAdjustLighting, 3);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message,
              ui::TMUtility::localizedStringForKey(QStringLiteral("have_to_1pic"), QString()).toStdString());
    EXPECT_NE(alerts[0].message, "have_to_1pic") << "the text is in the string table";
    ASSERT_EQ(alerts[0].buttons.size(), 2u);
    EXPECT_EQ(alerts[0].buttons[0].title, "OK");
    EXPECT_EQ(alerts[0].buttons[1].title, "Cancel");
    EXPECT_EQ(tab->lightingButton()->currentIndex(), 2);
    EXPECT_EQ(numberOf(trap(), "kindOfWorld"), 2);
    EXPECT_EQ(trap()["vimDatas"], images);
    EXPECT_EQ(host.lock, 0);
    EXPECT_EQ(host.flip, 0);

    // OK: one new reference image from the new lighting, the binarisation values kept.
    answerOK = true;
    editor.calls.clear();
    tab->BodyAdjustAction(kBodyAdjustLighting, 3);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(numberOf(trap(), "kindOfWorld"), 3);
    EXPECT_EQ(imageCount(trap()), 1u);
    EXPECT_EQ(std::count(editor.calls.begin(), editor.calls.end(), "addImage"), 1);
    EXPECT_EQ(numberOf(trap(), "autoBW"), 0);
    EXPECT_DOUBLE_EQ(numberOf(trap(), "manualBW"), 0.3);
    EXPECT_EQ(tab->bodyImageList().size(), 1u);
    EXPECT_EQ(host.lock, 1);
    EXPECT_EQ(host.flip, 1);
    // The current image is the editor's master image again.
    ASSERT_NE(editor.image(ui::kPathEditorCurrentImage), nullptr);
    EXPECT_EQ(editor.image(ui::kPathEditorCurrentImage)->width, master.width);
}

// A reference image added to a trap found off its place is cut at the found place and keeps the
// offset; the trap's own place does not move.
TEST_F(BodyAdjust, AnImageAddedToAnOffsetTrapIsCutAtTheOffset) {
    plist::Dict t = trapWith({referenceImage(32, 24)});
    t["offPt"] = pointValue(3, 4);
    t["autoBW"] = 0;
    t["manualBW"] = 0.3;
    t["blur"] = 2.0;
    showTrap(std::move(t));
    tab->BodyAdjustAction(kBodyAdjustAddImage, 0);
    ASSERT_EQ(editor.rectsAtAdd.size(), 1u);
    EXPECT_EQ(editor.rectsAtAdd[0].origin.x, float(kTrapX + 3));
    EXPECT_EQ(editor.rectsAtAdd[0].origin.y, float(kTrapY - 4));
    EXPECT_EQ(rectOf(trap()).origin.x, float(kTrapX));
    EXPECT_EQ(rectOf(trap()).origin.y, float(kTrapY));
    ASSERT_EQ(imageCount(trap()), 2u);
    const plist::Value* off = trap()["vimDatas"].array()->back().find("offPt");
    ASSERT_TRUE(off && off->geometry());
    EXPECT_EQ(off->geometry()->x, 3);
    EXPECT_EQ(off->geometry()->y, 4);
    EXPECT_EQ(numberOf(trap(), "autoBW"), 0);
    EXPECT_DOUBLE_EQ(numberOf(trap(), "manualBW"), 0.3);
    EXPECT_EQ(numberOf(trap(), "blur"), 2);
    EXPECT_EQ(tab->bodyImageList().size(), 2u);
}

TEST_F(BodyAdjust, ReplaceAndHalfTurnWorkOnTheSelectedImage) {
    showTrap(trapWith({referenceImage(32, 24), referenceImage(32, 24, 1, false)}));
    const plist::Value second = trap()["vimDatas"].array()->at(1);

    // Without a row nothing is replaced, though an image is added.
    tab->BodyAdjustAction(kBodyAdjustReplaceImage, 0);
    EXPECT_TRUE(called("addImage"));
    EXPECT_FALSE(called("replaceImage 0"));
    EXPECT_EQ(imageCount(trap()), 3u);

    selectRow(0);
    tab->BodyAdjustAction(kBodyAdjustReplaceImage, 0);
    EXPECT_TRUE(called("replaceImage 0"));
    EXPECT_EQ(imageCount(trap()), 3u) << "one added, the newest took row 0's place";
    EXPECT_EQ(tab->imageTable()->selectedRow(), 0);

    selectRow(1);
    tab->BodyAdjustAction(kBodyAdjustImage180, 0);
    EXPECT_TRUE(called("image180 1"));
    EXPECT_NE(trap()["vimDatas"].array()->at(1), second);
    EXPECT_EQ(tab->imageTable()->selectedRow(), 1);
    editor.calls.clear();
    tab->imageTable()->clearSelection();
    tab->BodyAdjustAction(kBodyAdjustImage180, 0);
    EXPECT_TRUE(editor.calls.empty());
}

TEST_F(BodyAdjust, BinarisationControlsStoreOnTheTrap) {
    struct Case {
        int tag;
        const char* key;
        double value;
        bool integral;
    };
    const Case cases[] = {
        {kBodyAdjustAutoBW, "autoBW", 0, true},
        {kBodyAdjustManualBW, "manualBW", 0.25, false},
        {kBodyAdjustBlur, "blur", 3, false},
        {kBodyAdjustGrid, "grid", 5, false},
    };
    showTrap(trapWith({referenceImage(32, 24)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        tab->BodyAdjustAction(c.tag, c.value);
        const plist::Value& stored = trap()[c.key];
        EXPECT_EQ(stored.isInteger(), c.integral);
        EXPECT_DOUBLE_EQ(stored.number().value_or(-1), c.value);
        EXPECT_DOUBLE_EQ(numberOf(tab->bodyAdjustControl(), c.key), c.value);
    }
    // A control changed by the operator acts by its tag.
    auto* blur = static_cast<QSpinBox*>(tab->control(kBodyAdjustBlur));
    ASSERT_NE(blur, nullptr);
    blur->setValue(6);
    EXPECT_EQ(numberOf(trap(), "blur"), 6);
}

TEST_F(BodyAdjust, TheToggleShowsThePlainLightingImageThenTheComparison) {
    showTrap(trapWith({referenceImage(32, 24)}));
    auto trapRowEqualsMaster = [&] {
        const vImage_Buffer* shown = editor.image(ui::kPathEditorOverlay0);
        const std::size_t at = std::size_t(kTrapTopRow + 4) * master.rowBytes + std::size_t(kTrapX + 1) * 4;
        return shown && std::memcmp(static_cast<const std::uint8_t*>(shown->data) + at,
                                    static_cast<const std::uint8_t*>(master.data) + at, 16 * 4) == 0;
    };
    tab->BodyAdjustAction(kBodyAdjustToggle, 0);
    EXPECT_EQ(host.flip, 1);
    EXPECT_TRUE(trapRowEqualsMaster());
    tab->BodyAdjustAction(kBodyAdjustToggle, 0);
    EXPECT_EQ(host.flip, 2);
    EXPECT_FALSE(trapRowEqualsMaster()) << "the binarised comparison is shown again";
}

// Switching tabs: tab 1 selects the best-matching reference image (not for a mask); tab 0 only
// from tab 1, clearing image 0, testing the leads with the editor's record and resetting the
// toggle; a lock swallows one request.
TEST_F(BodyAdjust, SwitchingTabs) {
    showTrap(trapWith({referenceImage(32, 24, 1, true, 0.2), referenceImage(32, 24, 1, true, 0.9),
                       referenceImage(32, 24, 1, true, 0.5)}));
    tab->BodyAdjustAction(kBodyAdjustOpenTab, 0);
    EXPECT_EQ(host.selected, std::vector<int>{kBodyAdjustTab});
    EXPECT_EQ(tab->imageTable()->selectedRow(), 1);
    EXPECT_EQ(host.best, -1);

    host.flip = 3;
    tab->BodyAdjustAction(kBodyAdjustLeadTab, 0);
    EXPECT_EQ(host.selected.back(), kLeadTab);
    EXPECT_FALSE(editor.hasImage(ui::kPathEditorOverlay0));
    EXPECT_EQ(host.tests, 1);
    EXPECT_EQ(host.testedRecord, &host.record);
    EXPECT_EQ(host.flip, 0);
    // Already on the lead tab: nothing.
    tab->switchTabView(kLeadTab);
    EXPECT_EQ(host.tests, 1);
    EXPECT_EQ(host.selected.size(), 2u);
    tab->switchTabView(7);
    EXPECT_EQ(host.selected.size(), 2u);

    host.lock = 1;
    tab->BodyAdjustAction(kBodyAdjustOpenTab, 0);
    EXPECT_EQ(host.selected.size(), 2u);
    EXPECT_EQ(host.lock, 0);
    tab->BodyAdjustAction(kBodyAdjustOpenTab, 0);
    EXPECT_EQ(host.selected.back(), kBodyAdjustTab);

    // A mask trap is not opened.
    host.shown = kLeadTab;
    host.selected.clear();
    plist::Dict mask = trapWith({referenceImage(32, 24)});
    mask["match_limit"] = -0.01;
    showTrap(std::move(mask));
    tab->BodyAdjustAction(kBodyAdjustOpenTab, 0);
    EXPECT_TRUE(host.selected.empty());
}

TEST_F(BodyAdjust, BestMatchAndTheTrapsOwnLighting) {
    showTrap(trapWith({referenceImage(32, 24, 1, true, 0), referenceImage(32, 24, 1, true, 0)}));
    host.best = 5;
    tab->setBestMatchIndex();
    EXPECT_EQ(host.best, -1) << "no positive match";
    editor.setSelectionIndexes({});
    host.best = 5;
    tab->setBestMatchIndex();
    EXPECT_EQ(host.best, -1) << "no trap";

    EXPECT_FALSE(tab->useBody_kindOfWorld());
    plist::Dict lit = trapWith({});
    lit["kindOfWorld"] = 2;
    editor.setPaths({plist::Value(lit)});
    EXPECT_TRUE(tab->useBody_kindOfWorld());
}

// Without a path editor the tab shows nothing and its controls change nothing.
TEST_F(BodyAdjust, WithoutAPathEditorTheTabIsEmpty) {
    host.editor = nullptr;
    tab->setUpBodyAdjustView(0);
    for (int tag : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1000, 1001}) tab->BodyAdjustAction(tag, 1);
    EXPECT_TRUE(tab->bodyImageList().empty());
    EXPECT_FALSE(tab->useBody_kindOfWorld());
    EXPECT_TRUE(alerts.empty());
}

// The list tells its owner of a click only when the selected row or the number of rows changed.
TEST_F(BodyAdjust, TheListReportsAChangedSelectionOnce) {
    BodyImageTableView list;
    list.setRowCount(3);
    for (int r = 0; r < 3; ++r) list.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    list.resize(200, 200);
    list.show();
    std::vector<int> told;
    list.changed = [&](int row) { told.push_back(row); };
    auto click = [&](int row) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(list.item(row, 0)).center());
    };
    click(1);
    click(1);
    click(2);
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.lastSelectedRow, 2);
    EXPECT_EQ(list.lastNumberOfRows, 3);
}

} // namespace
} // namespace ic_body_adjust_test
