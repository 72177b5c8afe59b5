// Group names in program files: not built yet.
#include "model/objects/group_names.h"

#include "platform/system/not_yet.h"

void AddGroupFolderNameInFile(OBJ** /*stamp*/) {
    Q7N_NOT_YET("AddGroupFolderNameInFile");
}

void DelGroupStampName(OBJ** /*stamp*/) {
    Q7N_NOT_YET("DelGroupStampName");
}

void ReGroupNumber() {
    Q7N_NOT_YET("ReGroupNumber");
}
