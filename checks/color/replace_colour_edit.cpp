// The replace-colour editor (see the header for what it guarantees).
#include "checks/color/replace_colour_edit.h"

Q7N_HOOK_BAG(q7n::color::ReplaceColorEditHooks)

namespace q7n::color {

CReplaceColorEdit* gReplaceColorEditClass = nullptr;

ReplaceColorEditHooks& replaceColorEditHooks() {
    return hooks::Hooks<ReplaceColorEditHooks>::get();
}

CReplaceColorEdit::CReplaceColorEdit() = default;

CReplaceColorEdit::~CReplaceColorEdit() {
    clearNodes();
}

void CReplaceColorEdit::clearNodes() {
    for (ReplaceColorNode& n : nodes_) {
        if (n.picture) KillPicture(n.picture);
    }
    nodes_.clear();
}

void CReplaceColorEdit::Draw() {}
Boolean CReplaceColorEdit::HandleItemHit(short) {
    return false;
}
short CReplaceColorEdit::FindObj() {
    return 0;
}
void CReplaceColorEdit::DrawObjFrame() {}
void CReplaceColorEdit::Idle() {}
void CReplaceColorEdit::SetObjDatas(OBJ**) {}
Boolean CReplaceColorEdit::ReMoveDatas() {
    return false;
}
void CReplaceColorEdit::UpDateRefColorList() {}
void CReplaceColorEdit::ModifyPicToColor() {}
void CReplaceColorEdit::PaintPreviewPic() {}
void CReplaceColorEdit::DrawSlideValue() {}
void CReplaceColorEdit::selectWithIndex(long) {}
void CReplaceColorEdit::AdjustMenu(ReplaceColorMenuState*) {}
long CReplaceColorEdit::selectedIndex() const {
    return -1;
}

void OpenReplaceColorEditClass(OBJ**) {}

long CloseReplaceColorEditClass() {
    return 0;
}

} // namespace q7n::color
