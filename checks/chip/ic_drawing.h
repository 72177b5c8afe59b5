// The drawing of an IC lead result: one side's lead outlines, judged parts, NG marks, gap probes
// and count label into a drawing context; the lead lighting image laid over the lead areas; and
// the IC object on the board view and in the NG recheck view.
//
// Side dictionaries hold flipped rectangles of the checked image ("vim_size"); a drawing maps each
// one from that extent onto the target size and moves it by the target offset, so that the same
// result lands on the check image at its own size or over the object's place in a view.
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
// leadErrParts (five counters, or null) grows by the NG parts drawn. NG-only draws the NG marks
// alone (grown by 5); the antialias flag sets the context's smoothing for the outlines.
int drawLeadGapResult2ctx(CGContextRef c, const plist::Dict& side, CGPoint offset, CGSize size,
                          int* leadErrParts, int ngOnly, int antialias);
// One side onto an image, at its own size.
int drawLeadGapResult(vImage_Buffer* image, const plist::Dict& side, int* leadErrParts);
// The outline of a lead: the four corners with the tip point 3 pixels beyond the middle of the
// tip edge; the number of points written (five; four for an item that is no side).
int drawForLeadRect(CGRect r, int item, CGPoint pt[5]);
// The part of a lead from area0 to area (fractions of its length, counted from the body end),
// across the lead's full width; the lead itself for an item that is no side.
CGRect getLeadPartRect(CGRect lead, int item, float area0, float area);
// One straight line across a lead at a fraction of its length from the body end.
void drawForLeadArea(CGRect r, int item, float area, CGContextRef c);
// The lead lighting image laid over the lead areas of the image: every pixel inside a lead
// rectangle of the archived result takes the lead image's pixel at the same place.
void overDrawLeadImage(std::span<const std::uint8_t> archive, const IC_Check_Param* param,
                       vImage_Buffer* image);

} // namespace q7n::chip

// An IC object into the current port: view rectangle, object angle, the two offsets of the turning
// centre, and the NG-only flag of the recheck view.
void DrawICType(OBJ** obj, Rect viewRect, int angle, int dh, int dv, int ngOnly);
