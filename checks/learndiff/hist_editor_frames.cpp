/*
 * Edits the list of histogram frames held by the controller: adds, copies and deletes frames,
 * tunes the level windows of their parameter sets, and saves or loads the list as mask files. The
 * controller holds the frames and the selected row; the editor adds the selected set's row, one
 * undo copy and a change counter. Button presses enter at toolAction, which takes the undo copy
 * before the change it covers. Automatic levels are read from histData, so a frame has to be
 * counted first. Each window hook is tested before its call, which lets the same code run
 * headless.
 */
#include "checks/learndiff/hist_editor_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_levels.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/atomic_file.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alerts.h"

namespace q7n::hist {

namespace {

// alertLocalized looks these texts up by their English wording, so rewording one here without its
// translation entry makes the alert fall back to English. The registration text serves both the
// frame limit and the set limit.
constexpr std::string_view kRegistrationLimit = "Sorry. Registration is to 31";
constexpr std::string_view kTooFewPixels = "More than 32 is necessary for the number of pixels.";
constexpr std::string_view kNoGroupNumbers = "Neither \"or number\" nor \"frame number\" was set up.";
// The question keeps its old misspelling: it is the key of its translations.
constexpr std::string_view kWhichGroup = "Which of \"or mumber\" and \"frame number\" do you do it in?";
constexpr std::string_view kByOrNumber = "or number";
constexpr std::string_view kByFrameNumber = "frame number";
// Percentage aimed at when a new frame or an added set gets its automatic window. updateLimit uses
// the set's own percentage instead.
constexpr float kAutoTarget = 50.0f;

constexpr std::string_view kAllFind = "Set it up in all.( find area)";
constexpr std::string_view kAllBump = "Set it up in all.( look for area)";
constexpr std::string_view kAllFilter = "Set it up in all.( use filter )";

// With the Option key held, asks whether the value goes to every histogram object.
bool askForAll(const ToolSender& sender, std::string_view question) {
    // Leaves before any panel is shown, so an ordinary click is not interrupted by the question.
    if (!sender.option) return false;
    const std::string text(question);
    return myCautiontWithLocalized(text.c_str(), "OK", "Cancel") == 1;
}

// A one-button alert of a text looked up in the localised strings by its English form.
void alertLocalized(std::string_view key) {
    // A key with no translation is shown as it stands, so the alert is not left blank.
    myAlertWithNSString(res::localizedString(key).value_or(std::string(key)), 0);
}

// Null covers both a missing key and a value that is not an array, so callers need one test. The
// pointer reaches into the dictionary and lasts only as long as that entry.
plist::Array* arrayAt(plist::Dict& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.array();
}

plist::Array* setsOf(plist::Dict& frame) {
    return arrayAt(frame, kParamArray);
}

// The outline pair ("frameArray" of header and outline), or null when it has not two elements.
plist::Array* outlinePair(plist::Dict& frame) {
    // The size test is what lets headerField index the first element without checking again.
    plist::Array* a = arrayAt(frame, kFrameArray);
    return a && a->size() == 2 ? a : nullptr;
}

// The header's number at a field (0 when missing).
long headerField(const plist::Array& pair, HeaderField field) {
    const plist::Array* h = pair[0].array();
    // A header too short for the field reads like a stored 0, which canInset takes as having no
    // tool kind.
    if (!h || h->size() <= std::size_t(field)) return 0;
    return long((*h)[std::size_t(field)].number().value_or(0));
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// A parameter set as every editor operation writes one.
plist::Value makeSet(float lower, float upper, double okPercent, std::string_view item, bool withMatchNG) {
    plist::Dict set;
    set[std::string(kLower)] = plist::Value(double(lower));
    set[std::string(kUpper)] = plist::Value(double(upper));
    set[std::string(kOkPercent)] = plist::Value(okPercent);
    set[std::string(kItemRGB)] = plist::Value(item);
    if (withMatchNG) set[std::string(kMatchNG)] = plist::Value(0);
    return plist::Value(std::move(set));
}

// The five keys of a set that copies carry.
constexpr std::string_view kSetKeys[] = {kLower, kUpper, kOkPercent, kItemRGB, kMatchNG};

void copySetKeys(const plist::Dict& from, plist::Dict& to) {
    // A key missing from the source leaves the target's value alone, so copying onto an existing
    // set can keep some of its old entries.
    for (std::string_view key : kSetKeys) {
        auto it = from.find(key);
        if (it != from.end()) to[std::string(key)] = it->second;
    }
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// ---- Channel names and mask files ----------------------------------------------------------------

int getItemRGB2(const plist::Value& set) {
    // A set with no channel name, or with one that is not a string, counts as gray.
    const plist::Value* v = set.find(kItemRGB);
    const std::string* s = v ? v->string() : nullptr;
    return s ? int(channelOfItem(*s)) : int(kChannelGray);
}

std::string_view Int2ItemRGB(int code) {
    // Any code other than the three colours becomes GRAY, so a stray number from the table still
    // stores a valid channel name.
    switch (code) {
    case kChannelRed:
        return "RED";
    case kChannelGreen:
        return "GREEN";
    case kChannelBlue:
        return "BLUE";
    default:
        return "GRAY";
    }
}

std::pair<float, float> newFrameWindow(float autoLower, float autoUpper) {
    // Each end is clamped on its own: a window close to 0 or 1 widens by less on that side and by
    // the full margin on the other.
    return {clamp01(autoLower - kNewFrameMargin), clamp01(autoUpper + kNewFrameMargin)};
}

bool isArchiveMaskFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lower-casing makes ".MSB" count as an archive too. The unsigned char parameter matters
    // because std::tolower is undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".msb";
}

bool writeMaskFile(const std::filesystem::path& path, const plist::Array& frames) {
    // The extension alone picks the format, here and in readMaskFile, so renaming a file from one
    // form to the other sends it to the wrong reader.
    if (!isArchiveMaskFile(path)) return plist::writeFile(path, plist::Value(frames), plist::Format::XML);
    // Written whole beside the old file and renamed over it: a kill or a full disk mid-write leaves
    // the old masks, and the temporaries of killed writes go at the next save.
    const std::vector<std::uint8_t> bytes = typedstream::archive(plist::Value(frames));
    // An empty archive counts as a failure and never replaces the existing file.
    if (!bytes.empty() && writeFileAtomically(path, bytes)) return true;
    Write2LogPrintf("Histogram mask file %s could not be written\n", path.string().c_str());
    return false;
}

plist::Array readMaskFile(const std::filesystem::path& path) {
    std::optional<plist::Value> root;
    if (isArchiveMaskFile(path)) {
        const std::vector<std::uint8_t> bytes = readBytes(path);
        root = typedstream::unarchive(std::span<const std::uint8_t>(bytes));
    } else {
        root = plist::readFile(path);
    }
    // A root that is not an array is treated like an unreadable file: it is logged and gives an
    // empty list, which loadMask refuses.
    plist::Array* list = root ? root->array() : nullptr;
    if (!list) {
        Write2LogPrintf("Histogram mask file %s could not be read\n", path.string().c_str());
        return {};
    }
    // Applied to both file forms, so no list leaves this function without being cut.
    cutToRecordRoom(*list);
    return std::move(*list);
}

// ---- Selection and accessors -----------------------------------------------------------------------

HistEditorFrames::HistEditorFrames(HistObject& controller) : controller_(controller) {}

HistEditorFrames::~HistEditorFrames() {
    // Both handles came from the controller's saveToPtr and are owned here, so they have to be
    // released here.
    ClearUndoData();
    if (keepData_) DisposeHandle(keepData_);
}

// Looks the frame up afresh on each call because adding, deleting or loading frames can move the
// list's storage. Use the result only until the list next changes. Null means no selection, a row
// past the end, or an entry that is not a dictionary.
plist::Dict* HistEditorFrames::selectedFrame() {
    plist::Array& frames = controller_.frames();
    const int row = controller_.selectedIndex();
    if (row < 0 || std::size_t(row) >= frames.size()) return nullptr;
    return frames[std::size_t(row)].dict();
}

plist::Dict* HistEditorFrames::getSelParamID() {
    plist::Dict* frame = selectedFrame();
    plist::Array* sets = frame ? setsOf(*frame) : nullptr;
    // setRow_ may be left over from a frame with more sets, so it is checked against the current
    // one before indexing.
    if (!sets || setRow_ < 0 || std::size_t(setRow_) >= sets->size()) return nullptr;
    return (*sets)[std::size_t(setRow_)].dict();
}

// Selects a frame and its first set together. A row outside the list clears the selection to -1.
// Call it after any change to the list, because rows shift and setRow_ would otherwise still refer
// to the earlier frame.
void HistEditorFrames::selFrameArray(int row) {
    const int n = int(controller_.frames().size());
    controller_.setSelectedIndex(row >= 0 && row < n ? row : -1);
    plist::Dict* frame = selectedFrame();
    plist::Array* sets = frame ? setsOf(*frame) : nullptr;
    setRow_ = sets && !sets->empty() ? 0 : -1;
}

// ---- The frame and parameter tables --------------------------------------------------------------

std::vector<FrameRow> HistEditorFrames::frameRows() {
    std::vector<FrameRow> rows;
    for (plist::Value& v : controller_.frames()) {
        FrameRow row;
        if (plist::Dict* frame = v.dict()) {
            row.number = intOf(v, kFrameNumber);
            row.orNumber = intOf(v, kOrNumber);
            if (const plist::Array* pair = outlinePair(*frame)) row.tool = headerField(*pair, kHeadTool);
            if (const plist::Array* sets = setsOf(*frame)) row.sets = int(sets->size());
        }
        // An entry that is not a dictionary still gives a default row, which keeps table rows and
        // frame indexes in step.
        rows.push_back(row);
    }
    return rows;
}

std::vector<SetRow> HistEditorFrames::setRows() {
    std::vector<SetRow> rows;
    plist::Dict* frame = selectedFrame();
    plist::Array* sets = frame ? setsOf(*frame) : nullptr;
    if (!sets) return rows;
    for (const plist::Value& set : *sets) {
        auto number = [&](std::string_view key) {
            const plist::Value* v = set.find(key);
            return v ? float(v->number().value_or(0)) : 0.0f;
        };
        // One row for each set, in order, so a table row can be passed straight to editSet.
        // Missing numbers show as 0.
        rows.push_back(SetRow{number(kLower), number(kUpper), number(kOkPercent), getItemRGB2(set),
                              intOf(set, kMatchNG) != 0});
    }
    return rows;
}

// The number is stored as given. friendCopy reads 0 as no group, and addFrameArray ignores values
// outside its range when it looks for a free number.
void HistEditorFrames::setFrameNumber(int row, long number) {
    auto& frames = controller_.frames();
    if (row < 0 || row >= int(frames.size()) || !frames[std::size_t(row)].dict()) return;
    (*frames[std::size_t(row)].dict())[std::string(kFrameNumber)] = plist::Value(number);
    setEdited(1);
}

void HistEditorFrames::setOrNumber(int row, long number) {
    auto& frames = controller_.frames();
    if (row < 0 || row >= int(frames.size()) || !frames[std::size_t(row)].dict()) return;
    (*frames[std::size_t(row)].dict())[std::string(kOrNumber)] = plist::Value(number);
    setEdited(1);
}

// Works on the given row of the selected frame, which need not be the selected set. Each value is
// clamped alone: a lower of -0.2 becomes 0 and a percentage of 130 becomes 100. Lower and upper
// are not compared here; getLower and getUpper put a crossed pair in order when they read it.
void HistEditorFrames::editSet(int setRow, SetColumn column, double value) {
    plist::Dict* frame = selectedFrame();
    plist::Array* sets = frame ? setsOf(*frame) : nullptr;
    if (!sets || setRow < 0 || setRow >= int(sets->size()) || !(*sets)[std::size_t(setRow)].dict()) return;
    plist::Dict& set = *(*sets)[std::size_t(setRow)].dict();
    switch (column) {
    case SetColumn::Lower:
        set[std::string(kLower)] = plist::Value(double(clamp01(float(value))));
        break;
    case SetColumn::Upper:
        set[std::string(kUpper)] = plist::Value(double(clamp01(float(value))));
        break;
    case SetColumn::Percent:
        set[std::string(kOkPercent)] = plist::Value(std::clamp(value, 0.0, 100.0));
        break;
    case SetColumn::Channel:
        set[std::string(kItemRGB)] = plist::Value(Int2ItemRGB(int(value)));
        // When the selected frame is the remembered one, this also runs rowChange and counts an
        // edit of its own, besides the one at the end.
        observeParamChange("arrangedObjects.itemRGB2");
        break;
    case SetColumn::MatchNG:
        set[std::string(kMatchNG)] = plist::Value(value != 0 ? 1 : 0);
        observeParamChange("arrangedObjects.xx2");
        break;
    }
    redrawGraph();
    setEdited(1);
}

float HistEditorFrames::getLimits(std::string_view key) {
    // 0 can mean no selected set, a missing key or a stored 0; callers cannot tell these apart.
    plist::Dict* set = getSelParamID();
    if (!set) return 0;
    auto it = set->find(key);
    return it == set->end() ? 0.0f : float(it->second.number().value_or(0));
}

void HistEditorFrames::setLimits(std::string_view key, float value) {
    // Neither clamps nor counts an edit; both are left to the callers.
    if (plist::Dict* set = getSelParamID()) (*set)[std::string(key)] = plist::Value(double(value));
}

float HistEditorFrames::getLower() {
    const float lower = getLimits(kLower), upper = getLimits(kUpper);
    if (lower < upper) return lower;
    // This getter writes: if the window is closed or crossed, the lower end is moved to kOrderGap
    // under the upper and stored. With both ends at 0 it can only stay at 0, and a following
    // getUpper then opens the window by raising the upper end.
    const float repaired = std::max(0.0f, upper - kOrderGap);
    setLower(repaired);
    return repaired;
}

float HistEditorFrames::getUpper() {
    const float lower = getLimits(kLower), upper = getLimits(kUpper);
    if (lower < upper) return upper;
    // Whichever getter runs first decides which end gives way. With lower 0.6 and upper 0.4,
    // getLower first keeps 0.4 and pulls the lower end beneath it, while getUpper first keeps 0.6
    // and lifts the upper end above it.
    const float repaired = std::min(1.0f, lower + kOrderGap);
    setUpper(repaired);
    return repaired;
}

bool HistEditorFrames::getMatchNG() {
    return getLimits(kMatchNG) != 0;
}

int HistEditorFrames::getItemRGB() {
    plist::Dict* set = getSelParamID();
    return set ? getItemRGB2(plist::Value(*set)) : 0;
}

void HistEditorFrames::setItemRGB(int code) {
    if (plist::Dict* set = getSelParamID()) (*set)[std::string(kItemRGB)] = plist::Value(Int2ItemRGB(code));
}

void HistEditorFrames::setEdited(long n) {
    // The hook receives the increment, not the running total, so the window keeps its own count.
    edited_ += n;
    if (hooks_.setEdited) hooks_.setEdited(n);
}

// ---- Window reactions ----------------------------------------------------------------------------

bool HistEditorFrames::visible() {
    // With no visibility hook the window counts as visible, so headless runs take the drawing
    // paths too.
    return !hooks_.windowVisible || hooks_.windowVisible();
}

void HistEditorFrames::redrawGraph() {
    if (hooks_.redrawGraph) hooks_.redrawGraph();
}

// ---- Frames --------------------------------------------------------------------------------------

void HistEditorFrames::countNewFrame(const plist::Value& frameArray) {
    // No image leaves nothing counted, never the previous frame's table.
    std::memset(histData, 0, sizeof(histData));
    // Gray stands as the dominant channel unless the measurement replaces it; addFrameArray reads
    // newItemRGB straight afterwards.
    newItemRGB = kChannelGray;
    if (view_) getHistData(*view_, &frameArray, NSMakePoint(0, 0));
}

// Adds a frame for a drawn outline with automatic level windows, then selects it. Every refusal
// comes before the push, so a false result leaves the list and the selection as they were,
// although histData has been recounted by the time the pixel test runs.
Boolean HistEditorFrames::addFrameArray(const plist::Value& frameArray, const plist::Value*) {
    plist::Array& frames = controller_.frames();
    if (frames.size() >= std::size_t(kMaxFrames)) {
        alertLocalized(kRegistrationLimit);
        return false;
    }
    // This option decides between one set for each of the four channels and a single set for the
    // dominant one.
    const bool allColours = (UInt32(prefs::read<SInt32>(kPrefHistOptions)) & kHistOptionAllColours) != 0;
    countNewFrame(frameArray);
    // Kept within the channels the loop visits: a value above 3 would match none of them, leaving
    // the pixel total at 0 and the frame refused.
    const int dominant = std::clamp(int(newItemRGB), 0, 3);

    struct AutoWindow {
        int channel;
        float lower, upper;
    };
    std::vector<AutoWindow> windows;
    long pixels = 0;
    for (int c = 0; c < 4; ++c) {
        if (!allColours && c != dominant) continue;
        AutoWindow w{c, 0, 0};
        const long total = GetHistogramAutoLevel(kAutoTarget, &w.lower, &w.upper, c);
        // Only the dominant channel's total decides whether the outline is large enough, even when
        // all four channels get a set.
        if (c == dominant) pixels = total;
        windows.push_back(w);
    }
    if (pixels < kLeastFramePixels) {
        alertLocalized(kTooFewPixels);
        return false;
    }

    // The lowest frame number no frame uses; numbers outside 1..31 do not count.
    bool used[kMaxFrames + 1] = {};
    for (const plist::Value& f : frames) {
        const long n = intOf(f, kFrameNumber);
        if (n >= 1 && n <= kMaxFrames) used[n] = true;
    }
    // Gaps are filled first: with frames numbered 1, 2 and 4 the search stops at 3.
    int number = 1;
    while (number <= kMaxFrames && used[number]) ++number;
    if (number > kMaxFrames) number = 1;

    plist::Array sets;
    for (const AutoWindow& w : windows) {
        const auto [lower, upper] = newFrameWindow(w.lower, w.upper);
        sets.push_back(makeSet(lower, upper, double(kAutoTarget), Int2ItemRGB(w.channel), true));
    }
    plist::Dict frame;
    frame[std::string(kFrameNumber)] = plist::Value(number);
    frame[std::string(kFlag)] = plist::Value(0);
    frame[std::string(kFrameArray)] = frameArray;
    frame[std::string(kParamArray)] = plist::Value(std::move(sets));
    frame[std::string(kOrNumber)] = plist::Value(0);
    frame[std::string(kOffX)] = plist::Value(0);
    frame[std::string(kOffY)] = plist::Value(0);
    frame[std::string(kAllSets)] = plist::Value(allColours ? 1 : 0);
    frames.push_back(plist::Value(std::move(frame)));
    selFrameArray(int(frames.size()) - 1);
    setEdited(1);
    return true;
}

Boolean HistEditorFrames::copySelectedFrameArray() {
    plist::Array& frames = controller_.frames();
    if (frames.size() >= std::size_t(kMaxFrames)) {
        alertLocalized(kRegistrationLimit);
        return false;
    }
    plist::Dict* source = selectedFrame();
    // A frame without a complete outline pair is refused without an alert.
    if (!source || !outlinePair(*source)) return false;
    plist::Dict copy;
    // The header and outline are plain values: copying the pair copies every point.
    copy[std::string(kFrameArray)] = source->at(std::string(kFrameArray));
    plist::Array sets;
    if (plist::Array* from = setsOf(*source))
        for (const plist::Value& s : *from) {
            // Only the known set keys are carried over. A set that is not a dictionary becomes an
            // empty one, so the number of sets stays the same.
            plist::Dict set;
            if (const plist::Dict* d = s.dict()) copySetKeys(*d, set);
            sets.push_back(plist::Value(std::move(set)));
        }
    copy[std::string(kParamArray)] = plist::Value(std::move(sets));
    // The copy keeps the frame number and the or number, so friendCopy sees it as a fellow of its
    // source wherever one of them is not 0.
    for (std::string_view key : {kFrameNumber, kFlag, kOrNumber, kAllSets, kCompare}) {
        auto it = source->find(key);
        if (it != source->end()) copy[std::string(key)] = it->second;
    }
    // The source's offset is not carried over; the copy starts at 0, like a newly drawn frame.
    copy[std::string(kOffX)] = plist::Value(0);
    copy[std::string(kOffY)] = plist::Value(0);
    // The source pointer reaches into this list and may dangle once the push moves the storage, so
    // everything has to be read from it before this point.
    frames.push_back(plist::Value(std::move(copy)));
    selFrameArray(int(frames.size()) - 1);
    setEdited(1);
    return true;
}

// Copies the selected frame's sets to every other frame of its group, the group being a shared or
// number or a shared frame number. False means no frame was selected or neither number is set.
Boolean HistEditorFrames::friendCopy() {
    const int row = controller_.selectedIndex();
    plist::Dict* source = selectedFrame();
    if (!source) return false;
    // Taken as a copy so that the source sets read below stay apart from the list being written.
    const plist::Value sourceValue(*source);
    long g = intOf(sourceValue, kOrNumber);
    long n = intOf(sourceValue, kFrameNumber);
    if (g == 0 && n == 0) {
        alertLocalized(kNoGroupNumbers);
        return false;
    }
    // With both numbers set the operator picks one and the other is zeroed. For or number 2 and
    // frame number 5, answering "or number" leaves only 2 to match, so a frame that shares just
    // the 5 is not touched.
    if (g != 0 && n != 0) {
        const std::string byOr(kByOrNumber), byFrame(kByFrameNumber), question(kWhichGroup);
        if (myCautiontWithLocalized(question.c_str(), byOr.c_str(), byFrame.c_str()) == 1)
            n = 0;
        else
            g = 0;
    }
    const plist::Array* sourceSets =
        sourceValue.find(kParamArray) ? sourceValue.find(kParamArray)->array() : nullptr;
    const std::size_t count = sourceSets ? sourceSets->size() : 0;
    plist::Array& frames = controller_.frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (int(i) == row) continue;
        plist::Dict* target = frames[i].dict();
        if (!target) continue;
        // The tests against 0 keep a number that is unset or was not chosen from matching;
        // otherwise all frames still at 0 would count as one group.
        const bool fellow =
            (g != 0 && intOf(frames[i], kOrNumber) == g) || (n != 0 && intOf(frames[i], kFrameNumber) == n);
        if (!fellow) continue;
        plist::Array* sets = setsOf(*target);
        if (!sets) {
            (*target)[std::string(kParamArray)] = plist::Value(plist::Array{});
            sets = setsOf(*target);
        }
        // A differing count rebuilds the target with placeholder sets, which the copy below fills:
        // a source with three sets turns a target with one into three. Equal counts are updated in
        // place and keep any further keys. A source without sets empties its fellows.
        if (sets->size() != count) {
            sets->clear();
            for (std::size_t j = 0; j < count; ++j) sets->push_back(makeSet(0, 0, 0, "RGB", true));
        }
        for (std::size_t j = 0; j < count; ++j)
            if (const plist::Dict* from = (*sourceSets)[j].dict())
                if (plist::Dict* to = (*sets)[j].dict()) copySetKeys(*from, *to);
    }
    return true;
}

// ---- Parameter sets -----------------------------------------------------------------------------

void HistEditorFrames::addParamAction() {
    plist::Dict* selected = getSelParamID();
    plist::Dict* frame = selectedFrame();
    if (!selected || !frame) return;
    // Not null here, because getSelParamID has already found a set in this frame.
    plist::Array* sets = setsOf(*frame);
    if (sets->size() >= std::size_t(kMaxSets)) {
        alertLocalized(kRegistrationLimit);
        return;
    }
    float lower = 0, upper = 0;
    // Nothing is counted here; the window comes from histData as the last measurement left it, for
    // the selected set's channel.
    GetHistogramAutoLevel(kAutoTarget, &lower, &upper, getItemRGB());
    plist::Dict set;
    set[std::string(kLower)] = plist::Value(double(lower));
    set[std::string(kUpper)] = plist::Value(double(upper));
    // The match flag is not copied. getLimits and setRows read the missing key as 0, so the added
    // set starts with it off.
    for (std::string_view key : {kOkPercent, kItemRGB}) {
        auto it = selected->find(key);
        if (it != selected->end()) set[std::string(key)] = it->second;
    }
    sets->push_back(plist::Value(std::move(set)));
    // The selected set (still the same row) widens by one step.
    LimitUpDown(0);
    redrawGraph();
    setEdited(1);
}

void HistEditorFrames::delParamAction() {
    plist::Dict* frame = selectedFrame();
    plist::Array* sets = frame ? setsOf(*frame) : nullptr;
    // The last set cannot be deleted, so a frame does not lose its only level window here.
    if (!sets || sets->size() <= 1) return;
    if (getSelParamID()) {
        sets->erase(sets->begin() + setRow_);
        // The selection stays on the same row, now the following set, unless the last row went:
        // deleting row 2 of three leaves two sets and selects row 1.
        setRow_ = std::min(setRow_, int(sets->size()) - 1);
    }
    setEdited(1);
}

void HistEditorFrames::paramAction(int tag) {
    if (tag == 1) addParamAction();
    if (tag == 2) delParamAction();
}

// ---- Level window -------------------------------------------------------------------------------

void HistEditorFrames::updateLimit() {
    plist::Dict* frame = selectedFrame();
    if (!frame || !getSelParamID()) return;
    const plist::Value frameValue(*frame);
    // Cleared first so that, without a view, the levels below are not taken from an earlier
    // frame's counts.
    std::memset(histData, 0, sizeof(histData));
    if (view_)
        getHistData(*view_, frameValue.find(kFrameArray),
                    NSMakePoint(float(realOf(frameValue, kOffX)), float(realOf(frameValue, kOffY))));
    float lower = 0, upper = 0;
    GetHistogramAutoLevel(getPercent(), &lower, &upper, getItemRGB());
    // The automatic window has to be stored first, because LimitUpDown reads it back through the
    // getters before widening it by one step at each end.
    setLower(lower);
    setUpper(upper);
    LimitUpDown(0);
}

// Moves both ends by one kLevelStep: 0 and 1 widen, a negative step narrows. Only 1 and -1 are
// held to the width limits, so the 0 used after an automatic level is not refused for its width.
// False means no selected set, or a step past the limit.
Boolean HistEditorFrames::LimitUpDown(int step) {
    if (!getSelParamID()) return false;
    float lower = getLower(), upper = getUpper();
    if (step >= 0) {
        lower -= kLevelStep;
        upper += kLevelStep;
    } else {
        lower += kLevelStep;
        upper -= kLevelStep;
    }
    lower = clamp01(lower);
    upper = clamp01(upper);
    // Checked after clamping and before storing, so a refused step does not write the new ends.
    if ((step == -1 && upper - lower < kNarrowestWindow) || (step == 1 && upper - lower > kWidestWindow))
        return false;
    setLower(lower);
    setUpper(upper);
    // Called for their side effect: they reopen and store the window if its ends have met or
    // crossed.
    getLower();
    getUpper();
    redrawGraph();
    return true;
}

// ---- Undo -----------------------------------------------------------------------------------------

void HistEditorFrames::SetUndoData() {
    // There is one level of undo; each new copy releases the one before it.
    ClearUndoData();
    undoData_ = controller_.saveToPtr();
    undoRow_ = controller_.selectedIndex();
}

void HistEditorFrames::ClearUndoData() {
    if (undoData_) DisposeHandle(undoData_);
    undoData_ = nullptr;
}

bool HistEditorFrames::Undo() {
    if (!undoData_) return false;
    controller_.loadFromPtr(undoData_);
    // Loading replaces the whole list, so the saved row is selected again through selFrameArray,
    // which also resets the set row and rejects a row that no longer exists.
    selFrameArray(undoRow_);
    // The copy is used up, so a second Undo returns false until another action saves one.
    ClearUndoData();
    if (hooks_.redrawView) hooks_.redrawView();
    return true;
}

// ---- Tool actions ---------------------------------------------------------------------------------

bool HistEditorFrames::toolAction(int tag, ToolSender sender) {
    // The result tells whether the tag was handled, not whether the action changed anything. Where
    // an undo copy is taken it comes first, since it has to hold the list as it was before the
    // change.
    switch (tag) {
    case 0:
    case 2: {
        SetUndoData();
        int row = -1;
        if (hooks_.deleteTo) {
            row = hooks_.deleteTo();
        } else if (selectedFrame()) {
            // Headless, the picked frame is the selected one.
            row = controller_.selectedIndex();
            controller_.frames().erase(controller_.frames().begin() + row);
        }
        // Selects the frame that moved into the deleted row, or the new last one: deleting row 3
        // of four selects row 2. An emptied list gives -1, which clears the selection. A negative
        // row from the hook leaves the selection alone.
        if (row >= 0) selFrameArray(std::min(row, int(controller_.frames().size()) - 1));
        rowChange();
        setEdited(1);
        return true;
    }
    case 1:
        SetUndoData();
        friendCopy();
        setEdited(1);
        return true;
    case 3:
        // A hook that returns true has dealt with the click completely, and the frames are not
        // tested here.
        if (hooks_.picChange && hooks_.picChange()) return true;
        if (view_) TestCarbon(controller_.frames(), *view_);
        if (hooks_.redrawView) hooks_.redrawView();
        return true;
    case 4:
        SetUndoData();
        updateLimit();
        setEdited(1);
        return true;
    case 5:
    case 6:
        SetUndoData();
        // The beep tells the operator that the window is already at its limit or that no set is
        // selected.
        if (!LimitUpDown(tag == 5 ? 1 : -1)) SysBeep(1);
        setEdited(1);
        return true;
    case 7:
        SetUndoData();
        if (askForAll(sender, kAllFind)) learndiff::HistSetAllFind(sender.value);
        setEdited(1);
        return true;
    case 9:
        Undo();
        return true;
    case 10:
        // No undo copy is taken for this tag or the next, so a later Undo goes back to the last
        // action that took one.
        if (askForAll(sender, kAllBump)) learndiff::HistSetAllBump(sender.value);
        if (hooks_.redrawView) hooks_.redrawView();
        setEdited(1);
        return true;
    case 11:
        if (askForAll(sender, kAllFilter)) learndiff::HistSetAllSatu(sender.value);
        setEdited(1);
        return true;
    default:
        return false;
    }
}

// ---- Selection reaction --------------------------------------------------------------------------

void HistEditorFrames::resistRGB() {
    plist::Dict* frame = selectedFrame();
    if (!frame || !getSelParamID()) return;
    if (visible() && hooks_.redrawView) hooks_.redrawView();
    // Runs even when the window is hidden, so the measurement stays current. The graph is drawn
    // after it and therefore shows the new counts; invalidHistWin_ holds back only that drawing.
    if (view_) getHist(*view_, plist::Value(*frame));
    if (visible() && !invalidHistWin_) redrawGraph();
}

void HistEditorFrames::rowChange() {
    plist::Dict* frame = selectedFrame();
    if (frame) {
        if (getSelParamID()) {
            if (hooks_.selectArray2) hooks_.selectArray2(controller_.selectedIndex());
            resistRGB();
        }
        const plist::Array* pair = outlinePair(*frame);
        // A frame without a complete outline gets kind 0, which switches the inset control off
        // below.
        const long kind = pair ? headerField(*pair, kHeadTool) : 0;
        if (hooks_.setInsetEnabled) hooks_.setInsetEnabled(kind == kToolRect || kind == kToolOval);
        return;
    }
    if (visible()) {
        if (hooks_.selectArray2) hooks_.selectArray2(-1);
        redrawGraph();
    }
    if (hooks_.setInsetEnabled) hooks_.setInsetEnabled(false);
}

void HistEditorFrames::observeParamChange(std::string_view keyPath) {
    // Changes that arrive while the controller is loading come from the load and not from the
    // operator, so they must not count as edits.
    if (controller_.nowLoadingHistData()) return;
    plist::Dict* frame = selectedFrame();
    if (keyPath == "arrangedObjects.itemRGB2") {
        if (!frame) return;
        const int row = controller_.selectedIndex();
        // The first change on a newly selected frame only records its row. With row 0 remembered
        // and row 2 selected, one call stores 2 and the next one measures and counts an edit.
        if (row == remembered_) {
            rowChange();
            setEdited(1);
        } else {
            remembered_ = row;
        }
    } else if (keyPath == "arrangedObjects.xx2") {
        plist::Array* sets = frame ? setsOf(*frame) : nullptr;
        // The hook gets the flag of the frame's first set, whichever set was changed.
        if (sets && !sets->empty() && hooks_.setIsMatchNG)
            hooks_.setIsMatchNG(intOf(sets->front(), kMatchNG) != 0);
    }
}

// ---- Inset control ------------------------------------------------------------------------------

bool HistEditorFrames::canInset() {
    // Also the guard for the two methods below, which dereference the frame and its outline pair
    // without testing them again.
    plist::Dict* frame = selectedFrame();
    const plist::Array* pair = frame ? outlinePair(*frame) : nullptr;
    if (!pair) return false;
    const long kind = headerField(*pair, kHeadTool);
    return kind != 0 && kind != kToolPolygon;
}

std::optional<InsetFill> HistEditorFrames::InsetFromSlider(double value) {
    if (!canInset()) return std::nullopt;
    const long v = std::lround(value);
    plist::Array* pair = outlinePair(*selectedFrame());
    if (plist::Array* header = (*pair)[0].array()) {
        // A short header is padded with zeros so that the inset field exists before it is written.
        if (header->size() < kHeaderCount) header->resize(kHeaderCount, plist::Value(0));
        (*header)[kHeadInset] = plist::Value(v < kLeastInset ? 0L : v);
    }
    if (view_) TestCarbon(controller_.frames(), *view_);
    resistRGB();
    if (hooks_.redrawView) hooks_.redrawView();
    redrawGraph();
    // Uses the same threshold as InsetForButton, so the slider and the button agree: anything
    // below kLeastInset is stored as 0 and shown white.
    return v < kLeastInset ? InsetFill::White : InsetFill::Blue;
}

std::optional<std::pair<int, InsetFill>> HistEditorFrames::InsetForButton() {
    if (!canInset()) return std::nullopt;
    const int inset = int(headerField(*outlinePair(*selectedFrame()), kHeadInset));
    return std::make_pair(inset, inset >= kLeastInset ? InsetFill::Blue : InsetFill::White);
}

// ---- Mask files -----------------------------------------------------------------------------------

bool HistEditorFrames::saveMask(const std::filesystem::path& path) {
    // An empty list is refused, so it cannot replace an existing mask file with nothing.
    if (controller_.frames().empty()) return false;
    return writeMaskFile(path, controller_.frames());
}

void HistEditorFrames::saveMaskCancelled() {
    if (keepData_) DisposeHandle(keepData_);
    // Keeps a copy of the current list for loadMaskCancelled to restore, releasing any earlier
    // copy first.
    keepData_ = controller_.saveToPtr();
}

bool HistEditorFrames::loadMask(const std::filesystem::path& path) {
    // Read before emptying anything: a file that is damaged, of the other form or gone must not
    // cost the operator the frames being edited.
    plist::Array frames = readMaskFile(path);
    if (frames.empty()) return false;
    // Loading nothing empties the controller first; the frames read from the file then take the
    // place of its list.
    controller_.loadFromBytes(nullptr, 0);
    controller_.frames() = std::move(frames);
    const int last = int(controller_.frames().size()) - 1;
    selFrameArray(last);
    if (hooks_.selectArray2) hooks_.selectArray2(last);
    return true;
}

void HistEditorFrames::loadMaskCancelled() {
    // Without a kept copy the list stays as it is. The copy is not released after use, so it can
    // be restored again; the next saveMaskCancelled or the destructor frees it.
    if (keepData_) {
        controller_.loadFromPtr(keepData_);
        // Selecting the controller's own row again checks it against the restored list and resets
        // the set row.
        selFrameArray(controller_.selectedIndex());
    }
}

} // namespace q7n::hist
