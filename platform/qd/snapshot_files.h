// Snapshot files, the layer drawing services of the main window's views, and two Cocoa drawing
// services (a caption and a bezel button) for any bitmap context.
//
// Snapshots: doSaveImage proposes a file (the format and name remembered in the user defaults
// "snapeFileType" and "snapeFileName", else "World" for a picture twice the camera view wide and
// "Screen" for anything else), lets the operator choose through the save panel, encodes the world
// in the chosen format and writes the file atomically. The panel and the encoders belong to the
// window toolkit and the image formats above this layer, which register SnapshotHooks at
// start-up; until then no panel opens (a cancel) and nothing is written. doLoadImage reads a TIFF,
// PNG or JPEG picture (and BMP and GIF once the toolkit registers its readers) chosen in the open
// panel into a new world scaled to a rectangle.
//
// The layer services reach the main window's views through MainWindowHooks (view_ports.h) and
// the camera view rectangle through CopyBitsWindowHooks (copy_bits.h); without a main window they
// do nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cocoa/cocoa_types.h"
#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::qd {

inline constexpr const char* kSnapFileNameKey = "snapeFileName";
inline constexpr const char* kSnapFileTypeKey = "snapeFileType";

struct SnapshotFormat {
    const char* title;
    const char* extension;
};
// Index 0 BMP, 1 JPEG, 2 TIFF, 3 GIF, 4 PNG.
inline constexpr SnapshotFormat kSnapshotFormats[] = {
    {"BMP", "bmp"}, {"JPEG", "jpeg"}, {"TIFF", "tiff"}, {"GIF", "gif"}, {"PNG", "png"},
};
inline constexpr int kSnapshotFormatCount = 5;
// The file types the load panel offers.
inline constexpr const char* kSnapshotLoadTypes[] = {"bmp",  "BMP",  "jpeg", "jpg", "JPG", "JPEG",
                                                     "tiff", "TIFF", "gif",  "GIF", "png", "PNG"};

// What the save panel is opened with.
struct SnapshotSaveRequest {
    std::string message;     // the localised "Make screen picture file"
    int typeIndex = 0;       // the format chosen in the pop-up at first
    std::string extension;   // the required extension for that format
    std::string name;        // the proposed file name, without extension
    bool wholeBoard = false; // the board picture: the panel's background is (0.6, 0.6, 0.7)
    cocoa::Color background{};
};
// What the operator chose.
struct SnapshotSaveChoice {
    std::filesystem::path file;
    int typeIndex = 0;
};

// TIFF, PNG and JPEG files through the bitmap images of the Cocoa layer.
std::optional<codec::ArgbImage> readSnapshotPicture(const std::filesystem::path& file);

struct SnapshotHooks {
    static constexpr const char* kHookBag = "platform.snapshots";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The save panel; nothing on cancel.
    Slot<std::optional<SnapshotSaveChoice>(const SnapshotSaveRequest& request)> savePanel{
        "savePanel",
        [](const SnapshotSaveRequest&) -> std::optional<SnapshotSaveChoice> { return std::nullopt; }};
    // The world's pixels as file data of the format; nothing when it cannot be encoded.
    Slot<std::optional<std::vector<std::uint8_t>>(GWorldPtr world, int typeIndex)> encode{
        "encode", [](GWorldPtr, int) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; }};
    // The open panel for a picture (title, file types); nothing on cancel.
    Slot<std::optional<std::filesystem::path>(const std::string& title)> openPanel{
        "openPanel", [](const std::string&) -> std::optional<std::filesystem::path> { return std::nullopt; }};
    // The picture of a file as A, R, G, B pixels; nothing when it cannot be read. Until the
    // toolkit registers its readers, TIFF, PNG and JPEG files are read here.
    Slot<std::optional<codec::ArgbImage>(const std::filesystem::path& file)> readPicture{"readPicture",
                                                                                         readSnapshotPicture};
    // The camera view's width is read of tvRect (platform/cocoa/small_controls.h).
    // The board image world (gWorld); null when there is none.
    Slot<GWorldPtr()> boardWorld{"boardWorld", []() -> GWorldPtr { return nullptr; }};
};

// The save panel's request for a picture of the rect, from the defaults.
SnapshotSaveRequest snapshotSaveRequest(const Rect& rect);
// The name stored after a save: the chosen file's name without folder and extension.
std::string snapshotStoredName(const std::filesystem::path& file);

// Where DrawString_CocoaDe puts text of the size when given an empty rectangle: 20 units below
// the clip box's top and 20 in from its left, or centred across the clip box.
CGRect drawStringAutoRect(CGRect clipBox, CGSize textSize, bool centred);

} // namespace q7n::qd

extern template class q7n::hooks::Hooks<q7n::qd::SnapshotHooks>;

// Always 1; the file is written when the operator confirms and the world can be encoded.
short doSaveImage(GWorldPtr world, const Rect* rect, FSSpec* spec);
// A new world of rect at the screen depth holding the chosen picture scaled to it; null when
// cancelled or unreadable.
GWorldPtr doLoadImage(const Rect* rect);
Boolean pathToFSSpec(const char* path, FSSpec* spec);

// A context over the image of main view n; null when the view has none. The caller releases it.
CGContextRef getCGImageContext(int n);
// The layer of view n shows a copy of its image.
void drawLayerItem(int n);
// Copies the camera view's image (view 2) into the board world at the camera view rectangle.
void ReturnCGImage2gWorld();

void DrawString_CocoaDe(CGContextRef c, const char* text, int ignored, CGRect rect, Boolean centred);
void DrawButton_CocoaDe(CGContextRef c, const char* text, const Rect* rect, Boolean bezel);
