// The V4L2 back end: the frame conversions against OpenCV's on generated frames, damaged MJPEG
// data, the frame copy into worlds, and a grab from a real capture device where one exists.
#include "camera/frame_copy.h"
#include "camera/v4l2_digitiser.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <filesystem>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace q7n::camera {
namespace {

// 32-bit alpha-red-green-blue pixels as BGR, and their alpha plane.
cv::Mat argbAsBgr(const std::vector<std::uint8_t>& argb, int width, int height, cv::Mat* alpha = nullptr) {
    // The Mat wraps the caller's bytes without copying them. The const_cast is needed because
    // cv::Mat takes only a writable pointer; the pixels are only read here.
    cv::Mat a(height, width, CV_8UC4, const_cast<std::uint8_t*>(argb.data())), bgr(height, width, CV_8UC3);
    // Pairs of source and destination channel: the bytes lie as A, R, G, B, so blue (3) goes to 0,
    // green (2) to 1 and red (1) to 2.
    const int fromTo[] = {3, 0, 2, 1, 1, 2};
    cv::mixChannels(&a, 1, &bgr, 1, fromTo, 3);
    if (alpha) cv::extractChannel(a, *alpha, 0);
    return bgr;
}

// Size and type are compared first because cv::norm throws on Mats that do not match. A largest
// difference of 0 means that every byte is equal.
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

struct Size {
    int width, height, padding; // padding: bytes after each source row
};
// Widths are even because two YUYV pixels share one pair of chroma bytes. The last size has padded
// rows: 322 YUYV pixels take 644 bytes, and the next row starts at 656.
constexpr Size kSizes[] = {{2, 1, 0}, {16, 9, 0}, {640, 480, 0}, {322, 7, 12}};

TEST(V4L2Conversions, YuyvEqualsOpenCv) {
    for (const Size& s : kSizes) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << "+" << s.padding);
        const int stride = s.width * 2 + s.padding;
        // One channel of stride bytes, so the random fill covers the padding too. A converter that
        // ignored the stride would take padding for pixels and differ from the second row on.
        cv::Mat padded(s.height, stride, CV_8UC1);
        cv::randu(padded, 0, 256);
        // Every extreme the fixed-point arithmetic meets: black and white luma, the chroma ends.
        if (s.width >= 16) {
            // Eight pixels as Y, U, Y, V groups. The first group is luma 0 and 255 with U 0 and V
            // 255. The 16 bytes would overrun the 4-byte row of the 2 x 1 size, hence the width
            // check above.
            const std::uint8_t corners[] = {0,  0,   255, 255, 255, 255, 0, 0,
                                            16, 128, 235, 128, 255, 0,   0, 255};
            std::copy(std::begin(corners), std::end(corners), padded.ptr<std::uint8_t>(0));
        }
        const cv::Mat yuyv(s.height, s.width, CV_8UC2, padded.data, std::size_t(stride));
        cv::Mat want;
        cv::cvtColor(yuyv, want, cv::COLOR_YUV2BGR_YUYV);
        std::vector<std::uint8_t> argb(std::size_t(s.width * s.height * 4));
        yuyvToArgb(padded.data, s.width, s.height, std::size_t(stride), argb.data());
        cv::Mat alpha;
        EXPECT_TRUE(same(argbAsBgr(argb, s.width, s.height, &alpha), want));
        // The comparison yields a mask of the pixels whose alpha is not 255, so a count of zero
        // means the whole picture is opaque.
        EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
    }
}

TEST(V4L2Conversions, PackedRgbAndBgrEqualOpenCv) {
    for (const Size& s : kSizes) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << "+" << s.padding);
        const int stride = s.width * 3 + s.padding;
        cv::Mat padded(s.height, stride, CV_8UC1);
        cv::randu(padded, 0, 256);
        const cv::Mat frame(s.height, s.width, CV_8UC3, padded.data, std::size_t(stride));
        std::vector<std::uint8_t> argb(std::size_t(s.width * s.height * 4));
        cv::Mat want;
        cv::cvtColor(frame, want, cv::COLOR_RGB2BGR);
        rgb24ToArgb(padded.data, s.width, s.height, std::size_t(stride), argb.data());
        EXPECT_TRUE(same(argbAsBgr(argb, s.width, s.height), want));
        // The same bytes read as BGR need no reordering, so the source frame itself is the
        // expected picture. It overwrites the RGB result in argb.
        bgr24ToArgb(padded.data, s.width, s.height, std::size_t(stride), argb.data());
        EXPECT_TRUE(same(argbAsBgr(argb, s.width, s.height), frame));
    }
}

