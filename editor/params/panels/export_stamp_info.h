// The stamp information window: every stamp of the loaded program as a row of its settings, the
// columns sortable, and a "Write" button that saves the rows in the order shown as a stamp
// information file of version 1.1. One window at a time, not modal; its rows are taken once when
// it opens and do not follow later changes of the stamps. Main thread only.
#pragma once

#include <filesystem>
#include <vector>

#include "editor/params/stamp_info_export.h"
#include "machine/panels/monitor_windows.h"

class QPushButton;

namespace q7n::params {

class ExportStampInfo final : public machine::MonitorWindow {
public:
    ExportStampInfo();
    ~ExportStampInfo() override;

    // Builds the columns and rows and shows the window; the dialog mode (0).
    short open_ExportStampInfo();
    // One row per stamp of the stamp list.
    void setInfoData();
    // "Write": the save panel, then the file (a failed write says so and keeps the window open).
    void myAction();
    // The file at path for the rows as shown; false, after the alert, when it could not be written.
    bool writeStampInfo(const std::filesystem::path& path);
    // The rows in the order shown, values in column order.
    std::vector<StampInfoValues> shownRows() const;

    QPushButton* writeButton() const { return write_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addWriteButton();

    QPushButton* write_ = nullptr;
};

// The open window, null while none is.
extern ExportStampInfo* gExportStampInfo;

} // namespace q7n::params

// Opens the stamp information window; nothing while one is open.
void Open_ExportStampInfo();
