// Snapshot files through a scripted save panel and encoder, the load path, the layer services
// without a main window, and where the caption lands.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/snapshot_files.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

using q7n::hooks::Hooks;
using namespace q7n::qd;

// Drives the saving and loading of snapshot files without real dialogs, by scripting the panels
// and the encoder through hooks. A test sets the panel's answer and whether encoding works, calls
// the save, then reads the recorded requests and formats, the stored defaults and the file on
// disk. Those defaults link one save to the next, since the name and format kept by one save are
// proposed by the following one. The tests outside the fixture cover the layer calls without a
// main window and measure where captions and buttons leave ink in an image.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        auto& h = Hooks<SnapshotHooks>::get();
        // The request is recorded before the answer is looked at, so a cancelled panel still
        // leaves a trace. The hooks capture this and are valid only while the fixture lives.
        h.savePanel = [this](const SnapshotSaveRequest& r) -> std::optional<SnapshotSaveChoice> {
            requests.push_back(r);
            if (!answer) return std::nullopt;
            return answer;
        };
        // The last byte is the format's digit, so type 4 gives "IM4" and the written file shows
        // which format reached the encoder. The type is recorded even when encoding is told to
        // fail.
        h.encode = [this](GWorldPtr, int type) -> std::optional<std::vector<std::uint8_t>> {
            encodedTypes.push_back(type);
            if (!encodes) return std::nullopt;
            return std::vector<std::uint8_t>{'I', 'M', std::uint8_t('0' + type)};
        };
        Rect bounds{0, 0, 10, 10};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    }
    void TearDown() override { DisposeGWorld(world); }

    static std::string storedName() {
        auto v = q7n::UserDefaults::standard().object(kSnapFileNameKey);
        return v && v->string() ? *v->string() : std::string("<none>");
    }
    // A file that cannot be opened reads as empty, the same as a file without content.
    static std::vector<char> fileBytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    q7n::test::TempRoot root;
    Hooks<SnapshotHooks>::Scoped scoped;
    // Gives the live view a known size, 640 wide and 480 high, for the length of the test.
    q7n::test::ScopedValue<Rect> liveView{tvRect, Rect{20, 20, 500, 660}};
    GWorldPtr world = nullptr;
    std::vector<SnapshotSaveRequest> requests;
    std::vector<int> encodedTypes;
    std::optional<SnapshotSaveChoice> answer;
    bool encodes = true;
};

TEST_F(Snapshot, ProposedNameAndFormatFromTheDefaults) {
    struct Case {
        short width;
        long storedType;
        const char* storedName; // null: none stored
        const char* name;
        const char* extension;
        bool wholeBoard;
    };
    // Among these widths only 1280 counts as the whole board; 1281 does not. A stored name wins
    // over both default names, and the format numbers 9 and -1, which match no format, fall back
    // to bmp.
    const Case cases[] = {
        {1280, 0, nullptr, "World", "bmp", true},   {640, 0, nullptr, "Screen", "bmp", false},
        {1281, 4, nullptr, "Screen", "png", false}, {1280, 4, "board7", "board7", "png", true},
        {300, 2, "", "Screen", "tiff", false},      {300, 9, nullptr, "Screen", "bmp", false},
        {300, -1, nullptr, "Screen", "bmp", false}, {300, 1, nullptr, "Screen", "jpeg", false},
    };
    auto& defaults = q7n::UserDefaults::standard();
    for (const Case& c : cases) {
        defaults.set(kSnapFileTypeKey, q7n::plist::Value{c.storedType});
        // The defaults carry over between cases, so a name must be removed explicitly; otherwise
        // "board7" would be proposed again in the next row.
        if (c.storedName)
            defaults.set(kSnapFileNameKey, q7n::plist::Value{c.storedName});
        else
            defaults.remove(kSnapFileNameKey);
        const SnapshotSaveRequest r = snapshotSaveRequest(Rect{0, 0, 100, c.width});
        EXPECT_EQ(r.name, c.name) << c.width;
        EXPECT_EQ(r.extension, c.extension) << c.storedType;
        EXPECT_EQ(r.wholeBoard, c.wholeBoard);
        EXPECT_FLOAT_EQ(r.background.blue, c.wholeBoard ? 0.7f : 0.93f);
        EXPECT_EQ(r.message, "Make screen picture file");
    }
}

