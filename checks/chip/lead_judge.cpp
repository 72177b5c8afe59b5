// Lead colour and gap judgement: every lead of a side is compared part by part with a model lead
// chosen from the same side, and every gap probe is searched for bright bridges between leads.
//
// Lead images are oriented so that x runs along the lead from the body edge (x = 0) to the tip.
// Part values are fractions of full scale (0 to 1); a part is NG when a channel differs from the
// model lead's by more than the part's threshold.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "checks/chip/lead_core.h"
#include "checks/matching/ic_image_ops.h"

namespace q7n::chip {

namespace {

// Works on one side dictionary at a time, which is both input and output. checkLead reads the lead
// rectangles, cuts a turned copy of each, stores its picture and channel waves, picks a model lead
// by wave overlap and writes the judged frames back. It also leaves the side's mean lightness
// there, from which checkGap derives its threshold, so checkLead has to run first if gaps are to
// be judged against measured light. rejectGap empties probes that checkGap then skips, so it
// belongs before checkGap. Result rectangles are written in flipped coordinates, while the leads
// and gaps are read in image coordinates.
constexpr int kLeadParts = 5;

bool lj_empty(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}
// A rectangle wholly outside comes back inverted rather than zeroed: left 120, right 130 in a
// width of 100 gives left 120, right 100. Callers therefore test the result with lj_empty before
// using it.
Rect lj_clip(Rect r, long width, long height) {
    r.top = std::max<SInt16>(r.top, 0);
    r.left = std::max<SInt16>(r.left, 0);
    r.bottom = std::min<SInt16>(r.bottom, SInt16(height));
    r.right = std::min<SInt16>(r.right, SInt16(width));
    return r;
}
// A pixel is four bytes with red, green and blue at offsets 1 to 3. Nothing is checked here, so x
// and y must already be clipped to the image.
const UInt8* lj_px(const vImage_Buffer* b, long x, long y) {
    return static_cast<const UInt8*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}
// -1 is the item of a whole-image search: a top side when the image is wider than high.
long lj_item(const plist::Dict& side, const vImage_Buffer* image) {
    long item = dictInteger(plist::Value(side), ickey::kItem, -1);
    if (item == -1) item = image->width > image->height ? 2 : 0;
    return item;
}
bool lj_acrossX(long item) {
    return item == 2 || item == 3;
}

// The lead area turned so that x runs from the body edge to the tip.
OwnedVimage lj_oriented(const vImage_Buffer* image, Rect r, long item) {
    const long w = r.right - r.left, h = r.bottom - r.top;
    const bool turn = item == 2 || item == 3;
    // A quarter turn swaps width and height. Items 0 and 1 keep the size, as their leads already
    // run along x.
    OwnedVimage out(turn ? h : w, turn ? w : h);
    if (out.empty()) return out;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            long dx = x, dy = y;
            switch (item) {
            case 3: // counter-clockwise: the top (body) row becomes x = 0
                dx = y;
                dy = w - 1 - x;
                break;
            case 2: // clockwise: the bottom (body) row becomes x = 0
                dx = h - 1 - y;
                dy = x;
                break;
            case 0: // mirrored: the right (body) column becomes x = 0
                dx = w - 1 - x;
                break;
            // Item 1 has its body edge at the left column already, so its pixels keep their
            // places.
            default:
                break;
            }
            std::memcpy(out.px(dx, dy), lj_px(image, r.left + x, r.top + y), 4);
        }
    return out;
}

plist::Data lj_floats(const float* v, long n) {
    plist::Data d;
    d.bytes.resize(std::size_t(n) * sizeof(float));
    if (n > 0) std::memcpy(d.bytes.data(), v, d.bytes.size());
    return d;
}
// Reverses lj_floats. Bytes after the last whole float are ignored, and a value without data gives
// an empty vector.
std::vector<float> lj_floatsOf(const plist::Value* v) {
    std::vector<float> out;
    const plist::Data* d = v ? v->data() : nullptr;
    if (!d) return out;
    out.resize(d->bytes.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), d->bytes.data(), out.size() * sizeof(float));
    return out;
}
// The red wave of a lead dictionary (empty when it has none).
std::vector<float> lj_redWave(const plist::Value& lead) {
    const plist::Value* waves = lead.find(ickey::kLeadWaves);
    if (!waves || !waves->array()) return {};
    for (const plist::Value& w : *waves->array())
        if (dictInteger(w, ickey::kRgb) == 1) return lj_floatsOf(w.find(ickey::kWaveData));
    return {};
}

} // namespace

