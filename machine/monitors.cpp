// Invariants: a monitor holds at most kMaxRows rows; once full, the row number n (counted from 0)
// lands at index n mod kMaxRows, so the oldest row is the one overwritten.
#include "machine/monitors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/toolbox/quickdraw.h"

namespace q7n::machine {

// Turns events into rows of display text for two tables that share one storage rule. add_RW_Data
// and AddDatas_Marker_Monitor build a MonitorRow keyed by the column identifiers below, then hand
// it to addRow, which stores it and reports its index through changed. The running number gives
// both the NUM text and the slot to overwrite, so a row must take its number before addRow raises
// it. Pictures are copied pixel by pixel, so a stored row no longer needs the world it came from.
const TableColumn kSerialMonitorColumns[4] = {
    {"NUM", 32, kTextCell}, {"Write", 120, kTextCell}, {"Read", 120, kTextCell}, {"Time", 100, kTextCell}};
// These identifiers must match the keys used to fill a row's values; objectValue gives empty text
// for a mismatch. Image has no such key, as its content is the row's picture.
const TableColumn kMarkerMonitorColumns[6] = {{"NUM", 32, kTextCell},  {"TYPE", 48, kTextCell},
                                              {"X", 48, kTextCell},    {"Y", 48, kTextCell},
                                              {"Time", 80, kTextCell}, {"Image", 60, kPictureCell}};

Serial_Monitor* gSerial_Monitor = nullptr;
Marker_Monitor* gMarker_Monitor = nullptr;

namespace {

constexpr std::size_t kMonitorMaxText = 1023;
constexpr short kMarkerPictureMargin = 4;

// Row and column count from the start of the pixel memory, not from the bounds, and are not
// checked here, so the caller clips first. Depths other than 32, 16 and 1 give opaque black.
std::uint32_t pixelAt(const PixMap& pm, int row, int column) {
    const auto* line =
        reinterpret_cast<const std::uint8_t*>(pm.baseAddr) + std::size_t(row) * std::size_t(pm.rowBytes);
    switch (pm.pixelSize) {
    case 32: {
        const std::uint8_t* p = line + std::size_t(column) * 4;
        return 0xFF000000u | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
    case 16: {
        const std::uint8_t* p = line + std::size_t(column) * 2;
        const unsigned word = unsigned(p[0]) << 8 | p[1];
        // Repeating the top bits at the bottom spreads 0 to 31 over the full 0 to 255: 31 gives
        // 248 | 7 = 255, and 16 gives 128 | 4 = 132.
        auto channel = [](unsigned five) { return std::uint32_t((five << 3) | (five >> 2)); };
        return 0xFF000000u | channel((word >> 10) & 31) << 16 | channel((word >> 5) & 31) << 8 |
               channel(word & 31);
    }
    case 1: {
        // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 5.
        const bool black = (line[column / 8] >> (7 - column % 8)) & 1;
        return black ? 0xFF000000u : 0xFFFFFFFFu;
    }
    default:
        return 0xFF000000u;
    }
}

} // namespace

My_TableView::My_TableView(std::span<const TableColumn> columns, const char* title)
    : columns_(columns.begin(), columns.end()), title_(title) {
    rows_.reserve(kMaxRows);
}

void My_TableView::addcolumn(const char* identifier, short width, short cellType) {
    columns_.push_back({identifier, width, cellType});
}

void My_TableView::setObjArray(std::vector<MonitorRow> rows) {
    rows_ = std::move(rows);
    // Numbering goes on from the rows given: after 10 rows the next addRow takes number 10.
    num_ = long(rows_.size());
    selected_ = 0;
}

void My_TableView::sortRows(std::string_view identifier, bool ascending) {
    const std::string key(identifier);
    std::stable_sort(rows_.begin(), rows_.end(), [&](const MonitorRow& a, const MonitorRow& b) {
        const auto ia = a.values.find(key);
        const auto ib = b.values.find(key);
        const std::string_view va = ia == a.values.end() ? std::string_view() : std::string_view(ia->second);
        const std::string_view vb = ib == b.values.end() ? std::string_view() : std::string_view(ib->second);
        // Descending swaps the operands instead of negating the result, so equal texts still
        // compare as not less and keep their order. A row without the column counts as empty text,
        // and "10" sorts before "9".
        return ascending ? va < vb : vb < va;
    });
}

std::string My_TableView::objectValue(std::size_t row, std::string_view identifier) const {
    if (row >= rows_.size()) return {};
    const auto it = rows_[row].values.find(identifier);
    return it == rows_[row].values.end() ? std::string() : it->second;
}

std::size_t My_TableView::addRow(MonitorRow row) {
    std::size_t index;
    if (rows_.size() < kMaxRows) {
        index = rows_.size();
        rows_.push_back(std::move(row));
    } else {
        // The number is still that of the new row here: 256 lands at index 0, 300 at index 44.
        index = std::size_t(num_) % kMaxRows;
        rows_[index] = std::move(row);
    }
    ++num_;
    selected_ = index;
    // Called last, so a listener already sees the new row, number and selection.
    if (changed) changed(index);
    return index;
}

std::string monitorTimeText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Cut, not rounded, so it stays one digit: 12987 ms leaves 987, then 9.
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 100;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%d", local.tm_hour, local.tm_min, local.tm_sec,
                  int(tenths));
    return text;
}