TEST_F(Snapshot, SavingStoresTheNameWithoutExtensionAndTheFormat) {
    q7n::UserDefaults::standard().set(kSnapFileTypeKey, q7n::plist::Value{4});
    const auto file = root.path() / "shots" / "board.png";
    // The save does not create folders, so the target's parent has to exist first.
    std::filesystem::create_directories(file.parent_path());
    answer = SnapshotSaveChoice{file, 4};
    FSSpec spec{};
    const Rect r{0, 0, 10, 10};
    EXPECT_EQ(doSaveImage(world, &r, &spec), 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].extension, "png");
    EXPECT_EQ(requests[0].typeIndex, 4);
    // The extension is dropped so that the next proposal can pair the name with whichever format
    // is stored by then.
    EXPECT_EQ(storedName(), "board");
    EXPECT_EQ(q7n::UserDefaults::standard().integerForKey(kSnapFileTypeKey), 4);
    EXPECT_EQ(fileBytes(file), (std::vector<char>{'I', 'M', '4'}));
    EXPECT_EQ(q7n::fm::pathOf(spec).value_or(""), file);

    // The operator switches to JPEG: the new format is remembered and proposed next time.
    answer = SnapshotSaveChoice{root.path() / "shots" / "next.jpeg", 1};
    // The spec is optional: null is accepted when the caller does not need the file's location.
    doSaveImage(world, &r, nullptr);
    EXPECT_EQ(encodedTypes.back(), 1);
    EXPECT_EQ(storedName(), "next");
    EXPECT_EQ(snapshotSaveRequest(r).extension, "jpeg");
    EXPECT_EQ(snapshotSaveRequest(r).name, "next");
}

TEST_F(Snapshot, CancelOrNoDataWritesNothingAndKeepsTheDefaults) {
    const auto file = root.path() / "keep.png";
    {
        // Old content makes an early truncation visible: the file must not be opened for writing
        // until encoding has succeeded.
        std::ofstream out(file, std::ios::binary);
        out << "old";
    }
    q7n::UserDefaults::standard().set(kSnapFileNameKey, q7n::plist::Value{"earlier"});
    const Rect r{0, 0, 10, 10};
    // Cancelled.
    EXPECT_EQ(doSaveImage(world, &r, nullptr), 1);
    // No answer has been set yet, so the panel cancels and the encoder is never reached.
    EXPECT_TRUE(encodedTypes.empty());
    // Confirmed, but the world cannot be encoded.
    answer = SnapshotSaveChoice{file, 3};
    encodes = false;
    // The result is 1 here too, as it is after a cancel and after a successful save, so it does
    // not tell whether a file was written.
    EXPECT_EQ(doSaveImage(world, &r, nullptr), 1);
    EXPECT_EQ(fileBytes(file), (std::vector<char>{'o', 'l', 'd'}));
    EXPECT_EQ(storedName(), "earlier");
    // A place that cannot be written: reported, nothing else lost.
    encodes = true;
    answer = SnapshotSaveChoice{root.path() / "no" / "such" / "folder" / "x.gif", 3};
    FSSpec spec{};
    EXPECT_EQ(doSaveImage(world, &r, &spec), 1);
    // The name is a Pascal string whose first byte is its length; 0 shows that the spec was not
    // filled in.
    EXPECT_EQ(spec.name[0], 0);
    EXPECT_EQ(doSaveImage(nullptr, &r, nullptr), 1);
}

TEST_F(Snapshot, LoadedPictureIsScaledIntoANewWorld) {
    auto rep = NSBitmapImageRep::make(2, 1, 4, 0);
    ASSERT_TRUE(rep);
    const std::uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255}; // red, blue
    // With a single row the eight bytes are contiguous, whatever the row stride is.
    std::copy(px, px + 8, rep->bitmapData());
    q7n::cocoa::installTiffHandlers();
    const auto tiff = q7n::cocoa::encodeTiff(*rep);
    ASSERT_TRUE(tiff);
    const auto file = root.path() / "pic.tiff";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tiff->data()), std::streamsize(tiff->size()));
    }
    std::string title;
    // This hook captures locals by reference, so it must not be called after the test ends.
    Hooks<SnapshotHooks>::get().openPanel =
        [&](const std::string& t) -> std::optional<std::filesystem::path> {
        title = t;
        return file;
    };
    // The 2 by 1 picture is stretched to 40 by 10, which puts red in columns 0 to 19 and blue in
    // 20 to 39. The samples at columns 2 and 37 stay clear of the middle, where scaling may blend
    // the two.
    const Rect r{0, 0, 10, 40};
    GWorldPtr loaded = doLoadImage(&r);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(title, "Picture");
    Rect bounds{};
    GetPortBounds(loaded, &bounds);
    EXPECT_EQ(bounds.right, 40);
    EXPECT_EQ(bounds.bottom, 10);
    CGrafPtr saved = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&saved, &device);
    // GetCPixel reads the current port, so the loaded world is made current for the two samples.
    // The earlier port is restored before that world is disposed.
    SetGWorld(loaded, nullptr);
    RGBColor left{}, right{};
    GetCPixel(2, 5, &left);
    GetCPixel(37, 5, &right);
    SetGWorld(saved, device);
    EXPECT_GT(left.red, 0xC000);
    EXPECT_LT(left.blue, 0x4000);
    EXPECT_GT(right.blue, 0xC000);
    EXPECT_LT(right.red, 0x4000);
    DisposeGWorld(loaded);

    // An unreadable file and a cancel give nothing.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "not a picture";
    }
    EXPECT_EQ(doLoadImage(&r), nullptr);
    Hooks<SnapshotHooks>::get().openPanel = [](const std::string&) -> std::optional<std::filesystem::path> {
        return std::nullopt;
    };
    EXPECT_EQ(doLoadImage(&r), nullptr);
}

