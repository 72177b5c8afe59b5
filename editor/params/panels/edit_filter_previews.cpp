// The filter editor's live preview of the edited filter on the live picture, and the sample
// drawings of the grid, the search margin and the search area.
#include "editor/params/panels/edit_filter.h"

namespace q7n::params {

OBJ** gTestObj = nullptr;

void EditFilter::myTestFilters(int /*type*/) {}

void clippingTv(int /*on*/) {}
void TestHueSatu(OBJ** /*obj*/, int /*hueWidth*/, int /*saturationWidth*/) {}
void showSampleReso(WindowPtr /*window*/, OBJ** /*obj*/, short /*gridWord*/) {}
void drawForResoLine(Rect /*rect*/, int /*grid*/, int /*type*/) {}
void drawForResoLineForMT266(Rect /*rect*/, int /*grid*/, int /*angle*/, int /*type*/) {}
void showSampleSeek(WindowPtr /*window*/, OBJ** /*obj*/, int /*seek*/) {}
void showSampleFindArea(WindowPtr /*window*/, OBJ** /*obj*/, long /*ticks*/) {}

bool MySetObjDPFilter(DialogPtr /*dialog*/, const void* /*event*/, short* /*itemNumber*/) {
    return false;
}

void SetLampIcon(QWidget* /*control*/, bool /*on*/) {}
void SetLampIcon(DialogPtr /*dialog*/, short /*itemNumber*/, bool /*on*/) {}
void doLightItem(WindowPtr /*window*/, int /*screen*/) {}

} // namespace q7n::params
