// The histogram editor's sample pool: while NG sampling is on, the check hands over a picture of
// every histogram object it judges, and the pool keeps them per stamp, each picture a TIFF file in
// a folder of its stamp under "~/Pictures/HistQ7NTemp". The pool list of the editor shows each
// stamp with its number of samples and a colour; the editor reads a stamp's samples back as
// pictures of its picture list, from which a sample can be deleted, followed to its object or
// added as an NG picture of its stamp. Samples of a stamp can be averaged or saved together.
//
// Guarantees:
//  - A stamp holds at most one sample per object number: a later sample of the same number is
//    ignored, the first one kept with its file.
//  - A sample is listed only when its picture was written; one that could not be written is left
//    out with a line in the log, so that a reader's walk over the samples (which stops at the
//    first picture it cannot read) never stops early on a sample the pool made itself.
//  - Clearing the pool while sampling is on counts the clearing; sampling lasts for eight
//    clearings and switches itself off at the ninth.
//  - Switching the edited stamp from the pool list writes the stamp being edited back in its
//    canonical orientation, as the editor's OK does.
//
// No window here: the pool list and the picture menu of the editor window call these, and fill
// the few window reactions (HistPoolReactions). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::learndiff {

// The pool's folder as the system names it (mapped through the one folder mapping).
inline constexpr std::string_view kHistPoolFolder = "~/Pictures/HistQ7NTemp";
// The name the save panel proposes for a collection of samples.
inline constexpr std::string_view kHistSavedSamplesName = "1.tfar";
// What an averaged image is added as.
inline constexpr long kHistAveragePercent = 99;
inline constexpr long kHistAverageFlag = 2;
// Clearings of the pool that sampling lasts for.
inline constexpr long kHistSamplingClears = 8;

// Sample flags.
enum HistSampleFlag : long { kSampleOK = 0, kSampleNG = 1, kSampleAverage = 2 };

// Device RGB of a stamp's line in the pool list (opaque).
struct HistPoolColour {
    double red = 0, green = 0, blue = 0;
    bool operator==(const HistPoolColour&) const = default;
};
inline constexpr HistPoolColour kPoolBlack{0, 0, 0};
inline constexpr HistPoolColour kPoolRed{1, 0, 0};
inline constexpr HistPoolColour kPoolBlue{0, 0, 1};

// One sample: its picture's file, the object's result value, its object number (unique within a
// stamp), its quarter turn in degrees (readers turn the picture back by it) and its flag.
struct HistPoolSample {
    std::filesystem::path image;
    long percent = 0;
    std::uint64_t objNum = 0;
    short angle = 0;
    long flag = kSampleOK;
};

// One line of the pool list: a stamp with its samples in arrival order.
struct HistPoolStamp {
    std::string stampName;
    long stampCount = 0;
    HistPoolColour color = kPoolBlack;
    std::vector<HistPoolSample> stampImageController;
};

// What the editor window does for the pool; every slot may stay empty (headless).
struct HistPoolReactions {
    std::function<void()> changed;         // the pool list (lines, counts, colours, selection)
    std::function<void()> samplingChanged; // the sampling check box follows IsHistSampling()
    std::function<void()> picturesChanged; // the picture list
};

class HistSamplePool {
public:
    const std::vector<HistPoolStamp>& stamps() const { return stamps_; }
    // The selected lines of the pool list, ascending.
    const std::vector<std::size_t>& selection() const { return selection_; }
    void selectStamps(std::vector<std::size_t> rows);
    HistPoolReactions& reactions() { return reactions_; }

    // Takes a sample: rect of the world becomes the picture written to the object number's file;
    // a new stamp line is red when the flag is 1, else black; an existing one turns red with an NG
    // sample and never back. False when nothing was kept (a number the stamp holds already, no
    // world, an empty rectangle, or a picture that could not be written).
    bool updateWorldImage(const char* stampName, GWorldPtr world, Rect rect, std::uint64_t objNum,
                          long percent, short angle, long flag);
    // Sample n of the stamp (a new world the caller owns) with its percentage, flag and object
    // number; none when the stamp or the sample is missing or its picture cannot be read. Reading
    // sample 0 selects the stamp's line.
    GWorldPtr getHistDeAnalyzeImages(const char* stampName, long n, long* percent, long* flag,
                                     std::uint64_t* objNum);
    // Removes the first sample with the number from every stamp (its file stays).
    void deletePoolByObjNum(std::uint64_t objNum);
    // The stamp's line after a trial run: red for flag 1, blue otherwise.
    void setStampCountColor(const char* stampName, long flag);
    // Empties the list and counts the clearing while sampling is on (see above).
    void clearPool();
    // For every stamp of at least two samples, none of number 0: the average of its pictures
    // added as a sample of number 0, percentage 99, angle 0, flag 2. A stamp whose pictures do
    // not all load is skipped with a line in the log.
    void makeAverageImage();
    // The TIFF data of every sample of the selected stamps that hold more than one, in list order.
    std::vector<std::vector<std::uint8_t>> selectedSampleData() const;
    // Writes that collection to the file as a property-list array, atomically; false when there
    // is nothing to save or the file cannot be written ("newArray saveed" / "newArray save error"
    // in the log).
    bool saveSelectedImage(const std::filesystem::path& file) const;

private:
    HistPoolStamp* find(std::string_view stampName);
    void changed();

    std::vector<HistPoolStamp> stamps_;
    std::vector<std::size_t> selection_;
    HistPoolReactions reactions_;
};

// The editor's pool (one for the application).
HistSamplePool& histSamplePool();

// The stamp's folder name: ":", "/", "." and "," each become "_".
std::string histPoolFolderName(std::string_view stampName);
// The file of a sample ("%lld.tiff" of the number in the stamp's folder); the folders are made
// when missing.
std::filesystem::path get_image_path(std::uint64_t objNum, std::string_view stampName);
// Removes the pool's folder with all its files.
void clear_image_path();

// ---- The picture menu (over the editor's picture list; each needs samples in the pool and a
// selected picture) ----

// Whether the menu's "add as NG picture" item is offered: not while the pre-filter or the
// contrast box is on (the list's pictures are then filtered).
bool histPicMenuCanAddNG();
// Moves to the object the selected picture came from; whether it was found. A picture that names
// no object (a plain picture, or the average with number 0) answers false and the stage stays.
Boolean jumpSelect();
// Removes the selected picture from the list and its sample from the pool.
bool deleteFromList();
// Adds the selected picture as an NG picture to every object of the stamp its object has;
// whether it was added.
Boolean AddAsNGpic();

// The debug buttons by number: 1 the sampling box (its state in on; the count starts again),
// 2 the trial run over the picture list, 3 averaging, 4 the edited object's own pictures added to
// the picture list.
enum HistDebugButton : int { kDebugSampling = 1, kDebugTrial = 2, kDebugAverage = 3, kDebugReload = 4 };
void debugButton(int number, bool on = false);

// Switches the editor to the stamp of a pool line: the stamp being edited is written back (in
// its canonical orientation), the chosen one opened, the trial run over its pictures (which
// colours its line) and the change count reset. False for a line that does not exist.
bool stampSelect(std::size_t row);

} // namespace q7n::learndiff
