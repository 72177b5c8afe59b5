// Boards taught the way the system teaches them, judged by the run's own judgement on the simulated
// machine. Parts are made with newObj on fields of the generated board; each part's reference
// picture is taken from its own field, captured as the run captures a field; the camera then shows
// the board with noise, and an NG is a real fault drawn into the board the camera shows: a part
// missing, its place filled with a colour its picture never had. Nothing scripts a verdict.
//
// Geometry of the simulated machine: the stage runs against the machine's X (stage x = 45000 -
// moveX), one frame pixel is 2.5 stage units, and the board world the run judges in (gWorld, the
// live view's 320 x 240 at (20, 20)) shows the 640 x 480 frame at half size. Fields between
// (36000, 1000) and (43000, 6500) lie wholly on the generated board.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/tests/sim_camera_path.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/camera_sim.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {

// What the judgement left in one part: whether it was judged, its verdict and what it measured.
struct PartState {
    UInt8 inspected = 0;
    bool ng = false;
    SInt16 ngCode = 0;
    SInt32 score = 0;
    SInt32 reference = 0;
    SInt16 measureOffset = 0;
    SInt16 measuredAngle = 0;
    UInt8 judgements = 0;
    std::vector<char> ngPicture; // the NG picture's bytes, none when it has none
    bool operator==(const PartState&) const = default;
};

inline PartState partState(OBJ** o) {
    PartState p;
    p.inspected = (**o).inspected;
    p.ng = ((**o).flags & kObjFlagNG) != 0;
    p.ngCode = (**o).ngCode;
    p.score = (**o).score;
    p.reference = obj::get<SInt32>(o, obj::judge::kReferenceField);
    p.measureOffset = obj::get<SInt16>(o, kObjMeasureOffset);
    p.measuredAngle = obj::get<SInt16>(o, obj::judge::kMeasuredAngle);
    p.judgements = obj::get<UInt8>(o, obj::judge::kJudgeCounter);
    if (Handle pic = obj::errPic(o)) p.ngPicture.assign(*pic, *pic + GetHandleSize(pic));
    return p;
}

inline std::ostream& operator<<(std::ostream& os, const PartState& p) {
    return os << (p.inspected ? "judged " : "not judged ") << (p.ng ? "NG" : "OK") << " code " << p.ngCode
              << " score " << p.score << " reference " << p.reference << " offset " << p.measureOffset
              << " angle " << p.measuredAngle << " judgements " << int(p.judgements) << " NG picture "
              << p.ngPicture.size() << " bytes";
}

