// The stamp candidates window's decisions that need no window: which list gets the first focus,
// whether a pack-folder name is acceptable, how the list panes share the window's height, how the
// debug area grows the window, and the window's result codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace q7n::teach {

// Results of the candidates window (and of the source that served it). A code above 100 says that
// the with-pack box was off in NC mode; the rest of it is the code itself.
enum : long {
    kCandidacyNothing = 0,   // cancelled or nothing done
    kCandidacyDone = 1,      // a stamp was placed, chosen or made for the object
    kCandidacyNewType = 2,   // the object became a new type: its parameter editor opens next
    kCandidacyMakeStamp = 4, // NC mode: set up from a template; the caller still makes the stamp
    kCandidacyWithoutPack = 100,
};

// Modal codes of the window's run.
enum : long { kCandidacyModalCancel = 0, kCandidacyModalOK = 1 };

// The NC mode's pack-folder name: its longest form is one character shorter than this.
inline constexpr int kPackFolderNameChars = 32;

// The lists of the window that can hold the focus.
enum class CandidacyFocus { none, stampView, dbStampView, newTableView, typeSelectButton };

// The initial focus: the remembered list (a stamp list without candidates or a template list
// without templates falls back to the type pop-up), else the first list with entries in the order
// stamps, database, templates, else the type pop-up.
CandidacyFocus arrangeFirstResponder(CandidacyFocus last, bool hasStamps, bool hasDBStamps,
                                     bool hasTemplates);

// The validation of a pack-folder name as it is typed: valid, or not, with the message shown
// (empty for the faults that need none: an empty name, a separator at either end or twice in a
// row, spaces only). The messages are localised.
struct PackFolderNameCheck {
    bool valid = false;
    std::string errorMessage;
};
PackFolderNameCheck checkPackFolderName(std::string_view nameUtf8, char separator);

// The heights of the panes when the window opens: each gets floor(height / (panes + 1)) when its
// list has entries and its minimum otherwise; the last pane takes what is left (never below its
// minimum).
std::vector<float> openingPaneHeights(float splitHeight, const std::vector<bool>& hasEntries,
                                      const std::vector<float>& minimumHeights, float dividerThickness);

// The panes' heights after the split view's height changed from oldHeight to newHeight: the change
// is shared among the panes above their minimum (per pane floor(change / count), rounded up when
// growing); walking from the top each takes its share, never drops below its minimum (the
// shortfall goes on to the following panes) and never reaches below the split view's bottom.
std::vector<float> resizePaneHeights(const std::vector<float>& heights,
                                     const std::vector<float>& minimumHeights, float oldHeight,
                                     float newHeight, float dividerThickness);

// The window frame with the debug area shown (on) or hidden: the height grows (shrinks) by the
// area's height and the top moves up (down) by half of it, so the window grows about its middle.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int minimumHeight = 0;
};
inline constexpr int kCandidacyDebugAreaHeight = 180;
WindowFrame debugAreaFrame(WindowFrame frame, bool on);

} // namespace q7n::teach
