// The sample pool of the histogram editor: the list of stamps and their samples in memory, each
// sample's picture on disk, and the actions of the pool list and the picture menu.
//
// Invariants: every listed sample's number is unique within its stamp; "stampCount" equals the
// number of samples listed; the selection holds only lines that exist, ascending.
#include "checks/learndiff/hist_sample_pool.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_picture_trials.h"
#include "imaging/formats/bitmap_worlds.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {

namespace {

namespace fs = std::filesystem;

// Both get_image_path and clear_image_path go through this mapping, so files are written to and
// removed from the same place.
fs::path poolFolder() {
    return folders::mapPath(kHistPoolFolder);
}

// Null when the file is gone, is no regular file or cannot be read as a picture. The error_code
// form keeps a file system error from throwing, so callers have one failure to handle.
NSImagePtr loadSample(const HistPoolSample& s) {
    std::error_code ec;
    if (!fs::is_regular_file(s.image, ec)) return nullptr;
    return NSImage::imageWithContentsOfFile(s.image);
}

// Writes rect of the world as the sample's TIFF file; false (with the reason in the log) when no
// picture could be made or written.
bool writeSample(GWorldPtr world, Rect rect, const fs::path& file) {
    NSImagePtr image = GWorld2NSImage(world, rect);
    // A missing image becomes an empty optional here, so both failures, no picture and no TIFF
    // data, end in the one log line below.
    std::optional<std::vector<std::uint8_t>> tiff = image ? image->TIFFRepresentation() : std::nullopt;
    std::string error;
    if (!tiff || !cocoa::writeFileReplacing(file, *tiff, &error)) {
        DebugPrintf("sample pool: cannot write %s %s\n", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

// A borrowed view of a world's pixels: base points into the world's own memory, so it must not be
// used after DisposeGWorld. A null base means there are no pixels to read.
struct WorldPixels {
    const UInt8* base = nullptr;
    long rowBytes = 0;
    long width = 0;
    long height = 0;
    int depth = 0;
};

WorldPixels pixelsOf(GWorldPtr world) {
    WorldPixels p;
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm) return p;
    Rect b{};
    GetPortBounds(world, &b);
    p.base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    // Rows may be padded beyond width × 4 bytes, so a row's address has to be taken from rowBytes
    // and not worked out from the width.
    p.rowBytes = long(GetPixRowBytes(pm));
    p.width = b.right - b.left;
    p.height = b.bottom - b.top;
    p.depth = GetPixDepth(pm);
    return p;
}

// The average of the pictures (32-bit worlds, as pictures load) as a new 32-bit world of the first
// picture's bounds; each picture adds into the accumulators at row × its own width + column. Null
// when a picture is missing.
GWorldPtr averageOf(const std::vector<GWorldPtr>& worlds) {
    // Without this check, worlds.front() below would read from an empty vector and the division
    // would be by zero.
    if (worlds.empty()) return nullptr;
    // The first pass checks every picture before anything is allocated and finds the largest area.
    // Pictures of 4 × 3 and 5 × 2 give 12 and 10, so 12 cells hold either one.
    std::size_t largest = 0;
    for (GWorldPtr w : worlds) {
        const WorldPixels p = pixelsOf(w);
        if (!p.base || p.depth != 32) return nullptr;
        largest = std::max(largest, std::size_t(p.width) * std::size_t(p.height));
    }
    // One plane of sums for each of R, G and B. A float holds whole numbers exactly up to
    // 16,777,216, so sums of bytes stay exact for up to 65,793 pictures.
    std::vector<float> acc[3];
    for (auto& a : acc) a.assign(largest, 0.0f);
    for (GWorldPtr w : worlds) {
        const WorldPixels p = pixelsOf(w);
        for (long v = 0; v < p.height; ++v) {
            const UInt8* row = p.base + v * p.rowBytes;
            for (long h = 0; h < p.width; ++h) {
                // The accumulators are packed without row padding: in a picture 10 wide, row 2,
                // column 3 lands in cell 23.
                const std::size_t at = std::size_t(v * p.width + h);
                // A, R, G, B.
                for (int c = 0; c < 3; ++c) acc[c][at] += float(row[4 * h + 1 + c]);
            }
        }
    }
    // The first picture took part in the search for the largest area, so reading its cells back
    // stays inside the accumulators.
    const WorldPixels first = pixelsOf(worlds.front());
    const Rect bounds{0, 0, SInt16(first.height), SInt16(first.width)};
    GWorldPtr out = nullptr;
    if (NewGWorld(&out, 32, &bounds, nullptr, nullptr, 0) != noErr || !out) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(out);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = long(GetPixRowBytes(pm));
    const float n = float(worlds.size());
    for (long v = 0; v < first.height; ++v) {
        UInt8* row = base + v * rowBytes;
        for (long h = 0; h < first.width; ++h) {
            const std::size_t at = std::size_t(v * first.width + h);
            // Byte 0 is alpha, which was not summed; the average is made opaque.
            row[4 * h] = 255;
            // The cast cuts the fraction off: 10, 11 and 11 sum to 32, and 32 / 3 gives 10. An
            // average of bytes cannot exceed 255, so it fits.
            for (int c = 0; c < 3; ++c) row[4 * h + 1 + c] = UInt8(acc[c][at] / n);
        }
    }
    return out;
}

// The picture list's selected entry when the pool holds samples; null otherwise.
const HistPictEntry* selectedPoolPicture() {
    if (histSamplePool().stamps().empty()) return nullptr;
    const HistPictList& list = histEditor().pictures;
    if (list.selected() < 0) return nullptr;
    // The pointer leads into the picture list's own entries, so a caller must copy what it needs
    // before it removes an entry.
    return &list.entries()[std::size_t(list.selected())];
}

} // namespace

// Built on the first call; every later call returns the same object.
HistSamplePool& histSamplePool() {
    static HistSamplePool pool;
    return pool;
}

// ---- Files ----

std::string histPoolFolderName(std::string_view stampName) {
    // With separators and dots replaced, the result is a single path component: "../x" becomes
    // "___x" and stays a direct child of the pool folder.
    std::string out(stampName);
    for (char& c : out)
        if (c == ':' || c == '/' || c == '.' || c == ',') c = '_';
    return out;
}

fs::path get_image_path(std::uint64_t objNum, std::string_view stampName) {
    const fs::path folder = poolFolder() / histPoolFolderName(stampName);
    std::error_code ec;
    // A failure to make the folder is not reported here; it shows when writeSample cannot write
    // the file and logs it.
    fs::create_directories(folder, ec);
    // The longest result is a sign, 19 digits, ".tiff" and the closing zero, 26 bytes, so 32 are
    // enough. Number 42 gives "42.tiff".
    char name[32];
    std::snprintf(name, sizeof name, "%lld.tiff", static_cast<long long>(objNum));
    return folder / name;
}

// Works on the disk only: the list in memory is not touched, and samples still listed afterwards
// no longer load. A folder that does not exist is no error.
void clear_image_path() {
    std::error_code ec;
    fs::remove_all(poolFolder(), ec);
}

// ---- The pool ----

HistPoolStamp* HistSamplePool::find(std::string_view stampName) {
    // Compares the exact stamp name, not the folder name made from it. The pointer leads into
    // stamps_ and is lost when a line is added or the list is cleared.
    auto it = std::find_if(stamps_.begin(), stamps_.end(),
                           [&](const HistPoolStamp& s) { return s.stampName == stampName; });
    return it == stamps_.end() ? nullptr : &*it;
}

// Called after the lists were altered, so that the window reads the new state. Without a window
// the slot is empty and nothing happens.
void HistSamplePool::changed() {
    if (reactions_.changed) reactions_.changed();
}

void HistSamplePool::selectStamps(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [&](std::size_t r) { return r >= stamps_.size(); });
    selection_ = std::move(rows);
    changed();
}

bool HistSamplePool::updateWorldImage(const char* stampName, GWorldPtr world, Rect rect, std::uint64_t objNum,
                                      long percent, short angle, long flag) {
    if (!stampName || !world || rect.right <= rect.left || rect.bottom <= rect.top) return false;
    HistPoolStamp* stamp = find(stampName);
    if (stamp) {
        // This test must come before the file is written: the same number in the same stamp leads
        // to the same path, and writing first would replace the picture of the sample that is
        // kept.
        const auto& list = stamp->stampImageController;
        if (std::any_of(list.begin(), list.end(),
                        [&](const HistPoolSample& s) { return s.objNum == objNum; }))
            return false;
    }
    const fs::path file = get_image_path(objNum, stampName);
    // The picture is written before the list changes, so a failed write leaves the lines, counts
    // and colours as they were.
    if (!writeSample(world, rect, file)) return false;
    const HistPoolSample sample{file, percent, objNum, angle, flag};
    if (!stamp) {
        stamps_.push_back(HistPoolStamp{stampName, 1, flag == kSampleNG ? kPoolRed : kPoolBlack, {sample}});
    } else {
        ++stamp->stampCount;
        // Only ever sets red: a later OK sample leaves the line's colour alone, so one NG sample
        // stays visible among many.
        if (flag == kSampleNG) stamp->color = kPoolRed;
        stamp->stampImageController.push_back(sample);
    }
    changed();
    return true;
}

GWorldPtr HistSamplePool::getHistDeAnalyzeImages(const char* stampName, long n, long* percent, long* flag,
                                                 std::uint64_t* objNum) {
    if (!stampName) return nullptr;
    HistPoolStamp* stamp = find(stampName);
    if (!stamp) return nullptr;
    // Happens before the range check, so asking for sample 0 selects the line even when the stamp
    // has no samples left.
    if (n == 0) selectStamps({std::size_t(stamp - stamps_.data())});
    if (n < 0 || std::size_t(n) >= stamp->stampImageController.size()) return nullptr;
    const HistPoolSample& s = stamp->stampImageController[std::size_t(n)];
    NSImagePtr image = loadSample(s);
    GWorldPtr world = image ? NSImage2GWorld(image.get()) : nullptr;
    if (!world) return nullptr;
    // The outputs are written only once the picture has loaded; on a null return the caller's
    // variables keep their old values.
    if (percent) *percent = s.percent;
    if (flag) *flag = s.flag;
    if (objNum) *objNum = s.objNum;
    return world;
}

// Goes through all stamps because a number is unique only within one stamp. Number 0 therefore
// removes every stamp's average. A line stays in the list, with its colour, even when its count
// reaches 0.
void HistSamplePool::deletePoolByObjNum(std::uint64_t objNum) {
    bool any = false;
    for (HistPoolStamp& stamp : stamps_) {
        auto& list = stamp.stampImageController;
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const HistPoolSample& s) { return s.objNum == objNum; });
        if (it == list.end()) continue;
        list.erase(it);
        --stamp.stampCount;
        any = true;
    }
    if (any) changed();
}