// Packs a picture as four 32-bit words (0, height, width, row bytes) followed by the rows with
// their padding. Three rows of 48 bytes give 16 + 144 = 160 bytes. leadImageView depends on this
// layout.
plist::Data leadImageData(const vImage_Buffer& image) {
    plist::Data d;
    const std::size_t pixels = image.rowBytes * image.height;
    d.bytes.resize(16 + pixels);
    const UInt32 words[4] = {0, UInt32(image.height), UInt32(image.width), UInt32(image.rowBytes)};
    std::memcpy(d.bytes.data(), words, 16);
    if (pixels) std::memcpy(d.bytes.data() + 16, image.data, pixels);
    return d;
}

// The view borrows the bytes of data, so data must outlive it and stay unchanged in size. A blob
// that is too short, or whose rows cannot hold width * 4 bytes, gives a view with null data, which
// callers must test.
vImage_Buffer leadImageView(const plist::Data& data) {
    if (data.bytes.size() < 16) return vImage_Buffer{};
    UInt32 words[4];
    std::memcpy(words, data.bytes.data(), 16);
    const std::size_t need = std::size_t(words[1]) * words[3];
    if (data.bytes.size() - 16 < need || std::size_t(words[2]) * 4 > words[3]) return vImage_Buffer{};
    return vImage_Buffer{const_cast<std::uint8_t*>(data.bytes.data() + 16), words[1], words[2], words[3]};
}

// Replaces each channel in place by its excess over the other two. Red, green, blue of 100, 90, 80
// become 2 * (200 - 170) = 60, 2 * (180 - 180) = 0 and a negative value clamped to 0. Grey pixels
// turn black, so a returned sum of 0 means that no colour was found.
long LeadCore::rgbImage(vImage_Buffer* image) const {
    if (!image || !image->data) return 0;
    long sum = 0;
    auto clamp = [](int v) { return UInt8(std::clamp(v, 0, 255)); };
    for (long y = 0; y < long(image->height); ++y)
        for (long x = 0; x < long(image->width); ++x) {
            auto* p = const_cast<UInt8*>(lj_px(image, x, y));
            const int r = p[1], g = p[2], b = p[3];
            p[1] = clamp(2 * (2 * r - g - b));
            p[2] = clamp(2 * (2 * g - r - b));
            p[3] = clamp(2 * (2 * b - r - g));
            sum += p[1] + p[2] + p[3];
        }
    return sum;
}

// Averages each channel over a part and scales it to 0 to 1, with the mean of the three in v[0]. A
// part that is empty after clipping keeps its default value.
void LeadCore::getLeadOfPartRGB(const vImage_Buffer* lead, const Rect* parts, LeadPartValue* out) const {
    for (int k = 0; k < kLeadParts; ++k) {
        out[k] = LeadPartValue{};
        const Rect r = lj_clip(parts[k], long(lead->width), long(lead->height));
        if (lj_empty(r)) continue;
        double sum[3] = {0, 0, 0};
        long count = 0;
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x) {
                const UInt8* p = lj_px(lead, x, y);
                for (int c = 0; c < 3; ++c) sum[c] += p[c + 1];
                ++count;
            }
        for (int c = 0; c < 3; ++c) out[k].v[c + 1] = float(sum[c] / double(count) / 255.0);
        out[k].v[0] = (out[k].v[1] + out[k].v[2] + out[k].v[3]) / 3.0f;
    }
}

// Measures shares of pixels instead of brightness: a pixel counts for the channel that is strictly
// the largest. Ties count for none but still enlarge the total, so 4 red, 1 green and 5 grey
// pixels give 0.4, 0.1 and 0. v[0] repeats the red share.
void LeadCore::getLeadOfPartRGB_ForRGB(const vImage_Buffer* lead, const Rect* parts,
                                       LeadPartValue* out) const {
    for (int k = 0; k < kLeadParts; ++k) {
        out[k] = LeadPartValue{};
        const Rect r = lj_clip(parts[k], long(lead->width), long(lead->height));
        if (lj_empty(r)) continue;
        long counts[3] = {0, 0, 0}, count = 0;
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x) {
                const UInt8* p = lj_px(lead, x, y);
                if (p[1] > p[2] && p[1] > p[3])
                    ++counts[0];
                else if (p[2] > p[1] && p[2] > p[3])
                    ++counts[1];
                else if (p[3] > p[1] && p[3] > p[2])
                    ++counts[2];
                ++count;
            }
        out[k].v[0] = out[k].v[1] = float(counts[0]) / float(count);
        out[k].v[2] = float(counts[1]) / float(count);
        out[k].v[3] = float(counts[2]) / float(count);
    }
}

