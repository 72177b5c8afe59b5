// Trials of the working frame list on the picture list, runs over the list, and its loading.
//
// State: the stepped run's flag and the name registry of loaded pictures are this file's; the
// list, its selection and the view's images are the editor's (histEditor()), the frame list the
// shared controller's. Everything runs on the main thread.
#include "checks/learndiff/hist_picture_trials.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <system_error>
#include <vector>

#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_levels.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "platform/log/debug_log.h"

namespace q7n::learndiff {

namespace {

bool gPictStepping = false;
// Pictures loaded from a folder, by the name they were registered under.
std::map<std::string, NSImagePtr> gPictNames;

// The ordering key of a run's end: failures first; a picture never tried after every known flag.
int pictOrderKey(const HistPictEntry& e) {
    return e.plain ? INT_MAX : e.flag;
}

void orderPicturesByFlag() {
    std::vector<HistPictEntry>& list = histEditor().pictures.mutableEntries();
    std::stable_sort(list.begin(), list.end(), [](const HistPictEntry& a, const HistPictEntry& b) {
        return pictOrderKey(a) < pictOrderKey(b);
    });
    if (HistPictureHooks& h = histPictureHooks(); h.reloadList) h.reloadList();
}

void setPictStepping(bool on) {
    gPictStepping = on;
    if (HistPictureHooks& h = histPictureHooks(); h.setStepTimer) h.setStepTimer(on);
}

// The picture halved in both directions (at least one pixel each way); none when it cannot be
// drawn.
NSImagePtr halvedPicture(const NSImage& image) {
    const NSSize size = image.size();
    const long w = std::max(1L, long(size.width / 2)), h = std::max(1L, long(size.height / 2));
    if (image.representations().empty()) return nullptr;
    std::shared_ptr<NSBitmapImageRep> rep = image.representations().front()->drawnBitmap(w, h);
    if (!rep) return nullptr;
    auto half = std::make_shared<NSImage>(NSMakeSize(float(w), float(h)));
    half->addRepresentation(std::move(rep));
    return half;
}

// The entries of a folder in the order of the walk: sorted by name, a folder's own entries right
// after it. Symbolic links are listed but not followed.
void walkPictureFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const std::filesystem::directory_entry& e : entries) {
        out.push_back(e.path());
        std::error_code sec;
        if (e.is_directory(sec) && !e.is_symlink(sec)) walkPictureFolder(e.path(), out);
    }
}

} // namespace

HistPictureHooks& histPictureHooks() {
    static HistPictureHooks hooks;
    return hooks;
}

// ---- One picture ----

HistPictEntry* selectedPicArray() {
    HistPictList& list = histEditor().pictures;
    const long n = list.selected();
    return n >= 0 && std::size_t(n) < list.entries().size() ? &list.mutableEntries()[std::size_t(n)]
                                                            : nullptr;
}

NSImagePtr selectedPicImage() {
    const HistPictEntry* e = selectedPicArray();
    return e ? e->pict : nullptr;
}

void imageDeCheck(HistPictEntry* entry) {
    HistObject* controller = HistObject::shared();
    if (!entry || !controller) return;
    HistEditor& e = histEditor();
    e.view.mainImage = entry->pict;
    e.view.seekIn = e.controls.seekInIndex;
    long percent = 0;
    const bool ok = hist::TestPicImageDe(controller->frames(), e.view, entry->pict, &percent);
    // A mark given when the entry was made (averaged, NG sample, object picture) stays.
    if (entry->plain || entry->flag < 2) entry->flag = ok ? 1 : 0;
    entry->plain = false;
    entry->percent = percent;
    entry->color = histPictColourOf(entry->flag);
}

Boolean picChange() {
    if (nowSettingPicController) return false;
    HistPictEntry* entry = selectedPicArray();
    if (!entry) return false;
    imageDeCheck(entry);
    HistEditor& e = histEditor();
    e.view.selectedPic = entry->pict;
    HistPictureHooks& h = histPictureHooks();
    if (h.entryChanged) h.entryChanged(e.pictures.selected());
    HistObject* controller = HistObject::shared();
    const int row = controller ? controller->selectedIndex() : -1;
    if (row >= 0 && std::size_t(row) < controller->frames().size()) {
        hist::getHist(e.view, controller->frames()[std::size_t(row)]);
        if (h.redrawGraph) h.redrawGraph();
    }
    if (h.redrawView) h.redrawView();
    return true;
}

