// Histogram stamp frames for tests: a frame list as the histogram editor writes it back, and the
// archive of that list in an object's attachment.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "checks/learndiff/hist_object.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"

namespace q7n::histtest {

namespace pl = q7n::plist;

inline pl::Value paramSet(double lower, double upper, const char* item = "GRAY") {
    pl::Dict d;
    d["lower2"] = lower;
    d["upper2"] = upper;
    d["okpercent2"] = 50.0;
    d["itemRGB2"] = item;
    d["xx2"] = 0;
    return d;
}

// A frame as the editor makes it: header bounds (0, 0, 100, 100), an outline of the kind.
inline pl::Value frame(int kind, pl::Value outline, int inset = 0, int sets = 1, int number = 1) {
    pl::Array header{0.0f, 0.0f, 100.0f, 100.0f, unsigned(kind), 1.0f, 0u, unsigned(inset)};
    pl::Array params;
    for (int i = 0; i < sets; ++i) params.push_back(paramSet(0.1, 0.9));
    pl::Dict d;
    d["frameArray"] = pl::Array{header, std::move(outline)};
    d["paramArray"] = std::move(params);
    d["xx"] = number;
    d["gpNum"] = 0;
    d["or_and"] = 0;
    d["flag"] = 0;
    d["offX"] = 0;
    d["offY"] = 0;
    return d;
}

inline pl::Value rectFrame(double x, double y, double w, double h, int inset = 0, int sets = 1) {
    return frame(hist::kToolRect, pl::Array{x, y, w, h}, inset, sets);
}

// The attachment's archive replaced by these bytes (none: no archive).
inline void setArchive(UniObj** u, const std::vector<std::uint8_t>& bytes) {
    uni::freeHandleAt(u, uni::kDataBlock);
    Handle block = bytes.empty() ? nullptr : NewHandle(long(bytes.size()));
    if (block) std::memcpy(*block, bytes.data(), bytes.size());
    uni::put32(u, uni::kDataBlock, block ? HandleToId(block) : 0);
    uni::put32(u, uni::kDataLength, UInt32(bytes.size()));
}

// Gives the object a histogram attachment holding the archive of the frames; null when none could
// be made.
inline UniObj** attachHistFrames(OBJ** o, const pl::Array& frames) {
    UniObj** u = newUniversalHandleTypes(o, kHistDeChecksUniversal);
    if (u)
        setArchive(u, frames.empty() ? std::vector<std::uint8_t>{} : typedstream::archive(pl::Value(frames)));
    return u;
}

} // namespace q7n::histtest