TEST(V4L2Conversions, MjpegDecodesAsLibjpegAndRefusesDamagedData) {
    cv::Mat picture(96, 128, CV_8UC3);
    cv::randu(picture, 0, 256);
    cv::GaussianBlur(picture, picture, cv::Size(5, 5), 0); // a picture, not pure noise
    const std::vector<std::uint8_t> jpeg = q7n::test::encodePicture(picture, true);
    ASSERT_FALSE(jpeg.empty());
    // JPEG loses detail, so the exact comparison is with another decode of the same data. The
    // source picture serves only for the loose check further down.
    const cv::Mat want = q7n::test::decodePicture(jpeg);
    std::vector<std::uint8_t> argb(128 * 96 * 4, 0x5A);
    ASSERT_TRUE(mjpegToArgb(jpeg.data(), jpeg.size(), 128, 96, argb.data()));
    EXPECT_TRUE(same(argbAsBgr(argb, 128, 96), want));
    // The L1 norm sums the differences over 128 x 96 x 3 = 36864 samples; divided by that count,
    // it is the mean error per sample, in levels of 255.
    EXPECT_LT(cv::norm(want, picture, cv::NORM_L1) / double(picture.total() * 3), 6.0); // near the original

    // A camera's frames carry no Huffman tables: the standard ones the encoder used are taken.
    std::vector<std::uint8_t> withoutTables(jpeg.begin(), jpeg.begin() + 2);
    // Walks the header segments after the two-byte start marker. Each is 0xFF, a marker byte and a
    // big-endian length that counts its own two bytes but not the marker, so a length of 31 puts
    // the next segment 33 bytes on.
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // Start of scan: the compressed data after it has no length to step over, so everything
        // from here to the end is copied at once.
        if (jpeg[at + 1] == 0xDA) {
            withoutTables.insert(withoutTables.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
            break;
        }
        // 0xC4 marks a Huffman table segment, the only kind left out of the copy.
        if (jpeg[at + 1] != 0xC4)
            withoutTables.insert(withoutTables.end(), jpeg.begin() + std::ptrdiff_t(at),
                                 jpeg.begin() + std::ptrdiff_t(at + 2 + length));
        at += 2 + length;
    }
    // Makes sure a table was really removed; otherwise the decode below would prove nothing new.
    ASSERT_LT(withoutTables.size(), jpeg.size());
    std::fill(argb.begin(), argb.end(), 0x5A);
    ASSERT_TRUE(mjpegToArgb(withoutTables.data(), withoutTables.size(), 128, 96, argb.data()));
    EXPECT_TRUE(same(argbAsBgr(argb, 128, 96), want));

    std::vector<std::uint8_t> garbage(jpeg.size());
    // The Mat made from the vector shares its storage, so the random bytes land in garbage itself.
    cv::randu(cv::Mat(garbage), 0, 256);
    std::vector<std::uint8_t> markedGarbage = garbage;
    markedGarbage[0] = 0xFF;
    markedGarbage[1] = 0xD8;
    // Forty bytes cannot hold even one 64-entry quantisation table, so the data ends within the
    // headers.
    const std::vector<std::uint8_t> truncated(jpeg.begin(), jpeg.begin() + 40);
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* data;
        int width, height;
    } cases[] = {
        {"not a JPEG", &garbage, 128, 96},
        {"a JPEG start and garbage", &markedGarbage, 128, 96},
        {"cut short", &truncated, 128, 96},
        {"another size", &jpeg, 64, 96},
    };
    for (const Case& c : cases) {
        // The fill value shows any write: a refused frame must leave the output buffer as it was.
        std::vector<std::uint8_t> out(std::size_t(c.width * c.height * 4), 0x5A);
        EXPECT_FALSE(mjpegToArgb(c.data->data(), c.data->size(), c.width, c.height, out.data())) << c.what;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0x5A; })) << c.what;
    }
    EXPECT_FALSE(mjpegToArgb(nullptr, 0, 128, 96, argb.data()));
}

