// The start-up list's own registrations, one for each area of the application that answers the
// layers below it: what they ask of the main window, the run and the stamp list, filled before the
// first event.
#pragma once

namespace q7n::app {

// The matching toolkit's pool kernels, focus bar and setting defaults, the stamp merge's update
// window and the whole-board paste's redraw.
void registerMatchingStartUp();
// What the loader, the model, the code reading, the contrast curves, the colour markers and the red
// world ask of the run and the live capture.
void registerJudgementStartUp();
// The LED lot control's questions about the run and the main window.
void registerLotControlStartUp();
// What the keys, the run's results, the board view's banner and selection, the move areas, the
// printouts and the companion message hub ask of the main window.
void registerMainWindowStartUp();
// The side's move area and the machine's board size for a program opened on side A.
void registerBoardSizeStartUp();
// The stamp list panel, the loader's operator level and the continuous-NG count of the board view.
void registerStampListStartUp();

} // namespace q7n::app
