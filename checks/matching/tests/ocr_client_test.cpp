// The OCR add-in client against a fake add-in on its port (the frame, the replies, a missing and a
// silent add-in on the fake clock) and against the stand-in add-in program, which it starts,
// reads characters and codes with, and ends.
#include <gtest/gtest.h>

#include <cairo.h>
#include <dmtx.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "checks/matching/ocr_client.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/resources/resources.h"
#include "platform/services/running_processes.h"
#include "platform/system/clock.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/tests/listening_port.h"
#include "platform/system/typed_stream.h"
#include "review/tests/standin_addin.h"
#include "review/velkora_addin.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace {

using namespace q7n;
namespace fs = std::filesystem;

// A picture in the buffers the checks hand over: 32-bit A, R, G, B.
struct OcrPicture {
    long width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    vImage_Buffer buffer{};

    OcrPicture(long w, long h) : width(w), height(h), pixels(std::size_t(w * h * 4), 255) {
        buffer = vImage_Buffer{pixels.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w * 4)};
    }
    std::uint8_t* at(long x, long y) { return pixels.data() + std::size_t((y * width + x) * 4); }
    void setGrey(long x, long y, std::uint8_t v) {
        std::uint8_t* p = at(x, y);
        p[0] = 255;
        p[1] = p[2] = p[3] = v;
    }
};

// The add-in's reply frame around a payload.
std::vector<std::uint8_t> ocrReply(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out(8, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A fake add-in: listed as a running "VelkoraAddin" in a process table of the test's own, and
// listening on the add-in's port, answering the next request with a scripted reply or not at all.
class OcrFakeAddin : public test::ListeningPort {
public:
    explicit OcrFakeAddin(const fs::path& root, bool listed = true)
        : test::ListeningPort(review::kVelkoraAddinPortName), table_(root / "proc") {
        fs::remove_all(table_);
        fs::create_directories(table_ / "4242");
        if (listed)
            fs::create_symlink("/opt/addin/VelkoraAddin.app/Contents/MacOS/VelkoraAddin",
                               table_ / "4242" / "exe");
        setProcessTableRoot(table_);
    }
    ~OcrFakeAddin() { setProcessTableRoot("/proc"); }
    OcrFakeAddin(const OcrFakeAddin&) = delete;
    OcrFakeAddin& operator=(const OcrFakeAddin&) = delete;

private:
    fs::path table_;
};

class OCRClientTest : public ::testing::Test {
protected:
    test::TempRoot root_;
};

TEST_F(OCRClientTest, ARequestIsTheOcrFrameWithTheWholeLengthAndTheArchivedDictionary) {
    OcrFakeAddin addin(root_.path());
    const plist::Array results = {
        plist::Dict{{"ocr_text", plist::Value("AB")}, {"ocr_angle", plist::Value(0)}}};
    addin.answerOnce(ocrReply(typedstream::archive(plist::Value(results))));
    OcrPicture picture(3, 2);
    picture.at(1, 0)[1] = 200; // red of one pixel
    picture.at(2, 1)[3] = 10;  // blue of another

    const auto read = matching::ocrImage(&picture.buffer, nullptr, 0, nullptr);
    addin.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, results);

    UInt32 id = 0;
    ASSERT_GE(addin.request.size(), 12u);
    std::memcpy(&id, addin.request.data(), 4);
    EXPECT_EQ(id, 0x64617461u); // 'data'
    const std::vector<std::uint8_t> message = addin.message();
    EXPECT_EQ(std::vector<std::uint8_t>(message.begin(), message.begin() + 4),
              (std::vector<std::uint8_t>{0x5F, 0x72, 0x63, 0x6F}));
    UInt32 length = 0;
    std::memcpy(&length, message.data() + 4, 4);
    EXPECT_EQ(length, message.size()); // the payload and the header
    const auto request = typedstream::unarchive(std::span(message).subspan(8));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->find("messageId")->number(), 101.0);
    EXPECT_EQ(*request->find("attribute"),
              plist::Value(plist::Dict{{"fontName", plist::Value("Industrial.omc")}}));
    // The picture travels as TIFF and comes back pixel for pixel.
    const plist::Value* image = request->find("image");
    ASSERT_TRUE(image && image->isImage());
    std::string error;
    const auto bitmap = cocoa::decodeTiff(image->image()->tiff, &error);
    ASSERT_TRUE(bitmap) << error;
    ASSERT_EQ(bitmap->pixelsWide(), 3);
    ASSERT_EQ(bitmap->pixelsHigh(), 2);
    std::uint8_t p[4];
    bitmap->rgbaAt(1, 0, p);
    EXPECT_EQ(p[0], 200);
    bitmap->rgbaAt(2, 1, p);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(p[3], 255);
}

