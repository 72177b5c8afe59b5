// The barcode process application "iQ7N_process": it decodes code pictures the inspection sends it
// and may read codes on its own and report them; it also asks for a short status of the machine.
//
// A decode request sends the picture ('iQ7B') and waits for the application's reply; meanwhile the
// application sends its decoded text to the system's own port ('iQ7B' with the text), which the
// message hub hands to Measureiq7n_Action inside the wait. The busy flag tells that handler whether
// the text answers a request or was read on the application's own (then it becomes the roll
// printer's board barcode). Main thread only.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::review {

inline constexpr const char* kBarcodeProcessName = "iQ7N_process";
// The shared result text holds at most this many bytes and its terminating zero.
inline constexpr std::size_t kBarcodeTextBytes = 256;
inline constexpr const char* kBarcodeNotRead = "Not read";

// Whether the application runs; with launch set and none running, starts it from the resources
// folder and answers whether that start succeeded.
Boolean find_iQ7N_app(Boolean launch);
Boolean has_iQ7N();
// Sends the rectangle of the world as a code picture and waits for the reply; the send status, -1
// when the application neither runs nor could be started.
SInt16 iQ7NSendBarcodeImage(GWorldPtr world, Rect rect);
// Decodes the rectangle through the application: true with the text in the caller's buffer (which
// holds at least kBarcodeTextBytes), false with an empty text.
Boolean iQ7NSendBarcodeImage_read(GWorldPtr world, Rect rect, char* text);
// A received 'iQ7B' message with its decoded text; always 0.
long Measureiq7n_Action(std::span<const std::uint8_t> message);
// Sends the machine's status ('iQ7D'); the send status.
SInt16 iQ7NSendInfo();
// Whether the application was running; if so, it is told to quit ('iQ7C').
Boolean close_iq7n();
// n with digits grouped by three ("#,##0").
std::string number3(long n);
// The last decoded text (empty when none).
const char* lastBarcodeText();

} // namespace q7n::review
