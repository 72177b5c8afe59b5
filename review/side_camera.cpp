/*
 * Answers the system's calls about the side cameras and their review applications, and does the
 * local work around them. A long run of entry points gives fixed answers and touches nothing, so
 * callers carry on as on a machine without side cameras. The working code tests the side-camera
 * preference word, shows alerts, parses the system version and turns bitmaps into JPEG or TIFF
 * data. Both JPEG entry points end in encodeBitmap, which fetches its rows through
 * bitmapLineToRGB. Two things are remembered between calls: the last version answer and the text
 * encoding chosen by the first HS_stringTest.
 */
#include "review/side_camera.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>

#include "imaging/formats/jpeg_library_impl.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace {

using namespace q7n;

// Bits of the side-camera preference word.
constexpr UInt32 kUseAngleCamera = 1u << 0;
constexpr UInt32 kWithSideLight = 1u << 3;
constexpr UInt32 kOverlayResetInfo = 1u << 18;
// Not a preference bit, although it has the same value as kWithSideLight: it is tested against an
// object's flags in Review_GetInspectionResultIsOK.
constexpr UInt32 kObjNG = 1u << 3;

// The preference is stored signed; the cast makes it a plain bit pattern for the masks above.
UInt32 sideCameraWord() {
    return UInt32(prefs::read<SInt32>(kPrefAngleCamera));
}

// The line the system's own log would get; the process's standard error stands for it here.
void systemLog(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A key without a translation is shown as it stands, which is why the keys in this file are
// readable English sentences.
std::string localized(const char* key) {
    return res::localizedString(key).value_or(key);
}

} // namespace

// The fixed answers start here. Their parameters are unnamed because none is read, so a null
// pointer or handle does no harm in them.
void HS_NextCam(int*, int) {}
void HS_drawGrid(GrafPtr, Rect*) {}
int HS_ImageCopy(int, GrafPtr) {
    return 0;
}
int HS_ChangeCross() {
    return 0;
}
int HS_CloseCameraPad() {
    return 0;
}
int HS_NumberOfCamera() {
    return 0;
}
int HS_isReviewAlive() {
    return 0;
}
int HS_isReviewAlive2() {
    return 0;
}
int HS_ChangeExpandView() {
    return 0;
}
int HS_ledChg(int) {
    return 0;
}
void HS_getLightControl() {}
int HS_terminateReview() {
    return 0;
}
int HS_terminateViewer() {
    return 0;
}
int HS_Calibration() {
    return 0;
}
int HS_OpenController() {
    return 0;
}
int HS_OpenInfomation(int) {
    return 0;
}
int HS_OpenOverlayReview() {
    return 0;
}
int HS_ColorCalibration() {
    return 0;
}
// Answers 1 where the HS_ functions around it answer 0, so a caller testing the result takes the
// other branch here.
int HS_Move2Calibration(long, long) {
    return 1;
}
int HS_MessageAction(const std::uint8_t*) {
    return 0;
}
int HS_control4View(int) {
    return 0;
}
int HS_Emergency(int) {
    return 0;
}
int HS_sendCamInfo() {
    return 0;
}
int HS_launchReview() {
    return 0;
}
int HS_sideLampONOFF(int) {
    return 0;
}
int HS_launchViewer() {
    return 0;
}
int HS_Match_measure(OBJ**, int) {
    return 0;
}
void HS_sendObjectSizeToReview2(OBJ**, unsigned char) {}
void HS_initSharedMem4HeightMeasure() {}
int Open_view45Calc_Win(OBJ**) {
    return 0;
}
int Match_measure(WindowRef, OBJ**, int, int) {
    return 0;
}

