/*
 * Streams frames from a V4L2 camera into a graphics world and answers control and register calls
 * out of the device's V4L2 controls. Opening agrees a pixel format and size, maps the driver's
 * buffers and starts the stream; a grab then waits for a filled buffer, converts it into the
 * shared ARGB buffer, hands it back to the driver and copies the picture out. Closing undoes all
 * this in reverse and also cleans up after an open that failed halfway. Control calls ask the
 * device for the control's range first, so an absent or disabled control is refused before
 * anything is written. Nothing here takes a lock, so calls on one object must not overlap.
 */
#include "camera/v4l2_digitiser.h"

#include "camera/frame_copy.h"

#include "platform/toolbox/image_codecs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace q7n::camera {

// ---- conversions --------------------------------------------------------------------------------

namespace {

// BT.601 video range in 20-bit fixed point.
constexpr int kCY = 1220542;
// The chroma factors are scaled by 2^20 like the luma factor: 1673527 / 1048576 is about 1.596 of
// V for red. Green loses some of both U and V, hence the two negative factors.
constexpr int kCUB = 2116026;
constexpr int kCUG = -409993;
constexpr int kCVG = -852492;
constexpr int kCVR = 1673527;
constexpr int kShift = 20;
// Half a unit of the fixed-point scale, added once per channel so that the right shift rounds to
// nearest instead of down.
constexpr int kHalf = 1 << (kShift - 1);

std::uint8_t clampByte(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
}

// Writes one pixel from its luma and the chroma sums, which already hold the rounding half. Luma
// below 16 counts as black. With neutral chroma, y = 235 gives (219 * 1220542 + 524288) >> 20 =
// 255. Strong chroma can push a sum below 0 or above 255, so each channel is clamped after the
// shift.
void putYuv(std::uint8_t* d, int y, int ruv, int guv, int buv) {
    const int yy = std::max(0, y - 16) * kCY;
    d[0] = 0xFF;
    d[1] = clampByte((yy + ruv) >> kShift);
    d[2] = clampByte((yy + guv) >> kShift);
    d[3] = clampByte((yy + buv) >> kShift);
}

// Shared by the RGB and BGR conversions, which differ only in which end of the three bytes is red.
// Source rows step by the stride and may carry padding; destination rows are packed.
void packed24ToArgb(const std::uint8_t* src, int width, int height, std::size_t stride, std::uint8_t* dst,
                    bool redFirst) {
    if (!stride) stride = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + std::size_t(y) * stride;
        std::uint8_t* d = dst + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, s += 3, d += 4) {
            d[0] = 0xFF;
            d[1] = redFirst ? s[0] : s[2];
            d[2] = s[1];
            d[3] = redFirst ? s[2] : s[0];
        }
    }
}

} // namespace

void yuyvToArgb(const std::uint8_t* src, int width, int height, std::size_t stride, std::uint8_t* dst) {
    if (!stride) stride = std::size_t(width) * 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + std::size_t(y) * stride;
        std::uint8_t* d = dst + std::size_t(y) * std::size_t(width) * 4;
        // Four source bytes hold two pixels (Y0, U, Y1, V), so the chroma sums are worked out once
        // and used for both. The test on x + 1 keeps an odd width from reading past the row; its
        // last pixel is then not written.
        for (int x = 0; x + 1 < width; x += 2, s += 4, d += 8) {
            const int u = int(s[1]) - 128, v = int(s[3]) - 128;
            const int ruv = kHalf + kCVR * v;
            const int guv = kHalf + kCVG * v + kCUG * u;
            const int buv = kHalf + kCUB * u;
            putYuv(d, s[0], ruv, guv, buv);
            putYuv(d + 4, s[2], ruv, guv, buv);
        }
    }
}

void rgb24ToArgb(const std::uint8_t* src, int width, int height, std::size_t stride, std::uint8_t* dst) {
    packed24ToArgb(src, width, height, stride, dst, true);
}

void bgr24ToArgb(const std::uint8_t* src, int width, int height, std::size_t stride, std::uint8_t* dst) {
    packed24ToArgb(src, width, height, stride, dst, false);
}