void HistSamplePool::setStampCountColor(const char* stampName, long flag) {
    if (!stampName) return;
    if (HistPoolStamp* stamp = find(stampName)) {
        // Unlike updateWorldImage, this replaces the colour outright, so a red line can turn blue
        // after a trial run.
        stamp->color = flag == kSampleNG ? kPoolRed : kPoolBlue;
        changed();
    }
}

void HistSamplePool::clearPool() {
    stamps_.clear();
    // The selection holds line indexes, so it has to go together with the lines. The picture files
    // stay on disk.
    selection_.clear();
    changed();
    if (!gHistSampling) return;
    // The value before the increment is compared: counting from 0, the first eight clearings see 0
    // to 7 and sampling goes on; the ninth sees 8 and switches it off.
    const long before = gHistSamplingCount++;
    if (before >= kHistSamplingClears) {
        gHistSampling = 0;
        histEditor().controls.sampling = false;
        if (reactions_.samplingChanged) reactions_.samplingChanged();
    }
}

void HistSamplePool::makeAverageImage() {
    // Names first: adding a sample may move the lines.
    std::vector<std::string> names;
    for (const HistPoolStamp& s : stamps_) names.push_back(s.stampName);
    for (const std::string& name : names) {
        // Looked up afresh for each name, since the addition at the end of the previous round may
        // have moved the lines in memory.
        const HistPoolStamp* stamp = find(name);
        if (!stamp || stamp->stampImageController.size() < 2) continue;
        const auto& list = stamp->stampImageController;
        // A number 0 means the stamp already has its average. Skipping it makes a second run
        // harmless and keeps an average from being averaged again.
        if (std::any_of(list.begin(), list.end(), [](const HistPoolSample& s) { return s.objNum == 0; }))
            continue;
        std::vector<GWorldPtr> worlds;
        bool complete = true;
        for (const HistPoolSample& s : list) {
            NSImagePtr image = loadSample(s);
            GWorldPtr w = image ? NSImage2GWorld(image.get()) : nullptr;
            if (!w) {
                complete = false;
                break;
            }
            worlds.push_back(w);
        }
        GWorldPtr average = complete ? averageOf(worlds) : nullptr;
        // Also frees the pictures loaded before one failed, as these worlds belong to this
        // function whatever the outcome.
        for (GWorldPtr w : worlds) DisposeGWorld(w);
        if (!average) {
            DebugPrintf("sample pool: the pictures of %s could not all be read; no average\n", name.c_str());
            continue;
        }
        Rect bounds{};
        GetPortBounds(average, &bounds);
        // The average takes the same path as a sample from the check: it is written as "0.tiff",
        // then listed. Its flag is not NG, so it does not turn the line red.
        updateWorldImage(name.c_str(), average, bounds, 0, kHistAveragePercent, 0, kSampleAverage);
        DisposeGWorld(average);
    }
}

