// Camera devices of other machine builds that this system never has: a frame grabber with its own
// sharpness setting and a USB3 Vision camera bus. Their calls stay so that callers written for
// those builds run unchanged; they touch no camera and answer success.
#pragma once

// The frame grabber's sharpness: there is no such grabber, nothing is set.
void setSiSoSetSharpness(float sharpness);
// Resets the USB3 Vision bus and waits for the camera to come back: there is no such bus; 0 at
// once, whatever the argument.
int H_U3V_bussResetAndWait(int);
