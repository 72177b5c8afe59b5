// The capture board's interrupt timing window ("PCI BUS SPEED"): twelve timings from 100 to 650 in
// steps of 50, OK and Cancel, run modally. A timing chosen is handed to the board at once, yet the
// preference keeps it only after OK; the first click after opening only arms the choice, so that
// a stray click does not retune the board.
//
// Made for each use and dropped after it. Main thread only.
#pragma once

#include <memory>

#include "ui/panels/my_ditl.h"

class QDialog;
class QEventLoop;

namespace q7n::calibration {

// Tags of the window's controls; the timing cells carry the tags 0 to 11.
enum : int { kPCIDMAOK = 1, kPCIDMACancel = 2, kPCIDMAMatrix = 4 };

class setPCIDMAVuzo : public ui::MyDITL {
public:
    setPCIDMAVuzo();
    ~setPCIDMAVuzo() override;

    // Shows the window, runs it; on OK stores the timing. 1 OK, 2 Cancel or the close box.
    int setPCIDMA();
    QDialog* window() const { return window_.get(); }
    long timing() const { return timing_; }
    // A cell of the matrix chosen (its tag 0..11).
    void matrixAction(int cell);

private:
    void endRun(int code);

    std::unique_ptr<QDialog> window_;
    QEventLoop* loop_ = nullptr;
    long timing_ = 0;
    bool oneTime_ = true;
    int result_ = 2;
};

// The window open while it runs, else null (the tests drive it).
setPCIDMAVuzo* openedPCIDMAVuzo();

} // namespace q7n::calibration
