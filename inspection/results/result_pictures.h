// Result pictures for the review side: the live view beside a strip of the object's taught
// pictures, encoded as JPEG for the review server or a remote review partner.
//
// Layout (single size, W x H the live view): a world of W + 125 by H at the source's depth,
// painted black; the live view in (0, 0, W, H) and the strip in (W + 5, 0, W + 125, H). An object
// wider than half the source rectangle shrinks the view to W - 120 by (W - 120) x H / W, centred
// vertically, and the strip starts at W - 115 (240 wide). The double size doubles W and H; the
// strip keeps its width.
#pragma once

#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The content rectangle of the last picture made.
extern Rect gMakeSimpleWorld_content_rect;

// The review side's wait state: cleared and stamped by every send of the live view.
extern std::int64_t gReview_CaptureWaitTimeout;
extern UInt8 gReview_CaptureWaitRequest;
extern std::int64_t gReview_PrevSendTime;

// The JPEG data of the picture (a block the caller frees with DisposePtr), its length in *length
// and the main window's inspection name in `name` (room for 256 bytes); obj and progress may be
// none. Quality 75 without `highQuality`; with it 100 (bit 0 of preference 1546), 95 (preference
// 1526 set) or 45. Null and length 0 when no picture could be made.
Ptr MakeSimpleWorldPtr(OBJ** obj, OpaqueGrafPtr* source, Rect rect, OpaqueControlRef* progress,
                       unsigned long* length, char* name, int highQuality);
// The same picture at twice the size.
Ptr MakeSimpleWorldPtr2(OBJ** obj, OpaqueGrafPtr* source, Rect rect, OpaqueControlRef* progress,
                        unsigned long* length, char* name, int highQuality);
// Makes the single-size picture at high quality and sends it over the review link; nothing is
// sent when no picture could be made. The data is freed either way.
void SendSimpleWorld(OBJ** obj, OpaqueGrafPtr* source, Rect rect, OpaqueControlRef* progress);
// The copy of the live view into the picture's content rectangle when both worlds are 32 bits
// deep: the same pixels as CopyBits with srcCopy, row by row. False when it does not apply.
bool copyLiveView32(GWorldPtr source, const Rect& rect, GWorldPtr world, const Rect& content);
// Sends the main window's live view (gWorld, tvRect) and resets the review wait state.
void SendSimpleWindow(OBJ** obj, OpaqueControlRef* progress);
