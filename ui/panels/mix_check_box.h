// A check box whose three states read and write as 0 (off), 1 (on) and 2 (mixed), and whose
// clicks cycle off → on → mixed → off. Without the mixed state allowed (tristate off) it is a
// plain check box. MyDITL treats it as a button (className "NSButton").
#pragma once

#include <QCheckBox>

#include "platform/base/mac_types.h"

namespace q7n::ui {

class MixCheckBox012Cell : public QCheckBox {
public:
    explicit MixCheckBox012Cell(QWidget* parent = nullptr);
    explicit MixCheckBox012Cell(const QString& text, QWidget* parent = nullptr);

    // The requested state (1 on, 0 off, -1 mixed) is mapped before it is stored while mixed is
    // allowed: mixed → on, off → mixed, on → off; other values pass unchanged.
    void setState(SInt32 state);
    // The stored state: 1 on, 0 off, -1 mixed.
    SInt32 state() const;
    // 2 mixed, 0 off, 1 on.
    SInt32 intValue() const;
    // Sets the state without the mapping: 2 mixed, any other value that value (non-zero on).
    void setIntValue(SInt32 value);

protected:
    void nextCheckState() override;

private:
    void store(SInt32 state);
};

} // namespace q7n::ui
