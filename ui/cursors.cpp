/*
 * Turns numbered CURS resources into image cursors, keeps them, and makes Qt display the cursor
 * that was set last. A number passes through loadCursResource, which checks the JSON, then
 * cursorImageOf, which paints the pixels, and the result stays in QDCursor2NSCursor's cache.
 * Setting a cursor writes the shared record first and then changes Qt's override cursor. The busy
 * spinner draws its own frames and, from its thread, moves the same record on frame by frame,
 * posting the display work to the main thread. A record that no longer holds the spinner's last
 * frame tells the loop that another cursor took over.
 */
#include "ui/cursors.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/not_yet.h"
#include "platform/system/clock.h"
#include "ui/qt_images.h"
#include "ui/resource_files.h"

// Invariants: every NSCursor lives until the process ends, so the current-cursor record (a plain
// pointer) never dangles; the record is the only state the spinner's thread shares with the main
// thread, and it changes only by atomic stores and compare-exchanges. Qt's cursor itself is only
// touched on the main thread.

namespace q7n::ui {

namespace {

constexpr int kCursSize = 16;
constexpr int kSpinSize = 24;
constexpr std::int64_t kSpinStepMicros = 50'000;

// Null stands for the arrow: currentCursor turns it into arrowCursor().
std::atomic<const NSCursor*>& cursorRecord() {
    static std::atomic<const NSCursor*> record{nullptr};
    return record;
}

// The leftmost character lands in bit 15: '#' followed by fifteen '.' gives 0x8000, and a lone '#'
// at the end gives 1. On failure why is filled and out may already hold the rows before the bad
// one, so the caller must discard it.
bool readCursRows(const nlohmann::json& rows, std::array<UInt16, 16>& out, std::string* why) {
    if (!rows.is_array() || rows.size() != kCursSize) {
        *why = "a bitmap needs 16 rows";
        return false;
    }
    for (int r = 0; r < kCursSize; ++r) {
        const auto& row = rows[std::size_t(r)];
        if (!row.is_string() || row.get<std::string>().size() != kCursSize) {
            *why = "row " + std::to_string(r) + " is not 16 characters";
            return false;
        }
        const std::string text = row.get<std::string>();
        UInt16 word = 0;
        for (int x = 0; x < kCursSize; ++x) {
            const char c = text[std::size_t(x)];
            if (c != '#' && c != '.') {
                *why = "row " + std::to_string(r) + " holds a character other than '#' and '.'";
                return false;
            }
            if (c == '#') word = UInt16(word | (1u << (15 - x)));
        }
        out[std::size_t(r)] = word;
    }
    return true;
}

// Qt's pointer for a cursor: the arrow clears the application's override, so every widget shows
// its own pointer again; any other cursor overrides them all, as the old system's cursor did.
void showCursorOnScreen(const NSCursor* cursor) {
    // Without a QGuiApplication there is no pointer to change, so only the record written by the
    // caller moves.
    if (!cursor || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    if (cursor->isArrow()) {
        while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
        return;
    }
    const QImage image = qImageOfNSImage(cursor->image());
    if (image.isNull()) return;
    const QCursor shape(QPixmap::fromImage(image), cursor->hotSpot().h, cursor->hotSpot().v);
    // Replacing the top override keeps Qt's stack from growing by one with every spinner frame.
    if (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
}

} // namespace

std::optional<CursResource> loadCursResource(short number) {
    const auto json = readResource("CURS", number);
    if (!json) return std::nullopt;
    CursResource r;
    std::string why;
    bool ok = json->is_object() && json->contains("data");
    if (!ok) why = "no \"data\" rows";
    if (ok) ok = readCursRows((*json)["data"], r.data, &why);
    if (ok && json->contains("mask")) ok = readCursRows((*json)["mask"], r.mask, &why);
    if (ok) {
        const auto& hot = json->contains("hotSpot") ? (*json)["hotSpot"] : nlohmann::json();
        // The size and integer tests come before the reads below, and the range is tested on long
        // long, since 65536 narrowed to short would pass as 0.
        ok = hot.is_array() && hot.size() == 2 && hot[0].is_number_integer() && hot[1].is_number_integer();
        if (ok) {
            const auto v = hot[0].get<long long>();
            const auto h = hot[1].get<long long>();
            ok = v >= 0 && v < kCursSize && h >= 0 && h < kCursSize;
            r.hotSpot = Point{short(v), short(h)};
        }
        if (!ok) why = "\"hotSpot\" must be [v, h] inside the 16 x 16 picture";
    }
    if (!ok) {
        reportFault("cursors", "cursor resource " + std::to_string(number) + " is damaged: " + why);
        return std::nullopt;
    }
    return r;
}

NSImagePtr cursorImageOf(const CursResource& resource) {
    auto bitmap = NSBitmapImageRep::make(kCursSize, kCursSize, 4, 0);
    if (!bitmap) return nullptr;
    // An all-clear mask counts as no mask, so a resource without "mask" rows, whose array stays
    // zero, shows its data bits in black instead of vanishing.
    bool hasMask = false;
    for (UInt16 row : resource.mask) hasMask = hasMask || row != 0;
    for (int r = 0; r < kCursSize; ++r) {
        std::uint8_t* out = bitmap->row(r);
        for (int b = 15; b >= 0; --b) {
            const int x = 15 - b;
            const bool data = (resource.data[std::size_t(r)] >> b) & 1;
            const bool mask = (resource.mask[std::size_t(r)] >> b) & 1;
            std::uint8_t* px = out + 4 * x;
            // With a mask present, a data bit outside it is dropped: data 1 with mask 0 becomes
            // transparent, data 0 with mask 1 white.
            if (mask || (!hasMask && data)) {
                const std::uint8_t level = data ? 0 : 255;
                px[0] = px[1] = px[2] = level;
                px[3] = 255;
            } else {
                std::memset(px, 0, 4);
            }
        }
    }
    auto image = std::make_shared<NSImage>(NSSize{double(kCursSize), double(kCursSize)});
    image->addRepresentation(std::move(bitmap));
    return image;
}

} // namespace q7n::ui

using namespace q7n::ui;

NSCursor* NSCursor::arrowCursor() {
    static NSCursor arrow(nullptr, Point{0, 0});
    return &arrow;
}

const NSCursor* NSCursor::currentCursor() {
    const NSCursor* c = cursorRecord().load();
    return c ? c : arrowCursor();
}

void NSCursor::set() const {
    // The record changes before the screen, so a spinner frame still queued finds another cursor
    // there and does not draw over this one.
    cursorRecord().store(this);
    showCursorOnScreen(this);
}

NSCursor* QDCursor2NSCursor(short number) {
    if (number == 0) return NSCursor::arrowCursor();
    // Looked up in the order made; never emptied, so a pointer handed out stays valid.
    static std::vector<std::pair<short, std::unique_ptr<NSCursor>>> cache = [] {
        std::vector<std::pair<short, std::unique_ptr<NSCursor>>> v;
        v.reserve(200);
        return v;
    }();
    for (const auto& [n, cursor] : cache)
        if (n == number) return cursor.get();
    const auto resource = loadCursResource(number);
    // Failures are not cached: a later call for the same number reads the resource again.
    if (!resource) return nullptr;
    auto image = cursorImageOf(*resource);
    if (!image) return nullptr;
    const Point hot = resource->hotSpot;
    // Growth past the reserved 200 moves the unique_ptrs, not the cursors they own, so earlier
    // pointers hold.
    cache.emplace_back(number, std::make_unique<NSCursor>(std::move(image), hot));
    return cache.back().second.get();
}

// --- The spinner ---------------------------------------------------------------------------------

MyAnimeCursor* MyAnimeCursor::getMyAnimeCursor() {
    static MyAnimeCursor* shared = [] {
        static MyAnimeCursor instance;
        instance.makeSpinCursor();
        return &instance;
    }();
    return shared;
}

MyAnimeCursor::~MyAnimeCursor() {
    // The flag must fall before the join, or the loop could go on turning; the join is needed
    // because destroying a joinable std::thread terminates the process.
    run_.store(false);
    joinLoop();
}

NSImagePtr MyAnimeCursor::makeSpinImage(int n) {
    QImage canvas(kSpinSize, kSpinSize, QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        constexpr double kPi = 3.14159265358979323846;
        for (int k = 0; k < kFrames; ++k) {
            // Angles run clockwise from the top: frame 1 puts spoke 0, the black opaque one, at
            // 30°, its outer end at x = 17, y ≈ 3.3. Later spokes grow lighter and fainter, down
            // to alpha 1/12 for spoke 11.
            const double a = (30.0 * k + 30.0 * n) * kPi / 180.0;
            const double level = double(k) / kFrames;
            QPen pen(QColor::fromRgbF(float(level), float(level), float(level), float(1.0 - level)));
            pen.setWidthF(3.0);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            // The picture's y runs upwards, as the spokes are given; the image's rows downwards.
            const double inner = 20.0 / 3.0;
            const double outer = 10.0;
            p.drawLine(QPointF(12 + inner * std::sin(a), kSpinSize - (12 + inner * std::cos(a))),
                       QPointF(12 + outer * std::sin(a), kSpinSize - (12 + outer * std::cos(a))));
        }
    }
    auto bitmap = NSBitmapImageRep::make(kSpinSize, kSpinSize, 4, 0);
    if (!bitmap) return nullptr;
    // Both sides hold four bytes a pixel, so a row is 96 bytes; copying row by row allows for
    // differing strides.
    for (int y = 0; y < kSpinSize; ++y)
        std::memcpy(bitmap->row(y), canvas.constScanLine(y), std::size_t(4 * kSpinSize));
    auto image = std::make_shared<NSImage>(NSSize{double(kSpinSize), double(kSpinSize)});
    image->addRepresentation(std::move(bitmap));
    return image;
}

void MyAnimeCursor::makeSpinCursor() {
    // The first slot stands for the whole array. Filled slots are left alone because the record
    // and queued frames may point at these cursors.
    if (spinCursor_[0]) return;
    for (int n = 0; n < kFrames; ++n)
        spinCursor_[std::size_t(n)] = std::make_unique<NSCursor>(makeSpinImage(n), Point{kHotSpot, kHotSpot});
}

NSImagePtr MyAnimeCursor::getImage(int frame) const {
    const NSCursor* c = spinCursor(frame);
    return c ? c->image() : nullptr;
}

const NSCursor* MyAnimeCursor::spinCursor(int frame) const {
    return spinCursor_[std::size_t(std::clamp(frame, 0, kFrames - 1))].get();
}

void MyAnimeCursor::joinLoop() {
    if (loop_.joinable()) loop_.join();
}

void MyAnimeCursor::start() {
    // One loop at a time: a loop still going is told to end first (it leaves within one step).
    run_.store(false);
    // A loop that ended by itself is still joinable, and assigning a new thread over a joinable
    // one terminates the process, so the join has to come before the assignment below.
    joinLoop();
    makeSpinCursor();
    // Both flags are raised before the thread exists: Thread0 tests run_ at once, and turning() is
    // already true when start returns.
    run_.store(true);
    turning_.store(true);
    loop_ = std::thread([this] { Thread0(); });
}

void MyAnimeCursor::stop() {
    // There is no join here; the loop leaves after its current sleep, and the next start or the
    // destructor collects the thread.
    run_.store(false);
    NSCursor::arrowCursor()->set();
}

void MyAnimeCursor::Thread0() {
    auto& record = cursorRecord();
    const NSCursor* last = nullptr;
    int frame = 0;
    while (run_.load()) {
        q7n::time::sleepMicros(kSpinStepMicros);
        // Asked again after the sleep, so a stop made meanwhile ends the loop before it writes
        // another frame.
        if (!run_.load()) break;
        frame = (frame + 1) % kFrames;
        const NSCursor* next = spinCursor_[std::size_t(frame)].get();
        // The first frame takes over whatever cursor was set; later frames are written only over
        // the spinner's own previous one.
        if (last == nullptr) {
            record.store(next);
        } else {
            // Somebody else set a cursor since the last frame: theirs stays, the loop ends.
            const NSCursor* expected = last;
            // This exit leaves run_ true, so running() can be true while turning() is false.
            if (!record.compare_exchange_strong(expected, next)) break;
        }
        last = next;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [next] {
                    // Runs later on the main thread: by then a newer frame or another cursor may
                    // be recorded, and this stale frame is skipped.
                    if (cursorRecord().load() == next) showCursorOnScreen(next);
                },
                Qt::QueuedConnection);
        }
    }
    turning_.store(false);
}
