// The 'vers' resource of program files.
#include "files/version_resource.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/system/byte_order.h"
#include "platform/system/text_encoding.h"

namespace q7n::files {

namespace {

// Four big-endian 32-bit values: data offset, map offset, data length, map length.
constexpr std::size_t kHeaderSize = 16;
// The writer puts the data area here; the bytes between the header and this offset stay zero.
constexpr std::size_t kDataStart = 256;
constexpr std::size_t kMapFixed = 28; // header copy, reserved, attributes, two offsets
constexpr OSType kVersType = FOUR_CHAR_CODE("vers");

std::uint32_t be24(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// The length is a single byte, so text beyond 255 bytes is cut off.
void pascal(std::vector<std::uint8_t>& out, const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out.push_back(std::uint8_t(n));
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
}

// Overwrites bytes already in the vector; it never grows it, so at + 2 must lie within its size.
void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
    putBE16(v.data() + at, x);
}
void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    putBE32(v.data() + at, x);
}

} // namespace

// Walks the map from type list to reference lists to data and names, checking each offset against
// its area before reading there. An empty fork gives an empty list; a length or offset that leads
// outside gives nothing at all, not the resources read so far.
std::optional<std::vector<ForkResource>> parseResourceFork(std::span<const std::uint8_t> f) {
    std::vector<ForkResource> out;
    if (f.empty()) return out;
    if (f.size() < kHeaderSize) return std::nullopt;
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap round and slip through the
    // bounds test.
    const std::uint64_t dataOff = getBE32(&f[0]), mapOff = getBE32(&f[4]);
    const std::uint64_t dataLen = getBE32(&f[8]), mapLen = getBE32(&f[12]);
    if (dataOff + dataLen > f.size() || mapOff + mapLen > f.size() || mapLen < kMapFixed + 2)
        return std::nullopt;
    const std::uint8_t* map = &f[mapOff];
    const std::size_t typeList = getBE16(map + 24), nameList = getBE16(map + 26);
    if (typeList + 2 > mapLen) return std::nullopt;
    // The list stores the number of types less one. 0xFFFF is read as -1 and gives 0 types; other
    // negative values turn into huge numbers, which the next test refuses.
    const std::size_t types = std::size_t(SInt16(getBE16(map + typeList))) + 1;
    if (types > 0xFFFF || typeList + 2 + 8 * types > mapLen) return std::nullopt;
    for (std::size_t t = 0; t < types % 0x10000; ++t) {
        const std::uint8_t* te = map + typeList + 2 + 8 * t;
        const OSType type = getBE32(te);
        const std::size_t count = std::size_t(getBE16(te + 4)) + 1;
        // Reference list offsets count from the start of the type list, not from the start of the
        // map.
        const std::size_t refs = typeList + getBE16(te + 6);
        if (refs + 12 * count > mapLen) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* r = map + refs + 12 * i;
            ForkResource res;
            res.type = type;
            res.id = SInt16(getBE16(r));
            const std::uint16_t nameOff = getBE16(r + 2);
            res.attributes = r[4];
            const std::uint64_t at = be24(r + 5);
            // The offset counts from the start of the data area. The four length bytes must fit
            // before they are read, and the content is checked once its length is known.
            if (at + 4 > dataLen) return std::nullopt;
            const std::uint64_t len = getBE32(&f[dataOff + at]);
            if (at + 4 + len > dataLen) return std::nullopt;
            res.data.assign(f.begin() + std::ptrdiff_t(dataOff + at + 4),
                            f.begin() + std::ptrdiff_t(dataOff + at + 4 + len));
            if (nameOff != 0xFFFF) {
                const std::size_t n = nameList + nameOff;
                // The first test keeps the length byte map[n] inside the map; only then can the
                // second use it to check the text.
                if (n >= mapLen || n + 1 + map[n] > mapLen) return std::nullopt;
                res.name.assign(reinterpret_cast<const char*>(map + n + 1), map[n]);
            }
            out.push_back(std::move(res));
        }
    }
    return out;
}

