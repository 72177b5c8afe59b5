// The picture of a run's NG places: the places read from the run's output as the application
// writes it, each frame standing round the part of its name where that part lies on the board in
// the machine, framed and named on the board picture the camera served.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "sim/demo/demo.h"

namespace q7n::sim::demo {
namespace {

TEST(NgPicture, ReadsThePlacesOfARunsOutput) {
    std::istringstream run("message: OFFSET X=0.45 Y=-0.30\n"
                           "TTL 30 NG 3 AV.0.41mm/sec LAP 3.1sec\n"
                           "NG\n"
                           "NG place x=38950 y=39200 kind=RECT code=1 number=8 name=U2\n"
                           "NG place x=-5 y=3200 kind=OVAL code=2 number=7 name=C2 left\n"
                           "NG place x=1 y=2 kind=RECT code=1 number=0 name=\n"
                           "NG place x=12a y=2 kind=RECT code=1 number=0 name=R9\n"
                           "board time: 3.2 s from the start button to the verdict\n");
    const std::vector<RunNgPlace> places = ngPlacesOfRun(run);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].nominal, (StagePos{38950, 39200}));
    EXPECT_EQ(places[0].name, "U2");
    EXPECT_EQ(places[1].nominal, (StagePos{-5, 3200}));
    EXPECT_EQ(places[1].name, "C2 left");
    EXPECT_EQ(places[2].name, "");
}

// The frame of every part of both boards, placed at its nominal position, stands round its body as
// the good board in the machine shows it: the body's colour at the frame's centre, and nowhere on
// the frame's edge.
TEST(NgPicture, FramesEveryPartWhereTheBoardInTheMachineHasIt) {
    for (const DemoBoard& board : {demoBoard(), secondBoard()}) {
        const cv::Mat good = drawBoard(board, BoardForm::Good);
        const NgPictureBoard framing = ngPictureBoard(board);
        for (const DemoPart& part : board.parts) {
            SCOPED_TRACE(part.name);
            const cv::Rect frame = ngPlaceFrame(framing, {part.centre, part.name});
            ASSERT_TRUE((frame & cv::Rect(0, 0, good.cols, good.rows)) == frame);
            const cv::Vec3b body(cv::saturate_cast<uchar>(part.colour[0]),
                                 cv::saturate_cast<uchar>(part.colour[1]),
                                 cv::saturate_cast<uchar>(part.colour[2]));
            if (part.offset == cv::Point()) {
                EXPECT_EQ(good.at<cv::Vec3b>(frame.y + frame.height / 2, frame.x + frame.width / 2), body);
            }
            int onEdge = 0;
            for (int x = frame.x; x < frame.x + frame.width; ++x)
                onEdge += (good.at<cv::Vec3b>(frame.y, x) == body) +
                          (good.at<cv::Vec3b>(frame.br().y - 1, x) == body);
            for (int y = frame.y; y < frame.y + frame.height; ++y)
                onEdge += (good.at<cv::Vec3b>(y, frame.x) == body) +
                          (good.at<cv::Vec3b>(y, frame.br().x - 1) == body);
            EXPECT_EQ(onEdge, 0);
        }
    }
}

// On the lit boards a part's size is the body's in µm: the frame of each chip stands round its
// body, the body's albedo at its centre and none of it on the frame's edge.
TEST(NgPicture, FramesTheLitBoardsChipsRoundTheirBodies) {
    const ThirdBoard board = thirdBoard();
    const cv::Mat good = drawThirdBoard(board, BoardForm::Good).albedo();
    const NgPictureBoard framing = ngPictureBoard(board);
    int chips = 0;
    for (const ThirdPart& part : board.parts) {
        if (part.package > ThirdPackage::Chip1206 || part.fault != ThirdFault::None) continue;
        SCOPED_TRACE(part.name);
        ++chips;
        const cv::Rect frame = ngPlaceFrame(framing, {part.centre, part.name});
        EXPECT_EQ(good.at<cv::Vec3b>(frame.y + frame.height / 2, frame.x + frame.width / 2), part.bodyAlbedo);
        int onEdge = 0;
        for (int x = frame.x; x < frame.x + frame.width; ++x)
            onEdge += (good.at<cv::Vec3b>(frame.y, x) == part.bodyAlbedo) +
                      (good.at<cv::Vec3b>(frame.br().y - 1, x) == part.bodyAlbedo);
        for (int y = frame.y; y < frame.y + frame.height; ++y)
            onEdge += (good.at<cv::Vec3b>(y, frame.x) == part.bodyAlbedo) +
                      (good.at<cv::Vec3b>(y, frame.br().x - 1) == part.bodyAlbedo);
        EXPECT_EQ(onEdge, 0);
    }
    EXPECT_GT(chips, 5);
}

// The defective demo board with the places its run calls: each framed in red and named beside the
// frame; the board away from the places stays as it was.
TEST(NgPicture, FramesAndNamesThePlacesOnTheBoardPicture) {
    const DemoBoard board = demoBoard();
    const cv::Mat defective = drawBoard(board, BoardForm::Defective);
    std::vector<RunNgPlace> places;
    for (const DemoPart* p : faultyParts(board)) places.push_back({p->centre, p->name});
    ASSERT_FALSE(places.empty());
    const NgPictureBoard framing = ngPictureBoard(board);
    const cv::Mat shown = ngPlacesPicture(defective, framing, places);
    ASSERT_EQ(shown.size(), defective.size());
    const cv::Vec3b red(0, 0, 255);
    cv::Mat marked(defective.size(), CV_8U, cv::Scalar(0));
    for (const RunNgPlace& place : places) {
        SCOPED_TRACE(place.name);
        const cv::Rect frame = ngPlaceFrame(framing, place);
        EXPECT_EQ(shown.at<cv::Vec3b>(frame.y, frame.x + frame.width / 2), red);
        EXPECT_EQ(shown.at<cv::Vec3b>(frame.y + frame.height / 2, frame.br().x - 1), red);
        // The frame's inside shows the board as it is.
        const cv::Rect inside(frame.x + 5, frame.y + 5, frame.width - 10, frame.height - 10);
        EXPECT_EQ(cv::norm(shown(inside), defective(inside), cv::NORM_INF), 0.0);
        // The name: white text on red right of the frame's top-right corner.
        const cv::Rect label(frame.br().x, frame.y - 4, 80, 48);
        const cv::Mat text = shown(label & cv::Rect(0, 0, shown.cols, shown.rows));
        int white = 0;
        for (int y = 0; y < text.rows; ++y)
            for (int x = 0; x < text.cols; ++x) white += text.at<cv::Vec3b>(y, x) == cv::Vec3b(255, 255, 255);
        EXPECT_GT(white, 20);
        cv::rectangle(marked, cv::Rect(frame.x - 4, frame.y - 8, frame.width + 200, frame.height + 56),
                      cv::Scalar(255), cv::FILLED);
    }
    cv::Mat changed;
    cv::compare(shown.reshape(1), defective.reshape(1), changed, cv::CMP_NE);
    changed = changed.reshape(3);
    int stray = 0;
    for (int y = 0; y < shown.rows; ++y)
        for (int x = 0; x < shown.cols; ++x)
            stray += marked.at<uchar>(y, x) == 0 && changed.at<cv::Vec3b>(y, x) != cv::Vec3b(0, 0, 0);
    EXPECT_EQ(stray, 0);
}

} // namespace
} // namespace q7n::sim::demo
