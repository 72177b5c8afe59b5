#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_graph_model.h"
#include "checks/learndiff/hist_levels.h"
#include "imaging/formats/bitmap_worlds.h"
#include "platform/toolbox/quickdraw.h"

namespace hist = q7n::hist;
namespace plist = q7n::plist;

namespace hist_graph_model_test {
namespace {

// The graph's view: bar area 320 wide, level axis from 14 to 324 (310 points for 0..1).
constexpr double kViewW = 338, kViewH = 136;

plist::Value paramSet(double lower, double upper, const char* item, double ok, int matchNG = 0) {
    return plist::Dict{
        {"lower2", lower}, {"upper2", upper}, {"okpercent2", ok}, {"itemRGB2", item}, {"xx2", matchNG}};
}

// A 10 x 10 rectangle at the top-left of a 64 x 16 view area, with its sets.
plist::Value rectFrame(plist::Array sets) {
    plist::Array outline{plist::Array{0.0, 0.0, 64.0, 16.0, hist::kToolRect, 1.0, 0, 0},
                         plist::Array{0.0, 0.0, 10.0, 10.0}};
    return plist::Dict{{"frameArray", std::move(outline)},
                       {"paramArray", std::move(sets)},
                       {"xx", 1},
                       {"gpNum", 0},
                       {"or_and", 0},
                       {"flag", 0},
                       {"offX", 0},
                       {"offY", 0}};
}

// A 64 x 16 picture whose left half is dark grey (level 8) and right half light grey (level 24).
NSImagePtr twoGreys() {
    Rect bounds{0, 0, 16, 64};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < 16; ++v)
        for (int x = 0; x < 64; ++x) {
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + x * 4;
            const UInt8 level = x < 32 ? 64 : 192;
            p[0] = 255, p[1] = level, p[2] = level, p[3] = level;
        }
    NSImagePtr image = GWorldToNSImage(world);
    DisposeGWorld(world);
    return image;
}

// The graph over the shared controller's list, with every link recorded.
class HistGraph : public ::testing::Test {
protected:
    void SetUp() override {
        controller().loadFromBytes(nullptr, 0);
        std::memset(histData, 0, sizeof(histData));
        editor_.emplace(controller());
        editor_->setImageView(&view_);
        graph_.emplace(*editor_);
        hist::GraphLinks& links = graph_->links();
        links.redraw = [this] { ++redraws; };
        links.redrawView = [this] { ++viewRedraws; };
        links.setPercentageHC = [this](long p) { percentageHC = p; };
        links.setNoRGBViewMode = [this](bool on) { noRGBViewMode.push_back(on); };
        links.setCursor = [this](hist::GraphCursor c) { cursor = c; };
    }
    void TearDown() override {
        graph_.reset();
        editor_.reset();
        controller().loadFromBytes(nullptr, 0);
        std::memset(histData, 0, sizeof(histData));
    }
    static HistObject& controller() { return *HistObject::shared(); }
    plist::Array& frames() { return controller().frames(); }
    // One frame with the given sets, the first selected.
    void select(plist::Array sets) {
        frames().push_back(rectFrame(std::move(sets)));
        editor_->selFrameArray(0);
    }
    const plist::Value& storedSet(int row = 0) { return (*frames()[0].find("paramArray")->array())[row]; }
    double stored(const char* key) { return storedSet().find(key)->number().value_or(-1); }
    static void fill(int channel, int bin, SInt32 count) { histData[channel * hist::kBins + bin] = count; }

