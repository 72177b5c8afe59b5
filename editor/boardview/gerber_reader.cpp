#include "editor/boardview/gerber_reader.h"

#include "platform/base/not_yet.h"

namespace q7n::boardview {

int ReadMyGarberFile(Handle, Boolean) {
    Q7N_NOT_YET("ReadMyGarberFile");
    return 0;
}

} // namespace q7n::boardview
