// The IIDC camera's features: a table of the 23 features the camera facade uses, with their
// current raw value and range, and the conversion between the facade's 16-bit control values and
// the features' raw values through the digitiser's feature settings.
//
// Raw values are counted from the feature's raw minimum: a raw value runs over 0 .. (maximum -
// minimum), which is what the digitiser's state value (a fraction of that span) stands for.
#pragma once

#include "camera/digitiser.h"
#include "platform/base/mac_types.h"

#include <array>

struct IIDCFeature {
    OSType specifier = 0;
    const char* name = "";
    UInt32 flags = 0; // state flags as last read; bit 31: not available on this camera
    double value = 0; // current raw value
    double minimum = 0;
    double maximum = 0;
};

constexpr int kIIDCFeatureCount = 23;
constexpr int kIIDCFeatureRoom = 24;
constexpr UInt32 kIIDCNotAvailable = 0x80000000u;
// Added to the read flags of a feature without automatic mode.
constexpr UInt32 kIIDCNoAutoMode = 0x40000000u;

// The constant list, in table order ("hue ", "satu", "shrp", "brit", "gain", "iris", "shtr", ...).
extern const std::array<IIDCFeature, kIIDCFeatureCount> iiDCFeatureList0;
// The table filled by iiDC_Getparms; entries past the 23rd stay empty.
extern std::array<IIDCFeature, kIIDCFeatureRoom> iiDCFeatureList;
// The digitiser the table belongs to (null until iiDC_Getparms).
extern q7n::camera::Digitiser* iiDC_VideoChannel;

// Remembers the digitiser, refills the table from the constant list and reads every feature;
// "brit", "gain", "hue " and "satu" then hold the middle of their range. The result of the last
// read (1 read, 0 not).
short iiDC_Getparms(q7n::camera::Digitiser* digitiser);
// The one access routine: 1 done, 0 not (no remembered IIDC digitiser, the feature unknown to it
// or not usable, or a read failed). A write sends `value` as a fraction of the raw span.
short iiDC_setGetdata(OSType specifier, UInt32* flags, double* value, double* min, double* max, bool write);
short iiDC_getdata(OSType specifier, UInt32* flags, double* value, double* min, double* max);
short iiDC_setdata(OSType specifier, UInt32 flags, double value);
// The feature as a 16-bit control value: 0, or -1 when the feature is not in the table or not
// available.
short iiDC_getValue(OSType specifier, UInt16* value);
short iiDC_setValue(OSType specifier, UInt16 value);
// The table entry of a specifier (null when it is not one of the 23).
IIDCFeature* iiDC_find(OSType specifier);
