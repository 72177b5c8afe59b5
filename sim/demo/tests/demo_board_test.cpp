// The demo boards and their programs: the program loads back through the program load with what
// the teaching put in, its parts made as the system makes a new object; the boards differ from the
// nominal one exactly by their placement and, for the defective board, at the places of the
// faulted parts; the second board's random layout has what it is made for.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "files/tests/program_fixture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/run/check_basic.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/demo/demo.h"
#include "tests/support/rect_compare.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

// A board's pictures, drawn once for the whole suite.
struct Pictures {
    explicit Pictures(DemoBoard b) : board(std::move(b)) {}
    DemoBoard board;
    cv::Mat nominal = drawBoard(board, BoardForm::Nominal);
    cv::Mat good = drawBoard(board, BoardForm::Good);
    cv::Mat defective = drawBoard(board, BoardForm::Defective);
};
enum class Which { Demo, Second };
const Pictures& pictures(Which which = Which::Demo) {
    static const Pictures demo(demoBoard());
    static const Pictures second(secondBoard());
    return which == Which::Demo ? demo : second;
}
std::string boardName(const testing::TestParamInfo<Which>& c) {
    return c.param == Which::Demo ? "demo" : "second";
}

cv::Rect viewRect(const DemoOptics& o, const Rect& r) {
    return cv::Rect(r.left - o.viewLeft, r.top - o.viewTop, r.right - r.left, r.bottom - r.top);
}

// The centroid (view pixels, in view coordinates) of the marker pad's colour inside a window.
cv::Point2d padCentroid(const DemoOptics& o, const cv::Mat& view, const Rect& window) {
    cv::Mat mask;
    cv::inRange(view(viewRect(o, window)), cv::Scalar(200, 200, 200), cv::Scalar(255, 255, 255), mask);
    const cv::Moments m = cv::moments(mask, true);
    if (m.m00 == 0) return {-1, -1};
    return {window.left + m.m10 / m.m00, window.top + m.m01 / m.m00};
}

class DemoProgramTest : public ProgramTest, public testing::WithParamInterface<Which> {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
    }
    void TearDown() override {
        clearProgram();
        resetMarkerTable();
        ProgramTest::TearDown();
    }
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
};

