// The camera setting templates window ("TempCalibVuzo"): the standard set and the eight user sets
// of the temporary camera and lighting sets as nine rows, the camera values on a 0-to-10 scale, the
// side lamp, the lowered main lighting and the RGB channels of each row, and the names.
//
// Selecting a row applies it to the camera and the lights at once, editing a row applies the
// edited set; OK stores the changed rows into the configuration table (after a confirmation when a
// user set's values changed) and answers the selected row. Only the SXGA window face edits: in any
// other face the window shows the sets, OK is disabled and the answer is -1. Closing always puts
// the standard set back and records that no set is applied.
//
// One shared panel, made on first use, run modally by one call. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "calibration/temp_gain.h"
#include "ui/panels/my_ditl.h"

class QDialog;
class QEventLoop;
class QTableWidget;
class QTimer;

namespace q7n::calibration {

// Tags of the window's controls.
enum : int {
    kTempCalibOK = 1,
    kTempCalibCancel = 2,
    kTempCalibSideLamp = 12,
    kTempCalibSideLamp2 = 13,
    kTempCalibLowGain = 33,
    kTempCalibRed = 34,
    kTempCalibGreen = 35,
    kTempCalibBlue = 36,
    kTempCalibDOAL = 37,
};
// Dialog ids of the callers: a viewer without OK, the one with the second side-lamp control.
inline constexpr short kTempCalibViewerDialog = 188;
inline constexpr short kTempCalibSecondLampDialog = 163;

// One row as the table shows it.
struct TempCalibRow {
    std::string name;
    double gain = 0, sharp = 0, satu = 0; // on the 0-to-10 scale
    int active = 0;
    int sideLamp = 0; // 0 off, 1 side lamp, 2 side lamp with the main white light off
    int lowGain = 0, red = 0, green = 0, blue = 0, doal = 0;
    int change = 0, change_name = 0;
    long use_num = 0; // objects using the set
};

// The scale of one camera value (gain, sharpness, saturation).
struct TempCalibScale {
    double min = 0, max = 0, value = 0, value2 = 0, range = 10;
};

// A set with its name, as a working copy of a row.
struct TempCalibEntry {
    TempGain set;
    std::array<char, kConfigCustomNameSize> name{};
};

class TempCalibVuzo : public ui::MyDITL {
public:
    TempCalibVuzo();
    ~TempCalibVuzo() override;

    // Runs the window for set `index` with the caller's dialog id; the chosen row (0 standard,
    // 1..8) or -1.
    int open_TempCalibVuzo(QWidget* parent, int index, short dialog);

    QDialog* window() const { return window_.get(); }
    const std::vector<TempCalibRow>& rows() const { return rows_; }
    int selectedRow() const;
    const TempCalibScale& scale(int item) const { return minMaxValue_[std::size_t(item)]; }
    const TempCalibEntry& entry(int row) const { return tempGain_[std::size_t(row)]; }

    // What the table and the controls do while the window runs.
    void selectRow(int row);
    // A row's value edited at its key ("gain", "sharp", "satu", "sideLamp", "lowGain", "red",
    // "green", "blue", "doal").
    void editRow(int row, std::string_view key, double value);
    void renameRow(int row, const QString& name);
    // A control's action by its tag (12 writes the selected row's side lamp).
    void controlAction(int tag);
    // One tick of the 0.1 s timer.
    void timerTick();

    // The scale conversions of camera value kind `item` (0 gain, 1 sharpness, 2 saturation).
    double Value_Value2(double value, int item) const;
    double Value2_Value(double value2, int item) const;

private:
    void gain_sharp_satu_param();
    void setUp();
    void observeValueForKeyPath(std::string_view keyPath);
    TempGain makeTempGainFromController(bool change);
    void setTempGain(bool change);
    void setStandard();
    int okJob();
    void close();
    void showRows();
    void endRun(int code);

    std::unique_ptr<QDialog> window_;
    QTableWidget* table_ = nullptr;
    QTimer* timer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    std::vector<TempCalibRow> rows_;
    std::array<TempCalibScale, 3> minMaxValue_{};
    int begin_ = 0;
    int changeCount_ = 0;
    int lastRow_ = 0;
    std::array<TempCalibEntry, 9> tempGain_{};
    int last_index_ = 0;
    int dlog_num_ = 0;
    bool showing_ = false;
};

// Makes the shared window on first use and runs it; -1 when it cannot be made.
int Open_TempCalibVuzo(QWidget* parent, int index, short dialog);
// The shared window, null before the first opening.
TempCalibVuzo* sharedTempCalibVuzo();

} // namespace q7n::calibration
