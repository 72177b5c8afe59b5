// Snapshot files, layer services and the caption and button drawing.
#include "platform/qd/snapshot_files.h"
#include "platform/cocoa/small_controls.h"

#include <algorithm>
#include <cstring>

#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_font_text.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/services/machine_info.h"
#include "platform/system/atomic_file.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

// Moves pictures between files, QuickDraw worlds and the main window's views, and draws captions
// and buttons into a CG context. Saving runs from a rectangle to a request built on the user
// defaults, then through the panel and encoder hooks to an atomic write. Loading runs the other
// way: open panel, reader, a 32-bit world of the picture's own size, then a scaled copy into the
// caller's world. Main window views are looked up at each call, and a missing view or image ends
// the call quietly. The drawing calls save and restore the context's graphics state around their
// changes.
Q7N_HOOK_BAG(q7n::qd::SnapshotHooks)

namespace q7n::qd {
namespace {

constexpr const char* kSaveMessageKey = "Make screen picture file";
constexpr const char* kLoadTitleKey = "Picture";
constexpr const char* kCaptionFont = "Helvetica";
constexpr CGFloat kCaptionSize = 14;
constexpr CGFloat kCaptionAutoInset = 20;
constexpr cocoa::Color kWholeBoardPanel{0.6f, 0.6f, 0.7f, 1};
constexpr cocoa::Color kWindowBackground{0.93f, 0.93f, 0.93f, 1};

SnapshotHooks& snapHooks() {
    return hooks::Hooks<SnapshotHooks>::get();
}

// Falls back to the key itself when the lookup gives nothing or an empty text, so the panel still
// gets readable wording.
std::string snapshotLocalised(const char* key) {
    auto text = res::localizedString(key);
    return text && !text->empty() ? *text : std::string(key);
}

// An index outside the table becomes 0 rather than the nearest end: 4 stays 4, but 5 and -1 both
// give 0. This keeps later indexing of kSnapshotFormats in range.
int clampSnapshotFormat(long index) {
    return index >= 0 && index < kSnapshotFormatCount ? int(index) : 0;
}

// A 32-bit world (alpha, red, green, blue) holding the picture.
GWorldPtr worldOfPicture(const codec::ArgbImage& img) {
    // Rect holds 16-bit coordinates, so a side above 32767 would wrap in the casts below.
    if (img.width <= 0 || img.height <= 0 || img.width > 32767 || img.height > 32767) return nullptr;
    Rect bounds{0, 0, short(img.height), short(img.width)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || world == nullptr) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    // Rows are copied one at a time because the world's row bytes may exceed width * 4.
    for (long y = 0; y < img.height; ++y)
        std::memcpy(base + y * rowBytes, img.row(y), std::size_t(img.width) * 4);
    return world;
}

void drawCaption(CGContextRef c, const char* text, CGRect rect, bool centred) {
    const std::string_view s = text != nullptr ? std::string_view(text) : std::string_view();
    const cg::FontTextMetrics m = cg::measureFontText(s, kCaptionFont, kCaptionSize);
    const CGSize size{float(m.advance), float(m.ascent + m.descent)};
    // A rectangle without area asks for automatic placement from the measured text size. When
    // centred, that rectangle is already as wide as the text, so the centring below then adds
    // practically nothing.
    if (rect.size.width <= 0 || rect.size.height <= 0)
        rect = drawStringAutoRect(CGContextGetClipBoundingBox(c), size, centred);
    double x = rect.origin.x;
    if (centred) x += (double(rect.size.width) - m.advance) / 2;
    // With y counting upward, this puts the top of the text at the top of the rectangle. For y 66,
    // height 14 and ascent 11, the baseline is 69.
    const double baseline = double(rect.origin.y) + rect.size.height - m.ascent;
    cg::FontTextStyle style;
    style.fontName = kCaptionFont;
    style.size = kCaptionSize;
    cg::drawFontText(c, s, cg::Affine::translation(x, baseline), style);
}

} // namespace

SnapshotSaveRequest snapshotSaveRequest(const Rect& rect) {
    auto& defaults = UserDefaults::standard();
    SnapshotSaveRequest r;
    r.message = snapshotLocalised(kSaveMessageKey);
    // The stored number can be anything, so it is brought into range before it picks an extension.
    r.typeIndex = clampSnapshotFormat(defaults.integerForKey(kSnapFileTypeKey));
    r.extension = kSnapshotFormats[r.typeIndex].extension;
    const short tvWidth = tvRectWidth();
    // With a view width of 320, a rectangle 640 wide counts as the whole board. The test for a
    // positive width keeps an empty rectangle from matching when the view width is 0.
    r.wholeBoard = tvWidth > 0 && rect.right - rect.left == 2 * tvWidth;
    r.background = r.wholeBoard ? kWholeBoardPanel : kWindowBackground;
    r.name = r.wholeBoard ? "World" : "Screen";
    // A remembered name replaces either default, for the whole board too; an empty one is ignored.
    if (auto stored = defaults.object(kSnapFileNameKey)) {
        if (const std::string* name = stored->string(); name != nullptr && !name->empty()) r.name = *name;
    }
    return r;
}

std::optional<codec::ArgbImage> readSnapshotPicture(const std::filesystem::path& file) {
    const NSImagePtr image = NSImage::imageWithContentsOfFile(file);
    if (!image) return std::nullopt;
    const auto bitmap = image->lockFocusBitmap();
    if (!bitmap) return std::nullopt;
    codec::ArgbImage out(bitmap->pixelsWide(), bitmap->pixelsHigh());
    for (long y = 0; y < out.height; ++y) {
        std::uint8_t* d = out.row(y);
        for (long x = 0; x < out.width; ++x, d += 4) {
            std::uint8_t rgba[4];
            bitmap->rgbaAt(x, y, rgba);
            // Reorders R, G, B, A into A, R, G, B: (10, 20, 30, 255) is stored as (255, 10, 20,
            // 30).
            d[0] = rgba[3];
            d[1] = rgba[0];
            d[2] = rgba[1];
            d[3] = rgba[2];
        }
    }
    return out;
}

std::string snapshotStoredName(const std::filesystem::path& file) {
    // Only the last extension goes: "a.b.png" is stored as "a.b".
    return file.stem().string();
}

CGRect drawStringAutoRect(CGRect clip, CGSize text, bool centred) {
    // Top is measured downward from the clip box's upper edge: a box at y 0 with height 100 gives
    // 80, and text 14 high then starts at y 66.
    const float top = clip.origin.y + clip.size.height - float(kCaptionAutoInset);
    const float x = centred ? clip.origin.x + (clip.size.width - text.width) / 2
                            : clip.origin.x + float(kCaptionAutoInset);
    return CGRectMake(x, top - text.height, text.width, text.height);
}

} // namespace q7n::qd

