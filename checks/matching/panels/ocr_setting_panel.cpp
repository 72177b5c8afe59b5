#include "checks/matching/panels/ocr_setting_panel.h"

// Placeholder body: the editor is being built.
short openOCRSetting(OBJ**, int) {
    return 2;
}
