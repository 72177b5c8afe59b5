#include "checks/matching/ocr_param.h"

// Placeholder bodies: the record is being built.
void setParamToObj(OBJ**, const q7n::plist::Dict*) {}
std::optional<q7n::plist::Dict> paramFromObj(OBJ**) {
    return std::nullopt;
}
void initOCRObj(OBJ**) {}

int OCR_kindOfFormat(unsigned char c) {
    if (c >= '0' && c <= '9') return 1;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 2;
    if (c == '_' || c < 32 || c > 126) return 0;
    return 3;
}

namespace q7n::matching {

const std::array<const char*, 17> kOCRNonFilterKeys{"fontName",
                                                    "format_string",
                                                    "match_string",
                                                    "ocr_direction",
                                                    "ocr_proc",
                                                    "recognize_by_number",
                                                    "stretch_width_level",
                                                    "stretch_width_level_max",
                                                    "recognize_by_number_of_letter",
                                                    "number_of_letters",
                                                    "recognize_by_format",
                                                    "is_advanced_settings",
                                                    "isNewObj",
                                                    "black_level",
                                                    "recognition_rate",
                                                    "check_by_recognition_rate",
                                                    "sendToLAN"};

std::optional<UInt32> ocrParamVersion(OBJ**) {
    return std::nullopt;
}
std::int64_t ocrInt(const plist::Dict&, std::string_view, std::int64_t fallback) {
    return fallback;
}
double ocrReal(const plist::Dict&, std::string_view, double fallback) {
    return fallback;
}
bool ocrBool(const plist::Dict&, std::string_view, bool fallback) {
    return fallback;
}
std::string ocrString(const plist::Dict&, std::string_view, std::string_view fallback) {
    return std::string(fallback);
}
OCRRemembered& ocrRemembered() {
    static OCRRemembered r;
    return r;
}
bool ocrIsVerticalShape(OBJ**) {
    return false;
}
plist::Dict newOCRParam(OBJ**) {
    return {};
}
void fillOCRParam(plist::Dict&) {}
std::int64_t ocrKindOfWorldOf(OBJ**) {
    return 0;
}
OCRWorldKind decodeKindOfWorld(std::int64_t) {
    return {};
}

} // namespace q7n::matching
