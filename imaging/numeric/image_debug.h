// The image debug list: intermediate pictures that any check drops in (a world or a 32-bit ARGB
// buffer, optionally with the object it belongs to), shown stacked over each other by the
// floating debug window, and a small filter bench whose steps (grey channel, percentage
// black-and-white threshold, erosion, dilation, blob labelling by size) run on the selected
// object's target picture, each timed, and are saved to and read from a property list.
//
// One shared list (ImageDebug::defaultObject) lives from its first use until its window is
// closed (closeShared). Items are dictionaries with fixed keys (below) plus their picture; a saved
// filter set is the array of the items' dictionaries, which never hold the picture.
//
// The window itself lives above this layer: it registers ImageDebugHooks::openWindow to be shown
// with the list and observes the list through setObserver. What the bench reaches of the camera,
// the selected object, the stage and the matching layer goes through ImageDebugHooks; until an
// owner fills a slot it answers as a machine without that feature.
//
// Failures report nothing: a missing buffer, world or object adds nothing or leaves a step's
// picture unchanged; the bench does nothing without a selected object. Main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct OBJ;

namespace q7n::numeric {

// Keys of an item.
inline constexpr const char* kDebugKeyImage = "image";
inline constexpr const char* kDebugKeyAlpha = "alpha";
inline constexpr const char* kDebugKeyMovePoint = "movePoint";
inline constexpr const char* kDebugKeyFilterItem = "filterItem";
inline constexpr const char* kDebugKeyGrayscale = "grayscale";
inline constexpr const char* kDebugKeyBinaryMin = "binary_threshold_min";
inline constexpr const char* kDebugKeyErosionKernel = "erosion_kernel";
inline constexpr const char* kDebugKeyDilationKernel = "dilation_kernel";
inline constexpr const char* kDebugKeyLabelShortMin = "lebeling_short_min";
inline constexpr const char* kDebugKeyLabelLongMin = "lebeling_long_min";
inline constexpr const char* kDebugKeyTime = "time";

// Filter steps ("filterItem").
enum DebugFilterStep : int {
    kDebugStepShow = 0,
    kDebugStepGrey = 1,
    kDebugStepBlackWhite = 2,
    kDebugStepErosion = 3,
    kDebugStepDilation = 4,
    kDebugStepLabelling = 5,
};

// A picture of the list: 32-bit pixels A, R, G, B, rows of width × 4 bytes.
struct DebugPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<UInt8> pixels;

    // A copy of the buffer's pixels; none for no buffer, no data or an empty size.
    static std::shared_ptr<DebugPicture> fromBuffer(const vImage_Buffer* buffer);
    std::size_t rowBytes() const { return width * 4; }
    vImage_Buffer buffer() { return vImage_Buffer{pixels.data(), height, width, rowBytes()}; }
};

struct ImageDebugItem {
    std::shared_ptr<DebugPicture> image; // the "image" entry, none for a filter step never run
    plist::Dict keys;                    // every other entry

    double number(const char* key, double fallback = 0) const;
    // The opacity it is drawn with over the first selected picture: "alpha", or 0.5 when that is
    // 0 or less.
    double drawAlpha() const;
};

// The selected object as the filter bench reads it.
struct DebugTargetObject {
    UInt8 lighting = 0; // lighting selection of its target picture
    UInt8 zoom = 0;     // zoom flag
    Rect rect{};        // rectangle in the board image
    float angle = 0;    // degrees
    // Its mask region (none: no mask) and the rectangle the region is drawn for; the region is
    // mapped from maskFrame onto rect.
    RgnHandle mask = nullptr;
    Rect maskFrame{};
};

class ImageDebug;

struct ImageDebugHooks {
    static constexpr const char* kHookBag = "imaging.imageDebug";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The debug window: shown for the shared list when it is made. Headless there is no window.
    Slot<void(ImageDebug& list)> openWindow{"openWindow", [](ImageDebug&) {}};
    // Inspection run: an object's board position in stage coordinates.
    Slot<LongPoint(OBJ** obj)> getObjRealLongPoint{"getObjRealLongPoint", [](OBJ**) {
                                                       return LongPoint{0, 0};
                                                   }};
    // Machine: moves the stage (false without a controller).
    Slot<bool(long x, long y)> Aptp{"Aptp", [](long, long) { return false; }};
    // Camera: the target picture of a lighting selection as a new ARGB buffer that the caller frees
    // (false without a camera). A new frame is asked of the red world's bag (imaging/filters/red_world.h).
    Slot<bool(UInt8 lighting, UInt8 zoom, Rect rect, float angle, vImage_Buffer* out)> GetTarget_vImageBuffer{
        "GetTarget_vImageBuffer", [](UInt8, UInt8, Rect, float, vImage_Buffer*) { return false; }};
    // Board view: the selected object (false when none is selected).
    Slot<bool(DebugTargetObject* out)> selectedObject{"selectedObject",
                                                      [](DebugTargetObject*) { return false; }};
    // Board view: a length in pixels as a real length for the zoom flag. Without the board view's
    // preferences the length stays in pixels.
    Slot<double(double pixels, UInt8 zoom)> pixelToRealZoom{"pixelToRealZoom",
                                                            [](double pixels, UInt8) { return pixels; }};
    // Pattern matching: morphology with a k × k kernel, in place. Without the matching layer the
    // picture stays as it is.
    Slot<void(vImage_Buffer* buffer, int k)> vImageErode{"vImageErode", [](vImage_Buffer*, int) {}};
    Slot<void(vImage_Buffer* buffer, int k)> vImageDilate{"vImageDilate", [](vImage_Buffer*, int) {}};
    // The window's file panels for readParam and saveParam: the chosen file, none when cancelled.
    Slot<std::optional<std::filesystem::path>()> chooseParamToRead{
        "chooseParamToRead", []() -> std::optional<std::filesystem::path> { return std::nullopt; }};
    Slot<std::optional<std::filesystem::path>()> chooseParamToSave{
        "chooseParamToSave", []() -> std::optional<std::filesystem::path> { return std::nullopt; }};
};