// What each reply gives the reading and the font list.
TEST_F(OCRClientTest, RepliesOfEightBytesOrLessGiveNoResults) {
    const plist::Array industrial = {plist::Dict{{"fontname", plist::Value("Industrial")},
                                                 {"has0-9", plist::Value(true)},
                                                 {"hasA-Z", plist::Value(true)}}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> reply;
        bool fontsAnswer; // installedFonts gives the built-in entry (else none)
    } cases[] = {
        {"exactly the header", ocrReply({}), true},
        {"shorter than the header", {1, 2, 3, 4, 5}, false},
        {"no reply bytes", {}, false},
        {"a payload that is no archive", ocrReply({1, 2, 3}), true},
    };
    OcrPicture picture(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            OcrFakeAddin addin(root_.path());
            addin.answerOnce(c.reply);
            EXPECT_FALSE(matching::ocrImage(&picture.buffer, nullptr, 0, nullptr));
        }
        {
            OcrFakeAddin addin(root_.path());
            addin.answerOnce(c.reply);
            matching::OCRClient client;
            const auto fonts = client.installedFonts();
            EXPECT_EQ(fonts.has_value(), c.fontsAnswer);
            if (fonts) {
                EXPECT_EQ(*fonts, industrial);
            }
        }
    }
}

TEST_F(OCRClientTest, WithoutARunningAddinRequestsAnswerAtOnceAndSendNothing) {
    test::FakeClock clock;
    OcrFakeAddin addin(root_.path(), /*listed=*/false);
    const std::int64_t before = time::clock().monotonicMicros();
    OcrPicture picture(4, 4);
    EXPECT_FALSE(matching::ocrImage(&picture.buffer, nullptr, 0, nullptr));
    matching::OCRClient client;
    EXPECT_FALSE(client.installedFonts());
    EXPECT_FALSE(client.getData(1));
    EXPECT_FALSE(matching::closeOCRApp());
    vImage_Buffer out{};
    EXPECT_FALSE(matching::ocrFilteredImage(&picture.buffer, nullptr, &out));
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(time::clock().monotonicMicros(), before);
    EXPECT_TRUE(addin.request.empty());
}

TEST_F(OCRClientTest, ASilentAddinTimesOutOnTheClock) {
    test::FakeClock clock;
    OcrFakeAddin addin(root_.path());
    const std::int64_t before = time::clock().monotonicMicros();
    OcrPicture picture(4, 4);
    EXPECT_FALSE(matching::ocrImage(&picture.buffer, nullptr, 0, nullptr));
    const std::int64_t waited = time::clock().monotonicMicros() - before;
    EXPECT_GE(waited, msgport::kReplyTimeoutMicros);
    EXPECT_LT(waited, msgport::kReplyTimeoutMicros + msgport::kSendTimeoutMicros);
}

TEST_F(OCRClientTest, AFilteredPictureComesBackAsANewARGBBlock) {
    OcrFakeAddin addin(root_.path());
    auto rep = NSBitmapImageRep::make(2, 1, 4, NSBitmapFormatAlphaNonpremultiplied);
    const std::uint8_t rgba[8] = {10, 20, 30, 255, 40, 50, 60, 255};
    std::memcpy(rep->row(0), rgba, sizeof rgba);
    addin.answerOnce(ocrReply(*cocoa::encodeTiff(*rep)));
    OcrPicture picture(2, 1);
    const plist::Dict options = {{"fontName", plist::Value("eng")}, {"black_level", plist::Value(30)}};
    vImage_Buffer out{};
    ASSERT_TRUE(matching::ocrFilteredImage(&picture.buffer, &options, &out));
    addin.join();
    ASSERT_EQ(out.width, 2u);
    ASSERT_EQ(out.height, 1u);
    const auto* px = static_cast<const std::uint8_t*>(out.data);
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 8),
              (std::vector<std::uint8_t>{255, 10, 20, 30, 255, 40, 50, 60}));
    std::free(out.data);
    // The caller's options go as they are.
    const std::vector<std::uint8_t> sent = addin.message();
    ASSERT_GT(sent.size(), 8u);
    const auto request = typedstream::unarchive(std::span(sent).subspan(8));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->find("messageId")->number(), 103.0);
    EXPECT_EQ(*request->find("attribute"), plist::Value(options));
}

TEST_F(OCRClientTest, NoMachineVisionFrameworkIsInstalled) {
    int major = 7, minor = 7, revision = 7;
    EXPECT_EQ(matching::HalconFrameworkVersion(&major, &minor, &revision), -1);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(revision, 0);
    EXPECT_STREQ(review::velkoraAddinProcessName(), "VelkoraAddin");
}

// ---- The stand-in add-in program ----

