// The program-file layer's state put back to its start-up values.
#include "files/program_state.h"

#include "files/model_variation.h"
#include "files/program_file.h"
#include "files/program_save.h"

namespace q7n::files {

void resetProgramState() {
    gFs = FSSpec{};
    gVariationFilePath.reset();
    gIsDoubleSideModel = 0;
    gNowAutoSaving = false;
    gNextSaveTime = 0;
    comPeriFlag = false;
    zdataCorrectFlag = false;
}

} // namespace q7n::files
