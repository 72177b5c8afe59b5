// A program in memory for the NG review and marking: the preference record, the configuration
// table, an empty current side and the live view 640 x 480 at resolution 100 (one pixel is ten
// stage units, an object centred in the view lies at its field's move point).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

namespace q7n::test {

// The marking's settings by name.
using namespace q7n::marking;

class MarkingModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::resetProgramState();
        gPreH = NewHandleClear(sizeof(Prefers));
        prefs::write<SInt32>(kPrefResolution, 100);
        std::memset(myConfig, 0, sizeof myConfig);
        g4ConerMaked = 0;
        viewScope.set(Rect{0, 0, 480, 640});
        viewScope.setZoom(0, Rect{120, 160, 360, 480});
    }
    void TearDown() override {
        model::resetProgramState();
        std::memset(myConfig, 0, sizeof myConfig);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // An object of the current side whose rectangle is centred (dx, dy) pixels from the view's
    // centre, so that it lies at (x - 10 dx, y - 10 dy) on the board.
    static OBJ** place(SInt32 x, SInt32 y, bool ng = true, SInt16 kind = kKindRECT, int dx = 0, int dy = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).rect = Rect{SInt16(230 + dy), SInt16(310 + dx), SInt16(250 + dy), SInt16(330 + dx)};
        if (ng) (**o).flags |= kObjFlagNG;
        return o;
    }
    static void setEdges(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
        myConfig[kConfigEdgeLeft] = left;
        myConfig[kConfigEdgeTop] = top;
        myConfig[kConfigEdgeRight] = right;
        myConfig[kConfigEdgeBottom] = bottom;
    }

    TempRoot root;
    q7n::test::ScopedLiveView viewScope;
    hooks::Hooks<marking::MarkingHooks>::Scoped markingScope;
};

// Owns a list for the length of a test.
struct ListOwner {
    badNGList* list;
    explicit ListOwner(badNGList* l) : list(l) {}
    ~ListOwner() { disposeBadNGListPtr(list); }
    ListOwner(const ListOwner&) = delete;
    ListOwner& operator=(const ListOwner&) = delete;
    badNGList* operator->() const { return list; }
    explicit operator bool() const { return list != nullptr; }
};

} // namespace q7n::test
