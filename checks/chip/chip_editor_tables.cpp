// The chip editor's table and preview arithmetic.
#include "checks/chip/chip_editor_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "checks/chip/chip_check.h"
#include "checks/chip/chip_pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::chip {

namespace {

float ctChannel(const UInt8 colour[4], int channel) {
    return float(colour[channel]) / 255.0f;
}

// The distance of two record colours in the 0..1 cube.
float ctColourDistance(const UInt8 working[4], const UInt8 stored[4]) {
    float sum = 0;
    // Channel 0 is left out, so only red, green and blue count. Black against white gives the
    // largest distance, the square root of 3, about 1.73.
    for (int c = 1; c <= 3; ++c) {
        const float d = ctChannel(working, c) - ctChannel(stored, c);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The size ratio as the table shows it; a fillet is measured against its stored rectangle's area.
float ctSizeRatio(const Chip& working, const Chip& stored, int region) {
    const float measured = float(working.parts[region].size);
    if (region == kChipLeftFillet || region == kChipRightFillet) {
        const Rect& r = stored.parts[region].rect;
        const float area = float(long(r.bottom - r.top) * long(r.right - r.left));
        // An area of 0 comes back as a ratio of 0 instead of dividing by it. A fillet larger than
        // the stored rectangle is capped at 1, so 600 pixels against an area of 500 show no
        // deviation.
        return area > 0 ? std::min(measured / area, 1.0f) : area;
    }
    const float reference = float(stored.parts[region].size);
    // A size of 0 on either side counts as no match and keeps both divisions below defined.
    if (measured == 0 || reference == 0) return 0;
    const float q = measured / reference;
    // The smaller size is divided by the larger, so half and twice the stored size both give 0.5.
    return q > 1 ? reference / measured : q;
}

Point ctGravity(const Chip& chip, int region) {
    return chip.parts[region].gravity;
}

} // namespace

int chipMirrorPartner(int region) {
    if (region < 0 || region > 4 || region == kChipBody) return -1;
    return 4 - region;
}

ChipRegionShown chipRegionAgainstStored(const Chip& working, Chip& stored, OBJ** obj, int region,
                                        float colorLimit, float shownSizeLimit) {
    ChipRegionShown shown;
    // An index outside 0..4 keeps the defaults, no difference and no failure, and must return
    // before the parts arrays are indexed.
    if (region < 0 || region > 4) return shown;
    const bool notFound = EmptyRect(&working.parts[region].rect);
    float cd = 0;
    if (!notFound) {
        if (region == kChipBody) {
            // The body comparison leaves its distance in stored.result in thousandths, so it has
            // to run before the next line reads it; 250 there becomes 0.25.
            Check_color_match_for_body(&working, &stored, obj, &shown.bodyEntry);
            cd = float(stored.result[kChipBody].color_match) / 1000.0f;
        } else {
            cd = ctColourDistance(working.parts[region].color, stored.parts[region].color);
        }
    }
    shown.colorDiff = cd;
    // With colorEnable at 0 the difference is still shown but only a missing region fails. A
    // difference equal to the limit passes.
    shown.colorNG = notFound || (stored.parts[region].colorEnable != 0 && cd > colorLimit);
    const float q = ctSizeRatio(working, stored, region);
    // The limit is a deviation, so it is turned into the least ratio accepted: a limit of 0.25
    // needs a ratio of at least 0.75.
    const float leastRatio = 1.0f - shownSizeLimit;
    shown.sizeDiff = 1.0f - q;
    shown.sizeNG = notFound || (stored.parts[region].sizeEnable != 0 && leastRatio > std::fabs(q));
    return shown;
}

float chipEditorAngle(const Chip& working) {
    const Point left = ctGravity(working, kChipLeftElectrode);
    const Point right = ctGravity(working, kChipRightElectrode);
    // The vertical offset goes first, so electrodes at equal height give 0; a right electrode 10
    // rows lower and 100 columns away gives about 5.7 degrees.
    const double radians = std::atan2(double(right.v - left.v), double(right.h - left.h));
    return float(std::fmod(radians * 180.0 / std::numbers::pi, 90.0));
}

bool chipEditorAngleFails(float angle, int limit) {
    return limit != 0 && std::fabs(angle) > float(limit);
}

bool chipEditorShiftFails(float shift, int limit) {
    // The shift is rounded to whole percent before the test: with a limit of 10, 0.104 passes as
    // 10 and 0.106 fails as 11.
    return limit != 0 && std::rint(double(shift) * 100.0) > double(limit);
}

int chipFilletLevelOf(double typed) {
    // NaN and the infinities become level 0. The clamp below keeps the value within int, since
    // converting a larger double would be undefined.
    if (!std::isfinite(typed)) return 0;
    return int(std::round(std::clamp(typed, -1.0e6, 1.0e6)));
}

ChipFilletToneTables chipFilletToneTables(int level) {
    // The exponents are single-precision, as the fillet search's own tables are built.
    const float c = float(level) * 0.01f;
    const float g1 = 1.0f / (1.0f + c);
    // At level 20 the exponents are about 0.83 and 1.25, so table 1 brightens the middle tones and
    // table 2 darkens them; a negative level swaps the two effects.
    const float g2 = 1.0f / (1.0f - c);
    ChipFilletToneTables t{};
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        t.t1[i] = UInt8(std::clamp(std::rint(std::pow(x, double(g1)) * 255.0), 0.0, 255.0));
        t.t2[i] = UInt8(std::clamp(std::rint(std::pow(x, double(g2)) * 255.0), 0.0, 255.0));
    }
    return t;
}

ChipFilletStrips chipFilletStrips(const Chip& working, int width) {
    ChipFilletStrips s;
    const Rect& pole1 = working.parts[kChipLeftElectrode].rect;
    const Rect& pole3 = working.parts[kChipRightElectrode].rect;
    if (EmptyRect(&pole1) || EmptyRect(&pole3)) {
        s.leftEnd = width;
        s.rightStart = width;
        return s;
    }
    // Each strip takes in one column of its electrode: a left edge of 40 gives leftEnd 41, so
    // column 40 still belongs to the strip.
    s.leftEnd = std::min(pole1.left + 1, width);
    s.rightStart = std::max(pole3.right - 1, 0);
    s.joined = true;
    return s;
}

void chipFilletPreview(vImage_Buffer* fillet, const vImage_Buffer* ordinary, const Chip& working, int level,
                       bool dualLighting) {
    if (!chipUsable(fillet)) return;
    const int w = int(fillet->width), h = int(fillet->height);
    const ChipFilletStrips s = chipFilletStrips(working, w);
    if (s.joined && chipUsable(ordinary)) {
        // Only the area that both images share is copied; beyond it the fillet image keeps its own
        // pixels.
        const int bw = std::min(w, int(ordinary->width)), bh = std::min(h, int(ordinary->height));
        const int from = std::max(s.leftEnd + 1, 0), to = std::min(s.rightStart, bw);
        // The test of from against to matters because a negative width would turn into a huge
        // size_t in memcpy.
        for (int y = 0; y < bh && from < to; ++y)
            std::memcpy(chipPixel(*fillet, from, y), chipPixel(*ordinary, from, y),
                        std::size_t(to - from) * 4);
    }
    const ChipFilletToneTables t = chipFilletToneTables(level);
    const UInt8* red = dualLighting ? t.t2 : t.t1;
    const UInt8* green = t.t2;
    const UInt8* blue = dualLighting ? t.t1 : t.t2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Without both electrodes leftEnd equals the width, so this skips nothing and the
            // whole image is toned.
            if (x >= s.leftEnd && x < s.rightStart) continue;
            std::uint8_t* p = chipPixel(*fillet, x, y);
            p[1] = red[p[1]];
            p[2] = green[p[2]];
            p[3] = blue[p[3]];
        }
    }
}

} // namespace q7n::chip
