// The board listeners: told in the order they registered, each once however often it registered;
// the questions' answers when several listen, and when none does (a machine without such peers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/board_listeners.h"

namespace q7n::test {
namespace {

using inspection::BoardListener;

// Registers up to two recorders with the board listener functions and compares what they were
// told, and in which order, with a log they share. A recorder writes its name and the call's
// arguments to the log before it answers from its own fields, so the log also shows who was not
// asked. Registration outlives a single call, so the fixture takes both recorders off again after
// each test.
struct Recorder final : BoardListener {
    Recorder(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    bool connectionPasses(short mode) override {
        log.push_back(name + " connection " + std::to_string(mode));
        return passes;
    }
    std::string wildMatchNumber() override {
        log.push_back(name + " wild");
        return number;
    }
    bool countUpTendencyNG() override {
        log.push_back(name + " tendency");
        return limit;
    }
    bool takesBoardResult(unsigned char ng) override {
        log.push_back(name + " takes " + std::to_string(ng));
        return takes;
    }
    void boardResult(const char* barcode, int ok) override {
        log.push_back(name + " result " + barcode + " " + std::to_string(ok));
    }
    void boardEnding() override {
        log.push_back(name + " ending");
        // Changes the list of listeners while tellBoardEnding is still going through it.
        if (leaveWhenTold) inspection::stopListeningToBoards(this);
    }

    std::string name;
    std::vector<std::string>& log;
    // These defaults match the answers given without listeners, so a test sets only the field it
    // is about.
    bool passes = true, limit = false, takes = false, leaveWhenTold = false;
    std::string number;
};

class BoardListenersTest : public ::testing::Test {
protected:
    // The recorders die with the fixture; left registered, they would be dangling pointers in the
    // next test. This also runs when neither was registered or one has already left.
    void TearDown() override {
        inspection::stopListeningToBoards(&a);
        inspection::stopListeningToBoards(&b);
    }
    // Declared before the recorders, which hold a reference to it, so it is built first and
    // destroyed last.
    std::vector<std::string> log;
    Recorder a{"a", log}, b{"b", log};
};

TEST_F(BoardListenersTest, WithoutListenersNothingIsToldAndEveryAnswerIsThatOfAMachineWithoutPeers) {
    ASSERT_EQ(inspection::boardListenerCount(), 0);
    EXPECT_TRUE(inspection::connectionPasses(1));
    EXPECT_EQ(inspection::wildMatchNumber(), "");
    EXPECT_FALSE(inspection::extraBarcodeRead());
    EXPECT_FALSE(inspection::countUpTendencyNG());
    EXPECT_FALSE(inspection::tellTakesBoardResult(1));
    inspection::tellBoardEnding();
    EXPECT_TRUE(log.empty());
}

TEST_F(BoardListenersTest, ListenersAreToldInTheOrderTheyRegisteredAndOnceEach) {
    inspection::listenToBoards(&b);
    inspection::listenToBoards(&a);
    // The second registration of b neither adds an entry nor moves it behind a: the count stays 2
    // and b is still told first.
    inspection::listenToBoards(&b);
    EXPECT_EQ(inspection::boardListenerCount(), 2);
    inspection::tellBoardResult("K-1", 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b result K-1 1", "a result K-1 1"}));
    inspection::stopListeningToBoards(&b);
    log.clear();
    inspection::tellBoardResult("K-2", 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a result K-2 0"}));
}

// A window that goes while it is told leaves the others told all the same.
TEST_F(BoardListenersTest, AListenerThatStopsWhileToldLeavesTheOthersTold) {
    a.leaveWhenTold = true;
    // The one that leaves is registered first, so b's turn comes after the removal; a walk by
    // position over the shrunken list would step past b.
    inspection::listenToBoards(&a);
    inspection::listenToBoards(&b);
    inspection::tellBoardEnding();
    EXPECT_EQ(log, (std::vector<std::string>{"a ending", "b ending"}));
    EXPECT_EQ(inspection::boardListenerCount(), 1);
}

// Refusals and numbers answer at the first listener that gives one; counts and results reach every
// listener.
TEST_F(BoardListenersTest, QuestionsAnsweredBySeveralListeners) {
    inspection::listenToBoards(&a);
    inspection::listenToBoards(&b);
    a.passes = false;
    a.number = "W-7";
    EXPECT_FALSE(inspection::connectionPasses(1));
    EXPECT_EQ(inspection::wildMatchNumber(), "W-7");
    // b is missing from the log because a's refusal and a's number each settled the question.
    EXPECT_EQ(log, (std::vector<std::string>{"a connection 1", "a wild"}));

    log.clear();
    a.limit = true;
    b.takes = true;
    EXPECT_TRUE(inspection::countUpTendencyNG());
    EXPECT_TRUE(inspection::tellTakesBoardResult(0));
    // a has already answered true to the tendency question and b is asked all the same; for the
    // board result, b's yes alone makes the answer true.
    EXPECT_EQ(log, (std::vector<std::string>{"a tendency", "b tendency", "a takes 0", "b takes 0"}));

    log.clear();
    a.passes = true;
    // An empty number counts as no answer, so the question passes on to b.
    a.number.clear();
    b.number = "W-8";
    EXPECT_TRUE(inspection::connectionPasses(1));
    EXPECT_EQ(inspection::wildMatchNumber(), "W-8");
    EXPECT_EQ(log, (std::vector<std::string>{"a connection 1", "b connection 1", "a wild", "b wild"}));
}

} // namespace
} // namespace q7n::test
