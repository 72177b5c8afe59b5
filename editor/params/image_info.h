// The image information panel without its window: the colour levels of the live picture measured
// over an area (mean red, green and blue, lightness, saturation, hue and noise) as the panel's text,
// the refresh timing, and the list of reference image files kept in the application-support
// folder. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::params {

struct ImageLevels {
    double red = 0, green = 0, blue = 0; // percent
    double lightness = 0, saturation = 0, hue = 0;
    double noise = 0; // percent; 0 above 100
};

// The levels of the area of a 16- or 32-bit world; all 0 for an empty area or another depth.
ImageLevels measureImageLevels(GWorldPtr world, Rect area);
// The panel's text of the levels; the lightness line alone for the lightness-only view.
std::string imageLevelText(const ImageLevels& levels, bool lightnessOnly);

// The content size of the lightness-only view.
constexpr short kLightnessViewWidth = 152, kLightnessViewHeight = 128;
// Ticks between two refreshes of the text.
constexpr UInt32 kImageInfoRefreshTicks = 15;

// The refresh timing: the text is written when the refresh time has passed, then 15 ticks later.
class ImageInfoTimer {
public:
    bool due(UInt32 now) {
        if (now < next_) return false;
        next_ = now + kImageInfoRefreshTicks;
        return true;
    }

private:
    UInt32 next_ = 0;
};

// The reference list: full paths of image files, in the list's order.
std::filesystem::path imageInfoListPath();
// The list as stored; empty when the file is missing or is no list of entries.
std::vector<std::string> loadImageInfoList(const std::filesystem::path& file);
// Writes the whole list atomically (XML property list, one dictionary with the key "image" per
// entry); false when it could not be written.
bool saveImageInfoList(const std::filesystem::path& file, const std::vector<std::string>& paths);
// Adds a path unless the list holds it already; whether it was added.
bool addImageInfoEntry(std::vector<std::string>& list, const std::string& path);

} // namespace q7n::params
