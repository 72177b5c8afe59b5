// Realistic stamp records for the stamp database's tests and benchmarks.
#include "database/tests/stamp_records.h"

#include <algorithm>
#include <cstdio>

#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "platform/toolbox/image_codecs.h"

namespace q7n::test {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

namespace {

constexpr PartShape kParts[] = {
    {"R", 32, 16}, {"C", 32, 16}, {"R", 20, 10}, {"C", 40, 20},
    {"Q", 58, 26}, {"U", 98, 78}, {"L", 64, 50}, {"IC", 140, 140},
};

// A thumbnail as the stamp writer makes it: the board's solder resist, the part's dark body and
// two tinned pads at its ends (or pins along the long sides of packages).
std::vector<std::uint8_t> thumbnail(const PartShape& p, std::mt19937& rng) {
    const long w = std::min<long>(p.width, 64), h = std::max<long>(1, p.height * w / p.width);
    codec::ArgbImage img(w, h);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            std::uint8_t* px = img.row(y) + x * 4;
            const bool pad = x < w / 5 || x >= w - w / 5;
            const bool body = !pad && y > h / 8 && y < h - h / 8;
            const int base = pad ? 200 : body ? 40 : 60;
            const int g = std::clamp(base + (body || pad ? 0 : 50) + noise(rng), 0, 255);
            px[0] = 255;
            px[1] = std::uint8_t(std::clamp(base + noise(rng), 0, 255));
            px[2] = std::uint8_t(g);
            px[3] = std::uint8_t(std::clamp(base + noise(rng), 0, 255));
        }
    }
    return codec::encodePng(img).value_or(std::vector<std::uint8_t>{});
}

// The stored record (1,242 bytes, big-endian) with the stamp's rectangle (top, left, bottom, right
// from byte 10) and object kind (byte 56); the rest stays zero.
std::vector<std::uint8_t> storedRecord(const PartShape& p, long objType) {
    std::vector<std::uint8_t> r(kStampDictObjSize, 0);
    auto put16 = [&](std::size_t at, long v) {
        r[at] = std::uint8_t(v >> 8);
        r[at + 1] = std::uint8_t(v);
    };
    put16(10, 0);
    put16(12, 0);
    put16(14, p.height);
    put16(16, p.width);
    put16(56, objType);
    return r;
}

} // namespace

PartShape partShapeOf(int number) {
    return kParts[std::size_t(number) % std::size(kParts)];
}

Dict StampRecordMaker::make(int number, bool withCandidacy, long objType) {
    const PartShape p = partShapeOf(number);
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", p.prefix, number + 1);
    const auto png = thumbnail(p, rng);
    Dict objs{{"stampName", Value(name)},     {"width", Value(p.width)},
              {"height", Value(p.height)},    {"useKind", Value(0)},
              {"objType", Value(objType)},    {"OBJ", Value(Data{storedRecord(p, objType)})},
              {"minImage", Value(Data{png})}, {"noSync", Value(false)}};
    std::uniform_int_distribution<std::int64_t> when(1'293'840'000, 1'735'603'200); // 2011 to 2024
    Dict r{{"uuid", Value(newUuidText())},
           {"stampName", Value(name)},
           {"compName", Value("AOI-LINE-3")},
           {"fileName", Value("MAINBOARD_REV_C")},
           {"M_Day", Value(dateOfUnix(when(rng)))},
           {"minImage", Value(Data{png})},
           {"comment", Value("")},
           {"OBJS", Value(std::move(objs))},
           {"pack_uuids", Value(Array{})}};
    if (withCandidacy) {
        std::vector<std::uint8_t> c(kGeneratedCandidacySize);
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : c) b = std::uint8_t(byte(rng));
        r["candidacy"] = Value(Data{std::move(c)});
        r["candidacy_width"] = Value(p.width);
        r["candidacy_height"] = Value(p.height);
    }
    return r;
}

Array StampRecordMaker::batch(int first, int count, bool withCandidacy) {
    Array a;
    for (int i = 0; i < count; ++i) a.emplace_back(make(first + i, withCandidacy));
    return a;
}

double unixDayOf(const Dict& record) {
    return double(unixOfDate(*record.at("M_Day").date()).value_or(0));
}

} // namespace q7n::test