inline ImageDebugHooks& imageDebugHooks() {
    return hooks::Hooks<ImageDebugHooks>::get();
}

class ImageDebug {
public:
    ImageDebug() = default;
    ImageDebug(const ImageDebug&) = delete;
    ImageDebug& operator=(const ImageDebug&) = delete;

    // The shared list, made (and its window shown) on first use.
    static ImageDebug& defaultObject();
    static bool hasShared();
    // Its window was closed: the observer and the items go, and the next use makes a new list.
    static void closeShared();

    // Adding and removing pictures. With n not 0, the oldest item goes while more than n are held.
    void addImage(std::shared_ptr<DebugPicture> image, float alpha, unsigned n);
    void addImage(std::shared_ptr<DebugPicture> image, float alpha) { addImage(std::move(image), alpha, 0); }
    void addImage(const vImage_Buffer* buffer);
    void addImageAndObjInfo(const vImage_Buffer* buffer, OBJ** obj);
    void removeAllImages();
    void removeSelectedImages();

    const std::vector<ImageDebugItem>& items() const { return items_; }
    std::vector<ImageDebugItem>& items() { return items_; }
    // Selected rows, ascending; rows past the end are dropped.
    const std::vector<std::size_t>& selection() const { return selection_; }
    void setSelection(std::vector<std::size_t> rows);

    // A new filter step with its defaults, inserted at `row` or appended.
    void addFilterStep(std::optional<std::size_t> row = std::nullopt);
    static ImageDebugItem newFilterStep();

    // The window's buttons by tag: 1 remove the selected items, 2 move the stage to the first
    // selected item's position, 3 add a filter step (at the first selected row with option held),
    // 4 run the bench, 10 read a filter set, 11 save it.
    void myAction(int tag, bool optionKey = false);

    // What the picture view draws: the selected items' pictures in selection order, the first
    // opaque and each further one at its drawAlpha.
    struct Layer {
        std::shared_ptr<DebugPicture> picture;
        double opacity = 1;
    };
    std::vector<Layer> drawLayers() const;

    // The filter bench on the selected object's target picture.
    void testFilter();
    // The steps, in place on the picture; each stores its duration and resulting picture in the
    // item. grayscale returns the channel used (0: nothing changed).
    int grayscale(ImageDebugItem& item, vImage_Buffer* picture);
    void binary(ImageDebugItem& item, int channel, long area, vImage_Buffer* picture);
    void erosion(ImageDebugItem& item, vImage_Buffer* picture);
    void dilation(ImageDebugItem& item, vImage_Buffer* picture);
    void labeling(ImageDebugItem& item, UInt8 zoom, vImage_Buffer* picture);

    // Filter sets: the items' dictionaries without pictures. readParam replaces the list with the
    // file's array; a file that is no property-list array changes nothing and gives false.
    bool readParam(const std::filesystem::path& path);
    bool saveParam(const std::filesystem::path& path) const;

    // Called whenever the items' pictures, the list or the selection change.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    void changed() const;
    void finishStep(ImageDebugItem& item, const vImage_Buffer* picture, double started);

    std::vector<ImageDebugItem> items_;
    std::vector<std::size_t> selection_;
    std::function<void()> observer_;
};

} // namespace q7n::numeric

extern template class q7n::hooks::Hooks<q7n::numeric::ImageDebugHooks>;

// The plain entry points of the checks.
void imageDebugOpen();
void imageDebugRemoveAllImages();
// A 16-bit world is widened to 32 bits, a 32-bit world taken as it is; other depths add nothing.
void imageDebugAddGWorldImage(GWorldPtr world, OBJ** obj);
void imageDebugAddGWorldImage2(GWorldPtr world);
// Rectangle r of the world.
void imageDebugAddGWorldImageInRect(GWorldPtr world, Rect r);
void imageDebugAddvImage(const vImage_Buffer* buffer);
void imageDebugAddvImage(const vImage_Buffer* buffer, unsigned n);
void imageDebugAddvImageAndObjInfo(const vImage_Buffer* buffer, OBJ** obj);
