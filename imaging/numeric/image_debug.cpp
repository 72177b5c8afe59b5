/*
 * Keeps one shared list of debug rows, pictures and filter steps alike, and runs the steps on the
 * pixels of the selected object. The free functions at the end copy worlds and buffers into that
 * list, and the first use creates the list and asks a hook to open its window. Changes to the rows
 * or the selection finish with changed(), through which an observer learns of them. testFilter
 * walks the rows in order over a single pixel buffer, so a step works on what the steps before it
 * left there and keeps its own snapshot of the result. Selected rows are indexes into the list,
 * held ascending and unique, and the methods that insert or remove rows adjust them.
 */
#include "imaging/numeric/image_debug.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "imaging/fill/image_regions.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

Q7N_HOOK_BAG(q7n::numeric::ImageDebugHooks)

namespace q7n::numeric {

namespace {

// The holder is created on first call, so it can be used at any point of start-up. It stays null
// until defaultObject fills it and becomes null again after closeShared.
std::unique_ptr<ImageDebug>& sharedSlot() {
    static std::unique_ptr<ImageDebug> shared;
    return shared;
}

double nowSeconds() {
    return double(time::microseconds()) / 1e6;
}

// Pixel values as the fills read them: the stored bytes high byte first.
constexpr UInt32 kBlobMark = 0x00FFFFFF; // alpha 0, red, green, blue 255
// Differs from kBlobMark only in red. Both have alpha 0, so a filled blob no longer matches the
// opaque white that labeling looks for.
constexpr UInt32 kKeptBlob = 0x0000FFFF; // alpha 0, red 0, green and blue 255

// Steps by rowBytes, not by width x 4, because rows may carry padding. Nothing is checked here:
// callers test usable() first and keep x and y within the picture.
UInt8* pixelAt(vImage_Buffer* b, std::size_t x, std::size_t y) {
    return static_cast<UInt8*>(b->data) + y * b->rowBytes + x * 4;
}

// The rowBytes test guarantees that width x 4 bytes can be read from a row without running into
// the next one.
bool usable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= b->width * 4;
}

} // namespace

// Makes a copy of its own, so the caller may change or free the buffer at once. Null for a buffer
// that is not usable. Rows are copied one by one because the two strides can differ.
std::shared_ptr<DebugPicture> DebugPicture::fromBuffer(const vImage_Buffer* buffer) {
    if (!usable(buffer)) return nullptr;
    auto picture = std::make_shared<DebugPicture>();
    picture->width = buffer->width;
    picture->height = buffer->height;
    picture->pixels.resize(picture->rowBytes() * picture->height);
    for (std::size_t y = 0; y < buffer->height; ++y) {
        std::memcpy(picture->pixels.data() + y * picture->rowBytes(),
                    static_cast<const UInt8*>(buffer->data) + y * buffer->rowBytes, picture->rowBytes());
    }
    return picture;
}

// The fallback serves both for a missing key and for a value that is not a number, such as a
// string in a parameter file.
double ImageDebugItem::number(const char* key, double fallback) const {
    auto it = keys.find(key);
    if (it == keys.end()) return fallback;
    return it->second.number().value_or(fallback);
}

// An alpha of 0 or below would make the picture invisible, so it is drawn at 0.5 instead.
double ImageDebugItem::drawAlpha() const {
    const double alpha = number(kDebugKeyAlpha);
    return alpha > 0 ? alpha : 0.5;
}

ImageDebug& ImageDebug::defaultObject() {
    auto& shared = sharedSlot();
    if (!shared) {
        shared = std::make_unique<ImageDebug>();
        // The object is stored before the window opens, so a hook that asks for defaultObject()
        // during the call gets this object and does not start a second creation.
        imageDebugHooks().openWindow(*shared);
    }
    return *shared;
}

bool ImageDebug::hasShared() {
    return sharedSlot() != nullptr;
}

