// The board view with the stamp paste registered, as the stamp-placing tools above it run: side A in
// front, the stamp turn at 0, the live view unzoomed, and the hooks those tools fill put back after.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "camera/live_hooks.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "inspection/board_view_port.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/toolbox/sound.h"

namespace q7n::test {

class StampPasteFixture : public BoardViewTest {
protected:
    // The separator splits a stamp's library name from its own, and the tests name stamps both ways.
    void pasteSetUp(char separator) {
        BoardViewTest::SetUp();
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32(separator));
        gSide = kSideA;
        gStampLock = 0;
        gNoCheckArea = 0;
        gPutNewScreen = 0;
        gShowStampPastePreview = 1;
        stampAngle = 0;
        keptZoom.set(tv);
        keptZoom.setZoom(0);
        boardview::registerStampPaste();
    }
    void TearDown() override {
        stampAngle = 0;
        gShowStampPastePreview = 1;
        gNowStampObj = nullptr;
        findStampName_clearTable();
        BoardViewTest::TearDown();
    }

    // A stamp of the library with a 40 x 20 frame.
    static OBJ** libraryStamp(short number, const std::string& name) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).rect = Rect{0, 0, 20, 40};
        Handle h = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*h, name.c_str(), name.size() + 1);
        (**s).dataHandle = HandleToId(h);
        return s;
    }
    static std::vector<OBJ**> shownOnA() {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if (!((**o).flags & kObjFlagHidden)) out.push_back(o);
        return out;
    }

    RecordingPresenter alerts;
    hooks::Hooks<SoundHooks>::Scoped keptSound;
    q7n::test::ScopedLiveView keptZoom;
    hooks::Hooks<inspection::BoardViewPort>::Scoped keptPort;
    hooks::Hooks<model::StampCursorHooks>::Scoped keptCursor;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keptEdit;
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped keptOverlays;
    hooks::Hooks<boardview::NCModeHooks>::Scoped keptTeach;
};

} // namespace q7n::test
