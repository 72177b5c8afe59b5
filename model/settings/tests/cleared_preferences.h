// A cleared preference record behind gPreH while it lives; the record before it comes back at the
// end. Cleared means user level programmer and every option off.
//
// A resolution of the TV picture set while it lives: in the record there is (a cleared one made
// for it when there is none), the value before it written back at the end.
#pragma once

#include <cstddef>

#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"

namespace q7n::test {

class ClearedPreferenceRecord {
public:
    ClearedPreferenceRecord() : saved_(gPreH) { gPreH = NewHandleClear(long(kPrefersSize)); }
    ~ClearedPreferenceRecord() {
        DisposeHandle(gPreH);
        gPreH = saved_;
    }
    ClearedPreferenceRecord(const ClearedPreferenceRecord&) = delete;
    ClearedPreferenceRecord& operator=(const ClearedPreferenceRecord&) = delete;

private:
    Handle saved_;
};

class ScopedResolution {
public:
    explicit ScopedResolution(SInt32 pixelsPerCentimetre, std::size_t offset = kPrefResolution)
        : offset_(offset), owned_(gPreH == nullptr) {
        if (owned_) gPreH = NewHandleClear(long(kPrefersSize));
        saved_ = prefs::read<SInt32>(offset_);
        prefs::write<SInt32>(offset_, pixelsPerCentimetre);
    }
    ~ScopedResolution() {
        if (owned_) {
            DisposeHandle(gPreH);
            gPreH = nullptr;
        } else {
            prefs::write<SInt32>(offset_, saved_);
        }
    }
    ScopedResolution(const ScopedResolution&) = delete;
    ScopedResolution& operator=(const ScopedResolution&) = delete;

private:
    std::size_t offset_;
    bool owned_;
    SInt32 saved_ = 0;
};

} // namespace q7n::test
