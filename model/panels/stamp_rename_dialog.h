// The small modal dialogs that rename one field of a stamp name, checking the new field text as
// it is typed: items 1 Cancel, 2 OK (rename), 3 the text. The opener sets the dialog resource
// (gAlertDialogResNo, 168 for the stamp list) before construction, runs Loop and reads 1 or 2.
#pragma once

#include <string>

#include "model/stamps/stamp_cursor.h"
#include "ui/modal_dialog.h"

class CStampRename : public q7n::ui::CModalDialog {
public:
    // Shows the text in item 3 with OK disabled; names are checked against the list.
    CStampRename(CSpList* list, const char* text);
    // As above for the field text inside a full name: the name before it is the prefix, after it
    // the suffix, and the full name they make with a new text is checked against the stamps.
    CStampRename(CSpList* list, const char* text, const char* fullName);
    ~CStampRename() override;

    Boolean HandleItemHit(short item) override;
    // Return and Enter take the text only while OK is enabled; Escape cancels. (The toolkit's
    // own rule would answer item 2, the rename, to Escape.)
    Boolean HandleKeyDown(EventRecord& event) override;

    // The text as last read from item 3.
    const std::string& text() const { return fText; }
    bool ok() const { return fOK; }

protected:
    // Reads item 3 and enables OK (item 2) exactly when it may be taken.
    void setOK(bool ok);
    void readText();

    CSpList* fList = nullptr;
    std::string fText;
    bool fOK = false;
    std::string fPrefix;
    std::string fSuffix;
};

// The rename of a whole palette entry: any text not yet in the list and without the list's
// separator.
class CStampRenameOne : public CStampRename {
public:
    CStampRenameOne(CSpList* list, const char* text);
    ~CStampRenameOne() override;

    Boolean HandleItemHit(short item) override;
};