long review_IsAvailable() {
    return 0;
}
void review_SendMessage_ShowWin(int) {}
void review_SendMessage_WinRect() {}
// The two sending calls that return a value answer -1, while the review_RequestMessage family
// below answers 0; keep the two apart when changing either.
long review_SendMessage() {
    return -1;
}
long review_SendRequestMessage() {
    return -1;
}
void review_SendMessage_Q7NAppActivate() {}
void review_SendMessage_KeyDown(int) {}
void review_SendMessage_ProgressInfo() {}
void review_SendMessage_ScreenButton() {}
void review_SendMessage_ClickPosition() {}
long review_RequestMessage_IsFullScreenOpened() {
    return 0;
}
long review_RequestMessage_IsFullScreenBusy() {
    return 0;
}
long review_RequestMessage() {
    return 0;
}
long setenableOperationLogForReview() {
    return 0;
}
long overlayReview_MessageAction() {
    return 0;
}
long overlayReview_setq7nInfo_IsEmptyInfo() {
    return 0;
}
void overlayReview_setq7nInfo_RunMode() {}
void overlayReview_setq7nInfo_RealThingAutoTrace() {}
void overlayReview_setQ7NInfo_BtnStatus() {}
void overlayReview_setQ7NInfo_distanceInfo() {}
void overlayReview_setQ7NInfo_reduceLight() {}
long overlayReview_getq7nInfo_nowQueueSending() {
    return 0;
}
void overlayReview_updateMainImage() {}
void overlayReview_updateMainImageTime() {}
void overlayReview_finishUpdateMainImage() {}
void overlayReview_resetImageInfo() {}
void overlayReview_addImageInfo_drawCantOK() {}
void overlayReview_addImageInfo_BtnStatus() {}
long overlayReview_addImageInfo_foundAddAddress() {
    return 0;
}
void overlayReview_setQ7NInfo_LANStatus(std::int64_t) {}
void overlayReview_setLanStatus(std::int64_t) {}
void overlayReview_setQ7NInfo_machinePosition(std::int64_t, std::int64_t) {}
std::uint64_t overlayReview_get_NeedRecoveryKey_Received() {
    return 0;
}
void overlayReview_clear_NeedRecoveryKey_Received() {}
std::uint64_t overlayReview_review_error() {
    return 0;
}
void overlayReview_clear_review_error() {}
// Reads 0 at all times, since overlayReview_set_flagsOfQ7N keeps nothing of what it is given.
std::uint64_t overlayReview_flagsOfQ7N() {
    return 0;
}
void overlayReview_set_flagsOfQ7N(std::uint64_t) {}

// Each object counts as having one inspection result, and Review_NextInspectionResult then answers
// 0.
int Review_CountOfInspectionResult(OBJ**, int) {
    return 1;
}
void Review_SetupInspectionResultArray(OBJ**, int) {}
int Review_NextInspectionResult() {
    return 0;
}
void Review_ClearInspectionResult() {}
// A null handle, or a handle to null, counts as not OK. Otherwise only bit 3 decides: flags 0x10
// give true, 0x18 give false.
Boolean Review_GetInspectionResultIsOK(OBJ** obj) {
    return obj != nullptr && *obj != nullptr && ((**obj).flags & kObjNG) == 0;
}
// The caller's buffer is left untouched, not even terminated, so it must already hold a string if
// it is read afterwards.
void Review_GetInspectionResultSymbol(char*) {}
SInt32 Review_CountOfNGBySymbol(OBJ**) {
    return 0;
}
Boolean HS_getUseAngleCam() {
    return (sideCameraWord() & kUseAngleCamera) != 0;
}
Boolean HS_getWithSideLight() {
    return (sideCameraWord() & kWithSideLight) != 0;
}

