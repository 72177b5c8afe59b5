// NC placement data as getNCFile reads it: the file's bytes classified block by block, a table
// converted into native NC text, then the lines counted and made into records, as the NC import
// does. The records are made twice: into the counted handle and into one of half that size,
// which another reader's count could have given.
//
// Beyond the sanitizers, each input must leave these true: every text field of a record ends with
// its NUL inside the field and never with the first byte of a two-byte Shift-JIS character; the
// converted text ends with a NUL inside its handle; and no handle is left alive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_data.h"

namespace {

using namespace q7n::teach;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz nc_table: %s\n", what);
    std::abort();
}

bool isLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The field ends with its NUL and, walked as Shift-JIS, no character is cut at its end.
void checkField(const char* field, std::size_t size) {
    const std::size_t n = strnlen(field, size);
    if (n == size) fail("a text field without its NUL");
    for (std::size_t i = 0; i < n; ++i)
        if (isLead(static_cast<unsigned char>(field[i])) && ++i == n) fail("a field ends with a first byte");
}

void makeRecords(Handle text, long records) {
    Handle r = NewHandleClear(Size(records) * Size(kNCFormatSize));
    if (!r) return;
    for (Boolean keepEmpty : {Boolean(0), Boolean(1)}) {
        if (GetHandleSize(r) > 0) std::memset(*r, 0, std::size_t(GetHandleSize(r)));
        makeNCdata(text, r, keepEmpty);
        for (long i = 0; i < ncRecordCount(r); ++i) {
            const NCFormat& rec = *ncRecord(r, i);
            checkField(rec.symbol, sizeof rec.symbol);
            checkField(rec.name, sizeof rec.name);
            checkField(rec.package, sizeof rec.package);
        }
    }
    DisposeHandle(r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    {
        clearNCUnit();
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        NCFileClass kind;
        for (std::size_t at = 0; at < size && !kind.isData; at += std::size_t(kNCBlockSize))
            classifyNCBlock(kind, bytes.substr(at, std::size_t(kNCBlockSize)), at == 0);

        Handle text = NewHandleClear(Size(size));
        if (size > 0) std::memcpy(*text, data, size);
        if (!kind.stampInfo && (kind.commaTable || kind.tabTable)) {
            Handle converted = convertNCTable(text, kind);
            DisposeHandle(text);
            text = converted;
            if (!text) fail("no converted text");
            if (strnlen(*text, std::size_t(GetHandleSize(text))) == std::size_t(GetHandleSize(text)))
                fail("the converted text has no NUL");
        }
        const long count = countNCStep(text);
        makeRecords(text, count);
        makeRecords(text, count / 2);
        DisposeHandle(text);
    }
    q7n::fuzz::expectHandlesBack(before, "nc_table");
    return 0;
}
