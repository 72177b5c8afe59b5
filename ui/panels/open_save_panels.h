// The open and save panels on Qt's own file dialog (never the desktop's, so that they look alike
// everywhere and can be answered offscreen): a plain open panel with a type filter chosen by a
// code, a save panel with one extension and the 31-byte name limit, the open panel for programs
// and stamp libraries with its "Convert" box, the lens choice of that conversion, and the save
// panel of information files with its output options.
//
// Every call makes its panel anew and destroys it before it returns; the caller gets only a path,
// an FSSpec or values. While a plain open or save panel or the information-file panel
// is open the camera is in one-shot mode, so that live grabbing does not run behind it. The rules
// (filters, limits, lens and option tables) are ui/open_panels.h.
#pragma once

#include <QDialog>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"

class QComboBox;
class QFileDialog;

namespace q7n::ui {

class LoadFileDialog {
public:
    // Runs the open panel: one existing file, aliases resolved; true with selectedURL after OK.
    bool OpenPanel();
    // The type filter: folders, and the files of the allowed types and extensions (every file
    // without a list).
    bool shouldEnableURL(const std::filesystem::path& entry) const;

    std::optional<std::vector<OSType>> allowedHFSFileType; // nothing: no filter
    std::string extension;                                 // only files of this extension, empty for any
    std::vector<std::string> extensions;                   // only files of these extensions, as written
    std::optional<std::filesystem::path> selectedURL;
    std::string title;
    std::string prompt;
    std::string message;
};

class SaveFileDialog {
public:
    // Runs the save panel; true with selectedURL after OK.
    bool OpenPanel();
    // The name limit: a refused name shows its alert as a sheet on the panel, which stays open.
    bool validateURL(QFileDialog* panel, const std::filesystem::path& url) const;

    std::optional<std::filesystem::path> selectedURL;
    std::string title;
    std::string prompt;
    std::string message;
    std::string extension; // the one allowed extension, empty for any
    std::string initialName;
    bool enableLimit31 = false;
};

// The open panel with the type list of the code (0: no filter, 299 to 303); true with the chosen
// file in `out` after OK, else `out` is empty. A code without a list gives false at once.
Boolean DoLoadFileDialogVuzo(std::optional<std::filesystem::path>* out, short code);
// The save panel (each text may be null); true with the chosen file in `out` after OK.
Boolean DoSaveFileDialogVuzo(const char* extension, const char* initialName, Boolean limit31,
                             const char* title, const char* message,
                             std::optional<std::filesystem::path>* out);

// The open panel for programs and stamp libraries: the types of the 'open' resource (0: every
// file; Option and Command held while it opens: every file too), with the "Convert" box when
// conversion is offered. True with the chosen file (an alias resolved) in `out`; `convert`, when
// given, is 1 exactly when the box was on.
Boolean selectStampFile(FSSpec& out, Boolean offerConversion, unsigned char* convert, short openResource);
Boolean selectFile(FSSpec& out, short openResource);

// The lens choice of the stamp conversion: two lists of the lenses and OK (tag 1) and Cancel
// (tag 2).
class SelectMagnification final : public QDialog {
public:
    SelectMagnification();
    // Runs modal; true for OK.
    bool runModal();
    void actionFromUI(int tag);

    int beforeLens = 0;
    int afterLens = 0;
    QComboBox* beforeList = nullptr; // object name "beforeLens"
    QComboBox* afterList = nullptr;  // object name "afterLens"
};

// The lens choice preset from the before value (the after list on 18.75 µm); after OK both
// values are the chosen lenses (micrometres per pixel); Cancel leaves them.
Boolean selectMagnification(double& before, double& after);

// The information-file save panel ("IFO") with the output options of the accessory; the options
// are written back whatever the outcome; true with the chosen file in `out` after OK.
Boolean getSaveFileInfoDataNameVuzo(int* options, short* separator, short* sorting, short* numbering,
                                    const char* initialName, std::optional<std::filesystem::path>* out);

// Fills the program files' panel hooks (the open panel, the stamp chooser, the lens choice and the
// stamp rescaling) with these panels; unregistering gives those slots their defaults back.
void registerOpenSavePanels();
void unregisterOpenSavePanels();

} // namespace q7n::ui
