/*
 * Builds the log line for a refused frame in a fixed local buffer and passes it to reportFault.
 */
#include "platform/toolbox/frame_limits.h"

#include <cstdio>

#include "platform/base/not_yet.h"

namespace q7n {

void reportRefusedFrame(std::string_view format, std::int64_t width, std::int64_t height, std::size_t bytes) {
    char line[200];
    // The precision in %.*s is needed because a string_view may lack a closing NUL; snprintf cuts
    // longer text to 199 characters.
    std::snprintf(
        line, sizeof line,
        "%.*s frame %lld x %lld refused: beyond the largest frame (%ld a side, %lld pixels) or more "
        "than its %zu bytes can hold",
        int(format.size()), format.data(), static_cast<long long>(width), static_cast<long long>(height),
        kMaxFrameSide, static_cast<long long>(kMaxFramePixels), bytes);
    reportFault("frames", line);
}

} // namespace q7n
