// A chip object with its chip record for the tests of the record and of the chip check's
// adjustments: every alert panel is kept whole.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "model/objects/chip_record.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_file.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alerts.h"

namespace q7n::test {

class ChipRecordTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Every panel is kept whole, so that its title, text and buttons can be checked.
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& p,
                                                                        q7n::ui::ModalSession&) {
            panels.push_back(p);
            return p.buttons.empty() ? 0 : p.buttons.front().code;
        };
    }

    // A chip object of the given rectangle.
    static OBJ** chipObject(Rect r, SInt16 kind = kKindCHIP) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = r;
        return o;
    }
    // A type-11 attachment of `size` bytes whose payload bytes count up from 1.
    static UniObj** attachRecord(OBJ** o, long size, SInt32 version = 0) {
        auto** u = reinterpret_cast<UniObj**>(NewHandleClear(size));
        for (long i = 32; i < size; ++i) reinterpret_cast<UInt8*>(*u)[i] = UInt8(i - 31);
        (**u).type = kChipDataTypeUniversal;
        (**u).version = version;
        addUniversalHandleTypes(o, u);
        return u;
    }
    static std::vector<UInt8> payload(UniObj** u) {
        const auto* b = reinterpret_cast<const UInt8*>(*u);
        return {b + 32, b + GetHandleSize(reinterpret_cast<Handle>(u))};
    }
    // A taught record of a landscape chip 100 wide and 40 tall.
    static void teach(OBJ** o) {
        UniObj** u = attachRecord(o, kChipHandleSize);
        (void)u;
        Chip* c = getChipPartsPtr(o);
        ASSERT_NE(c, nullptr);
        initChipParam(c);
        const Rect rects[5] = {
            {10, 0, 30, 10}, {10, 10, 30, 25}, {8, 25, 32, 75}, {10, 75, 30, 90}, {10, 90, 30, 100}};
        for (int i = 0; i < 5; ++i) {
            c->parts[i].rect = rects[i];
            c->parts[i].gravity = Point{short((rects[i].top + rects[i].bottom) / 2),
                                        short((rects[i].left + rects[i].right) / 2)};
            c->parts[i].size = UInt16((rects[i].bottom - rects[i].top) * (rects[i].right - rects[i].left));
            c->result[i].rect = rects[i];
            c->result[i].color_match = SInt16(100 + i);
        }
    }

    std::vector<q7n::ui::AlertPanel> panels;
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped restoreAlerts;
};

} // namespace q7n::test