void ImageDebug::closeShared() {
    auto& shared = sharedSlot();
    if (!shared) return;
    // The observer goes first: removeAllImages ends in changed(), which would otherwise call it
    // while the object is being taken down.
    shared->observer_ = nullptr;
    shared->removeAllImages();
    shared.reset();
}

void ImageDebug::changed() const {
    if (observer_) observer_();
}

// Appends a row; n is the length limit and 0 means none. At most one row, the oldest, is dropped
// per call, so a list already longer than n keeps its length and does not shrink to n. With n = 3
// and three rows, the new row makes four, row 0 goes, and a selection of {0, 2} becomes {1}.
void ImageDebug::addImage(std::shared_ptr<DebugPicture> image, float alpha, unsigned n) {
    ImageDebugItem item;
    item.image = std::move(image);
    item.keys[kDebugKeyAlpha] = plist::Value(alpha);
    items_.push_back(std::move(item));
    if (n != 0 && items_.size() > n) {
        items_.erase(items_.begin());
        // The rows below the removed one move up by one.
        std::vector<std::size_t> kept;
        for (std::size_t row : selection_) {
            if (row > 0) kept.push_back(row - 1);
        }
        selection_ = std::move(kept);
    }
    changed();
}

void ImageDebug::addImage(const vImage_Buffer* buffer) {
    auto picture = DebugPicture::fromBuffer(buffer);
    if (picture) addImage(std::move(picture), 0.5f, 0);
}

// Adds the picture with the object's position, which command 2 of myAction reads back. Without obj
// the position is left out and that command does nothing for the row. An unusable buffer adds
// nothing.
void ImageDebug::addImageAndObjInfo(const vImage_Buffer* buffer, OBJ** obj) {
    auto picture = DebugPicture::fromBuffer(buffer);
    if (!picture) return;
    ImageDebugItem item;
    item.image = std::move(picture);
    item.keys[kDebugKeyAlpha] = plist::Value(0.5f);
    if (obj) {
        // Two 32-bit stage coordinates, h then v, in the host's order.
        const LongPoint p = imageDebugHooks().getObjRealLongPoint(obj);
        plist::Data data;
        data.bytes.resize(8);
        std::memcpy(data.bytes.data(), &p.h, 4);
        std::memcpy(data.bytes.data() + 4, &p.v, 4);
        item.keys[kDebugKeyMovePoint] = plist::Value(std::move(data));
    }
    items_.push_back(std::move(item));
    changed();
}

void ImageDebug::removeAllImages() {
    items_.clear();
    selection_.clear();
    changed();
}

void ImageDebug::removeSelectedImages() {
    if (selection_.empty()) return;
    // Erases from the highest row down so that the rows still to be erased keep their indexes: for
    // {1, 3}, row 3 goes first and row 1 is still row 1. This relies on the ascending,
    // duplicate-free order set by setSelection.
    for (auto it = selection_.rbegin(); it != selection_.rend(); ++it) {
        items_.erase(items_.begin() + std::ptrdiff_t(*it));
    }
    selection_.clear();
    changed();
}

// Establishes what the other methods count on: rows ascending, without duplicates and within the
// list. Sorting has to come first because unique only removes neighbouring equals.
void ImageDebug::setSelection(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](std::size_t row) { return row >= items_.size(); });
    selection_ = std::move(rows);
    changed();
}

// The starting values of a step. Every step carries the parameters of all kinds, so its kind can
// be changed later without adding keys. The binary minimum is a percentage of the area; the two
// label minimums are multiplied by 100 before labeling compares them.
ImageDebugItem ImageDebug::newFilterStep() {
    ImageDebugItem item;
    item.keys[kDebugKeyFilterItem] = plist::Value(int(kDebugStepShow));
    item.keys[kDebugKeyBinaryMin] = plist::Value(5);
    item.keys[kDebugKeyErosionKernel] = plist::Value(3);
    item.keys[kDebugKeyDilationKernel] = plist::Value(3);
    item.keys[kDebugKeyLabelShortMin] = plist::Value(0.15f);
    item.keys[kDebugKeyLabelLongMin] = plist::Value(0.15f);
    return item;
}

