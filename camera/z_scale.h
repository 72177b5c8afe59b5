// The millimetre scale of the up-down camera's height windows (the Z axis panel, the z-focus
// stamp windows, the movement-limit window): heights to panel values and back, the opening values
// of a panel, the board-height shift of the display, and the shared direction of the scale.
//
// Heights are signed 0.01 mm above the side's standard height; panel values are floats in mm that
// keep 0.1 mm steps. A reversed scale mirrors the edited value within its range, so that the top of
// the slider is the lowest camera position, as on machines that look from below the board.
//
// Every window converts through these functions only, so that a value shown by one window means
// the same height in every other. Main thread only.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::camera {

// The axis as a window reads it: zero point Z, stroke S and the side's standard height T.
struct ZAxisFrame {
    long zero = 0;
    long stroke = 0;
    long standard = 0;
};

// The live values of the current side.
ZAxisFrame readZAxisFrame();

// What a panel edits: a block's or cell's height, the program's standard height, or the axis
// zero point itself (the factory zero setting).
enum class ZScaleMode { Height, Standard, FactoryZero };

// Height to panel value: the height in whole 0.1 mm (truncated toward zero) as millimetres.
float fMovePointZ(long height);
// The plain value of a height for the dictionary (height / 100).
float setMovePointZ(long height);
// A panel value in whole 0.1 mm, truncated toward zero. A value that stands for a whole number of
// tenths in float (0.7 is 0.69999...) counts as that number, so that a value read from a height
// goes back to the same height.
long panelTenths(double value);
// The nearest whole 0.1 mm.
long roundTenths(double value);
// A result value (the search limits, a block height) back to a height: 10 x the tenths.
long panelToHeight(double value);

// "UpLevel" back to a height. Normal: 10 x the nearest tenths. Reversed, by mode: height
// 2Z - S - 2T - 10x, standard 2Z - S - 10x, factory zero S - 10x; the factory zero setting then adds
// Z - S.
long movePointZ(double upLevel, const ZAxisFrame& axis, ZScaleMode mode, bool reversed);
// The height that a mirrored value stands for, and back (the mirror is its own inverse): height
// mode 2Z - S - 2T - h, standard mode 2Z - S - h, factory zero S - h.
long mirrorHeight(long height, const ZAxisFrame& axis, ZScaleMode mode);
// A display value back to whole 0.1 mm of height (10 x the nearest tenths), with the board-height
// shift of the display taken off first.
long displayToHeight(double viewLevel, double shift);

// The values a height window opens with (mm).
struct ZPanelValues {
    float upLevel = 0, min = 0, max = 0;
    float viewLevel = 0, viewMin = 0, viewMax = 0;
    float stdHeight = 0;
    // The board-height shift of the display keys (0 unless in standard mode with the option on).
    float shift = 0;
};

// The opening values. Height mode: level f(height), range f(Z) - f(S) - f(T) .. f(Z) - f(T).
// Standard mode: level f(T), range f(Z) - f(S) .. the smaller of f(Z) and f(S), the display keys
// shifted by boardHeight. Reversed: "UpLevel" mirrored within the range and the display range
// swapped. "stdHeight" is f(T), plus boardHeight in height mode.
ZPanelValues zPanelValues(long height, const ZAxisFrame& axis, ZScaleMode mode, bool reversed,
                          float boardHeight);
// The factory zero setting's values: level f(S - Z) on the range 0 .. f(S).
ZPanelValues zFactoryZeroValues(const ZAxisFrame& axis, bool reversed);

// The board surface above the standard height in mm ((board height + 160) / 100) when the
// board-height option is on, else 0.
float boardHeightShift();
bool boardHeightOption();

// The direction of the scale that the open window uses (1 reversed). One value serves the Z axis
// panel, the z-focus windows and the movement-limit window; each reads it when it opens and
// writes it back when it is confirmed.
extern long directionState;
// The user default "ZsliderDirection" (the height windows) and bit 0 of the movement-limit
// option word (the movement-limit window).
long readSliderDirection();
void writeSliderDirection(long direction);
long readLimitWindowDirection();
void writeLimitWindowDirection(long direction);

// The no-value marker of the height windows.
inline constexpr long kNoMovePoint = long(SInt32(0x80000000u));

} // namespace q7n::camera
