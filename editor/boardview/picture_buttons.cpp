// The picture buttons' entries, waiting for the picture strip.
#include "editor/boardview/picture_buttons.h"

#include "platform/base/not_yet.h"

namespace q7n::boardview {

void PicAddDelAction(OBJ** /*obj*/, long /*type*/) {
    Q7N_NOT_YET("PicAddDelAction");
}

void TakeAddPicture(OBJ** /*obj*/) {
    Q7N_NOT_YET("TakeAddPicture");
}

} // namespace q7n::boardview
