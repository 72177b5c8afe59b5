// The side-camera side as the rest of the system meets it: the camera that looks at an offset, the
// fixed answers of the review interface, the alerts by code, the system version and the bitmap
// layouts and pixel conversion of the image utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/formats/jpeg_memory.h"
#include "imaging/pixels/pixels.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "review/side_camera.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

TEST(SideCameraDirection, EachSectorGivesItsCamera) {
    struct Case {
        float x, y;
        // The answer -1 means no camera. It needs both coordinates to be small in magnitude, as
        // (0.05, -0.05) shows; with (0.05, 0.5) the angle is about 96 degrees, near enough to
        // straight up for camera 0.
        int camera;
    };
    // a = atan2(y, -x): straight up is camera 0, then the sectors of 45 degrees around.
    const std::vector<Case> cases = {
        {0.05f, -0.05f, -1},                  // below 0.1 in both
        {0.0f, 0.0f, -1},    {0.0f, 1.0f, 0}, // a = π/2: number 1
        {-1.0f, 1.0f, 1},                     // a = π/4: number 6
        {-1.0f, 0.0f, 2},                     // a = 0: number 2
        {-1.0f, -1.0f, 3},                    // a = -π/4: number 7
        {0.0f, -1.0f, 4},                     // a = -π/2: number 3
        {1.0f, -1.0f, 5},                     // a = -3π/4: number 8
        {1.0f, 0.0f, 6},                      // a = π: number 4
        {1.0f, 1.0f, 7},                      // a = 3π/4: number 9
        {0.05f, 0.5f, 0},                     // one coordinate large enough
    };
    // Apart from the last row, the rows with a camera lie in the middle of their sectors, so the
    // exact borders between neighbours are not pinned here.
    for (const Case& c : cases)
        EXPECT_EQ(getTargetLocationFromObjectOffsetPoint(c.x, c.y), c.camera) << c.x << "," << c.y;
}

