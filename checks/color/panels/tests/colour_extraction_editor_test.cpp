// The colour-extraction editor, headless and driven by its tags on a doughnut object: a part and a
// trap added and a colour picked with a scripted pipette come back from the object's record after
// OK; Cancel leaves the record byte for byte; a burst of changes gives one preview; the overlay
// words; the graph's and the lighting sheet's answers; the sheet run and its notification.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTableWidget>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "camera/z_axis_panel.h"
#include "checks/color/colour_extraction.h"
#include "checks/color/panels/color_panels_registration.h"
#include "checks/color/panels/colour_extraction_editor.h"
#include "checks/color/panels/lighting_selection.h"
#include "checks/color/panels/tests/colour_panels_test_support.h"
#include "checks/color/panels/threshold_graph.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/notification_center.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using color::ColourExtraction;

constexpr Rect kObjectRect{40, 60, 100, 180};
constexpr Rect kPictureBounds{0, 0, 240, 320};

std::vector<std::uint8_t> recordOf(OBJ** o, long type = kColorExtractTypeUniversal) {
    UniObj** h = getUniversalHandle(o, type);
    if (!h) return {};
    const auto* b = reinterpret_cast<const std::uint8_t*>(*h);
    return {b, b + getUniversalHandleSize(h)};
}

const plist::Dict& dictOf(const plist::Value& v) {
    static const plist::Dict empty;
    return v.dict() ? *v.dict() : empty;
}

const plist::Array& arrayOf(const plist::Dict& d, const char* key) {
    static const plist::Array empty;
    const auto it = d.find(key);
    return it != d.end() && it->second.array() ? *it->second.array() : empty;
}

class ColourExtractionEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        color::registerColorPanels();
        ASSERT_EQ(NewGWorld(&picture_, 32, &kPictureBounds, nullptr, nullptr, 0), noErr);
        paint(0, 0, 320, 240, 0, 0, 200); // blue board
        savedWorld_ = gVDWorld;
        gVDWorld = picture_;
        // The live view shows the picture one to one at the window's origin.
        ::tvRect = Rect{0, 0, 240, 320};
        camera::zAxisPanelHooks().PtInMainWin = [](Point) { return true; };
        input::inputState().mouseMoved(Point{0, 0});
        GetMouse(&origin_);
    }
    void TearDown() override {
        ColourExtraction::release();
        color::hsGraphWindow::release();
        color::LightingSelection::release();
        input::inputState().setPump(nullptr);
        gVDWorld = savedWorld_;
        DisposeGWorld(picture_);
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    void paint(int left, int top, int right, int bottom, int r, int g, int b) {
        PixMapHandle pm = GetGWorldPixMap(picture_);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
                          std::size_t(y) * GetPixRowBytes(pm) + std::size_t(x) * 4;
                p[0] = 0xFF, p[1] = std::uint8_t(r), p[2] = std::uint8_t(g), p[3] = std::uint8_t(b);
            }
    }

    // A doughnut object over the picture, zoomed (it is judged on the live view's own world), on
    // the stamp of the number given.
    static OBJ** doughnut(SInt16 stampNo = 0) {
        SideScope scope(1);
        OBJ** o = newObj();
        (**o).kind = kKindDONUT;
        (**o).rect = kObjectRect;
        (**o).flags |= kObjFlagZoomed;
        (**o).worldNo = 1;
        (**o).stampNo = stampNo;
        return o;
    }

    Point global(Point window) const {
        return Point{short(window.v - origin_.v), short(window.h - origin_.h)};
    }

    // The next pipette press at image pixel (x, y), dragged 9 pixels to the right and released.
    void scriptPipette(int x, int y) {
        int polls = 0;
        const Point at{short(y), short(x)};
        input::inputState().setPump([this, polls, at]() mutable {
            auto& in = input::inputState();
            switch (++polls) {
            case 2:
                in.mouseMoved(global(at));
                break;
            case 4:
                in.buttonPressed(global(at));
                break;
            case 6:
                in.mouseMoved(global(Point{at.v, short(at.h + 9)}));
                break;
            case 8:
                in.buttonReleased(global(Point{at.v, short(at.h + 9)}));
                break;
            default:
                break;
            }
        });
    }
    // A pipette press outside the live view: the pipette takes nothing. asked counts the polls.
    void scriptMissedPipette(int* asked) {
        input::inputState().setPump([this, asked] {
            auto& in = input::inputState();
            if (++*asked == 2) in.buttonPressed(global(Point{-50, -50}));
            if (*asked == 4) in.buttonReleased(global(Point{-50, -50}));
        });
    }
    static void endPipette() {
        auto& in = input::inputState();
        in.setPump(nullptr);
        if (in.button()) in.buttonReleased(in.mouse());
        in.flushButtonEvents();
    }

    // Opens the editor modally on the object; act runs inside its run and ends it.
    static int runOn(OBJ** obj, std::function<void(ColourExtraction&)> act) {
        return actInModalRun<ColourExtraction>(
            [](const ColourExtraction& e) { return e.isVisible(); }, std::move(act),
            [obj] { return ColourExtraction::defaultObject()->openEditor(obj, nullptr); });
    }
    static void press(ColourExtraction& e, SInt32 tag) { pressTag(e, tag); }
    static void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    GWorldPtr picture_ = nullptr;
    GWorldPtr savedWorld_ = nullptr;
    Point origin_{};
    ScopedValue<SInt32> doal_{gHasDOAL, 0};
    q7n::test::ScopedValue<Rect> smallControls_{::tvRect, ::tvRect};
    hooks::Hooks<camera::ZAxisPanelHooks>::Scoped mainWindow_;
};