void ImageDebug::addFilterStep(std::optional<std::size_t> row) {
    // A row equal to the list's size is valid and inserts at the end; a larger one falls back to
    // appending.
    if (row && *row <= items_.size()) {
        items_.insert(items_.begin() + std::ptrdiff_t(*row), newFilterStep());
        // Keeps the selection on the same items. Inserting at row 1 turns a selection of {1, 2}
        // into {2, 3}.
        for (std::size_t& selected : selection_) {
            if (selected >= *row) ++selected;
        }
    } else {
        items_.push_back(newFilterStep());
    }
    changed();
}

// Runs a command by its number; unknown numbers do nothing.
void ImageDebug::myAction(int tag, bool optionKey) {
    switch (tag) {
    case 1:
        removeSelectedImages();
        break;
    case 2: {
        if (selection_.empty()) break;
        const auto& keys = items_[selection_.front()].keys;
        auto it = keys.find(kDebugKeyMovePoint);
        const plist::Data* data = it == keys.end() ? nullptr : it->second.data();
        // A parameter file can supply any value under this key, so the length is checked before
        // eight bytes are copied out.
        if (!data || data->bytes.size() < 8) break;
        SInt32 h = 0, v = 0;
        std::memcpy(&h, data->bytes.data(), 4);
        std::memcpy(&v, data->bytes.data() + 4, 4);
        imageDebugHooks().Aptp(h, v);
        break;
    }
    case 3:
        if (optionKey && !selection_.empty()) {
            // The new step goes in front of the first selected row, which moves down by one and
            // stays selected.
            addFilterStep(selection_.front());
        } else {
            addFilterStep();
        }
        break;
    case 4:
        testFilter();
        break;
    case 10:
        if (auto path = imageDebugHooks().chooseParamToRead()) readParam(*path);
        break;
    case 11:
        if (auto path = imageDebugHooks().chooseParamToSave()) saveParam(*path);
        break;
    default:
        break;
    }
}

std::vector<ImageDebug::Layer> ImageDebug::drawLayers() const {
    std::vector<Layer> layers;
    for (std::size_t row : selection_) {
        const ImageDebugItem& item = items_[row];
        if (!item.image) continue;
        // The first layer that has a picture is opaque and forms the ground; later ones are
        // blended over it with their own alpha. If rows 0, 1 and 2 are selected and row 0 has no
        // picture, row 1 is drawn at 1.0 and row 2 at its drawAlpha().
        layers.push_back({item.image, layers.empty() ? 1.0 : item.drawAlpha()});
    }
    return layers;
}

// The time is taken before the snapshot, so copying the picture is not counted. The snapshot is
// separate from the working buffer and later steps do not alter it.
void ImageDebug::finishStep(ImageDebugItem& item, const vImage_Buffer* picture, double started) {
    item.keys[kDebugKeyTime] = plist::Value(float(nowSeconds() - started));
    item.image = DebugPicture::fromBuffer(picture);
}

// Spreads one channel over red, green and blue and makes the pixel opaque. Byte 0 is alpha, so 1,
// 2 and 3 pick red, green and blue. The returned channel is what testFilter hands to binary; any
// other setting leaves the pixels alone and returns 0, which makes binary leave them alone too.
int ImageDebug::grayscale(ImageDebugItem& item, vImage_Buffer* picture) {
    const double started = nowSeconds();
    const int channel = int(item.number(kDebugKeyGrayscale));
    if (channel >= 1 && channel <= 3 && usable(picture)) {
        for (std::size_t y = 0; y < picture->height; ++y) {
            for (std::size_t x = 0; x < picture->width; ++x) {
                UInt8* p = pixelAt(picture, x, y);
                const UInt8 v = p[channel];
                p[0] = 255;
                p[1] = p[2] = p[3] = v;
            }
        }
    }
    finishStep(item, picture, started);
    return channel >= 1 && channel <= 3 ? channel : 0;
}

