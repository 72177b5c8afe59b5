// Stored byte order of the program's records.
//
// Program files, stamp dictionaries and the preference file store records as byte images of their
// packed memory layout with the numeric fields big-endian. Each routine here exchanges the bytes
// of one record type's numeric fields in place and is its own inverse, so it serves both
// directions: a reader reads and converts once; a writer converts, writes and converts back.
// Fields that hold run-time pointers are cleared by every conversion, in memory too.
//
// Every routine is driven by a table of fields (platform/system/record_fields.h); a record
// handed in shorter than its layout is converted only as far as it reaches.
//
// Marker records (model/markers/marker_record.h), universal-handle payloads
// (model/objects/universal_convert.h) and the preference record
// (model/settings/prefers_convert.h) have their converters with their owners.
#pragma once

#include <cstddef>

#include "files/program_records.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/quickdraw_types.h"

// The configuration table (4,296 bytes). Bytes 2,170 to 2,731 are stored as they lie; the 16-bit
// word at 2,732 receives the revision counter of 2,730 in big-endian order.
void myConfigConvertToHost(void* table);
void TPrintConvertToHost(TPrint* record);
void GlobalViewConvertToHost(GlobalView* record);
// An object record of the given record version (1 to 4); the fields from +220 are converted only
// from version 4 on. Handles are not touched.
void OBJConvertToHost(OBJ* record, short version);
// The 108-byte object record of version-1 files.
void OLDOBJConvertToHost(void* record);
// The object's 100-byte information record; nothing when the object has no data handle or its
// data handle is not an information record.
void DataHandleConvertToHost(OBJ** obj);
// The 32-byte universal-handle header; the next-attachment link stays as it lies.
void UniObjConvertToHost(UniObj* header);
// Video user settings (22 bytes) and frame colours (32 bytes) of the preference record.
void VDUserParaConvertToHost(void* record);
void MyFrameColorConvertToHost(void* record);
// The picture size word of a picture; a null handle is accepted.
void SWAP_PicFile(PicHandle picture);
// A polygon: size word, bounds and `count` points; with count 0 the count comes from the
// converted size word, or from the handle's size when the two disagree.
void SWAP_PolyFile(PolyHandle polygon, long count);
// Turns the stored form of a mask region into a region when `build` is set; the stored handle is
// freed and replaced. Stored bytes that are no region leave a null handle behind (the object
// then has no mask), never a handle that region code would misread.
void SWAP_RgnFile(RgnHandle* region, Boolean build);

namespace q7n::files {

constexpr std::size_t kOldObjSize = 108;
constexpr std::size_t kObjSizeV2 = 218;

// The same conversions on raw bytes of a given size (readers of damaged or short records).
void convertObjBytes(void* record, std::size_t size, short version);
void convertOldObjBytes(void* record, std::size_t size);
// A stored record of `size` bytes copied into `record` and converted as it goes (version 1: the
// old record's conversion); `stored` is either `record` itself (converted in place) or apart
// from it.
void copyObjBytes(void* record, const void* stored, std::size_t size, short version);
void convertInfoBytes(void* record, std::size_t size);
void convertMyConfigBytes(void* table, std::size_t size);
// The stored head of a picture's bytes (SWAP_PicFile on bytes the caller holds): its size word
// when there are two bytes.
void convertPicHeadBytes(void* picture, std::size_t size);

} // namespace q7n::files