bool mjpegToArgb(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* dst) {
    // A JPEG starts with the bytes FF D8, so an empty or foreign buffer is turned away before the
    // decoder runs.
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    const auto decoded = q7n::codec::decodeJpeg({data, size});
    // The size must match before the copy, because the copy takes its length from the decoded
    // picture and not from width and height.
    if (!decoded || decoded->width != width || decoded->height != height) return false;
    std::memcpy(dst, decoded->pixels.data(), decoded->pixels.size());
    return true;
}

// ---- the device ---------------------------------------------------------------------------------

namespace {

// Repeats a request that a signal interrupted. Any other failure comes back with errno intact,
// which getControl and grab read straight afterwards.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Uses the steady clock, so a change of the system time cannot stretch or cut short a wait in
// grab.
std::int64_t steadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The control behind each control register.
struct RegisterControl {
    UInt32 offset;
    std::uint32_t id;
    // The bit follows from the offset: 0x80000000 shifted right by (offset - 0x800) / 4. For 0x814
    // that is a shift of 5, giving 0x04000000. A new row must keep to this.
    UInt32 presentBit; // in 0x404
};

constexpr RegisterControl kRegisterControls[] = {
    {0x800, V4L2_CID_BRIGHTNESS, 0x80000000}, {0x808, V4L2_CID_SHARPNESS, 0x20000000},
    {0x810, V4L2_CID_HUE, 0x08000000},        {0x814, V4L2_CID_SATURATION, 0x04000000},
    {0x818, V4L2_CID_GAMMA, 0x02000000},      {0x81C, V4L2_CID_EXPOSURE_ABSOLUTE, 0x01000000},
    {0x820, V4L2_CID_GAIN, 0x00800000},
};

// Offsets 0x514 and 0x814 both find the saturation row. White balance has no row, since its one
// register covers two controls; readRegister and writeRegister treat it separately.
const RegisterControl* controlAt(UInt32 offset) {
    for (const RegisterControl& c : kRegisterControls)
        if (c.offset == offset || c.offset - 0x300 == offset) return &c; // control or its inquiry
    return nullptr;
}

std::uint32_t pictureControlId(PictureControl control) {
    switch (control) {
    case PictureControl::hue:
        return V4L2_CID_HUE;
    case PictureControl::saturation:
        return V4L2_CID_SATURATION;
    case PictureControl::brightness:
        return V4L2_CID_BRIGHTNESS;
    case PictureControl::contrast:
        return V4L2_CID_CONTRAST;
    case PictureControl::sharpness:
        return V4L2_CID_SHARPNESS;
    // Black and white level act on the blue and red balance, the same two controls that register
    // 0x80C packs together, so a change through one route shows in the other.
    case PictureControl::blackLevel:
        return V4L2_CID_BLUE_BALANCE;
    case PictureControl::whiteLevel:
        return V4L2_CID_RED_BALANCE;
    }
    return V4L2_CID_BRIGHTNESS;
}

std::uint32_t lensControlId(LensControl control) {
    switch (control) {
    case LensControl::gain:
        return V4L2_CID_GAIN;
    case LensControl::zoom:
        return V4L2_CID_ZOOM_ABSOLUTE;
    case LensControl::focus:
        return V4L2_CID_FOCUS_ABSOLUTE;
    }
    return V4L2_CID_GAIN;
}

// Occupies the top byte only, leaving the low 24 bits free for one 12-bit value or, for white
// balance, two.
constexpr UInt32 kV4L2ControlOn = 0x82000000;

} // namespace

V4L2Digitiser::V4L2Digitiser(V4L2Settings settings) : settings_(std::move(settings)) {}

V4L2Digitiser::~V4L2Digitiser() {
    close();
}