// The whole way of an edit: a part and a trap added, a red spot picked into the new trap, OK; the
// record then reads back with them, with the picked colour's hsv word and no swatch or percent.
TEST_F(ColourExtractionEditorTest, AddedPartTrapAndPickedColourReadBackAfterOK) {
    OBJ** o = doughnut();
    paint(100, 60, 140, 80, 255, 0, 0);
    const int result = runOn(o, [this](ColourExtraction& e) {
        const std::size_t before = e.parts().size();
        e.addPart();
        ASSERT_EQ(e.parts().size(), before + 1);
        EXPECT_EQ(e.selection().part, int(before));
        e.addTrap();
        EXPECT_EQ(e.selection().trap, 1);
        scriptPipette(110, 70);
        press(e, color::kColourExtractionAddGray);
        endPipette();
        press(e, color::kColourExtractionOK);
    });
    EXPECT_EQ(result, 1);
    const auto parts = ColorExtraction::defaultObject().arrayFromObject(o);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 4u);
    const ColourExtractionPart& added = parts->back();
    EXPECT_TRUE(added.partCheck);
    ASSERT_EQ(added.traps.size(), 2u);
    ASSERT_EQ(added.traps[1].spuits.size(), 1u);
    const ColourExtractionSpuit& s = added.traps[1].spuits[0];
    const ColourHsvWord hsv = hsvFieldsOf(s.hsvColor);
    EXPECT_EQ(hsv.hue, 0); // red
    EXPECT_EQ(hsv.saturation, 1000);
    EXPECT_EQ(hsv.brightness, 1000);
    EXPECT_EQ(s.colorGray, 2);
    EXPECT_NE(s.group, 0u);
    // What is never stored: read back, the swatch is made anew, the percent is gone.
    const auto raw = recordOf(o);
    const auto stored = typedstream::unarchive(std::span(raw).subspan(kUniHeaderSize));
    ASSERT_TRUE(stored && stored->array());
    for (const plist::Value& part : *stored->array()) {
        EXPECT_FALSE(dictOf(part).count("percent"));
        for (const plist::Value& trap : arrayOf(dictOf(part), "traps"))
            for (const plist::Value& spuit : arrayOf(dictOf(trap), "spuits"))
                EXPECT_FALSE(dictOf(spuit).count("image"));
    }
}

