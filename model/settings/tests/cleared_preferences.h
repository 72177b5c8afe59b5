// A cleared preference record behind gPreH while it lives; the record before it comes back at the
// end. Cleared means user level programmer and every option off.
#pragma once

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

} // namespace q7n::test
