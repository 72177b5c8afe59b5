// The peers that take their part when a board is armed and when it ends: the line and MES links,
// the partner machine, the review link, the barcode services, the service tools (hour meter,
// printer, past records) and the tool windows that follow the board. A peer registers here when it
// starts and is configured, a window while it is open, and takes itself off when it stops; the run
// tells the registered ones in the order they registered. With none registered nothing is called
// and every question has the answer of a machine without such a peer.
//
// Registered, told and taken off on the main thread (the windows' and the run's).
#pragma once

#include <string>

namespace q7n::inspection {

class BoardListener {
public:
    virtual ~BoardListener() = default;

    // Arming a board.
    // A board is being armed: no editor stays open over it.
    virtual void armingStarts();
    // The link's connection check (mode 1 when a board is armed); false refuses the board.
    virtual bool connectionPasses(short mode);
    // The wild-match number that names the next board (empty: none), and using it up.
    virtual std::string wildMatchNumber();
    virtual void clearWildMatchNumber();
    // An extra barcode reader read the board's barcode already.
    virtual bool extraBarcodeRead();
    // The barcode sheet string and the per-block barcodes of the last board dropped.
    virtual void clearBarcodeSheetString();
    virtual void clearBlockBarcodes();
    // The board's barcode is known and its inspection starts (the MES's own start notice).
    virtual void inspectionStarting(const char* barcode);
    // The run state of the new board is reset, its objects not prepared yet.
    virtual void boardArming();
    // The controller took the board (its start events were answered).
    virtual void controllerTookBoard();
    // The board is armed, its offsets cleared; the program of the opposite side comes next.
    virtual void boardArmed();

    // The end of a board.
    // The inspection is over, the checks closed: the windows that follow the run step aside.
    virtual void boardEnding();
    // The board is counted (its NG objects: ng) and its result line written.
    virtual void boardCounted(long ng);
    // The board's result goes into the past records (also when a board is ejected unfinished).
    virtual void registPast();
    // The hour meter's lap: run, inspection and lamp times.
    virtual void hourMeterLap(unsigned long run, unsigned long inspect, unsigned long lamp);
    // The board's totals are up to date.
    virtual void boardTotalsUp();
    // The board's figures are final: the ratio of its objects that passed without inspection.
    virtual void boardFigures(double passedRatio);
    // One more NG board in the NG tendency; true once it reached its limit (the line stops).
    virtual bool countUpTendencyNG();
    // The board's result taken by the line's own link (ng 1 for NG); true ends the board's end here.
    virtual bool takesBoardResult(unsigned char ng);
    // The board's result sent with its barcode (ok 1 for a good board, 0 for NG).
    virtual void boardResult(const char* barcode, int ok);
    // The board has ended, with the barcode it leaves with.
    virtual void boardEnded(const char* barcode);

    // The NG list of the board's review is disposed: the panels that went with it go.
    virtual void ngListDisposed();

    // The results of the side are clearing: the totals before the controller hears it, the partner
    // after (side 0 the front side).
    virtual void resultsClearing();
    virtual void resultsCleared(long side);
};

// Registers a listener (once however often it is given) until it is taken off again.
void listenToBoards(BoardListener* listener);
void stopListeningToBoards(BoardListener* listener);
// How many listen now.
int boardListenerCount();

// Each tells every registered listener in registration order; with none, nothing is called and
// the answer is that of a machine without such a peer.
void tellArmingStarts();
// True unless a listener refuses (the first refusal answers; the later ones are not asked).
bool connectionPasses(short mode);
// The first non-empty number a listener gives.
std::string wildMatchNumber();
void clearWildMatchNumber();
// True once a listener says so (the later ones are not asked).
bool extraBarcodeRead();
void clearBarcodeSheetString();
void clearBlockBarcodes();
void tellInspectionStarting(const char* barcode);
void tellBoardArming();
void tellControllerTookBoard();
void tellBoardArmed();
void tellBoardEnding();
void tellBoardCounted(long ng);
void registPast();
void tellHourMeterLap(unsigned long run, unsigned long inspect, unsigned long lamp);
void tellBoardTotalsUp();
void tellBoardFigures(double passedRatio);
// Every listener counts; true when any reached its limit.
bool countUpTendencyNG();
// Every listener is given the result; true when any took it.
bool tellTakesBoardResult(unsigned char ng);
void tellBoardResult(const char* barcode, int ok);
void tellBoardEnded(const char* barcode);
void tellNgListDisposed();
void tellResultsClearing();
void tellResultsCleared(long side);

} // namespace q7n::inspection
