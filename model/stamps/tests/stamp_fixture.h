// Fixture of the stamp tests: the object-store fixture with a preference record (for the folder
// separator), stamps made by name and number, and pack records naming their children.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

class StampTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        setSeparator('/');
    }
    void TearDown() override {
        findStampName_clearTable();
        gNowStampObj = nullptr;
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // A real w x h picture, drawn from a 32-bit world.
    static PicHandle picture(short w, short h) {
        GWorldPtr g = nullptr;
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&g, 32, &r, nullptr, nullptr, 0), noErr);
        PicHandle p = getWorldPicture(g, r);
        DisposeGWorld(g);
        return p;
    }
    static void setSeparator(char c) { q7n::prefs::write<SInt32>(kPrefSeparatorChar, SInt32(UInt8(c))); }

    // A zero-terminated name handle of exactly length + 1 bytes.
    static void setName(OBJ** o, const std::string& name) {
        disposeDataHandle(o);
        Handle h = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*h, name.c_str(), name.size() + 1);
        (**o).dataHandle = HandleToId(h);
    }
    // A stamp appended to the stamp side; no name handle for a null name.
    OBJ** stamp(short number, const char* name, SInt16 kind = kKindRECT) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).kind = kind;
        if (name) setName(s, name);
        return s;
    }
    // An object of a board side using a stamp number.
    OBJ** placed(long side, short number, SInt16 kind = kKindRECT) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).stampNo = number;
        (**o).kind = kind;
        return o;
    }
    // Gives a PACK record a type-7 record whose children are the named stamps.
    static void setPackChildren(OBJ** pack, const std::vector<std::string>& children) {
        using namespace q7n::uni;
        disposeUniversalType(pack, SymbolObjTypeUniversal);
        Handle h = NewHandleClear(long(kPackHeadSize + kPackEntrySize * children.size()));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = SymbolObjTypeUniversal;
        put32(u, kPackCount, UInt32(children.size()));
        for (std::size_t i = 0; i < children.size(); ++i)
            std::memcpy(bytes(u) + kPackHeadSize + kPackEntrySize * i + kPackStampName, children[i].c_str(),
                        children[i].size() + 1);
        addUniversalHandleTypes(pack, u);
    }
    static std::string nameText(OBJ** s) {
        char buf[kStampNameBufferSize];
        getStampNameText(s, buf);
        return buf;
    }
};

} // namespace q7n::test
