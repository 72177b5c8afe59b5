#include "checks/measure/measure_registration.h"

#include <algorithm>

#include "checks/measure/angle_check.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/angle_protocol.h"
#include "checks/measure/base_line.h"
#include "checks/measure/length_measure.h"
#include "inspection/judge/code_reading.h"
#include "inspection/measure_port.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run_results.h"
#include "model/stamps/pack_hooks.h"
#include "review/message_port.h"

namespace q7n::measure {

namespace {

// The length measurement's questions of the results, the run-start clearing and the pack
// judgement.
void registerLengthMeasure() {
    inspection::resultHooks().LengthMeasure_GetInspectionResultString =
        [](OBJ** obj, char* text, long capacity, unsigned char withMessage, unsigned char withDetail) {
            return ::LengthMeasure_GetInspectionResultString(obj, text, capacity, withMessage, withDetail);
        };
    inspection::runResultHooks().LengthMeasure_ClearInspectionResult = [](OBJ** obj) {
        ::LengthMeasure_ClearInspectionResult(obj);
    };
    hooks::Hooks<model::PackHooks>::get().lengthMeasureResult = [](OBJ** obj, unsigned char* ok, int* code) {
        return ::LengthMeasure_GetInspectionResult(obj, ok, code) != 0;
    };
}

// The run's and the cell aid's angle submissions, and the results they ask for at once or at the
// end of the run.
void registerAngleCheck() {
    auto& port = inspection::measurePort();
    port.Send_Angle_Measure_Image = [](OBJ** obj, GWorldPtr world, int analysis) {
        return short(::Send_Angle_Measure_Image(obj, world, analysis) ? 1 : 0);
    };
    port.Send_Angle_Measure_Result = [] { ::Send_Angle_Measure_Result(); };
}

// The angle-measurement program's replies on the system's port.
void registerAngleLink() {
    review::messageHubHooks().angleAction = [](std::vector<std::uint8_t>& message) {
        UInt32 command = angle::messageCode(message).value_or(0);
        ::Measureq7n_MessageAction(message, command);
        // Not one of the program's replies: the hub offers it elsewhere.
        if (command == 0 && message.size() >= 4) std::fill_n(message.begin(), 4, std::uint8_t(0));
    };
}

} // namespace

void registerMeasureChecks() {
    registerLengthMeasure();
    registerAngleLink();
    registerAngleCheck();
    // Where a barcode lies in its field, found before it is read.
    inspection::codeReadingHooks().getBarCodeMatchingOffset = [](GWorldPtr world, OBJ** obj) {
        return ::getBarCodeMatchingOffset(world, obj);
    };
}

} // namespace q7n::measure
