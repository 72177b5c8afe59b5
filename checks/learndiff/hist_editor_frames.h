// The histogram editor's work on its frame list while the window is open: the selected frame and
// parameter set, adding, copying, group-copying and deleting frames, adding and deleting parameter
// sets, the automatic level window and its steps, the one-level undo, the inset control's rules
// and the mask files. No window here: the editor window calls these by its controls' tags and
// fills the few window reactions (redraws, the view's picked frame) through EditorFrameHooks.
//
// The working list is the shared controller's (HistObject::frames()); the selected frame is its
// selected row, the selected set a row of that frame's "paramArray". Questions and alerts go
// through the application's alert calls, so a headless run answers them with the default button
// and a test scripts them at the one alert seam. Every alert text is looked up in the localised
// strings with the English text as its key.
//
// Invariants kept here: a list never grows past 31 frames nor a frame past 31 sets through these
// operations, and a mask file read from disk is cut to 31 of each with a log line.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_object.h"
#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/memory.h"

namespace q7n::hist {

// One step of the level window, 1/32 of the range.
inline constexpr float kLevelStep = 0.03125f;
// How far a new frame's window reaches beyond the automatic one on each side.
inline constexpr float kNewFrameMargin = 0.0625f;
// The least gap the ordering repair leaves between lower and upper.
inline constexpr float kOrderGap = 0.005f;
// The narrowest window a step inward leaves, and the widest a step outward makes.
inline constexpr float kNarrowestWindow = 0.05f;
inline constexpr float kWidestWindow = 0.5f;
// A new frame needs at least this many pixels.
inline constexpr long kLeastFramePixels = 32;
// The inset slider's values below this mean no inset.
inline constexpr int kLeastInset = 10;
// Bit of the histogram options word of the preference record: new frames get a set per colour.
inline constexpr UInt32 kHistOptionAllColours = 0x2;

// The mask file names of the save panel.
inline constexpr std::string_view kMaskSaveTitle = "Save mask data";
inline constexpr std::string_view kMaskSampleName = "mask_Sample.msk";

// The channel code of a parameter set's "itemRGB2": "BLUE" 3, "GREEN" 2, "RED" 1, else 0.
int getItemRGB2(const plist::Value& set);
// The name of a channel code: 1 "RED", 2 "GREEN", 3 "BLUE", anything else "GRAY".
std::string_view Int2ItemRGB(int code);

// A new frame's window around the automatic one: each edge moved out by 0.0625, kept in 0..1.
std::pair<float, float> newFrameWindow(float autoLower, float autoUpper);

// True when the file name's extension is "msb" in any case: the file holds the non-keyed archive;
// any other extension means the property-list form.
bool isArchiveMaskFile(const std::filesystem::path& path);
// Writes the frame list to a mask file in the form its extension names (the property list
// atomically); false when it cannot be written.
bool writeMaskFile(const std::filesystem::path& path, const plist::Array& frames);
// Reads a mask file's frame list in the form its extension names; lists and sets over 31 are cut
// to 31 with a log line. An unreadable file or one of the other form gives an empty list.
plist::Array readMaskFile(const std::filesystem::path& path);

// What the editor window does for the frame operations; every slot may stay empty (headless).
struct EditorFrameHooks {
    std::function<void()> redrawGraph;         // the level graph
    std::function<void()> redrawView;          // the drawing view
    std::function<void(bool)> setIsMatchNG;    // the level graph's inverted state, redrawn
    std::function<void(int)> selectArray2;     // the view's picked frame (-1 none)
    std::function<void(bool)> setInsetEnabled; // the inset button
    std::function<bool()> windowVisible;       // empty: visible
    std::function<Boolean()> picChange;        // trial on the selected picture; false did nothing
    std::function<int()> deleteTo;             // delete the view's picked frame; answers its row or -1
    std::function<void(long)> setEdited;       // the window's change counter, told of each change
};

// What a tool control reports: its selected index or check-box state, and whether the Option key
// was held.
struct ToolSender {
    int value = 0;
    bool option = false;
};

// The inset box's fill colours.
enum class InsetFill { White, Blue };

// What the frame table shows of one frame.
struct FrameRow {
    long number = 0;   // "xx"
    long orNumber = 0; // "gpNum"
    long tool = 0;     // the outline's tool kind, 0 without an outline
    int sets = 0;
    bool operator==(const FrameRow&) const = default;
};

// What the parameter table shows of one set of the selected frame.
struct SetRow {
    float lower = 0, upper = 0, percent = 0;
    int channel = 0; // code of "itemRGB2"
    bool matchNG = false;
    bool operator==(const SetRow&) const = default;
};

// The columns of the parameter table that can be edited.
enum class SetColumn { Lower, Upper, Percent, Channel, MatchNG };

// The frame work of the editor over the shared controller's working list.
class HistEditorFrames {
public:
    explicit HistEditorFrames(HistObject& controller);
    ~HistEditorFrames();
    HistEditorFrames(const HistEditorFrames&) = delete;
    HistEditorFrames& operator=(const HistEditorFrames&) = delete;

    HistObject& controller() { return controller_; }
    EditorFrameHooks& hooks() { return hooks_; }
    // The image work's view: the current image for new frames and automatic windows. Null: none.
    void setImageView(HistImageView* view) { view_ = view; }
    HistImageView* imageView() const { return view_; }

