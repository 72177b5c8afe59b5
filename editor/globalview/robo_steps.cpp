/*
 * Keeps a table of inspection steps, one row per stage position that holds visible objects, with a
 * picture for each. updateRoboTypeTable groups the current side's objects by cell key, compares
 * the cells with those of the last build, and then refreshes, trims, extends or rebuilds the rows.
 * Pictures come from the store by the same key; setRoboTypeImage replaces them with grabs from the
 * live world. Changes to rows and selection reach the registered views through reload and show, so
 * code that alters either must call the matching one.
 */
#include "editor/globalview/robo_steps.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "files/model_variation.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"

namespace q7n::globalview {

namespace {

RoboStepTable* gCurrentTable = nullptr;
// Counts every build; a row's picture version starts at the count of the build that made it.
std::int32_t gBuildCounter = 0;

// The one key for a cell: it groups the objects, is kept as row.xy, and finds the cell's picture
// in the store.
std::uint64_t keyOf(const OBJ& o) {
    return cellKey(o.moveX, o.moveY);
}

} // namespace

// A 32 by 32 opaque light grey picture. When no bitmap can be made, the image still has its size
// but nothing to draw.
NSImagePtr roboStepPlaceholder() {
    auto picture = std::make_shared<NSImage>(NSSize{32, 32});
    auto bitmap = NSBitmapImageRep::make(32, 32, 4, 0);
    if (bitmap) {
        for (long y = 0; y < 32; ++y) {
            std::uint8_t* p = bitmap->row(y);
            for (long x = 0; x < 32; ++x, p += 4) {
                p[0] = p[1] = p[2] = 0xD3;
                p[3] = 0xFF;
            }
        }
        picture->addRepresentation(bitmap);
    }
    return picture;
}

RoboStepTable::RoboStepTable() {
    updateCheckArray_.reserve(1000);
    gCurrentTable = this;
    q7n::inspection::watchStepPictures(this);
}

// The current pointer is cleared only when it still names this table, so destroying an older table
// leaves a newer one current.
RoboStepTable::~RoboStepTable() {
    q7n::inspection::stopWatchingStepPictures(this);
    if (gCurrentTable == this) gCurrentTable = nullptr;
}

RoboStepTable* RoboStepTable::current() {
    return gCurrentTable;
}

// Views are held as plain pointers and not owned: a view must be removed before it dies. Adding
// one twice has no effect.
void RoboStepTable::addView(RoboStepView* view) {
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void RoboStepTable::removeView(RoboStepView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void RoboStepTable::reload() {
    // The loop runs over a copy, because a view may add or remove views while it is being told,
    // which would invalidate iterators of views_.
    const auto views = views_;
    for (RoboStepView* v : views) v->reloadData();
}

void RoboStepTable::show() {
    const auto views = views_;
    for (RoboStepView* v : views) v->showSelection(selection_);
}

int RoboStepTable::rowOf(std::int32_t x, std::int32_t y) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].x == x && rows_[i].y == y) return int(i);
    return -1;
}

void RoboStepTable::updateRoboTypeTable() {
    // A new program closes the old one's database; its rows are built at the next call.
    if (const auto path = q7n::files::ModelVariation::defaultObject().inspectionFilePath();
        path && !path->empty()) {
        if (builtFor_.empty()) {
            builtFor_ = *path;
            store_.setProgramFilePath(builtFor_);
        } else if (builtFor_ != *path) {
            // Rows and pictures of the old program go before the store is given the new path.
            close_CELL_IMAGE();
            builtFor_ = *path;
            store_.setProgramFilePath(builtFor_);
            return;
        }
    }

    std::vector<std::pair<std::uint64_t, OBJ**>> entries;
    for (OBJ** o = getHeadObj(); o != nullptr; o = q7n::obj::next(o))
        if (((**o).flags & kObjFlagHidden) == 0) entries.emplace_back(keyOf(**o), o);
    if (entries.empty()) {
        // Emptying the check array too makes the next call that finds objects treat every cell as
        // new.
        updateCheckArray_.clear();
        rows_.clear();
        selection_.clear();
        reload();
        return;
    }
    // Equal keys must be adjacent for the run loops below. The stable sort also keeps list order
    // within a cell, so the first object is the earliest in the list.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // The cells in key order, and the NG marks of the rows already there.
    std::vector<std::uint64_t> cells;
    for (std::size_t i = 0; i < entries.size();) {
        const std::uint64_t key = entries[i].first;
        int ng = 0;
        for (; i < entries.size() && entries[i].first == key; ++i)
            if (((**entries[i].second).flags & kObjFlagNG) != 0) ++ng;
        cells.push_back(key);
        for (RoboStepRow& row : rows_)
            if (row.xy == key) {
                // One NG object is enough to mark the whole cell.
                row.flag = ng != 0 ? 2 : 0;
                row.frameAtt = ng != 0 ? 1 : 0;
                break;
            }
    }

    const auto known = [](const std::vector<std::uint64_t>& list, std::uint64_t key) {
        return std::find(list.begin(), list.end(), key) != list.end();
    };
    bool append = false;
    if (cells == updateCheckArray_) {
        reload();
        return;
    }
    if (cells.size() > updateCheckArray_.size()) {
        append = true;
        // Only new cells are built. With cells A and B known and A, B and C found, just C's
        // objects remain, and the rows of A and B keep their pictures and step numbers.
        std::erase_if(entries, [&](const auto& e) { return known(updateCheckArray_, e.first); });
    } else {
        std::erase_if(rows_, [&](const RoboStepRow& row) { return !known(cells, row.xy); });
        selection_.clear();
        reload();
        // Fewer cells need only the trimming above. An equal count with different cells goes on,
        // and all rows are built anew.
        if (updateCheckArray_.size() > cells.size()) {
            updateCheckArray_ = cells;
            return;
        }
    }
    updateCheckArray_ = cells;
    store_.ROBO_DB_Path();

    if (!append) rows_.clear();
    // Appended rows continue from the last step: after steps 1 to 3, two new cells become 4 and 5,
    // placed at the end whatever their keys.
    int number = rows_.empty() ? 0 : rows_.back().step;
    ++gBuildCounter;

    for (std::size_t i = 0; i < entries.size();) {
        const std::uint64_t key = entries[i].first;
        const OBJ& first = **entries[i].second;
        int n = 0;
        for (; i < entries.size() && entries[i].first == key; ++i) ++n;

        RoboStepRow row;
        row.step = ++number;
        char text[64];
        // Three objects at 1200, 3400 in step 5 give the name "[3] 1200,3400" and the stamp name
        // "5:[3]".
        std::snprintf(text, sizeof text, "[%d] %ld,%ld", n, long(first.moveX), long(first.moveY));
        row.name = text;
        std::snprintf(text, sizeof text, "%d:[%d]", row.step, n);
        row.stampName = text;
        row.version = gBuildCounter;
        row.x = first.moveX;
        row.y = first.moveY;
        row.xy = key;
        const auto records = store_.read_CELL_IMAGE(key);
        if (records && !records->empty() && !records->front().image.empty()) {
            row.hasImage = 1;
            row.image = NSImage::imageWithData(records->front().image);
        }
        if (!row.image) row.image = roboStepPlaceholder();
        rows_.push_back(std::move(row));
    }
    // Reached without append only when the cell count stayed the same but the cells changed; the
    // old selection was cleared, so the first row is selected.
    if (!append) {
        selection_ = {0};
        show();
    }
    reload();
}