void LeadCore::checkLead(const vImage_Buffer* image, plist::Dict& side, const IC_Check_Param* param) const {
    if (!image || !image->data) return;
    const long item = lj_item(side, image);
    const bool acrossX = lj_acrossX(item);
    const std::vector<Rect> leads = rectsFromData(plist::Value(side).find(ickey::kLeads));
    // The stored count is capped by the rectangles really present, so the loops below cannot index
    // past them.
    const long num = std::min<long>(long(leads.size()), dictInteger(plist::Value(side), ickey::kNum));
    const long H = long(image->height);
    // 1. Growth across by the mean gap.
    long c = 0;
    // Neighbours are subtracted in list order, so the leads must be sorted across. With a single
    // lead there is no gap and nothing is grown.
    if (num >= 2) {
        long sum = 0;
        for (long k = 0; k + 1 < num; ++k)
            sum += acrossX ? leads[std::size_t(k) + 1].left - leads[std::size_t(k)].right
                           : leads[std::size_t(k) + 1].top - leads[std::size_t(k)].bottom;
        c = sum / (num - 1);
    }
    // The growth leaves room between neighbours: a gap of 4 grown by 1 on both sides keeps 2
    // pixels, and so does a gap of 6 grown by 2.
    const int g = c < 4 ? 0 : (c < 6 ? 1 : 2);
    const int kind = param ? param->leadKindOfWorld : 0;
    // 2-4. Oriented copies, their lightness and their waves.
    plist::Array frames;
    long lightSum = 0, lightCount = 0;
    for (long k = 0; k < num; ++k) {
        Rect grown = leads[std::size_t(k)];
        // Skipped rectangles leave no frame, so an index into frames is not necessarily an index
        // into leads.
        if (lj_empty(grown)) continue;
        if (acrossX) {
            grown.left = SInt16(grown.left - g);
            grown.right = SInt16(grown.right + g);
        } else {
            grown.top = SInt16(grown.top - g);
            grown.bottom = SInt16(grown.bottom + g);
        }
        plist::Dict lead;
        lead[ickey::kItem] = item;
        // The stored rectangle is the grown one before clipping, while the picture below is cut
        // from the clipped one.
        lead[ickey::kLeadRect] = flippedRectValue(grown, int(H));
        const Rect clipped = lj_clip(grown, long(image->width), H);
        OwnedVimage copy = lj_empty(clipped) ? OwnedVimage() : lj_oriented(image, clipped, item);
        if (!copy.empty()) {
            const vImage_Buffer* b = copy.get();
            for (long y = 0; y < long(b->height); ++y)
                for (long x = 0; x < long(b->width); ++x) {
                    const UInt8* p = lj_px(b, x, y);
                    // Lightness is summed before rgbImage changes the copy, because checkGap
                    // compares it with unconverted pixels.
                    lightSum += (p[1] + p[2] + p[3]) / 3;
                    ++lightCount;
                }
            // The picture is stored before the colour conversion. The part comparison therefore
            // sees the original pixels, and the waves see the converted ones.
            lead[ickey::kLeadImage] = leadImageData(*b);
            if (isRGBlight == 1 || kind == 0 || kind == 1) {
                const std::vector<std::uint8_t> before(
                    static_cast<UInt8*>(b->data), static_cast<UInt8*>(b->data) + b->rowBytes * b->height);
                // A colourless lead would come out entirely black and give flat waves, so its
                // former pixels are put back.
                if (rgbImage(copy.get()) == 0) std::memcpy(b->data, before.data(), before.size());
            }
            plist::Array waves;
            for (int ch = 1; ch <= 3; ++ch) {
                float peak = 0;
                float* profile = vImageSampling_X(b, &peak, ch);
                if (!profile) continue;
                plist::Dict wave;
                wave[ickey::kItem] = item;
                wave[ickey::kW] = long(b->width);
                wave[ickey::kH] = long(b->height);
                wave[ickey::kRgb] = ch;
                wave[ickey::kWaveData] = lj_floats(profile, long(b->width));
                wave[ickey::kWaveSize] = long(b->width);
                wave[ickey::kPeak] = double(peak);
                // The profile is freed here with free, after lj_floats has copied it into the
                // wave.
                std::free(profile);
                waves.push_back(std::move(wave));
            }
            lead[ickey::kLeadWaves] = std::move(waves);
        }
        frames.push_back(std::move(lead));
    }
    // 5.
    side[ickey::kLeadsLightness] = lightCount ? lightSum / lightCount : 0L;
    // 6. The model lead: the red wave closest to the side's mean.
    std::vector<float> model;
    // The first red wave sets the model's length. Longer waves are cut to it, and shorter ones add
    // to its beginning.
    for (const plist::Value& lead : frames) {
        const std::vector<float> red = lj_redWave(lead);
        if (red.empty()) continue;
        if (model.empty()) model.assign(red.size(), 0.0f);
        for (std::size_t i = 0; i < std::min(model.size(), red.size()); ++i) model[i] += red[i];
    }
    long godIndex = -1;
    if (!model.empty()) {
        double total = 0;
        for (float v : model) total += v;
        if (total > 0)
            for (float& v : model) v = float(double(v) / total);
        // Starting below zero lets even a lead with no overlap become the model. The strict
        // comparison keeps the earliest lead on a tie.
        float best = -1;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::vector<float> red = lj_redWave(frames[i]);
            if (red.empty()) continue;
            float meet = 0;
            // The overlap adds the smaller value at each position: a model of 0.5, 0.5 and a wave
            // of 0.2, 0.8 meet at 0.2 + 0.5 = 0.7.
            for (std::size_t j = 0; j < std::min(model.size(), red.size()); ++j)
                meet += std::min(model[j], red[j]);
            if (meet > best) {
                best = meet;
                godIndex = long(i);
            }
        }
    }
    // 7-9. Part by part against the model.
    if (godIndex >= 0) {
        plist::Dict& god = *frames[std::size_t(godIndex)].dict();
        god[ickey::kTempGod] = 1;
        const long W = long(model.size());
        // Part ends are percentages of the lead's length from the body edge. With W = 40 the first
        // part ends at int(4.8) = 4 and the last at 38, so the final two columns at the tip are
        // not judged.
        constexpr SInt16 kDefaultEnds[kLeadParts] = {12, 30, 55, 70, 95};
        int e[kLeadParts + 1] = {0};
        for (int k = 0; k < kLeadParts; ++k)
            e[k + 1] = int(double(param ? param->partLeadSize[k] : kDefaultEnds[k]) / 100.0 * double(W));
        float t[kLeadParts];
        // A higher sensitivity lowers the threshold: a level of 0.5 with a sensitivity of 20 gives
        // 1 - (0.5 + 0.2) = 0.3.
        for (int k = 0; k < kLeadParts; ++k)
            t[k] = 1.0f - (myLeadNGLevel + float(param ? param->partLeadSens[k] : 0) / 100.0f);
        const bool dominant = kind == 5;
        auto values = [&](const plist::Value& lead, LeadPartValue* out) {
            // A lead whose area fell outside the image has no picture. It stays in the frames but
            // is not judged.
            const plist::Value* data = lead.find(ickey::kLeadImage);
            if (!data || !data->data()) return false;
            const vImage_Buffer view = leadImageView(*data->data());
            if (!view.data) return false;
            Rect parts[kLeadParts];
            for (int k = 0; k < kLeadParts; ++k)
                parts[k] = Rect{0, SInt16(e[k]), SInt16(view.height), SInt16(e[k + 1])};
            if (dominant)
                getLeadOfPartRGB_ForRGB(&view, parts, out);
            else
                getLeadOfPartRGB(&view, parts, out);
            return true;
        };
        LeadPartValue modelValues[kLeadParts];
        // The result needs no test, because a red wave is stored only together with a picture and
        // the model was chosen by its red wave.
        values(frames[std::size_t(godIndex)], modelValues);
        for (plist::Value& leadValue : frames) {
            LeadPartValue own[kLeadParts];
            if (!values(leadValue, own)) continue;
            plist::Array errors;
            long firstFlag = 0;
            const plist::Geometry* g2 = leadValue.find(ickey::kLeadRect)->geometry();
            for (int k = 0; k < kLeadParts; ++k) {
                // Without a parameter record no part is judged, though the frames and the model
                // mark are still written.
                if (!param || param->partLeadChek[k] != 1) continue;
                const float d[3] = {own[k].v[1] - modelValues[k].v[1], own[k].v[2] - modelValues[k].v[2],
                                    own[k].v[3] - modelValues[k].v[3]};
                int flag = 0, channel = -1;
                float larger = 0;
                // Of the channels past the threshold the one furthest off wins. Differences of
                // 0.1, -0.35 and 0.3 against 0.2 pick green, so flag is 2 and channel is 1.
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(d[ch]) > t[k] && std::abs(d[ch]) > larger) {
                        flag = 1 << ch;
                        channel = ch;
                        larger = std::abs(d[ch]);
                    }
                if (flag == 0) continue;
                // Outside kind 5 the channels are not told apart: the flag is 1 and the stored
                // difference is the red one.
                if (!dominant) {
                    flag = 1;
                    channel = 0;
                }
                if (firstFlag == 0) firstFlag = flag;
                const double s = e[k], p = e[k + 1] - e[k];
                const double x = g2->x, y = g2->y, w = g2->width, h = g2->height;
                plist::Geometry part{plist::Geometry::Kind::Rect, x, y, w, h};
                // Turns a span along the lead back into the flipped rectangle, undoing
                // lj_oriented. For item 0 the body is at the right, so x = 10, w = 40, s = 4, p =
                // 8 gives 38 to 46. Flipped y grows upwards, so the body edge of item 2 lies at
                // the lowest y and that of item 3 at the highest.
                switch (item) {
                case 0:
                    part = {plist::Geometry::Kind::Rect, x + w - s - p, y, p, h};
                    break;
                case 1:
                    part = {plist::Geometry::Kind::Rect, x + s, y, p, h};
                    break;
                case 2:
                    part = {plist::Geometry::Kind::Rect, x, y + s, w, p};
                    break;
                default:
                    part = {plist::Geometry::Kind::Rect, x, y + h - s - p, w, p};
                    break;
                }
                plist::Dict error;
                error[ickey::kRect] = part;
                error[ickey::kLeadErrPart] = k + 1;
                error[ickey::kR] = double(channel == 0 ? d[0] : 0.0f);
                error[ickey::kG] = double(channel == 1 ? d[1] : 0.0f);
                error[ickey::kB] = double(channel == 2 ? d[2] : 0.0f);
                errors.push_back(std::move(error));
            }
            // The lead takes the flag of its first NG part. A lead without faults gets neither
            // key, so readers must accept their absence.
            if (firstFlag != 0) {
                plist::Dict& lead = *leadValue.dict();
                lead[ickey::kLeadNG] = firstFlag;
                lead[ickey::kLeadErrorFrames] = std::move(errors);
            }
        }
    }
    side[ickey::kLeadFrames] = std::move(frames);
}

