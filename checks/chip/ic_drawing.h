// The drawing of an IC lead result: one side's lead outlines, judged parts, NG marks, gap probes
// and count label into a drawing context; the lead lighting image laid over the lead areas; and
// the IC object on the board view and in the NG recheck view.
#pragma once

#include <cstdint>
#include <span>

#include "checks/chip/ic_param.h"
#include "model/objects/obj_record.h"
#include "platform/qd/cg_context.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// One side into a context; the number of NG marks drawn (NG part triangles plus NG gap boxes).
// leadErrParts (five counters, or null) grows by the NG parts drawn.
int drawLeadGapResult2ctx(CGContextRef c, const plist::Dict& side, CGPoint offset, CGSize size,
                          int* leadErrParts, int ngOnly, int antialias);
// One side onto an image, at its own size.
int drawLeadGapResult(vImage_Buffer* image, const plist::Dict& side, int* leadErrParts);
// The outline of a lead: the four corners with the tip point (five points; four for item -1).
int drawForLeadRect(CGRect r, int item, CGPoint pt[5]);
CGRect getLeadPartRect(CGRect lead, int item, float area0, float area);
void drawForLeadArea(CGRect r, int item, float area, CGContextRef c);
// The lead lighting image laid over the lead areas of the image.
void overDrawLeadImage(std::span<const std::uint8_t> archive, const IC_Check_Param* param,
                       vImage_Buffer* image);

} // namespace q7n::chip

// An IC object into the current port: view rectangle, object angle, the two offsets of the turning
// centre, and the NG-only flag of the recheck view.
void DrawICType(OBJ** obj, Rect viewRect, int angle, int dh, int dv, int ngOnly);
