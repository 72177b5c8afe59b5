// Saving the program in memory to a program file (doSave, doSaveSub), automatic saving from the
// idle step (doAutoSave, doForceSave, updateSaveTime), and the small file services the rest of
// the system shares (openNewDF, getDiskFree, GetDiskSpace, the save and open panels,
// DumpHandle).
//
// A save never puts the previous good file at risk: the program goes into a new file beside it,
// is forced to disk, and only then takes the file's name in one rename. A save that fails at any
// step leaves the old file byte for byte as it was, reports the error and leaves the change
// counters (upeddata, upedconfig) and the configuration table (revision counter, save date) as
// they were before the save.
#pragma once

#include <cstdint>
#include <functional>

#include "files/program_file.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Absolute time (seconds since 1904) of the next automatic save; 0: automatic saving is off.
extern UInt32 gNextSaveTime;
// Raised while doForceSave runs.
extern Boolean gNowAutoSaving;

// Flag bit 0 of doSaveSub: the inner save of the empty program of the other side of a
// double-sided board; it skips the companion-file steps.
constexpr short kSaveInnerDoubleSide = 0x1;
// The largest picture handle taken as sound; a larger one is replaced by a gray picture.
constexpr long kBrokenPictureSize = 20 * 1024 * 1024 + 1;
// Bit 13 of the word +204: an object hidden for the moment that is hidden again after the save.
constexpr UInt16 kObjFlags204HideAfterSave = 0x2000;

// The Save and Save As command: doSaveSub with flag 0.
UInt8 doSave(WindowRef window, FSSpec* spec);
// Writes the program to the file `spec` names (asks for a name when it has none; on success
// `spec` names the written file). 1 when the file was written completely, else 0.
UInt8 doSaveSub(WindowRef window, FSSpec* spec, short flags);
// Saves the main window's program to gFs (automatic saving).
void doForceSave();
// The idle step's automatic save: saves once the save time has come and the program has a name,
// unsaved changes and nothing forbids it; otherwise re-arms the save time.
void doAutoSave();
// Sets gNextSaveTime from the auto-save interval (preference byte 2047, minutes; 0 or less: off).
void updateSaveTime();

// The save panel with the FSSpec's name as default; true with the chosen file in spec.
Boolean getSaveFileName(FSSpec* spec, void* unused, OSType fileType);
// The file selection of the window toolkit for a kind of file; true with the chosen file in spec.
Boolean getOpenFileName(FSSpec* spec, short kind);
// Prepares the file for writing: an existing file of the same program type (Q7D3 to Q7D6) is
// truncated in place, any other is deleted and created with the program's creator and the type.
// The reference number of the data fork open for writing, or 0 after reporting the error (a
// name of 32 or more characters is refused with -37).
short openNewDF(FSSpec* spec, OSType fileType);
// Free bytes of the volume that holds the open file `refNum` (or of the volume `refNum` names),
// at most 0x7FFFFFFF; -1 after reporting an error.
long getDiskFree(short refNum);
// Free bytes of the volume as a 64-bit number, with no error report (-1 when unknown).
SInt64 GetDiskSpace(short refNum);
// Writes the handle's name, size and first 32 bytes in hexadecimal to the debug log.
void DumpHandle(Handle h, const char* name);
// Frees the IC lead results (+166) of every object of sides A, B and the stamps.
void clearAllICLegResultHandle();
// Rebuilds the object's mask region from its painted pixels; its byte size (0 without mask).
long remakeMaskHandle(OBJ** obj);

namespace q7n::files {

// The name length the program file system allows (a name of this length or longer is refused).
constexpr std::size_t kProgramNameLimit = 32;

// Write errors put in by tests: while the object lives, every write of a save is offered to the
// fault before it reaches the file, and a result other than noErr fails the write with that code.
// The fault before it comes back when the object goes.
class ScopedSaveWriteFault {
public:
    using Fault = std::function<OSErr(std::uint64_t position, std::size_t count)>;
    explicit ScopedSaveWriteFault(Fault fault = nullptr);
    ~ScopedSaveWriteFault();
    ScopedSaveWriteFault(const ScopedSaveWriteFault&) = delete;
    ScopedSaveWriteFault& operator=(const ScopedSaveWriteFault&) = delete;
    void set(Fault fault);

private:
    Fault before_;
};

} // namespace q7n::files
