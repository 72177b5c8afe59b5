// The whole-board automatic paste and the reader of the working file's strips.
#include "teach/board_paste.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/live_view_step.h"
#include "checks/matching/auto_paste.h"
#include "checks/matching/buffer_bridge.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/hd_image.h"
#include "files/hd_image_layout.h"
#include "files/program_records.h"
#include "inspection/board_position.h"
#include "inspection/view_zoom.h"
#include "model/objects/move_area.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/settings/preference_files.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/long_rect.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/resources/resources.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "teach/auto_paste.h"
#include "teach/auto_paste_match.h"
#include "teach/teach_hooks.h"

namespace q7n::teach {
namespace {

// Runs the whole-board paste over the board image file, holding two field heights of rows at a
// time. AutomaticPasteObj_ByGV draws one usable picture and starts the run; each pass reads strip
// n, cuts it into windows, paints known objects out of each and searches it with
// AutomaticPaste_thread. Strips and windows normally span two fields and start one apart, so an
// object across a border, if no larger than a field, lies whole in one of them. Strip 0 has to
// come first: it checks the file and sets the origin that later strips use.
constexpr std::array<UInt8, 4> kMaskRed = {255, 255, 0, 0};

short fieldWidth() {
    return short(tvRect.right - tvRect.left);
}
short fieldHeight() {
    return short(tvRect.bottom - tvRect.top);
}

// Builds the value low byte first whatever the machine's order: 128, 2, 0, 0 gives 640.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

bool readFully(int fd, void* to, std::size_t count, off_t at) {
    auto* p = static_cast<char*>(to);
    while (count > 0) {
        // pread may deliver less than asked, so the loop reads on; an error or the end of the file
        // fails the whole read.
        const ssize_t got = ::pread(fd, p, count, at);
        if (got <= 0) return false;
        p += got;
        at += got;
        count -= std::size_t(got);
    }
    return true;
}

class Fd {
public:
    explicit Fd(const std::string& path)
        : fd_(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The message of an image that cannot be used, shown on the main thread.
void postCaution(const char* key) {
    const std::string text = res::localizedString(key).value_or(key);
    // The text is captured by value, as the block can run after this function has returned.
    runloop::RunLoop::main().post([text] { _Q7N_NSRunAlertPanel(text.c_str(), "", "OK", nullptr, nullptr); });
}

// The trailer as text: equal only when it holds the expected record and its zero end.
bool trailerNames(const std::uint8_t* trailer, const std::string& expected) {
    // The search for the zero stops at the trailer's size, so a name without one is refused and
    // not read past.
    const auto* end =
        static_cast<const std::uint8_t*>(std::memchr(trailer, 0, std::size_t(files::kHDNameSize)));
    if (!end) return false;
    return std::size_t(end - trailer) == expected.size() &&
           std::memcmp(trailer, expected.data(), expected.size()) == 0;
}

// Paints out, in the window at image pixel (x0, y0), every object of the current side on the
// image: those already there and those this run placed.
void maskObjects(vImage_Buffer& window, long x0, long y0, const LongRect& realRect, long width, long height) {
    // realRect has its larger values in left and top, so a copy goes through FitLongRect before
    // the point test.
    LongRect area = realRect;
    FitLongRect(&area);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).flags & kObjFlagHidden) continue;
        const LongPoint at = getObjRealLongPoint(o);
        if (!LongPtInRect(at, &area)) continue;
        // The reverse of placeOnBoard: a point 1000 pixels from realRect.right on an image 6400
        // wide lies at column 5400.
        const long px = width - model::realToPixel(long(at.h) - realRect.right);
        const long py = height - model::realToPixel(long(at.v) - realRect.bottom);
        Rect frame = (**o).rect;
        if ((**o).flags & kObjFlagZoomed) ZoomToUnZoomRect(&frame);
        const long w = frame.right - frame.left, h = frame.bottom - frame.top;
        const long left = px - w / 2 - x0, top = py - h / 2 - y0;
        if (left + w <= 0 || top + h <= 0 || left >= long(window.width) || top >= long(window.height))
            continue;
        // Cut to the window while still long, since a far-off edge would not fit in a short: left
        // -20 and width 50 paint columns 0 to 29.
        const Rect r{short(std::max(top, 0L)), short(std::max(left, 0L)),
                     short(std::min(top + h, long(window.height))),
                     short(std::min(left + w, long(window.width)))};
        fillArgbRect(window, r, kMaskRed);
    }
}

// The window of the strip from column x0, ww wide, as a new 32-bit buffer. Its rows are first
// taken out of the strip's: a header laid over part of a 16-bit row with the strip's row bytes
// would pass for 32-bit pixels once the strip is four windows wide, and be read past its rows.
bool windowOfStrip(const vImage_Buffer& strip, std::size_t x0, std::size_t ww, vImage_Buffer* window) {
    if (ww == 0 || x0 + ww > strip.width || strip.height > std::size_t(SHRT_MAX) ||
        ww > std::size_t(SHRT_MAX))
        return false;
    const std::size_t bytes = strip.rowBytes / strip.width; // 2 or 4: the reader takes no other
    std::vector<UInt8> rows(strip.height * ww * bytes);
    for (std::size_t y = 0; y < strip.height; ++y)
        std::memcpy(rows.data() + y * ww * bytes,
                    static_cast<const UInt8*>(strip.data) + y * strip.rowBytes + x0 * bytes, ww * bytes);
    // Borrows rows, which ends with this function; the caller frees the converted window.
    const vImage_Buffer part{rows.data(), strip.height, ww, ww * bytes};
    return vimage2vimage16to32(&part, window, Rect{0, 0, short(strip.height), short(ww)});
}

} // namespace