TEST(SideCameraInterface, EveryFixedAnswer) {
    struct Answer {
        const char* name;
        // Wrapped to return long, so that functions with different result types and parameters fit
        // one table.
        std::function<long()> call;
        long expected;
    };
    int camera = 3;
    // The answers other than 0 are 1 from HS_Move2Calibration and Review_CountOfInspectionResult,
    // and -1 from review_SendMessage, review_SendRequestMessage and hs_radientSpeedCheck. Several
    // calls pass null pointers, which these functions have to accept.
    const std::vector<Answer> answers = {
        {"HS_ImageCopy", [] { return long(HS_ImageCopy(0, nullptr)); }, 0},
        {"HS_ChangeCross", [] { return long(HS_ChangeCross()); }, 0},
        {"HS_CloseCameraPad", [] { return long(HS_CloseCameraPad()); }, 0},
        {"HS_NumberOfCamera", [] { return long(HS_NumberOfCamera()); }, 0},
        {"HS_isReviewAlive", [] { return long(HS_isReviewAlive()); }, 0},
        {"HS_isReviewAlive2", [] { return long(HS_isReviewAlive2()); }, 0},
        {"HS_ChangeExpandView", [] { return long(HS_ChangeExpandView()); }, 0},
        {"HS_ledChg", [] { return long(HS_ledChg(1)); }, 0},
        {"HS_terminateReview", [] { return long(HS_terminateReview()); }, 0},
        {"HS_terminateViewer", [] { return long(HS_terminateViewer()); }, 0},
        {"HS_Calibration", [] { return long(HS_Calibration()); }, 0},
        {"HS_OpenController", [] { return long(HS_OpenController()); }, 0},
        {"HS_OpenInfomation", [] { return long(HS_OpenInfomation(1)); }, 0},
        {"HS_OpenOverlayReview", [] { return long(HS_OpenOverlayReview()); }, 0},
        {"HS_ColorCalibration", [] { return long(HS_ColorCalibration()); }, 0},
        {"HS_Move2Calibration", [] { return long(HS_Move2Calibration(10, 20)); }, 1},
        {"HS_MessageAction", [] { return long(HS_MessageAction(nullptr)); }, 0},
        {"HS_control4View", [] { return long(HS_control4View(6)); }, 0},
        {"HS_Emergency", [] { return long(HS_Emergency(2)); }, 0},
        {"HS_sendCamInfo", [] { return long(HS_sendCamInfo()); }, 0},
        {"HS_launchReview", [] { return long(HS_launchReview()); }, 0},
        {"HS_sideLampONOFF", [] { return long(HS_sideLampONOFF(1)); }, 0},
        {"HS_launchViewer", [] { return long(HS_launchViewer()); }, 0},
        {"HS_Match_measure", [] { return long(HS_Match_measure(nullptr, 0)); }, 0},
        {"Open_view45Calc_Win", [] { return long(Open_view45Calc_Win(nullptr)); }, 0},
        {"Match_measure", [] { return long(Match_measure(nullptr, nullptr, 0, 0)); }, 0},
        {"review_IsAvailable", [] { return review_IsAvailable(); }, 0},
        {"review_SendMessage", [] { return review_SendMessage(); }, -1},
        {"review_SendRequestMessage", [] { return review_SendRequestMessage(); }, -1},
        {"review_RequestMessage_IsFullScreenOpened",
         [] { return review_RequestMessage_IsFullScreenOpened(); }, 0},
        {"review_RequestMessage_IsFullScreenBusy", [] { return review_RequestMessage_IsFullScreenBusy(); },
         0},
        {"review_RequestMessage", [] { return review_RequestMessage(); }, 0},
        {"setenableOperationLogForReview", [] { return setenableOperationLogForReview(); }, 0},
        {"overlayReview_MessageAction", [] { return overlayReview_MessageAction(); }, 0},
        {"overlayReview_setq7nInfo_IsEmptyInfo", [] { return overlayReview_setq7nInfo_IsEmptyInfo(); }, 0},
        {"overlayReview_getq7nInfo_nowQueueSending",
         [] { return overlayReview_getq7nInfo_nowQueueSending(); }, 0},
        {"overlayReview_addImageInfo_foundAddAddress",
         [] { return overlayReview_addImageInfo_foundAddAddress(); }, 0},
        {"overlayReview_get_NeedRecoveryKey_Received",
         [] { return long(overlayReview_get_NeedRecoveryKey_Received()); }, 0},
        {"overlayReview_review_error", [] { return long(overlayReview_review_error()); }, 0},
        {"Review_CountOfInspectionResult", [] { return long(Review_CountOfInspectionResult(nullptr, 0)); },
         1},
        {"Review_NextInspectionResult", [] { return long(Review_NextInspectionResult()); }, 0},
        {"Review_CountOfNGBySymbol", [] { return long(Review_CountOfNGBySymbol(nullptr)); }, 0},
        {"hs_radientSpeedCheck", [] { return hs_radientSpeedCheck(); }, -1},
    };
    for (const Answer& a : answers) EXPECT_EQ(a.call(), a.expected) << a.name;
    // The camera number is passed by address but has to come back unchanged, still 3.
    HS_NextCam(&camera, 1);
    EXPECT_EQ(camera, 3);
    // What is set is not kept.
    overlayReview_set_flagsOfQ7N(1);
    EXPECT_EQ(overlayReview_flagsOfQ7N(), 0u);
    // The buffer is not written at all, not even with an empty string, so a caller sees whatever
    // it put there before.
    char symbol[32] = "kept";
    Review_GetInspectionResultSymbol(symbol);
    EXPECT_STREQ(symbol, "kept");
}

class SideCameraPrefsTest : public ::testing::Test {
protected:
    // The preferences start zeroed, so every option bit reads as clear until a test writes it.
    void SetUp() override { gPreH = NewHandleClear(long(sizeof(Prefers))); }
    void TearDown() override {
        DisposeHandle(gPreH);
        // Cleared after disposal so that a later test does not meet a handle that is already gone.
        gPreH = nullptr;
    }
};