// Turns an offset into a place from 0 to 7 in the camera order, or -1 when the offset is too small
// to give a direction. Only the direction counts beyond that, not the distance.
int getTargetLocationFromObjectOffsetPoint(float x, float y) {
    if (x == 0 && y == 0) return -1;
    // Both parts must be under 0.1 to be refused: (0.05, 0.05) gives -1, but (0.05, 0.3) still has
    // a usable direction. An exact zero has already left above without a log line.
    if (std::fabs(x) < 0.1f && std::fabs(y) < 0.1f) {
        systemLog("no offset target:" + std::to_string(-1));
        return -1;
    }
    // Sectors of 45 degrees counter-clockwise from the right (2), each given the number of its
    // camera; the answer is the number's place in the cameras' order.
    constexpr double pi = std::numbers::pi;
    // x is negated, so angle 0 lies towards negative x. For (-1, 0) the angle is 0, the number 2
    // and the answer 2; for (1, 0) it is pi, the number 4 and the answer 6. The sector of number 4
    // straddles the jump from pi to -pi, hence its two-sided test.
    const double a = std::atan2(double(y), -double(x));
    int number = 0;
    if (a > -pi / 8 && a <= pi / 8)
        number = 2;
    else if (a > pi / 8 && a <= 3 * pi / 8)
        number = 6;
    else if (a > 3 * pi / 8 && a <= 5 * pi / 8)
        number = 1;
    else if (a > 5 * pi / 8 && a <= 7 * pi / 8)
        number = 9;
    else if (a > 7 * pi / 8 || a < -7 * pi / 8)
        number = 4;
    else if (a < -5 * pi / 8)
        number = 8;
    else if (a < -3 * pi / 8)
        number = 3;
    else
        number = 7;
    // The position in this table is the answer, so reordering it changes which camera callers get:
    // (0, 1) gives number 1 at place 0, (1, 1) gives number 9 at place 7.
    static constexpr int kOrder[8] = {1, 6, 2, 7, 3, 8, 4, 9};
    for (int i = 0; i < 8; ++i)
        if (kOrder[i] == number) return i;
    return -1;
}

// Carries bit 18 of the preference word over to bit 0 of the overlay flags. The flags are read
// first so that the other bits are passed back unchanged.
void writeSideCamResetInfo() {
    std::uint64_t flags = overlayReview_flagsOfQ7N();
    const bool on = (sideCameraWord() & kOverlayResetInfo) != 0;
    flags = on ? (flags | 1u) : (flags & ~std::uint64_t(1));
    overlayReview_set_flagsOfQ7N(flags);
    systemLog(on ? "overlayReview_set_flagsOfQ7N ON" : "overlayReview_set_flagsOfQ7N OFF");
}

// Shows the alert for codes 1 to 6 and returns true only when the first button of a two-button
// alert was pressed. An unknown code shows nothing and returns false.
Boolean HS_AngleCamErrorAlert(short code) {
    DebugPrintfWithTime("HS_AngleCamErrorAlert:%d", int(code));
    struct Row {
        const char* title;
        const char* message;
        const char* first;
        const char* second; // none: one button
        bool critical;      // else the system's alert panel
        bool logged;        // the choice goes to the log
    };
    // The row order is the interface: code 1 takes row 0 and code 6 takes row 5, so a new row
    // belongs at the end, together with the range check below.
    static constexpr Row kRows[6] = {
        {"Side Camera Error.", "Side Camera USB Error.", "Ignore", "Stop", true, true},
        {"Side Camera Error.", "Side Camera Allocation Error.", "Ignore", "Confirm", false, true},
        {"Side Camera Error.", "Side Camera is lost", "Ignore", "Confirm", true, false},
        {"Side Camera Error.", "Side Camera Softwere Module is lost", "OK", nullptr, true, false},
        {"Camera Server Error.", "Camera Softwere Module is lost", "OK", nullptr, true, false},
        {"OS Startup Waiting...", "Please Wait for OS Startup.", "OK", nullptr, true, false},
    };
    if (code < 1 || code > 6) return false;
    const Row& row = kRows[code - 1];
    ui::AlertPanel panel;
    panel.title = localized(row.title);
    panel.message = localized(row.message);
    panel.style = row.critical ? ui::AlertStyle::Critical : ui::AlertStyle::Warning;
    // The second value is what the press is compared with: 1 for the first button, 0 for the
    // second.
    panel.buttons.push_back({localized(row.first), 1});
    if (row.second != nullptr) panel.buttons.push_back({localized(row.second), 0});
    const int pressed = alerts::present(panel);
    // With one button there is no choice to report, so the answer is false even after OK.
    if (row.second == nullptr) return false;
    const bool accepted = pressed == 1;
    if (row.logged) systemLog(accepted ? "Dialog is accepted" : "Dialog is canceled");
    return accepted;
}

namespace {

// Returns true whatever happens in the panel, so the three alerts below tell their callers nothing
// about the user.
Boolean singleMessageAlert(const char* key) {
    const std::string text = localized(key);
    q7n::runAlertPanel("", text.c_str(), "OK", "", "");
    return true;
}

} // namespace

