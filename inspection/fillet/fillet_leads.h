// The fillet checks per IC lead and per mask area: the covering object of an IC lead-gap object
// judged at every lead the lead-gap check found, and a fillet object whose mask has separate parts
// judged part by part.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// The covering object of a lead-gap object: the first object of its field (kind 0 to 4, 14 or 16,
// same zoom, not larger than the lead-gap object) that meets it, or lies inside its polygon when it
// has one; it gets flags bit 27. *pack (when given) receives the pack it was found in: none here.
OBJ** CheckIncudeFilletRect(OBJ** gap, OBJ*** pack);

// Brings a covering object taught in a neighbouring field into its lead-gap object's field; the
// number of objects moved.
long ICLeadInFilletAdjust();

// The parts of a mask region: the bounding rectangle of each 4-connected set of its pixels, in the
// order of their first pixel (row by row).
std::vector<Rect> maskParts(RgnHandle mask, const Rect& frame);
