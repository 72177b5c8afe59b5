// The controls of a settings panel as its model sees them: every control is reached by its tag
// and read or written with one call, so that the model holds the panel's rules and the window
// only shows them. A tag that the window does not have reads as 0 (or empty) and ignores writes,
// as the panels' own controls do.
#pragma once

#include <string>

#include "platform/base/mac_types.h"

namespace q7n::edit {

class TagForm {
public:
    virtual ~TagForm() = default;

    // A text field read as a whole number (text that does not read as one gives 0), and written.
    virtual SInt32 number(SInt32 tag) = 0;
    virtual void setNumber(SInt32 tag, SInt32 value) = 0;
    virtual std::string text(SInt32 tag) = 0;
    virtual void setText(SInt32 tag, const std::string& text) = 0;
    // A box or button: 0 off, 1 on, 2 mixed.
    virtual SInt32 state(SInt32 tag) = 0;
    virtual void setState(SInt32 tag, SInt32 state) = 0;
    // A slider's value.
    virtual double value(SInt32 tag) = 0;
    virtual void setValue(SInt32 tag, double value) = 0;
    // The selected column of a one-row matrix (-1 none).
    virtual SInt32 column(SInt32 matrixTag) = 0;
    virtual void setColumn(SInt32 matrixTag, SInt32 column) = 0;
    virtual bool enabled(SInt32 tag) = 0;
    virtual void setEnabled(SInt32 tag, bool enabled) = 0;
    virtual bool hidden(SInt32 tag) = 0;
    virtual void setHidden(SInt32 tag, bool hidden) = 0;
};

} // namespace q7n::edit
