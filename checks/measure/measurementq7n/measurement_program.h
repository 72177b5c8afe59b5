// What the angle-measurement program does with each message the system sends to its port. The
// socket work is the program's main loop; this part only reads a message and says what to send
// back to the system's port, so that it holds no connection and no clock.
//
//   "angI"  measures the image and keeps (reference, angle); a later image of the same reference
//           replaces the earlier result, so that each object has one answer
//   "angR"  answers "angR" with every kept result, oldest first (also none); they are forgotten once
//           the answer has reached the system's port (resultsDelivered), so that an answer that
//           could not be delivered is given again at the next request
//   "angC"  forgets the kept results
//   "angF"  takes the filter bits for the "opcv" images that follow
//   "opcv"  answers "opcv" with the picture filtered as the bits ask, at the request's size
//   "angA"  answers "angA" with the angle of the last filtered picture (-360: none)
//   "angW", "angT"  nothing to show: the program has no window
//   "angE"  quits
// Anything else, and a message too short for what its code needs, is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <opencv2/core.hpp>

#include "checks/measure/angle_protocol.h"

namespace q7n::anglemeasure {

// Results kept between two requests at most; images beyond are measured but not kept, so that
// one reply always fits one packet.
inline constexpr std::size_t kMaxKeptResults = 100'000;

struct Answer {
    std::vector<std::uint8_t> toSystem; // a Message_Data for the system's port; empty: none
    bool quit = false;
    bool carriesResults = false; // toSystem is the "angR" answer
};

class MeasurementProgram {
public:
    // message: the Message_Data of a 'data' message.
    Answer take(std::span<const std::uint8_t> message);

    // The "angR" answer reached the system's port: its results are done with.
    void resultsDelivered();

    std::size_t keptResults() const { return results_.size(); }

private:
    void keep(std::uint32_t reference, float degrees);

    std::vector<angle::ResultRecord> results_;
    std::unordered_map<std::uint32_t, std::size_t> indexOf_;
    std::uint32_t filterBits_ = 0;
    float filteredAngle_ = angle::kNoAngle;
};

} // namespace q7n::anglemeasure
