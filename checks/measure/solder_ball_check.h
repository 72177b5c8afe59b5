// The solder-ball check of kind-134 objects: stray solder balls in one camera field.
//
// The check takes the main-light and the side+DOAL images of the field, masks every other placed
// object of the field (and the end zones of chips, where balls sit against the chip's ends),
// classifies each pixel as ring, centre or background, labels the connected ring and centre groups
// and accepts a group pair as a ball when it fits a rasterised model of a ball under this lighting.
// Balls found go into the object's 'SLBL' block (checks/measure/solder_ball_block.h); any ball
// makes the object NG 130 ("Detect balls"), none leaves it OK 129 ("ok").
//
// Guarantees:
//  - The ball model is drawn into a scratch buffer of its own, never into the working image: a
//    ball in the image's top-left corner is judged on its own pixels.
//  - On a machine without DOAL lighting (or with the new side-lighting bit off) the object is NG
//    130 with "Cannot use this function with this machine." and no image is touched.
//  - The object's block is freed at the start of every check and made only when a ball was found.
//  - Main thread only: the re-arrange counter is unguarded.
#pragma once

#include <vector>

#include "checks/measure/solder_ball_block.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::measure {

// Result codes of the check (OBJ byte 42).
inline constexpr SInt16 kSlblOkCode = 129;
inline constexpr SInt16 kSlblNgCode = 130;
// Result-message slots of the OK and NG texts.
inline constexpr int kSlblOkSlot = 29;
inline constexpr int kSlblNgSlot = 30;
inline constexpr const char* kSlblOkKey = "ok";
inline constexpr const char* kSlblNgKey = "Detect balls";
inline constexpr const char* kSlblMachineKey = "Cannot use this function with this machine.";

// Field defaults written back where the object's field is 0 (board units of 10 um).
inline constexpr SInt16 kSlblDefaultDiameter = 40;
inline constexpr SInt16 kSlblDefaultMinDiameter = 10;
inline constexpr SInt16 kSlblDefaultChipSide = 30;

// Display modes of SloderBallCheck.
enum SlblDisplay : unsigned char {
    kSlblInspect = 0,    // nothing shown
    kSlblWriteFile = 1,  // the annotated image as "IMS/IM_%s.png" on the desktop
    kSlblShow = 2,       // the annotated image in the main window
    kSlblShowWait = 3,   // the same, then 2 seconds' wait
    kSlblClass = 10,     // the class image
    kSlblClass2 = 11,    // the class image
    kSlblSynthetic = 12, // the synthetic image
};

// The derived values of one check, from the object's fields and the preferences (pixel lengths
// through the board-to-pixel conversion at zoom 1, truncated). Kept public for the setting panel
// and the tests.
struct SlblParams {
    int dMax = 1;          // pixels of the ball diameter
    int dMin = 1;          // pixels of the minimum diameter / sqrt 2
    int dCentre = 1;       // pixels of the centre's diameter
    int wChip = 0;         // pixels of the chip side width
    double ringFactor = 0; // fr
    double centreFactor = 0;
    int whiteLevel = 0;
    double circularityMin = 0;
    double ringRatioMin = 0;
    double centreRatioMin = 0;
    double edgeMin = 0;
    int highlightMode = 0;
};

// Reads the fields (writing back the defaults) and copies the sensitivities from the preferences.
SlblParams slblParams(OBJ** obj);

// One ball found by the check.
struct SlblFound {
    Rect rect{};
    double redP = 0;
    double blueP = 0;
    bool isBlue = false;
};

// The re-arrange counter (see solderBallNeedArrangeBlock).
extern long gSolderBallNeedArrange;

// Steps of the check after the images are made and masked: classifies A (from A alone with a blue
// side lamp, else from A and B, B's saturation raised first when asked), labels the ring and
// centre groups, turns H into the highlight image and accepts balls; with the chip end-zone mask
// (red where a zone was filled) the highlights inside the zones are judged too. modelW/modelH
// receive the largest model size judged (may be null).
std::vector<SlblFound> findSolderBalls(vImage_Buffer& A, vImage_Buffer& B, vImage_Buffer& H,
                                       const vImage_Buffer& E, const vImage_Buffer* chipZoneMask,
                                       const SlblParams& p, bool blueSideLamp, bool raiseSideSaturation,
                                       int* modelW, int* modelH);

// What the check asks of the layers above it. Unset: main mode 0, no block arrangement (0), no
// display in the main window (the display steps are skipped).
struct SolderBallHooks {
    static constexpr const char* kHookBag = "checks.measure.solderBall";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The main mode is asked of the length links' bag (length_links.h), the block arrangement of
    // the board view (solder-ball objects last in their block) of the duplicates' bag
    // (model/objects/dup_hooks.h).
    // Copies the image into the main window's image area; wait: then waits 120 ticks.
    Slot<void(const vImage_Buffer& image, bool wait)> showInMainWindow{"showInMainWindow",
                                                                       [](const vImage_Buffer&, bool) {}};
};
SolderBallHooks& solderBallHooks();

} // namespace q7n::measure

// 1 when no ball was found (OK), 0 when at least one was (NG). A machine that cannot run the check
// answers 1 with the object NG 130.
extern template class q7n::hooks::Hooks<q7n::measure::SolderBallHooks>;

unsigned char SloderBallCheck(OBJ** obj, unsigned char displayMode);
// Does nothing.
void setSloderBallInterestRect(OBJ** obj);
// Test entry: the check with display mode 1; with the Option key held, every object of the side in
// its own field with display mode 0. Answers the last result.
unsigned char sloderBall_test(OBJ** obj);
// Asks for a block arrangement before the next run (main mode 0 only).
void solderBallNeedArrangeBlock();
// Arranges the blocks when asked for and in main mode 0; answers 0 when nothing was done.
short arrangeForSloderBallType();

// Fills the object rectangle (image coordinates of the world whose bounds are given) into the
// three contexts as the masking does: turned by the angle, an oval into A and B only, else a
// rectangle into all three. Any context may be null.
void mask_Image_with_Obj1(Rect objRect, Rect bounds, short angle, short kind, CGContextRef a, CGContextRef b,
                          CGContextRef m);
// The end-zone path of a chip (kind 25); null for other kinds. The caller releases it.
CGMutablePathRef chipTypeMask2(OBJ** chip, short angle, Rect bounds, short offsetX, short offsetY,
                               short wChip);
