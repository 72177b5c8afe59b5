// The IC lead core: finds the lead rows around an IC body from the spatial frequency of image rows
// (no taught lead positions), arranges the leads of each side strip, and judges every lead's colour
// part by part and every gap for bright bridges. One shared instance serves the IC check entry and
// the IC lead editor; it runs on the main thread, one check at a time.
//
// Images are 32-bit ARGB buffers (byte 0 alpha, 1 red, 2 green, 3 blue). Rectangles are image
// rectangles (top, left, bottom, right; bottom and right exclusive) except inside the result
// archive, where they are flipped (see ic_result_archive.h). Side items: 0 left, 1 right, 2 top,
// 3 bottom. Direction 0 searches rows along x (top and bottom sides), direction 1 the image turned
// a quarter turn clockwise (left and right sides).
//
// Every sort of waveform rows is stable and uses the row as its last key, so that the order of
// equal rows never depends on the library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "checks/chip/ic_param.h"
#include "checks/chip/ic_result_archive.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// A pixel buffer that frees its block (std::free) when it goes.
class OwnedVimage {
public:
    OwnedVimage() = default;
    explicit OwnedVimage(const vImage_Buffer& b) : b_(b) {}
    OwnedVimage(long width, long height);
    OwnedVimage(const OwnedVimage&) = delete;
    OwnedVimage& operator=(const OwnedVimage&) = delete;
    OwnedVimage(OwnedVimage&& o) noexcept : b_(o.b_) { o.b_ = vImage_Buffer{}; }
    OwnedVimage& operator=(OwnedVimage&& o) noexcept;
    ~OwnedVimage();

    vImage_Buffer* get() { return &b_; }
    const vImage_Buffer* get() const { return &b_; }
    bool empty() const { return !b_.data || b_.width == 0 || b_.height == 0; }
    UInt8* px(long x, long y) const {
        return static_cast<UInt8*>(b_.data) + std::size_t(y) * b_.rowBytes + std::size_t(x) * 4;
    }

private:
    vImage_Buffer b_{};
};

// The first and last row of a cluster slot (x first, y last); (0, 0) when the slot is empty.
struct LeadArea {
    int x = 0;
    int y = 0;
};

// Four values of one lead part: overall, red, green, blue.
struct LeadPartValue {
    float v[4] = {0, 0, 0, 0};
};

class LeadCore {
public:
    // ---- Check state, set from the record at the start of every run ----
    float myLeadNGLevel = 0.75f;
    float rejectOutLeadLevel = 0.66f;
    float rejectPatternLevel = 0.5f;
    float LeadBodySideShrink = 0;
    float gapAllowLevel = 0;
    int gapBypassLevel = 2;
    int gapBothEnds = 0;
    float gapLeftP = 0;
    float gapRightP = 0;
    int isRGBlight = 0;
    int targetColor = 0; // 0 the sum of red, green and blue; 1, 2, 3 one channel

    // ---- Lead finding from intensity waveforms ----

    // The archive of the side dictionaries, or nothing when no lead row was found. Writes
    // bodyRect, leadBalanceLR and leadBalanceTB of the record; the image is not changed.
    std::optional<std::vector<std::uint8_t>> Check_IC(const vImage_Buffer* image, IC_Check_Param* param);
    // The whole image as one side; the result is also left in the image (pasted back).
    std::optional<std::vector<std::uint8_t>> Check_LeadArray(vImage_Buffer* image, IC_Check_Param* param);
    // One record per image row; empty for a null image.
    std::vector<WaveResult> GetLeadXY(const vImage_Buffer* image) const;
    // *byCount in: non-zero picks the run with most rows, zero the highest mean norm. Out: rows at
    // the chosen frequency and the run's mean norm. The rows are left sorted by frequency.
    int GetBestHz(std::span<WaveResult> wave, int* byCount, float* MaxNorm) const;
    int GetBestHz2(std::span<WaveResult> wave, int* byCount, float* MaxNorm, int* byCount2, float* MaxNorm2,
                   int* MaxHz2) const;
    // At most two band dictionaries ("rect" data, "maxHz"), or nothing.
    std::optional<plist::Array> FindLead(const vImage_Buffer* image, const vImage_Buffer* rendVim,
                                         std::span<WaveResult> wave, int direction) const;
    // The surviving cluster count (0 without convergence); areas receives their row extents.
    int clustering(std::span<WaveResult> wave, int union_level, std::array<LeadArea, 7>& areas) const;
    float getWeak(std::span<const WaveResult> wave, int maxHz, float percent) const;
    float variance(std::span<const WaveResult> wave) const;
    Rect GetBodyRect(const vImage_Buffer* bw) const;
    int recheckHz(std::span<const WaveResult> wave, int start, int end) const;
    void debugWaveResultView(std::span<const WaveResult> wave, int maxHz, int direction, int page) const;