// Lays out the data area first, noting where each resource begins, then the map that refers to
// those places. The std::map puts types in ascending order, while resources of one type keep the
// order given.
std::vector<std::uint8_t> buildResourceFork(const std::vector<ForkResource>& resources) {
    std::vector<std::uint8_t> data;
    std::map<OSType, std::vector<std::size_t>> byType;
    std::vector<std::uint32_t> dataAt(resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        byType[resources[i].type].push_back(i);
        // The offset of the length word, not of the content: after a first resource of 6 bytes the
        // second starts at 10.
        dataAt[i] = std::uint32_t(data.size());
        const std::size_t at = data.size();
        data.resize(at + 4);
        putBE32(data.data() + at, std::uint32_t(resources[i].data.size()));
        data.insert(data.end(), resources[i].data.begin(), resources[i].data.end());
    }
    std::vector<std::uint8_t> names;
    const std::size_t typeListAt = kMapFixed;
    const std::size_t refsAt = typeListAt + 2 + 8 * byType.size();
    std::vector<std::uint8_t> map(refsAt + 12 * resources.size());
    put16(map, 24, std::uint16_t(typeListAt));
    // With no resources, 0 - 1 is stored as 0xFFFF, which parseResourceFork reads back as no
    // types.
    put16(map, typeListAt, std::uint16_t(byType.size() - 1));
    std::size_t t = 0, r = refsAt;
    for (const auto& [type, members] : byType) {
        const std::size_t te = typeListAt + 2 + 8 * t++;
        put32(map, te, type);
        put16(map, te + 4, std::uint16_t(members.size() - 1));
        // With a single type the references start at 28 + 2 + 8 = 38, so 10 is stored.
        put16(map, te + 6, std::uint16_t(r - typeListAt));
        for (std::size_t i : members) {
            const ForkResource& res = resources[i];
            put16(map, r, std::uint16_t(res.id));
            if (res.name.empty()) {
                // 0xFFFF marks a resource without a name; the parser leaves the name empty for it.
                put16(map, r + 2, 0xFFFF);
            } else {
                put16(map, r + 2, std::uint16_t(names.size()));
                pascal(names, res.name);
            }
            map[r + 4] = res.attributes;
            map[r + 5] = std::uint8_t(dataAt[i] >> 16);
            map[r + 6] = std::uint8_t(dataAt[i] >> 8);
            map[r + 7] = std::uint8_t(dataAt[i]);
            r += 12;
        }
    }
    // Taken before the names are appended, while the map's size is still the place where they will
    // begin.
    put16(map, 26, std::uint16_t(map.size()));
    map.insert(map.end(), names.begin(), names.end());
    const std::uint32_t mapOff = std::uint32_t(kDataStart + data.size());
    // Sized once and filled in place: appending to a first small allocation makes GCC 12 at -O3
    // warn of a copy past it that cannot happen.
    std::vector<std::uint8_t> fork(kDataStart + data.size() + map.size());
    put32(fork, 0, std::uint32_t(kDataStart));
    put32(fork, 4, mapOff);
    put32(fork, 8, std::uint32_t(data.size()));
    put32(fork, 12, std::uint32_t(map.size()));
    // The map starts with a copy of the fork's header (the map is never shorter than it).
    std::copy_n(fork.data(), kHeaderSize, map.data());
    std::copy(data.begin(), data.end(), fork.begin() + std::ptrdiff_t(kDataStart));
    // The map goes in last, since its first bytes were only just filled from the finished header.
    std::copy(map.begin(), map.end(), fork.begin() + std::ptrdiff_t(kDataStart + data.size()));
    return fork;
}

// Six leading bytes, the last two being the region with its high byte first, then a short and a
// long Pascal string. Region 14 ends the six with 0, 14 and makes the long string "4.9.7(J)",
// stored with length 8.
std::vector<std::uint8_t> programVersionData(short region) {
    std::vector<std::uint8_t> v = {
        4, 0x90, 0x80, 0, std::uint8_t(std::uint16_t(region) >> 8), std::uint8_t(region)};
    pascal(v, "4.9");
    std::string tag;
    switch (region) {
    case 0:
        tag = "(E)";
        break;
    case 3:
        tag = "(G)";
        break;
    case 8:
        tag = "(S)";
        break;
    case 14:
        tag = "(J)";
        break;
    case 51:
        tag = "(K)";
        break;
    case 52:
        tag = "(C)";
        break;
    default: {
        char b[16];
        // A region without a letter appears as its number, 7 as "(7)"; even "(-32768)" fits the
        // buffer.
        std::snprintf(b, sizeof b, "(%d)", int(region));
        tag = b;
    }
    }
    pascal(v, "4.9.7" + tag);
    return v;
}

} // namespace q7n::files

// Replaces one resource by reading, changing and rewriting the whole fork. Gives false for a null
// spec or when the fork cannot be read or written.
Boolean WriteVersionResource(const FSSpec* spec, OSType /*fileType*/) {
    using namespace q7n::files;
    if (!spec) return false;
    const auto fork = q7n::fm::readResourceFork(*spec);
    if (!fork) return false;
    // A fork that is read but does not parse counts as having no resources, so the new one then
    // holds the version alone.
    std::vector<ForkResource> resources = parseResourceFork(*fork).value_or(std::vector<ForkResource>{});
    // The old entry goes first, so repeated saves do not pile up duplicates. 'vers' resources with
    // other ids and all other types are carried over.
    std::erase_if(resources, [](const ForkResource& r) { return r.type == kVersType && r.id == 1; });
    ForkResource vers;
    vers.type = kVersType;
    vers.id = 1;
    vers.data = programVersionData(getInternational());
    resources.push_back(std::move(vers));
    return q7n::fm::writeResourceFork(*spec, buildResourceFork(resources)) == noErr;
}
