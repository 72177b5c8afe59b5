/*
 * Steps the stage through measured marks and edits their corrections in place, in arrays the
 * caller owns. A key or button becomes an action tag, myActionByTag changes the current index or
 * correction, and Aptp_ then sends the stage to nominal plus correction. start must come first and
 * the arrays must outlive the adjustment; without marks, the actions other than the update
 * question do nothing.
 */
#include "machine/adjust_mapping.h"

#include <cstdio>

#include "machine/stage_moves.h"
#include "platform/system/alert_hook.h"

namespace q7n::machine {

namespace {

// The travel limits are widened by this much for the marks, as for every absolute move.
constexpr long kAdjustMappingMargin = 500;

} // namespace

int adjustMappingKeyTag(int keyCode) {
    switch (keyCode) {
    case 45:
        return kAdjustMappingNext;
    case 11:
        return kAdjustMappingPrevious;
    case 123:
        return kAdjustMappingXPlus;
    case 124:
        return kAdjustMappingXMinus;
    case 125:
        return kAdjustMappingYMinus;
    case 126:
        return kAdjustMappingYPlus;
    default:
        return 0;
    }
}

// A null array or a count of 0 or less sets n_ to 0, which the actions and Aptp_ test before they
// touch the pointers.
void AdjustMappingMovePoint::start(int n, int row, int* x, int* y, int* xx, int* yy) {
    const bool usable = n > 0 && x && y && xx && yy;
    n_ = usable ? n : 0;
    row_ = row;
    x_ = x;
    y_ = y;
    xx_ = xx;
    yy_ = yy;
    myN_ = 0;
    myN_operation_ = 0;
    message_.clear();
    if (n_ > 0) showCount();
}

void AdjustMappingMovePoint::showCount() {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", myN_ + 1, n_);
    message_ = text;
}

bool AdjustMappingMovePoint::Aptp_() {
    if (n_ <= 0) return false;
    const auto i = static_cast<std::size_t>(myN_);
    const LongPoint target{SInt32(x_[i] + xx_[i]), SInt32(y_[i] + yy_[i])};
    if (!checkMoveLimit(target, kAdjustMappingMargin, 0)) {
        message_ = kAdjustMappingAreaOver;
        return false;
    }
    Aptp(target.h, target.v);
    ++myN_operation_;
    return true;
}

int AdjustMappingMovePoint::myActionByTag(int tag, bool option) {
    const int step = adjustMappingStep(option);
    const auto i = static_cast<std::size_t>(myN_);
    switch (tag) {
    case kAdjustMappingUpdate:
        // The default button is Cancel: Return alone never ends the adjustment.
        return runAlertPanel("", kAdjustMappingQuestion, "Cancel", "OK", "") == 0 ? 1 : 0;
    case kAdjustMappingNext:
    case kAdjustMappingPrevious:
        if (n_ <= 0) return 0;
        // The index stops at both ends rather than wrapping: with 5 marks, Next on index 4 stays
        // there and the stage is sent to that mark again.
        if (tag == kAdjustMappingNext && myN_ < n_ - 1) ++myN_;
        if (tag == kAdjustMappingPrevious && myN_ > 0) --myN_;
        // Before Aptp_, whose refusal text must replace the count.
        showCount();
        Aptp_();
        return 0;
    case kAdjustMappingXPlus:
    case kAdjustMappingXMinus:
        if (n_ <= 0) return 0;
        xx_[i] += tag == kAdjustMappingXPlus ? step : -step;
        Aptp_();
        return 0;
    case kAdjustMappingYMinus:
    case kAdjustMappingYPlus:
        if (n_ <= 0) return 0;
        yy_[i] += tag == kAdjustMappingYPlus ? step : -step;
        Aptp_();
        return 0;
    default:
        return 0;
    }
}

AdjustMappingMovePoint& sharedAdjustMappingMovePoint() {
    static AdjustMappingMovePoint controller;
    return controller;
}

} // namespace q7n::machine
