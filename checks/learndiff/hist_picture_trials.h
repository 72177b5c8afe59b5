// The histogram editor's trials of its working frame list on the pictures of its picture list: one
// picture (the selected one, at every selection change) or all of them as a run, plain or stepped,
// with each result marked on its picture and the run's verdict on the stamp's line of the sample
// pool; and the loading and emptying of the list.
//
// Guarantees:
//  - A trial updates a picture's percentage, its pass (1) or fail (0) flag and its colour; a mark
//    given when the entry was made (flag 2 and above: averaged image, NG sample, object picture)
//    keeps its flag and colour, and only its percentage follows the trial.
//  - After a run, failed pictures come first (the ordering is stable), the first picture is
//    selected and tried again so that the view and the frame list show its result, and the
//    stamp's line in the pool turns red when any picture failed, blue otherwise. A picture that was
//    never tried (a stepped run stopped half-way) is no failure: it goes after the known flags and
//    never makes the stamp red.
//  - Every selection a run makes tries its picture, also when the row was selected already.
//  - Loading a folder keeps only entries whose extension is exactly "jpg"; each picture is
//    halved in both directions and registered under the name of its position in the walk, a
//    later registration replacing an earlier one of the same name.
//
// No window here: the picture list widget fills HistPictureHooks (redraws, the shown selection,
// the step timer). Main thread only; the step timer runs on the main loop.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "checks/learndiff/hist_editor.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"

namespace q7n::learndiff {

// The interval of a stepped run's timer.
inline constexpr int kPictStepMillis = 50;
// The window's tool tags that reach the picture list: load a folder, run or stop the trial.
inline constexpr int kToolLoadPictures = -1;
inline constexpr int kToolRunPictures = -2;
// The one extension a folder's picture is loaded with, in this case only.
inline constexpr std::string_view kLoadPictureExtension = "jpg";

// What the editor window does for the trials; every slot may stay empty (headless).
struct HistPictureHooks {
    std::function<void()> redrawGraph;       // the level graph
    std::function<void()> redrawView;        // the drawing view
    std::function<void()> reloadList;        // the list's entries changed (order, content)
    std::function<void(long)> entryChanged;  // one entry's result changed
    std::function<void(long)> showSelection; // the list's selected row was set by the editor
    std::function<void(bool)> setStepTimer;  // start (true) or stop the repeating step timer
};
HistPictureHooks& histPictureHooks();

// ---- One picture ----

// The first selected picture entry, or null; its picture, or none.
HistPictEntry* selectedPicArray();
NSImagePtr selectedPicImage();
// Tries the working frame list on the entry's picture (it becomes the main image) and marks the
// entry. Nothing without an entry.
void imageDeCheck(HistPictEntry* entry);
// Tries the selected picture, counts the selected frame's level table on it and redraws; false
// (nothing done) while the list is being filled or with no selected picture.
Boolean picChange();
// The list's selection moved to row n (or none): the picture table's reaction, which tries the
// picture except while a frame list is being loaded. The list widget is told of the new row.
void selectPicture(long n);

// ---- Runs ----

// What checkByPiclist did.
enum class PictRun { Ran, SteppingStarted, SteppingStopped };
// With a stepped run under way stops it; otherwise runs over every picture, stepped (one picture
// per timer step) with the Option key, at once without it.
PictRun checkByPiclist(bool option);
// Whether a stepped run is under way.
bool isPictureStepping();
// One timer step of a stepped run: the next picture, or the end of the run; true while it goes on.
bool IdleTimer();
// The end of a run: failed pictures first, the first one selected, the stamp's colour set.
void sequenceEnd();

// ---- Loading and emptying ----

// Replaces the list by the "jpg" pictures of the folder and its subfolders, each halved and
// registered under "%d" of its 1-based position among all entries of the walk (folders and other
// files counted too, names in sorted order, a folder's entries right after it). Answers how many
// were loaded; an unreadable folder gives an empty list.
long loadImage(const std::filesystem::path& folder);
// The image registered under a name by loading, or none.
NSImagePtr histNamedImage(const std::string& name);
// The name an image was registered under, or empty.
std::string histNameOfImage(const NSImage* image);
// Empties the editor: both level tables, every frame, every picture, the view's images; redraws.
void newer();

} // namespace q7n::learndiff