// Cancel leaves the record as it was, to the byte, whatever was done meanwhile; also for an object
// without a record (none is made). The object's lighting kind comes back either way.
TEST_F(ColourExtractionEditorTest, CancelLeavesTheRecordByteForByte) {
    OBJ** withRecord = doughnut();
    auto parts = ColorExtraction::defaultObject().arrayFromObject(withRecord);
    ASSERT_TRUE(parts);
    ColorExtraction::defaultObject().setArrayToObject(&*parts, withRecord);
    OBJ** without = doughnut();
    for (OBJ** o : {withRecord, without}) {
        const auto before = recordOf(o);
        const int result = runOn(o, [this](ColourExtraction& e) {
            e.addPart();
            scriptPipette(110, 70);
            press(e, color::kColourExtractionAddColour);
            endPipette();
            e.setTrapValue("kindOfWorld", 4);
            (**e.myoh()).worldNo = 4;
            press(e, color::kColourExtractionCancel);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(recordOf(o), before);
        EXPECT_EQ((**o).worldNo, 1);
    }
}

// A burst of area changes while a preview is pending gives one preview, run from the main loop.
TEST_F(ColourExtractionEditorTest, ABurstOfChangesGivesOnePreview) {
    OBJ** o = doughnut();
    runOn(o, [](ColourExtraction& e) {
        settle();
        const int before = e.previewCount();
        for (int area = 10; area <= 60; area += 10) e.setTrapValue("area", area);
        EXPECT_TRUE(e.isPreviewNow());
        EXPECT_EQ(e.previewCount(), before);
        settle();
        EXPECT_FALSE(e.isPreviewNow());
        EXPECT_EQ(e.previewCount(), before + 1);
        press(e, color::kColourExtractionCancel);
    });
}

// The overlay of a trap: outside darkened (whitened on lighting kind 4), the picked colour shown,
// the rest inside clear; the part's percent is the matched share of the inside.
TEST_F(ColourExtractionEditorTest, PreviewOverlayWordsAndPercent) {
    struct Case {
        int kind;
        UInt32 outside;
    } const cases[] = {{1, color::kPreviewOutside}, {4, color::kPreviewOutsideSide}};
    for (const Case& c : cases) {
        OBJ** o = doughnut();
        // The left half of the object red, the right half blue.
        paint(60, 40, 120, 100, 255, 0, 0);
        runOn(o, [&](ColourExtraction& e) {
            e.selectPart(0);
            e.setTrapValue("kindOfWorld", c.kind);
            // Before its first colour the trap is shown, with nothing matched.
            e.previewSpuitColor();
            ASSERT_EQ(e.lastOverlay().size(), std::size_t(120 * 60));
            EXPECT_EQ(e.lastOverlay()[0], c.outside) << c.kind;
            EXPECT_EQ(e.lastOverlay()[30 * 120 + 60], color::kPreviewInside) << c.kind;
            EXPECT_EQ(e.parts()[0].find("percent")->number().value_or(-1), 0);
            scriptPipette(80, 70);
            press(e, color::kColourExtractionAddColour);
            endPipette();
            e.setTrapValue("area", 100);
            e.setTrapValue("kindOfWorld", c.kind);
            e.previewSpuitColor();
            const auto& overlay = e.lastOverlay();
            ASSERT_EQ(overlay.size(), std::size_t(120 * 60));
            EXPECT_EQ(overlay[0], c.outside) << c.kind; // the corner lies outside the ellipse
            EXPECT_EQ(overlay[30 * 120 + 20], color::kPreviewMatched) << c.kind;
            EXPECT_EQ(overlay[30 * 120 + 100], color::kPreviewInside) << c.kind;
            const plist::Value* percent = e.parts()[0].find("percent");
            ASSERT_TRUE(percent && percent->number());
            EXPECT_NEAR(*percent->number(), 50, 3);
            press(e, color::kColourExtractionCancel);
        });
    }
}

// The preview counts as the check does: for trap shapes and sizes, the percent the preview shows
// is the one the check then counts in the stamp's statistics.
TEST_F(ColourExtractionEditorTest, PreviewPercentIsTheChecks) {
    struct Case {
        UInt8 shape;
        int area;
    } const cases[] = {{0, 37}, {0, 80}, {1, 37}, {1, 100}};
    OBJ** stamp = nullptr;
    {
        SideScope scope(2);
        stamp = newObj();
        (**stamp).stampNo = 9;
    }
    // A red disc off the object's centre, so that the share depends on the trap's shape and size.
    for (int y = 40; y < 100; ++y)
        for (int x = 60; x < 180; ++x)
            if ((x - 100) * (x - 100) + (y - 65) * (y - 65) < 30 * 30) paint(x, y, x + 1, y + 1, 255, 0, 0);
    for (const Case& c : cases) {
        OBJ** o = doughnut(9);
        obj::set<UInt8>(o, kObjTrapShape, c.shape);
        deleteColourStatistics(stamp);
        std::int64_t shown = -1;
        runOn(o, [&](ColourExtraction& e) {
            e.selectPart(0);
            scriptPipette(100, 65);
            press(e, color::kColourExtractionAddColour);
            endPipette();
            e.setTrapValue("area", c.area);
            e.previewSpuitColor();
            shown = std::int64_t(e.parts()[0].find("percent")->number().value_or(-1));
            press(e, color::kColourExtractionOK);
        });
        ASSERT_GT(shown, 0);
        ASSERT_LT(shown, 100);
        // The check scales its traps by the same base as the preview: the ring's inner area.
        Rect inner = (**o).rect;
        ::RectDoughnut(o, nullptr, &inner);
        checkColorInspection(o, nullptr, inner);
        const auto statistics = readColourStatistics(stamp);
        ASSERT_TRUE(statistics && !statistics->empty());
        EXPECT_EQ((*statistics)[0].counter(int(shown)), 1u) << int(c.shape) << " " << c.area << " " << shown;
    }
}

// The graph's answer: each entry is used once, for the first part of its name; names of no part
// change nothing.
TEST_F(ColourExtractionEditorTest, GraphResultGivesThresholdsByName) {
    OBJ** o = doughnut();
    runOn(o, [](ColourExtraction& e) {
        e.parts()[1].dict()->insert_or_assign("partName", plist::Value("lead"));
        plist::Array result{
            plist::Value(plist::Dict{{"name", plist::Value("lead")}, {"threshold", plist::Value(77)}}),
            plist::Value(plist::Dict{{"name", plist::Value("nobody")}, {"threshold", plist::Value(5)}})};
        cocoa::NotificationCenter::defaultCenter().post(
            graphResultNotification, plist::Value(plist::Dict{{"resultArray", plist::Value(result)}}));
        const int expected[] = {77, 50, 50};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e.parts()[std::size_t(i)].find("threshold")->number().value_or(-1), expected[i]) << i;
        press(e, color::kColourExtractionCancel);
    });
}

// Tag 300 opens the graph on the stamp's statistics (or empty ones) with the parts' thresholds and
// the selected part marked; tag 301 deletes the stamp's statistics.
TEST_F(ColourExtractionEditorTest, GraphAndStatisticsOfTheStamp) {
    OBJ** stamp = nullptr;
    {
        SideScope scope(2);
        stamp = newObj();
        (**stamp).stampNo = 7;
    }
    ASSERT_EQ(findStampObj(7), stamp);
    OBJ** o = doughnut(7);
    runOn(o, [&](ColourExtraction& e) {
        e.selectPart(1);
        press(e, color::kColourExtractionGraph);
        color::hsGraphWindow* graph = color::hsGraphWindow::shared();
        ASSERT_TRUE(graph && graph->isOpen());
        const auto& entries = graph->getResultArray();
        ASSERT_TRUE(entries);
        ASSERT_EQ(entries->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const plist::Dict& d = dictOf((*entries)[i]);
            EXPECT_EQ(d.at("threshold").number().value_or(-1), 50);
            EXPECT_EQ(d.at("selected").number().value_or(-1), i == 1 ? 1 : 0);
            EXPECT_EQ(d.at("data").data()->bytes.size(), 404u);
        }
        graph->cancelAction();
        // A statistics record of the stamp goes with tag 301.
        ASSERT_TRUE(setUniversalPayload(stamp, kV45DataTypeUniversal, std::vector<std::uint8_t>(40, 1)));
        press(e, color::kColourExtractionDeleteStatistics);
        EXPECT_EQ(getUniversalHandle(stamp, kV45DataTypeUniversal), nullptr);
        press(e, color::kColourExtractionCancel);
    });
}

// The lighting sheet's answer sets the selected trap's kind; a double click re-samples only on a
// swatch of a row that exists, and a pipette that takes nothing changes nothing.
TEST_F(ColourExtractionEditorTest, LightingAnswerAndDoubleClicks) {
    OBJ** o = doughnut();
    runOn(o, [this](ColourExtraction& e) {
        e.selectPart(0);
        // Tag 10 opens the lighting sheet on the editor; its Cancel answers nothing.
        press(e, color::kColourExtractionLighting);
        color::LightingSelection* sheet = color::LightingSelection::defaultObject();
        ASSERT_TRUE(sheet && sheet->isOpen());
        sheet->myAction(color::kLightingSelectionCancel);
        EXPECT_FALSE(sheet->isOpen());
        EXPECT_EQ(e.parts()[0].dict()->at("traps").array()->at(0).find("kindOfWorld")->number().value_or(-1),
                  1);
        cocoa::NotificationCenter::defaultCenter().post(
            EndOfLightingSelectionNotification, plist::Value(plist::Dict{{"kindOfWorld", plist::Value(3)}}));
        const plist::Value* kind = dictOf(e.parts()[0]).at("traps").array()->at(0).find("kindOfWorld");
        EXPECT_EQ(kind->number().value_or(-1), 3);

        scriptPipette(110, 70);
        press(e, color::kColourExtractionAddColour);
        endPipette();
        ASSERT_EQ(e.arrangedCount(), 1u);
        const plist::Array before = e.parts();
        int asked = 0;
        scriptMissedPipette(&asked);
        for (auto [row, column] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 0}})
            e.doubleAction(row, column);
        EXPECT_EQ(asked, 0);
        e.doubleAction(0, 0);
        EXPECT_GT(asked, 0);
        endPipette();
        EXPECT_EQ(e.parts(), before);
        press(e, color::kColourExtractionCancel);
    });
}

