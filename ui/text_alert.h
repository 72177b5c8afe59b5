// An alert that shows a long text in a scrolling box, 100 pixels taller than its item list.
#pragma once

#include "ui/modal_dialog.h"

namespace q7n::ui {

class TextAlert : public CModalDialog {
public:
    // The dialog of gAlertDialogResNo, grown for the text box that takes item 2's place.
    TextAlert();

    void Update(EventRecord& event) override;
    void Draw() override;
    // Lets the text box idle (scrolling, caret).
    void Idle() override;
    // 1 for item 1, else 0.
    Boolean HandleItemHit(short item) override;

    void setText(const char* text);
    // The text box's item number (0 when the dialog has no window).
    short textBoxItem() const { return fTextBox; }

private:
    short fTextBox = 0;
};

// Shows the text under the title until OK; 0.
short textAlert(const char* text, const unsigned char* title);

} // namespace q7n::ui
