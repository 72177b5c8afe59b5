// The mapping adjustment: after the sampling run of the standard plate has measured every mark's
// correction, the operator steps through the marks with the stage standing on each corrected
// position and shifts the correction until the live view's cross lies on the mark.
//
// The corrections are the sampling run's own arrays, changed in place, so that what the operator
// leaves is what the run registers. A correction that would send the stage beyond its travel
// (widened by 500 stage units) is kept all the same; only the move is refused and the message says
// "Area over!". The window that shows this (machine/panels/adjust_mapping_window.h) holds no logic
// of its own. Main thread only.
#pragma once

#include <string>

namespace q7n::machine {

// The action tags: the window's buttons and the keys.
inline constexpr int kAdjustMappingUpdate = 1;     // asks, and on OK ends the adjustment
inline constexpr int kAdjustMappingNext = 100;     // key N
inline constexpr int kAdjustMappingPrevious = 101; // key B
inline constexpr int kAdjustMappingXPlus = 200;    // left arrow
inline constexpr int kAdjustMappingXMinus = 201;   // right arrow
inline constexpr int kAdjustMappingYMinus = 300;   // down arrow
inline constexpr int kAdjustMappingYPlus = 301;    // up arrow
inline constexpr const char* kAdjustMappingAreaOver = "Area over!";
inline constexpr const char* kAdjustMappingQuestion = "Are you sure to update this value?";

// The action tag of a key (the keyboard's virtual key codes: N 45, B 11, arrows 123 to 126); 0 for
// a key the adjustment does not take.
int adjustMappingKeyTag(int keyCode);

// The stage units one arrow press shifts a correction by: 5 with the Option key, else 1.
inline int adjustMappingStep(bool option) {
    return option ? 5 : 1;
}

class AdjustMappingMovePoint {
public:
    // Takes the marks (n of them in `row` rows; nominal x, y and corrections xx, yy, not owned)
    // and starts on mark 0 with no moves made. The stage is not moved until an action asks.
    void start(int n, int row, int* x, int* y, int* xx, int* yy);

    // Carries out one action; `option` is the Option key's state with it. Answers the code that
    // ends the adjustment (1 after the update question was answered OK), else 0.
    int myActionByTag(int tag, bool option);

    // Moves to the current mark's corrected position when it lies inside the travel widened by 500
    // stage units; otherwise shows "Area over!" and the stage stays. True when the stage moved.
    bool Aptp_();

    int n() const { return n_; }
    int row() const { return row_; }
    int myN() const { return myN_; }
    int myN_operation() const { return myN_operation_; }
    // "%d/%d" (current mark + 1, n), or "Area over!".
    const std::string& message() const { return message_; }

private:
    void showCount();

    int n_ = 0;
    int row_ = 0;
    int* x_ = nullptr;
    int* y_ = nullptr;
    int* xx_ = nullptr;
    int* yy_ = nullptr;
    int myN_ = 0;
    int myN_operation_ = 0;
    std::string message_;
};

// The one controller of the run, made on first use.
AdjustMappingMovePoint& sharedAdjustMappingMovePoint();

} // namespace q7n::machine
