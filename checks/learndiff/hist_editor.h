// The histogram editor's state kept outside its window, and the work the window hands to it:
// loading an object (or, while NG samples of its stamp are pooled, the stamp) into the shared
// controller's working frame list, feeding the picture list, and writing the frames and options
// back into the object and every other object of its stamp.
//
// Guarantees:
//  - The write-back stores every archive in the canonical (upright) orientation unless the caller
//    asks to keep the list as loaded; every loader turns it back by the object's quarter turn, so a
//    turned object shows the same frames on its part after a reload.
//  - Every object of the stamp (stamps, side B, side A and the children of walked packs) gets its
//    own copy of the archive and its own frame record, turned to its own quarter turn and fitted
//    to its own rectangle; no two objects share a block.
//  - An edited object that has vanished from the lists is reported and nothing is written.
//  - The sampling question never changes the pool unless the operator answers OK.
//
// Main thread only: one editor exists for the application.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/hist_frame_masks.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::learndiff {

// ---- Editor state kept outside the window ----

extern OBJ** gParam;                // the object (or stamp) being edited, or none
extern OBJ** gStamp;                // the stamp edited instead of the object while its samples are pooled
extern Boolean gAngleToAll;         // the write-back copies the edited object's angle to the whole stamp
extern UInt8 gHISTdeNeedDialogType; // non-zero: the next opening runs as a modal dialog
extern Boolean oneTimeLoadObjPic;   // the object's own pictures were listed once
extern GWorldPtr gNaturalWd;        // the unfiltered image of the edited object's area
extern std::string picListTargetStampName; // the stamp whose samples the picture list shows
extern Boolean nowSettingPicController;    // set while the picture list is being filled

// ---- Picture list ----

// Device RGB of an entry, alpha 1.
struct HistPictColour {
    double red = 0, green = 0, blue = 0;
    bool operator==(const HistPictColour&) const = default;
};

// One picture of the list: a plain entry holds the picture only.
struct HistPictEntry {
    NSImagePtr pict;
    bool plain = true;
    long percent = 0;
    int flag = 0;
    std::uint64_t objNum = 0;
    HistPictColour color;
};

// The colour in which the list shows an entry of a stored flag: 0 (failed) red, 1 (passed) blue,
// 2 (averaged image) green, 3 (NG sample) magenta, 4 (object picture) (0, 0.5, 0.5), else black.
HistPictColour histPictColourOf(int flag);

// Flags passed in for the list's kinds of picture.
enum HistPictFlag : int {
    kPictPoolOK = 0,   // a pooled sample of an OK object
    kPictPoolNG = 1,   // a pooled sample of an NG object
    kPictNGSample = 3, // an object picture marked as NG sample
    kPictOrdinary = 4, // an ordinary object picture
};
// The percentage that makes a plain entry.
inline constexpr long kPlainPicture = -1;

// The entry made of a picture passed with its percentage, flag and object number (the flag is
// stored and coloured by the editor's table).
HistPictEntry histPictEntry(NSImagePtr pict, long percent, int flag, std::uint64_t objNum);

// The picture list of the editor and its selection.
class HistPictList {
public:
    // Empties the list and adds each picture as a plain entry; clears the editor's histogram data.
    void setUpPictsImage(const std::vector<NSImagePtr>& pictures);
    void addPictsImage(NSImagePtr pict, long percent, int flag, std::uint64_t objNum);
    // Replaces the image of entry n; false when there is no such entry.
    bool replacePictsImage(NSImagePtr pict, long n);
    // Removes entry n (the selection cleared); false when there is no such entry.
    bool removePictsImage(long n);
    void selectPictsImage(long n);

    const std::vector<HistPictEntry>& entries() const { return entries_; }
    // The entries for the trials, which mark and reorder them.
    std::vector<HistPictEntry>& mutableEntries() { return entries_; }
    long selected() const { return selected_; }
    NSImagePtr selectedPicture() const;

private:
    std::vector<HistPictEntry> entries_;
    long selected_ = -1;
};

// ---- The editor's controls, as the write-back reads them ----

struct HistEditorControls {
    int findPixIndex = 0;   // single search margin pop-up (item index)
    int seekInIndex = 0;    // local search steps pop-up (item index)
    bool preFilter = false; // pre-filter switch
    bool contrast = false;  // contrast switch (bit 0 of the option word)
    bool sampling = false;  // the NG sampling check box
    bool extraEnabled = false;
    int edited = 0;      // change counter
    int hasTempGain = 0; // the object uses its own camera and lighting set
};

// The headless part of the shared controller: controls, pictures and the drawing view's images.
struct HistEditor {
    HistEditorControls controls;
    HistPictList pictures;
    hist::HistImageView view;
    bool dialogMode = false;    // the current opening runs modally
    bool noRGBViewMode = false; // the view shows plain pictures, not the channel preview (runs, drags)
};
HistEditor& histEditor();

// ---- Loading ----

// Shows the object's single search margin and local search steps in the pop-ups; the extra
// settings are enabled only for the selected object.
void SetObjsParam(OBJ** obj);
// Loads an object into the editor (find: move its rectangle to where its pictures match).
void HistDeEdit(OBJ** object, unsigned char find);
// Loads the stamp of that name.
void HistDeEdit(const char* stampName);
// The live world of the object's lighting kind after its own camera set (or lighting kind) is
// applied and two grabs; null without one.
GWorldPtr GetHistDeWorld(OBJ** obj, short subKind);
// That world for the object (the selected object when none) with its found offset set.
GWorldPtr SetHistDeWorld(OBJ** obj);
// Lists the edited object's own pictures once per loading.
void loadObjPics();

// ---- Pictures ----

// Captures a new picture for the object (gParam when none) and loads it into the editor again.
void TakeNewPicture(OBJ** obj);
// Picture 0 again from the unfiltered image with the editor's filter switches.
void TakeNewPicture_ForFilter();

// ---- Closing ----

// True when no question was asked; asks "Clear sampling datas ?" while samples are pooled and
// sampling is on, and on OK switches sampling off and empties the pool.
bool clearSampleDatasCheck();
// Writes the editor's frames and options back into gParam and every object of its stamp; with
// turn set the list is archived in the object's canonical orientation.
void OkDeReturn(bool turn);

} // namespace q7n::learndiff
