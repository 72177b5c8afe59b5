// The camera's tone-curve editor: 64 register values over the input range 0 .. 255, some of them
// markers the curve passes through. The curve is drawn through the markers, rasterised offscreen
// and read back into the unmarked registers and a 256-byte lookup table, which goes to the
// editor's delegate. The curves of every location (camera) and channel live in one dictionary
// kept in the user preference list under the editor's preference name.
//
// The model runs without a window; the window toolkit, when present, attaches the editor's
// window to it (LutSetupWindowPort). Main thread only.
//
// The curve view (lutSetupView) keeps the curve's bitmap in the view's own size, rows from the
// top, bytes A, R, G, B; its drawing coordinates count y upwards from the bottom edge, so that a
// register value v lies on row height - 1 - v and the read-back (256 - row) gives v again.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"

namespace q7n::camera {

class lutSetup;

inline constexpr int kLutRegisterCount = 64;
inline constexpr int kLutTableSize = 256;
inline constexpr int kLutMaxRegisterValue = 256;
// The curve view: one column per table input 0 .. 255 (a width at which the nearest-register rule
// of the mouse finds every register), one row per value 0 .. 256.
inline constexpr int kLutViewWidth = 256;
inline constexpr int kLutViewHeight = 257;
// Window widths of the three sizes and the window's height.
inline constexpr int kLutPanelWidths[3] = {414, 655, 955};
inline constexpr int kLutPanelHeight = 380;
// Items of the location menu (only the first can be chosen).
inline constexpr int kLutLocationCount = 4;

inline constexpr const char* kLutRegisterValueKey = "registerValue";
inline constexpr const char* kLutMarkerKey = "marker";
inline constexpr const char* kLutTableValueKey = "tableValue";
inline constexpr const char* kLutCurrentChannelKey = "currentChannel";
inline constexpr const char* kLutGammaPercentKey = "gammaPercent";
inline constexpr std::array<const char*, 4> kLutChannelTitles = {"All", "R", "G", "B"};
inline constexpr const char* kLutDefaultPreferName = "RADgammaSetups";

// Keys of the curve dictionary: "camera_%d_%@", "channel_%d", "manual_%d".
std::string lutCameraKey(int cameraNo, std::string_view channel);
std::string lutChannelKey(int cameraNo);
std::string lutManualKey(int cameraNo);
// The input of register j: floor(j x 255 / 63).
int lutRegisterInput(int j);
// Whether an imported curve dictionary holds whole curves: at least one "camera_%d_%@" entry, and
// every such entry an array of 64 point dictionaries, each with a numeric "registerValue".
bool lutCurvesAreWhole(const plist::Dict& dict);

// A register entry's fields, read leniently (a missing or odd field reads 0 / false).
int lutRegisterValue(const plist::Value& entry);
bool lutRegisterMarker(const plist::Value& entry);
// The "tableValue" of the first entry, empty when there is none.
std::vector<std::uint8_t> lutTableValue(const plist::Array& registers);

struct LutPoint {
    double x = 0;
    double y = 0;
    bool operator==(const LutPoint&) const = default;
};

// Parametric cubic spline through the points, chord-length parameters, relaxed ends: each
// segment sampled 63 times from its start, then the last point; 63 (m - 1) + 1 points for m
// points. Repeated consecutive points count once; fewer than two points come back as they are.
std::vector<LutPoint> SplineStream2(std::span<const LutPoint> points);

// The curve's offscreen bitmap: rows from the top, 4 bytes A, R, G, B per pixel.
struct LutBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::size_t rowBytes() const { return std::size_t(width) * 4; }
    // Whether the pixel belongs to the curve (is not white).
    bool isCurve(int x, int y) const;
};

// The rows of column x that hold the curve: first and last from the top, or nothing.
struct LutColumnSpan {
    int first = 0;
    int last = 0;
};
std::optional<LutColumnSpan> lutCurveColumn(const LutBitmap& bitmap, int x);

// Reads the curve back: each unmarked register gets 256 - first - (last - first) / 2 of its
// column (0 for an empty column); the first entry's "tableValue" gets, for columns 0 .. 255,
// 255 - first - (last - first) / 2 limited to 0 .. 255 (0 for an empty column). Nothing for an
// array of other than 64 entries.
void readRegisterFromImage(const LutBitmap& bitmap, plist::Array& registers);

struct LutColor {
    double r = 0, g = 0, b = 0, a = 1;
    bool operator==(const LutColor&) const = default;
};

