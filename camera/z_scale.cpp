/*
 * Converts between stored heights, whole numbers of 0.01 mm, and the float millimetres a height
 * window shows. An opening window gets its level, range and display values from the axis frame,
 * and an edited value returns through the inverse functions with the same frame, mode and
 * direction. Both ways pass through whole tenths, so the hundredths digit of a height is dropped.
 * The direction and board-height options come from the preference record and the user defaults.
 */
#include "camera/z_scale.h"

#include <algorithm>
#include <cmath>

#include "camera/up_down_cam.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/system/user_defaults.h"

namespace q7n::camera {

long directionState = 0;

namespace {

constexpr const char* kSliderDirectionKey = "ZsliderDirection";
// A float that stands for a whole number of tenths lies this close to it.
constexpr double kTenthsTolerance = 1e-3;

} // namespace

ZAxisFrame readZAxisFrame() {
    return ZAxisFrame{getZeroPointUpDownCam(), getStrokeUpDownCam(), getSideStandardHeight(gSide)};
}

float fMovePointZ(long height) {
    // The integer division drops the hundredths before any float arithmetic: -57 becomes -5 and
    // then -0.5.
    return float(height / 10) / 10.0f;
}

float setMovePointZ(long height) {
    return float(height) / 100.0f;
}

long panelTenths(double value) {
    const double tenths = value * 10.0;
    const double nearest = std::round(tenths);
    // 0.7f gives about 6.9999999 tenths and counts as 7, while 0.76 gives 7.6 and is cut to 7.
    if (std::fabs(tenths - nearest) < kTenthsTolerance) return long(nearest);
    return long(std::trunc(tenths));
}

long roundTenths(double value) {
    return long(std::lround(value * 10.0));
}

long panelToHeight(double value) {
    return 10 * panelTenths(value);
}

long mirrorHeight(long height, const ZAxisFrame& axis, ZScaleMode mode) {
    switch (mode) {
    case ZScaleMode::Height:
        return 2 * axis.zero - axis.stroke - 2 * axis.standard - height;
    case ZScaleMode::Standard:
        return 2 * axis.zero - axis.stroke - height;
    case ZScaleMode::FactoryZero:
        return axis.stroke - height;
    }
    return height;
}

long movePointZ(double upLevel, const ZAxisFrame& axis, ZScaleMode mode, bool reversed) {
    long h = 10 * roundTenths(upLevel);
    // With zero 1000, stroke 1500 and standard 100, height 200 opens reversed as 1.0; here 100
    // mirrors back to 200.
    if (reversed) h = mirrorHeight(h, axis, mode);
    // The result is a change from the current zero point: with zero 300 and stroke 1000 the panel
    // opens at 7.0, and 700 + 300 - 1000 gives 0.
    if (mode == ZScaleMode::FactoryZero) h += axis.zero - axis.stroke;
    return h;
}

long displayToHeight(double viewLevel, double shift) {
    // The shift can carry hundredths, so it comes off before rounding: 3.65 less 1.65 gives 200.
    return 10 * roundTenths(viewLevel - shift);
}

ZPanelValues zPanelValues(long height, const ZAxisFrame& axis, ZScaleMode mode, bool reversed,
                          float boardHeight) {
    ZPanelValues v;
    const float fz = fMovePointZ(axis.zero), fs = fMovePointZ(axis.stroke), ft = fMovePointZ(axis.standard);
    float level = 0;
    if (mode == ZScaleMode::Standard) {
        level = ft;
        v.min = fz - fs;
        v.max = std::min(fz, fs);
        v.shift = boardHeight;
        v.stdHeight = ft;
    } else {
        level = fMovePointZ(height);
        v.min = fz - fs - ft;
        v.max = fz - ft;
        v.stdHeight = ft + boardHeight;
    }
    v.upLevel = reversed ? v.min + v.max - level : level;
    v.viewLevel = level + v.shift;
    // Only the ends swap when reversed; viewLevel keeps the unmirrored level.
    v.viewMin = (reversed ? v.max : v.min) + v.shift;
    v.viewMax = (reversed ? v.min : v.max) + v.shift;
    return v;
}

ZPanelValues zFactoryZeroValues(const ZAxisFrame& axis, bool reversed) {
    ZPanelValues v;
    const float b = fMovePointZ(axis.stroke - axis.zero), fs = fMovePointZ(axis.stroke);
    v.upLevel = reversed ? fs - b : b;
    v.min = 0;
    v.max = fs;
    v.viewMin = reversed ? fs : 0;
    v.viewMax = reversed ? 0 : fs;
    v.viewLevel = b;
    v.stdHeight = fMovePointZ(axis.standard);
    return v;
}

bool boardHeightOption() {
    return (prefs::read<UInt32>(kPrefZAxisOptions) & 2) != 0;
}

float boardHeightShift() {
    if (!boardHeightOption()) return 0;
    return float(prefs::read<SInt32>(kPrefBoardHeight) + 160) / 100.0f;
}

long readSliderDirection() {
    return getUserDefaultsValue(kSliderDirectionKey) != 0 ? 1 : 0;
}

void writeSliderDirection(long direction) {
    setUserDefaultsValue(kSliderDirectionKey, direction != 0 ? 1 : 0);
}

long readLimitWindowDirection() {
    return long(prefs::read<UInt32>(kPrefZAxisOptions) & 1);
}

void writeLimitWindowDirection(long direction) {
    const UInt32 word = prefs::read<UInt32>(kPrefZAxisOptions);
    // Only bit 0 changes, because bit 1 of the same word holds the board-height option.
    prefs::write<UInt32>(kPrefZAxisOptions, direction != 0 ? (word | 1u) : (word & ~1u));
}

} // namespace q7n::camera
