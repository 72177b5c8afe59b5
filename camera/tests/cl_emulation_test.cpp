/*
 * Checks the FWEM_ calls, which either answer a camera request from stored values or return
 * kFWEMNotServed. The first case runs without sxga() and expects refusals that leave the caller's
 * variables alone. The next three call sxga() first and then write, read back and compare
 * registers, ranges and scaling. The answers also depend on the capture-board kind set through
 * pci, so cases that rely on a kind set it before the call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera/tests/camera_fixture.h"

namespace {

using q7n::test::CameraTest;
using q7n::test::ScopedValue;

class CLEmulation : public CameraTest {};

// Outside the SXGA mode every request reaches the camera; only the grab, the image offset and the
// interrupt timing keep their fixed answers.
TEST_F(CLEmulation, OutsideTheSXGAModeNothingIsServed) {
    // The sevens are both the setters' input and a mark: a refused getter that wrote its result
    // anyway would show in the checks after the loop.
    UInt16 v16 = 7;
    UInt32 v32 = 7;
    long l = 7, l2 = 7;
    struct Case {
        const char* name;
        std::function<OSErr()> call;
    };
    const std::vector<Case> cases = {
        {"getMinMaxValue", [&] { return FWEM_getMinMaxValue(0x508, &l, &l2); }},
        {"getVDRealGain", [&] { return FWEM_getVDRealGain(&v16); }},
        {"setVDRealGain", [&] { return FWEM_setVDRealGain(3); }},
        {"getVDSaturation", [&] { return FWEM_getVDSaturation(&v16); }},
        {"setVDSaturation", [&] { return FWEM_setVDSaturation(&v16); }},
        {"getVDSharpness", [&] { return FWEM_getVDSharpness(&v16); }},
        {"setVDSharpness", [&] { return FWEM_setVDSharpness(&v16); }},
        {"GetShutter", [&] { return FWEM_GetShutter(&l); }},
        {"SetShutter", [&] { return FWEM_SetShutter(&l); }},
        {"GetRowShutter", [&] { return FWEM_GetRowShutter(&l); }},
        {"SetRowShutter", [&] { return FWEM_SetRowShutter(3); }},
        {"getFWCamraRegister", [&] { return FWEM_getFWCamraRegister(&v32, 0x820); }},
        {"setFWCamraRegister", [&] { return FWEM_setFWCamraRegister(&v32, 0x820); }},
        {"Close", [&] { return FWEM_Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), kFWEMNotServed);
    }
    EXPECT_EQ(v16, 7);
    EXPECT_EQ(v32, 7u);
    EXPECT_EQ(l, 7);
    // Still 0 although the table's setters ran with 3 and 7, so a refused set stores nothing here.
    EXPECT_EQ(gCLVirtualGain, 0);
    EXPECT_EQ(FWEM_Capture(nullptr, 8, 8, 0), kFWEMGrabNormally);
    EXPECT_EQ(FWEM_SetImageOffset(3, 4), kFWEMServed);
    EXPECT_EQ(CL_GetInterrupTiming(0), 0);
}

TEST_F(CLEmulation, RegistersStartWithTheirValuesAndAnswerInTheSXGAMode) {
    sxga();
    struct Case {
        long offset;
        UInt32 start;
    };
    for (Case c : {Case{0x814, 32767}, Case{0x81C, 500}, Case{0x808, 9362}, Case{0x820, 0}}) {
        SCOPED_TRACE(c.offset);
        // A value that no row starts with, so a getter that reports success without writing fails
        // the next check.
        UInt32 v = 0xDEAD;
        EXPECT_EQ(FWEM_getFWCamraRegister(&v, c.offset), kFWEMServed);
        EXPECT_EQ(v, c.start);
        UInt32 w = 1234;
        EXPECT_EQ(FWEM_setFWCamraRegister(&w, c.offset), kFWEMServed);
        EXPECT_EQ(FWEM_getFWCamraRegister(&v, c.offset), kFWEMServed);
        EXPECT_EQ(v, 1234u);
    }
    UInt32 v = 99;
    // An offset without a stored register is refused even in this mode, and the caller's 99 stays.
    EXPECT_EQ(FWEM_getFWCamraRegister(&v, 0x80C), kFWEMNotServed);
    EXPECT_EQ(v, 99u);
    EXPECT_EQ(FWEM_setFWCamraRegister(&v, 0x100), kFWEMNotServed);
    // The shutter keeps the low 16 bits of what it is given.
    long shutter = 0x12345;
    EXPECT_EQ(FWEM_SetShutter(&shutter), kFWEMServed);
    long back = 0;
    // Read through the row call on purpose: both shutter calls share one value, here 0x12345 &
    // 0xFFFF = 0x2345.
    EXPECT_EQ(FWEM_GetRowShutter(&back), kFWEMServed);
    EXPECT_EQ(back, 0x2345);
}

TEST_F(CLEmulation, RangesFollowTheOffsetAndTheCaptureBoard) {
    sxga();
    struct Case {
        long offset;
        SInt32 board;
        long min, max;
    };
    // The board kind matters per offset: kind 2 narrows 0x508 to 0 .. 7 but leaves 0x520 at 191,
    // which kinds 4 and 8 raise to 503. An unlisted offset such as 0x9999 is still served, with 0
    // .. 255.
    const Case cases[] = {
        {0x508, 0, 0, 0xFFFF}, {0x508, 2, 0, 7},    {0x514, 0, 0, 0xFFFF}, {0x51C, 0, 30, 20000},
        {0x520, 0, 0, 191},    {0x520, 4, 0, 503},  {0x520, 8, 0, 503},    {0x520, 2, 0, 191},
        {0x500, 0, 0, 255},    {0x9999, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " board " << c.board);
        pci.set(c.board);
        long min = -5, max = -5;
        EXPECT_EQ(FWEM_getMinMaxValue(c.offset, &min, &max), kFWEMServed);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

// On capture-board kind 2 the sharpness register speaks 0 .. 7 and stores the full range.
TEST_F(CLEmulation, SharpnessOfCaptureBoardKind2IsScaled) {
    sxga();
    pci.set(2);
    UInt32 v = 7;
    EXPECT_EQ(FWEM_setFWCamraRegister(&v, 0x808), kFWEMServed);
    EXPECT_EQ(gCLVirtualSharpness, 65535);
    EXPECT_EQ(FWEM_getFWCamraRegister(&v, 0x808), kFWEMServed);
    EXPECT_EQ(v, 7u);
    gCLVirtualSharpness = 9362;
    EXPECT_EQ(FWEM_getFWCamraRegister(&v, 0x808), kFWEMServed);
    // The integer division truncates: 9362 * 7 = 65534, just below 65535, so the start value reads
    // back as 0.
    EXPECT_EQ(v, 9362u * 7 / 65535);
}

TEST_F(CLEmulation, OpenClearsItsPreferenceWordInEveryMode) {
    for (SInt32 face : {0, 2}) {
        windowFace.set(face);
        // Set again on each pass, because the previous FWEM_Open left it 0. The call clears the
        // word even though it answers kFWEMNotServed.
        q7n::prefs::write<SInt32>(kPrefTeliScreenOver, -1);
        EXPECT_EQ(FWEM_Open(), kFWEMNotServed);
        EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefTeliScreenOver), 0);
    }
}

} // namespace
