// Real-position records ('vsvs' old form, 'cscs' new form) and cell-image sets: the files, their
// readers and writers, the stage-position table and the removal of old sets.
#pragma once

#include <string>

#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

struct vImage_Buffer;

long WriteRealPosRecord(const FSSpec* file, long* objects);
long ReadRealPosRecord(const FSSpec* file);
long WriteRealPosRecordForVR();
long ReadRealPosRecordForVR(const FSSpec* file);
void getCellImagePathForVR();
void writeCellImageForVR(LongPoint field);
int writeCellImage(GWorldPtr world, const char* path);
int setFileAttribute(const std::string& path, OSType type, OSType creator);
bool vImageFromCellImageFile(vImage_Buffer* b, int depth, const char* name, int type);
bool getCellImageFileName(char* out, long realX, long realY);
void addPostionCorrespondence(LongPoint real, LongPoint move);
void getPostionCorrespondence();
bool isClellImageBindFileLoaded();
void clearCellImagePath();
void clearCellImagePostion();
void clearPostionCorrespondence();
void clearCellImageData();
bool deleteOldFiles(const std::string& folder, int keep);
bool deleteOldCellImages();
std::string getProjectName();