// Saved, cleared and loaded: both marker objects lead side A with their taught records, every part
// is an object of its kind at its field with its frame, name, search range and the picture cut
// from the nominal view, made as a new object is (the preference record's cell size, no own
// parameters or pass mark); the marker table and the high-speed setting come back.
TEST_P(DemoProgramTest, TheProgramLoadsBackWithItsObjectsPicturesAndMarkers) {
    const Pictures& p = pictures(GetParam());
    const DemoBoard& b = p.board;
    // A cell size no zeroed record has.
    prefs::write<SInt16>(kPrefDefaultObjParam, 12);
    for (bool highSpeed : {false, true}) {
        SCOPED_TRACE(highSpeed);
        ASSERT_TRUE(buildDemoProgram(b, p.nominal, ProgramOptions{highSpeed, false}));
        const auto file = dir() / (highSpeed ? "demo-hs" : "demo");
        ASSERT_TRUE(saveDemoProgram(file));
        clearProgram();
        resetMarkerTable();
        setStdConfig();
        FSSpec spec{};
        ASSERT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
        ASSERT_EQ(doLoad(nullptr, &spec), 1);

        EXPECT_EQ(myConfig[kConfigHiSpeed] != 0, highSpeed);
        const std::vector<OBJ**> objs = objects(kSideA);
        ASSERT_EQ(objs.size(), 2 + b.parts.size());
        for (int m = 0; m < 2; ++m) {
            OBJ** o = objs[std::size_t(m)];
            EXPECT_EQ(+(**o).kind, m == 0 ? -1 : -2);
            EXPECT_EQ(UInt32((**o).flags) & kObjFlagHidden, 0u);
            EXPECT_EQ(+(**o).moveX, b.markers[std::size_t(m)].centre.x);
            EXPECT_EQ(+(**o).moveY, b.markers[std::size_t(m)].centre.y);
            Handle h = obj::blockMarker(o);
            ASSERT_NE(h, nullptr);
            ASSERT_GE(GetHandleSize(h), long(kBlockMarkerSize));
            const MarkerRec& rec = reinterpret_cast<BlockMarker*>(*h)->marker;
            for (const MarkerRec* r : std::array<const MarkerRec*, 2>{&rec, &::marker[m]}) {
                EXPECT_EQ(+r->type, 1);
                EXPECT_EQ(+r->x, b.markers[std::size_t(m)].centre.x);
                EXPECT_EQ(+r->y, b.markers[std::size_t(m)].centre.y);
                EXPECT_EQ(markers::field<Rect>(*r, kMarkerSearchRect), markerWindow(b));
                EXPECT_EQ(markers::field<Point>(*r, kMarkerNominalSize).h,
                          b.markers[std::size_t(m)].diameter);
            }
        }
        std::map<std::pair<long, long>, cv::Mat> views;
        for (std::size_t i = 0; i < b.parts.size(); ++i) {
            const DemoPart& part = b.parts[i];
            OBJ** o = objs[2 + i];
            SCOPED_TRACE(part.name);
            EXPECT_EQ(+(**o).kind, part.kind == PartKind::Rect ? kKindRECT : kKindOVAL);
            EXPECT_EQ(+(**o).moveX, part.cell.x);
            EXPECT_EQ(+(**o).moveY, part.cell.y);
            EXPECT_EQ(Rect((**o).rect), partFrame(b, part));
            EXPECT_EQ(int((**o).searchMargins), int(b.searchRange | b.searchRange << 8));
            EXPECT_EQ(+(**o).defaultParam, 12);
            EXPECT_EQ(UInt32((**o).flags) & inspection::basic::kBasicOwnParameters, 0u);
            EXPECT_EQ(+(**o).kindWord44, 0) << "no own pass mark";
            char name[32] = {};
            ASSERT_TRUE(getObjName(o, name));
            EXPECT_EQ(std::string(name), part.name);
            ASSERT_EQ(+(**o).picNum, 1);
            PicHandle pic = obj::picSlot(o, 0);
            ASSERT_NE(pic, nullptr);
            Rect frame = (**o).rect;
            GWorldPtr drawn = nullptr;
            ASSERT_EQ(NewGWorld(&drawn, 16, &frame, nullptr, nullptr, 0), noErr);
            {
                const q7n::qd::SavedGWorld saved(drawn);
                DrawPicture(pic, &frame);
            }
            const cv::Rect r = viewRect(b.optics, frame);
            auto& view = views[{part.cell.x, part.cell.y}];
            if (view.empty()) view = b.optics.view(p.nominal, part.cell);
            // The picture holds the view's pixels at 5 bits a channel.
            PixMapHandle pm = GetGWorldPixMap(drawn);
            const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm));
            int wrong = 0;
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    const cv::Vec3b want = view.at<cv::Vec3b>(r.y + y, r.x + x);
                    const unsigned char* q = base + y * GetPixRowBytes(pm) + 2 * x;
                    const unsigned v = unsigned(q[0] << 8 | q[1]);
                    wrong += ((v >> 10) & 31) != unsigned(want[2] >> 3) ||
                             ((v >> 5) & 31) != unsigned(want[1] >> 3) || (v & 31) != unsigned(want[0] >> 3);
                }
            DisposeGWorld(drawn);
            EXPECT_EQ(wrong, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, DemoProgramTest, testing::Values(Which::Demo, Which::Second), boardName);

// The variant without markers: both marker objects hidden, so the save leaves them out as it
// leaves out every hidden object, and the loaded program has its parts only.
TEST_F(DemoProgramTest, TheVariantWithoutMarkersHasNoMarkerObjects) {
    const Pictures& p = pictures();
    ASSERT_TRUE(buildDemoProgram(p.board, p.nominal, ProgramOptions{false, true}));
    const std::vector<OBJ**> made = objects(kSideA);
    ASSERT_EQ(made.size(), 2 + p.board.parts.size());
    for (int m = 0; m < 2; ++m) EXPECT_NE(UInt32((**made[std::size_t(m)]).flags) & kObjFlagHidden, 0u);
    const auto file = dir() / "demo-nomark";
    ASSERT_TRUE(saveDemoProgram(file));
    clearProgram();
    FSSpec spec{};
    ASSERT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    const std::vector<OBJ**> loaded = objects(kSideA);
    ASSERT_EQ(loaded.size(), p.board.parts.size());
    for (OBJ** o : loaded) {
        EXPECT_GE(+(**o).kind, 0);
        EXPECT_EQ(UInt32((**o).flags) & kObjFlagHidden, 0u);
    }
}

// Each marker in the good board's view at its move point sits off the view's centre by the drawn
// placement: both view axes against the machine's, 5 stage units a view pixel. This is the offset
// the position aid must find.
class DemoBoardTest : public testing::TestWithParam<Which> {};

