// Real-position records ('vsvs' old form, 'cscs' new form) and cell-image sets: the files, their
// readers and writers, the stage-position table and the removal of old sets.
//
// Both records are XML property lists whose root is an array of dictionaries. Loading a record
// marks the objects of the current side that it names (byte +54 = 1, the NG flag). A cell-image
// set is a folder "<program path>_cs/<yymmdd_HHMMSS>_cs_A_cs" (or "_B_cs") of field folders
// "%07ld%07ld", each holding the field's frames "_cs1" .. "_cs3" as cell-image files: a 32-byte
// header of four signed 64-bit little-endian values (width, height, row bytes, bits per pixel)
// and then the rows exactly as the world holds them.
//
// Guarantees:
//  - records are written whole or not at all (a temporary file renamed over the target, which
//    keeps the target's Finder type and creator);
//  - a missing, unreadable or damaged file never crashes a reader and never overwrites a caller's
//    buffer: a cell file whose header disagrees with its size is refused;
//  - the cell cache holds one file and reads it again only when the field or lighting changes.
// Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

struct vImage_Buffer;

// Finder codes of the files of a cell-image set.
inline constexpr OSType kCellRecordFileType = FOUR_CHAR_CODE("cscs");
inline constexpr OSType kCellImageFileType = FOUR_CHAR_CODE("Q7CS");
inline constexpr OSType kCellSetCreator = FOUR_CHAR_CODE("ttxt");
// Bytes of a cell-image file's header.
inline constexpr long kCellImageHeaderSize = 32;
// Room a field name needs with its terminating zero, whatever the field's position.
inline constexpr std::size_t kCellFieldNameBytes = 24;

// Old form: one {X, Y, NG} per object of the null-terminated list of object handles; the number
// of entries. A failed write is logged ("vsvs text write error!").
long WriteRealPosRecord(const FSSpec* file, long* objects);
// Resets every object of the current side (byte +54, NG flag, real position at +220/+224), then
// marks every object whose real position a record names; the number of records, 0 when the file
// cannot be read (the objects stay reset).
long ReadRealPosRecord(const FSSpec* file);
// New form of the current side into the loaded cell-image folder, the objects chosen by
// kPrefMapFlags; 0.
long WriteRealPosRecordForVR();
// Loads a new-form record (its folder becomes the cell-image folder) and marks the objects it
// names: by identifier, else by real position, else by symbol. The number of records; 0 for a
// missing file, a folder or an unreadable file (the objects are left untouched).
long ReadRealPosRecordForVR(const FSSpec* file);
// Without a cell-image folder: the new set's folder for side A or B (none for other sides).
void getCellImagePathForVR();
// The frames of the field into a new field folder of the set (an existing one is left alone).
void writeCellImageForVR(LongPoint field);
// The cell-image file of a world; 0.
int writeCellImage(GWorldPtr world, const char* path);
// An empty file at path with that Finder type and creator; 0.
int setFileAttribute(const std::string& path, OSType type, OSType creator);
// The stored frame of a field ("_cs1" type 0, "_cs2" type 1, "_cs3" type 2) into b: true when it
// was copied unchanged; a frame of the same size in the other depth is converted (false).
bool vImageFromCellImageFile(vImage_Buffer* b, int depth, const char* name, int type);
// The field name ("%07d%07d" of the field's board position) of a reached stage position; out
// holds kCellFieldNameBytes.
bool getCellImageFileName(char* out, long realX, long realY);
// While a cell-image record is loaded: the reached position and its field, once per position.
void addPostionCorrespondence(LongPoint real, LongPoint move);
// A new, empty stage-position table.
void getPostionCorrespondence();
bool isClellImageBindFileLoaded();
void clearCellImagePath();
void clearCellImagePostion();
void clearPostionCorrespondence();
void clearCellImageData();
// Keeps the `keep` newest entries of folder (".DS_" entries aside); true when the last deletion
// succeeded.
bool deleteOldFiles(const std::string& folder, int keep);
// Makes room for the next set of the current program (kPrefMapKeepCount sets in all).
bool deleteOldCellImages();
// The current program file's name; empty without one.
std::string getProjectName();
