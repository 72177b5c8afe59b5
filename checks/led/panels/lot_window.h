// The lot control window of the LED line and its sheets: the operator's side of the lot control
// (checks/led/lot_control.h). The form "TRXLWWindow" holds the floating panel, the two lot setting
// sheets (with and without DP plate inspection), the lot start sheet, the lot end window and the
// data file name window; their buttons act by their tag.
//
// Controls that edit a lot value carry the store key in their "key" property. What is typed stays
// pending in the controller of its store (state or settings) until the sheet's OK commits it; a
// cancelled sheet also gives its store back the copy taken when it opened, so no half-made edit
// survives.
//
// Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/led/lot_preference.h"

class QDialog;
class QPushButton;
class QTableWidget;
class QWidget;

namespace q7n::led {

// One store's edits waiting for OK.
class ObjectController {
public:
    void setContent(TRXLWPreference* store) { content_ = store; }
    TRXLWPreference* content() const { return content_; }
    // "selection.<key>" or "<key>": the pending edit, else the store's value; null when neither.
    const plist::Value* value(std::string_view keyPath) const;
    // Into the store at once (nothing removes the key); any pending edit of the key is dropped.
    void setValue(std::string_view keyPath, std::optional<plist::Value> v);
    void setPending(std::string_view key, plist::Value v);
    // The pending edits into the store; false (edits kept) without a store.
    bool commitEditing();
    void discardEditing() { pending_.clear(); }

private:
    TRXLWPreference* content_ = nullptr;
    std::map<std::string, plist::Value, std::less<>> pending_;
};

// A row of the data file name window.
struct FileRow {
    std::string fileName;
    // The name as the settings held it; none for a row added in the window.
    std::optional<std::string> fileNameBackup;
};

// The name a new row gets: "untitled.csv", else the first free "untitled<n>.csv" from n = 1.
std::string newFileName(const std::vector<FileRow>& rows);
// The rows the window starts with: every name of the array but "-----".
std::vector<FileRow> fileRowsOf(const plist::Value* fileArray);
// The settings' array after the window's OK: "-----" first, then the rows' names in order.
plist::Array fileArrayOf(const std::vector<FileRow>& rows);
// Whether the name is one of the array's names.
bool fileNameListed(const plist::Value* fileArray, std::string_view name);
// The lot-end button's title: with automatic lot end and a lot open "<lotEnd>(<boards left>)",
// else the lot-end text alone.
QString lotEndTitleText(const QString& lotEnd, bool autoLotEnd, bool lotOpen, long long left);

class TRXLWWindowController {
public:
    // The shared window controller; its form is loaded on first call.
    static TRXLWWindowController& shared();
    // Ends the shared window controller and its windows (tests).
    static void discard();
    ~TRXLWWindowController();

    // Outlets; null when the form did not load.
    QWidget* window() const { return window_; }
    QDialog* settingWindow() const { return settingWindow_; }
    QDialog* settingDPPlateWindow() const { return settingDPPlateWindow_; }
    QDialog* lotStartWindow() const { return lotStartWindow_; }
    QDialog* lotEndWindow() const { return lotEndWindow_; }
    QPushButton* lotEndButton() const { return lotEndButton_; }
    QDialog* fileWindow() const { return fileWindow_; }
    QTableWidget* fileTable() const { return fileTable_; }
    ObjectController& settingController() { return settingController_; }
    ObjectController& stateController() { return stateController_; }

    void showLotControlWindow();
    void closeLotControlWindow();
    bool isVisible() const;
    void updateLotEndTitle();
    // The modal lot end window: 1 when it ended with its OK.
    short runLotEndWindow();

    // The buttons, by the sender's tag.
    void myAction(int tag);
    void lotStartAction(int tag);
    void lotSettingAction(QDialog* senderWindow, int tag);
    void lotEndAction(int tag);
    void fileWindowAction(int tag);

    void lotStart();
    void loadProgram();
    void lotSetting();
    void showFileWindow();

    // The file window's rows in display order.
    std::vector<FileRow> fileRows() const;

private:
    TRXLWWindowController();
    void load();
    void beginSheet(QDialog* sheet, std::function<void(int)> didEnd);
    void endSheet(QDialog* sheet, int code);
    void lotStartDidEnd(int code);
    void lotSettingDidEnd(QDialog* sheet, int code);
    void fillControls(QWidget* root, const TRXLWPreference& store);
    void bindControls(QWidget* root, ObjectController& controller);
    void refreshPanel();
    void setFileRows(const std::vector<FileRow>& rows);
    bool commitFileEditing();

    QWidget* form_ = nullptr;
    QWidget* window_ = nullptr;
    QDialog* settingWindow_ = nullptr;
    QDialog* settingDPPlateWindow_ = nullptr;
    QDialog* lotStartWindow_ = nullptr;
    QDialog* lotEndWindow_ = nullptr;
    QPushButton* lotEndButton_ = nullptr;
    QDialog* fileWindow_ = nullptr;
    QTableWidget* fileTable_ = nullptr;
    ObjectController settingController_;
    ObjectController stateController_;
    std::map<QDialog*, std::function<void(int)>> sheetEnds_;
    std::optional<TRXLWPreference> stateBackup_;
    std::optional<TRXLWPreference> settingBackup_;
};

// Fills the lot control's window slots (showWindow, hideWindow, windowVisible, updateLotEndTitle,
// runLotEndWindow).
void registerLotWindow();

} // namespace q7n::led
