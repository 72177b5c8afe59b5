#include "editor/globalview/panels/stamp_list_entries.h"

#include "inspection/run_state.h"
#include "model/panels/euro_stamp_list.h"

namespace q7n::globalview {

long UpdateTTLEuroStampList() {
    return UpdateTTLEuroStampList_mm();
}

void StampTouchEuroStampList(OBJ** stamp) {
    StampTouchEuroStampList_mm(stamp);
}

void ShowHideEuroStampList(bool show) {
    ShowHideEuroStampListp_mm(show ? 1 : 0);
}

void SwitchOnlyStampForEuroStamp() {
    SwitchOnlyStampForEuroStamp_mm();
}

void CloseEuroStampList() {
    // The board shows every object again once the list is gone.
    gIsEuroOnlyStampMode = 0;
    CloseEuroStampList_mm();
}

} // namespace q7n::globalview
