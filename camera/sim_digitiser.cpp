/*
 * Acts as a digitiser by turning each operation into a request to a camera server over a local
 * socket, with the pixels read from shared memory. Opening connects, asks for the segment's name
 * and the frame geometry, and maps the segment. After that, grabs and private commands both pass
 * through one send-and-wait routine that matches replies by sequence number. A broken line
 * releases socket and mapping together, and later requests fail at once until the digitiser is
 * opened again. The frame format is cached and refreshed after writes that may change it.
 */
#include "camera/sim_digitiser.h"

#include "camera/frame_copy.h"
#include "camera/sim_camera_wire.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/system/local_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace q7n::camera {

namespace wire = simwire;

namespace {

// The steady clock keeps a change of the system time from stretching or cutting short a wait.
std::int64_t simNowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

UInt32 controlRegister(PictureControl control) {
    switch (control) {
    case PictureControl::brightness:
        return 0x800;
    case PictureControl::sharpness:
        return 0x808;
    case PictureControl::hue:
        return 0x810;
    case PictureControl::saturation:
        return 0x814;
    case PictureControl::contrast:
        return 0x818;
    // Both levels live in one register, so setPictureControl must merge a new level with the other
    // one.
    case PictureControl::blackLevel:
    case PictureControl::whiteLevel:
        return 0x80C;
    }
    return 0x800;
}

// These bits lie above the low 24, so they never collide with a level, which reaches bit 19 at
// most.
constexpr UInt32 kSimControlOn = 0x82000000;

} // namespace

SimDigitiser::SimDigitiser(std::string socketPath, std::chrono::milliseconds requestTimeout)
    : socketPath_(std::move(socketPath)), requestTimeout_(requestTimeout) {}

SimDigitiser::~SimDigitiser() {
    close();
}

// May be called repeatedly, since each resource is released only if held and then marked as gone.
// The cached format, the last frame number and the sequence counter survive.
void SimDigitiser::drop() {
    // The leading :: selects the system call; a plain close would name the member function.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (segment_) sharemem_unmap(segment_, segmentSize_);
    segment_ = nullptr;
    segmentSize_ = 0;
}

void SimDigitiser::close() {
    drop();
}

// Starts afresh even when already connected. It returns 0 only with the socket connected and the
// segment mapped; each failure after the socket exists drops what was acquired.
OSErr SimDigitiser::open() {
    drop();
    sockaddr_un addr{};
    if (!localSocketAddress(socketPath_, addr)) return kDigitiserAbsent;
    // Sequenced packets keep message boundaries, so one receive yields one whole reply. The
    // close-on-exec flag keeps the descriptor out of programs started by this process.
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return kDigitiserFailed;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        drop();
        return kDigitiserFailed;
    }
    wire::Request q;
    q.op = std::uint32_t(wire::Op::Hello);
    wire::Reply r;
    if (exchange(q, r, requestTimeout_) != Exchange::ok) {
        drop();
        return kDigitiserFailed;
    }
    // The segment's name comes from the far end: it must be a name of its own, terminated, and
    // the size must hold the largest frame.
    r.segment[sizeof r.segment - 1] = 0;
    // The size needed is 64 + 1280 * 960 * 4 = 4915264 bytes. Because of this check, grab needs to
    // compare only width and height with their maxima before it reads the pixels.
    if (r.segment[0] != '/' || std::strchr(r.segment + 1, '/') != nullptr ||
        r.segmentSize < wire::kSegmentSize) {
        drop();
        return kDigitiserFailed;
    }
    segment_ =
        static_cast<std::uint8_t*>(mapSharedMemory(r.segment, static_cast<unsigned long>(r.segmentSize)));
    if (!segment_) {
        drop();
        return kDigitiserFailed;
    }
    // Set only once the mapping exists, so that drop unmaps with the size that was mapped.
    segmentSize_ = r.segmentSize;
    format_ = FrameFormat{int(r.format), int(r.block[0]), int(r.width), int(r.height)};
    return 0;
}

// Repeats the Hello request for its geometry only; the segment stays mapped as it is. If there is
// no answer the old format is kept, and the caller is not told.
void SimDigitiser::refreshFormat() {
    wire::Request q;
    q.op = std::uint32_t(wire::Op::Hello);
    wire::Reply r;
    if (exchange(q, r, requestTimeout_) != Exchange::ok) return;
    format_ = FrameFormat{int(r.format), int(r.block[0]), int(r.width), int(r.height)};
}

std::string SimDigitiser::inputName() const {
    return "Q7N simulated FireWire camera";
}

// Answers from the cache without a request, so it still gives the last known format after a
// disconnection.
FrameFormat SimDigitiser::frameFormat() const {
    return format_;
}

