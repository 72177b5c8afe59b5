// The global view's highlight of one object (not built yet: nothing is drawn).
#include "editor/boardview/global_view_highlight.h"

#include "platform/base/not_yet.h"

namespace q7n::boardview {

void konoObjectDesu1(OBJ** /*obj*/) {
    Q7N_NOT_YET("konoObjectDesu1");
}

} // namespace q7n::boardview
