// What the application shell asks of the NG review, the side cameras and the companion
// applications: the message port, the NG-review companion and the overlay window.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct ReviewServices {
    static constexpr const char* kHookBag = "services.review";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Opens the system's own message port for the companion applications under that name.
    Slot<void(const char* name)> initMessagePort{"initMessagePort", notYetInitMessagePort};
    // Ends the NG-review companion (none running: nothing to do).
    Slot<void()> close_iq7n{"close_iq7n", [] {}};
    // Closes the overlay window (none open: nothing to do).
    Slot<void()> CloseOverLayWinQ7N{"CloseOverLayWinQ7N", [] {}};
    // Closes the group judgement window (none open: nothing to do).
    Slot<void()> closeGroupJudge{"closeGroupJudge", [] {}};

    static void notYetInitMessagePort(const char* name);
    // The review application: whether it is there, and asking it to show its window (none
    // there: 0).
    Slot<long()> review_IsAvailable{"review_IsAvailable", [] { return 0L; }};
    Slot<long(long flag)> review_SendMessage_ShowWin{"review_SendMessage_ShowWin", [](long) { return 0L; }};
    // The overlay window: whether it is open, a four-character command ('show', 'hide', 'blow',
    // 'BLOW') and the main window's rectangle in screen coordinates from the top left.
    Slot<long()> openedOverLayWinQ7N{"openedOverLayWinQ7N", [] { return 0L; }};
    Slot<void(UInt32 command)> MessageSend_Command{"MessageSend_Command", [](UInt32) {}};
    Slot<void(const Rect& rect)> MessageSend_Rect{"MessageSend_Rect", [](const Rect&) {}};
    // Takes the overlay window's messages (no overlay window: none).
    Slot<void()> arrival_OLWQ7N_Flash{"arrival_OLWQ7N_Flash", [] {}};
    // The overlay link's cell-mode idle.
    Slot<void()> NewCellMode_Idle{"NewCellMode_Idle", [] {}};
    // The show-hide window's key check.
    Slot<void()> Is_VuzoShowHide_KeyWindow{"Is_VuzoShowHide_KeyWindow", [] {}};
    // The side-camera review: whether it is alive, and switching its view.
    Slot<bool()> HS_isReviewAlive{"HS_isReviewAlive", [] { return false; }};
    Slot<void(short view)> HS_control4View{"HS_control4View", [](short) {}};
    // The capture board's speed check (0: too slow) and the shut-down message it asks for; without
    // that board the check passes.
    Slot<long()> hs_radientSpeedCheck{"hs_radientSpeedCheck", [] { return 1L; }};
    Slot<void()> HSShutDownMsg{"HSShutDownMsg", [] {}};
    // The overlay window's parameters and opening.
    Slot<void()> WriteOverLayWinParam{"WriteOverLayWinParam", [] {}};
    Slot<void()> openOverLayWinQ7N_Window{"openOverLayWinQ7N_Window", [] {}};
    // Checks for the NG-review companion.
    Slot<void()> has_iQ7N{"has_iQ7N", [] {}};
    // Refreshes the error-world list of the overlay window.
    Slot<void()> ErrorWorldListEdit{"ErrorWorldListEdit", [] {}};
    // An NG object's image to the overlay application, or into the review image folders; the
    // flags pushed and the board's data sent to the overlay application. Without the review side
    // nothing is written or sent.
    Slot<void(OBJ** obj)> writeNGCellImage{"writeNGCellImage", [](OBJ**) {}};
    Slot<void(OBJ** obj)> writeImageBuffer{"writeImageBuffer", [](OBJ**) {}};
    Slot<void()> pushFlags{"pushFlags", [] {}};
    Slot<void()> SendMessagePort_PCBDatas{"SendMessagePort_PCBDatas", [] {}};
};

inline ReviewServices& reviewServices() {
    return hooks::Hooks<ReviewServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ReviewServices>;
