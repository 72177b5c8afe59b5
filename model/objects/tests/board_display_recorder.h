// A board display for tests: registered while it lives, it hands what it is told to the functions
// given (none given: nothing).
#pragma once

#include <functional>
#include <string_view>

#include "model/objects/board_display.h"

namespace q7n::test {

class BoardDisplayRecorder : public q7n::model::BoardDisplay {
public:
    BoardDisplayRecorder() { q7n::model::showBoardIn(this); }
    ~BoardDisplayRecorder() override { q7n::model::stopShowingBoardIn(this); }
    BoardDisplayRecorder(const BoardDisplayRecorder&) = delete;
    BoardDisplayRecorder& operator=(const BoardDisplayRecorder&) = delete;

    std::function<void()> onUpdateMap;
    std::function<void(bool redraw)> onUpdateDropFrame;
    std::function<void(std::string_view text)> onDrawMsg;

    void updateMap() override {
        if (onUpdateMap) onUpdateMap();
    }
    void updateDropFrame(bool redraw) override {
        if (onUpdateDropFrame) onUpdateDropFrame(redraw);
    }
    void drawMsg(std::string_view text) override {
        if (onDrawMsg) onDrawMsg(text);
    }
};

} // namespace q7n::test
