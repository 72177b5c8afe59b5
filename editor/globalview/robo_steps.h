// The robot layout's steps: one step per camera cell that holds visible objects of the current
// side, in unsigned cell-key order, with the picture first grabbed there (kept in the cell-image
// database, cell_image_store.h) and red frames on the cells that hold an NG object after a run.
//
// The rows are built again from the objects on every board-map redraw: when only the NG marks
// changed the rows stay, new cells are appended after the last row and numbered on, fewer cells
// drop the rows of cells gone, and any other change rebuilds the whole table from 1. One
// selection is shared by the table and the image browser that show the rows (the views register
// as RoboStepView and are told when to reload or show a selection).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/globalview/cell_image_store.h"
#include "inspection/step_pictures.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::globalview {

struct RoboStepRow {
    int step = 0;          // row number, from 1
    std::string name;      // "[n] x,y"
    std::string stampName; // "row:[n]": the picture's identifier and title
    int version = 0;       // the build counter at creation, +1 per stored picture
    int flag = 0;          // 2 when the cell holds an NG object
    int frameAtt = 0;      // 1 when the cell holds an NG object
    std::int32_t x = 0, y = 0;
    std::uint64_t xy = 0; // the cell key
    int hasImage = 0;     // the database held picture data for the cell at the build
    NSImagePtr image;
};

// The image-browser item operations of a row.
inline constexpr const char* kImageRepresentationType = "NSImage";
inline const char* imageRepresentationType(const RoboStepRow&) {
    return kImageRepresentationType;
}
inline NSImagePtr imageRepresentation(const RoboStepRow& row) {
    return row.image;
}
inline const std::string& imageUID(const RoboStepRow& row) {
    return row.stampName;
}
inline const std::string& imageTitle(const RoboStepRow& row) {
    return row.stampName;
}
inline int imageVersion(const RoboStepRow& row) {
    return row.version;
}

// The placeholder picture of a step without a stored one: 32 by 32, light grey.
NSImagePtr roboStepPlaceholder();

// A view of the rows: told after the rows changed and when a row is to be shown.
class RoboStepView {
public:
    virtual ~RoboStepView() = default;
    virtual void reloadData() = 0;
    // The selection changed to rows (sorted); the first is to be scrolled into view.
    virtual void showSelection(const std::vector<int>& rows) = 0;
    // Row is to be scrolled into view.
    virtual void scrollToRow(int row) = 0;
};

class RoboStepTable final : public q7n::inspection::StepPictureWatcher {
public:
    RoboStepTable();
    ~RoboStepTable() override;
    RoboStepTable(const RoboStepTable&) = delete;
    RoboStepTable& operator=(const RoboStepTable&) = delete;

    // The one table of the running robot layout (null without one); it registers for the run's
    // step pictures while it lives.
    static RoboStepTable* current();

    void addView(RoboStepView* view);
    void removeView(RoboStepView* view);

    // Builds or updates the rows from the current side's objects.
    void updateRoboTypeTable();
    // Empties the rows (and the browser) and forgets the cells of the last build.
    void removeRoboTypeTable();
    // Null selects row 0; else the first row at that stage position.
    void selectRoboTypeTable(const LongPoint* position);
    // Selects row n and moves the stage there; the first selected row, nothing past the end.
    std::optional<RoboStepRow> selectRoboTypeTable_index(int n);
    // Stores the board world as the picture of the step at position (null: nothing).
    void setRoboTypeImage(const LongPoint* position);
    void setRoboTypeImage(OBJ** obj) override;
    // Moves the stage to the first selected row.
    void doubleaction();

    // The selection as the table or the browser set it.
    void setSelection(std::vector<int> rows);
    const std::vector<int>& selection() const { return selection_; }
    // Removes rows (the browser's delete) and reloads.
    void removeRows(std::vector<int> rows);

    const std::vector<RoboStepRow>& rows() const { return rows_; }
    const std::vector<std::uint64_t>& updateCheckArray() const { return updateCheckArray_; }
    CellImageStore& store() { return store_; }
    // Closes the database and empties the rows.
    void close_CELL_IMAGE();

    // Whether text holds pattern, ignoring case.
    static bool keywordMatchSearch(const std::string& text, const std::string& pattern);

private:
    void reload();
    void show();
    int rowOf(std::int32_t x, std::int32_t y) const;

    std::vector<RoboStepRow> rows_;
    std::vector<int> selection_;
    std::vector<std::uint64_t> updateCheckArray_;
    std::vector<RoboStepView*> views_;
    CellImageStore store_;
    std::filesystem::path builtFor_; // the program the rows were built for
    bool lockSelection_ = false;
};

} // namespace q7n::globalview