    // ---- Lead arrangement in side strips ----

    int GetLeadRect(const vImage_Buffer* image, Rect strip, int direction, plist::Array& leadArray,
                    int item) const;
    // strip is overwritten by the lead mask; rects receives the kept leads in strip coordinates.
    int arrangeLead(vImage_Buffer* strip, std::vector<float>& wave, int direction, int item,
                    std::vector<Rect>& rects) const;
    int GetBestHzForLead(std::span<WaveResult> wave) const;
    void arrangeLeadHz(std::span<WaveResult> wave, int maxHz) const;
    void arrangeMaxHz(std::span<WaveResult> wave, int maxHz) const;
    // The across profile of the rows at maxHz (the band), reversed for direction 1.
    void reNewWave(std::span<WaveResult> wave, vImage_Buffer* vim, std::vector<float>& profile, bool reverse,
                   int maxHz) const;
    int leadLPF(std::span<float> profile, int LPFLevel) const;
    int TestWaveHz(std::span<const float> profile) const;
    int rejectOutLead(const vImage_Buffer* image, std::vector<Rect>& rects, int num, int offsetX,
                      int offsetY) const;
    void getHistogram64(const vImage_Buffer* image, Rect rect, float* histTable) const;
    void getHistogram64_rect(const vImage_Buffer* image, Rect rect, float* histTable) const;

    // ---- Lead colour and gap judgement ----

    void checkLead(const vImage_Buffer* image, plist::Dict& side, const IC_Check_Param* param) const;
    long rgbImage(vImage_Buffer* image) const;
    void getLeadOfPartRGB(const vImage_Buffer* lead, const Rect* parts, LeadPartValue* out) const;
    void getLeadOfPartRGB_ForRGB(const vImage_Buffer* lead, const Rect* parts, LeadPartValue* out) const;
    void checkGap(const vImage_Buffer* image, plist::Dict& side) const;
    // The group rectangles (image coordinates) of the points; (0, 0) is no point.
    std::vector<Rect> point_group(std::span<const Point> points, int groupSize) const;
    void rejectGap(const vImage_Buffer* image, plist::Dict& side, const plist::Array& leadMaskRects) const;
    void getLeadOfPartHist(const vImage_Buffer* lead, const Rect* parts, float (*hist)[64]) const;
    void getLeadOfPartHist_vm(const vImage_Buffer* lead, const Rect* parts, float (*hist)[64]) const;

    // ---- Body traps ----

    // The body trap rectangles masked black into `masked` (flipped rectangle values), or nothing
    // when the object has no traps.
    std::optional<plist::Array> makePathDeMask(OBJ** obj, const vImage_Buffer* image,
                                               vImage_Buffer* masked) const;

private:
    void setCheckState(const IC_Check_Param& param);
};

// The one shared lead core.
LeadCore& sharedLeadCore();

// The lighting image the lead colours are judged on (leadKindOfWorld over the object), into a new
// buffer; `out` is left untouched when the record names none or no such image exists.
void getVimForLead(const IC_Check_Param* param, vImage_Buffer* out);

// Lead images kept in a lead dictionary: a 16-byte header (pointer word, height, width, row bytes
// as 32-bit words) and the pixels.
plist::Data leadImageData(const vImage_Buffer& image);
// A buffer header over the pixels of such data (no copy); empty for data too short.
vImage_Buffer leadImageView(const plist::Data& data);

// The lead frequency of which the strongest frequency `best` (carried by `bestCount` rows) is the
// second harmonic (or, up to `highest`, a higher one), when more rows carry it (or one next to it);
// 0 when there is none.
int fundamentalBelow(std::span<const WaveResult> wave, int best, int bestCount, int highest = 2);

// Stable orders of waveform rows (the row as the last key).
void sortWaveResult_hz(std::span<WaveResult> wave);
void sortWaveResult_block(std::span<WaveResult> wave);
void sortWaveResult_Index(std::span<WaveResult> wave);

} // namespace q7n::chip