// ---- serial monitor

Serial_Monitor::Serial_Monitor() : My_TableView(kSerialMonitorColumns, "Serial Monitor") {}

std::string Serial_Monitor::convert(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        switch (c) {
        case 0x02:
            out += '#';
            break;
        case 0x14:
            out += '^';
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
            break;
        }
        if (out.size() >= kMonitorMaxText) break;
    }
    // A two-character escape can overshoot the limit by one: at 1022 characters a CR makes 1024,
    // and the cut leaves only its backslash.
    out.resize(std::min(out.size(), kMonitorMaxText));
    return out;
}

void Serial_Monitor::add_RW_Data(std::string_view written, std::string_view read) {
    MonitorRow row;
    row.values["NUM"] = std::to_string(num());
    row.values["Write"] = convert(written);
    row.values["Read"] = convert(read);
    row.values["Time"] = monitorTimeText();
    addRow(std::move(row));
}

// ---- marker monitor

Marker_Monitor::Marker_Monitor() : My_TableView(kMarkerMonitorColumns, "Watching Marker") {}

const char* Marker_Monitor::typeText(short type) {
    switch (type) {
    case -1:
        return "Main";
    case -2:
        return "Sub";
    case -3:
        return "Sub3";
    default:
        return "?";
    }
}

void Marker_Monitor::AddDatas_Marker_Monitor(GWorldPtr world, Rect area, Point centre, short type,
                                             Rect liveView) {
    MonitorRow row;
    row.values["NUM"] = std::to_string(num());
    row.values["TYPE"] = typeText(type);
    // Halves are dropped: edges 0 and 641 give centre 320, so a marker at 350 has X 30.
    const int cx = (int(liveView.left) + int(liveView.right)) / 2;
    const int cy = (int(liveView.top) + int(liveView.bottom)) / 2;
    row.values["X"] = std::to_string(int(centre.h) - cx);
    row.values["Y"] = std::to_string(int(centre.v) - cy);
    row.values["Time"] = monitorTimeText();
    Rect grown{short(area.top - kMarkerPictureMargin), short(area.left - kMarkerPictureMargin),
               short(area.bottom + kMarkerPictureMargin), short(area.right + kMarkerPictureMargin)};
    // With no world or no overlap the picture stays empty, but the row is still added.
    row.picture = copyMonitorPicture(world, grown);
    addRow(std::move(row));
}

MonitorPicture copyMonitorPicture(GWorldPtr world, Rect area) {
    MonitorPicture picture;
    if (world == nullptr) return picture;
    PixMapHandle pmh = GetGWorldPixMap(world);
    if (pmh == nullptr || *pmh == nullptr || (*pmh)->baseAddr == nullptr) return picture;
    const PixMap& pm = **pmh;
    Rect inside{};
    // Past this test the overlap is not empty, so width and height are above zero and each pixel
    // read lies within the bounds.
    if (!SectRect(&area, &pm.bounds, &inside)) return picture;
    picture.width = inside.right - inside.left;
    picture.height = inside.bottom - inside.top;
    picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)] =
                pixelAt(pm, inside.top - pm.bounds.top + y, inside.left - pm.bounds.left + x);
    return picture;
}

} // namespace q7n::machine

void AddDatas_Serial_Monitor(std::string_view written, std::string_view read) {
    if (q7n::machine::gSerial_Monitor != nullptr) q7n::machine::gSerial_Monitor->add_RW_Data(written, read);
}
