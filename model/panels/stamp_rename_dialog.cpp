// The stamp rename dialogs.
#include "model/panels/stamp_rename_dialog.h"

#include <cstring>

#include "editor/tools/edit/stamp_palette_list.h"
#include "model/stamps/stamp_store.h"
#include "platform/services/c_strings.h"
#include "platform/ui/dialog_items.h"

namespace {

constexpr short kRenameCancel = 1;
constexpr short kRenameOK = 2;
constexpr short kRenameText = 3;
constexpr char kFullNameSeparator = ':';
constexpr std::size_t kRenameTextLimit = 255;
constexpr char kRenameReturn = 13, kRenameEnter = 3, kRenameEscape = 27;

q7n::model::StampPaletteHooks& renamePalette() {
    return q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::get();
}

// A field may not be empty, begin or end with the separator, or hold two of them in a row.
bool wellFormedField(const std::string& text, char separator) {
    if (text.empty() || text.front() == separator || text.back() == separator) return false;
    const char twice[3] = {separator, separator, 0};
    return text.find(twice) == std::string::npos;
}

} // namespace

CStampRename::CStampRename(CSpList* list, const char* text) : fList(list) {
    fText = text ? std::string(text).substr(0, kRenameTextLimit) : std::string();
    if (fDialog) setItemStr(fDialog, kRenameText, fText.c_str());
    setOK(false);
}

CStampRename::CStampRename(CSpList* list, const char* text, const char* fullName) : CStampRename(list, text) {
    const std::string full = fullName ? fullName : "";
    // A text that is not part of the full name leaves both ends empty, so the full name checked
    // is the text alone instead of reading before the name.
    const std::size_t at = fText.empty() ? std::string::npos : full.find(fText);
    if (at == std::string::npos) return;
    fPrefix = full.substr(0, at).substr(0, kRenameTextLimit);
    fSuffix = full.substr(at + fText.size()).substr(0, kRenameTextLimit);
}

CStampRename::~CStampRename() = default;

void CStampRename::setOK(bool ok) {
    fOK = ok;
    if (!fDialog) return;
    if (ControlRef button = getItemControlHandle(fDialog, kRenameOK)) {
        button->hilite = ok ? 0 : 255;
        q7n::ui::noteWindowChanged(button->window);
    }
}

void CStampRename::readText() {
    char buffer[kRenameTextLimit + 1] = {};
    if (fDialog) getItemStr(fDialog, kRenameText, buffer, long(sizeof buffer));
    fText = buffer;
}

Boolean CStampRename::HandleItemHit(short item) {
    if (item == kRenameCancel) {
        fResult = kRenameCancel;
    } else if (item == kRenameText) {
        readText();
        bool ok = checkAllSpaceChar(fText.c_str()) == 0;
        char separator = kFullNameSeparator;
        if (fList) {
            if (renamePalette().findSameNameNode(fList, fText.c_str())) ok = false;
            separator = renamePalette().separateChar();
        } else {
            // Only a question: the stamp found is not made the current one.
            const std::string full = fPrefix + fText + fSuffix;
            if (getStampWithNameNoSetNowStamp(full.c_str())) ok = false;
        }
        if (!wellFormedField(fText, separator)) ok = false;
        setOK(ok);
    } else if (item == kRenameOK && fOK) {
        fResult = kRenameOK;
    }
    return 0;
}

Boolean CStampRename::HandleKeyDown(EventRecord& event) {
    const char c = char(event.message & charCodeMask);
    if (c == kRenameReturn || c == kRenameEnter) return HandleItemHit(kRenameOK);
    if (c == kRenameEscape) return HandleItemHit(kRenameCancel);
    return CModalDialog::HandleKeyDown(event);
}

CStampRenameOne::CStampRenameOne(CSpList* list, const char* text) : CStampRename(list, text) {}

CStampRenameOne::~CStampRenameOne() = default;

Boolean CStampRenameOne::HandleItemHit(short item) {
    if (item == kRenameCancel) {
        fResult = kRenameCancel;
    } else if (item == kRenameText) {
        readText();
        // A name of nothing but blanks would leave a palette entry nobody can tell apart.
        bool ok = checkAllSpaceChar(fText.c_str()) == 0;
        if (fList && renamePalette().findSameNameNode(fList, fText.c_str())) ok = false;
        const char separator = fList ? fList->separator : renamePalette().separateChar();
        if (fText.find(separator) != std::string::npos) ok = false;
        setOK(ok);
    } else if (item == kRenameOK && fOK) {
        fResult = kRenameOK;
    }
    return 0;
}
