// The two sheets of the OCR setting editor: the advanced format table (the reading pattern
// position by position, with the characters allowed at each) and the list of named filter sets.
// Each works on a copy and hands its result back through the handler given at opening.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/system/property_list.h"

class QWidget;

namespace q7n::matching {

class OCR_AdvancedFormat {
public:
    // returnCode 1 OK, 0 Cancel; the rows carry only "format" and "letters".
    using EndHandler = std::function<void(int returnCode, const plist::Array& advancedFormat)>;
    static bool isFormatCharEditable(std::string_view s);
    void showWindowForModalWindow(QWidget* parent, const std::string& formatString,
                                  const plist::Array* advancedFormat, EndHandler onEnd);
};

class OCR_FilterList {
public:
    using EndHandler = std::function<void(int returnCode, const plist::Array& paramArray)>;
    void showWindowForModalWindow(QWidget* parent, const plist::Array& paramArray, EndHandler onEnd);
};

} // namespace q7n::matching