// Turns the darkest non-zero levels of a channel white and the rest black. The threshold comes
// from a histogram and the share of area set in the step. With a channel outside 1 to 3 the pixels
// stay as they are, but time and snapshot are still stored.
void ImageDebug::binary(ImageDebugItem& item, int channel, long area, vImage_Buffer* picture) {
    const double started = nowSeconds();
    if (channel >= 1 && channel <= 3 && usable(picture)) {
        std::array<long, 256> histogram{};
        for (std::size_t y = 0; y < picture->height; ++y) {
            for (std::size_t x = 0; x < picture->width; ++x) ++histogram[pixelAt(picture, x, y)[channel]];
        }
        // The first level from 1 upward at which the darkest non-zero levels hold more than the
        // percentage of the area; 256 when they never do.
        const long percentage = long(item.number(kDebugKeyBinaryMin));
        // For an area of 1000 and 5 percent the limit is 50. With 20, 25 and 10 pixels at levels
        // 1, 2 and 3 the running count is 20, 45, 55, so the threshold is 3.
        const long limit = area * percentage / 100;
        int threshold = 256;
        long counted = 0;
        for (int level = 1; level < 256; ++level) {
            counted += histogram[std::size_t(level)];
            if (counted > limit) {
                threshold = level;
                break;
            }
        }
        for (std::size_t y = 0; y < picture->height; ++y) {
            for (std::size_t x = 0; x < picture->width; ++x) {
                UInt8* p = pixelAt(picture, x, y);
                const int v = p[channel];
                // Level 0 stays black because testFilter paints the pixels outside the object's
                // mask black; counting them as dark would turn the surroundings into a white blob.
                // With a threshold of 256 every non-zero pixel becomes white.
                if (v > 0 && v <= threshold) {
                    std::memset(p, 255, 4);
                } else {
                    p[0] = 255;
                    p[1] = p[2] = p[3] = 0;
                }
            }
        }
    }
    finishStep(item, picture, started);
}

void ImageDebug::erosion(ImageDebugItem& item, vImage_Buffer* picture) {
    const double started = nowSeconds();
    // Kernel sizes below 3 are raised to 3; larger ones are passed on unchanged.
    const int k = std::max(int(item.number(kDebugKeyErosionKernel)), 3);
    if (usable(picture)) imageDebugHooks().vImageErode(picture, k);
    finishStep(item, picture, started);
}

void ImageDebug::dilation(ImageDebugItem& item, vImage_Buffer* picture) {
    const double started = nowSeconds();
    const int k = std::max(int(item.number(kDebugKeyDilationKernel)), 3);
    if (usable(picture)) imageDebugHooks().vImageDilate(picture, k);
    finishStep(item, picture, started);
}

// Scans for opaque white pixels and fills the blob around each. The first fill marks the blob and
// gives its extent, the second recolours it if it is large enough. Blobs that are too small keep
// kBlobMark, so the two outcomes differ in the red byte.
void ImageDebug::labeling(ImageDebugItem& item, UInt8 zoom, vImage_Buffer* picture) {
    const double started = nowSeconds();
    if (usable(picture)) {
        const double shortMin = item.number(kDebugKeyLabelShortMin) * 100;
        const double longMin = item.number(kDebugKeyLabelLongMin) * 100;
        CMyFill fill;
        // A Rect lists top, left, bottom, right, hence height before width.
        Rect whole{0, 0, short(picture->height), short(picture->width)};
        fill.SetUp(picture, &whole, 0);
        try {
            for (std::size_t y = 0; y < picture->height; ++y) {
                for (std::size_t x = 0; x < picture->width; ++x) {
                    UInt8* p = pixelAt(picture, x, y);
                    if (!(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255)) continue;
                    Rect r = whole;
                    fill.myFillColor(&r, long(x), long(y), long(kBlobMark));
                    const double w = imageDebugHooks().pixelToRealZoom(double(r.right - r.left), zoom);
                    const double h = imageDebugHooks().pixelToRealZoom(double(r.bottom - r.top), zoom);
                    // The sides are compared by length, not direction, so a blob and the same blob
                    // turned by 90 degrees are judged alike. With minimums of 15 and 30, a blob of
                    // 20 x 40 is kept, while 20 x 25 and 10 x 40 are not.
                    if (std::min(w, h) >= shortMin && std::max(w, h) >= longMin) {
                        Rect again = whole;
                        fill.myFillColor(&again, long(x), long(y), long(kKeptBlob));
                    }
                }
            }
        } catch (const unsigned char*) {
            // A blob too large for the fill ends the labelling; the picture keeps what was done.
        }
    }
    // Stands after the catch, so a labelling that was cut short still records its time and
    // picture.
    finishStep(item, picture, started);
}