using namespace q7n::qd;

Boolean pathToFSSpec(const char* path, FSSpec* spec) {
    if (path == nullptr || spec == nullptr) return false;
    return q7n::fm::makeSpec(path, spec) == noErr;
}

// Every exit returns 1, so the result does not tell a save from a cancel. The spec is touched only
// after the file has been written.
short doSaveImage(GWorldPtr world, const Rect* rect, FSSpec* spec) {
    if (world == nullptr || rect == nullptr) return 1;
    auto& hooks = snapHooks();
    const SnapshotSaveRequest request = snapshotSaveRequest(*rect);
    const auto choice = hooks.savePanel(request);
    if (!choice) return 1;
    const int type = clampSnapshotFormat(choice->typeIndex);
    const auto data = hooks.encode(world, type);
    if (!data) return 1;
    auto& defaults = q7n::UserDefaults::standard();
    // The defaults change only once a file is chosen and the data encoded, so a cancel keeps the
    // old name and format. They are stored before the write and stay changed if it fails.
    defaults.set(kSnapFileNameKey, q7n::plist::Value{snapshotStoredName(choice->file)});
    defaults.set(kSnapFileTypeKey, q7n::plist::Value{std::int64_t(type)});
    defaults.synchronize();
    if (!q7n::writeFileAtomically(choice->file, *data)) {
        Write2LogPrintf("%s error:%s", "doSaveImage", ("cannot write " + choice->file.string()).c_str());
        return 1;
    }
    if (spec != nullptr) pathToFSSpec(choice->file.c_str(), spec);
    return 1;
}

GWorldPtr doLoadImage(const Rect* rect) {
    // Checked first, so the operator is not asked for a picture that has nowhere to go.
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) return nullptr;
    const auto file = snapHooks().openPanel(q7n::qd::snapshotLocalised(q7n::qd::kLoadTitleKey));
    if (!file) return nullptr;
    const auto image = snapHooks().readPicture(*file);
    if (!image) return nullptr;
    GWorldPtr picture = q7n::qd::worldOfPicture(*image);
    if (picture == nullptr) return nullptr;
    GWorldPtr out = nullptr;
    // The new world keeps the caller's coordinates, so the copy below targets these bounds and not
    // a rectangle starting at (0, 0).
    Rect bounds = *rect;
    if (NewGWorld(&out, getColorDepth(), &bounds, nullptr, nullptr, 0) != noErr) out = nullptr;
    if (out != nullptr) {
        const q7n::qd::SavedGWorld saved(out);
        Rect src{};
        GetPortBounds(picture, &src);
        QDCopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(picture)),
                   reinterpret_cast<const BitMap*>(*GetGWorldPixMap(out)), &src, &bounds, srcCopy, nullptr);
    }
    // The intermediate world is released whether or not the output world could be made; in the
    // latter case the result is null.
    DisposeGWorld(picture);
    return out;
}

