// The high-resolution global view files' answers: a program load and the application's exit close
// both working files, every save packs the sides scanned anew into their tile archives, and a save
// under a new name takes along the archives of the sides not scanned again.
#include "app/ports_board_map.h"

#include "editor/globalview/hd_image.h"
#include "files/file_hooks.h"
#include "platform/system/hooks.h"

namespace q7n::app {

void registerHdImagePorts() {
    auto& board = hooks::Hooks<files::WholeBoardFileHooks>::get();
    board.clearBigGVWD = [] { ::ClearBigGVWD(); };
    board.writeBigGlobalView = [](const FSSpec& file) {
        FSSpec copy = file;
        ::WriteNewGVWD(&copy);
    };
    board.copyBigGlobalViewFiles = [](const FSSpec& before, const FSSpec& now) {
        FSSpec from = before, to = now;
        return short(::Copy_BigGVFiler(&from, &to));
    };
}

} // namespace q7n::app