// Runs all rows in list order on the selected object's pixels. With an empty list or no selected
// object the rows keep their old pictures; when the object is there but its pixels cannot be had,
// the pictures are cleared.
void ImageDebug::testFilter() {
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture();
    if (items_.empty()) return;
    DebugTargetObject obj;
    if (!imageDebugHooks().selectedObject(&obj)) return;
    vImage_Buffer target{};
    const bool got =
        imageDebugHooks().GetTarget_vImageBuffer(obj.lighting, obj.zoom, obj.rect, obj.angle, &target) &&
        target.data;
    long area = 0;
    if (got) {
        // The number of pixels binary takes its percentage of. Pixels outside the mask are
        // subtracted below, so the percentage refers to the object and not to its rectangle.
        area = long(target.width * target.height);
        if (obj.mask) {
            // Every pixel outside the region (mapped onto the object's rectangle) becomes opaque
            // black and leaves the area. The object's own region is left as it is.
            RgnHandle mapped = NewRgn();
            CopyRgn(obj.mask, mapped);
            Rect from = obj.maskFrame;
            Rect to = obj.rect;
            myMapRgn(mapped, &from, &to);
            long outside = 0;
            for (std::size_t y = 0; y < target.height; ++y) {
                for (std::size_t x = 0; x < target.width; ++x) {
                    // Buffer positions become stage coordinates, vertical first as in a Point.
                    // With the rectangle's top at 100 and left at 50, pixel x = 3, y = 2 is tested
                    // as v = 102, h = 53.
                    const Point pt{short(obj.rect.top + short(y)), short(obj.rect.left + short(x))};
                    if (PtInRgn(pt, mapped)) continue;
                    UInt8* p = pixelAt(&target, x, y);
                    p[0] = 255;
                    p[1] = p[2] = p[3] = 0;
                    ++outside;
                }
            }
            DisposeRgn(mapped);
            area -= outside;
        }
    }
    // Carries the channel from a grey step to the black-and-white steps after it. It starts at 0,
    // so a black-and-white step with no valid grey step before it changes no pixels.
    int channel = 0;
    for (ImageDebugItem& item : items_) {
        if (!got) {
            item.image.reset();
            continue;
        }
        switch (int(item.number(kDebugKeyFilterItem))) {
        case kDebugStepGrey:
            channel = grayscale(item, &target);
            break;
        case kDebugStepBlackWhite:
            binary(item, channel, area, &target);
            break;
        case kDebugStepErosion:
            erosion(item, &target);
            break;
        case kDebugStepDilation:
            dilation(item, &target);
            break;
        case kDebugStepLabelling:
            labeling(item, obj.zoom, &target);
            break;
        default:
            // A row with any other step number only shows the buffer as it stands at this point;
            // no time is stored.
            item.image = DebugPicture::fromBuffer(&target);
            break;
        }
    }
    // The hook's buffer belongs to this method and must come from malloc. This also runs when the
    // hook reported failure, where a null pointer is harmless.
    std::free(target.data);
    changed();
}