CGContextRef getCGImageContext(int n) {
    auto& main = q7n::hooks::Hooks<MainWindowHooks>::get();
    MainMyView* view = mainView(n);
    if (view == nullptr) return nullptr;
    CGImageRef image = main.viewImage(view);
    // The argument is an image here, so this calls the overload for images and does not recurse.
    return image == nullptr ? nullptr : getCGImageContext(image);
}

void drawLayerItem(int n) {
    auto& main = q7n::hooks::Hooks<MainWindowHooks>::get();
    MainMyView* view = mainView(n);
    if (view == nullptr || main.viewImage(view) == nullptr) return;
    flashTvLayer(view);
}

void ReturnCGImage2gWorld() {
    auto& main = q7n::hooks::Hooks<MainWindowHooks>::get();
    MainMyView* view = mainView(2);
    if (view == nullptr) return;
    CGImageRef image = main.viewImage(view);
    GWorldPtr board = snapHooks().boardWorld();
    if (image == nullptr || board == nullptr) return;
    CopyBitsMap src;
    src.baseAddr = static_cast<UInt8*>(q7n::cg::imagePixels(image));
    src.rowBytes = SInt32(CGImageGetBytesPerRow(image));
    // The source is described as 32-bit pixels without asking the image, so view 2 must hold an
    // image of that layout. Row bytes do come from the image, as its rows may be padded.
    src.depth = 32;
    src.pixBytes = 4;
    src.bounds = Rect{0, 0, short(CGImageGetHeight(image)), short(CGImageGetWidth(image))};
    CopyBitsMap dst;
    newSetPixBaseParam(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(board)), &dst);
    const Rect tv = ::tvRect;
    copyBits_copy(&src, &dst, &src.bounds, &tv, 0, 0);
}

void DrawString_CocoaDe(CGContextRef c, const char* text, int, CGRect rect, Boolean centred) {
    if (c == nullptr) return;
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, true);
    q7n::qd::drawCaption(c, text, rect, centred);
    CGContextRestoreGState(c);
}

void DrawButton_CocoaDe(CGContextRef c, const char* text, const Rect* rect, Boolean bezel) {
    if (c == nullptr || rect == nullptr) return;
    const CGRect clip = CGContextGetClipBoundingBox(c);
    // Turns a top-down rectangle into bottom-up coordinates: with a clip box 100 high, top 10 and
    // bottom 30 give y 70 and height 20. Only the box's height is used, so the result is right for
    // a clip box that starts at y 0 and spans the drawing's full height.
    const CGRect r = CGRectMake(rect->left, clip.size.height - rect->bottom, rect->right - rect->left,
                                rect->bottom - rect->top);
    CGContextSaveGState(c);
    CGContextSetLineWidth(c, 1);
    if (bezel) {
        // A white bezel: white face, grey edge, a darker line along the bottom.
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        CGContextFillRect(c, r);
        CGContextSetRGBStrokeColor(c, 0.55, 0.55, 0.55, 1);
        CGContextStrokeRect(
            c, CGRectMake(r.origin.x + 0.5f, r.origin.y + 0.5f, r.size.width - 1, r.size.height - 1));
    } else {
        // A groove: a dark line with a light one beside it.
        CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
        // The light frame lies one unit right of and one below the dark one. The dark frame is
        // drawn second and wins where they cross; both stay inside the rectangle.
        CGContextStrokeRect(
            c, CGRectMake(r.origin.x + 1.5f, r.origin.y + 0.5f, r.size.width - 2, r.size.height - 2));
        CGContextSetRGBStrokeColor(c, 0.5, 0.5, 0.5, 1);
        CGContextStrokeRect(
            c, CGRectMake(r.origin.x + 0.5f, r.origin.y + 1.5f, r.size.width - 2, r.size.height - 2));
    }
    CGContextRestoreGState(c);
    CGRect caption = r;
    // Lowers the caption by 2 units, since y grows upward and the text hangs from the rectangle's
    // top.
    caption.origin.y -= 2;
    DrawString_CocoaDe(c, text, 0, caption, true);
}
