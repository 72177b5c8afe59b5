/*
 * Turns each incoming message into at most one reply and holds what must outlast a message: the
 * measured angles, the filter bits and the last filtered angle. A message its reader cannot parse
 * changes none of these and gets an empty answer. Measured angles go through keep into a list with
 * a reference index beside it, and stay until the caller reports delivery or a clear message
 * comes.
 */
#include "checks/measure/measurementq7n/measurement_program.h"

#include <algorithm>

#include "checks/measure/measurementq7n/angle_measure.h"

namespace q7n::anglemeasure {

Answer MeasurementProgram::take(std::span<const std::uint8_t> message) {
    Answer answer;
    const auto code = angle::messageCode(message);
    if (!code) return answer;
    switch (*code) {
    case angle::kAngI: {
        const auto image = angle::readImage(message);
        if (!image) break;
        const angle::ImageHeader& h = image->header;
        // The filter bits come with the image here; those set by "angF" apply to "opcv" only.
        const cv::Mat picture = workingPicture(image->pixels.data(), h.height, h.width, h.rowBytes,
                                               h.filterBits & angle::kFilterBitsMask);
        keep(h.reference, dominantEdgeAngle(picture));
        break;
    }
    case angle::kAngR:
        answer.toSystem = angle::buildResultReply(results_);
        answer.carriesResults = true;
        break;
    case angle::kAngC:
        results_.clear();
        indexOf_.clear();
        break;
    case angle::kAngF:
        if (const auto bits = angle::readFilterSetting(message)) filterBits_ = *bits & angle::kFilterBitsMask;
        break;
    case angle::kOpcv: {
        const auto request = angle::readFilter(message);
        if (!request) break;
        const angle::FilterHeader& h = request->header;
        // The reply has the request's size and its bytes beyond each row's pixels.
        std::vector<std::uint8_t> pixels(request->pixels.begin(), request->pixels.end());
        cv::Mat picture;
        // writeArgb fills four bytes per pixel, so rows of 2-byte pixels are not converted and go
        // back as they came.
        if (pixelBytesOf(h.width, h.rowBytes) == 4)
            picture = workingPicture(pixels.data(), h.height, h.width, h.rowBytes, filterBits_);
        if (!picture.empty()) writeArgb(picture, pixels.data(), h.rowBytes);
        filteredAngle_ = dominantEdgeAngle(picture);
        answer.toSystem = angle::buildFilter(h, pixels);
        break;
    }
    case angle::kAngA:
        answer.toSystem = angle::buildAngleReply(filteredAngle_);
        break;
    case angle::kAngE:
        answer.quit = true;
        break;
    default:
        break;
    }
    return answer;
}

void MeasurementProgram::resultsDelivered() {
    results_.clear();
    indexOf_.clear();
}

void MeasurementProgram::keep(std::uint32_t reference, float degrees) {
    // The lookup comes before the limit check, so a known reference still gets its new angle when
    // the list is full.
    if (const auto at = indexOf_.find(reference); at != indexOf_.end()) {
        results_[at->second].degrees = degrees;
        return;
    }
    if (results_.size() >= kMaxKeptResults) return;
    // The size before push_back is the position the new record takes. Positions stay valid because
    // records are only appended, or cleared together with the index.
    indexOf_.emplace(reference, results_.size());
    angle::ResultRecord record;
    record.reference = reference;
    record.degrees = degrees;
    results_.push_back(record);
}

} // namespace q7n::anglemeasure
