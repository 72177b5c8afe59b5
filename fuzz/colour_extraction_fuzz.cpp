// A colour-extraction record (type 14) as a program file brings it, and the same bytes as the
// statistics (type 12) of the object's stamp: the input is the payload after the 32-byte header.
// Whatever it holds, the reader gives whole parts, the defaults, or none for an empty record; parts
// that were read store and read back as the same archive; the check judges 0 or -1 and counts only
// into statistics it could read; neither record is rewritten unless it was read; no handle is left.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "checks/color/colour_extraction.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/system/typed_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz colour_extraction: %s\n", what);
    std::abort();
}

Bytes payloadOf(OBJ** o, long type) {
    return getUniversalPayload(o, type).value_or(Bytes{});
}

void judge(OBJ** obj, OBJ** stamp, std::span<const std::uint8_t> input) {
    ColorExtraction& ce = ColorExtraction::defaultObject();
    const std::optional<ColourExtractionParts> parts = ce.arrayFromObject(obj);
    if (!parts && !input.empty()) fail("a record longer than its header read as no parts");
    if (parts) {
        ColourExtractionParts copy = *parts;
        OBJ** other = newObj();
        if (!other) return;
        ce.setArrayToObject(&copy, other);
        const std::optional<ColourExtractionParts> back = ce.arrayFromObject(other);
        if (!back || q7n::typedstream::archive(archiveValueOf(*back)) !=
                         q7n::typedstream::archive(archiveValueOf(copy)))
            fail("parts that were read do not store and read back");
        disposeObj(other);
    }
    const bool statisticsReadable = readColourStatistics(stamp).has_value();
    const Bytes record = payloadOf(obj, kColorExtractTypeUniversal);
    const int result = checkColorInspection(obj, nullptr, (**obj).rect);
    if (result != 0 && result != -1) fail("the check answered neither pass nor fail");
    if (payloadOf(obj, kColorExtractTypeUniversal) != record) fail("the check rewrote the record");
    if (!statisticsReadable && payloadOf(stamp, kV45DataTypeUniversal) != Bytes(input.begin(), input.end()))
        fail("statistics that could not be read were replaced");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    OBJ** stamp = nullptr;
    OBJ** obj = nullptr;
    {
        SideScope scope(kSideStamp);
        stamp = newObj();
    }
    {
        SideScope scope(kSideA);
        obj = newObj();
    }
    if (stamp && obj) {
        (**stamp).stampNo = 1;
        (**obj).rect = Rect{0, 0, 40, 60};
        (**obj).stampNo = 1;
        const std::span<const std::uint8_t> input{data, size};
        if (setUniversalPayload(obj, kColorExtractTypeUniversal, input) &&
            setUniversalPayload(stamp, kV45DataTypeUniversal, input))
            judge(obj, stamp, input);
    }
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "colour_extraction");
    return 0;
}