// Copes with any half-open state, since open calls it on failure: only buffers that were mapped
// are in the list, and a second call finds nothing to do. The stream stops before the memory is
// unmapped, and the descriptor goes last. The frame counts and the name are kept.
void V4L2Digitiser::close() {
    if (fd_ >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        (void)xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (Buffer& b : buffers_)
        if (b.start) ::munmap(b.start, b.length);
    buffers_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pixelFormat_ = 0;
    width_ = height_ = 0;
}

OSErr V4L2Digitiser::open() {
    close();
    // Non-blocking mode matters later: grab and flushBuffers rely on a dequeue with no frame ready
    // returning at once with an error.
    fd_ = ::open(settings_.device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return kDigitiserAbsent;
    // Each later failure leaves through this, so an unsuccessful open ends fully closed, with no
    // mapping or descriptor left behind.
    auto fail = [this](OSErr err) {
        close();
        return err;
    };
    v4l2_capability cap{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) != 0) return fail(kDigitiserAbsent);
    // When the driver reports per-node capabilities, those count; the general field describes the
    // whole physical device and may name abilities that belong to another of its nodes.
    const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return fail(kDigitiserAbsent);
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // not read past its end.
    name_.assign(reinterpret_cast<const char*>(cap.card),
                 strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));

    // The first of YUYV, MJPEG, RGB, BGR that the device offers.
    std::uint32_t chosen = 0;
    // The outer loop sets the preference and the inner one walks the device's list until the
    // driver reports its end. A camera that lists MJPEG first and YUYV second is therefore still
    // run in YUYV.
    for (std::uint32_t want :
         {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24}) {
        v4l2_fmtdesc d{};
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (d.index = 0; xioctl(fd_, VIDIOC_ENUM_FMT, &d) == 0; ++d.index)
            if (d.pixelformat == want) chosen = want;
        if (chosen) break;
    }
    if (!chosen) return fail(kDigitiserFailed);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = std::uint32_t(settings_.width > 0 ? settings_.width : 1280);
    fmt.fmt.pix.height = std::uint32_t(settings_.height > 0 ? settings_.height : 960);
    fmt.fmt.pix.pixelformat = chosen;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) return fail(kDigitiserFailed);
    // The driver may change what was asked. Another size is accepted and used from here on, but
    // another pixel format is refused because convert would misread it. The 8192 limit keeps the
    // ARGB buffer to at most 8192 * 8192 * 4 bytes, 256 MiB.
    if (fmt.fmt.pix.pixelformat != chosen || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0 ||
        fmt.fmt.pix.width > 8192 || fmt.fmt.pix.height > 8192)
        return fail(kDigitiserFailed);
    pixelFormat_ = chosen;
    width_ = int(fmt.fmt.pix.width);
    height_ = int(fmt.fmt.pix.height);
    stride_ = fmt.fmt.pix.bytesperline;
    argb_.assign(std::size_t(width_) * std::size_t(height_) * 4, 0);

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different count than asked. Two is the least accepted: with one, the
    // driver would have nowhere to write while a frame is being converted.
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count < 2) return fail(kDigitiserFailed);
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &b) != 0) return fail(kDigitiserFailed);
        void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
        if (p == MAP_FAILED) return fail(kDigitiserFailed);
        // Recorded before it is queued, so that a failed queue request still gets the mapping
        // released by close. The position in the list equals the driver's buffer index, which grab
        // uses to find the memory.
        buffers_.push_back({p, b.length});
        if (xioctl(fd_, VIDIOC_QBUF, &b) != 0) return fail(kDigitiserFailed);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return fail(kDigitiserFailed);
    isochronous_ = 0x80000000;
    // A new stream numbers its frames afresh, so -1 stops the first frame from being compared with
    // the previous stream and counted as a gap.
    lastSequence_ = -1;
    return 0;
}

FrameFormat V4L2Digitiser::frameFormat() const {
    if (fd_ < 0) return {};
    // Both sides must reach the limit: 1280 x 720 still reports format 0, mode 3. The format
    // registers derive from this choice, so they change together.
    const bool large = width_ >= 1280 && height_ >= 960;
    return FrameFormat{large ? 2 : 0, large ? 0 : 3, width_, height_};
}

bool V4L2Digitiser::convert(const std::uint8_t* data, std::size_t size) {
    const std::size_t w = std::size_t(width_), h = std::size_t(height_);
    switch (pixelFormat_) {
    case V4L2_PIX_FMT_YUYV: {
        const std::size_t stride = stride_ ? stride_ : w * 2;
        // Padding after the last row is not required. For 1280 x 960 with a stride of 2624, the
        // least size is 2624 * 959 + 2560 = 2518976 bytes. A shorter frame is refused, and grab
        // then counts it as lost.
        if (size < stride * (h - 1) + w * 2) return false;
        yuyvToArgb(data, width_, height_, stride, argb_.data());
        return true;
    }
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24: {
        const std::size_t stride = stride_ ? stride_ : w * 3;
        if (size < stride * (h - 1) + w * 3) return false;
        (pixelFormat_ == V4L2_PIX_FMT_RGB24 ? rgb24ToArgb : bgr24ToArgb)(data, width_, height_, stride,
                                                                         argb_.data());
        return true;
    }
    case V4L2_PIX_FMT_MJPEG:
        return mjpegToArgb(data, size, width_, height_, argb_.data());
    default:
        return false;
    }
}