TEST_F(SideCameraPrefsTest, ResultOfAnObjectAndTheCameraBits) {
    OBJ record{};
    // A handle made of two locals: the pointer to the record and the pointer to that pointer.
    // Nothing is allocated, so nothing needs disposing.
    OBJ* pointer = &record;
    OBJ** obj = &pointer;
    EXPECT_TRUE(Review_GetInspectionResultIsOK(obj));
    // Bit 3 alone turns the result from OK to not OK; all other flags are still zero.
    record.flags |= 1u << 3;
    EXPECT_FALSE(Review_GetInspectionResultIsOK(obj));

    // Both answers are false on the zeroed preferences, so the true ones below can come only from
    // the bits written in between.
    EXPECT_FALSE(HS_getUseAngleCam());
    EXPECT_FALSE(HS_getWithSideLight());
    // Bits 0, 3 and 18 are set in one write, so this shows that together they turn both options
    // on, not which bit belongs to which option.
    prefs::write<SInt32>(kPrefAngleCamera, (1 << 0) | (1 << 3) | (1 << 18));
    EXPECT_TRUE(HS_getUseAngleCam());
    EXPECT_TRUE(HS_getWithSideLight());
    // The overlay review keeps no flags, so the reset information reads back clear.
    writeSideCamResetInfo();
    EXPECT_EQ(overlayReview_flagsOfQ7N(), 0u);
}

// The alerts by code, answered by a chosen button.
class SideCameraAlertTest : public SideCameraPrefsTest {
protected:
    void SetUp() override {
        // The base must run first: it creates the preferences handle, and this override would
        // otherwise replace that step.
        SideCameraPrefsTest::SetUp();
        // Stands in for the modal loop: no window waits for a click, the panel is recorded and the
        // button answered at once. `press` is read when the alert runs, so a test sets it before
        // the call.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            shown.push_back(panel);
            return press;
        };
    }
    // A member and not a local of SetUp, so that it exists before the hook is set and lasts
    // through the test body.
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    // Copies of the panels in the order shown. They add up over a test, so a test that checks
    // single alerts clears the list between them.
    std::vector<ui::AlertPanel> shown;
    // The modal answer: 1 is the first button, 0 the second.
    int press = 1;
};

TEST_F(SideCameraAlertTest, EachCodeShowsItsPanelAndAnswersByTheButton) {
    struct Case {
        short code;
        const char* title;
        const char* message;
        // Titles in panel order. Their number matters too, as an alert with only "OK" never
        // answers true.
        std::vector<std::string> buttons;
        ui::AlertStyle style;
    };
    // Titles, messages and button texts are compared whole, so a change to a panel's wording has
    // to be made in its row here as well.
    const std::vector<Case> cases = {
        {1, "Side Camera Error.", "Side Camera USB Error.", {"Ignore", "Stop"}, ui::AlertStyle::Critical},
        {2,
         "Side Camera Error.",
         "Side Camera Allocation Error.",
         {"Ignore", "Confirm"},
         ui::AlertStyle::Warning},
        {3, "Side Camera Error.", "Side Camera is lost", {"Ignore", "Confirm"}, ui::AlertStyle::Critical},
        {4, "Side Camera Error.", "Side Camera Softwere Module is lost", {"OK"}, ui::AlertStyle::Critical},
        {5, "Camera Server Error.", "Camera Softwere Module is lost", {"OK"}, ui::AlertStyle::Critical},
        {6, "OS Startup Waiting...", "Please Wait for OS Startup.", {"OK"}, ui::AlertStyle::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Both answers are tried for the one-button alerts as well: codes 4, 5 and 6 give false
        // either way, while codes 1 to 3 give true for 1 and false for 0.
        for (int button : {1, 0}) {
            shown.clear();
            press = button;
            const bool ignored = HS_AngleCamErrorAlert(c.code);
            // Stops the test when no panel was shown, since the checks below read shown[0].
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, c.title);
            EXPECT_EQ(shown[0].message, c.message);
            EXPECT_EQ(shown[0].style, c.style);
            std::vector<std::string> titles;
            for (const auto& b : shown[0].buttons) titles.push_back(b.title);
            EXPECT_EQ(titles, c.buttons);
            // Only the first button of a two-button alert accepts.
            EXPECT_EQ(ignored, c.buttons.size() == 2 && button == 1);
        }
    }
    // Codes just outside 1 to 6, and a negative one, show no panel. Their answer is the same false
    // that the second button gives, so a caller cannot tell the two apart.
    for (short code : {short(0), short(7), short(-1)}) {
        shown.clear();
        EXPECT_FALSE(HS_AngleCamErrorAlert(code)) << code;
        EXPECT_TRUE(shown.empty()) << code;
    }
}