// What the curve view tells its delegate (the editor). Each has a "not answered" default.
class lutSetupViewDelegate {
public:
    virtual ~lutSetupViewDelegate() = default;
    virtual void writeRegisters(bool /*enabled*/) {}
    virtual void gammaDidStatusChange(bool /*flag*/) {}
    virtual void updateLookupTable(const std::vector<std::uint8_t>& /*table*/, bool /*enabled*/) {}
};

// Cocoa's key characters that the view handles.
inline constexpr unsigned kLutKeyDelete = 127;
inline constexpr unsigned kLutKeyUpArrow = 0xF700;
inline constexpr unsigned kLutKeyDownArrow = 0xF701;
inline constexpr unsigned kLutKeyDeleteForward = 0xF728;
inline constexpr unsigned kLutKeyDeleteCharacter = 0xF73E;

// The curve view without the window toolkit: the register entries being edited, the curve
// bitmap, the selection and the editing state. Points are in the view's coordinates (y upwards).
class lutSetupView {
public:
    explicit lutSetupView(int width = kLutViewWidth, int height = kLutViewHeight);

    int width() const { return bitmap_.width; }
    int height() const { return bitmap_.height; }

    // The register entries (shared with the editor).
    plist::Array& registers() { return registers_; }
    const plist::Array& registers() const { return registers_; }
    void setRegisters(plist::Array registers) { registers_ = std::move(registers); }

    // Register index, -1 for none.
    int selectedMarker() const { return selectedMarker_; }
    void setSelectedMarker(int index) { selectedMarker_ = index; }
    bool dragNow() const { return dragNow_; }
    bool enable() const { return enable_; }
    const LutColor& lineColor() const { return lineColor_; }
    void setLineColor(LutColor color) { lineColor_ = color; }
    void setDelegate(lutSetupViewDelegate* delegate) { delegate_ = delegate; }
    lutSetupViewDelegate* delegate() const { return delegate_; }
    // Asked to redisplay the view (the window's widget sets it).
    void setNeedsDisplay(std::function<void()> f) { needsDisplay_ = std::move(f); }
    void needsDisplay() const;

    const LutBitmap& image() const { return bitmap_; }

    // The curve through the markers rasterised into the bitmap, then read back (64 entries only).
    void drawPathToImage();
    void readRegisterFromImage();
    // The view's picture into a context of the view's size: the curve (half opacity when
    // disabled), the markers, the grid or the disabled veil, the drag label.
    void drawRect(CGContextRef c) const;

    // Editing (only while enabled).
    void mouseDown(double x, double y);
    void mouseDragged(double x, double y);
    void mouseUp();
    // Delete, delete-forward, delete-character, Up and Down arrows; false for any other key (the
    // standard handling).
    bool keyDown(unsigned character, bool shift);
    void setEnable(bool flag);

    // Forwarded to the delegate.
    void writeRegisters(bool enabled);
    void gammaDidStatusChange(bool flag);
    void updateLookupTable(const std::vector<std::uint8_t>& table, bool enabled);

    // The register nearest to x for the view's width.
    int registerAt(double x) const;

private:
    bool editable() const;
    void setRegisterValue(int index, int value);

    LutBitmap bitmap_;
    plist::Array registers_;
    int selectedMarker_ = -1;
    bool dragNow_ = false;
    bool enable_ = true;
    LutColor lineColor_;
    lutSetupViewDelegate* delegate_ = nullptr;
    std::function<void()> needsDisplay_;
};

// What the editor asks of its owner. Each question has a "not answered" default: a delegate that
// does not answer leaves the editor's own default in place.
class LutSetupDelegate {
public:
    virtual ~LutSetupDelegate() = default;
    // The table dictionary (channel title -> register array, "currentChannel"), the enabled flag,
    // the location and the editor that sends it.
    virtual void gammaSetup_updateLookupTable(const plist::Dict& table, bool enabled, int location,
                                              lutSetup* sender) = 0;
    // The camera of a location (nothing: the location itself).
    virtual std::optional<int> gammaSetup_cameraNoFromLocation(int /*location*/) { return std::nullopt; }
    // Whether a location's camera is enabled (nothing: only location 0).
    virtual std::optional<bool> gammaSetup_isCameraEnable(int /*location*/) { return std::nullopt; }
    virtual void gammaSetup_writeRegisters(const plist::Array& /*registers*/, bool /*enabled*/,
                                           int /*location*/) {}
    virtual void gammaSetup_locationDidChange(int /*location*/) {}
};

