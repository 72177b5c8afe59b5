// The judgement of a pack (kind 14) as a whole, after its children were inspected: whether the
// NG children it holds are an allowed combination.
//
// A child entry of the pack record carries a pattern mask (bit l: the child belongs to allowed-NG
// pattern l) and an OR id (children with the same non-zero id stand in for each other). A pack is
// judged only in the lighting pass of its last children: while a child waits for a later gain set
// the answer is false, whatever the NG flags say.
//
// Guarantees:
//  - Only the first 32 children take part, unless the pack is large (more than 32 children) and
//    preference byte 2090 bit 0 asks for large packs to be judged by their OR ids alone; an NG
//    child beyond the first 32 of a large pack judged by patterns makes the answer false.
//  - NG flags are only ever cleared, never set: an NG child with a good OR twin loses its flag, and
//    when the NG children form an allowed pattern every child loses it.
//  - A pack without its own record takes its stamp's record (and rebuilds its children from it);
//    without a stamp or a stamp record the answer is false and nothing changes.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

// True when the pack's NG children are acceptable. False for a null object or another kind.
Boolean CheckPackJudgeVuzo(OBJ** obj);