std::string boardImagePath() {
    FSSpec spec{};
    const char* name = files::kHDWorkingFileName[std::size_t(files::hdSideIndex(gSide))];
    // An empty path makes Fd hold -1, and the strip reader then answers 0.
    if (GetPreferenceFromApplicationSupport(&spec, name) != noErr) return {};
    const auto path = fm::pathOf(spec);
    return path ? path->string() : std::string();
}

// Answers 1 with a strip the caller must free, 0 when strip n does not exist or cannot be read, or
// kBoardPasteMismatch, which comes from strip 0 alone.
int BoardPaste::get_SIDE_GV_IMAGE(LongRect* realRect, vImage_Buffer* strip, long* width, long* height,
                                  long n) {
    const GlobalView* gv = getNowGVPtr();
    if (n == 0) {
        LongRect moveArea{};
        if (!getMoveAreaRect(&moveArea)) return 0;
        HasBigGVWD(nullptr);
        if (!gv || !getGVGWorldPtr()) return 0;
        lr_.left = gv->startX;
        lr_.top = gv->startY;
    }
    const Fd fd(boardImagePath());
    if (fd.get() < 0) return 0;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return 0;
    const std::int64_t size = st.st_size;
    if (n == 0 && size > files::kHDNameSize) {
        std::uint8_t trailer[files::kHDNameSize];
        if (!readFully(fd.get(), trailer, sizeof trailer, off_t(size - files::kHDNameSize))) return 0;
        const char side = files::hdSideIndex(gSide) == 1 ? 'B' : 'A';
        const std::string expected =
            std::string(1, side) + ":" + hooks::Hooks<model::StampHooks>::get().mainWindowTitle();
        if (!trailerNames(trailer, expected)) {
            postCaution(kBoardImageOtherProgram);
            return kBoardPasteMismatch;
        }
    }
    std::uint8_t header[files::kHDHeaderSize];
    if (size < files::kHDHeaderSize || !readFully(fd.get(), header, sizeof header, 0)) return 0;
    const std::int64_t h = le32(header + 4), w = le32(header + 8), rb = le32(header + 12);
    // A header that its file cannot hold is no image: nothing is allocated for it.
    if (w == 0 || rb == 0 || (rb != 2 * w && rb != 4 * w) || files::kHDHeaderSize + h * rb > size) return 0;
    const short fw = fieldWidth(), fh = fieldHeight();
    if (fw <= 0 || fh <= 0) return 0;
    // Whole fields are compared: an image 6400 wide with a field of 640 needs 10 columns in the
    // view.
    if (n == 0 && (w / fw != gv->columns || h / fh != gv->rows)) {
        postCaution(kBoardImageOtherLayout);
        return kBoardPasteMismatch;
    }
    // Half a field is taken off the stored origin for the near edge, and the image's full size is
    // added for the far one, which makes left greater than right.
    realRect->right = SInt32(lr_.left - model::pixelToReal(long(fw)) / 2);
    realRect->bottom = SInt32(lr_.top - model::pixelToReal(long(fh)) / 2);
    realRect->left = SInt32(realRect->right + model::pixelToReal(long(w)));
    realRect->top = SInt32(realRect->bottom + model::pixelToReal(long(h)));
    *width = long(w);
    *height = long(h);
    // Strip n covers field rows n and n + 1. With five rows, strips 0 to 3 exist and n = 4 ends
    // the run.
    if (h / fh < n + 2) return 0;
    const std::size_t rows = std::size_t(2 * fh);
    void* pixels = std::malloc(rows * std::size_t(rb));
    if (!pixels) return 0;
    if (!readFully(fd.get(), pixels, rows * std::size_t(rb), off_t(files::kHDHeaderSize + n * fh * rb))) {
        std::free(pixels);
        return 0;
    }
    *strip = vImage_Buffer{pixels, rows, std::size_t(w), std::size_t(rb)};
    return 1;
}