TEST(LayerServices, WithoutAMainWindowNothingHappens) {
    EXPECT_EQ(getCGImageContext(2), nullptr);
    // These two calls give no result to check; the test is that they return.
    drawLayerItem(2);
    ReturnCGImage2gWorld();
    FSSpec spec{};
    EXPECT_FALSE(pathToFSSpec("/no/such/folder/at/all/x", &spec));
    EXPECT_FALSE(pathToFSSpec(nullptr, &spec));
}

// The first and last rows and columns (from the top) where the text left ink.
struct Ink {
    // -1 means no ink found. The limits are inclusive, so a full row of 300 pixels ends at 299.
    long top = -1, bottom = -1, left = -1, right = -1;
};
Ink inkOf(CGImageRef image) {
    Ink ink;
    const auto* base = static_cast<const std::uint8_t*>(q7n::cg::imagePixels(image));
    const long w = long(CGImageGetWidth(image)), h = long(CGImageGetHeight(image));
    const long rb = long(CGImageGetBytesPerRow(image));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            if (base[y * rb + x * 4] > 0) {
                // Rows are visited from the top, so the first hit settles the top and the latest
                // one the bottom, while left and right need a comparison across rows. The byte
                // tested is alpha, so the image must start out transparent.
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
                if (ink.left < 0 || x < ink.left) ink.left = x;
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

TEST(CocoaDrawing, CaptionWithAnEmptyRectSits20InFromTheTopLeft) {
    // Here y grows upwards: in a height of 200, a top edge at 180 lies 20 below the top, which
    // puts the origin at 164. Centred, x is (300 - 50) / 2 = 125.
    const CGRect autoRect = drawStringAutoRect(CGRectMake(0, 0, 300, 200), CGSize{50, 16}, false);
    EXPECT_FLOAT_EQ(autoRect.origin.x, 20);
    EXPECT_FLOAT_EQ(autoRect.origin.y + autoRect.size.height, 180);
    const CGRect centred = drawStringAutoRect(CGRectMake(0, 0, 300, 200), CGSize{50, 16}, true);
    EXPECT_FLOAT_EQ(centred.origin.x, 125);

    CGImageRef image = createBitMapCGImage(300, 200);
    CGContextRef c = getCGImageContext(image);
    ASSERT_NE(c, nullptr);
    // The empty rectangle asks for automatic placement. Ink is then counted from the top row down,
    // so the margin of 20 appears directly as the first row.
    DrawString_CocoaDe(c, "HELLO", 0, CGRectMake(0, 0, 0, 0), false);
    const Ink ink = inkOf(image);
    // Capitals start a little below the line's top (the ascent is taller than a capital).
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.top, 26);
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.left, 23);
    CGContextRelease(c);
    CGImageRelease(image);
}

TEST(CocoaDrawing, ButtonCaptionIsCentredInTheButton) {
    CGImageRef image = createBitMapCGImage(300, 200);
    CGContextRef c = getCGImageContext(image);
    ASSERT_NE(c, nullptr);
    // Rows 50 to 79 and columns 100 to 199, counted from the top; bottom and right are exclusive,
    // so the last inked row and column are one less. The measured ink is bezel and caption
    // together.
    const Rect r{50, 100, 80, 200};
    DrawButton_CocoaDe(c, "OK", &r, true);
    const Ink ink = inkOf(image);
    // The bezel fills the button exactly.
    EXPECT_EQ(ink.top, 50);
    EXPECT_EQ(ink.bottom, 79);
    EXPECT_EQ(ink.left, 100);
    EXPECT_EQ(ink.right, 199);
    CGContextRelease(c);
    CGImageRelease(image);
}

} // namespace
