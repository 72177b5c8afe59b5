#include "checks/matching/panels/ocr_format_sheets.h"

namespace q7n::matching {

// Placeholder bodies: the sheets are being built.
bool OCR_AdvancedFormat::isFormatCharEditable(std::string_view s) {
    return s == "$" || s == "@" || s == "#" || s == "?" || s == "+";
}
void OCR_AdvancedFormat::showWindowForModalWindow(QWidget*, const std::string&, const plist::Array*,
                                                  EndHandler) {}
void OCR_FilterList::showWindowForModalWindow(QWidget*, const plist::Array&, EndHandler) {}

} // namespace q7n::matching