// Each point joins the first group that contains it and widens that group by its own square;
// otherwise it starts a new one. With a size of 4, points at h = 10 and 13 on one line share a
// group from 6 to 17. The result depends on point order, and groups that come to overlap are not
// merged. A point at 0, 0 is dropped.
std::vector<Rect> LeadCore::point_group(std::span<const Point> points, int groupSize) const {
    std::vector<Rect> groups;
    for (const Point& p : points) {
        if (p.h == 0 && p.v == 0) continue;
        const Rect square{SInt16(p.v - groupSize), SInt16(p.h - groupSize), SInt16(p.v + groupSize),
                          SInt16(p.h + groupSize)};
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Rect& r) {
            return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
        });
        if (it == groups.end()) {
            groups.push_back(square);
        } else {
            *it = Rect{std::min(it->top, square.top), std::min(it->left, square.left),
                       std::max(it->bottom, square.bottom), std::max(it->right, square.right)};
        }
    }
    return groups;
}

void LeadCore::checkGap(const vImage_Buffer* image, plist::Dict& side) const {
    if (!image || !image->data) return;
    const plist::Value sideValue(side);
    const long item = lj_item(side, image);
    const bool acrossX = lj_acrossX(item);
    long L = dictInteger(sideValue, ickey::kLeadsLightness);
    if (L == 0) L = 64;
    // A lightness of 100 with an allowance of 0.1 gives 100 - 25.6, cut to 74. A larger allowance
    // lowers the threshold and so reports more bridges.
    const auto T = long(double(L) - 256.0 * double(gapAllowLevel));
    plist::Array frames, errors;
    const int H = int(image->height);
    for (const Rect& probe : rectsFromData(sideValue.find(ickey::kGaps))) {
        if (lj_empty(probe)) continue;
        // Widening the probe gives each line more pixels in which to find a dark one, so it makes
        // a bridge harder to report.
        Rect wide = probe;
        if (acrossX) {
            wide.left = SInt16(wide.left - gapBypassLevel);
            wide.right = SInt16(wide.right + gapBypassLevel);
        } else {
            wide.top = SInt16(wide.top - gapBypassLevel);
            wide.bottom = SInt16(wide.bottom + gapBypassLevel);
        }
        wide = lj_clip(wide, long(image->width), H);
        std::vector<Point> points;
        if (!lj_empty(wide)) {
            if (acrossX) {
                const auto cx = SInt16((probe.left + probe.right) / 2);
                for (long y = wide.top; y < wide.bottom; ++y) {
                    int darkest = 256;
                    for (long x = wide.left; x < wide.right; ++x) {
                        const UInt8* p = lj_px(image, x, y);
                        darkest = std::min(darkest, (p[1] + p[2] + p[3]) / 3);
                    }
                    // A line is bridged when even its darkest pixel is above T. With T = 74,
                    // values of 90, 80, 95 give a point, and one pixel of 60 prevents it. The
                    // point is put on the probe's centre line.
                    if (darkest > T) points.push_back(Point{SInt16(y), cx});
                }
            } else {
                const auto cy = SInt16((probe.top + probe.bottom) / 2);
                for (long x = wide.left; x < wide.right; ++x) {
                    int darkest = 256;
                    for (long y = wide.top; y < wide.bottom; ++y) {
                        const UInt8* p = lj_px(image, x, y);
                        darkest = std::min(darkest, (p[1] + p[2] + p[3]) / 3);
                    }
                    if (darkest > T) points.push_back(Point{cy, SInt16(x)});
                }
            }
        }
        // The recorded frame is the probe as given, without the widening used for the search.
        frames.push_back(flippedRectValue(probe, H));
        if (!points.empty())
            for (const Rect& g : point_group(points, 4)) errors.push_back(flippedRectValue(g, H));
    }
    side[ickey::kGapFrames] = std::move(frames);
    side[ickey::kGapErrorFrames] = std::move(errors);
}

