/*
 * Forwards plain function calls to the one shared pipeline model, so callers need neither its
 * class nor its lifetime. Apart from the panel opener, each function first goes through a lookup
 * that finds or makes the model and loads its parameters if that is still to be done, so even a
 * getter can create it. No state is kept here: the model is looked up anew on each call, which
 * means a failed creation is tried again next time and a released model is replaced by a new one.
 */
#include "camera/fhd_ctl_api.h"

#include "camera/fhd_ctl.h"
#include "platform/log/debug_log.h"

using q7n::camera::HS_FHDctl;

namespace {

// The shared model, made and loaded when needed; null when it cannot be made. A model that
// exists without loaded parameters (its panel could not be opened) is loaded here, so that the
// functions never work on an empty dictionary.
HS_FHDctl* fhdApiModel() {
    HS_FHDctl* model = HS_FHDctl::getSharedController();
    if (!model) model = HS_FHDctl::makeSharedController();
    // Existence and loading are tested separately because makeSharedController returns a model
    // whose dictionary is still empty; on such a model getters would read 0 and setParam would
    // store nothing.
    if (model && !model->loaded()) model->cleate_HS_FHDctl();
    return model;
}

// For the init functions, which return nothing: the log line is the only sign that the model could
// not be made.
HS_FHDctl* fhdApiModelOrLog() {
    HS_FHDctl* model = fhdApiModel();
    if (!model) DebugPrintfWithTime("HS_FHDctl cleate failed. ");
    return model;
}

} // namespace

short Open_HS_FHDctl_Win(void*) {
    // This skips fhdApiModel because it must tell an existing model from a new one: the first is
    // only shown again, the second has to be opened.
    if (HS_FHDctl* model = HS_FHDctl::getSharedController()) {
        model->show_HS_FHDctl_Win();
        return 1;
    }
    HS_FHDctl* model = HS_FHDctl::makeSharedController();
    if (!model) return 0;
    const short result = model->open_HS_FHDctl_Win();
    // Loading comes after the open attempt and only if that left the dictionary empty, so a panel
    // that could not open still leaves a usable model. The result of the open call is returned
    // unchanged.
    if (!model->loaded()) model->cleate_HS_FHDctl();
    return result;
}

short Cleate_HS_FHDctl(void*) {
    return fhdApiModel() ? 1 : 0;
}

short setSharpness_HS_FHDCtl(unsigned short v) {
    HS_FHDctl* model = fhdApiModel();
    if (!model) return 0;
    // The 1 returned below means only that a model was there to take the value.
    model->setSharpnessPercent(v);
    return 1;
}

unsigned short getSharpness_HS_FHDCtl() {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getSharpnessPercent() : 50;
}

void setNewSharpness_HS_FHDCtl(unsigned short v) {
    if (HS_FHDctl* model = fhdApiModel()) model->setNewSharpnessPercent(v);
}

unsigned short getNewSharpness_HS_FHDCtl() {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getNewSharpPercent() : 32767;
}

void setGamma_HS_FHDCtl(unsigned short v) {
    if (HS_FHDctl* model = fhdApiModel()) model->setAllGammaPercent(v);
}

unsigned short getGamma_HS_FHDCtl() {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getAllGammaPercent() : 32768;
}

void setHUE_HS_FHDCtl(unsigned short v) {
    if (HS_FHDctl* model = fhdApiModel()) model->setHuePercent(v);
}

unsigned short getHue_HS_FHDCtl() {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getHuePercent() : 32768;
}

void setSat_HS_FHDCtl(unsigned short v) {
    if (HS_FHDctl* model = fhdApiModel()) model->setSatPercent(v);
}

unsigned short getSat_HS_FHDCtl() {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getSatPercent() : 32768;
}

void setLightness_HS_FHDCtl(unsigned short v) {
    if (HS_FHDctl* model = fhdApiModel()) model->setLightnessPercent(v);
}

unsigned short getLightness_HS_FHDCtl() {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getLightnessPercent() : 32768;
}

// The table lies in the model's own buffer, so the pointer must not be used after
// releaseSharedController, nor kept across another call of either table function.
const UInt8* getTmpGammaTable(float v) {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getTmpGammaTable(v) : nullptr;
}

const UInt8* getGPGammaTable(float v) {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getGPGammaTable(v) : nullptr;
}

void paramSave_HS_FHDCtl() {
    // On a first call the lookup loads the stored parameters before this save runs, so there is a
    // dictionary to write.
    if (HS_FHDctl* model = fhdApiModel()) model->paramSave();
}

void initGamma_HS_FHDCtl() {
    if (HS_FHDctl* model = fhdApiModelOrLog()) model->initGamma();
}

void initHUE_HS_FHDCtl() {
    if (HS_FHDctl* model = fhdApiModelOrLog()) model->initHue();
}

void initSat_HS_FHDCtl() {
    if (HS_FHDctl* model = fhdApiModelOrLog()) model->initSaturation();
}

void initLightness_HS_FHDCtl() {
    if (HS_FHDctl* model = fhdApiModelOrLog()) model->initLightness();
}

void initSharpness_HS_FHDCtl() {
    if (HS_FHDctl* model = fhdApiModelOrLog()) model->initsharpness();
}

void initNewSharpness_HS_FHDCtl() {
    if (HS_FHDctl* model = fhdApiModelOrLog()) model->initNewSharpness();
}

short HS_initFHDparam() {
    HS_FHDctl* model = fhdApiModel();
    if (!model) return 0;
    model->initFHDParam();
    return 1;
}

float HS_getLightnessOffset() {
    HS_FHDctl* model = fhdApiModel();
    // A 0 here can be the stored offset or a missing model; the caller cannot tell them apart.
    return model ? model->getLightnessOffset() : 0.0f;
}

int HS_getExceptSidelamp() {
    HS_FHDctl* model = fhdApiModel();
    return model ? model->getExceptSidelight() : 0;
}

short HS_lightnessOffsetEnable(int on) {
    HS_FHDctl* model = fhdApiModel();
    if (!model) return 0;
    model->setLightnessOffsetEnable(on);
    return 1;
}

short HS_switchNeutralLightness(int on) {
    HS_FHDctl* model = fhdApiModel();
    if (!model) return 0;
    model->switchNeutralLightness(on);
    return 1;
}

short HS_setNeutralLightnessEnable(int on) {
    HS_FHDctl* model = fhdApiModel();
    if (!model) return 0;
    model->setNeutralLightnessEnable(on);
    return 1;
}
