// The other maker's NC layout ("%NCDATA" up to "%MARKLAND") converted in place into native NC
// text. The input's first byte answers the caution about a missing "%MARKLAND" (odd: stop, even:
// read up to the first "*"); the rest is the text.
//
// Beyond the sanitizers, each input must leave these true: a converted text ends with a NUL
// inside its handle and no line of it is longer than a native line may be (70 characters); a
// text that was not converted is left byte for byte as it was; and no handle is left alive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_data.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz nc_pana: %s\n", what);
    std::abort();
}

int gAnswer = 1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    if (size == 0) return 0;
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [](const q7n::ui::AlertPanel& panel,
                                                                q7n::ui::ModalSession&) {
        return panel.buttons.size() > std::size_t(gAnswer - 1) ? panel.buttons[std::size_t(gAnswer - 1)].code
                                                               : 1;
    };
    gAnswer = (data[0] & 1) ? 1 : 2;
    const std::size_t before = q7n::fuzz::liveHandles();
    {
        const std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
        Handle text = NewHandle(Size(original.size()));
        if (!original.empty()) std::memcpy(*text, original.data(), original.size());
        const short done = q7n::teach::newPanaFormat(text);
        const std::size_t length = std::size_t(GetHandleSize(text));
        const std::string after(*text, length);
        if (done == 0 && after != original) fail("a text not converted was changed");
        if (done == 1 && after != original) {
            const std::size_t end = strnlen(*text, length);
            if (end == length) fail("the converted text has no NUL");
            std::size_t lineStart = 0;
            for (std::size_t i = 0; i < end; ++i)
                if (after[i] == '\r') {
                    if (i - lineStart > 70) fail("a line longer than 70 characters");
                    lineStart = i + 1;
                }
        }
        DisposeHandle(text);
    }
    q7n::fuzz::expectHandlesBack(before, "nc_pana");
    return 0;
}
