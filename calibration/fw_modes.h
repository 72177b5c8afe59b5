// The IEEE-1394 (IIDC) camera's video mode: when the camera path opens, the camera is given the
// largest format it offers, by writing its parameter record through the digitiser's private
// requests (11 reads the record, 12 hands it back). The same channel carries the KP-FD32F colour
// camera's value and offset requests (14).
#pragma once

#include "camera/digitiser.h"

using q7n::camera::FWCameraParamStruct;

// Results of choiceFWModes.
enum FWModeChoice : short {
    kFWModeNone = 0,       // no digitiser, no known format, or the record could not be read
    kFWModeFormat0 = 1,    // a format-0 camera left as it is (it offers mode 3)
    kFWModeVGA = 2,        // a format-0 camera set to 640 x 480, mode 2
    kFWMode1024x768 = 3,   // a format-1 camera set to 1024 x 768
    kFWMode1280x960 = 4,   // a format-2 camera set to 1280 x 960
    kFWMode1280x960b = 104 // a format-2 camera set to 1280 x 960 at 15 frames per second (1394b)
};

// Chooses and sets the camera's mode from its video-format inquiry register.
short choiceFWModes(q7n::camera::Digitiser* component);

// Each writes the values of one mode into the record, with the frame buffer, the total packets for
// the record's frame count and the packet budget worked out from them; 1.
short choiceFWModes_Mode0(FWCameraParamStruct& record);
short choiceFWModes_Mode1(FWCameraParamStruct& record);
short choiceFWModes_Mode2(FWCameraParamStruct& record);
short choiceFWModes_Mode3_15(FWCameraParamStruct& record);
short choiceFWModes_Mode4(FWCameraParamStruct& record);
short choiceFWModes_Mode5(FWCameraParamStruct& record);
short choiceFWModes_Mode5_80(FWCameraParamStruct& record);
short choiceFWModes_1024x768(FWCameraParamStruct& record);
// 2 when the camera is one of the 1394b cameras running at S800 (then 15 frames per second, and for
// the CS-FS20CC2 its own shutter table), else 1.
short choiceFWModes_1280x960(FWCameraParamStruct& record);

// KP-FD32F requests; nothing without a digitiser.
void set_KP_FD32F_value(int a, int b);
void set_KP_FD32F_offset(int a, int b, int c);
void InquiryRegisterFearure();
