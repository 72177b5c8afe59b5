/*
 * Spreads the events and questions of a board's arming and end over one shared list of registered
 * listeners. Plain notices go through tell, which reaches the listeners for their effect.
 * Questions that one peer can settle go through each and stop at the first true; questions in
 * which every peer must take part go through tell and collect their answer in a captured flag. The
 * BoardListener defaults do nothing or give the neutral answer, so a peer overrides just the
 * events that concern it.
 */
#include "inspection/board_listeners.h"

#include "platform/system/listener_list.h"

namespace q7n::inspection {
namespace {

// The list is a local static, built on first use, so a listener that registers during static
// initialisation already finds it constructed.
q7n::hooks::ListenerList<BoardListener>& listeners() {
    static q7n::hooks::ListenerList<BoardListener> registered;
    return registered;
}

// Asks each registered listener in turn until f answers true.
template <class F> bool each(const char* event, F&& f) {
    return listeners().anyAnswers(event, f);
}

// Nothing f returns comes back from here; a question asked this way must write its answer into a
// captured variable, as countUpTendencyNG does.
template <class F> void tell(const char* event, F&& f) {
    listeners().tellAll(event, f);
}

} // namespace

void BoardListener::armingStarts() {}
// True is the neutral answer here, because a single false refuses the board for the whole machine.
bool BoardListener::connectionPasses(short) {
    return true;
}
// An empty string means no number, so the search moves on to the next listener.
std::string BoardListener::wildMatchNumber() {
    return {};
}
void BoardListener::clearWildMatchNumber() {}
bool BoardListener::extraBarcodeRead() {
    return false;
}
void BoardListener::clearBarcodeSheetString() {}
void BoardListener::clearBlockBarcodes() {}
void BoardListener::inspectionStarting(const char*) {}
void BoardListener::boardArming() {}
void BoardListener::controllerTookBoard() {}
void BoardListener::boardArmed() {}
void BoardListener::boardEnding() {}
void BoardListener::boardCounted(long) {}
void BoardListener::registPast() {}
void BoardListener::hourMeterLap(unsigned long, unsigned long, unsigned long) {}
void BoardListener::boardTotalsUp() {}
void BoardListener::boardFigures(double) {}
bool BoardListener::countUpTendencyNG() {
    return false;
}
bool BoardListener::takesBoardResult(unsigned char) {
    return false;
}
void BoardListener::boardResult(const char*, int) {}
void BoardListener::boardEnded(const char*) {}
void BoardListener::ngListDisposed() {}
void BoardListener::resultsClearing() {}
void BoardListener::resultsCleared(long) {}

// The list is handed a bare pointer and nothing here deletes it: the owner must take the listener
// off before destroying it.
void listenToBoards(BoardListener* listener) {
    listeners().add(listener);
}

void stopListeningToBoards(BoardListener* listener) {
    listeners().remove(listener);
}

int boardListenerCount() {
    return listeners().size();
}

// The negation is applied twice because each stops at a true answer: a refusal is turned into true
// to end the search, and the outer negation turns it back. If the second of three listeners
// refuses, each gives true, the result is false and the third is not asked.
bool connectionPasses(short mode) {
    return !each("boardListeners.connectionPasses",
                 [&](BoardListener& l) { return !l.connectionPasses(mode); });
}

void tellArmingStarts() {
    tell("boardListeners.armingStarts", [](BoardListener& l) { l.armingStarts(); });
}

std::string wildMatchNumber() {
    std::string number;
    each("boardListeners.wildMatchNumber", [&](BoardListener& l) {
        // Every listener asked overwrites number, and the search ends at the first non-empty one.
        // If none has a number, the last assignment was empty too, so the result is empty.
        number = l.wildMatchNumber();
        return !number.empty();
    });
    return number;
}

void clearWildMatchNumber() {
    tell("boardListeners.clearWildMatchNumber", [](BoardListener& l) { l.clearWildMatchNumber(); });
}

bool extraBarcodeRead() {
    return each("boardListeners.extraBarcodeRead", [](BoardListener& l) { return l.extraBarcodeRead(); });
}

void clearBarcodeSheetString() {
    tell("boardListeners.clearBarcodeSheetString", [](BoardListener& l) { l.clearBarcodeSheetString(); });
}

void clearBlockBarcodes() {
    tell("boardListeners.clearBlockBarcodes", [](BoardListener& l) { l.clearBlockBarcodes(); });
}

void tellInspectionStarting(const char* barcode) {
    tell("boardListeners.inspectionStarting", [&](BoardListener& l) { l.inspectionStarting(barcode); });
}

void tellBoardArming() {
    tell("boardListeners.boardArming", [](BoardListener& l) { l.boardArming(); });
}

void tellControllerTookBoard() {
    tell("boardListeners.controllerTookBoard", [](BoardListener& l) { l.controllerTookBoard(); });
}

void tellBoardArmed() {
    tell("boardListeners.boardArmed", [](BoardListener& l) { l.boardArmed(); });
}

void tellBoardEnding() {
    tell("boardListeners.boardEnding", [](BoardListener& l) { l.boardEnding(); });
}

void tellBoardCounted(long ng) {
    tell("boardListeners.boardCounted", [&](BoardListener& l) { l.boardCounted(ng); });
}

void registPast() {
    tell("boardListeners.registPast", [](BoardListener& l) { l.registPast(); });
}

void tellHourMeterLap(unsigned long run, unsigned long inspect, unsigned long lamp) {
    tell("boardListeners.hourMeterLap", [&](BoardListener& l) { l.hourMeterLap(run, inspect, lamp); });
}

void tellBoardTotalsUp() {
    tell("boardListeners.boardTotalsUp", [](BoardListener& l) { l.boardTotalsUp(); });
}

void tellBoardFigures(double passedRatio) {
    tell("boardListeners.boardFigures", [&](BoardListener& l) { l.boardFigures(passedRatio); });
}

bool countUpTendencyNG() {
    bool reached = false;
    // The listener is called on the left of ||, since the other order would skip the counting of
    // later listeners once one had reached its limit. Answers of true and then false leave reached
    // true, and both have counted.
    tell("boardListeners.countUpTendencyNG",
         [&](BoardListener& l) { reached = l.countUpTendencyNG() || reached; });
    return reached;
}

bool tellTakesBoardResult(unsigned char ng) {
    bool taken = false;
    // As with the tendency count, the call stands before || so that a listener still receives the
    // result after an earlier one took it.
    tell("boardListeners.takesBoardResult",
         [&](BoardListener& l) { taken = l.takesBoardResult(ng) || taken; });
    return taken;
}

void tellBoardResult(const char* barcode, int ok) {
    tell("boardListeners.boardResult", [&](BoardListener& l) { l.boardResult(barcode, ok); });
}

void tellBoardEnded(const char* barcode) {
    tell("boardListeners.boardEnded", [&](BoardListener& l) { l.boardEnded(barcode); });
}

void tellNgListDisposed() {
    tell("boardListeners.ngListDisposed", [](BoardListener& l) { l.ngListDisposed(); });
}

void tellResultsClearing() {
    tell("boardListeners.resultsClearing", [](BoardListener& l) { l.resultsClearing(); });
}

void tellResultsCleared(long side) {
    tell("boardListeners.resultsCleared", [&](BoardListener& l) { l.resultsCleared(side); });
}

} // namespace q7n::inspection
