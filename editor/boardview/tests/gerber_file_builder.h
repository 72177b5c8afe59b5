// Builds Gerber part-image files as the CAD side writes them: a "GBT1" header and per pad a record
// header with its one-bit image. Shared by the reader's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace q7n::test {

struct GerberPad {
    std::int32_t width = 20, height = 10;                    // pixels
    std::int32_t x1 = 1000, y1 = 2000, x2 = 3000, y2 = 4000; // part box, micrometres
    std::int32_t resolution = 200;                           // micrometres per pixel times ten
    std::int32_t key = 0;
    // Pixels set in the image; none given: a filled rectangle.
    std::vector<std::pair<int, int>> copper;
    bool filled = true;
    std::int32_t rowBytes() const { return (width + 7) / 8; }
};

class GerberFile {
public:
    explicit GerberFile(std::int32_t version = 0x00010000) : version_(version) {}
    GerberFile& pad(const GerberPad& p) {
        pads_.push_back(p);
        return *this;
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        putText(out, "GBT1");
        put32(out, std::uint32_t(version_));
        put32(out, std::uint32_t(pads_.size()));
        for (int i = 0; i < 7; ++i) put32(out, 0);
        for (const GerberPad& p : pads_) {
            putText(out, "b***");
            for (std::int32_t v :
                 {p.width, p.height, p.x1, p.y1, p.x2, p.y2, p.resolution, p.rowBytes(), p.key, 0, 0, 0})
                put32(out, std::uint32_t(v));
            out.push_back(0);
            const std::size_t image = out.size();
            out.resize(image + std::size_t(p.height) * std::size_t(p.rowBytes()), 0);
            auto set = [&](int h, int v) {
                out[image + std::size_t(v) * std::size_t(p.rowBytes()) + std::size_t(h / 8)] |=
                    std::uint8_t(0x80 >> (h % 8));
            };
            if (p.filled && p.copper.empty())
                for (int v = 0; v < p.height; ++v)
                    for (int h = 0; h < p.width; ++h) set(h, v);
            for (auto [h, v] : p.copper) set(h, v);
        }
        return out;
    }

    // Byte offsets of record i's header and of its first field after the magic.
    static std::size_t recordOffset(const std::vector<GerberPad>& pads, std::size_t i) {
        std::size_t at = 40;
        for (std::size_t j = 0; j < i; ++j)
            at += 53 + std::size_t(pads[j].height) * std::size_t(pads[j].rowBytes());
        return at;
    }
    const std::vector<GerberPad>& pads() const { return pads_; }

    static void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
    }
    static void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    }

private:
    static void putText(std::vector<std::uint8_t>& out, const char* t) {
        out.insert(out.end(), t, t + std::strlen(t));
    }
    std::int32_t version_;
    std::vector<GerberPad> pads_;
};

} // namespace q7n::test