void LeadCore::rejectGap(const vImage_Buffer* image, plist::Dict& side,
                         const plist::Array& leadMaskRects) const {
    if (!image) return;
    const int H = int(image->height);
    std::vector<Rect> gaps = rectsFromData(plist::Value(side).find(ickey::kGaps));
    bool changed = false;
    for (Rect& g : gaps) {
        if (lj_empty(g)) continue;
        for (const plist::Value& m : leadMaskRects) {
            const Rect r = rectFromFlippedValue(m, H);
            if (std::max(g.left, r.left) < std::min(g.right, r.right) &&
                std::max(g.top, r.top) < std::min(g.bottom, r.bottom)) {
                // The probe is zeroed and not erased, so the remaining ones keep their positions
                // in the list. Rectangles that merely touch do not count as overlapping.
                g = Rect{0, 0, 0, 0};
                changed = true;
                break;
            }
        }
    }
    if (changed) side[ickey::kGaps] = rectsAsData(gaps);
}

void LeadCore::getLeadOfPartHist_vm(const vImage_Buffer* lead, const Rect* parts, float (*hist)[64]) const {
    for (int k = 0; k < kLeadParts; ++k) getHistogram64_rect(lead, parts[k], hist[k]);
}

void LeadCore::getLeadOfPartHist(const vImage_Buffer* lead, const Rect* parts, float (*hist)[64]) const {
    // getHistogram64 gives all zeros for an area reaching outside the image, so the part is
    // clipped first. The _vm variant passes it unclipped, since getHistogram64_rect clips by
    // itself.
    for (int k = 0; k < kLeadParts; ++k)
        getHistogram64(lead, lj_clip(parts[k], long(lead->width), long(lead->height)), hist[k]);
}

} // namespace q7n::chip
