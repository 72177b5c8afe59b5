// What the inspection run asks of the NG review companion, the overlay window and the review
// server, not built yet. Until they answer, nothing is written or sent.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct ReviewPort {
    static constexpr const char* kHookBag = "inspection.run.review";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<void()> SendMessagePort_PCBDatas{"SendMessagePort_PCBDatas", [] {}};
    // Whether the overlay window is open is review::gOpenedOverLayWinQ7N (review/review_windows.h).
    Slot<void()> pushFlags{"pushFlags", [] {}};
    // Whether the review application is there is review_IsAvailable (review/side_camera.h).
    Slot<void(OBJ** obj)> writeImageBuffer{"writeImageBuffer", [](OBJ**) {}};
    // An NG object's image to the overlay application, or into the review image folders; the
    // flags pushed and the board's data sent to the overlay application. Without the review side
    // nothing is written or sent.
    Slot<void(OBJ** obj)> writeNGCellImage{"writeNGCellImage", [](OBJ**) {}};
};

inline ReviewPort& reviewPort() {
    return hooks::Hooks<ReviewPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ReviewPort>;
