// JPEG files: reading a JPEG file into a new image world (with a marker parser of its own that
// finds the size and colour kind first), writing a rectangle of a world as a JPEG file, and the
// whole-board writer of 16-bit worlds. The codec is the JPEG library (jpeg_library_impl.h): its
// messages are shown and a damaged file ends in an error result, never in the end of the program.
//
// Files are read and written through one 32 KiB buffer, so a board image of any size never has to
// be held whole in memory.
#pragma once

#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw.h"

// The description the header parse fills for the decoder.
struct ImageDescription {
    SInt32 idSize; // 86, the size of the record as files and pictures store it
    OSType cType;  // 'jpeg'
    SInt32 resvd1;
    short resvd2;
    short dataRefIndex;
    short version; // the JFIF version word of the APP0 segment, when there is one
    short revisionLevel;
    SInt32 vendor;
    SInt32 temporalQuality;
    SInt32 spatialQuality; // 0x200, normal quality
    short width;
    short height;
    Fixed hRes; // 16.16 dots per inch
    Fixed vRes;
    SInt32 dataSize; // the whole file's length
    short frameCount;
    Str31 name;   // "Photo - JPEG"
    short depth;  // 40 (8-bit grey) for one component, 32 for three or four
    short clutID; // -1
};
using ImageDescriptionPtr = ImageDescription*;
using ImageDescriptionHandle = ImageDescription**;

inline constexpr long kJPEGFileBufferSize = 32768;
inline constexpr OSType kJPEGFileType = FOUR_CHAR_CODE("JPEG");
inline constexpr OSType kJPEGFileCreator = FOUR_CHAR_CODE("ogle");

// What the data-loading procedure needs: the open file, the bytes of the file not yet read, and
// the buffer [start, end).
struct JPEGLoadingRecord {
    short refNum;
    long fileRemaining;
    Ptr bufferStart;
    Ptr bufferEnd;
};

// Reads the JPEG file into a new world (the caller disposes of it). 0 with the world; otherwise the
// File Manager's error, -1 for an empty file, -50 for data this reader does not take (see
// ReadJPEGHeader) or the library cannot decode, -108 for memory; no world then. Three- and
// one-component data give a 32-bit world (grey pixels for one component: the toolbox's worlds
// have no 8-bit form).
OSErr ReadJPEG(const FSSpec* spec, GWorldPtr* world);
// Parses the markers of the open file from its start up to the main image's frame header and fills
// the description; rect becomes (0, 0, height, width). The end-of-file error when the file ends
// first, -1 for an empty file, -50 for: a component count other than 1, 3 or 4, a JFIF version
// below 1.00, an unknown JFXX thumbnail code, a width or height of 0 or beyond the largest frame
// the system takes, a segment length below 2.
OSErr ReadJPEGHeader(short refNum, ImageDescriptionHandle desc, Rect* rect);
// A new world of the depth (a grey depth above 32 gives a 32-bit world) and bounds, erased to
// white; the current world stays. -50 without an out pointer.
OSErr NewJPEGWorld(GWorldPtr* world, short depth, Rect bounds);
// Refills the record's buffer for the decoder: without dataP, skips bytesNeeded bytes of the file.
// With *dataP + bytesNeeded inside the buffer, nothing. Otherwise the unread tail moves to the
// buffer's start, the file fills the rest (as far as it goes) and *dataP becomes the start.
OSErr DataLoadingProc(Ptr* dataP, long bytesNeeded, JPEGLoadingRecord* record);
// The next big-endian word, or byte, of the open file (0 past its end).
UInt16 ReadWord(short refNum);
UInt8 ReadByte(short refNum);

// Writes rect of the world (clipped to its bounds; 16- or 32-bit) as a JPEG file of type 'JPEG'
// and creator 'ogle' at the normal quality; an existing file is replaced. -108 without a world,
// -50 for another depth or an empty rect, the File Manager's error as it comes (a half-written
// file is closed with what was written).
OSErr SaveJPEG(GWorldPtr world, const Rect* rect, const FSSpec* spec);
// The flush procedure of the writers: writes count bytes of data to the file, or without data
// moves the file position forward by count.
OSErr DataUnloadProc(const void* data, long count, short refNum);
// Nothing: no outside motion-JPEG codec sits in front of the system's own JPEG path.
void removeCinemaGearComponent();
// Replaces the world's pixels by their JPEG at the normal quality, so that the picture shows the
// compression losses; a beep when that fails. Always 0.
OSErr GetQTCompressedPict(GWorldPtr world);
// Writes the whole world (16- or 32-bit, bounds at 0, 0) as a JPEG file of the creator at the
// quality. The file must not exist: any creation error (also for an existing file) is returned
// and nothing is written. 0 on success; -50 for a missing world or another depth.
OSErr SaveLargeWorld2JPEG(const FSSpec* spec, OSType creator, GWorldPtr world, short quality);
