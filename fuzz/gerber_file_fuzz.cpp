// A Gerber part-image file as the NC import hands it to the board view: the input is the file,
// its last byte choosing the form the edit window answers (1 to 5). Whatever it holds, the reader
// leaves data that is no Gerber file with the caller untouched, refuses damaged files before the
// edit window opens and with nothing created, makes at most one object per record otherwise, and
// every object it makes is whole; no handle is left behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/boardview/gerber_reader.h"
#include "editor/boardview/nc_format.h"
#include "editor/boardview/nc_teach_port.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/memory.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz gerber_file: %s\n", what);
    std::abort();
}

int gWindowCalls = 0;
short gAnswer = 1;

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    q7n::prefs::write<SInt32>(kPrefResolution, 500);
    ::tvRect = Rect{0, 0, 480, 640};
    q7n::hooks::Hooks<q7n::boardview::NCTeachServices>::get().doEditNCdata = [](WindowRef, Handle records,
                                                                                short* mode, Boolean) {
        ++gWindowCalls;
        if (GetHandleSize(records) % long(kNCFormatSize) != 0) fail("the list holds a part of a record");
        *mode = gAnswer;
        return Boolean(true);
    };
}

long countSide() {
    long n = 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    setUpOnce();
    const std::size_t before = q7n::fuzz::liveHandles();
    gWindowCalls = 0;
    gAnswer = short(size ? data[size - 1] % 5 + 1 : 1);
    Handle h = NewHandle(long(size));
    if (!h) return 0;
    if (size) std::memcpy(*h, data, size);
    const bool gerber = size >= 4 && std::memcmp(data, "GBT1", 4) == 0;
    const int n = q7n::boardview::ReadMyGarberFile(h, false);
    if (n == 0 && !gerber) {
        if (GetHandleSize(h) != long(size) || (size && std::memcmp(*h, data, size) != 0))
            fail("data that is no Gerber file was changed");
        DisposeHandle(h);
    } else if (!gerber) {
        fail("data that is no Gerber file was read");
    } else if (n < 0) {
        if (countSide() != 0) fail("a refused file made objects");
    } else {
        if (gWindowCalls != 1) fail("a file that was read never reached the edit window");
        if (countSide() > n) fail("more objects than records");
        q7n::fuzz::expectSideWhole(kSideA, "gerber_file");
    }
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "gerber_file");
    return 0;
}