// The editor's window as the model sees it; made by the window toolkit (LutSetupWindowPort).
class LutSetupWindowFace {
public:
    virtual ~LutSetupWindowFace() = default;
    // To the front and key.
    virtual void showWindow() = 0;
    virtual void orderOut() = 0;
    // Width kLutPanelWidths[size], height kLutPanelHeight, top edge kept.
    virtual void expandPanel(int size) = 0;
    // The model's controls (menu, switch, channel cell) changed: show them again.
    virtual void controlsChanged() = 0;
    // The open sheet for one "plist" file and the save sheet of type "plist": the chosen path.
    virtual std::optional<std::filesystem::path> runOpenSheet() = 0;
    virtual std::optional<std::filesystem::path> runSaveSheet() = 0;
};

// The window toolkit's maker of the editor's window; until it registers, no window exists.
struct LutSetupWindowPort {
    static constexpr const char* kHookBag = "camera.lutSetupWindow";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<std::unique_ptr<LutSetupWindowFace>(lutSetup& editor)> makeLutSetupWindow{
        "makeLutSetupWindow", [](lutSetup&) { return std::unique_ptr<LutSetupWindowFace>(); }};
};

inline LutSetupWindowPort& lutSetupWindowPort() {
    return hooks::Hooks<LutSetupWindowPort>::get();
}

class lutSetup {
public:
    // Preference name "RADgammaSetups" unless given.
    lutSetup();
    explicit lutSetup(std::string preferName);
    ~lutSetup();
    lutSetup(const lutSetup&) = delete;
    lutSetup& operator=(const lutSetup&) = delete;

    // Stores the delegate; with one: no location, menuSetup, updateLocationNo(0, reload).
    void setDelegate(LutSetupDelegate* delegate);
    LutSetupDelegate* delegate() const;
    void setParent(void* parent);
    void* parent() const;
    // Enables editing (and so sends the current table to the delegate) or disables it; the
    // manual set-up switch follows.
    void setEnable(bool flag);
    // Small size, the window to the front (nothing without a window).
    void showWindow();

    const std::string& preferName() const;
    // The names the export logs carry: the Option export into the application-support folder and
    // a failed save through the save panel ("Q7N_FHDLUTparam" for both unless set).
    void setExportLogNames(std::string optionExport, std::string saveFailure);

    // The curve dictionary and its stored forms.
    plist::Dict& gammaDataDict();
    const plist::Dict& gammaDataDict() const;
    // Fills the four channels of a camera with the reset curve where missing (all when enforced).
    static void ResetRegister(plist::Dict& dict, int cameraNo, bool enforce);
    // The factory file: "<resources>/<preferName>.plist"; true when a dictionary was read.
    std::filesystem::path factoryFilePath() const;
    bool initGammaCurveFromFile();
    // A readable dictionary file replaces the curve dictionary; true when it did.
    bool loadGammaCurveFromFile(const std::filesystem::path& path);
    // The user's import: only a file of whole curves replaces the dictionary; any other is refused
    // with a message and the curves stay. True when it replaced them.
    bool importGammaCurveFile(const std::filesystem::path& path);
    // "~/Library/Application Support/velkora_AOI/<preferName>.plist" on this machine.
    std::filesystem::path applicationSupportFilePath() const;

    // Locations and channels.
    int cameraNoFromLocation(int location) const;
    bool isCameraEnable(int location) const;
    void menuSetup();
    void selectLocationNo(int n);
    void updateLocationNo(int n);
    void updateLocationNo(int n, bool reload);
    void reloadLookupTable();
    plist::Dict readLookupTableWithLocationNo(int n, bool* isEnable) const;
    void writeLookupTableWithLocationNo(int n, const plist::Dict& lookupDict, bool isEnable);
    int currentLocationNo() const;
    const std::string& currentChannel() const;

    // The controls the window shows: the location menu's selected item and which items are
    // enabled, the manual set-up switch, the selected channel cell.
    int selectedMenuItem() const;
    void selectMenuItem(int item);
    bool isMenuItemEnabled(int item) const;
    bool manualSetupState() const;
    void setManualSetupState(bool on);
    int selectedChannelCell() const;
    void selectChannelCell(int cell);
    const plist::Dict& gammaSetup() const;

    // Window size 0, 1 or 2.
    int expandStatus() const;
    void expandPanel(int size);
    void toggleExpand();

    // The buttons by tag (optionKey: the Option key was held).
    void buttonAction(int tag, bool optionKey = false);
    void openFile();
    void openPanelDidEnd(const std::optional<std::filesystem::path>& path);
    void savefile();
    void savePanelDidEnd(const std::optional<std::filesystem::path>& path);

    lutSetupView& view();
    LutSetupWindowFace* window() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::LutSetupWindowPort>;