// "12AB" in DejaVu Sans, black on white, as a camera would see a marking.
OcrPicture renderedMarking(const char* text) {
    OcrPicture picture(260, 90);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(picture.width), int(picture.height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 48);
    cairo_move_to(cr, 30, 64);
    cairo_show_text(cr, text);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (long y = 0; y < picture.height; ++y)
        for (long x = 0; x < picture.width; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, data + y * stride + x * 4, 4);
            std::uint8_t* p = picture.at(x, y);
            p[0] = 255;
            p[1] = std::uint8_t(v >> 16);
            p[2] = std::uint8_t(v >> 8);
            p[3] = std::uint8_t(v);
        }
    cairo_surface_destroy(surface);
    return picture;
}

// A Data Matrix symbol encoded with libdmtx (5 pixels a module, a quiet zone around it).
OcrPicture dataMatrixSymbol(const std::string& text) {
    DmtxEncode* enc = dmtxEncodeCreate();
    dmtxEncodeSetProp(enc, DmtxPropPixelPacking, DmtxPack24bppRGB);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 5);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 20);
    std::vector<unsigned char> bytes(text.begin(), text.end());
    EXPECT_EQ(dmtxEncodeDataMatrix(enc, int(bytes.size()), bytes.data()), DmtxPass);
    const int w = dmtxImageGetProp(enc->image, DmtxPropWidth),
              h = dmtxImageGetProp(enc->image, DmtxPropHeight);
    OcrPicture picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            dmtxImageGetPixelValue(enc->image, x, y, 0, &v);
            picture.setGrey(x, h - 1 - y, std::uint8_t(v)); // libdmtx's rows run from the bottom
        }
    dmtxEncodeDestroy(&enc);
    return picture;
}

OcrPicture fixturePicture(const char* name) {
    const cv::Mat grey = q7n::test::readPicture(std::string(Q7N_ADDIN_FIXTURES) + "/" + name, true);
    EXPECT_FALSE(grey.empty()) << name;
    OcrPicture picture(grey.cols, grey.rows);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) picture.setGrey(x, y, grey.at<std::uint8_t>(y, x));
    return picture;
}

std::string decodedText(OcrPicture& picture, int codeType) {
    matching::OCRClient client;
    const plist::Dict attribute = {{"decode", plist::Value(codeType)}};
    const auto reply = client.ocrImage(111, &picture.buffer, &attribute);
    if (!reply) return "<no reply>";
    const auto answer = typedstream::unarchive(*reply);
    const plist::Value* text = answer ? answer->find("decode_text") : nullptr;
    return text && text->string() ? *text->string() : "<no text>";
}

// Waits until done, looking every 50 ms; false when the add-in this test started ended first or
// two minutes passed (a loaded machine with sanitizers takes seconds, an idle one milliseconds).
bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The add-in processes this test program started and that have not ended: its live children
// running the add-in's program, or starting it (the add-in starts itself again through
// /proc/self/exe, its link unreadable for that moment).
std::vector<pid_t> startedAddins() {
    std::vector<pid_t> found;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        // pid (name) state ppid: the names of the add-in's program hold no blank.
        std::string number, comm, state, parent;
        if (!(stat >> number >> comm >> state >> parent) || parent != self || state == "Z") continue;
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        if (linkError || exe.filename() == fs::path(Q7N_ADDIN_PROGRAM).filename())
            found.push_back(pid_t(std::stol(pid)));
    }
    return found;
}