void selectPicture(long n) {
    HistEditor& e = histEditor();
    e.pictures.selectPictsImage(n);
    e.view.selectedPic = e.pictures.selectedPicture();
    if (HistPictureHooks& h = histPictureHooks(); h.showSelection) h.showSelection(e.pictures.selected());
    HistObject* controller = HistObject::shared();
    if (controller && !controller->nowLoadingHistData()) picChange();
}

// ---- Runs ----

PictRun checkByPiclist(bool option) {
    HistEditor& e = histEditor();
    if (gPictStepping) {
        orderPicturesByFlag();
        selectPicture(0);
        setPictStepping(false);
        e.noRGBViewMode = false;
        return PictRun::SteppingStopped;
    }
    selectPicture(0);
    if (option) {
        e.noRGBViewMode = true;
        setPictStepping(true);
        return PictRun::SteppingStarted;
    }
    e.noRGBViewMode = true;
    selectPicture(long(e.pictures.entries().size()) - 1);
    for (HistPictEntry& entry : e.pictures.mutableEntries()) imageDeCheck(&entry);
    sequenceEnd();
    return PictRun::Ran;
}

bool isPictureStepping() {
    return gPictStepping;
}

bool IdleTimer() {
    if (!gPictStepping) return false;
    HistEditor& e = histEditor();
    const long next = e.pictures.selected() + 1;
    if (e.pictures.selected() >= 0 && std::size_t(next) < e.pictures.entries().size()) {
        e.noRGBViewMode = true;
        selectPicture(next);
        return true;
    }
    setPictStepping(false);
    sequenceEnd();
    return false;
}

void sequenceEnd() {
    HistEditor& e = histEditor();
    e.noRGBViewMode = false;
    orderPicturesByFlag();
    selectPicture(0);
    const std::vector<HistPictEntry>& list = e.pictures.entries();
    const bool ng =
        std::any_of(list.begin(), list.end(), [](const HistPictEntry& p) { return !p.plain && p.flag == 0; });
    histSamplePool().setStampCountColor(picListTargetStampName.c_str(), ng ? 1 : 0);
}

// ---- Loading and emptying ----

long loadImage(const std::filesystem::path& folder) {
    HistEditor& e = histEditor();
    e.pictures.setUpPictsImage({});
    gPictNames.clear();
    std::vector<std::filesystem::path> walk;
    walkPictureFolder(folder, walk);
    long loaded = 0;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (walk[i].extension() != "." + std::string(kLoadPictureExtension)) continue;
        const std::shared_ptr<NSImage> image = NSImage::imageWithContentsOfFile(walk[i]);
        NSImagePtr half = image ? halvedPicture(*image) : nullptr;
        if (!half) {
            Write2LogPrintf("histogram pictures: %s could not be read\n", walk[i].string().c_str());
            continue;
        }
        gPictNames[std::to_string(i + 1)] = half;
        e.pictures.addPictsImage(std::move(half), kPlainPicture, 0, 0);
        ++loaded;
    }
    if (HistPictureHooks& h = histPictureHooks(); h.reloadList) h.reloadList();
    return loaded;
}

NSImagePtr histNamedImage(const std::string& name) {
    const auto it = gPictNames.find(name);
    return it == gPictNames.end() ? nullptr : it->second;
}

std::string histNameOfImage(const NSImage* image) {
    for (const auto& [name, picture] : gPictNames)
        if (picture.get() == image) return name;
    return {};
}

void newer() {
    HistEditor& e = histEditor();
    // A stepped run has nothing left to step through.
    if (gPictStepping) setPictStepping(false);
    e.noRGBViewMode = false;
    std::fill(std::begin(histData), std::end(histData), 0);
    std::fill(std::begin(histData2), std::end(histData2), 0);
    if (HistObject* controller = HistObject::shared()) {
        controller->frames().clear();
        controller->setSelectedIndex(-1);
    }
    e.pictures.setUpPictsImage({});
    e.view.shown = e.view.named = e.view.mainImage = e.view.selectedPic = nullptr;
    HistPictureHooks& h = histPictureHooks();
    if (h.reloadList) h.reloadList();
    if (h.redrawView) h.redrawView();
    if (h.redrawGraph) h.redrawGraph();
}

} // namespace q7n::learndiff