TEST_F(SideCameraAlertTest, TheShutDownQuestionQuitsToShutDownOnlyWhenAskedFor) {
    // Starts with a quit already pending, which has to suppress the question; the value is then
    // set to 0 so that the same call does ask.
    ScopedValue<SInt16> quit{gQuit, SInt16(1)};
    EXPECT_EQ(HSShutDownMsg(), 0);
    EXPECT_TRUE(shown.empty()); // a quit is pending: nothing asked
    gQuit = 0;
    press = 0; // "Continue"
    HSShutDownMsg();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "PCIe lane speed is low. Shutdown System.");
    // Declining leaves the quit state as it was, so the program runs on.
    EXPECT_EQ(gQuit, 0);
    press = 1; // "Shutdown"
    HSShutDownMsg();
    // Accepting sets 2, distinct from the 1 used above for a quit that was already pending.
    EXPECT_EQ(gQuit, 2);
}

TEST(SideCameraVersion, PackedAndPartsOfAVersionText) {
    struct Case {
        const char* version;
        // Kind 0 asks for the packed version, kinds 1, 2 and 3 for the first, second and third
        // part as plain numbers.
        int kind;
        int expected;
    };
    // In the packed form the first part keeps its decimal digits as hex digits and the other two
    // take one hex digit each: 10.13.6 gives 0x10, then 13 as D, then 6, so 0x10D6. A missing
    // third part counts as 0, as in 0x1090 for 10.9 and in the last row.
    const std::vector<Case> cases = {
        {"10.9", 0, 0x1090}, {"10.13.6", 0, 0x10D6}, {"10.7.2", 0, 0x1072}, {"10.13.6", 1, 10},
        {"10.13.6", 2, 13},  {"10.13.6", 3, 6},      {"11.2", 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HSSystemVersionOf(c.version, c.kind), c.expected) << c.version << " " << c.kind;
    // An unreadable text or kind keeps the previous answer.
    EXPECT_EQ(HSSystemVersionOf("10.13.6", 0), 0x10D6);
    // The order of these calls matters, because the last good answer is carried from one call to
    // the next. The table ends with an answer of 0, so the call just above first sets 0x10D6,
    // which a text of four parts then leaves standing.
    EXPECT_EQ(HSSystemVersionOf("1.2.3.4", 0), 0x10D6);
    // The text is readable here and only the kind is not; 0x10D6 instead of 0x1090 shows that the
    // text alone changes nothing.
    EXPECT_EQ(HSSystemVersionOf("10.9", 9), 0x10D6);
    // This machine has no version file: the emulated 10.13.0.
    EXPECT_EQ(HSSystemVersion(0), 0x10D0);
    EXPECT_EQ(HSSystemVersion(2), 13);
}

TEST(SideCameraImages, RowsOfNewBitmapsAndPixelsOfTheJpegSourceLine) {
    // A row takes the next multiple of 16 bytes above width times 4, even when that product is a
    // multiple already: width 3 needs 12 and gets 16, width 4 needs 16 and gets 32, width 8 needs
    // 32 and gets 48. Code that walks the pixels must use bytesPerRow, not width times 4.
    for (const auto& [width, rowBytes] :
         std::vector<std::pair<int, long>>{{4, 32}, {3, 16}, {1, 16}, {8, 48}}) {
        const auto rep = HS_kMakeNewImageRep(width, 1);
        ASSERT_NE(rep, nullptr) << width;
        EXPECT_EQ(rep->bytesPerRow(), rowBytes) << width;
        EXPECT_EQ(rep->samplesPerPixel(), 4);
    }
    // 16 bits a pixel, big-endian 5-5-5: pure red, pure green, pure blue, white.
    const std::uint8_t row16[] = {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x7F, 0xFF};
    // Room for four pixels of three bytes. The later calls reuse it and write fewer, so their
    // checks read only the bytes just written.
    std::uint8_t rgb[12] = {};
    // The arguments after the row are its depth, the first column, the number of pixels and the
    // output. Five-bit values are shifted up by three without filling the low bits, so the full
    // value 31 becomes 248 and not 255.
    bitmapLineToRGB(row16, 16, 0, 4, rgb);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 12),
              (std::vector<int>{248, 0, 0, 0, 248, 0, 0, 0, 248, 248, 248, 248}));
    // 32 bits: the first three bytes of each pixel, from the clip's column.
    const std::uint8_t row32[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Starting at column 1 skips four bytes, so the first pixel is 5, 6, 7; the 8 is dropped and
    // the second is 9, 10, 11.
    bitmapLineToRGB(row32, 32, 1, 2, rgb);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 6), (std::vector<int>{5, 6, 7, 9, 10, 11}));
    const std::uint8_t row24[] = {1, 2, 3, 4, 5, 6};
    // Three bytes a pixel here, so column 1 begins at the fourth byte.
    bitmapLineToRGB(row24, 24, 1, 1, rgb);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{4, 5, 6}));
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