// What the test changes, put back on every way out, so that a failure here never fails the next
// tests: the resource folder, and an add-in it started (asked to quit, ended if it does not).
struct StartedAddinScope {
    ~StartedAddinScope() {
        if (!startedAddins().empty()) {
            (void)matching::closeOCRApp();
            for (int i = 0; i < 200 && !startedAddins().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            for (const pid_t pid : startedAddins()) ::kill(pid, SIGKILL);
            for (int i = 0; i < 200 && !startedAddins().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        res::setFolder({});
        setProcessTableRoot("/proc");
    }
};

// The stand-in, started from a resource folder of the test's own as the application starts it.
TEST_F(OCRClientTest, TheStandInAddinReadsCharactersAndCodesAndQuits) {
    const test::StandInLock onlyStandIn;
    const StartedAddinScope restore;
    const fs::path resources = root_.path() / "resources";
    const fs::path bundle = resources / "VelkoraAddin.app" / "Contents" / "MacOS";
    fs::create_directories(bundle);
    fs::create_symlink(Q7N_ADDIN_PROGRAM, bundle / "VelkoraAddin");
    res::setFolder(resources);
    const std::string port = msgport::portPath(review::kVelkoraAddinPortName).string();
    sockaddr_un address{};
    ASSERT_TRUE(localSocketAddress(port, address));

    // The system looks for the add-in in a process table of the test's own, so that an add-in
    // another program runs meanwhile is not taken for the one this test starts.
    const fs::path table = root_.path() / "proc";
    fs::create_directories(table);
    setProcessTableRoot(table);
    ASSERT_TRUE(matching::hasOCRApp());
    std::vector<pid_t> started;
    ASSERT_TRUE(waitFor([&] { return !(started = startedAddins()).empty(); })) << "no add-in was started";
    fs::create_directories(table / std::to_string(started.front()));
    fs::create_symlink(Q7N_ADDIN_PROGRAM, table / std::to_string(started.front()) / "exe");
    ASSERT_TRUE(
        waitFor([&] { return localSocketHeld(address, SOCK_SEQPACKET) || startedAddins().empty(); }) &&
        localSocketHeld(address, SOCK_SEQPACKET))
        << "the add-in's port never opened";
    ASSERT_TRUE(review::find_VelkoraAddin_app(0));
    // Its languages load after the port opened: ready once it names them.
    matching::OCRClient client;
    ASSERT_TRUE(waitFor([&] {
        const auto named = client.installedFonts();
        return (named && !named->empty()) || startedAddins().empty();
    })) << "the add-in never named its languages";

    const auto usable = client.getData(1);
    ASSERT_TRUE(usable);
    const auto halcon = typedstream::unarchive(*usable);
    ASSERT_TRUE(halcon && halcon->find("isHalconExist"));
    EXPECT_EQ(*halcon->find("isHalconExist"), plist::Value(true));

    // Characters, each with its confidence and rectangle.
    OcrPicture marking = renderedMarking("12AB");
    const plist::Dict options = {{"fontName", plist::Value("eng")}};
    const auto results = matching::ocrImage(&marking.buffer, nullptr, 0, &options);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    const plist::Value& line = results->front();
    ASSERT_TRUE(line.find("ocr_text"));
    EXPECT_EQ(*line.find("ocr_text")->string(), "12AB");
    const plist::Array* confidences = line.find("ocr_confidences")->array();
    ASSERT_TRUE(confidences);
    ASSERT_EQ(confidences->size(), 4u);
    const char* expected[] = {"1", "2", "A", "B"};
    for (std::size_t i = 0; i < 4; ++i) {
        const plist::Value& best = confidences->at(i).array()->front();
        EXPECT_EQ(*best.find("class")->string(), expected[i]);
        EXPECT_GT(*best.find("confidence")->number(), 0.5);
        EXPECT_LE(*best.find("confidence")->number(), 1.0);
    }
    ASSERT_EQ(line.find("ocr_rect")->array()->size(), 4u);
    Rect first{};
    std::memcpy(&first, line.find("ocr_rect")->array()->front().data()->bytes.data(), sizeof first);
    EXPECT_GE(first.left, 25);
    EXPECT_LT(first.right, 70);

    const auto fonts = client.installedFonts();
    ASSERT_TRUE(fonts);
    EXPECT_NE(std::find(fonts->begin(), fonts->end(),
                        plist::Value(plist::Dict{{"fontname", plist::Value("eng")},
                                                 {"has0-9", plist::Value(true)},
                                                 {"hasA-Z", plist::Value(true)}})),
              fonts->end());

    // The preview stretches a dull picture to the full range.
    OcrPicture dull(4, 1);
    for (long x = 0; x < 4; ++x) dull.setGrey(x, 0, std::uint8_t(100 + 10 * x));
    vImage_Buffer stretched{};
    ASSERT_TRUE(matching::ocrFilteredImage(&dull.buffer, nullptr, &stretched));
    const auto* px = static_cast<const std::uint8_t*>(stretched.data);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[12 + 1], 255);
    std::free(stretched.data);

    // Codes: a Data Matrix, a QR code and a Code 128 (the fixtures drawn with zint).
    OcrPicture dm = dataMatrixSymbol("Q7N-DM-0815");
    EXPECT_EQ(decodedText(dm, 1), "Q7N-DM-0815");
    OcrPicture qr = fixturePicture("addin_qr.png");
    EXPECT_EQ(decodedText(qr, 2), "Q7N-QR-42");
    OcrPicture code128 = fixturePicture("addin_code128.png");
    EXPECT_EQ(decodedText(code128, 4), "C128-7731");
    // A code of another type than the one asked for gives an empty text.
    EXPECT_EQ(decodedText(qr, 1), "");

    // Quitting ends it: its port goes away.
    EXPECT_TRUE(matching::closeOCRApp());
    EXPECT_TRUE(waitFor([&] { return !fs::exists(port); }));
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(SendMessageWait(review::kVelkoraAddinPortName, 0x64617461, "x", 1, &reply),
              msgport::kNoSuchPort);
}

} // namespace
