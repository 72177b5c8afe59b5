// The robot layout's cell-image database: the first picture grabbed at each step of a board,
// kept in "CELL_IMAGE.db" (SQLite 3) of the folder "<program name>_DB" beside the program file,
// one row per cell key.
//
// A cell key is the cell's stage x times 2^32 plus its stage y taken as signed; keys are unsigned
// 64-bit numbers. SQLite keeps them as signed 64-bit integers of the same bits, so a key at or
// above 2^63 is stored negative and read back unchanged; read_All_ hands the records back in
// unsigned key order.
//
// Guarantees:
//  - an insert of a key that is already stored fails and changes nothing;
//  - a damaged or foreign file is never written over or recreated: its statements fail, the first
//    failure of an open connection is logged with SQLite's message, and lookups give no records;
//  - without a program file there is no folder and no database: lookups give nothing, inserts -1.
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace q7n::globalview {

// One stored row.
struct CellImageRecord {
    std::uint64_t ID = 0;
    std::string stampName;
    int TYPE = 0;
    std::vector<std::uint8_t> param;
    // The TIFF data; empty when the row holds none.
    std::vector<std::uint8_t> image;
    bool hasImage = false;
};

inline constexpr const char* kCellImageFileName = "CELL_IMAGE.db";
// The statement that makes the table of a new file.
extern const char* const create_sql;

// The cell key of a cell at stage position (x, y).
constexpr std::uint64_t cellKey(std::int32_t x, std::int32_t y) {
    return (std::uint64_t(std::uint32_t(x)) << 32) + std::uint64_t(std::int64_t(y));
}

class CellImageStore {
public:
    CellImageStore() = default;
    ~CellImageStore();
    CellImageStore(const CellImageStore&) = delete;
    CellImageStore& operator=(const CellImageStore&) = delete;

    // The program file the database belongs to (empty: none). Changing it does not close an open
    // database; the step table closes it first.
    void setProgramFilePath(std::filesystem::path path) { programFile_ = std::move(path); }
    const std::filesystem::path& programFilePath() const { return programFile_; }

    // The database folder; created (without intermediate folders) when missing, and still given
    // when that fails (logged). Nothing without a program file.
    std::optional<std::filesystem::path> ROBO_DB_Path();
    // 1 when already open; 0 without a folder; SQLite's error code when the file cannot be opened;
    // for a new file the result of making its table; else 0.
    int open_CELL_IMAGE();
    void close_CELL_IMAGE();
    // Removes the file when it exists and drops the connection.
    void delete_CELL_IMAGE();
    // Stores a row for key (picture data, or none); -1 when the database cannot be opened, else
    // the result of the closing "COMMIT;".
    int add_CELL_IMAGE(std::uint64_t key, const std::vector<std::uint8_t>* imageData);
    // The rows stored for key (empty when none); nothing when the database cannot be opened.
    std::optional<std::vector<CellImageRecord>> read_CELL_IMAGE(std::uint64_t key);
    // Every row, in unsigned key order; nothing when the database is not open. Logs the count and
    // dumps every picture as a debug picture.
    std::optional<std::vector<CellImageRecord>> read_All_();
    sqlite3* get_mydb() const { return mydb_; }
    bool isOpen() const { return mydb_ != nullptr; }

private:
    std::optional<std::vector<CellImageRecord>> select(const std::string& statement);
    // Logs a statement failure once per connection, with SQLite's message.
    void reportStatementError(const std::string& statement, int code);

    std::filesystem::path programFile_;
    sqlite3* mydb_ = nullptr;
    bool reported_ = false;
};

} // namespace q7n::globalview