    // ---- Selection ----
    // The selected frame, or null.
    plist::Dict* selectedFrame();
    // The selected set's row of the selected frame (-1 none), and its choice.
    int selectedSetRow() const { return setRow_; }
    void setSelectedSetRow(int row) { setRow_ = row; }
    // The selected set, or null.
    plist::Dict* getSelParamID();
    // Selects the given frame row and its first set (or none).
    void selFrameArray(int row);

    // ---- The frame and parameter tables ----
    std::vector<FrameRow> frameRows();
    // The sets of the selected frame (none without one).
    std::vector<SetRow> setRows();
    // A frame number or OR number typed into the frame table (numbers are kept as typed: the check
    // ignores frame numbers outside 1..31); counts an edit.
    void setFrameNumber(int row, long number);
    void setOrNumber(int row, long number);
    // A cell of the parameter table edited: the set takes the value, the level graph and the
    // observer hear of it as of the table's own edits; counts an edit. Out-of-range rows do nothing.
    void editSet(int setRow, SetColumn column, double value);

    // ---- Accessors of the selected set (0 or nothing without one) ----
    float getLimits(std::string_view key);
    void setLimits(std::string_view key, float value);
    // "lower2"; repaired to max(0, upper - 0.005) when it is not below "upper2".
    float getLower();
    // "upper2"; repaired to min(1, lower + 0.005) when "lower2" is not below it.
    float getUpper();
    void setLower(float v) { setLimits(kLower, v); }
    void setUpper(float v) { setLimits(kUpper, v); }
    float getPercent() { return getLimits(kOkPercent); }
    void setPercent(float v) { setLimits(kOkPercent, v); }
    bool getMatchNG();
    int getItemRGB();
    void setItemRGB(int code);

    // ---- Edit count ----
    long Edited() const { return edited_; }
    // Counts changes; the window's counter (hooks) hears of each.
    void setEdited(long n);
    void resetEdited() { edited_ = 0; }

    // ---- Frames ----
    // Appends a frame for a newly drawn outline ("frameArray": header and outline); false with an
    // alert at 31 frames or under 32 pixels.
    Boolean addFrameArray(const plist::Value& frameArray, const plist::Value* subParam = nullptr);
    // Appends a copy of the selected frame at no offset.
    Boolean copySelectedFrameArray();
    // Copies the selected frame's sets to its fellow frames of the same OR or frame number.
    Boolean friendCopy();

    // ---- Parameter sets ----
    void addParamAction();
    void delParamAction();
    // Tag 1 adds a set, tag 2 deletes the selected one.
    void paramAction(int tag);

    // ---- Level window ----
    // The automatic window of the selected set at the frame's trial offset, widened by one step.
    void updateLimit();
    // Moves the window out (step >= 0) or in (step < 0) by one step; false when refused.
    Boolean LimitUpDown(int step);

    // ---- Undo ----
    void SetUndoData();
    void ClearUndoData();
    bool hasUndoData() const { return undoData_ != nullptr; }
    // Puts the snapshot back and drops it; false without one.
    bool Undo();

    // ---- Tool actions (by the sender's tag; 0 the view's Delete keys) ----
    // Runs the frame operations of the tool tags 0 to 7 and 9 to 11 (tags 7, 10 and 11 with the
    // Option key offer to set the sender's value on every histogram object); answers false for a
    // tag that is the window's own (8, 12, 21, -1, -2). After tag 11 the window takes the new
    // filtered picture as for tag 21.
    bool toolAction(int tag, ToolSender sender = {});

    // ---- Selection reaction ----
    void resistRGB();
    void rowChange();
    // A change of a set's channel ("itemRGB2") or inverted flag ("xx2") in the set table.
    void observeParamChange(std::string_view keyPath);
    void SetInvalidHistWin(bool invalid) { invalidHistWin_ = invalid; }
    bool invalidHistWin() const { return invalidHistWin_; }

    // ---- Inset control ----
    // True when the selected frame can take an inset: a two-element "frameArray" of a tool kind
    // neither 0 nor 3.
    bool canInset();
    // The slider's value set on the selected frame's header (below 10 none); answers the box's
    // fill, or nothing when the frame cannot take an inset. Runs the trial and the refresh.
    std::optional<InsetFill> InsetFromSlider(double value);
    // The selected frame's inset percent and the fill the box opens with.
    std::optional<std::pair<int, InsetFill>> InsetForButton();

    // ---- Mask files ----
    // Save confirmed: writes the list in the form the name's extension names; false with no
    // frames or when writing fails.
    bool saveMask(const std::filesystem::path& path);
    // Save cancelled: the mask-file snapshot becomes the current list.
    void saveMaskCancelled();
    // Load confirmed: the list becomes the file's frames, the last one picked; a file that cannot
    // be read leaves the list as it was.
    bool loadMask(const std::filesystem::path& path);
    // Load cancelled: the snapshot, when there is one, replaces the list.
    void loadMaskCancelled();

private:
    void redrawGraph();
    bool visible();
    void countNewFrame(const plist::Value& frameArray);

    HistObject& controller_;
    EditorFrameHooks hooks_;
    HistImageView* view_ = nullptr;
    int setRow_ = -1;
    long edited_ = 0;
    bool invalidHistWin_ = false;
    int remembered_ = -1; // the frame row of the last channel change
    Handle undoData_ = nullptr;
    int undoRow_ = -1;
    Handle keepData_ = nullptr;
};

} // namespace q7n::hist
