// The result text of an object: why it failed (or its score), its reference, and its symbol and
// comment on the message line. The texts come from string list 138 (two from list 129), keyed
// texts and the fixed formats written here; the result box, the recheck pictures, the marking
// run, the review editor and the roll-paper print all build their text here.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

// The longest result text, terminator excluded; dst holds at least kResultTextMax + 1 bytes.
inline constexpr std::size_t kResultTextMax = 511;

// The result text of obj. `all` lets codes 11 to 16 show their texts, `detail` adds the
// measurement details, a non-zero `commentKind` appends that inspection comment after "/".
// Code 255 (skipped inside a bad mark) gives "". An empty text for a null object.
void GetResultString(OBJ** obj, char* dst, unsigned char all, unsigned char detail,
                     unsigned char commentKind);
// The short form for the result box: the text without details, with the measured angle appended
// when an odd NG code has an angle beyond its limit.
void GetResult_ResultStr(OBJ** obj, char* dst);
// The reference: symbol and "." (preference 790), comment (preference 794) or inspection comment
// (bit 3 of preference 1838).
void GetResult_referenceStr(OBJ** obj, char* dst);
// Symbol and comment (or name) on the message line; an empty text clears it. The name of the
// message shown before stays the present one.
void drawCommentMsg(OBJ** obj);
