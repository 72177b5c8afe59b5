// The application-modal open and save dialogs of the older windows (CNavFile and its two save
// dialogs with further options) and the window-modal sheet dialogs that write and read the stamp
// information text files (DoCreateSavePanel, DoOpenDocument).
//
// A CNavFile asks one question: made on the caller's stack (the FireWire camera goes into one-shot
// mode, so live video stops while a dialog may be shown), filled with names and types, asked once,
// read, destroyed (one-shot mode off again). The dialogs are Qt's own file dialogs (never the
// desktop's, so that they look alike everywhere and can be driven offscreen); the custom items of
// item lists 503, 504 and 505 sit below the file list, each control carrying its item number as
// its `tag` property.
//
// A save dialog never creates the file: the caller creates and writes it. The sheet dialogs are one
// at a time: opening one closes a previous one; each ends in its own completion.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

// What the dialogs ask of the information output and the global views (subsystems above this
// toolkit). Until the information output registers, its writer and reader are debts, and its
// settings are not kept.
struct NavFileHooks {
    static constexpr const char* kHookBag = "ui.navFile";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // Writes the stamp information text file through an open file reference; an OS error code.
    Slot<OSErr(short fileRef)> WriteProc{"WriteProc", [](short) {
                                             Q7N_NOT_YET("WriteProc");
                                             return OSErr(unimpErr);
                                         }};
    // Reads a stamp information text file through an open file reference.
    Slot<void(short fileRef)> ReadProc{"ReadProc", [](short) { Q7N_NOT_YET("ReadProc"); }};
    // The information output's field separation and sort (pop-up values from 1).
    Slot<void(short value)> setInfoSeparation{"setInfoSeparation", [](short) {}};
    Slot<void(short value)> setInfoSort{"setInfoSort", [](short) {}};
    // The current global view's label mask (bits 8 to 15 are offered); no view: none.
    Slot<UInt16()> labelMask{"labelMask", [] { return UInt16(0); }};
    Slot<void(UInt16 mask)> setLabelMask{"setLabelMask", [](UInt16) {}};
    // The information output's address setting, 0 or 1.
    Slot<short()> addressSetting{"addressSetting", [] { return short(0); }};
    Slot<void(short value)> setAddressSetting{"setAddressSetting", [](short) {}};
    // The position output's format (pop-up value from 1).
    Slot<void(short value)> setOutputFormat{"setOutputFormat", [](short) {}};
};

// The item lists of the custom areas and the type list number that also offers 'cscs'.
inline constexpr short kNavFormatItems = 503;
inline constexpr short kNavInfoItems = 504;
inline constexpr short kNavPosItems = 505;
inline constexpr short kNavVirtualScreenTypes = 302;

// Event choices of the save dialog.
inline constexpr short kNavEventPlain = 0;
inline constexpr short kNavEventFormat = 2;

// The name with the extension of the format pop-up's value: cut at its first '.', then ".pct" (1),
// ".bmp" (2) or ".jpg" (3); an empty name or another value stays as it is.
std::string navNameForFormat(std::string_view name, long format);

// The Finder types of the 'open' resource (resources/open/<n>.json, a list of four-character
// texts); for number 302 'cscs' is added. Empty for 0 or a list that does not exist.
std::vector<OSType> navOpenTypes(short listNumber);

class CNavFile {
public:
    CNavFile();
    virtual ~CNavFile();
    CNavFile(const CNavFile&) = delete;
    CNavFile& operator=(const CNavFile&) = delete;

    // The open dialog restricted to the types of 'open' list `listNumber` (0: all types); noErr
    // with a file chosen, userCanceledErr when cancelled.
    virtual OSErr navGetOpenFileName(short listNumber);
    virtual OSErr navOpenFile(short listNumber);
    virtual OSErr oldWayOpenFile(short listNumber);
    // The save dialog; 1 when a file was chosen, else 0.
    virtual short navGetSaveFileName();
    virtual short navSaveFile();
    virtual short oldWayNavSaveFile();

    UInt8 fChosen = 0;
    OSType fFileType = 0;
    FSSpec fFile{};
    FSSpec fFileAgain{};
    Str255 fClientName{};
    Str255 fMessage{};
    Str255 fProposedName{};
    OSType fSaveType = 0;
    OSType fSaveCreator = 0;
    SInt32 fFormatChoice = 0;
    SInt16 fEventChoice = 0;
};

// The information output's save dialog: item list 504.
class CNavFileInfoSave : public CNavFile {
public:
    ~CNavFileInfoSave() override;
    short navSaveFile() override;

    UInt8 fInfoChosen = 0;
    FSSpec fInfoFile{};
    FSSpec fInfoFileAgain{};
    Str255 fInfoProposedName{};
};

// The position output's save dialog: item list 505.
class CNavFilePosSave : public CNavFile {
public:
    ~CNavFilePosSave() override;
    short navSaveFile() override;

    UInt8 fPosChosen = 0;
    FSSpec fPosFile{};
    FSSpec fPosFileAgain{};
    Str255 fPosProposedName{};
};

// A window-modal save dialog on `parent` for a 'TEXT' file of 'ttxt' proposing the window's title;
// the file is written by the information output's writer (WriteProc) when the user saves. The
// writer argument is not used.
void DoCreateSavePanel(WindowRef parent, void* writer);
// A window-modal open dialog on `parent` for 'TEXT' files; each chosen 'PICT' or 'TEXT' file is
// read by the information output's reader (ReadProc). 0, or the error of opening the dialog.
OSStatus DoOpenDocument(WindowRef parent);
// Writes the stamp information into the existing file through WriteProc; 0, or the error of
// opening or positioning the file or of the writer, each shown as a disk error.
OSErr WriteNewFile(const FSSpec* file);
// The sheet dialog open now (a QFileDialog), null when none: tests answer it.
void* currentNavigationDialog();

// The application's save panel for a proposed name: CNavFile's save dialog. Registered behind the
// platform's PutFile by the toolkit's start-up.
std::optional<std::filesystem::path> navChooseDestination(const std::string& proposedName);

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::NavFileHooks>;
