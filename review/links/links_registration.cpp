#include "review/links/links_registration.h"

#include "inspection/judge/code_reading.h"
#include "review/links/barcode_link.h"
#include "review/links/trap_path_link.h"
#include "review/message_port.h"

namespace q7n::review {

void registerLinks() {
    auto& hub = messageHubHooks();
    hub.barcodeText = [](MessageHubHooks::Bytes message) { Measureiq7n_Action(message); };
    hub.sendBarcodeInfo = [] { iQ7NSendInfo(); };
    hub.packingAction = [](MessageHubHooks::Bytes message) { Measurei_Raru45Zaded_Action(message); };
    auto& code = inspection::codeReadingHooks();
    code.has_iQ7N = [] { return has_iQ7N() != 0; };
    code.iQ7NSendBarcodeImage_read = [](GWorldPtr world, Rect rect, char* text) {
        return iQ7NSendBarcodeImage_read(world, rect, text) != 0;
    };
}

} // namespace q7n::review