Boolean HS_reviewNotAliveAlert() {
    return singleMessageAlert("Angular Cameras do not exist.");
}
Boolean HS_centerOffsetAlert() {
    return singleMessageAlert("ZoomRect is offseted.");
}
Boolean HS_ejectPositionAlert() {
    return singleMessageAlert("Anguler Camera Picture is not shown at eject position.");
}

long hs_radientSpeedCheck() {
    return -1;
}

// Returns 0 on every path; the user's decision is visible only in gQuit, which becomes 2 when
// shutdown is chosen.
long HSShutDownMsg() {
    if (gQuit == 1) return 0;
    const std::string message = localized("PCIe lane speed is low. Shutdown System.");
    const std::string shutDown = localized("Shutdown");
    const std::string keepOn = localized("Continue");
    // Called before the panel opens, so it takes effect whichever button is chosen, and does not
    // wait for the user.
    HS_Emergency(0);
    if (q7n::runAlertPanel("", message.c_str(), shutDown.c_str(), keepOn.c_str(), "") == 1) {
        HS_terminateReview();
        gQuit = 2;
    } else {
        DebugPrintfWithTime("HSShutDownMsg:continue selected.");
    }
    return 0;
}

namespace {

// The last answer given, whatever kind it was for, and 0 before the first. It is returned whenever
// a version cannot be worked out.
int gPreviousVersionAnswer = 0;

} // namespace

// Splits a dotted version and returns it packed (kind 0) or as its major, minor or patch number
// (kinds 1 to 3). Null text, a wrong number of parts or another kind returns the previous answer
// unchanged.
int HSSystemVersionOf(const char* productVersion, int kind) {
    if (productVersion == nullptr) return gPreviousVersionAnswer;
    std::string text = productVersion;
    auto parts = [](const std::string& t) {
        std::vector<std::string> out;
        std::stringstream in(t);
        for (std::string p; std::getline(in, p, '.');) out.push_back(p);
        return out;
    };
    // Only one part is added: "10.13" becomes "10.13.0", but "11" becomes "11.0", still has two
    // parts and is turned away by the check below.
    if (parts(text).size() < 3) text += ".0";
    const std::vector<std::string> p = parts(text);
    if (p.size() != 3) return gPreviousVersionAnswer;
    const int major = std::atoi(p[0].c_str());
    const int minor = std::atoi(p[1].c_str());
    const int patch = std::atoi(p[2].c_str());
    switch (kind) {
    case 0:
        // The major number takes two decimal digits, minor and patch one hexadecimal digit each:
        // "10.13.6" gives 0x1000 + 0 + 0xD0 + 6 = 0x10D6. A minor or patch of 16 wraps to 0.
        gPreviousVersionAnswer =
            0x1000 * (major / 10) + 0x100 * (major % 10) + 0x10 * (minor % 16) + (patch % 16);
        break;
    case 1:
        gPreviousVersionAnswer = major;
        break;
    case 2:
        gPreviousVersionAnswer = minor;
        break;
    case 3:
        gPreviousVersionAnswer = patch;
        break;
    default:
        break;
    }
    return gPreviousVersionAnswer;
}

// Reads the version from the system's property list and leaves the parsing to HSSystemVersionOf. A
// file that exists but cannot be used is logged and yields the previous answer, not the default
// version.
int HSSystemVersion(int kind) {
    constexpr const char* kVersionFile = "/System/Library/CoreServices/SystemVersion.plist";
    const std::filesystem::path file = folders::mapPath(kVersionFile);
    // This machine has no such file: the system runs as on the emulated 10.13.0.
    if (!std::filesystem::exists(file)) return HSSystemVersionOf("10.13.0", kind);
    const std::optional<plist::Value> root = plist::readFile(file);
    if (!root || !root->dict()) {
        DebugPrintfWithTime("HSSystemVersion:NO Dictionary:%s", kVersionFile);
        return gPreviousVersionAnswer;
    }
    const plist::Value* version = root->find("ProductVersion");
    if (version == nullptr || version->string() == nullptr) {
        DebugPrintfWithTime("HSSystemVersion:NO Key:ProductVersion");
        return gPreviousVersionAnswer;
    }
    return HSSystemVersionOf(version->string()->c_str(), kind);
}

