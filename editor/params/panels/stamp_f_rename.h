// The stamp folder rename panel: asks for the new name of a palette folder, checking it as the
// operator types (OK only while it passes) and cutting a text beyond the byte limit before the
// character that no longer fits. One shared modal panel. Main thread only.
#pragma once

#include <QPointer>
#include <string>

#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

class CSpList;
class QLineEdit;

namespace q7n::params {

enum StampFRenameTag : int {
    kRenameCancel = 1,
    kRenameOK = 2,
    kRenameField = 3,
};

class StampFRename final : public ui::MyDITL, public ui::SharedPanel<StampFRename> {
public:
    // Without an application: "failed to load StampFRename nib".
    StampFRename();
    ~StampFRename() override;

    // One modal run showing name: 2 with the new name in result (256 bytes), 1 when cancelled.
    short open_StampFRename(CSpList* list, const char* name, char* result, bool isGroup, unsigned limit);
    void myAction(int tag);
    // Whether the name being typed passes the folder checks.
    bool nameCheck() const;
    bool windowShouldClose();

    QDialog* window() const { return _window; }
    QLineEdit* input() const { return input_; }
    const std::string& newName() const { return newName_; }

private:
    void build();

    QPointer<ui::CloseBoxDialog> _window;
    QLineEdit* input_ = nullptr;
    CSpList* list_ = nullptr;
    bool enable_ = false;
    bool isGroup_ = false;
    unsigned limit_ = 0;
    std::string newName_;
};

} // namespace q7n::params

// The palette's folder rename: 2 new name (in result), 1 cancelled, 0 no panel.
short Open_StampFRename(CSpList* list, const char* name, char* result, unsigned limit);
