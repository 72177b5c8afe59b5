// The Gerber part-image reader: part images and pads of a "GBT1" file made into objects.
//
// The file is big-endian: a 40-byte header, then per record a 53-byte header followed directly by
// its one-bit image (most significant bit first, rows from the top, a set bit is copper). Every
// record header and image is checked against the bytes held before anything is made: a record or
// image running past the end, a count larger than the data or an image size that cannot be held
// is "data abnormal" and nothing is created.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

#pragma pack(push, 2)
struct MyGarberHead {
    UInt32 magic;    // +0 "GBT1"
    SInt32 version;  // +4 from kGarberKeyedVersion on, each record carries a part-type key
    SInt32 count;    // +8 number of records
    SInt32 spare[7]; // +12 not read
};
#pragma pack(pop)
// The record header is 53 bytes on file and in memory: byte packing keeps the refused flag last.
#pragma pack(push, 1)
struct MyGarberHeadOne {
    UInt32 magic;          // +0 "b***"
    SInt32 width;          // +4 image width, pixels
    SInt32 height;         // +8 image height, pixels
    SInt32 x1, y1, x2, y2; // +12 part box on the board, micrometres
    SInt32 resolution;     // +28 micrometres per pixel times ten; 25 means 25 micrometres
    SInt32 rowBytes;       // +32 bytes per image row
    SInt32 key;            // +36 part-type key
    SInt32 spare[3];       // +40 not read
    UInt8 refused;         // +52 0 in the file; set in memory for a refused record
};
#pragma pack(pop)

constexpr std::size_t kGarberHeadSize = 40;
constexpr std::size_t kGarberHeadOneSize = 53;
static_assert(sizeof(MyGarberHead) == kGarberHeadSize && sizeof(MyGarberHeadOne) == kGarberHeadOneSize);
static_assert(offsetof(MyGarberHeadOne, resolution) == 28 && offsetof(MyGarberHeadOne, key) == 36 &&
              offsetof(MyGarberHeadOne, refused) == 52);

constexpr SInt32 kGarberKeyedVersion = 0x00010100;

// The NC position edit window's state that the reader reads after the window closed; the window
// (in the NC teaching) is their one writer. gGarberAllZoom: the Gerber form's "all zoom" option
// (non-zero: every created object becomes a zoom object when the digital zoom is available).
// gNCPosEdit_Win_form2: 0 until a Gerber-form window is switched to flipping and turning; then the
// chosen Gerber form, and after each later flip or turn its kind: 1 horizontal flip, 2 vertical
// flip, 3 turn. gNCPosEdit_Win_roll: the sum of the turns made, degrees. gNCPosEdit_Win_H, _V: an
// odd number of flips left to right / top to bottom was made.
extern SInt32 gGarberAllZoom;
extern SInt32 gNCPosEdit_Win_form2;
extern SInt32 gNCPosEdit_Win_roll;
extern UInt8 gNCPosEdit_Win_H;
extern UInt8 gNCPosEdit_Win_V;

// Swap the ten 32-bit values of the header, the thirteen of a record header, between file and
// host order (self-inverse).
void MyGarberHead_ConvertToHost(MyGarberHead* head);
void MyGarberHeadOne_ConvertToHost(MyGarberHeadOne* head);

// Real position of the object's centre: its cell plus the distance from the centre of its frame
// to the centre of the live view, in stage units (the zoomed conversion for zoom objects).
LongPoint GetRealObjectCenter(OBJ** obj);
// Stores GetRealObjectCenter in the real-centre pair of every object of the current side; the
// number of objects.
int SetRealObjectCenter();

namespace q7n::boardview {

// Reads the file held in data: the number of records, 0 when data is null or is no Gerber file
// (data then stays with the caller), -1 after a refusal, a cancelled edit or a failed allocation;
// in every case but the first, data is disposed.
int ReadMyGarberFile(Handle data, Boolean flag);

} // namespace q7n::boardview