GrabResult V4L2Digitiser::grab(GWorldPtr world, std::chrono::microseconds timeout) {
    if (fd_ < 0) return GrabResult::gone;
    // One deadline covers the whole call, so interrupted waits and damaged frames use up the same
    // time instead of starting it again. A timeout under a millisecond, say 500 microseconds,
    // becomes 1 ms.
    const std::int64_t deadline = steadyMillis() + std::max<std::int64_t>(1, timeout.count() / 1000);
    for (;;) {
        const std::int64_t left = deadline - steadyMillis();
        if (left <= 0) return GrabResult::notResponding;
        pollfd p{fd_, POLLIN, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return GrabResult::gone; // unplugged device
        if (n == 0) return GrabResult::notResponding;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
            // The poll reported a frame but none could be taken, so the wait goes on for the time
            // that is left.
            if (errno == EAGAIN) continue;
            return errno == ENODEV ? GrabResult::gone : GrabResult::noFrame;
        }
        // Conversion must finish before the buffer is queued again below, or the driver could
        // overwrite the pixels being read. A frame that fails is queued again too; otherwise the
        // driver would gradually run out of buffers.
        bool ok = false;
        if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR)) {
            const std::size_t used = std::min<std::size_t>(b.bytesused, buffers_[b.index].length);
            ok = convert(static_cast<const std::uint8_t*>(buffers_[b.index].start), used);
        }
        // Gaps in the driver's sequence numbers count as lost frames: after 10, a frame numbered
        // 13 adds 2. The first frame after opening has nothing to compare with.
        if (lastSequence_ >= 0 && long(b.sequence) > lastSequence_ + 1)
            lost_ += UInt32(long(b.sequence) - lastSequence_ - 1);
        lastSequence_ = long(b.sequence);
        (void)xioctl(fd_, VIDIOC_QBUF, &b);
        if (!ok) {
            ++lost_; // a damaged frame: wait for the next one
            continue;
        }
        // Counts converted frames, including one that the copy into the world then refuses and
        // that is returned as noFrame.
        ++delivered_;
        // The driver's capture time in milliseconds: 2 s and 345678 microseconds become 2345.
        lastFrameMs_ = long(b.timestamp.tv_sec) * 1000 + long(b.timestamp.tv_usec) / 1000;
        const ArgbFrame frame{argb_.data(), width_, height_, 0};
        return copyFrameToWorld(frame, world, settings_.turn180) ? GrabResult::frame : GrabResult::noFrame;
    }
}

