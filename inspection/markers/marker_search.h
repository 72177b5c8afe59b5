// The fiducial marker record's defaults and load rules, the per-side marker pairs, and the search
// that binarises a marker's window at a self-adjusting level, finds its centre and checks its
// size. Result codes are message numbers of the marker messages: 0 success, 1 the stage did not
// reach the marker or the grab failed, 9 too large, 10 too small, 11 not found, 28 size not
// taught or window off the view, 49 shape mismatch.
#pragma once

#include <cstring>

#include "model/markers/marker_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::markers {

// A field of a marker record by its offset (see model/markers/marker_record.h).
template <class T> T field(const MarkerRec& m, std::size_t offset) {
    T v{};
    std::memcpy(&v, reinterpret_cast<const char*>(&m) + offset, sizeof v);
    return v;
}
template <class T> void setField(MarkerRec& m, std::size_t offset, T value) {
    std::memcpy(reinterpret_cast<char*>(&m) + offset, &value, sizeof value);
}

enum MarkerCode : short {
    kMarkerOK = 0,
    kMarkerMoveFailed = 1,
    kMarkerTooLarge = 9,
    kMarkerTooSmall = 10,
    kMarkerNotFound = 11,
    kMarkerNotTaught = 28,
    kMarkerShapeMismatch = 49,
};

constexpr UInt32 kMarkerDefaultFlags = 0x20000011;
constexpr UInt32 kMarkerFlagSizeCheck = 0x01;
constexpr UInt32 kMarkerFlagShapeCheck = 0x02;
constexpr UInt32 kMarkerFlagCountTolerance = 0x04;
constexpr UInt32 kMarkerFlagVirtualCentre = 0x08;
constexpr UInt32 kMarkerFlagLevelSearch = 0x10;
constexpr UInt32 kMarkerFlagSideLamp = 0x20;

// The window of retry pass `pass` (0 first) at position `position` (0 to 8): the window shifted by
// a quarter of its size times 2^pass in the directions (0,0), (0,-1), (1,-1), (1,0), (1,1), (0,1),
// (-1,1), (-1,0), (-1,-1).
Rect retryWindow(const Rect& window, int pass, int position);

// The side lamp a marker search switched on goes off again. On the RGB board with the second DOAL
// unit the lamp belongs to the lighting's own sequence: only its fixed-frame mode ends there.
void sideLampOffAfterSearch();

} // namespace q7n::markers

// The two records of the current side in the marker table.
extern MarkerRec* mkp;

// The defaults of a record; the search window and the nominal size keep their contents.
void iniMarker(MarkerRec* record);
// After a record was read from a file and converted: no filter object, and a stored colour of -1
// means a bright marker (0x7FFF).
void markerAfterLoad(MarkerRec* record);
// Makes the side's pair current.
void switchMarker(long side);

// 0 without the size check; else 9 too large, 10 too small, 0 within the limits of the record.
short markerSize(const MarkerRec* record, const Rect* found);
// Shows the message of a size code.
void markerSizeErrorOut(short code);
// With the virtual-centre flag each axis with a virtual centre v is snapped to half-pixel steps
// from v (the oval's tenths included); the oval tenths are cleared. 1 when it applied.
short aidVirtualCenter(const MarkerRec* record, Point* centre);
// Refreshes the live view until the marker settle time has passed or the operator breaks; the
// number of refreshes (at least 1).
long waittingForMarker();

// One search of the window of world at a self-adjusting level; on success the window becomes the
// found marker's box and the binarised picture is written into the world.
short autoBWLevel(MarkerRec* record, GWorldPtr world, Rect* window, short method, long level, short colour,
                  Point* centre);
// The search of the current picture in the record's window, with retries at shifted windows.
short markerSeek(GWorldPtr world, MarkerRec* record, Rect* found, Point* centre);
// Moves to the marker, grabs, searches and checks its size.
short getMarker(MarkerRec* record, WindowRef window, GWorldPtr world, Rect* found, Point* centre);