TEST(SideCameraJpeg, TheClipOfABitmapBecomesAJpegOfItsSize) {
    auto rep = NSBitmapImageRep::make(40, 30, 4, 0);
    ASSERT_NE(rep, nullptr);
    // Red on the left half, blue on the right.
    for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 40; ++x) {
            // Goes through row(y) because rows can be longer than the 160 bytes their pixels take.
            std::uint8_t* p = rep->row(y) + x * 4;
            p[0] = x < 20 ? 250 : 0, p[1] = 0, p[2] = x < 20 ? 0 : 250, p[3] = 255;
        }
    const auto whole = IJG_BitmapImageRepToJpeg(rep.get(), 90);
    ASSERT_TRUE(whole);
    GWorldPtr decoded = nullptr;
    ASSERT_EQ(Jpeg2Gworld(whole->data(), long(whole->size()), &decoded, 32), 0);
    Rect bounds = (*GetGWorldPixMap(decoded))->bounds;
    EXPECT_EQ(bounds.right - bounds.left, 40);
    EXPECT_EQ(bounds.bottom - bounds.top, 30);
    // Released before the second decode stores another world in the same variable.
    DisposeGWorld(decoded);

    // The right half only: every pixel blue.
    const auto clip = IJG_BitmapImageRepToJpegWithClip(rep.get(), NSRect{{20, 5}, {20, 20}}, 90);
    ASSERT_TRUE(clip);
    ASSERT_EQ(Jpeg2Gworld(clip->data(), long(clip->size()), &decoded, 32), 0);
    PixMapHandle pm = GetGWorldPixMap(decoded);
    bounds = (**pm).bounds;
    // The clip covers x from 20 to 40 and y from 5 to 25, so it ends exactly at the bitmap's right
    // edge, which is still accepted.
    EXPECT_EQ(bounds.right - bounds.left, 20);
    EXPECT_EQ(bounds.bottom - bounds.top, 20);
    // Column 10 of the clip is column 30 of the bitmap, well inside the blue half. Had the clip's
    // origin been ignored, the pixel would come from column 10, which is red.
    const UInt8* p = pixelAddress(pm, 10, 10); // A, R, G, B
    // Limits instead of exact values, because JPEG is lossy and the stored 0 and 250 need not come
    // back unchanged.
    EXPECT_LT(p[1], 30);
    EXPECT_GT(p[3], 220);
    DisposeGWorld(decoded);

    EXPECT_FALSE(IJG_BitmapImageRepToJpeg(nullptr, 90));
    // This clip runs from x = 30 to 50 on a bitmap 40 wide. Although part of it lies inside, it is
    // refused and not trimmed.
    EXPECT_FALSE(IJG_BitmapImageRepToJpegWithClip(rep.get(), NSRect{{30, 0}, {20, 10}}, 90)) << "outside";
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