// The data is encoded again from each loaded picture, not copied from the file. A picture that
// does not load is left out, so the result can be shorter than the stamps' counts.
std::vector<std::vector<std::uint8_t>> HistSamplePool::selectedSampleData() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t row : selection_) {
        if (row >= stamps_.size() || stamps_[row].stampImageController.size() < 2) continue;
        for (const HistPoolSample& s : stamps_[row].stampImageController) {
            NSImagePtr image = loadSample(s);
            if (!image) continue;
            if (auto tiff = image->TIFFRepresentation()) out.push_back(std::move(*tiff));
        }
    }
    return out;
}

bool HistSamplePool::saveSelectedImage(const fs::path& file) const {
    std::vector<std::vector<std::uint8_t>> data = selectedSampleData();
    if (data.empty()) return false;
    // One data element per sample, in list order; stamp names, object numbers and percentages are
    // not stored.
    plist::Array array;
    for (auto& d : data) array.push_back(plist::Value(plist::Data{std::move(d)}));
    const bool ok = plist::writeFile(file, plist::Value(std::move(array)));
    DebugPrintf(ok ? "newArray saveed\n" : "newArray save error\n");
    return ok;
}

// ---- The picture menu ----

bool histPicMenuCanAddNG() {
    // AddAsNGpic hands over the list's own picture, so with either box on the filtered pixels
    // would be added in place of the original ones.
    const HistEditorControls& c = histEditor().controls;
    return !c.preFilter && !c.contrast;
}

