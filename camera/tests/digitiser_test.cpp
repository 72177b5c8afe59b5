/*
 * Drives the private request channel and the holder of the current digitiser through a fake whose
 * tables the tests fill and inspect. A request is a code and a block of 16-bit words that carries
 * arguments in and answers out, so the block is refilled before requests that need new arguments.
 * The holder is shared state: its test begins by installing null and ends by taking its own
 * digitiser out.
 */
#include <gtest/gtest.h>

#include "camera/tests/fake_digitiser.h"

namespace {

using namespace q7n::camera;
using q7n::test::FakeDigitiser;

// The private request channel puts 32-bit values into two 16-bit words and takes them out again;
// each code reaches the one typed call it stands for.
TEST(DigitiserChannel, RequestsDecodeIntoTheTypedCalls) {
    FakeDigitiser d;
    d.registers[0x81C] = 0x8200ABCDu;
    // The second value is left and the third is bottom. A register request takes its address in
    // left, and the high half of the answer overwrites it.
    RequestBlock b{0, 0x81C, 0, 0};
    ASSERT_EQ(d.privateRequest(kReqReadRegister, &b), 0);
    // The words are signed: without the cast 0x8200 would compare as -32256.
    EXPECT_EQ(UInt16(b.left), 0x8200);
    EXPECT_EQ(UInt16(b.right), 0xABCD);

    // A write takes the high half first and the low half third; afterwards left and right hold the
    // value, so the address is gone.
    b = {SInt16(0x8201), 0x820, SInt16(0xF00F), 0};
    ASSERT_EQ(d.privateRequest(kReqWriteRegister, &b), 0);
    EXPECT_EQ(d.reg(0x820), 0x8201F00Fu);
    EXPECT_EQ(UInt16(b.left), 0x8201);
    EXPECT_EQ(UInt16(b.right), 0xF00F);

    b = {0, 0x08, 0, 0};
    d.format7[0x08] = 0x60006;
    ASSERT_EQ(d.privateRequest(kReqReadFormat7, &b), 0);
    EXPECT_EQ(b.left, 6);
    EXPECT_EQ(b.right, 6);

    d.counters = {70000, 2, 0x7FFF1234};
    b = {-1, -1, 0, 0};
    ASSERT_EQ(d.privateRequest(kReqFrameCounters, &b), 0);
    EXPECT_EQ(b.right, 2);
    EXPECT_EQ((UInt32(UInt16(b.top)) << 16) | UInt16(b.bottom), 0x7FFF1234u);

    d.cameraParams[1] = 0x40000000u;
    // Parameter requests use left twice: the parameter number going in, 0 coming out on success.
    // The value therefore travels in top and bottom.
    b = {0, 1, 0, 0};
    ASSERT_EQ(d.privateRequest(kReqReadCameraParam, &b), 0);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(UInt16(b.top), 0x4000);
    b = {SInt16(0x1234), 8, 0x5678, 0};
    ASSERT_EQ(d.privateRequest(kReqWriteCameraParam, &b), 0);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(d.cameraParams[8], 0x12345678u);
    // A refused parameter leaves the number word as it was.
    d.refusedParams = {9};
    b = {0, 9, 0, 0};
    EXPECT_NE(d.privateRequest(kReqReadCameraParam, &b), 0);
    EXPECT_EQ(b.left, 9);

    // Lacking digital zoom is an answer, not a failure: the request returns 0 and left tells.
    b = {0, 0, 0, 0};
    d.digitalZoom = false;
    ASSERT_EQ(d.privateRequest(kReqDigitalZoom, &b), 0);
    EXPECT_EQ(b.left, -1);

    b = {1, 2, 3, 4};
    ASSERT_EQ(d.privateRequest(kReqKPFD32F, &b), 0);
    ASSERT_EQ(d.kpRequests.size(), 1u);
    EXPECT_EQ(d.kpRequests[0].bottom, 3);

    FWCameraParamStruct record{};
    d.record = FWCameraParamStruct{};
    d.record->cameraId = 0x4B4F4B55;
    b = {};
    ASSERT_EQ(d.privateRequest(kReqReadParamRecord, &b, &record), 0);
    EXPECT_EQ(record.cameraId, 0x4B4F4B55u);
    // The record requests need the record itself.
    EXPECT_EQ(d.privateRequest(kReqWriteParamRecord, &b), kDigitiserAbsent);
    EXPECT_EQ(d.privateRequest(kReqReadParamRecord, &b, nullptr), kDigitiserAbsent);

    EXPECT_EQ(d.privateRequest(9, &b), kDigitiserAbsent);
    EXPECT_EQ(d.privateRequest(kReqReadRegister, nullptr), kDigitiserAbsent);
}

TEST(DigitiserChannel, GainReadsMinusOneWhenTheCameraHasNone) {
    FakeDigitiser d;
    RequestBlock b{};
    EXPECT_NE(d.privateRequest(kReqReadGain, &b), 0);
    EXPECT_EQ(b.left, -1);
    d.lens[LensControl::focus] = 321;
    EXPECT_EQ(d.privateRequest(kReqReadFocus, &b), 0);
    EXPECT_EQ(b.left, 321);
}

TEST(DigitiserHolder, TheNullDigitiserAnswersAbsentUntilOneIsInstalled) {
    installDigitiser(nullptr);
    EXPECT_FALSE(hasDigitiser());
    Digitiser& none = currentDigitiser();
    EXPECT_FALSE(none.present());
    // Starting from 5 proves that the failed read itself writes 0.
    UInt32 v = 5;
    EXPECT_EQ(none.readRegister(0x100, &v, false), kDigitiserAbsent);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(none.grab(nullptr, std::chrono::milliseconds(1)), GrabResult::noFrame);
    RequestBlock b{0, 0x100, 0, 0};
    EXPECT_EQ(none.privateRequest(kReqReadRegister, &b), kDigitiserAbsent);

    auto owned = std::make_unique<FakeDigitiser>();
    // Installing moves the ownership away, so the plain pointer is kept for the identity checks.
    FakeDigitiser* fake = owned.get();
    installDigitiser(std::move(owned));
    EXPECT_TRUE(hasDigitiser());
    EXPECT_EQ(&currentDigitiser(), fake);
    std::unique_ptr<Digitiser> back = removeDigitiser();
    EXPECT_EQ(back.get(), fake);
    EXPECT_FALSE(hasDigitiser());
}

} // namespace