// Asks the device anew on each call. A closed device, an unknown control and a disabled one all
// come back as not present with a range of 0 to 0, so callers test the present flag before using
// the limits.
V4L2Digitiser::Range V4L2Digitiser::range(std::uint32_t id) const {
    Range r;
    if (fd_ < 0) return r;
    v4l2_queryctrl q{};
    q.id = id;
    if (xioctl(fd_, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return r;
    r.min = q.minimum;
    r.max = q.maximum;
    r.present = true;
    return r;
}

OSErr V4L2Digitiser::getControl(std::uint32_t id, long* value) const {
    *value = 0;
    if (fd_ < 0) return kDigitiserAbsent;
    v4l2_control c{};
    c.id = id;
    if (xioctl(fd_, VIDIOC_G_CTRL, &c) != 0) return errno == EINVAL ? kDigitiserAbsent : kDigitiserFailed;
    *value = c.value;
    return 0;
}

OSErr V4L2Digitiser::setControl(std::uint32_t id, long value) {
    if (fd_ < 0) return kDigitiserAbsent;
    const Range r = range(id);
    if (!r.present) return kDigitiserAbsent;
    v4l2_control c{};
    c.id = id;
    // Out-of-range values are pulled to the nearest limit and not refused: with a range of -64 to
    // 64, a request for 100 sets 64.
    c.value = std::int32_t(std::clamp(value, r.min, r.max));
    return xioctl(fd_, VIDIOC_S_CTRL, &c) == 0 ? OSErr(0) : kDigitiserFailed;
}

OSErr V4L2Digitiser::getScaled(std::uint32_t id, UInt16* value) const {
    *value = 0;
    const Range r = range(id);
    if (!r.present) return kDigitiserAbsent;
    long v = 0;
    const OSErr err = getControl(id, &v);
    if (err != 0) return err;
    // A control with a single possible value reads 0, which also avoids dividing by zero below.
    // Otherwise the range is stretched over 0 to 65535 and rounded: with -64 to 64, the value 0
    // gives 64 * 65535 / 128, rounded to 32768.
    if (r.max <= r.min) return 0;
    *value = UInt16(std::floor(double(v - r.min) * 65535.0 / double(r.max - r.min) + 0.5));
    return 0;
}

OSErr V4L2Digitiser::setScaled(std::uint32_t id, UInt16 value) {
    const Range r = range(id);
    if (!r.present) return kDigitiserAbsent;
    // The inverse of getScaled with the same rounding: 32768 on a range of -64 to 64 comes back as
    // 64 steps above the minimum, which is 0.
    return setControl(id, r.min + long(std::floor(double(value) * double(r.max - r.min) / 65535.0 + 0.5)));
}

OSErr V4L2Digitiser::getPictureControl(PictureControl control, UInt16* value) {
    UInt16 v = 0;
    const OSErr err = getScaled(pictureControlId(control), &v);
    if (value) *value = v;
    return err;
}

OSErr V4L2Digitiser::setPictureControl(PictureControl control, UInt16 value) {
    return setScaled(pictureControlId(control), value);
}

OSErr V4L2Digitiser::getLensControl(LensControl control, SInt16* value) {
    UInt16 v = 0;
    const OSErr err = getScaled(lensControlId(control), &v);
    if (value) *value = err == 0 ? SInt16(v >> 1) : SInt16(0); // the channel's words are signed
    return err;
}

OSErr V4L2Digitiser::setLensControl(LensControl control, SInt16 value) {
    // Negative values count as 0, and doubling undoes the halving in getLensControl. The largest
    // input, 32767, becomes 65534, which on a range of 0 to 255 still rounds to 255.
    return setScaled(lensControlId(control), UInt16(std::max<int>(value, 0) << 1));
}

OSErr V4L2Digitiser::autoFocus(SInt16) {
    // Success means that the device accepted the start request, not that focusing has finished.
    if (range(V4L2_CID_AUTO_FOCUS_START).present) return setControl(V4L2_CID_AUTO_FOCUS_START, 1);
    return kDigitiserAbsent;
}

OSErr V4L2Digitiser::readRegister(UInt32 offset, UInt32* value, bool format7) {
    if (value) *value = 0;
    if (fd_ < 0) return kDigitiserFailed;
    if (format7 || !value) return kDigitiserAbsent;
    const bool large = frameFormat().format == 2;
    // The inquiry words number their entries from the top bit: 0xA0000000 marks formats 0 and 2,
    // and 0x10000000 marks mode 3. They must agree with frameFormat.
    switch (offset) {
    case 0x100:
        *value = large ? 0xA0000000 : 0x80000000;
        return 0; // format 0 (and 2)
    case 0x180:
        *value = 0x10000000;
        return 0; // format 0, mode 3
    case 0x188:
        *value = large ? 0x80000000 : 0;
        return 0;
    case 0x404: {
        UInt32 bits = 0;
        for (const RegisterControl& c : kRegisterControls)
            if (range(c.id).present) bits |= c.presentBit;
        // The white balance bit needs both controls, because the register always carries red and
        // blue together.
        if (range(V4L2_CID_RED_BALANCE).present && range(V4L2_CID_BLUE_BALANCE).present) bits |= 0x10000000;
        *value = bits;
        return 0;
    }
    case 0x408:
        *value = 0;
        return 0;
    case 0x600:
        *value = 0x80000000;
        return 0;
    // The current mode here and the current format in 0x608 are plain numbers in the top three
    // bits: 3 << 29 is 0x60000000 and 2 << 29 is 0x40000000.
    case 0x604:
        *value = large ? 0 : 0x60000000;
        return 0;
    case 0x608:
        *value = large ? 0x40000000 : 0;
        return 0;
    case 0x614:
        *value = isochronous_;
        return 0;
    case 0x50C:
    case 0x80C: {
        const Range red = range(V4L2_CID_RED_BALANCE), blue = range(V4L2_CID_BLUE_BALANCE);
        if (!red.present || !blue.present) return 0;
        // One announced range has to fit both colours, so the narrower one decides. Red 0 to 255
        // with blue 0 to 127 gives 127, read as 0x8900007F.
        const UInt32 span = UInt32(std::min<long>(4095, std::min(red.max - red.min, blue.max - blue.min)));
        if (offset == 0x50C) {
            *value = 0x89000000 | span;
            return 0;
        }
        long r = 0, b = 0;
        if (OSErr err = getControl(V4L2_CID_RED_BALANCE, &r); err != 0) return err;
        if (OSErr err = getControl(V4L2_CID_BLUE_BALANCE, &b); err != 0) return err;
        *value = kV4L2ControlOn | (UInt32(std::min<long>(4095, b - blue.min)) << 12) |
                 UInt32(std::min<long>(4095, r - red.min));
        return 0;
    }
    default:
        break;
    }
    const RegisterControl* c = controlAt(offset);
    if (!c) return 0; // an unused register reads 0
    const Range r = range(c->id);
    if (!r.present) return 0;
    // Values are counted from the control's minimum and capped to 12 bits. With a range of -64 to
    // 64, the inquiry reads 0x89000080 and a current value of 0 reads 0x82000040. With 1 to 10000,
    // a current 5000 reads as 4095.
    const UInt32 span = UInt32(std::min<long>(4095, r.max - r.min));
    if (offset < 0x800) {
        *value = 0x89000000 | span; // present, readable, manual; minimum 0
        return 0;
    }
    long v = 0;
    if (OSErr err = getControl(c->id, &v); err != 0) return err;
    *value = kV4L2ControlOn | UInt32(std::clamp<long>(v - r.min, 0, long(span)));
    return 0;
}

// The value goes in and comes out: the call ends by reading the register back, so the caller sees
// what the device took after clamping. An offset with no writable control behind it changes
// nothing and is simply read.
OSErr V4L2Digitiser::writeRegister(UInt32 offset, UInt32* value, bool format7) {
    if (fd_ < 0) return kDigitiserFailed;
    if (format7 || !value) return kDigitiserAbsent;
    if (offset == 0x614) {
        // Only the top bit is kept, for reading back and for getFlags. The capture stream itself
        // is neither started nor stopped.
        isochronous_ = *value & 0x80000000;
    } else if (offset == 0x80C) {
        const Range red = range(V4L2_CID_RED_BALANCE), blue = range(V4L2_CID_BLUE_BALANCE);
        if (red.present && blue.present) {
            // Blue goes first; if red then fails, the error is returned with blue already changed.
            if (OSErr err = setControl(V4L2_CID_BLUE_BALANCE, blue.min + long((*value >> 12) & 0xFFF));
                err != 0)
                return err;
            if (OSErr err = setControl(V4L2_CID_RED_BALANCE, red.min + long(*value & 0xFFF)); err != 0)
                return err;
        }
    } else if (offset >= 0x800) {
        if (const RegisterControl* c = controlAt(offset); c && range(c->id).present) {
            // The bits above the low 12 are ignored. With a minimum of -64, writing 0x82000050
            // sets 80 - 64 = 16.
            if (OSErr err = setControl(c->id, range(c->id).min + long(*value & 0xFFF)); err != 0) return err;
        }
    }
    return readRegister(offset, value, false);
}

OSErr V4L2Digitiser::getCameraParam(int number, UInt32* value) {
    if (value) *value = 0;
    if (fd_ < 0) return kDigitiserFailed;
    UInt32 v = 0;
    switch (number) {
    case 1:
        // This gives the raw register word, for instance 0x40000000 for format 2, whereas
        // parameter 2 below gives the mode as a plain number.
        readRegister(0x608, &v);
        break;
    case 2:
        v = UInt32(frameFormat().mode);
        break;
    case 3:
        v = 0x80000000;
        break;
    case 6:
        v = UInt32(width_);
        break;
    case 7:
        v = UInt32(height_);
        break;
    case 8:
        v = UInt32(buffers_.size());
        break;
    case 10:
        v = 0;
        break;
    default:
        return kDigitiserAbsent;
    }
    if (value) *value = v;
    return 0;
}

OSErr V4L2Digitiser::setCameraParam(int, UInt32) {
    return kDigitiserAbsent; // the device keeps the size and buffers it was opened with
}

OSErr V4L2Digitiser::readParamRecord(FWCameraParamStruct* record) {
    if (!record) return kDigitiserAbsent;
    if (fd_ < 0) return kDigitiserFailed;
    // Filled in a local copy, so the caller's record stays as it was when the device is closed.
    FWCameraParamStruct rec{};
    UInt32 v = 0;
    readRegister(0x608, &v);
    rec.videoFormat = v;
    readRegister(0x604, &v);
    rec.videoMode = v;
    rec.frameRate = 0x80000000;
    rec.width = UInt32(width_);
    rec.height = UInt32(height_);
    // The packet figures are computed, not measured, with one packet per picture row. At 1280 x
    // 960 a packet buffer is 2576 bytes and a frame buffer 960 * 2576 = 2472960. After 10 frames
    // the total is 9600 packets and the budget 20 * 9600 + 1600 = 193600.
    rec.packetsPerFrame = UInt32(height_);
    rec.packetBufferBytes = UInt32(width_) * 2 + 16;
    rec.frameBufferBytes = rec.packetsPerFrame * rec.packetBufferBytes;
    rec.isoSpeed = 0x02000000;
    rec.frameCount = UInt32(delivered_);
    rec.totalPackets = rec.frameCount * rec.packetsPerFrame;
    rec.packetBudget = 20 * rec.totalPackets + 1600;
    *record = rec;
    return 0;
}

OSErr V4L2Digitiser::writeParamRecord(const FWCameraParamStruct& record) {
    // The size is the device's: a record that asks for it is taken, any other is refused.
    if (fd_ < 0) return kDigitiserFailed;
    return record.width == UInt32(width_) && record.height == UInt32(height_) ? OSErr(0) : kDigitiserAbsent;
}

OSErr V4L2Digitiser::frameCounters(FrameCounters* counters) {
    if (counters) *counters = {};
    if (fd_ < 0) return kDigitiserFailed;
    if (counters) {
        counters->delivered = delivered_;
        pollfd p{fd_, POLLIN, 0};
        // A poll without waiting, which takes no frame from the queue. The result only tells
        // whether at least one is ready; it is not the number waiting.
        counters->buffered = ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
        counters->lastFrameMs = lastFrameMs_;
    }
    return 0;
}

OSErr V4L2Digitiser::getFlags(UInt32* flags) {
    // The low 16 bits are what setFlags stored. Bit 0x00010000 is worked out on each call and set
    // only while the device is open and its 0x614 bit is on.
    if (flags) *flags = flags_ | (fd_ >= 0 && isochronous_ ? 0x00010000u : 0u);
    return fd_ >= 0 ? OSErr(0) : kDigitiserFailed;
}

OSErr V4L2Digitiser::setFlags(UInt32 flags) {
    // Stored even while the device is closed, though the call then reports failure. The upper half
    // is dropped so that a caller cannot set the computed bit.
    flags_ = flags & 0xFFFF;
    return fd_ >= 0 ? OSErr(0) : kDigitiserFailed;
}

OSErr V4L2Digitiser::lostFrames(UInt32* count) {
    if (count) *count = lost_;
    return fd_ >= 0 ? OSErr(0) : kDigitiserFailed;
}

OSErr V4L2Digitiser::flushBuffers() {
    if (fd_ < 0) return kDigitiserFailed;
    // At most one pass over the buffers, because a running camera refills those given back and an
    // open-ended loop might not finish.
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &b) != 0) break; // none ready (the descriptor does not block)
        // Moving the sequence on keeps the discarded frames from being counted as lost by the next
        // grab.
        lastSequence_ = long(b.sequence);
        (void)xioctl(fd_, VIDIOC_QBUF, &b);
    }
    return 0;
}

OSErr V4L2Digitiser::setTurn180(bool on) {
    // Takes effect with the next grab, which reads the setting as it copies the picture out; the
    // device is not involved, so this works while closed too.
    settings_.turn180 = on;
    return 0;
}

OSErr V4L2Digitiser::kpfd32fRequest(const RequestBlock&) {
    return kDigitiserAbsent;
}

OSErr V4L2Digitiser::getIIDCFeature(OSType, IIDCFeatureSettings* settings) {
    if (settings) *settings = {};
    return kDigitiserAbsent;
}

OSErr V4L2Digitiser::setIIDCFeature(OSType, const IIDCFeatureSettings&) {
    return kDigitiserAbsent;
}

} // namespace q7n::camera