Boolean jumpSelect() {
    const HistPictEntry* e = selectedPoolPicture();
    // A picture that is no sample (or the average, number 0) names no object: the stage stays.
    if (!e || e->plain || e->objNum == 0) return false;
    return HistJump2Obj(e->objNum, 1);
}

bool deleteFromList() {
    const HistPictEntry* e = selectedPoolPicture();
    if (!e) return false;
    // Copied now because e points into the list, and removePictsImage below takes that entry away.
    const bool sample = !e->plain;
    const std::uint64_t objNum = e->objNum;
    HistPictList& list = histEditor().pictures;
    const long row = list.selected();
    list.removePictsImage(row);
    // Keeps the selection at the same row, or on the new last one: removing row 4 of five selects
    // row 3. When the list becomes empty the result is -1, which means no selection.
    list.selectPictsImage(std::min<long>(row, long(list.entries().size()) - 1));
    if (sample) histSamplePool().deletePoolByObjNum(objNum);
    HistPoolReactions& r = histSamplePool().reactions();
    if (r.picturesChanged) r.picturesChanged();
    return true;
}

Boolean AddAsNGpic() {
    const HistPictEntry* e = selectedPoolPicture();
    if (!e || e->plain || !e->pict) return false;
    // The object number leads to the stamp number, under which the picture is then added. A 0 ends
    // the attempt before a world is made.
    const short stampNo = Hist_zData(e->objNum);
    if (stampNo == 0) return false;
    GWorldPtr world = NSImage2GWorld(e->pict.get());
    if (!world) return false;
    const long added = Hist_Add_NG_Image(stampNo, world);
    DisposeGWorld(world);
    return added > 0;
}

// ---- Debug buttons ----

void debugButton(int number, bool on) {
    HistPoolReactions& r = histSamplePool().reactions();
    switch (number) {
    case kDebugSampling:
        SetHistSampling(on ? 1 : 0);
        // The editor's control is kept in step with the sampling state, as clearPool does when it
        // switches sampling off.
        histEditor().controls.sampling = on;
        break;
    case kDebugTrial:
        checkByPiclist(false);
        break;
    case kDebugAverage:
        histSamplePool().makeAverageImage();
        break;
    case kDebugReload:
        loadObjPics();
        if (r.picturesChanged) r.picturesChanged();
        break;
    default:
        break;
    }
}

// ---- Switching stamps ----

bool stampSelect(std::size_t row) {
    HistSamplePool& pool = histSamplePool();
    if (row >= pool.stamps().size()) return false;
    // A copy, because the name is still needed after steps that may alter the pool's lines.
    const std::string name = pool.stamps()[row].stampName;
    picListTargetStampName = name;
    // The archive keeps the canonical orientation, as with the editor's OK: a turned object's
    // frames written as shown would be turned once more by every later loading.
    OkDeReturn(true);
    // The chosen stamp is opened only after the write-back above; the other way round, the frames
    // being edited would be replaced before they were stored.
    HistDeEdit(name.c_str());
    checkByPiclist(false);
    // Reset last, so that the chosen stamp starts with no changes counted, whatever opening it and
    // the trial run did to the count.
    histEditor().controls.edited = 0;
    return true;
}

} // namespace q7n::learndiff
