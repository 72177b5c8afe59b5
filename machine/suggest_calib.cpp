// The calibration hint's rules: its square, its text and when it goes away.
#include "machine/suggest_calib.h"

#include "platform/toolbox/string_wrappers.h"

namespace q7n::machine {

namespace {

bool suggestCalibInside(const Rect& r, Point p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

} // namespace

SuggestCalibHint::SuggestCalibHint(std::uint32_t created, std::optional<Point> mouse) : created_(created) {
    if (!mouse) return;
    hasArea_ = true;
    area_ = Rect{short(mouse->v - kSuggestCalibReach), short(mouse->h - kSuggestCalibReach),
                 short(mouse->v + kSuggestCalibReach), short(mouse->h + kSuggestCalibReach)};
    text_ = suggestCalibText();
}

SuggestCalibHint::Verdict SuggestCalibHint::idle(std::uint32_t now, std::optional<Point> mouse) const {
    if (mouse && !suggestCalibInside(area_, *mouse)) return Verdict::MouseLeft;
    // The unsigned difference stays right across the tick counter's wrap.
    if (now - created_ > kSuggestCalibLifeTicks) return Verdict::Expired;
    return Verdict::Stays;
}

std::string suggestCalibText() {
    Str255 text = {};
    GetIndString(text, kSuggestCalibTextList, kSuggestCalibTextIndex);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace q7n::machine
