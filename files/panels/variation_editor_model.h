// What the model variation editor shows and changes, without its window: one row per object of
// the current board side, one record per variation of the program (and per variation added while
// the editor is open), the columns of the variations shown, the ticks (an object left out in a
// variation), the sort orders, and the accept that writes every file.
//
// Invariants:
//  - records are only appended or marked removed while the editor is open, so a record's index
//    names its column for the editor's whole life;
//  - nothing reaches the disk before accept(): a deleted variation, and every variation an import
//    replaced, is only marked removed, and its file is deleted on accept, so cancelling leaves
//    every file as it was;
//  - on accept the records are written in order, so the file of a removed record is deleted
//    before a later record of the same name creates it again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/model_variation.h"
#include "files/variation_csv.h"
#include "model/objects/obj_record.h"

namespace q7n::files {

struct VariationRecord {
    std::string name;
    std::string path; // empty: added in this editor and not written yet
    std::vector<ObjectId> ids[2];
    bool removed = false;
    bool editting = false;     // its column is wanted in the object table
    bool lastEditting = false; // its column is in the object table
};

struct VariationObjectRow {
    OBJ** obj = nullptr;
    int side = 0;
    // Set by a click on a variation column's header: 1 left out in that variation, else 0.
    std::optional<int> variation;
};

// Comparisons of the sort descriptors, as computed ascending (negative: a first); names compare
// with compareVariationNames (files/model_variation.h).
// Objects by their symbols, else by their real board positions (horizontal first).
int compareSymbols(OBJ** a, OBJ** b);
// Stamp names (empty for an object without a stamp) as names; 0 when either does not convert.
int compareStampNames(std::string_view a, std::string_view b);
// Rows by their "variation" values (absent: 0), the larger value first.
int compareVariationValues(const VariationObjectRow& a, const VariationObjectRow& b);

// The symbol text of an object as the editor shows it: its symbol, or "--- (v,h)" with its real
// board position; nothing for a null handle or an object without an information record.
std::optional<std::string> symbolNameTransformer(OBJ** obj);
// Whether path is the current variation's.
bool isCurrentVariationTransformer(std::string_view path);

class VariationEditorModel {
public:
    VariationEditorModel();
    ~VariationEditorModel();
    VariationEditorModel(const VariationEditorModel&) = delete;
    VariationEditorModel& operator=(const VariationEditorModel&) = delete;

    // Clears the current side's results, gives its objects ids, saves the program, then reads
    // the rows and the records (a variation whose file cannot be read is left out). The current
    // variation's column is shown.
    void open();

    std::vector<VariationObjectRow>& rows() { return rows_; }
    const std::vector<VariationRecord>& records() const { return records_; }
    VariationRecord& record(int index) { return records_.at(std::size_t(index)); }
    // The record indices of the variation columns of the object table, in the order they came.
    const std::vector<int>& columns() const { return columns_; }
    int side() const { return side_; }

    // The records not removed.
    int countNotRemoved() const;
    // False when the limit of variations is reached.
    bool mayAdd() const;
    // Names taken for a new variation (removed records' names too).
    std::vector<std::string> takenNames() const;
    // Appends a record, shows its column; its index.
    int addVariation(const std::string& name);
    // False (nothing changes) for the current variation's record.
    bool mayDelete(int index) const;
    // Removes the column and the lists, marks the record removed.
    void deleteVariation(int index);

    // Shows or hides a record's column (the record's "editting" follows).
    void setEditting(int index, bool shown);
    void showAll();
    void hideAll();

    bool ticked(std::size_t row, int index) const;
    // Ticking appends the object's id; unticking removes every copy of it.
    void setTicked(std::size_t row, int index, bool leftOut);

    // Sorting: by a variation column (its values set on every row first), by symbol, by stamp name.
    void sortByVariation(int index, bool ascending);
    void sortBySymbol(bool ascending);
    void sortByStampName(bool ascending);

    // The object's stamp name (empty: no stamp).
    std::string stampName(OBJ** obj);

    // Writes every record: removed ones deleted, new ones created, the others' lists replaced;
    // then the current variation's lists are applied to the objects again.
    void saveVariationData();

    // The table as comma-separated text (UTF-8) and as a file in the current text encoding: the
    // header, then one line per row index of rowsShown (the window's order and filtering), with
    // one value per record index of `shown`. The file: false when it cannot be written.
    std::string exportText(const std::vector<std::size_t>& rowsShown, const std::vector<int>& shown);
    bool exportFile(const std::filesystem::path& path, const std::vector<std::size_t>& rowsShown,
                    const std::vector<int>& shown);
    // Reads a table (UTF-8 text, or a file in the current text encoding): when it holds a value,
    // every variation is marked removed and the header's names become new records with the lists
    // read for this side. False when nothing changed.
    bool importText(std::string_view text);
    bool importFile(const std::filesystem::path& path);

private:
    std::vector<CsvVariationColumn> csvColumns(const std::vector<int>& shown) const;
    std::vector<CsvObjectRow> csvRows(const std::vector<std::size_t>& rowsShown);
    std::vector<ObjectId> rowIds() const;
    bool applyImport(const CsvImport& read);
    void addColumn(int index);
    void removeColumn(int index);
    void syncColumns();
    const std::vector<OBJ**>& stampList();

    int side_ = 0;
    std::vector<VariationObjectRow> rows_;
    std::vector<VariationRecord> records_;
    std::vector<int> columns_;
    std::vector<OBJ**> stampList_;
};

} // namespace q7n::files
