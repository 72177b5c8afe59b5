// The DOAL pane as a plain table: every control the window addresses is a cell keyed by its
// four-character kind and number, enabled and visible until told otherwise. Tests set a control's
// value the way the operator would and hand the hit to the window's entry points.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "camera/doal_pane_face.h"

namespace q7n::test {

class DOALTableFace final : public camera::DOALPaneFace {
public:
    using Key = std::pair<OSType, SInt32>;

    SInt32 value(OSType kind, SInt32 number) const override {
        auto it = values.find({kind, number});
        return it == values.end() ? 0 : it->second;
    }
    void setValue(OSType kind, SInt32 number, SInt32 v) override { values[{kind, number}] = v; }
    bool isEnabled(OSType kind, SInt32 number) const override { return !disabled.contains({kind, number}); }
    void setEnabled(OSType kind, SInt32 number, bool enabled) override {
        if (enabled)
            disabled.erase({kind, number});
        else
            disabled[{kind, number}] = true;
    }
    void setVisible(OSType kind, SInt32 number, bool v) override { visible[{kind, number}] = v; }
    std::string text(SInt32 number) const override {
        auto it = texts.find(number);
        return it == texts.end() ? std::string() : it->second;
    }
    void setText(SInt32 number, const std::string& t) override { texts[number] = t; }
    void hideHelpTag() override { ++helpTagsHidden; }

    std::map<Key, SInt32> values;
    std::map<Key, bool> disabled;
    std::map<Key, bool> visible;
    std::map<SInt32, std::string> texts;
    int helpTagsHidden = 0;
};

} // namespace q7n::test