    hist::HistImageView view_;
    std::optional<hist::HistEditorFrames> editor_;
    std::optional<hist::HistGraphModel> graph_;
    int redraws = 0, viewRedraws = 0;
    long percentageHC = -1;
    std::vector<bool> noRGBViewMode;
    std::optional<hist::GraphCursor> cursor;
};

TEST_F(HistGraph, WithoutASelectedSetTheGraphIsDeadAndIgnoresTheMouse) {
    fill(hist::kChannelGray, 10, 100);
    // No frame at all, then a frame without sets.
    for (int step = 0; step < 2; ++step) {
        if (step == 1) select({});
        const hist::GraphPicture picture = graph_->draw(kViewW, kViewH);
        EXPECT_FALSE(picture.live);
        EXPECT_FALSE(picture.bars);
        EXPECT_FALSE(picture.percent);
        graph_->mouseMoved(14);
        EXPECT_EQ(cursor, hist::GraphCursor::Arrow);
        graph_->mouseDown(100);
        graph_->mouseDragged(200);
        graph_->mouseUp();
        EXPECT_TRUE(noRGBViewMode.empty());
        EXPECT_EQ(percentageHC, -1);
        EXPECT_EQ(editor_->Edited(), 0);
    }
}

TEST_F(HistGraph, DrawingShowsTheSetsChannelAndTheOthersThatHoldPixels) {
    select({paramSet(0.2, 0.4, "GREEN", 50)});
    fill(hist::kChannelGreen, 9, 300);
    fill(hist::kChannelGreen, 20, 100);
    fill(hist::kChannelRed, 3, 40);
    fill(hist::kChannelBlue, 0, 0);
    const hist::GraphPicture picture = graph_->draw(kViewW, kViewH);
    ASSERT_TRUE(picture.live);
    EXPECT_EQ(picture.channel, hist::kChannelGreen);
    ASSERT_TRUE(picture.bars);
    EXPECT_NEAR((*picture.bars)[9].height, 300 * 118 * 0.99 / 300, 1e-9);
    ASSERT_EQ(picture.curves.size(), 1u); // grey and blue are empty
    EXPECT_EQ(picture.curves[0].channel, hist::kChannelRed);
    EXPECT_NEAR(picture.lowerX, 14 + 0.2 * 310, 1e-4);
    EXPECT_NEAR(picture.upperX, 14 + 0.4 * 310, 1e-4);
    ASSERT_TRUE(picture.percent);
    EXPECT_EQ(*picture.percent, 75);
    EXPECT_EQ(percentageHC, 75);
    EXPECT_EQ(picture.text, "75%");
    EXPECT_FALSE(picture.fails);

    // An empty channel draws no bars and no percentage.
    std::memset(histData, 0, sizeof(histData));
    const hist::GraphPicture empty = graph_->draw(kViewW, kViewH);
    EXPECT_TRUE(empty.live);
    EXPECT_FALSE(empty.bars);
    EXPECT_FALSE(empty.percent);
}

TEST_F(HistGraph, PercentageColourFollowsTheSetsJudgement) {
    struct Case {
        double ok;
        int matchNG;
        bool fails;
    } cases[] = {
        {50, 0, false},
        {51, 0, true}, // 50 % inside: a normal set passes at 50, fails at 51
        {50, 1, true},
        {51, 1, false}, // match-NG: the share equal to the OK percentage fails
    };
    fill(hist::kChannelGray, 10, 100); // level 0.32: inside 0.2..0.4
    fill(hist::kChannelGray, 25, 100); // level 0.81: outside
    for (const Case& c : cases) {
        frames().clear();
        select({paramSet(0.2, 0.4, "GRAY", c.ok, c.matchNG)});
        const hist::GraphPicture picture = graph_->draw(kViewW, kViewH);
        ASSERT_TRUE(picture.percent);
        EXPECT_EQ(*picture.percent, 50);
        EXPECT_EQ(picture.fails, c.fails) << c.ok << " " << c.matchNG;
        EXPECT_EQ(graph_->isMatchNG(), c.matchNG != 0);
    }
    // The inverted state the window announces shows at once.
    const int before = redraws;
    graph_->setIsMatchNG(false);
    EXPECT_FALSE(graph_->isMatchNG());
    EXPECT_EQ(redraws, before + 1);
}

TEST_F(HistGraph, DraggingALineMovesOnlyTheShownWindowUntilTheRelease) {
    select({paramSet(0.2, 0.4, "GRAY", 50)});
    fill(hist::kChannelGray, 10, 100);
    const hist::GraphPicture picture = graph_->draw(kViewW, kViewH);
    graph_->mouseMoved(picture.upperX + 1);
    EXPECT_EQ(cursor, hist::GraphCursor::ResizeLeftRight);
    graph_->mouseMoved(picture.upperX + 2);
    EXPECT_EQ(cursor, hist::GraphCursor::Arrow);

    graph_->mouseDown(picture.upperX + 1);
    EXPECT_TRUE(graph_->dragging());
    EXPECT_EQ(noRGBViewMode, std::vector<bool>{true});
    EXPECT_FALSE(view_.removeImage);
    graph_->mouseDragged(picture.upperX + 1 + 31); // a tenth of the axis to the right
    graph_->mouseDragged(picture.upperX + 1 + 62);
    EXPECT_NEAR(graph_->upper(), 0.6, 1e-5);
    EXPECT_NEAR(graph_->lower(), 0.2, 1e-5);
    EXPECT_DOUBLE_EQ(stored("upper2"), 0.4); // the set waits for the release
    EXPECT_EQ(editor_->Edited(), 2);
    // A drawing during the drag shows the dragged window, not the set's.
    EXPECT_NEAR(graph_->draw(kViewW, kViewH).upperX, 14 + 0.6 * 310, 1e-3);

    graph_->mouseUp();
    EXPECT_FALSE(graph_->dragging());
    EXPECT_EQ(cursor, hist::GraphCursor::Arrow);
    EXPECT_NEAR(stored("upper2"), 0.6, 1e-5);
    EXPECT_NEAR(stored("lower2"), 0.2, 1e-5);
    EXPECT_EQ(noRGBViewMode, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view_.removeImage);

    // A move after the release changes nothing.
    graph_->mouseDragged(10);
    EXPECT_NEAR(stored("upper2"), 0.6, 1e-5);
}

TEST_F(HistGraph, DragsStoreWindowsKeptApartAndInRange) {
    struct Case {
        const char* what;
        double pressAt; // share of the axis: on the lower line (0.2), upper (0.4) or between (0.3)
        double by;      // share of the axis dragged
        double lower, upper;
    } cases[] = {
        {"lower past upper", 0.2, 0.5, 0.395, 0.4},      {"upper past lower", 0.4, -0.5, 0.2, 0.205},
        {"lower below 0", 0.2, -0.5, 0.0, 0.4},          {"window right", 0.3, 0.1, 0.3, 0.5},
        {"window beyond the right", 0.3, 0.7, 0.9, 1.0}, {"window beyond the left", 0.3, -0.6, 0.0, 0.005},
    };
    fill(hist::kChannelGray, 10, 100);
    for (const Case& c : cases) {
        frames().clear();
        select({paramSet(0.2, 0.4, "GRAY", 50)});
        graph_->draw(kViewW, kViewH);
        const double x = 14 + c.pressAt * 310;
        graph_->mouseDown(x);
        ASSERT_TRUE(graph_->dragging()) << c.what;
        // In small steps, as a mouse moves.
        for (int i = 1; i <= 10; ++i) graph_->mouseDragged(x + c.by * 310 * i / 10);
        graph_->mouseUp();
        EXPECT_NEAR(stored("lower2"), c.lower, 1e-4) << c.what;
        EXPECT_NEAR(stored("upper2"), c.upper, 1e-4) << c.what;
        EXPECT_GE(stored("upper2") - stored("lower2"), hist::kGraphGap - 1e-6) << c.what;
    }
}

TEST_F(HistGraph, APressOutsideTheWindowDragsNothingButIsUndoneByItsRelease) {
    select({paramSet(0.2, 0.4, "GRAY", 50)});
    fill(hist::kChannelGray, 10, 100);
    graph_->draw(kViewW, kViewH);
    graph_->mouseDown(14 + 0.8 * 310);
    EXPECT_FALSE(graph_->dragging());
    graph_->mouseDragged(14);
    graph_->mouseUp();
    EXPECT_DOUBLE_EQ(stored("lower2"), 0.2);
    EXPECT_DOUBLE_EQ(stored("upper2"), 0.4);
    EXPECT_EQ(editor_->Edited(), 0);
    EXPECT_EQ(noRGBViewMode, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view_.removeImage);
}

// The lines of the last drawing no longer describe a selection that went away before a redraw:
// such a press is ignored, and a release after the selection went away mid-drag writes nothing
// but still gives the drawing view its ordinary picture back.
TEST_F(HistGraph, ASelectionGoneSinceTheDrawingIsNeverWritten) {
    select({paramSet(0.2, 0.4, "GRAY", 50)});
    fill(hist::kChannelGray, 10, 100);
    graph_->draw(kViewW, kViewH);
    editor_->selFrameArray(-1);
    graph_->mouseDown(14 + 0.2 * 310);
    EXPECT_FALSE(graph_->dragging());
    EXPECT_TRUE(noRGBViewMode.empty());

    editor_->selFrameArray(0);
    graph_->draw(kViewW, kViewH);
    graph_->mouseDown(14 + 0.2 * 310);
    graph_->mouseDragged(14 + 0.3 * 310);
    plist::Value kept = frames()[0];
    frames().clear();
    editor_->selFrameArray(-1);
    graph_->mouseUp();
    EXPECT_FALSE(graph_->dragging());
    EXPECT_EQ(noRGBViewMode, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view_.removeImage);
    EXPECT_DOUBLE_EQ((*kept.find("paramArray")->array())[0].find("lower2")->number().value_or(-1), 0.2);
}

TEST_F(HistGraph, TheDrawingViewShowsTheFramesPixelsInsideTheDraggedWindow) {
    const NSImagePtr main = twoGreys();
    view_.shown = view_.named = view_.mainImage = view_.selectedPic = main;
    // The frame covers the dark left part of the picture (level 8 of 31: 0.26).
    select({paramSet(0.5, 0.9, "GRAY", 50)});
    graph_->draw(kViewW, kViewH);
    graph_->mouseDown(14 + 0.7 * 310); // between the lines: the dark pixels lie outside
    ASSERT_NE(view_.shown, main);
    const NSImagePtr outside = view_.shown;
    EXPECT_GT(viewRedraws, 0);
    graph_->mouseDragged(14 + 0.4 * 310); // the window now 0.2..0.6 takes them in
    ASSERT_NE(view_.shown, outside);
    // The painted zone differs from the unpainted one in the frame's pixels.
    GWorldPtr before = NSImage2GWorld(outside.get());
    GWorldPtr after = NSImage2GWorld(view_.shown.get());
    ASSERT_TRUE(before && after);
    auto pixel = [](GWorldPtr w, int x, int y) {
        PixMapHandle pm = GetGWorldPixMap(w);
        UInt32 v;
        std::memcpy(&v, reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 4, 4);
        return v;
    };
    EXPECT_NE(pixel(before, 2, 12), pixel(after, 2, 12));   // outlines count y upwards: bottom rows
    EXPECT_EQ(pixel(before, 40, 12), pixel(after, 40, 12)); // outside the frame
    DisposeGWorld(before);
    DisposeGWorld(after);
    // The frame's level table was counted on the picture: the dark level only.
    EXPECT_GT(histData[8], 0);
    EXPECT_EQ(histData[24], 0);
    graph_->mouseUp();
    EXPECT_TRUE(view_.removeImage); // the drawing view's next drawing takes the main image back
}

} // namespace
} // namespace hist_graph_model_test
