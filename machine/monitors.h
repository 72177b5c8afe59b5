// The table monitors: the serial monitor ("Serial Monitor"), a row per command written to the
// controller line with what was read since the write before; the marker monitor ("Watching
// Marker"), a row per fiducial marker the inspection found with its offset from the live view's
// centre and its picture; and a plain test table.
//
// This is their content without their windows (machine/panels): the column tables, the rows and
// the rule that keeps at most 256 rows, overwriting the oldest in turn. The window learns of every
// new row through `changed` (it reloads, selects the row and scrolls to it). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::machine {

// A column: identifier (also its title), width in points, cell type (1 text, 2 picture).
struct TableColumn {
    const char* identifier;
    short width;
    short cellType;
};
inline constexpr short kTextCell = 1;
inline constexpr short kPictureCell = 2;

// A picture cell: 32-bit pixels 0xAARRGGBB, row by row.
struct MonitorPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// One row: the text of each column by identifier, and the picture of a picture column.
struct MonitorRow {
    std::map<std::string, std::string, std::less<>> values;
    MonitorPicture picture;
};

class My_TableView {
public:
    static constexpr std::size_t kMaxRows = 256;

    My_TableView(std::span<const TableColumn> columns, const char* title);
    // A table whose columns are added one by one.
    explicit My_TableView(const char* title) : My_TableView({}, title) {}
    virtual ~My_TableView() = default;

    // A column after the others (identifier kept as given: it must outlive the table).
    void addcolumn(const char* identifier, short width, short cellType);

    const char* title() const { return title_; }
    std::span<const TableColumn> columns() const { return columns_; }
    // The rows, and the running number (rows added so far).
    const std::vector<MonitorRow>& objArray() const { return rows_; }
    long num() const { return num_; }
    std::size_t numberOfRows() const { return rows_.size(); }
    // The row's text for a column identifier (empty for none).
    std::string objectValue(std::size_t row, std::string_view identifier) const;
    // The row selected last (the newest).
    std::size_t selectedRow() const { return selected_; }

    // Below 256 rows the row is appended, else it replaces row (number mod 256); the running
    // number goes up. Returns the row's index.
    std::size_t addRow(MonitorRow row);
    // A new row's index.
    std::function<void(std::size_t row)> changed;
    // The rows replaced at once, as many as given (a table filled once, not a running log).
    void setObjArray(std::vector<MonitorRow> rows);
    // The rows in the order of a column's texts compared plainly, equal texts keeping their order.
    void sortRows(std::string_view identifier, bool ascending);

private:
    std::vector<TableColumn> columns_;
    const char* title_;
    std::vector<MonitorRow> rows_;
    long num_ = 0;
    std::size_t selected_ = 0;
};

// The column tables.
extern const TableColumn kSerialMonitorColumns[4];
extern const TableColumn kMarkerMonitorColumns[6];

// The time column's text: "HH:mm:ss.S" of the local time now.
std::string monitorTimeText();

class Serial_Monitor : public My_TableView {
public:
    Serial_Monitor();
    // Bytes for display (at most 1,023): STX "#", 0x14 "^", CR "\r", LF "\n" (two characters each),
    // every other byte as it is.
    static std::string convert(std::string_view bytes);
    void add_RW_Data(std::string_view written, std::string_view read);
};

class Marker_Monitor : public My_TableView {
public:
    Marker_Monitor();
    // "Main" for -1, "Sub" for -2, "Sub3" for -3, "?" otherwise.
    static const char* typeText(short type);
    // A row for a marker found: its offset from the centre of the live view rectangle, and the
    // area of the world grown by 4 pixels on every side (what lies inside the world).
    void AddDatas_Marker_Monitor(GWorldPtr world, Rect area, Point centre, short type, Rect liveView);
};

// The picture of a world's area (clipped to the world), as 32-bit pixels.
MonitorPicture copyMonitorPicture(GWorldPtr world, Rect area);

// The open monitors (null when closed); their windows set and clear them.
extern Serial_Monitor* gSerial_Monitor;
extern Marker_Monitor* gMarker_Monitor;

} // namespace q7n::machine

// A row for the serial monitor when it is open.
void AddDatas_Serial_Monitor(std::string_view written, std::string_view read);