long BoardPaste::Open_AutomaticPaste_thread(OBJ** stamp, const vImage_Buffer& picture) {
    auto& teach = teachHooks();
    const short fw = fieldWidth(), fh = fieldHeight();
    long placed = 0, total = 1, columns = 1;
    for (long n = 0;; ++n) {
        LongRect realRect{};
        vImage_Buffer strip{};
        long width = 0, height = 0;
        const int got = get_SIDE_GV_IMAGE(&realRect, &strip, &width, &height, n);
        // Nothing has been placed yet, as the mismatch arises at n = 0.
        if (got == kBoardPasteMismatch) return kBoardPasteMismatch;
        if (got <= 0) break;
        // Ten fields across make nine overlapping windows; an image one field wide still gets one
        // window, of that single field.
        columns = std::max(1L, long(strip.width) / fw - 1);
        if (n == 0) total = std::max(1L, columns * (height / fh - 1));
        for (long i = 0; i < columns; ++i) {
            const std::size_t x0 = std::size_t(i) * std::size_t(fw);
            const std::size_t ww = std::min(std::size_t(2 * fw), std::size_t(strip.width) - x0);
            vImage_Buffer window{};
            if (!windowOfStrip(strip, x0, ww, &window)) continue;
            // Nine windows in each of seven strips make a total of 63; strip 2, window 3 then
            // reports (18 + 1 + 3) / 63, about 0.35.
            const double fraction = double(columns * n + 1 + i) / double(total);
            runloop::RunLoop::main().post(
                [fraction] { matching::autoPasteHooks().automatic_paste_progress(fraction); });
            // Windows overlap, so copies placed in earlier ones must be painted out or they would
            // be found again.
            maskObjects(window, long(x0), n * fh, realRect, width, height);
            AutomaticPaste_thread search;
            // The keys belong to the main thread: the run uses what its last check there saw.
            search.confirmLevel = keysHeld->load() ? 0.0f : kPasteConfirmLevel;
            const BoardWindow where{realRect, width, height, n, i};
            placed += search.doPatternMatching(stamp, picture, window, where, 0, LongPoint{-1, -1}, 0);
            std::free(window.data);
            done->store(false);
            // The block captures the two handles and not the run itself, which is a local of
            // AutomaticPasteObj_ByGV and may be gone when the block runs.
            runloop::RunLoop::main().post([flag = done, keys = keysHeld, &teach] {
                if (teach.automatic_paste_canceled()) flag->store(true);
                keys->store(pasteConfirmLevel() == 0.0f);
                doSGIdle();
            });
            if (done->load()) break;
        }
        std::free(strip.data);
        // Cancelling returns its code in place of the count; copies already placed stay.
        if (teach.automatic_paste_canceled()) return kBoardPasteCanceled;
    }
    return placed;
}

long AutomaticPasteObj_ByGV(OBJ** stamp) {
    if (!stamp) return 0;
    Rect frame = (**stamp).rect;
    if ((**stamp).flags & kObjFlagZoomed) InsetRect12(&frame);
    PictureSkipList skip{};
    // The result is not needed: the first slot left unmarked decides, and the run searches that
    // picture alone.
    picUpFindPic(stamp, frame, skip);
    const int count = std::clamp(int((**stamp).picNum), 0, kMaxObjPictures);
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
        if (skip[std::size_t(i)] == 0) first = i;
    GWorldPtr world = nullptr;
    if (first >= 0) {
        world = drawnObjPicture(stamp, first, frame, first == 0 ? 1.0f : 0.5f);
    } else {
        // With no slot left, an undrawn world of the same size takes the picture's place and goes
        // through the same ratio test.
        const Rect r{0, 0, short(frame.bottom - frame.top), short(frame.right - frame.left)};
        if (r.bottom > 0 && r.right > 0) NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
    }
    if (!world) return kBoardPasteFeatureless;
    vImage_Buffer picture{};
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    GWorld2vImage_Buffer(world, bounds, &picture);
    long result = kBoardPasteFeatureless;
    if (GetImageFeatureRatio(&picture, 32) >= kFeaturelessRatio) {
        BoardPaste run;
        result = run.Open_AutomaticPaste_thread(stamp, picture);
    }
    // The world goes after the run, which reads the picture made from it for each window searched.
    DisposeGWorld(world);
    return result;
}

} // namespace q7n::teach
