// Stamp-name rules and the candidate names of the name sheet.
#include "editor/tools/edit/stamp_name_rules.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

#include "model/objects/obj_lists.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/services/c_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/system/atomic_file.h"
#include "platform/system/folders.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alerts.h"

namespace q7n::edit {

namespace {

constexpr const char* kCandidacyFileName = "stampFolderList.txt";
constexpr const char* kDefaultCandidacyNames[] = {"_Body", "_Fillet", "_Polarity", "_Short", "_Text"};
constexpr const char* kYenSign = "\xC2\xA5";                  // U+00A5
constexpr const char* kFullWidthColon = "\xEF\xBC\x9A";       // U+FF1A
constexpr const char* kYenKey = "\xC2\xA5 is bad charactor."; // "¥ is bad charactor."
constexpr const char* kBackslashKey = "\\ is bad charactor.";
constexpr const char* kColonCaution1 = "全角記号 ：　が含まれています。";
constexpr const char* kColonCaution2 = "このままでよろしいですか";
constexpr const char* kJust99Letters =
    "Stamp name is just 99 letters. \n99 letters are not permitted, please change name.";

std::string nameRuleText(const char* key) {
    return res::localizedString(key).value_or(key);
}

// The lines of the text, split at CR and LF, empty lines left out.
std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Writes the default candidates, joined by line feeds. The file is read as Shift-JIS, so it is
// written so too: a file written in another set-up's encoding would not read back.
void writeDefaultCandidacyFile(const std::filesystem::path& path) {
    std::string text;
    for (const std::string& name : initialNameArray()) {
        if (!text.empty()) text += '\n';
        text += name;
    }
    const std::optional<std::string> bytes = enc::fromUTF8(text, kShiftJISStringEncoding);
    const char* failure = nullptr;
    errno = 0;
    if (!bytes) {
        failure = "the default names do not convert to Shift-JIS";
    } else if (!writeFileAtomically(
                   path, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))) {
        failure = errno != 0 ? std::strerror(errno) : "the file could not be written";
    }
    if (failure)
        DebugPrintfWithTime("[HS_NameInput] %s(%d): %s", "makeCandidacyNameComboBoxWith:", __LINE__, failure);
}

} // namespace

std::filesystem::path stampFolderListPath() {
    return folders::path(folders::Folder::UsersShared) / kCandidacyFileName;
}

std::vector<std::string> initialNameArray() {
    return {std::begin(kDefaultCandidacyNames), std::end(kDefaultCandidacyNames)};
}

std::vector<std::string> candidacyNames() {
    const std::filesystem::path path = stampFolderListPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        writeDefaultCandidacyFile(path);
        return initialNameArray();
    }
    // A file that cannot be read or is not Shift-JIS is left as it stands (it is the operators'
    // list) and said so; the defaults are offered meanwhile.
    const std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(path);
    if (!bytes) {
        DebugPrintfWithTime("[HS_NameInput] %s cannot be read; the default names are offered", path.c_str());
        return initialNameArray();
    }
    const std::optional<std::string> text =
        enc::toUTF8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                    kShiftJISStringEncoding);
    if (!text) {
        DebugPrintfWithTime("[HS_NameInput] %s is not Shift-JIS text; the default names are offered",
                            path.c_str());
        return initialNameArray();
    }
    return nonEmptyLines(*text);
}

std::vector<std::string> candidacyNameItems(std::string_view name) {
    std::vector<std::string> items;
    for (const std::string& candidate : candidacyNames()) {
        if (items.size() >= kCandidacyNameMax) break;
        items.push_back(candidate + ":" + std::string(name));
    }
    return items;
}

bool isBlankStampName(const char* text) {
    if (!text || !*text) return true;
    if (checkAllSpaceChar(text)) return true;
    // Program text is UTF-8: its full-width space is looked for in the Shift-JIS form, where the
    // space check knows it. A text that does not convert holds other characters.
    const char* sjis = UTF8ToSJIS(text);
    return sjis[0] != 0 && checkAllSpaceChar(sjis) != 0;
}

} // namespace q7n::edit

OBJ** HS_checkDoubleBoxingStampName_forInput(const char* name, OBJ** skip) {
    if (!name) return nullptr;
    SideScope side(kSideStamp);
    for (OBJ** s = getHeadObj(); s; s = q7n::obj::next(s)) {
        if (s != skip) {
            char own[kStampNameBufferSize];
            getStampNameText(s, own);
            if (std::strcmp(own, name) == 0) return s;
        }
        // A name a pack uses for a child is taken, even by the stamp being renamed.
        if ((**s).kind == kKindPACK && UseSymbolInStamp(name, s)) return s;
    }
    return nullptr;
}

bool HS_checkInputStampName(const char* name) {
    if (q7n::edit::isBlankStampName(name)) return true;
    const char separator = stampFolderSeparator();
    const std::size_t length = std::strlen(name);
    if (name[0] == separator || name[length - 1] == separator) return true;
    const char twice[3] = {separator, separator, 0};
    if (std::strstr(name, twice)) return true;
    return HS_checkDoubleBoxingStampName_forInput(name, nullptr) != nullptr;
}

bool HS_stampNameAcceptable(std::string_view text) {
    return !HS_checkInputStampName(NSString2CString(text));
}

short HS_checkFinalInputName(std::string_view text, char* name) {
    using namespace q7n::edit;
    if (text.find(kYenSign) != std::string_view::npos) {
        myAlertWithNoEventOKOnly(nameRuleText(kYenKey));
        return kNameRefused;
    }
    if (text.find('\\') != std::string_view::npos) {
        myAlertWithNoEventOKOnly(nameRuleText(kBackslashKey));
        return kNameRefused;
    }
    char* cText = NSString2CString(text);
    characters_length_below(cText, int(kStampNameByteLimit - 1));
    if (cText[0] == 0) {
        name[0] = 0;
        return kNameRefused;
    }
    std::memcpy(name, cText, std::strlen(cText) + 1);
    // The colon in the same encoding as the name (the conversion reuses the buffer just copied).
    const std::string colon = NSString2CString(kFullWidthColon);
    if (!colon.empty() && std::strstr(name, colon.c_str())) {
        if (doCaution2NoIdle(q7n::PascalString(kColonCaution1).p(), q7n::PascalString(kColonCaution2).p()) !=
            1) {
            name[0] = 0;
            return kNameRefused;
        }
    }
    if (std::strlen(name) == kRefusedStampNameLength) {
        doStopAlert2(q7n::PascalString(kJust99Letters).p());
        return kNameRefused;
    }
    ++upeddata;
    return kNameInput;
}
