// The calls of devices this system never has answer at once and change no camera state.
#include <gtest/gtest.h>

#include "camera/cl_emulation.h"
#include "camera/optional_devices.h"
#include "machine/lighting_state.h"

namespace {

TEST(OptionalDevices, AnswerNothingFittedAndLeaveTheCameraAlone) {
    const UInt16 sharpness = gCLVirtualSharpness;
    for (int argument : {0, 1, 5, -1, 1000}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(H_U3V_bussResetAndWait(argument), 0);
        setSiSoSetSharpness(float(argument));
        EXPECT_EQ(gCLVirtualSharpness, sharpness);
        EXPECT_EQ(isLightBridge(), 0);
    }
}

} // namespace
