// The wire between the simulated camera's server (the simulator, sim/) and its client (the
// simulated digitiser back end): fixed-size messages on a Unix-domain sequenced-packet socket, in
// host byte order (both ends run on the same host), and the frames in a POSIX shared-memory
// segment of the server's own that the client maps once per connection.
//
// Every request carries a sequence number that its reply repeats, so that a client that gave up
// waiting for one answer never takes a late answer for the next request.
//
// The private requests are the FireWire digitiser's parameter-block commands: the request carries
// the code and the four words of the block (top, left, bottom, right), the reply the block as the
// camera left it. Grabs are requests of their own: the server renders the frame into the segment
// and replies with its geometry; a stalled camera does not reply at all.
#pragma once

#include <cstdint>

namespace q7n::camera::simwire {

inline constexpr std::uint32_t kMagic = 0x51374353; // "Q7CS"

enum class Op : std::uint32_t {
    Hello = 1,   // -> segment name and size, the camera's current frame size
    Grab = 2,    // -> a frame in the segment (or a no-frame status); no reply while stalled
    Private = 3, // code + block -> block
};

// Reply status.
enum class Status : std::int32_t {
    Ok = 0,
    NoCamera = 1,   // unplugged: the digitiser is there, the camera is not
    BadRequest = 2, // an unknown operation or private code
    NotServed = 3,  // the private code exists but this camera does not serve it
};

// A frame in the segment: 32-bit pixels, the bytes alpha, red, green, blue in memory order, rows
// of width * 4 bytes one after the other from offset kFrameOffset.
inline constexpr std::uint32_t kFrameOffset = 64;
inline constexpr std::uint32_t kMaxWidth = 1280;
inline constexpr std::uint32_t kMaxHeight = 960;
inline constexpr std::uint64_t kSegmentSize = kFrameOffset + std::uint64_t(kMaxWidth) * kMaxHeight * 4;

struct Request {
    std::uint32_t magic = kMagic;
    std::uint32_t op = 0;
    std::uint32_t seq = 0;
    std::int32_t code = 0;      // Private: the command code
    std::int16_t block[4] = {}; // Private: top, left, bottom, right
};

struct Reply {
    std::uint32_t magic = kMagic;
    std::uint32_t seq = 0;
    std::int32_t status = 0;
    std::int16_t block[4] = {}; // Private: the block as the camera left it
    // Hello and Grab: the frame geometry and, for Grab, the camera's frame number (numbers skipped
    // are frames the camera lost).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameNumber = 0;
    std::uint32_t format = 0; // the IIDC format of the frame (0 or 2)
    char segment[64] = {};    // Hello: the segment's name
    std::uint64_t segmentSize = 0;
};

} // namespace q7n::camera::simwire
