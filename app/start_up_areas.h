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
// What the machine, the file load, the board view, the run and the shaping ask of the layers above
// them whose owners exist: identification, position aid, buttons, pictures, red world, view rectangle.
void registerUpperAnswersStartUp();

// The registrations the start-up list calls in its order, by area (start_up_<area>.cpp).
void registerInspectionRunServices();
void registerEndOfBoard();
void registerIdleStep();
void registerResultTexts();
void registerMarkingServices();
void registerBarcodeInput();
void registerUpDownCamera();
void registerLightingWindows();
void registerPictureWorldServices();
void registerImagingServices();
void registerDrawTools();
void registerImageDebugServices();
void registerPastePatternAndBinarise();
void registerDrawPassState();
void registerRefinding();
void registerCellListServices();
void registerAlertServices();
void registerEventDispatch();
void registerWindowGlue();
void registerTableWindows();
// The settings' text window: a text-engine window showing the text.
void registerTextWindows();
void registerRecentFiles();
void registerKeptPrograms();
void registerVariationCommands();
void registerModelVariations();
void registerPackServices();
void registerStampIdentity();
void registerStampCursor();

} // namespace q7n::app