// Replaces the list only after the whole file has been read: a missing file, a root that is not an
// array or an entry that is not a dictionary returns false and leaves rows and selection
// untouched. The rows read have no picture until testFilter runs.
bool ImageDebug::readParam(const std::filesystem::path& path) {
    auto value = plist::readFile(path);
    const plist::Array* array = value ? value->array() : nullptr;
    if (!array) return false;
    std::vector<ImageDebugItem> read;
    for (const plist::Value& entry : *array) {
        const plist::Dict* dict = entry.dict();
        if (!dict) return false;
        ImageDebugItem item;
        item.keys = *dict;
        item.keys.erase(kDebugKeyImage);
        read.push_back(std::move(item));
    }
    items_ = std::move(read);
    selection_.clear();
    changed();
    return true;
}

// Writes the keys of every row in list order, without pictures, in the form readParam expects.
bool ImageDebug::saveParam(const std::filesystem::path& path) const {
    plist::Array array;
    for (const ImageDebugItem& item : items_) {
        plist::Dict dict = item.keys;
        dict.erase(kDebugKeyImage);
        array.emplace_back(std::move(dict));
    }
    return plist::writeFile(path, plist::Value(std::move(array)));
}

} // namespace q7n::numeric

using q7n::numeric::ImageDebug;

void imageDebugOpen() {
    ImageDebug::defaultObject();
}

// Goes through defaultObject(), so calling it before anything was shown creates the object and
// opens the window.
void imageDebugRemoveAllImages() {
    ImageDebug::defaultObject().removeAllImages();
}

// Adds a world of 16 or 32 bits per pixel; other depths are ignored.
void imageDebugAddGWorldImage(GWorldPtr world, OBJ** obj) {
    if (!world) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return;
    const short depth = (**pm).pixelSize;
    if (depth != 16 && depth != 32) return;
    vImage_Buffer copy{};
    GWorld2vImage(world, &copy);
    if (!copy.data) return;
    ImageDebug::defaultObject().addImageAndObjInfo(&copy, obj);
    // The list holds its own copy by now, so the temporary pixels can be released.
    DisposePtr(static_cast<Ptr>(copy.data));
}

void imageDebugAddGWorldImage2(GWorldPtr world) {
    imageDebugAddGWorldImage(world, nullptr);
}

// Copies the part into a world whose bounds are r itself, so the same rectangle serves as source
// and destination. An empty rectangle or a failed allocation adds nothing, and the temporary world
// is disposed of once its picture is in the list.
void imageDebugAddGWorldImageInRect(GWorldPtr world, Rect r) {
    if (!world || r.right <= r.left || r.bottom <= r.top) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return;
    GWorldPtr part = nullptr;
    if (MyNewGWorld(&part, (**pm).pixelSize, &r) != noErr || !part) return;
    PixMapHandle dst = GetGWorldPixMap(part);
    CopyBits(reinterpret_cast<const BitMap*>(*pm), reinterpret_cast<const BitMap*>(*dst), &r, &r, srcCopy,
             nullptr);
    imageDebugAddGWorldImage(part, nullptr);
    MyDisposeGWorld(part);
}

void imageDebugAddvImage(const vImage_Buffer* buffer) {
    ImageDebug::defaultObject().addImage(buffer);
}

// As above, but with a length limit of n rows. The picture is made first, so an unusable buffer
// does not bring up the window.
void imageDebugAddvImage(const vImage_Buffer* buffer, unsigned n) {
    auto picture = q7n::numeric::DebugPicture::fromBuffer(buffer);
    if (picture) ImageDebug::defaultObject().addImage(std::move(picture), 0.5f, n);
}

void imageDebugAddvImageAndObjInfo(const vImage_Buffer* buffer, OBJ** obj) {
    ImageDebug::defaultObject().addImageAndObjInfo(buffer, obj);
}