TEST_P(DemoBoardTest, TheGoodBoardLiesShiftedAndTurnedByThePlacement) {
    const Pictures& p = pictures(GetParam());
    const DemoBoard& b = p.board;
    const Rect window = markerWindow(b);
    const double unitsPerView = 1000.0 / b.optics.resolution;
    for (std::size_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const DemoMarker& marker = b.markers[m];
        const cv::Point2d nominal = padCentroid(b.optics, b.optics.view(p.nominal, marker.centre), window);
        const cv::Point2d real = padCentroid(b.optics, b.optics.view(p.good, marker.centre), window);
        const cv::Point2d placed = b.placement.place(
            cv::Point2d(double(marker.centre.x), double(marker.centre.y)), b.markers[0].centre);
        const double wantX = -(placed.x - double(marker.centre.x)) / unitsPerView;
        const double wantY = -(placed.y - double(marker.centre.y)) / unitsPerView;
        EXPECT_NEAR(real.x - nominal.x, wantX, 0.5);
        EXPECT_NEAR(real.y - nominal.y, wantY, 0.5);
    }
    // The turn moves the second marker beyond the shift alone, by more than a view pixel.
    const cv::Point2d second(double(b.markers[1].centre.x), double(b.markers[1].centre.y));
    const cv::Point2d placed = b.placement.place(second, b.markers[0].centre);
    EXPECT_GT(std::hypot(placed.x - second.x - double(b.placement.shift.x),
                         placed.y - second.y - double(b.placement.shift.y)),
              unitsPerView);
}