std::shared_ptr<NSBitmapImageRep> HS_kMakeNewImageRep(int width, int height) {
    // Rounds up to a multiple of 16 that is always larger than the pixel data: width 3 needs 12
    // bytes and gets 16, width 4 needs 16 and gets 32. Code walking the rows must use the row
    // address, not width times 4.
    const long bytesPerRow = (4L * width + 16) / 16 * 16;
    return NSBitmapImageRep::make(width, height, 4, 0, bytesPerRow);
}

// Writes 3 * width bytes to rgb, starting at pixel x of the row. Any depth other than 24 or 32 is
// read as 16-bit pixels.
void bitmapLineToRGB(const std::uint8_t* row, int bitsPerPixel, int x, int width, std::uint8_t* rgb) {
    if (bitsPerPixel == 32 || bitsPerPixel == 24) {
        const int step = bitsPerPixel / 8;
        const std::uint8_t* p = row + std::size_t(x) * std::size_t(step);
        // Copies the first three bytes of each pixel as they lie; a fourth byte, when there is
        // one, is dropped.
        for (int i = 0; i < width; ++i, p += step, rgb += 3) std::memcpy(rgb, p, 3);
        return;
    }
    const std::uint8_t* p = row + std::size_t(x) * 2;
    for (int i = 0; i < width; ++i, p += 2, rgb += 3) {
        // High byte first, five bits per colour below an unused top bit. The shift by 3 leaves the
        // low bits zero, so full intensity becomes 248: bytes 7C 00 give (248, 0, 0).
        const unsigned pixel = unsigned(p[0]) << 8 | p[1];
        rgb[0] = std::uint8_t(((pixel >> 10) & 0x1F) << 3);
        rgb[1] = std::uint8_t(((pixel >> 5) & 0x1F) << 3);
        rgb[2] = std::uint8_t((pixel & 0x1F) << 3);
    }
}