// Both plots work on the editor's spuits: Delete in the hue plot removes the selected spuit from the
// selected trap, and the change asks for a preview.
TEST_F(ColourExtractionEditorTest, PlotsEditTheSelectedTrapsSpuits) {
    OBJ** o = doughnut();
    runOn(o, [this](ColourExtraction& e) {
        ASSERT_EQ(e.hueSatView()->arrayController(), &e);
        ASSERT_EQ(e.brightnessView()->arrayController(), &e);
        EXPECT_FALSE(e.hueSatView()->isBrightness());
        EXPECT_TRUE(e.brightnessView()->isBrightness());
        e.selectPart(0);
        scriptPipette(110, 70);
        press(e, color::kColourExtractionAddColour);
        endPipette();
        ASSERT_EQ(e.arrangedCount(), 1u);
        e.setSelectionIndexes({0});
        settle();
        ASSERT_FALSE(e.isPreviewNow());
        EXPECT_TRUE(e.hueSatView()->keyDown(color::HSVImageView::kKeyDelete));
        EXPECT_EQ(e.arrangedCount(), 0u);
        EXPECT_TRUE(arrayOf(*e.parts()[0].dict()->at("traps").array()->at(0).dict(), "spuits").empty());
        EXPECT_TRUE(e.isPreviewNow());
        press(e, color::kColourExtractionCancel);
    });
}

// As a sheet: the opening answers 1 at once; OK writes the record, restores the lighting kind and
// posts EndOfColorExtractionNotification once.
TEST_F(ColourExtractionEditorTest, SheetEndsWithItsNotification) {
    OBJ** o = doughnut();
    QWidget parent;
    int posted = 0;
    auto& center = cocoa::NotificationCenter::defaultCenter();
    const auto token =
        center.addObserver(EndOfColorExtractionNotification, [&](const plist::Value&) { ++posted; });
    ColourExtraction* e = ColourExtraction::defaultObject();
    ASSERT_EQ(e->openEditor(o, &parent), 1);
    EXPECT_TRUE(isShowEditorOfColorExtraction());
    e->parts()[0].dict()->insert_or_assign("threshold", plist::Value(12));
    (**o).worldNo = 5;
    press(*e, color::kColourExtractionOK);
    center.removeObserver(token);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(isShowEditorOfColorExtraction());
    EXPECT_EQ((**o).worldNo, 1);
    const auto parts = ColorExtraction::defaultObject().arrayFromObject(o);
    ASSERT_TRUE(parts);
    EXPECT_EQ((*parts)[0].threshold, 12);
}

} // namespace
} // namespace q7n::test