TEST(FrameCopy, DepthsTurnAndScale) {
    // A 4 x 2 frame with a distinct colour in every pixel.
    std::vector<std::uint8_t> frame;
    for (int i = 0; i < 8; ++i)
        frame.insert(frame.end(),
                     {0xFF, std::uint8_t(i * 30), std::uint8_t(200 - i * 20), std::uint8_t(i * 8)});
    const ArgbFrame f{frame.data(), 4, 2, 0};
    auto pixel = [&](int x, int y) { return frame.data() + (y * 4 + x) * 4; };
    struct Case {
        int depth, width, height;
        bool turn;
    } cases[] = {{32, 4, 2, false}, {32, 4, 2, true}, {16, 4, 2, true}, {32, 8, 4, false}, {16, 2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.depth << " " << c.width << "x" << c.height << " turn " << c.turn);
        GWorldPtr w = nullptr;
        // Rect takes top, left, bottom, right, so the height comes before the width.
        Rect r{0, 0, short(c.height), short(c.width)};
        ASSERT_EQ(NewGWorld(&w, short(c.depth), &r, nullptr, nullptr, 0), noErr);
        ASSERT_TRUE(copyFrameToWorld(f, w, c.turn));
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Nearest source pixel, rounded down: in the 8-wide world x = 5 takes column 5 * 4
                // / 8 = 2, in the 2-wide one x = 1 also takes column 2.
                int sx = x * 4 / c.width, sy = y * 2 / c.height;
                // The turn is by 180 degrees, mirroring both axes: the top left world pixel shows
                // source pixel (3, 1).
                if (c.turn) {
                    sx = 3 - sx;
                    sy = 1 - sy;
                }
                const std::uint8_t* want = pixel(sx, sy);
                const UInt8* got = pixelAddress(pm, x, y);
                if (c.depth == 32) {
                    EXPECT_EQ(0, std::memcmp(got, want, 4)) << x << "," << y;
                } else {
                    // Five bits per colour with the top bit clear. The last pixel, 210, 60, 56,
                    // becomes 26, 7, 7 and so 26 * 1024 + 7 * 32 + 7 = 26855.
                    EXPECT_EQ(load16(got),
                              UInt16(((want[1] >> 3) << 10) | ((want[2] >> 3) << 5) | (want[3] >> 3)))
                        << x << "," << y;
                }
            }
        DisposeGWorld(w);
    }
    EXPECT_FALSE(copyFrameToWorld(f, nullptr));
    EXPECT_FALSE(copyFrameToWorld(ArgbFrame{}, nullptr));
}

// The first /dev/video* that captures, or empty.
std::string captureDevice() {
    // With the error code, a /dev that cannot be listed gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with("video")) continue;
        const int fd = ::open(e.path().c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) continue;
        v4l2_capability cap{};
        // capabilities covers the whole physical device, device_caps just this node. Without the
        // distinction, a camera's metadata node could pass for a capturing one.
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
                        (((cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities) &
                         V4L2_CAP_VIDEO_CAPTURE);
        ::close(fd);
        if (ok) return e.path().string();
    }
    return {};
}

TEST(V4L2Digitiser, GrabsFromARealCaptureDevice) {
    const std::string device = captureDevice();
    if (device.empty()) GTEST_SKIP() << "no V4L2 capture device (/dev/video*) on this machine";
    V4L2Settings s;
    s.device = device;
    V4L2Digitiser d(s);
    ASSERT_EQ(d.open(), 0) << device;
    const FrameFormat f = d.frameFormat();
    ASSERT_GT(f.width, 0);
    GWorldPtr w = nullptr;
    Rect r{0, 0, 480, 640};
    ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
    GrabResult got = GrabResult::notResponding;
    // Up to five tries of two seconds each, ending at the first frame, so that a camera slow to
    // start does not fail the test.
    for (int i = 0; i < 5 && got != GrabResult::frame; ++i) got = d.grab(w, std::chrono::seconds(2));
    EXPECT_EQ(got, GrabResult::frame);
    UInt32 formats = 0;
    EXPECT_EQ(d.readRegister(0x100, &formats), 0);
    EXPECT_TRUE(formats & 0x80000000u);
    DisposeGWorld(w);
    d.close();
}

TEST(V4L2Digitiser, AMissingDeviceDoesNotOpenAndNothingHangs) {
    V4L2Settings s;
    s.device = "/nonexistent/video9";
    V4L2Digitiser d(s);
    EXPECT_NE(d.open(), 0);
    EXPECT_EQ(d.grab(nullptr, std::chrono::seconds(5)), GrabResult::gone);
    // Starts at 1 so that the zero expected below can only come from the failed read.
    UInt32 v = 1;
    EXPECT_NE(d.readRegister(0x100, &v), 0);
    EXPECT_EQ(v, 0u);
    // A file that is no video device.
    s.device = "/dev/null";
    // /dev/null can be opened like a file but answers no V4L2 request, so this failure comes later
    // than that of the missing path.
    V4L2Digitiser n(s);
    EXPECT_NE(n.open(), 0);
}

} // namespace
} // namespace q7n::camera
