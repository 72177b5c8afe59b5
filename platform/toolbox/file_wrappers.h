// The x wrappers of the File Manager: the seam through which the older code reaches files.
//
// Each forwards to the call of the same name without the x (file_manager.h), except four:
// xFSRead and xFSWrite read and write at the file's mark through the fork calls (a short read
// at the end of the file gives eofErr with the shorter count), xGetEOF stores the low 32 bits of
// the fork's 64-bit size, and xSetFPos zero-extends its 32-bit offset, so that only forward
// offsets exist (a "negative" offset lands far past the end: eofErr, mark at the end).
#pragma once

#include "platform/toolbox/file_manager.h"

OSErr xFSClose(short refNum);
OSErr xFSMakeFSSpec(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
OSErr xFSpCreate(const FSSpec* spec, OSType creator, OSType fileType, short scriptTag);
OSErr xFSpDelete(const FSSpec* spec);
OSErr xFSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
OSErr xFSpOpenDF(const FSSpec* spec, SInt8 permission, short* refNum);
OSErr xFSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);
OSErr xFSpRename(const FSSpec* spec, ConstStr255Param newName);
OSErr xSetEOF(short refNum, long logEOF);
OSErr xGetVRefNum(short fileRefNum, short* vRefNum);
OSErr xPBGetCatInfoAsync(CInfoPBPtr paramBlock);
OSErr xPBHMoveRenameSync(HParmBlkPtr paramBlock);
OSErr xPBXGetVolInfoSync(XVolumeParamPtr paramBlock);
OSErr xDirCreate(short vRefNum, SInt32 parentDirID, ConstStr255Param directoryName, SInt32* createdDirID);
OSErr xHDelete(short vRefNum, SInt32 dirID, ConstStr255Param fileName);
OSErr xHGetFInfo(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FInfo* fndrInfo);
OSErr xHGetVol(StringPtr volName, short* vRefNum, SInt32* dirID);
OSErr xHSetVol(ConstStr63Param volName, short vRefNum, SInt32 dirID);
OSErr xIsAliasFile(const FSSpec* fileFSSpec, Boolean* aliasFileFlag, Boolean* folderFlag);
OSErr xResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged);
OSErr xResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                        Boolean* wasAliased);

OSErr xFSRead(short refNum, long* count, void* buffPtr);
OSErr xFSWrite(short refNum, long* count, const void* buffPtr);
OSErr xGetEOF(short refNum, long* logEOF);
OSErr xSetFPos(short refNum, short posMode, long posOff);

// The FSSpec of a path (UTF-8; a relative path counts from the working directory):
// 0 when its folder exists, whether or not the file itself does, so that a file still to be made
// can be named; -1 otherwise, after a beep and one console line ("FSPathMakeRef:Error!(%d)" when the
// folder cannot be reached, "FSGetCatalogInfo:Error!(%d)" when it is not a folder,
// "FSMakeFSSpec:Error(%d)" when the name cannot make an FSSpec). spec is not valid after -1.
short stringToFSSpec(const char* path, FSSpec* spec);
