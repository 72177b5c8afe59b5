// Fixture of the pack tests: stamps on side 2, packs on side A, a preference record with the pack
// options, and a test double of the per-object check that records what it saw.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imaging/labelling/draw_tools.h"
#include "model/objects/group_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/stamps.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

// What the check double saw of one child.
struct CheckCall {
    SInt16 stampNo;
    Rect rect;
    // Filled from the child's kindWord44.
    SInt16 percent;
    SInt32 refCon;
    SInt16 angle;
};

class PackTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A zeroed record, so the pack options are off until a test sets them.
        gPreH = NewHandleClear(kPrefersSize);
        std::memset(myConfig, 0, sizeof myConfig);
        auto& h = hooks::Hooks<model::PackHooks>::get();
        h.checkObjOne = [this](OBJ** child) -> long {
            // The child is recorded before the double changes it, so the entry shows its state on
            // arrival.
            calls.push_back({(**child).stampNo, (**child).rect, (**child).kindWord44, (**child).refCon,
                             (**child).rollAngle});
            // Looked up with find, so a stamp that isn't listed passes and the map doesn't grow. A
            // child that fails gets code 10 + stampNo, 12 for stamp 2; one that passes keeps the
            // code it had.
            auto it = ngOf.find((**child).stampNo);
            bool ng = it != ngOf.end() && it->second;
            if (ng) {
                (**child).flags |= kObjFlagNG;
                (**child).ngCode = SInt16(10 + (**child).stampNo);
            } else {
                (**child).flags &= ~kObjFlagNG;
            }
            // Without an entry here the child's found offset is left as it was.
            auto f = foundOf.find((**child).stampNo);
            if (f != foundOf.end()) setFoundOffset(child, f->second);
            (**child).inspected = 1;
            return 1;
        };
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        // Cleared so that no disposed handle stays behind in the global.
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // A stamp on side 2 with a name, a kind and a rectangle in the zoom scale.
    OBJ** makeStamp(const std::string& name, Rect r, SInt16 kind = kKindRECT) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).kind = kind;
        (**s).rect = r;
        (**s).flags = kObjFlagZoomed;
        (**s).stampNo = SInt16(countObj(kSideStamp));
        // The extra zeroed byte ends the name. The stamp's number set above is the side's object
        // count with the new stamp included, so the first one gets 1.
        Handle text = NewHandleClear(long(name.size() + 1));
        std::memcpy(*text, name.data(), name.size());
        (**s).dataHandle = HandleToId(text);
        return s;
    }

    // A pack on side A centred on `centre` (v, h), one entry per stamp at the given offsets
    // (x, y).
    OBJ** makePack(Rect rect, const std::vector<std::pair<OBJ**, std::pair<double, double>>>& children) {
        // Every pack gets stampNo 99, so two packs from here already share a stamp number. No
        // instances are made: a test does that with SymObject or with a drawing without port.
        SideScope side(kSideA);
        OBJ** pack = newObj();
        (**pack).kind = kKindPACK;
        (**pack).rect = rect;
        (**pack).flags = kObjFlagZoomed;
        (**pack).stampNo = 99;
        long n = long(children.size());
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(q7n::pack::recordSize(n)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        q7n::pack::setCount(rec, SInt32(n));
        // The record starts with the same rectangle as the object, so the new pack doesn't look
        // moved.
        q7n::pack::setPackRect(rec, rect);
        for (long i = 0; i < n; ++i) {
            OBJ** stamp = children[std::size_t(i)].first;
            q7n::pack::setEntryFlags(rec, i, q7n::uni::kPackEntryMade);
            q7n::pack::setOffset(rec, i, children[std::size_t(i)].second.first,
                                 children[std::size_t(i)].second.second);
            // An entry refers to its stamp by number and by name, so the stamp must already have
            // both.
            q7n::pack::setStampNumber(rec, i, (**stamp).stampNo);
            q7n::pack::setStampName(rec, i, q7n::pack::stampNameText(stamp));
        }
        // Attached last, when the count and all the entries are filled in.
        addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
        return pack;
    }

    static SymbolObjUni** rec(OBJ** pack) { return q7n::pack::record(pack); }
    static OBJ** child(OBJ** pack, long i) { return q7n::pack::instance(rec(pack), i); }
    static void setPackOffset(OBJ** obj, int h, int v) {
        // h goes into the low byte and v into the high byte, both as signed 8-bit values, so they
        // must lie within -128 to 127. For example h 3 and v -1 give 0xFF03.
        UInt16 w = UInt16(UInt8(SInt8(h)) | (UInt8(SInt8(v)) << 8));
        std::memcpy(reinterpret_cast<char*>(*obj) + kObjPackOffset, &w, 2);
    }
    static void setBarcode(OBJ** pack) {
        SInt16 one = 1;
        std::memcpy(reinterpret_cast<char*>(*pack) + kObjBarcodePack, &one, 2);
    }
    // Follow parents in force for the pack.
    void follow(OBJ** pack) {
        (*gPreH)[kPrefPackOptions] = char(kPackOptionAnchorKeys);
        // The pack's flag is added to those it has. The preference option set above belongs to all
        // packs and stays set until a test clears it.
        q7n::pack::setFlags(rec(pack), q7n::pack::flags(rec(pack)) | kPackFollowParents);
    }
    // Stamp numbers in the order of checking; a stamp checked twice appears twice.
    std::vector<SInt16> checkedStamps() const {
        std::vector<SInt16> v;
        for (const auto& c : calls) v.push_back(c.stampNo);
        return v;
    }

    hooks::Hooks<model::PackHooks>::Scoped packHooksGuard;
    hooks::Hooks<model::GroupHooks>::Scoped groupHooksGuard;
    hooks::Hooks<labelling::DrawToolHooks>::Scoped drawToolHooksGuard;
    q7n::test::ScopedValue<Rect> liveViewGuard{::tvRect, ::tvRect};
    std::vector<CheckCall> calls;
    // Which stamps the double fails, keyed by stampNo and not by object, so all instances of a
    // stamp get the same verdict.
    std::map<SInt16, bool> ngOf;
    std::map<SInt16, ByteOffset> foundOf;
};

} // namespace q7n::test
