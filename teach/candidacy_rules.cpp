// The candidates window's decisions without the window.
#include "teach/candidacy_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/resources/resources.h"

namespace q7n::teach {

namespace {

constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
constexpr std::string_view kYen = "\xC2\xA5";

// The text's length as the window's text fields count it: UTF-16 units.
long utf16Length(std::string_view s) {
    // Each lead byte counts for its whole character: one unit for sequences of up to three bytes,
    // two from 0xF0 on, where UTF-16 needs a surrogate pair.
    long n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// True for an empty text too, which checkPackFolderName has already turned away. ASCII and
// full-width spaces may be mixed.
bool onlySpaces(std::string_view s) {
    while (!s.empty()) {
        if (s.front() == ' ') {
            s.remove_prefix(1);
        } else if (s.substr(0, kFullWidthSpace.size()) == kFullWidthSpace) {
            s.remove_prefix(kFullWidthSpace.size());
        } else {
            return false;
        }
    }
    return true;
}

// A key without a translation is shown as it stands. checkPackFolderName uses one result as a
// printf format, so its translations must keep the single %d.
std::string localized(const char* key) {
    return res::localizedString(key).value_or(key);
}

} // namespace

CandidacyFocus arrangeFirstResponder(CandidacyFocus last, bool hasStamps, bool hasDBStamps,
                                     bool hasTemplates) {
    if (last != CandidacyFocus::none) {
        if (last == CandidacyFocus::stampView && !hasStamps) return CandidacyFocus::typeSelectButton;
        if (last == CandidacyFocus::newTableView && !hasTemplates) return CandidacyFocus::typeSelectButton;
        return last;
    }
    if (hasStamps) return CandidacyFocus::stampView;
    if (hasDBStamps) return CandidacyFocus::dbStampView;
    if (hasTemplates) return CandidacyFocus::newTableView;
    return CandidacyFocus::typeSelectButton;
}

PackFolderNameCheck checkPackFolderName(std::string_view name, char separator) {
    if (name.empty()) return {};
    // Not null-terminated, hence the explicit length of 2 in the search.
    const char twice[] = {separator, separator};
    if (name.front() == separator || name.back() == separator ||
        name.find(std::string_view(twice, 2)) != std::string_view::npos)
        return {};
    if (onlySpaces(name)) return {};
    // 31 units pass and 32 are refused; a character outside the basic plane uses up two of them.
    if (utf16Length(name) >= kPackFolderNameChars) {
        char text[160];
        std::snprintf(text, sizeof text, localized("Less than %d characters is necessary.").c_str(),
                      kPackFolderNameChars);
        return {false, text};
    }
    if (name.find(kYen) != std::string_view::npos) return {false, localized("\xC2\xA5 is bad charactor.")};
    // A byte search is enough, as the bytes of multi-byte UTF-8 characters are all 0x80 or above.
    if (name.find('\\') != std::string_view::npos) return {false, localized("\\ is bad charactor.")};
    return {true, {}};
}

std::vector<float> openingPaneHeights(float splitHeight, const std::vector<bool>& hasEntries,
                                      const std::vector<float>& minimumHeights, float dividerThickness) {
    const std::size_t n = minimumHeights.size();
    std::vector<float> heights(n, 0.0f);
    if (n == 0) return heights;
    // Dividing by n + 1 leaves the last pane about two shares. With three filled panes, height 400
    // and dividers of 10, the first two get 100 and the last 400 - 220 = 180 if its minimum
    // allows.
    const float share = std::floor(splitHeight / float(n + 1));
    float position = 0;
    // Each divider sits below the pane above it; panes past the known lists count as filled.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const bool filled = i >= hasEntries.size() || hasEntries[i];
        heights[i] = filled ? share : minimumHeights[i];
        position += heights[i] + dividerThickness;
    }
    heights[n - 1] = std::max(minimumHeights[n - 1], splitHeight - position);
    return heights;
}

// minimumHeights needs an entry for each height. Example without dividers: heights 60, 100, 140,
// minimums 50, height 300 to 240. The share is -20; the first pane can give only 10, the second
// gives 20 plus the missing 10, the third 20, which leaves 50, 70, 120.
std::vector<float> resizePaneHeights(const std::vector<float>& heights,
                                     const std::vector<float>& minimumHeights, float oldHeight,
                                     float newHeight, float dividerThickness) {
    std::vector<float> out = heights;
    const std::size_t n = heights.size();
    if (n == 0) return out;
    const float change = newHeight - oldHeight;
    long spare = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (heights[i] > minimumHeights[i]) ++spare;
    if (spare == 0 || change == 0) return out;
    // Rounding away from zero makes the shares cover the whole change; the clamp to left then
    // trims the last ones. A change of 10 over three panes is taken as 4, 4, 2.
    const float per = change > 0 ? std::ceil(change / float(spare)) : std::floor(change / float(spare));
    float left = change; // what is still to be taken
    float carried = 0;   // a shortfall handed to the panes below
    float top = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A pane at its minimum keeps its height even when the window grows, but still pushes down
        // the panes below it.
        if (heights[i] <= minimumHeights[i]) {
            top += out[i] + dividerThickness;
            continue;
        }
        float take = per + carried;
        carried = 0;
        if (change > 0)
            take = std::min(take, left);
        else
            take = std::max(take, left);
        float h = heights[i] + take;
        if (h < minimumHeights[i]) {
            // Negative here: the part of the shrink this pane could not give. Subtracting it from
            // take leaves what the pane really gave.
            carried = h - minimumHeights[i];
            take -= carried;
            h = minimumHeights[i];
        }
        // Never below the split view's bottom.
        if (top + h > newHeight) {
            const float cut = top + h - newHeight;
            h = std::max(minimumHeights[i], h - cut);
            // Recomputed so that left counts only the height really applied. The minimum wins over
            // the bottom edge.
            take = h - heights[i];
        }
        out[i] = h;
        left -= take;
        top += h + dividerThickness;
    }
    return out;
}

WindowFrame debugAreaFrame(WindowFrame frame, bool on) {
    const int grow = on ? kCandidacyDebugAreaHeight : -kCandidacyDebugAreaHeight;
    // Showing and then hiding restores the frame exactly, because 180 halves without a remainder.
    frame.height += grow;
    frame.top -= grow / 2;
    frame.minimumHeight += grow;
    return frame;
}

} // namespace q7n::teach