// The defective board differs from the good one inside the frames of the faulted parts only (the
// shifted part's frame widened by its shift), and inside each of them; the good board in its
// fields without markers differs from the nominal one only by the placement, so that the
// program's search range cannot cover it without the markers.
TEST_P(DemoBoardTest, TheFaultsSitWhereTheProgramSays) {
    const Pictures& p = pictures(GetParam());
    const DemoBoard& b = p.board;
    const auto faulty = faultyParts(b);
    ASSERT_EQ(faulty.size(), 4u);
    std::map<Fault, int> kinds;
    for (const DemoPart* f : faulty) ++kinds[f->fault];
    EXPECT_EQ(kinds.size(), 4u) << "one part of each fault";

    const double unitsPerView = 1000.0 / b.optics.resolution;
    for (const StagePos& cell : b.cells) {
        cv::Mat diff;
        cv::absdiff(b.optics.view(p.good, cell), b.optics.view(p.defective, cell), diff);
        cv::Mat changed;
        cv::cvtColor(diff, changed, cv::COLOR_BGR2GRAY);
        changed = changed > 0;
        cv::Mat faultedFrames = cv::Mat::zeros(changed.size(), CV_8U);
        for (const DemoPart& part : b.parts) {
            if (!(part.cell == cell)) continue;
            SCOPED_TRACE(part.name);
            // The frame where the real board has the part: the nominal frame moved by the placement.
            const cv::Point2d placed = b.placement.place(
                cv::Point2d(double(part.centre.x), double(part.centre.y)), b.markers[0].centre);
            const int dx = int(std::lround(-(placed.x - double(part.centre.x)) / unitsPerView));
            const int dy = int(std::lround(-(placed.y - double(part.centre.y)) / unitsPerView));
            // Nominal to good: the part moved by more than the search range without the markers.
            EXPECT_GT(std::max(std::abs(dx), std::abs(dy)), b.searchRange);
            if (part.fault == Fault::None) continue;
            Rect frame = partFrame(b, part);
            OffsetRect(&frame, SInt16(dx), SInt16(dy));
            if (part.fault == Fault::ShiftedBeyondSearch) frame.right = SInt16(frame.right + b.faultShift);
            const cv::Rect r = viewRect(b.optics, frame) & cv::Rect(0, 0, changed.cols, changed.rows);
            EXPECT_GT(cv::countNonZero(changed(r)), 20);
            faultedFrames(r).setTo(255);
        }
        changed.setTo(0, faultedFrames);
        EXPECT_EQ(cv::countNonZero(changed), 0) << "a change outside every faulted frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, DemoBoardTest, testing::Values(Which::Demo, Which::Second), boardName);

// The second board is another board than the demo's: blue, taller than wide, parts of several
// sizes lying flat and upright, close pairs a few pixels apart, clear of each other otherwise and
// inside their views. Its faults are of a realistic size: the missing part has a mate a few pixels
// away, the solder ball's area is about a fifth of its body, the discoloured region is one part of
// its body; the shifted part moves beyond its search range, one part lies moved within it.
TEST(SecondBoard, HasTheLayoutAndFaultsItIsMadeFor) {
    const DemoBoard& demo = pictures(Which::Demo).board;
    const DemoBoard& b = pictures(Which::Second).board;
    EXPECT_GT(b.boardHeight, b.boardWidth);
    EXPECT_LT(demo.boardHeight, demo.boardWidth);
    EXPECT_GT(b.solderMask[0], b.solderMask[1] + 40) << "blue";
    EXPECT_GT(b.solderMask[0], b.solderMask[2] + 40);

    // Bodies in view pixels of their fields.
    std::vector<cv::Rect2d> bodies;
    for (const DemoPart& p : b.parts) {
        const cv::Point2d c =
            b.optics.viewOfMachine(p.cell, cv::Point2d(double(p.centre.x), double(p.centre.y)));
        bodies.emplace_back(c.x - p.width / 2.0, c.y - p.height / 2.0, p.width, p.height);
    }
    const cv::Rect2d view(b.optics.viewLeft, b.optics.viewTop, b.optics.viewWidth, b.optics.viewHeight);
    // The gap between two bodies of one field, view pixels (negative when they overlap).
    auto gap = [&](std::size_t i, std::size_t j) {
        const cv::Rect2d &a = bodies[i], &c = bodies[j];
        const double gh = std::max(a.x, c.x) - std::min(a.br().x, c.br().x);
        const double gv = std::max(a.y, c.y) - std::min(a.br().y, c.br().y);
        return std::max(gh, gv);
    };
    std::set<std::pair<int, int>> sizes;
    int flat = 0, upright = 0, ovals = 0, pairs = 0;
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        const DemoPart& p = b.parts[i];
        SCOPED_TRACE(p.name);
        sizes.insert({std::min(p.width, p.height), std::max(p.width, p.height)});
        if (p.kind == PartKind::Oval)
            ++ovals;
        else if (p.upright())
            ++upright;
        else
            ++flat;
        const Rect f = partFrame(b, p);
        const cv::Rect2d frame(f.left, f.top, f.right - f.left, f.bottom - f.top);
        EXPECT_EQ(frame & view, frame) << "the frame inside the view";
        for (std::size_t j = i + 1; j < b.parts.size(); ++j) {
            if (!(b.parts[j].cell == p.cell)) continue;
            const double g = gap(i, j);
            EXPECT_GT(g, 3.0) << b.parts[j].name;
            if (g <= 8.0) ++pairs;
        }
    }
    EXPECT_GE(sizes.size(), 5u);
    EXPECT_GT(flat, 0);
    EXPECT_GT(upright, 0);
    EXPECT_GT(ovals, 0);
    EXPECT_GE(pairs, 2);

    int moved = 0;
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        const DemoPart& p = b.parts[i];
        SCOPED_TRACE(p.name);
        const double body = double(p.width) * p.height;
        const cv::Rect2d bodyAtOrigin(-p.width / 2.0, -p.height / 2.0, p.width, p.height);
        if (p.offset != cv::Point()) {
            ++moved;
            EXPECT_EQ(p.fault, Fault::None);
            EXPECT_LE(std::max(std::abs(p.offset.x), std::abs(p.offset.y)), b.searchRange);
        }
        switch (p.fault) {
        case Fault::Missing: {
            double nearest = 1e9;
            for (std::size_t j = 0; j < b.parts.size(); ++j)
                if (j != i && b.parts[j].cell == p.cell) nearest = std::min(nearest, gap(i, j));
            EXPECT_LE(nearest, 8.0) << "one of a close pair";
            break;
        }
        case Fault::SolderBall: {
            const double d = p.spotSize.width;
            EXPECT_NEAR(M_PI * d * d / 4 / body, 0.2, 0.02);
            const cv::Rect2d ball(p.spot.x - d / 2, p.spot.y - d / 2, d, d);
            EXPECT_EQ(ball & bodyAtOrigin, ball) << "on the body";
            break;
        }
        case Fault::ColourRegion: {
            const cv::Rect2d region(p.spot.x - p.spotSize.width / 2, p.spot.y - p.spotSize.height / 2,
                                    p.spotSize.width, p.spotSize.height);
            EXPECT_EQ(region & bodyAtOrigin, region) << "on the body";
            EXPECT_LT(region.area(), body / 2) << "one region, not the whole";
            EXPECT_GT(cv::norm(p.faultColour - p.colour), 60.0);
            break;
        }
        case Fault::ShiftedBeyondSearch:
            EXPECT_GT(b.faultShift, 2 * b.searchRange);
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(moved, 1);
}

} // namespace
} // namespace q7n::test
