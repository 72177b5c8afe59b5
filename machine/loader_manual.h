// The in-line loader's two manual windows, without their windows: the manual command table (one
// row per loader setting, its command word, its value and, for switch words, the mark that
// chooses one value of the word) and the manual operation panel (conveyor speeds, clamp, the two
// back-up plate positions).
//
// The table. Rows with a configuration id (1 to 6) stand for in-line preference fields and always
// show the preference record's values; rows without one are the loader's own words. Every row of
// a switch word ("SW1") carries a mark; one row per word keeps it: marking a row takes the mark
// from the word's other rows and sends "<word>=<value>" at once, unmarking the only marked row
// marks it again and sends it again. The table is kept in the property-list file "LoaderParam" of
// the application-support folder, written atomically on OK. A file that is not a list of rows of
// the kinds below is refused as a whole, with a log line; the table then starts from its defaults
// and the file is left until the next OK replaces it.
//
// The panel. Typed values are corrected into their ranges at once (a length out of range also
// beeps), stored in the preference record and, for the speeds, sent to the loader; closing the
// panel sends both speeds again. It closes itself once an inspection runs.
//
// Every frame goes through the loader channel's one sender (28 ms apart, nothing while the in-line
// type is 0). Main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::machine {

// One row of the manual command table.
struct LoaderCommandRow {
    std::string ItemName;
    std::string command; // the loader's word ("LS1", "SW1"); empty or "?" for rows without one
    double value = 0;    // in the shown unit
    bool editable = false;
    int sysconID = 0; // 1 to 6: a preference field; 0: a row of the loader's own words
    bool registered = false;
    std::optional<bool> last_registered; // the mark last seen; empty when never seen
};

// The manual command table's rows and the operations of its window.
class LoaderManual {
public:
    // The table file: "~/Library/Application Support/velkora_AOI/LoaderParam" on this machine.
    static std::filesystem::path dataPath();

    const std::vector<LoaderCommandRow>& rows() const { return rows_; }

    // The opening: the rows from the file (or the six preference rows when there is no usable
    // file), the missing "SW1" rows, then the loader's answers.
    void open();
    // Reads the file; false when there is none, it is empty or it is refused (rows left as they
    // were). Rows with a configuration id take the preference record's values.
    bool loadData();
    // Stores the preference rows in the record (speeds corrected and sent), then writes the file.
    bool saveData();
    void initialize_controller();
    void addCommand_SW1();
    void initialize_from_loader();

    // A row added by the operator; the rows removed by the operator (indices, any order).
    void addobject();
    void removebject(std::vector<std::size_t> indices);

    // The operator's edits of a row. Changing the mark runs the switch-group rule above.
    void setRegistered(std::size_t row, bool on);
    void setValue(std::size_t row, double value);
    void setItemName(std::size_t row, std::string name);
    void setCommand(std::size_t row, std::string command);

    // Whether the plate test is offered for the selection (exactly one row, id 4 or 5); the plate
    // test itself moves the back-up plate to that row's position.
    bool plateTestOffered(const std::vector<std::size_t>& selection) const;
    void plateTest(const std::vector<std::size_t>& selection);

private:
    // The change observer of the marks.
    void registeredChanged();
    void refreshPreferenceRows();

    std::vector<LoaderCommandRow> rows_;
    bool nowEditting_ = false;
};

// The shared table, made on first use.
LoaderManual& sharedLoaderManual();

// The manual operation panel's values and actions; the window shows fields() after each action.
class LoaderManu {
public:
    enum Tag : short {
        kClose1 = 1,
        kClose2 = 2,
        kInSpeed = 3,
        kOutSpeed = 5,
        kClamp = 7,
        kThickness = 8,
        kPinDrop = 9,
        kPlateAtThickness = 10,
        kPlateAtPinDrop = 11,
        kPinRises = 12,
    };

    struct Fields {
        SInt32 inSpeed = 0;            // tag 3
        SInt32 outSpeed = 0;           // tag 5
        SInt32 clamp = 0;              // tag 7, 0.01 mm
        SInt32 thickness = 0;          // tag 8, 0.01 mm
        SInt32 pinDrop = 0;            // tag 9, 0.01 mm
        bool plateAtThickness = false; // radio 10
        bool plateAtPinDrop = false;   // radio 11
        bool pinRises = false;         // check box 12
        bool plateControls = false;    // controls 8 to 12 enabled (the loader has a back-up plate)
    };

    // The loader's speeds (kept when it does not answer), then the fields from the record.
    void setUp();
    // The fields as shown; the view writes what the operator typed before calling myAction.
    const Fields& fields() const { return fields_; }
    Fields& editFields() { return fields_; }
    // Acts on a control as typed; true for the close buttons (the view then closes).
    bool myAction(short tag);
    // The model's part of closing: the loader panel's manual button off, then fields 3, 5 and 7
    // applied once more (both speeds sent again, the clamp stored).
    void close();
    // The 0.1 s timer's step: true when the open window must close (an inspection runs).
    static bool timerLoop(bool visible);
    static int okJob() { return 1; }

private:
    Fields fields_;
};

} // namespace q7n::machine
