/*
 * Averages red, green and blue over an area on a 5-bit scale, derives lightness, saturation and
 * hue from that mean colour, and adds a noise figure for the same pixels. The levels stay
 * unrounded until the text function formats them. The rest reads, writes and extends a list of
 * picture paths; adding a path changes the vector in memory, so the caller has to save the list to
 * keep it.
 */
#include "editor/params/image_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/filters/hsl.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::params {

namespace {

constexpr double kChannelPercent = 3.2258; // 100 / 31
constexpr double kNoisePercent = 6.4516;   // 200 / 31

// Tenths are cut, not rounded: a full channel (31 of 31, 99.9998 %) reads 99.9 %, never 100.0 %.
double tenths(double v) {
    // The 1e-6 keeps a value a hair under its tenth in binary from losing a step: 99.9998 becomes
    // 999.998, is cut to 999 and gives 99.9.
    return std::floor(v * 10.0 + 1e-6) / 10.0;
}

} // namespace

ImageLevels measureImageLevels(GWorldPtr world, Rect area) {
    ImageLevels out;
    if (!world) return out;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return out;
    const int depth = (**pm).pixelSize;
    if (depth != 16 && depth != 32) return out;
    const Rect& b = (**pm).bounds;
    // Clipping to the world's bounds keeps pixelAddress inside the pixel map when the area reaches
    // past the picture.
    const Rect r{short(std::max(area.top, b.top)), short(std::max(area.left, b.left)),
                 short(std::min(area.bottom, b.bottom)), short(std::min(area.right, b.right))};
    // Leaving here for an empty overlap also keeps count above 0 for the divisions below.
    if (r.top >= r.bottom || r.left >= r.right) return out;

    long sum[3] = {0, 0, 0};
    long count = 0;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt8* p = pixelAddress(pm, h, v);
            if (depth == 16) {
                const int w = (p[0] << 8) | p[1]; // x1R5G5B5, big-endian
                sum[0] += (w >> 10) & 31;
                sum[1] += (w >> 5) & 31;
                sum[2] += w & 31;
            } else {
                // Byte 0 is skipped; the shift brings 8 bits down to the 0..31 scale of 16-bit
                // worlds (255 gives 31, 7 gives 0), so one percent factor serves both depths.
                sum[0] += p[1] >> 3;
                sum[1] += p[2] >> 3;
                sum[2] += p[3] >> 3;
            }
            ++count;
        }
    out.red = double(sum[0]) / double(count) * kChannelPercent;
    out.green = double(sum[1]) / double(count) * kChannelPercent;
    out.blue = double(sum[2]) / double(count) * kChannelPercent;

    auto component = [](double percent) {
        // A full 100 % would be 65536 and not fit 16 bits, hence the upper limit of 65535.
        return static_cast<unsigned short>(std::clamp(percent * 65536.0 / 100.0, 0.0, 65535.0));
    };
    const RGBColor rgb{component(out.red), component(out.green), component(out.blue)};
    HSLColor hsl{};
    myRGB2HSL(&rgb, &hsl);
    out.lightness = double(hsl.lightness) * 100.0 / 65536.0;
    out.saturation = double(hsl.saturation) * 100.0 / 65536.0;
    // Hue is shown around zero: a stored 32768 is 50 - 50 = 0, and a stored 0 is -50.
    out.hue = double(hsl.hue) * 100.0 / 65536.0 - 50.0;

    out.noise =
        double(getNoiseLevel(reinterpret_cast<OpaqueGrafPtr*>(world), r)) / double(count) * kNoisePercent;
    if (out.noise > 100.0) out.noise = 0.0;
    return out;
}

std::string imageLevelText(const ImageLevels& l, bool lightnessOnly) {
    char text[256];
    if (lightnessOnly)
        std::snprintf(text, sizeof text, "Lightness\t\t%0.1f%%\r", tenths(l.lightness));
    else
        std::snprintf(text, sizeof text,
                      "Red\t\t\t%0.1f%%\rGreen\t\t%0.1f%%\rBlue\t\t\t%0.1f%%\rLightness\t\t%0.1f%%"
                      "\rSaturation\t\t%0.0f%%"
                      "\rHue\t\t\t%0.0f\rNoise\t\t%0.1f%%",
                      tenths(l.red), tenths(l.green), tenths(l.blue), tenths(l.lightness), l.saturation,
                      l.hue, tenths(l.noise));
    return text;
}

std::filesystem::path imageInfoListPath() {
    return folders::mapPath("~/Library/Application Support/velkora_AOI/ImageInfo");
}

std::vector<std::string> loadImageInfoList(const std::filesystem::path& file) {
    std::vector<std::string> list;
    const std::optional<plist::Value> root = plist::readFile(file);
    if (!root) return list;
    const auto* entries = std::get_if<plist::Array>(&root->storage());
    if (!entries) return list;
    for (const plist::Value& entry : *entries) {
        const plist::Value* image = entry.find("image");
        if (!image) continue;
        // Entries without a string under "image" are skipped, not treated as an error.
        if (const auto* text = std::get_if<std::string>(&image->storage())) list.push_back(*text);
    }
    return list;
}

bool saveImageInfoList(const std::filesystem::path& file, const std::vector<std::string>& paths) {
    plist::Array entries;
    for (const std::string& p : paths)
        entries.push_back(plist::Value(plist::Dict{{"image", plist::Value(p)}}));
    // The error code is not looked at; a folder that could not be made shows up as a failed write.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return plist::writeFile(file, plist::Value(entries));
}

bool addImageInfoEntry(std::vector<std::string>& list, const std::string& path) {
    // Paths are compared as exact text, so two spellings of one file count as two entries.
    if (path.empty() || std::find(list.begin(), list.end(), path) != list.end()) return false;
    list.push_back(path);
    return true;
}

} // namespace q7n::params