class TaughtBoardTest : public RunOnSimulatorTest {
protected:
    // A field wholly on the generated board, and the board world's frame.
    static constexpr LongPoint kBoardField{38000, 2000};
    static constexpr Rect kBoardWorld{20, 20, 260, 340};
    // The parts' own judgement: their own parameters, a pass mark of 88 % and two pixels of search.
    static constexpr UInt32 kOwnParameters = 1u << 12;
    static constexpr SInt16 kPassMark = 88;
    static constexpr int kPartSearch = 2;
    // The camera's noise (standard deviation of each channel, 8-bit levels).
    static constexpr double kNoise = 2.0;

    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        prepareRunJudgement();
        showBoard();
    }
    void TearDown() override {
        closeBoardCamera();
        std::filesystem::remove(boardPath_);
        RunOnSimulatorTest::TearDown();
    }

    // A part of the board: its frame r in the board world of field `at`, with the run's own
    // judgement parameters; untaught until teach().
    OBJ** part(LongPoint at, Rect r, OBJ*** head = nullptr) {
        OBJ** o = head ? newObj(head) : newObj();
        (**o).kind = 0;
        (**o).rect = r;
        (**o).moveX = at.h;
        (**o).moveY = at.v;
        (**o).flags |= kOwnParameters;
        (**o).kindWord44 = kPassMark;
        (**o).searchMargin = SInt8(kPartSearch);
        (**o).searchMargins = UInt16(kPartSearch | kPartSearch << 8);
        (**o).score = 100;
        clearInfo(o);
        return o;
    }
    // The k-th of a field's 13 x 10 places, 24 pixels apart: a 16-pixel frame, clear of its
    // neighbours' faults.
    static Rect place(int k) { return frameAt(k, 24, 13, 16); }
    // The k-th of a field's 20 x 15 places, 16 pixels apart: a 14-pixel frame, for fields of many
    // parts that fail together.
    static Rect densePlace(int k) { return frameAt(k, 16, 20, 14); }

    // `count` parts of the board field on its places, rectangles with every third an oval, untaught;
    // each tenth from the `missingAt`-th on goes into missing.
    std::vector<OBJ**> fieldParts(int count, int missingAt, std::set<OBJ**>& missing) {
        std::vector<OBJ**> parts;
        for (int k = 0; k < count; ++k) {
            OBJ** o = part(kBoardField, place(k));
            (**o).kind = k % 3 == 1 ? kKindOVAL : kKindRECT;
            parts.push_back(o);
            if (k % 10 == missingAt) missing.insert(o);
        }
        return parts;
    }

    // Takes the reference picture of every part of the list (from head) that has none from its
    // own field, captured as the run captures a field. Kinds below 0 and placement points without
    // a frame have no picture; a cell aid teaches itself at its first judgement.
    void teach(OBJ** head = nullptr) {
        // Parts are taught on the good board.
        if (!shownMissing_.empty()) showBoard();
        std::map<std::pair<long, long>, std::vector<OBJ**>> fields;
        for (OBJ** o = head ? head : getHeadObj(); o; o = obj::next(o))
            if ((**o).kind >= 0 && (**o).kind != 6 && (**o).picNum == 0 && !EmptyRect(&(**o).rect))
                fields[{long((**o).moveX), long((**o).moveY)}].push_back(o);
        for (auto& [at, parts] : fields) {
            ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, LongPoint{SInt32(at.first), SInt32(at.second)},
                                              false));
            stageAt_[at] = stage->position();
            for (OBJ** o : parts) {
                Rect r = (**o).rect;
                ASSERT_TRUE(addPic(o, GWorld2PicHandle(gWorld, &r)));
            }
        }
    }

    // The camera shows the board with the parts given missing (none: the good board).
    void showBoard(const std::set<OBJ**>& missing = {}) {
        // The good board is the camera's own generated board; a board with parts missing is that
        // board with their places filled in, written losslessly for the camera to load.
        const bool good = missing.empty();
        cv::Mat shown = good ? cv::Mat() : goodBoard().clone();
        for (OBJ** o : missing) {
            const auto at = stageAt_.find({long((**o).moveX), long((**o).moveY)});
            ASSERT_NE(at, stageAt_.end()) << "only a taught part can be missing";
            const cv::Rect r = boardRect(at->second, (**o).rect) & cv::Rect(0, 0, shown.cols, shown.rows);
            const cv::Scalar mean = cv::mean(shown(r));
            shown(r).setTo(cv::Scalar(255 - mean[0], 255 - mean[1], 255 - mean[2]));
        }
        if (!good) {
            ASSERT_TRUE(q7n::test::writePicture(boardPath_.string(), shown));
        }
        shownMissing_ = missing;
        closeBoardCamera();
        static std::atomic<int> n{0};
        const std::string socket =
            (std::filesystem::temp_directory_path() /
             ("q7n-taught-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
                .string();
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 0;
        o.boardImagePath = good ? std::string() : boardPath_.string();
        o.noise = noise_;
        fieldCamera = std::make_unique<sim::SimCamera>(sim, *stage, o);
        // The DOAL ring lights the board as brightly as the white light: with the flip-flop on,
        // frames alternate between the two and a field capture takes whichever comes, so a part
        // must look alike in both for its judgement to depend on the board, not on the frame.
        fieldCamera->lights().setLevels(255, 255, 0, 0);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        // A camera just opened can be slow to send on a busy machine: the tests' captures begin
        // once it has sent frames of the board it now shows, never with a frame of the one before.
        int frames = 0;
        for (int tries = 0; tries < 200 && frames < 3; ++tries) frames += sgidle() != 0 ? 1 : 0;
        ASSERT_EQ(frames, 3) << "the camera sends no frames";
    }

    // The judgements the run made of an object so far.
    static int judgements(OBJ** o) { return obj::get<UInt8>(o, obj::judge::kJudgeCounter); }
    static bool isNG(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }
    // The stage's own position (the controller's count) when the field at `at` was taught.
    sim::StagePoint stageAtField(LongPoint at) const { return stageAt_.at({long(at.h), long(at.v)}); }
    // The taught field whose stage position is p; {-1, -1} when no field was taught there.
    LongPoint fieldAtStage(sim::StagePoint p) const {
        for (const auto& [at, position] : stageAt_)
            if (position == p) return LongPoint{SInt32(at.first), SInt32(at.second)};
        return LongPoint{-1, -1};
    }

private:
    static Rect frameAt(int k, int pitch, int columns, int size) {
        const short top = short(kBoardWorld.top + pitch * (k / columns) + (pitch - size) / 2);
        const short left = short(kBoardWorld.left + pitch * (k % columns) + (pitch - size) / 2);
        return Rect{top, left, short(top + size), short(left + size)};
    }
    // The board picture's rectangle under the frame r of the board world captured at stage p: the
    // frame's centre is board pixel p * 0.4, the world the frame at half size.
    static cv::Rect boardRect(sim::StagePoint p, Rect r) {
        const long cx = p.x * 200 / 500, cy = p.y * 200 / 500;
        const int left = int(cx - 320 + 2 * (r.left - kBoardWorld.left));
        const int top = int(cy - 240 + 2 * (r.top - kBoardWorld.top));
        // A margin beyond the part's search, so that the search cannot find it beside its place.
        const int margin = 2 * (kPartSearch + 2);
        return cv::Rect(left - margin, top - margin, 2 * (r.right - r.left) + 2 * margin,
                        2 * (r.bottom - r.top) + 2 * margin);
    }
    // The generated board, made once for the program: every case starts from the same bytes and
    // none changes them (a board with parts missing is drawn on a copy).
    static const cv::Mat& goodBoard() {
        static const cv::Mat board = sim::generatedBoardImage();
        return board;
    }
    void closeBoardCamera() {
        if (!fieldCamera) return;
        closeSimulatedCameraPath();
        fieldCamera.reset();
    }

protected:
    // The camera's noise from the next showBoard on; a test that compares two captures of one board
    // takes it away, so that the two frames are alike.
    double noise_ = kNoise;

private:
    std::map<std::pair<long, long>, sim::StagePoint> stageAt_;
    std::set<OBJ**> shownMissing_;
    std::filesystem::path boardPath_ =
        std::filesystem::temp_directory_path() / ("q7n-taught-board-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope_;
    hooks::Hooks<inspection::BoardViewPort>::Scoped taughtBoardViewScope_;
};

} // namespace q7n::test
