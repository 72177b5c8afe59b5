// The histogram editor's frame table and parameter-set table, over the frame operations' working
// list. Picking a row selects the frame or set the operations act on; the frame number, OR number
// and each set's window, percentage, channel and match-NG switch are edited in place.
//
// The frame table offers its rows for dragging and takes them back as a move onto itself, but the
// order of the frames never changes: the frame number, not the row, ties a frame to its records.
#pragma once

#include <QTableWidget>
#include <QWidget>

#include <functional>

namespace q7n::hist {
class HistEditorFrames;
}

namespace q7n::learndiff {

// The text a dragged frame row carries.
inline constexpr const char* kFrameDragText = "Test";

class HistFrameTable : public QTableWidget {
public:
    explicit HistFrameTable(QWidget* parent = nullptr);
    // A drop is taken when it comes from this table itself.
    static bool acceptsDrop(const QObject* source, const QObject* table) { return source == table; }

protected:
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class HistFrameTables : public QWidget {
public:
    enum FrameColumn { kColNumber, kColOrNumber, kColTool, kColSets };
    enum SetColumnIndex { kColLower, kColUpper, kColPercent, kColChannel, kColMatchNG };

    HistFrameTables(hist::HistEditorFrames& frames, QWidget* parent = nullptr);

    // Both tables again from the working list, the selection kept.
    void refresh();
    HistFrameTable* frameTable() const { return frameTable_; }
    QTableWidget* setTable() const { return setTable_; }
    // Told after an edit made in a table.
    std::function<void()> edited;

private:
    void fillSets();
    void frameCellEdited(int row, int column);
    void setCellEdited(int row, int column);

    hist::HistEditorFrames& frames_;
    HistFrameTable* frameTable_ = nullptr;
    QTableWidget* setTable_ = nullptr;
    bool filling_ = false;
};

} // namespace q7n::learndiff