TEST(SideCameraTiff, AWorldIsWrittenAsRgbaToTheHomeFolder) {
    TempRoot root;
    struct Case {
        short depth;
        std::vector<std::uint8_t> pixel; // the world's first pixel as stored
        std::vector<int> rgba;
    };
    // A 16-bit pixel is big-endian 5-5-5 and has no alpha to carry over, so the file gets 255. A
    // 32-bit pixel is stored as alpha, red, green, blue, and the alpha moves to the end: 0x80, 10,
    // 20, 30 becomes 10, 20, 30, 0x80.
    const std::vector<Case> cases = {
        {16, {0x7C, 0x00}, {248, 0, 0, 255}},
        {16, {0x03, 0xE0}, {0, 248, 0, 255}},
        {32, {0x80, 10, 20, 30}, {10, 20, 30, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        GWorldPtr world = nullptr;
        // The order is top, left, bottom, right, so the world is 3 wide and 2 high. Unequal sides
        // would expose swapped dimensions in the file.
        const Rect r{0, 0, 2, 3};
        ASSERT_EQ(NewGWorld(&world, c.depth, &r, nullptr, nullptr, 0), 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        // Sets the first pixel only, two or four bytes by depth; the others are left alone and not
        // checked.
        std::memcpy(GetPixBaseAddr(pm), c.pixel.data(), c.pixel.size());
        EXPECT_TRUE(HS_GWorld2TIFFSave(world));
        // Saving does not take over the world, so it is disposed here, and the file is read only
        // afterwards.
        DisposeGWorld(world);
        // The file name is fixed, so each case replaces the picture of the one before.
        const auto file = folders::mapPath("~/temp.tiff");
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::string error;
        const auto rep = cocoa::decodeTiff(bytes, &error);
        // A missing file would give an empty byte vector and fail here with the decoder's message,
        // before the picture is used.
        ASSERT_NE(rep, nullptr) << error;
        EXPECT_EQ(rep->pixelsWide(), 3);
        EXPECT_EQ(rep->pixelsHigh(), 2);
        const std::uint8_t* p = rep->row(0);
        EXPECT_EQ(std::vector<int>(p, p + 4), c.rgba);
    }
}

TEST(SideCameraText, TheLocalisationChoosesTheEncoding) {
    // The table mixes a language name, a bare code and a code with a region. English and an empty
    // localisation both get the default encoding.
    const std::vector<std::pair<std::string, UInt32>> cases = {{"Japanese", kShiftJISStringEncoding},
                                                               {"ko", kMacKoreanStringEncoding},
                                                               {"zh_CN", kMacChineseSimpStringEncoding},
                                                               {"en", kDefaultCStringEncoding},
                                                               {"", kDefaultCStringEncoding}};
    for (const auto& [language, encoding] : cases)
        EXPECT_EQ(stringTestEncoding(language), encoding) << language;
    // The trailing percent sign has to survive, which it would not reliably do if the text were
    // used as a format string.
    EXPECT_EQ(HS_stringTest("plain 100%"), "plain 100%");
}

} // namespace
} // namespace q7n::test
