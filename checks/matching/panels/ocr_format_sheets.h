// The two sheets of the OCR setting editor: the advanced format table (the reading pattern
// position by position, with the characters allowed at each) and the list of named filter sets.
// Each is a window-modal dialog on the editor's window that works on a copy and hands its result
// back through the handler given at opening. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/property_list.h"

class QDialog;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace q7n::matching {

// Button tags of both sheets.
enum OCRSheetTag : int {
    kOCRSheetOK = 1,
    kOCRSheetCancel = 2,
    kOCRSheetAdd = 3,
    kOCRSheetRemove = 4,
};

class OCR_AdvancedFormat {
public:
    // returnCode 1 OK, 0 Cancel; the rows carry only "format" and "letters".
    using EndHandler = std::function<void(int returnCode, const plist::Array& advancedFormat)>;
    OCR_AdvancedFormat();
    ~OCR_AdvancedFormat();
    OCR_AdvancedFormat(const OCR_AdvancedFormat&) = delete;
    OCR_AdvancedFormat& operator=(const OCR_AdvancedFormat&) = delete;

    static bool isFormatCharEditable(std::string_view s);
    // The rows: a copy of advancedFormat when given, else one row per byte of the pattern (an
    // empty pattern leaves the table as it is).
    void showWindowForModalWindow(QWidget* parent, const std::string& formatString,
                                  const plist::Array* advancedFormat, EndHandler onEnd);
    void advancedAction(int tag);
    // The selected rows' changed pattern characters and letters, as the table's edits apply them.
    void changeFormatValue();
    void adjustLetters();

    QDialog* advancedWindow() const;
    QTableWidget* table() const;
    // The rows while the sheet is open (with the sheet's own keys).
    const plist::Array& rows() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class OCR_FilterList {
public:
    using EndHandler = std::function<void(int returnCode, const plist::Array& paramArray)>;
    OCR_FilterList();
    ~OCR_FilterList();
    OCR_FilterList(const OCR_FilterList&) = delete;
    OCR_FilterList& operator=(const OCR_FilterList&) = delete;

    void showWindowForModalWindow(QWidget* parent, const plist::Array& paramArray, EndHandler onEnd);
    void myAction(int tag);

    QDialog* window() const;
    QTableWidget* table() const;
    const plist::Array& sets() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace q7n::matching
