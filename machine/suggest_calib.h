// The rules of the calibration hint on the main window's message line, without its drawing.
//
// The hint goes away by itself: as soon as the mouse leaves the 256 × 256 square centred where it
// was when the hint appeared (main-window coordinates; the right and bottom edges are outside, as
// in every rectangle test), or once more than 3,600 ticks (one minute) have passed since its
// creation. Without a main window at creation there is no square and no text, and the mouse is
// not watched while there is no main window.
//
// Time is given in ticks by the caller (the message object's creation tick and the clock in use),
// so that the rules run on any clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::machine {

// Half the side of the hover square.
inline constexpr short kSuggestCalibReach = 128;
// The hint's life: it is removed once more than this many ticks have passed.
inline constexpr std::uint32_t kSuggestCalibLifeTicks = 3600;
// Where its text lies: message 16 of the numbered string list 129.
inline constexpr short kSuggestCalibTextList = 129;
inline constexpr short kSuggestCalibTextIndex = 16;

class SuggestCalibHint {
public:
    enum class Verdict { Stays, MouseLeft, Expired };

    // Created at tick `created`; `mouse` is the mouse in the main window's coordinates, or none
    // when there is no main window.
    SuggestCalibHint(std::uint32_t created, std::optional<Point> mouse);

    // One idle pass at tick `now`, with the mouse as at creation. The mouse is judged first.
    Verdict idle(std::uint32_t now, std::optional<Point> mouse) const;

    bool hasArea() const { return hasArea_; }
    const Rect& hoverRect() const { return area_; }
    std::uint32_t createdTick() const { return created_; }
    const std::string& text() const { return text_; }

private:
    std::uint32_t created_;
    bool hasArea_ = false;
    Rect area_{};
    std::string text_;
};

// The hint's text from the application's string list (empty when it is missing).
std::string suggestCalibText();

} // namespace q7n::machine
