// The datagrams of the application's event socket: any bytes are taken or refused with a reason,
// and an event taken writes out and reads back as itself.
#include <cstdio>
#include <cstdlib>

#include "app/event_datagram.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const auto decoded = q7n::app::decodeEventDatagram({data, size});
    if (!decoded.event) {
        if (decoded.refusal.empty()) {
            std::fprintf(stderr, "q7n fuzz event_datagram: refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    const auto again = q7n::app::decodeEventDatagram(q7n::app::encodeEventDatagram(*decoded.event));
    const auto& a = *decoded.event;
    if (!again.event || again.event->eventClass != a.eventClass || again.event->eventID != a.eventID ||
        again.event->postParam != a.postParam ||
        again.event->directPoint.has_value() != a.directPoint.has_value() ||
        (a.directPoint && (again.event->directPoint->h != a.directPoint->h ||
                           again.event->directPoint->v != a.directPoint->v))) {
        std::fprintf(stderr, "q7n fuzz event_datagram: an event taken does not read back\n");
        std::abort();
    }
    return 0;
}
