// Helpers shared by the universal-handle files: bounds-checked field access inside an
// attachment and the blocks that attachments own. Private to the model.
#pragma once

#include <cstddef>
#include <string>

#include "model/objects/universal_handle.h"

namespace q7n::uni {

inline UInt8* bytes(UniObj** u) {
    return reinterpret_cast<UInt8*>(*u);
}
long sizeOf(UniObj** u);
// Whether the attachment holds n bytes at offset.
bool has(UniObj** u, std::size_t offset, std::size_t n);
// Field access; reads outside the handle give 0 and writes outside it are dropped.
UInt32 get32(UniObj** u, std::size_t offset);
void put32(UniObj** u, std::size_t offset, UInt32 v);
UInt16 get16(UniObj** u, std::size_t offset);
void put16(UniObj** u, std::size_t offset, UInt16 v);
Handle handleAt(UniObj** u, std::size_t offset);
void freeHandleAt(UniObj** u, std::size_t offset);
// A guarded copy of a handle, null when memory is short.
Handle duplicate(Handle h);

// Counted entries that lie inside the handle.
long pictureListCount(UniObj** u);
long packEntryCount(UniObj** u, long count);

// Position-adjustment lists of the cell aid: a 3,298-byte list whose last 20 bytes name five
// 1,120-byte records, each naming its variable data at +1112 with the length at +1108.
Handle adjustRecord(Handle list, int k);
void setAdjustRecord(Handle list, int k, Handle rec);
Handle adjustData(Handle rec);
// The record's own work buffer, or none (see kAdjustWorkBufferKind).
Handle adjustWorkBuffer(Handle rec);
void setAdjustData(Handle rec, Handle data);
bool validAdjustList(Handle list);
bool validAdjustRecord(Handle rec);
long adjustDataLength(Handle rec);
void disposeAdjustList(Handle list);
Handle copyAdjustList(Handle list);
long adjustListFlatSize(Handle list);

// A message text with its number place ("%d") filled; the number is appended when the text has
// no place for it. The text is never used as a format.
std::string formatMessageNumber(std::string text, long n);
// Entry `index` of numbered message list `list`, or the fallback when the entry is missing.
std::string messageText(int list, int index, const char* fallback);
// Writes the text to the log and shows it in an error alert.
void showError(const std::string& text);

// A copy of an attachment that owns copies of its blocks; null when memory is short.
UniObj** duplicateAttachment(UniObj** from);

} // namespace q7n::uni
