// The colour camera's register debug panel ("KPDF140Debug"): the items of the fitted camera's
// setting file in a table, each level change sent to the camera at once, and buttons by tag:
// 1 send all, 2 defaults (and send), 3 save the file, 4 read the camera's values back.
//
// Camera types: 1 "KP_FD32F" (values through the KP-FD32F registers of the digitiser), 2
// "KPDF140" (through the camera serial protocol), 3 "KPFMD200UB", 0 any other name (nothing is
// sent for types 0 and 3). The rows are the dictionaries of camera/kpdf_settings.h; the table's
// columns are name, level, minimum and maximum, and only the level of an enabled row is editable.
//
// One shared panel for the run, made on first use; it floats above normal windows. Closing it
// hides it and lets it be opened again. Main thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "platform/system/property_list.h"

class QTableWidget;
class QTableWidgetItem;

namespace q7n::camera {

class KPDF140Debug : public QWidget {
public:
    // The shared panel; null (and "failed to load KPDF140Debug nib" logged) without the window
    // toolkit.
    static KPDF140Debug* getSharedController();

    // Opens for a camera model name: type, title, rows from the type's file or the defaults.
    void openWithModel(const char* modelName);
    int cameraType() const { return cameraType_; }
    const std::vector<plist::Dict>& items() const { return items_; }
    QTableWidget* tableView() const { return table_; }

    // The level of a row as the operator edits it in the table.
    void editLevel(int row, double level);
    // Sends one item to the camera by type.
    void setToCamera(const plist::Dict& item);
    // A button's action by tag.
    void buttonHit(int tag);
    void Load();
    void Save();

private:
    KPDF140Debug();
    void fillTable();
    void levelEdited(QTableWidgetItem* cell);

    int cameraType_ = 0;
    bool observing_ = false;
    std::vector<plist::Dict> items_;
    QTableWidget* table_ = nullptr;
};

} // namespace q7n::camera

// Opens the panel once for the camera model name; nothing while it is open.
void Open_KPDF140Debug_Win(const char* modelName);