// Sends one request and waits for the reply that carries its number. The reply argument is written
// only on ok. A time-out leaves the connection open, while a socket error or a malformed reply
// drops it.
SimDigitiser::Exchange SimDigitiser::exchange(wire::Request& q, wire::Reply& r,
                                              std::chrono::microseconds timeout) {
    if (fd_ < 0) return Exchange::broken;
    q.magic = wire::kMagic;
    q.seq = ++seq_;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE,
    // which would by default end the process.
    if (::send(fd_, &q, sizeof q, MSG_NOSIGNAL) != ssize_t(sizeof q)) {
        drop();
        return Exchange::broken;
    }
    // A fixed deadline, so that interrupted calls and stale replies do not restart the full wait.
    const std::int64_t deadline = simNowMicros() + timeout.count();
    for (;;) {
        const std::int64_t left = deadline - simNowMicros();
        if (left <= 0) return Exchange::timedOut;
        pollfd p{fd_, POLLIN, 0};
        // Rounded up to whole milliseconds: 1 microsecond left waits 1 ms and 1500 wait 2 ms.
        // Rounding down would poll with 0 and spin through the last millisecond.
        const int n = ::poll(&p, 1, int((left + 999) / 1000));
        if (n < 0) {
            if (errno == EINTR) continue;
            drop();
            return Exchange::broken;
        }
        if (n == 0) continue; // the deadline check above ends the wait
        wire::Reply got;
        const ssize_t k = ::recv(fd_, &got, sizeof got, 0);
        // A result of 0 means that the far end has closed the connection.
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            drop();
            return Exchange::broken;
        }
        if (std::size_t(k) != sizeof got || got.magic != wire::kMagic) {
            drop(); // a garbled answer: the line cannot be trusted any more
            return Exchange::broken;
        }
        // If request 7 timed out, its reply may arrive while request 8 waits; it is read and
        // discarded here, and the wait goes on for 8.
        if (got.seq != q.seq) continue; // the late answer of a request given up on
        r = got;
        return Exchange::ok;
    }
}

GrabResult SimDigitiser::grab(GWorldPtr world, std::chrono::microseconds timeout) {
    wire::Request q;
    q.op = std::uint32_t(wire::Op::Grab);
    wire::Reply r;
    switch (exchange(q, r, timeout)) {
    case Exchange::broken:
        return GrabResult::gone;
    case Exchange::timedOut:
        return GrabResult::notResponding;
    case Exchange::ok:
        break;
    }
    if (r.status != std::int32_t(wire::Status::Ok)) return GrabResult::noFrame;
    // The geometry comes from the server, and these limits keep the pixel reads inside the mapped
    // segment.
    if (r.width == 0 || r.height == 0 || r.width > wire::kMaxWidth || r.height > wire::kMaxHeight)
        return GrabResult::noFrame;
    // Recorded before the copy, so the number advances even when the copy into the world fails.
    lastFrameNumber_ = r.frameNumber;
    if (int(r.width) != format_.width || int(r.height) != format_.height || int(r.format) != format_.format) {
        format_.width = int(r.width);
        format_.height = int(r.height);
        format_.format = int(r.format);
    }
    // An ok exchange implies that open() has completed, so segment_ is mapped here. The pixels are
    // read in place from the shared memory.
    ArgbFrame frame{segment_ + wire::kFrameOffset, int(r.width), int(r.height), 0};
    return copyFrameToWorld(frame, world) ? GrabResult::frame : GrabResult::noFrame;
}

// Carries the four words to the camera and back. The block is overwritten only on success, and a
// command that the camera does not serve is reported as absent rather than failed.
OSErr SimDigitiser::privateCall(short code, RequestBlock& block) {
    wire::Request q;
    q.op = std::uint32_t(wire::Op::Private);
    q.code = code;
    q.block[0] = block.top;
    q.block[1] = block.left;
    q.block[2] = block.bottom;
    q.block[3] = block.right;
    wire::Reply r;
    if (exchange(q, r, requestTimeout_) != Exchange::ok) return kDigitiserFailed;
    switch (wire::Status(r.status)) {
    case wire::Status::Ok:
        break;
    case wire::Status::NotServed:
        return kDigitiserAbsent;
    default:
        return kDigitiserFailed;
    }
    block.top = r.block[0];
    block.left = r.block[1];
    block.bottom = r.block[2];
    block.right = r.block[3];
    return 0;
}

