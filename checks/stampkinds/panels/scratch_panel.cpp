// The Scratch setting panel.
#include "checks/stampkinds/panels/scratch_panel.h"

short Open_Scratch_Win(OBJ**) {
    return 0;
}