void RoboStepTable::removeRoboTypeTable() {
    rows_.clear();
    updateCheckArray_.clear();
    selection_.clear();
    reload();
}

void RoboStepTable::close_CELL_IMAGE() {
    if (!store_.isOpen()) return;
    store_.close_CELL_IMAGE();
    removeRoboTypeTable();
}

void RoboStepTable::setSelection(std::vector<int> rows) {
    // Sorting comes first because unique removes only adjacent duplicates. With five rows, {3, 1,
    // 3, 9} becomes {1, 3}.
    std::sort(rows.begin(), rows.end());
    std::erase_if(rows, [this](int r) { return r < 0 || r >= int(rows_.size()); });
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows == selection_ || lockSelection_) return;
    selection_ = std::move(rows);
    // The views are told while locked, so that a view that mirrors the change back is not heard.
    lockSelection_ = true;
    show();
    lockSelection_ = false;
}

// A null position means the first row; a position without a row changes nothing. The views scroll
// even when the selection stays as it was.
void RoboStepTable::selectRoboTypeTable(const LongPoint* position) {
    int row = 0;
    if (position != nullptr) {
        row = rowOf(position->h, position->v);
        if (row < 0) return;
    } else if (rows_.empty()) {
        return;
    }
    setSelection({row});
    const auto views = views_;
    for (RoboStepView* v : views) v->scrollToRow(row);
}

std::optional<RoboStepRow> RoboStepTable::selectRoboTypeTable_index(int n) {
    if (n < 0 || n >= int(rows_.size())) return std::nullopt;
    setSelection({n});
    // Moves the stage to the selected row, so this call does more than look a row up.
    doubleaction();
    if (selection_.empty()) return std::nullopt;
    return rows_[std::size_t(selection_.front())];
}

void RoboStepTable::doubleaction() {
    if (selection_.empty() || selection_.front() >= int(rows_.size())) return;
    const RoboStepRow& row = rows_[std::size_t(selection_.front())];
    Aptp(row.x, row.y);
}

void RoboStepTable::removeRows(std::vector<int> rows) {
    // Highest index first, so an erase never shifts a row still to be removed: for {1, 3}, row 3
    // goes, then row 1. The check array is left alone, so an update with unchanged cells does not
    // bring the rows back.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows)
        if (r >= 0 && r < int(rows_.size())) rows_.erase(rows_.begin() + r);
    selection_.clear();
    reload();
}

void RoboStepTable::setRoboTypeImage(const LongPoint* position) {
    if (position == nullptr) return;
    const int index = rowOf(position->h, position->v);
    if (index < 0) return;
    RoboStepRow& row = rows_[std::size_t(index)];
    // Until the database holds a picture for the cell, every visit shows its newest grab; only
    // the first insert of a key is kept.
    if ((row.hasImage == 0 || row.version == 0) && gWorld != nullptr) {
        if (NSImagePtr picture = GWorld2NSImage(gWorld)) {
            row.image = picture;
            ++row.version;
            const auto tiff = picture->TIFFRepresentation();
            store_.add_CELL_IMAGE(row.xy, tiff ? &*tiff : nullptr);
            reload();
        }
    }
    const auto views = views_;
    for (RoboStepView* v : views) v->scrollToRow(index);
}

void RoboStepTable::setRoboTypeImage(OBJ** obj) {
    if (obj == nullptr || *obj == nullptr) return;
    const LongPoint at{(**obj).moveX, (**obj).moveY};
    setRoboTypeImage(&at);
}

// Substring search without regard to case; an empty pattern matches every text. The cast to
// unsigned char is needed because tolower is undefined for negative values other than EOF.
bool RoboStepTable::keywordMatchSearch(const std::string& text, const std::string& pattern) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(text).find(lower(pattern)) != std::string::npos;
}

} // namespace q7n::globalview