// The offset travels in one 16-bit word and must fit in it. The result is cleared first, so a
// failed read leaves 0.
OSErr SimDigitiser::readRegister(UInt32 offset, UInt32* value, bool format7) {
    if (value) *value = 0;
    if (format7) return kDigitiserAbsent;
    RequestBlock b;
    b.left = SInt16(UInt16(offset));
    const OSErr err = privateCall(kReqReadRegister, b);
    // The unsigned casts prevent sign extension: left 0x8200 and right 0x8001 give 0x82008001,
    // whereas a sign-extended low word would overwrite the high half with ones.
    if (err == 0 && value) *value = (UInt32(UInt16(b.left)) << 16) | UInt16(b.right);
    return err;
}

// The value is passed both ways: its halves go out in top and bottom, and on success it is
// replaced by what the camera returns in left and right. After an error it keeps what the caller
// put in.
OSErr SimDigitiser::writeRegister(UInt32 offset, UInt32* value, bool format7) {
    if (format7 || !value) return kDigitiserAbsent;
    RequestBlock b;
    b.left = SInt16(UInt16(offset));
    b.top = SInt16(UInt16(*value >> 16));
    b.bottom = SInt16(UInt16(*value & 0xFFFF));
    const OSErr err = privateCall(kReqWriteRegister, b);
    if (err != 0) return err;
    *value = (UInt32(UInt16(b.left)) << 16) | UInt16(b.right);
    if (offset >= 0x600 && offset <= 0x608) refreshFormat(); // the frame size may have changed
    return 0;
}

OSErr SimDigitiser::getCameraParam(int number, UInt32* value) {
    if (value) *value = 0;
    RequestBlock b;
    b.left = SInt16(number);
    const OSErr err = privateCall(kReqReadCameraParam, b);
    if (err != 0) return err;
    // The number goes out in left, and the camera returns 0 there when it accepts it; anything
    // else means that it lacks this parameter.
    if (b.left != 0) return kDigitiserAbsent;
    if (value) *value = (UInt32(UInt16(b.top)) << 16) | UInt16(b.bottom);
    return 0;
}

OSErr SimDigitiser::setCameraParam(int number, UInt32 value) {
    RequestBlock b;
    b.left = SInt16(number);
    b.top = SInt16(UInt16(value >> 16));
    b.bottom = SInt16(UInt16(value & 0xFFFF));
    const OSErr err = privateCall(kReqWriteCameraParam, b);
    if (err != 0) return err;
    if (b.left != 0) return kDigitiserAbsent;
    // Parameters 1 to 3 are the video format, mode and rate (see writeParamRecord), so the cached
    // frame geometry may be out of date.
    if (number >= 1 && number <= 3) refreshFormat();
    return 0;
}

// Gathers the parameters one request at a time and stops at the first error. The record is built
// in a local and copied at the end, so a failure leaves the caller's record untouched.
OSErr SimDigitiser::readParamRecord(FWCameraParamStruct* record) {
    if (!record) return kDigitiserAbsent;
    FWCameraParamStruct rec{};
    UInt32 format = 0, mode = 0, rate = 0, bytes = 0, packets = 0, width = 0, height = 0;
    OSErr err = getCameraParam(1, &format);
    if (err == 0) err = getCameraParam(2, &mode);
    if (err == 0) err = getCameraParam(3, &rate);
    if (err == 0) err = getCameraParam(4, &bytes);
    if (err == 0) err = getCameraParam(5, &packets);
    if (err == 0) err = getCameraParam(6, &width);
    if (err == 0) err = getCameraParam(7, &height);
    if (err != 0) return err;
    // A failure to read the counters is tolerated: they stay at their initial values and the rest
    // of the record is still delivered.
    FrameCounters counters;
    (void)frameCounters(&counters);
    rec.cameraId = 0x51374353; // the simulator's own identification word
    rec.packetsPerFrame = packets;
    rec.packetBufferBytes = bytes + 16;
    rec.frameBufferBytes = rec.packetsPerFrame * rec.packetBufferBytes;
    rec.frameRate = rate;
    // The mode sits in the top three bits, so mode 5 becomes 0xA0000000; writeParamRecord shifts
    // it back.
    rec.videoMode = mode << 29;
    rec.videoFormat = format;
    rec.width = width;
    rec.height = height;
    rec.isoSpeed = 0x02000000; // S400
    rec.frameCount = UInt32(counters.delivered);
    rec.totalPackets = rec.frameCount * rec.packetsPerFrame;
    rec.packetBudget = 20 * rec.totalPackets + 1600;
    *record = rec;
    return 0;
}

// Only format, mode and rate are written, in that order. If one fails, those before it stay in
// force.
OSErr SimDigitiser::writeParamRecord(const FWCameraParamStruct& record) {
    OSErr err = setCameraParam(1, record.videoFormat);
    if (err == 0) err = setCameraParam(2, record.videoMode >> 29);
    if (err == 0) err = setCameraParam(3, record.frameRate);
    return err;
}