namespace {

// Carries the request into encodeBitmap and the result out. The rectangle must already be checked
// against the bitmap, and out counts only when ok is true.
struct JpegJob {
    const NSBitmapImageRep* bitmap;
    long x, y, width, height;
    int quality;
    std::vector<std::uint8_t> out;
    bool ok = false;
};

// Everything between setjmp and a possible longjmp is plain data reached through the job.
void encodeBitmap(JpegJob* job) {
    jpeg_compress_struct cinfo{};
    q7n::jpeg::ErrorManager err;
    // Installed before the compressor is created, because creation can already report an error
    // through it.
    q7n::jpeg::installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Declared before setjmp, so a jump back does not skip its construction or its destructor.
    std::vector<std::uint8_t> line(std::size_t(job->width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        job->ok = false;
        return;
    }
    jpeg_create_compress(&cinfo);
    // Given a null buffer, the library allocates the output itself and enlarges it as needed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(job->width);
    cinfo.image_height = JDIMENSION(job->height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and must come before the quality call, whose tables
    // it would otherwise overwrite.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const int bitsPerPixel = job->bitmap->samplesPerPixel() * 8;
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own; adding
    // job->y moves it to the clip's rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        bitmapLineToRGB(job->bitmap->row(job->y + long(cinfo.next_scanline)), bitsPerPixel, int(job->x),
                        int(job->width), line.data());
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied only after jpeg_finish_compress, which flushes the last bytes and sets the final
    // buffer and size.
    job->out.assign(buffer, buffer + size);
    job->ok = true;
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
}

} // namespace

// Encodes one rectangle of a bitmap with 3 or 4 samples per pixel. No value comes back for a
// missing bitmap, another sample count, a clip that does not fit or a failed encoding.
std::optional<std::vector<std::uint8_t>> IJG_BitmapImageRepToJpegWithClip(const NSBitmapImageRep* bitmap,
                                                                          NSRect clip, int quality) {
    if (bitmap == nullptr || bitmap->bitmapData() == nullptr) return std::nullopt;
    const int samples = bitmap->samplesPerPixel();
    if (samples != 3 && samples != 4) return std::nullopt;
    // The casts cut fractions off before the bounds test, so an x of 10.9 becomes 10. In a bitmap
    // 100 wide, x 60 with width 40 fits exactly and width 41 is refused.
    JpegJob job{bitmap,
                long(clip.origin.x),
                long(clip.origin.y),
                long(clip.size.width),
                long(clip.size.height),
                quality,
                {},
                false};
    // The clip must lie inside the bitmap.
    if (job.x < 0 || job.y < 0 || job.width <= 0 || job.height <= 0 ||
        job.x + job.width > bitmap->pixelsWide() || job.y + job.height > bitmap->pixelsHigh())
        return std::nullopt;
    encodeBitmap(&job);
    if (!job.ok) return std::nullopt;
    return std::move(job.out);
}

std::optional<std::vector<std::uint8_t>> IJG_BitmapImageRepToJpeg(const NSBitmapImageRep* bitmap,
                                                                  int quality) {
    // Checked here as well, because the size is read before the clip version can make its own
    // check.
    if (bitmap == nullptr) return std::nullopt;
    const NSRect whole{{0, 0}, {float(bitmap->pixelsWide()), float(bitmap->pixelsHigh())}};
    return IJG_BitmapImageRepToJpegWithClip(bitmap, whole, quality);
}

// Copies the world into a four-sample bitmap and writes it as TIFF. The target file is the same
// each time, so a new save replaces the last; false means that some step failed.
Boolean HS_GWorld2TIFFSave(GWorldPtr world) {
    if (world == nullptr) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    const int width = b.right - b.left, height = b.bottom - b.top;
    const std::shared_ptr<NSBitmapImageRep> rep = HS_kMakeNewImageRep(width, height);
    if (rep == nullptr) return false;
    const int depth = (**pm).pixelSize;
    const std::size_t fromRow = std::size_t(GetPixRowBytes(pm));
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    // Only depths 16 and 32 are copied; the depth test sits in the loop condition, so any other
    // depth skips the loop.
    for (int y = 0; y < height && (depth == 16 || depth == 32); ++y) {
        const std::uint8_t* from = base + std::size_t(y) * fromRow;
        std::uint8_t* to = rep->row(y);
        for (int x = 0; x < width; ++x, to += 4) {
            if (depth == 16) {
                const unsigned pixel = unsigned(from[2 * x]) << 8 | from[2 * x + 1];
                to[0] = std::uint8_t(((pixel >> 10) & 0x1F) << 3);
                to[1] = std::uint8_t(((pixel >> 5) & 0x1F) << 3);
                to[2] = std::uint8_t((pixel & 0x1F) << 3);
                to[3] = 255;
            } else {
                const std::uint8_t* p = from + 4 * x;
                // The source has alpha first and the bitmap has it last: A, R, G, B becomes R, G,
                // B, A.
                to[0] = p[1], to[1] = p[2], to[2] = p[3], to[3] = p[0];
            }
        }
    }
    const std::optional<std::vector<std::uint8_t>> tiff = cocoa::encodeTiff(*rep);
    if (!tiff) return false;
    std::string error;
    if (!cocoa::writeFileReplacing(folders::mapPath("~/temp.tiff"), *tiff, &error)) {
        DebugPrintfWithTime("HS_GWorld2TIFFSave: %s", error.c_str());
        return false;
    }
    return true;
}

// The names are compared whole: "ko" selects Korean, while "ko-KR", like an empty name, gets the
// default encoding.
UInt32 stringTestEncoding(const std::string& language) {
    if (language == "Japanese") return kShiftJISStringEncoding;
    if (language == "ko") return kMacKoreanStringEncoding;
    if (language == "zh_CN") return kMacChineseSimpStringEncoding;
    return kDefaultCStringEncoding;
}

std::string HS_stringTest(const char* text) {
    // Worked out once, on the first call, from the most preferred language; a later change of
    // language has no effect while the process runs.
    static const UInt32 encoding = [] {
        const std::vector<std::string> languages = enc::preferredLanguages();
        return stringTestEncoding(languages.empty() ? std::string() : languages.front());
    }();
    // Null text is treated as empty, and text that does not convert also comes out empty, so the
    // result alone does not tell them apart.
    const std::string shown = enc::toUTF8(text != nullptr ? text : "", encoding).value_or(std::string());
    systemLog("mystring:" + shown);
    return shown;
}