OSErr SimDigitiser::frameCounters(FrameCounters* counters) {
    if (counters) *counters = {};
    RequestBlock b{-1, -1, 0, 0};
    const OSErr err = privateCall(kReqFrameCounters, b);
    if (err != 0) return err;
    if (counters) {
        // The count is an unsigned 16-bit word: without the cast 40000 would read as -25536.
        counters->delivered = UInt16(b.left);
        counters->buffered = b.right;
        counters->lastFrameMs = long((UInt32(UInt16(b.top)) << 16) | UInt16(b.bottom));
    }
    return 0;
}

OSErr SimDigitiser::getFlags(UInt32* flags) {
    if (flags) *flags = 0;
    RequestBlock b;
    const OSErr err = privateCall(kReqReadFlags, b);
    if (err == 0 && flags) *flags = (UInt32(UInt16(b.top)) << 16) | UInt16(b.bottom);
    return err;
}

OSErr SimDigitiser::setFlags(UInt32 flags) {
    RequestBlock b;
    b.top = SInt16(UInt16(flags >> 16));
    b.bottom = SInt16(UInt16(flags & 0xFFFF));
    return privateCall(kReqWriteFlags, b);
}

OSErr SimDigitiser::lostFrames(UInt32* count) {
    if (count) *count = 0;
    RequestBlock b;
    const OSErr err = privateCall(kReqLostFrames, b);
    if (err == 0 && count) *count = (UInt32(UInt16(b.top)) << 16) | UInt16(b.bottom);
    return err;
}

OSErr SimDigitiser::flushBuffers() {
    RequestBlock b;
    return privateCall(kReqFlushBuffers, b);
}

OSErr SimDigitiser::setTurn180(bool on) {
    RequestBlock b;
    b.left = on ? 1 : 0;
    return privateCall(kReqTurn180, b);
}

OSErr SimDigitiser::getLensControl(LensControl control, SInt16* value) {
    if (value) *value = 0;
    // The gain is the one lens control served; the others are refused without a request.
    if (control != LensControl::gain) return kDigitiserAbsent; // no zoom or focus lens fitted
    RequestBlock b;
    const OSErr err = privateCall(kReqReadGain, b);
    if (err == 0 && value) *value = b.left;
    return err;
}

OSErr SimDigitiser::setLensControl(LensControl control, SInt16 value) {
    if (control != LensControl::gain) return kDigitiserAbsent;
    RequestBlock b;
    b.left = value;
    return privateCall(kReqWriteGain, b);
}

OSErr SimDigitiser::autoFocus(SInt16) {
    return kDigitiserAbsent;
}

OSErr SimDigitiser::getPictureControl(PictureControl control, UInt16* value) {
    if (value) *value = 0;
    UInt32 reg = 0;
    const OSErr err = readRegister(controlRegister(control), &reg);
    if (err != 0) return err;
    UInt32 raw = reg & 0xFF;
    if (control == PictureControl::blackLevel) raw = (reg >> 12) & 0xFF;
    // Multiplying by 257 repeats the byte: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF.
    if (value) *value = UInt16(raw * 257); // 8 bits widened over the full 16-bit range
    return 0;
}

OSErr SimDigitiser::setPictureControl(PictureControl control, UInt16 value) {
    const UInt32 offset = controlRegister(control);
    // Keeps the high byte, so a value read by getPictureControl and written back gives the same 8
    // bits.
    const UInt32 raw = value >> 8;
    UInt32 reg = kSimControlOn | raw;
    if (control == PictureControl::blackLevel || control == PictureControl::whiteLevel) {
        UInt32 old = 0;
        const OSErr err = readRegister(offset, &old);
        if (err != 0) return err;
        // With an old register of 0x82040060, black level 0x8080 gives 0x82080060 and keeps the
        // white 0x60, while white level 0x9090 gives 0x82040090 and keeps the black 0x40.
        reg = control == PictureControl::blackLevel ? (kSimControlOn | (old & 0xFFF) | (raw << 12))
                                                    : (kSimControlOn | (old & 0xFFF000) | raw);
    }
    return writeRegister(offset, &reg);
}

OSErr SimDigitiser::kpfd32fRequest(const RequestBlock&) {
    return kDigitiserAbsent; // not that camera
}

OSErr SimDigitiser::getIIDCFeature(OSType, IIDCFeatureSettings* settings) {
    if (settings) *settings = {};
    return kDigitiserAbsent; // a FireWire digitiser, not the IIDC one
}

OSErr SimDigitiser::setIIDCFeature(OSType, const IIDCFeatureSettings&) {
    return kDigitiserAbsent;
}

} // namespace q7n::camera
