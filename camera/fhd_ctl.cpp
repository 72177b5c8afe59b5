// The pipeline's formulas keep the precision they were tuned in: where a step is single
// precision the float is kept, where it is double the double is, and pi is the 3.141592 written
// in them. Every table byte is truncated toward zero and then clamped to 0 .. 255.
#include "camera/fhd_ctl.h"

#include "platform/log/debug_log.h"
#include "platform/system/preference_list.h"
#include "platform/system/user_defaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

// Turns a dictionary of named picture parameters, kept in the preferences, into 256-entry byte
// tables for gamma, gain, hue, saturation and lightness, and into 3x3 kernels. A setter stores its
// value and usually passes the key through changed() to observeValueForKey, which rebuilds the
// table concerned, redraws its view and records the hand-off in counts_ or lastKernel_. Setters do
// nothing until paramLoad has supplied a dictionary, and paramLoad leaves no_observe_ raised, so
// its caller lowers the flag once loading is over. Curve rows and tables are not part of what
// paramSave stores; the tables are calculated again from the parameters.
Q7N_HOOK_BAG(q7n::camera::FHDctlPanelHooks)

const SInt16 q7n::camera::sharpKernels[8][11] = {
    {-1, -1, -1, -1, 9, -1, -1, -1, -1, 0, 0},  {-1, -1, -1, -1, 10, -1, -1, -1, -1, 1, 0},
    {-1, -1, -1, -1, 9, -1, -1, -1, -1, 0, 1},  {-1, -1, -1, -1, 10, -1, -1, -1, -1, 1, 1},
    {-1, -1, -1, -1, 12, -1, -1, -1, -1, 2, 1}, {-1, -1, -1, -1, 24, -1, -1, -1, -1, 4, 0},
    {-1, -1, -1, -1, 16, -1, -1, -1, -1, 3, 1}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
};

namespace q7n::camera {

using plist::Array;
using plist::Dict;
using plist::Value;

namespace {

// Owned here: null until makeSharedController succeeds and again after releaseSharedController, so
// a caller of getSharedController has to expect null.
HS_FHDctl* gSharedFHDctl = nullptr;

constexpr double kFHDPi = 3.141592;

// isFloat fixes how a value is stored under the key: storeParam looks the key up here, and a key
// without an entry is stored as a float.
struct FHDParamDefault {
    const char* key;
    bool isFloat;
    double value;
};

// The parameter dictionary: key, float (else int), default.
constexpr FHDParamDefault kFHDParamDefaults[] = {
    {"Allgamma", true, 0.5},
    {"AllgammaEnable", false, 1},
    {"Rgamma", true, 0.5},
    {"Ggamma", true, 0.5},
    {"Bgamma", true, 0.5},
    {"RgammaEnable", false, 0},
    {"GgammaEnable", false, 0},
    {"BgammaEnable", false, 0},
    {"gamma2", true, 0.88},
    {"gamma3", true, 0.73},
    {"gammaAmp", true, 1.0},
    {"gammashift", true, -37.5},
    {"gammaMode", false, 1},
    {"customGammaEnable", false, 1},
    {"Rgain", true, 1.0},
    {"Ggain", true, 1.0},
    {"Bgain", true, 1.0},
    {"gainSlope", true, 0.88},
    {"gainCycle", true, 0.73},
    {"gainAmp", true, 1.0},
    {"gainShift", true, -37.5},
    {"gainMode", false, 0},
    {"sameEnable", false, 0},
    {"barance", true, 0},
    {"gainLevel", true, 0},
    {"baranceEnable", false, 1},
    {"hue", true, 0.5},
    {"hueMode", false, 0},
    {"sat", true, 0.5},
    {"Lightness", true, 0.5},
    {"lightnessOffset", true, 10.0},
    {"lightnessOffsetEnable", false, 0},
    {"neutralLightness", true, 0.5},
    {"backupLightness", true, 0.6},
    {"neutralLightnessEnable", false, 0},
    {"exceptSideLight", false, 0},
    {"sharpEnable", false, 1},
    {"sharpness", false, 0},
    {"sharpnessPercent", true, 0},
    {"sharpShift", false, 3},
    {"smoothEnable", false, 0},
    {"smoothShift", false, 4},
    {"smooth", false, 0},
    {"newSharpness", true, 0.05},
    {"normalize", false, 4},
    {"newBitshift", false, 8},
    {"newSharpKernel0", false, 6},
    {"newSharpKernel1", false, -1},
    {"newSharpKernel2", false, -2},
};

// The default kernel rows: sharpening and smoothing row by row.
constexpr int kFHDSharpRows[3][3] = {{-1, -1, -1}, {-1, 16, -1}, {-1, -1, -1}};
// The smoothing weights sum to 16 and the sharpening weights to 8, which are 2 to the power of the
// default smoothShift 4 and sharpShift 3. Changing a weight without its shift would alter the
// overall level of a flat area once the sum is shifted down.
constexpr int kFHDSmoothRows[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};

const FHDParamDefault* fhdDefaultOf(std::string_view key) {
    for (const FHDParamDefault& d : kFHDParamDefaults)
        if (key == d.key) return &d;
    return nullptr;
}

// For an integer key NaN becomes 0 and the value is limited to the 32-bit range before the cast,
// then cut toward zero: 2.9 is stored as 2 and -2.9 as -2. Other values are narrowed to float, so
// a later read gives the nearest float and not the double passed in.
Value fhdNumber(const FHDParamDefault* d, double value) {
    if (d && !d->isFloat) {
        const double t = std::trunc(std::clamp(std::isnan(value) ? 0.0 : value, -2147483648.0, 2147483647.0));
        return Value(long(t));
    }
    return Value(float(value));
}

// Truncation toward zero, then the byte range.
UInt8 fhdByte(double x) {
    // Written as a negated test so that NaN, for which each comparison is false, also ends as 0
    // and never reaches the integer cast. Since the cast cuts, 254.9 gives 254.
    if (!(x >= 0)) return 0;
    if (x >= 255) return 255;
    return UInt8(int(x));
}

// value x 65535 truncated and kept to its low 16 bits.
UInt16 fhdTo16(float value) {
    // 1.0 gives 65535 and 0.5 gives 32767 (from 32767.5). A value above 1 wraps and does not
    // saturate: 1.5 makes 98302, whose low 16 bits are 32766. The limits before the cast keep the
    // conversion to SInt32 defined.
    const float x = value * 65535.0f;
    if (std::isnan(x)) return 0;
    const double t = std::trunc(std::clamp(double(x), -2147483648.0, 2147483647.0));
    return UInt16(UInt32(SInt32(t)) & 0xFFFF);
}

float fhdFrom16(UInt16 p) {
    return float(p) / 65535.0f;
}

// The fallback covers both a missing key and an entry that holds no number, so callers need not
// tell the two apart.
double fhdRowNumber(const Dict& row, std::string_view key, double fallback) {
    auto it = row.find(key);
    if (it == row.end()) return fallback;
    return it->second.number().value_or(fallback);
}

// Each of the 256 rows starts with its own index under the given keys. Such rows form the identity
// curve, so a table blended from them changes nothing until an editor or a formula writes other
// values.
std::vector<Dict> fhdRows(std::initializer_list<const char*> keys) {
    std::vector<Dict> rows(256);
    for (int i = 0; i < 256; ++i)
        for (const char* k : keys) rows[std::size_t(i)][k] = Value(long(i));
    return rows;
}

// Row r of both default kernels in one dictionary, under sharp0 to sharp2 and smooth0 to smooth2.
// kernelToBoard builds the same names when it reads, so the two must change together.
Dict fhdKernelRow(int r) {
    Dict row;
    for (int c = 0; c < 3; ++c) {
        row["sharp" + std::to_string(c)] = Value(long(kFHDSharpRows[r][c]));
        row["smooth" + std::to_string(c)] = Value(long(kFHDSmoothRows[r][c]));
    }
    return row;
}

// A null value or one that is no array gives an empty list, which paramLoad takes as the sign to
// use defaults. Elements that are not dictionaries are dropped, and those behind them move up.
std::vector<Dict> fhdDictsOf(const Value* v) {
    std::vector<Dict> out;
    if (!v || !v->array()) return out;
    for (const Value& e : *v->array())
        if (e.dict()) out.push_back(*e.dict());
    return out;
}

Array fhdArrayOf(const std::vector<Dict>& dicts) {
    Array a;
    a.reserve(dicts.size());
    for (const Dict& d : dicts) a.emplace_back(d);
    return a;
}

int fhdPlaneOffset(int plane) {
    // Tables hold blue, green, red: plane 1 (red) at 512, 2 (green) at 256, 3 (blue) at 0.
    return plane == 1 ? 512 : plane == 2 ? 256 : 0;
}

const char* fhdGammaKey(int plane) {
    return plane == 1 ? "Rgamma" : plane == 2 ? "Ggamma" : "Bgamma";
}

const char* fhdGainKey(int plane) {
    return plane == 1 ? "Rgain" : plane == 2 ? "Ggain" : "Bgain";
}

// The cosine curve of the all-planes gamma and of every gain plane.
UInt8 fhdCosineCurve(int i, float C, double D, double E, float S) {
    // A straight line t x C plus a cosine ripple of strength E, scaled to bytes and moved by S.
    // The ripple's factor stays positive, between about 0.68 and 1.32, because the cosine is
    // divided by pi before 1 is added. The casts between float and double are part of the result:
    // since the byte is cut and not rounded, another precision can move an entry by one.
    const float t = float(i) / 255.0f;
    const float c = std::cos(float(double(t) * D));
    const float inner = float(double(t * C) + (double(c) / -kFHDPi + 1.0) * E);
    return fhdByte(double(inner * 255.0f + S));
}

} // namespace

// ---- the shared model ----

HS_FHDctl* HS_FHDctl::getSharedController() {
    return gSharedFHDctl;
}

// Returns the existing model if there is one, so repeated calls are harmless. Running out of
// memory gives null and leaves a later call free to try again.
HS_FHDctl* HS_FHDctl::makeSharedController() {
    if (gSharedFHDctl) return gSharedFHDctl;
    try {
        gSharedFHDctl = new HS_FHDctl();
    } catch (const std::bad_alloc&) {
        gSharedFHDctl = nullptr;
    }
    return gSharedFHDctl;
}

// The shared pointer is cleared before the delete because the destructor may save the parameters;
// code reached from there then finds no model instead of one half destroyed. Releasing twice does
// nothing, as deleting null is allowed.
void HS_FHDctl::releaseSharedController() {
    HS_FHDctl* model = gSharedFHDctl;
    gSharedFHDctl = nullptr;
    delete model;
}

// The tables are filled with identity curves before the panel receives pointers into them, so it
// can draw at once. Those pointers lead into this object's own arrays and hold only as long as it
// lives. No parameters are loaded here. Without a panel the model still works, which is why the
// later uses of face_ test it first.
HS_FHDctl::HS_FHDctl() {
    lutKernelInit();
    gainlutKernelInit();
    hsllutKernelInit();
    tmpKernelInit();
    face_ = fhdCtlPanelHooks().loadPanel(*this);
    if (!face_) {
        DebugPrintfWithTime("failed to load HS_FHDctl nib");
        return;
    }
    face_->setTables(LUTkernel_.data(), gainLUTkernel_.data(), HSLLUTkernel_.data());
    face_->setFirmwareSwitch(getRadientFarmType() == 5);
}

HS_FHDctl::~HS_FHDctl() {
    // Released with its parameters: what was applied stays for the next start.
    if (loaded()) paramSave();
}

// ---- tables ----

void HS_FHDctl::lutKernelInit() {
    // Masking with 0xFF repeats 0 to 255 three times, giving an identity curve in each of the
    // three 256-byte planes. The other three tables start the same way.
    for (int i = 0; i < 768; ++i) LUTkernel_[std::size_t(i)] = UInt8(i & 0xFF);
}

void HS_FHDctl::gainlutKernelInit() {
    for (int i = 0; i < 768; ++i) gainLUTkernel_[std::size_t(i)] = UInt8(i & 0xFF);
}

void HS_FHDctl::hsllutKernelInit() {
    for (int i = 0; i < 768; ++i) HSLLUTkernel_[std::size_t(i)] = UInt8(i & 0xFF);
}

void HS_FHDctl::tmpKernelInit() {
    for (int i = 0; i < 768; ++i) tmpKernel_[std::size_t(i)] = UInt8(i & 0xFF);
}

// ---- dictionary and rows ----

const Dict* HS_FHDctl::param() const {
    // Only the first dictionary of the list is used. The pointer is null before a load, and
    // paramLoad clears the list, so it must not be kept across a reload.
    return paramController_.empty() ? nullptr : &paramController_.front();
}

Dict* HS_FHDctl::paramMut() {
    return paramController_.empty() ? nullptr : &paramController_.front();
}

Dict HS_FHDctl::initParamDict() {
    Dict d;
    for (const FHDParamDefault& p : kFHDParamDefaults) d[p.key] = fhdNumber(&p, p.value);
    return d;
}

void HS_FHDctl::initParamController() {
    if (paramController_.empty()) paramController_.push_back(initParamDict());
}

// Adds defaults for keys that a stored dictionary lacks and leaves existing values alone. Without
// it paramFloat and paramInt would read a missing key as 0, which for a gamma or gain is a very
// different curve.
void HS_FHDctl::checkParamController() {
    Dict* d = paramMut();
    if (!d) return;
    for (const FHDParamDefault& p : kFHDParamDefaults)
        if (d->find(std::string_view(p.key)) == d->end()) (*d)[p.key] = fhdNumber(&p, p.value);
}

// Fills the rows only when there are none, so the calculations can call it each time without
// losing a curve already written into them. The three init methods below keep the same rule.
void HS_FHDctl::initLutController() {
    if (lutController_.empty()) lutController_ = fhdRows({"Rgamma", "Ggamma", "Bgamma", "index"});
}

void HS_FHDctl::iniGaintLutController() {
    if (gainLUTController_.empty()) gainLUTController_ = fhdRows({"Rgain", "Ggain", "Bgain"});
}

void HS_FHDctl::initHSLLutController() {
    if (hslLUTController_.empty()) hslLUTController_ = fhdRows({"HUE", "SAT", "LUMI", "index"});
}

void HS_FHDctl::initGPLutController() {
    if (GPLUTController_.empty()) GPLUTController_ = fhdRows({"Rgamma", "Ggamma", "Bgamma", "index"});
}

// Turns each line of sharpKernels into a dictionary: K00 to K08 are the coefficients, column 9 the
// shift, column 10 the smooth value. The order matters because setSharpnessParam counts levels
// from the end of this list.
void HS_FHDctl::initSharpKernelArray() {
    kernelArrayController_.clear();
    for (const auto& k : sharpKernels) {
        Dict entry;
        char key[16];
        for (int c = 0; c < 9; ++c) {
            std::snprintf(key, sizeof key, "K0%d", c);
            entry[key] = Value(long(k[c]));
        }
        entry["shift"] = Value(long(k[9]));
        entry["smooth"] = Value(long(k[10]));
        kernelArrayController_.push_back(std::move(entry));
    }
}

void HS_FHDctl::setCustomGammaArrayController(const Array& entry) {
    if (!entry.empty()) customGammaArrayController_.push_back(entry);
}

// Gives 0 without a dictionary, for a missing key and for an entry that is not a number; the
// caller cannot tell these from a stored 0.
float HS_FHDctl::paramFloat(std::string_view key) const {
    const Dict* d = param();
    if (!d) return 0;
    return float(fhdRowNumber(*d, key, 0));
}

int HS_FHDctl::paramInt(std::string_view key) const {
    const Dict* d = param();
    if (!d) return 0;
    const double v = fhdRowNumber(*d, key, 0);
    return int(std::trunc(std::clamp(std::isnan(v) ? 0.0 : v, -2147483648.0, 2147483647.0)));
}

// Stores without telling anyone, which lets a caller change several values and then recalculate
// once. A new key is added; without a dictionary the value is dropped.
void HS_FHDctl::storeParam(std::string_view key, double value) {
    Dict* d = paramMut();
    if (!d) return;
    const FHDParamDefault* def = fhdDefaultOf(key);
    auto it = d->find(key);
    if (it != d->end())
        it->second = fhdNumber(def, value);
    else
        d->emplace(std::string(key), fhdNumber(def, value));
}

// With react false only the panel is refreshed: no table is rebuilt and no kernel handed off. The
// setters that pass false leave that to their callers.
void HS_FHDctl::changed(std::string_view key, bool react) {
    if (react) observeValueForKey(key);
    showParameters();
}

void HS_FHDctl::setParam(std::string_view key, double value) {
    if (!param()) return;
    storeParam(key, value);
    changed(key, true);
}

// ---- parameter access ----

void HS_FHDctl::setAllGamma(float v) {
    // The table is calculated here directly, so it follows the value even while no_observe_ is
    // raised or no observer is set up; changed() alone would then only refresh the panel. setHue,
    // setSat and setLightness work the same way. The value has to be stored first, because
    // gammaReCalc reads it back from the dictionary.
    if (!param()) return;
    storeParam("Allgamma", v);
    gammaReCalc();
    setGammaToBoard();
    changed("Allgamma", true);
}

void HS_FHDctl::setHue(float v) {
    if (!param()) return;
    storeParam("hue", v);
    hueCalc();
    changed("hue", true);
}

void HS_FHDctl::setSat(float v) {
    if (!param()) return;
    storeParam("sat", v);
    satCalc();
    changed("sat", true);
}

void HS_FHDctl::setLightness(float v) {
    if (!param()) return;
    storeParam("Lightness", v);
    lightnessCalc();
    changed("Lightness", true);
}

void HS_FHDctl::setSharpnessValue(int level) {
    if (!param()) return;
    storeParam("sharpness", level);
    changed("sharpness", true);
}

// Does not react, so setSharpnessPercent can switch sharpening on first and let the level that
// follows cause the one hand-off.
void HS_FHDctl::setSharpEnable(int on) {
    if (!param()) return;
    storeParam("sharpEnable", on);
    changed("sharpEnable", false);
}

void HS_FHDctl::setSmoothEnable(int on) {
    if (!param()) return;
    storeParam("smoothEnable", on);
    changed("smoothEnable", false);
}

void HS_FHDctl::setNewSharpnessToArray(float v) {
    if (!param()) return;
    storeParam("newSharpness", v);
    changed("newSharpness", false);
}

void HS_FHDctl::setLightnessOffsetEnable(int on) {
    setParam("lightnessOffsetEnable", on);
}

void HS_FHDctl::setNeutralLightnessEnable(int on) {
    setParam("neutralLightnessEnable", on);
}

void HS_FHDctl::setNeutralLightness(float v) {
    setParam("neutralLightness", v);
}

void HS_FHDctl::setbackupLightness(float v) {
    setParam("backupLightness", v);
}

// 0 asks for the smoothing shift and any other number for the sharpening shift. -1 means that no
// parameters are loaded.
int HS_FHDctl::getKernelShift(int which) const {
    if (!param()) return -1;
    return paramInt(which != 0 ? "sharpShift" : "smoothShift");
}

// ---- 16-bit forms ----

void HS_FHDctl::setAllGammaPercent(UInt16 p) {
    setAllGamma(fhdFrom16(p));
}

UInt16 HS_FHDctl::getAllGammaPercent() const {
    return fhdTo16(getAllGamma());
}

void HS_FHDctl::setHuePercent(UInt16 p) {
    setHue(fhdFrom16(p));
}

UInt16 HS_FHDctl::getHuePercent() const {
    return fhdTo16(getHue());
}

void HS_FHDctl::setSatPercent(UInt16 p) {
    setSat(fhdFrom16(p));
}

UInt16 HS_FHDctl::getSatPercent() const {
    return fhdTo16(getSat());
}

void HS_FHDctl::setLightnessPercent(UInt16 p) {
    setLightness(fhdFrom16(p));
}

UInt16 HS_FHDctl::getLightnessPercent() const {
    return fhdTo16(getLightness());
}

void HS_FHDctl::setSharpnessPercent(UInt16 p) {
    if (!param()) return;
    const float v = fhdFrom16(p);
    storeParam("sharpnessPercent", v);
    // Maps the range to levels 0 to 7 by rounding an eighth: 0 gives level 0, 4096 (about 0.0625)
    // is the first to give 1, 32768 gives 4. Full scale would come to 8.5, so the upper limit
    // holds it at 7, the last level of the default kernel list.
    const int level = int(std::clamp(v * 8.0f + 0.5f, 0.0f, 7.0f));
    // The former state is kept and put back, not simply cleared, so that a caller which had
    // already silenced the observer finds it still silent.
    const UInt8 wasRaised = no_observe_;
    no_observe_ = 1;
    setSharpEnable(1);
    no_observe_ = wasRaised;
    setSharpnessValue(level);
}

UInt16 HS_FHDctl::getSharpnessPercent() const {
    return fhdTo16(paramFloat("sharpnessPercent"));
}

void HS_FHDctl::setNewSharpnessPercent(UInt16 p) {
    if (!param()) return;
    const UInt8 wasRaised = no_observe_;
    no_observe_ = 1;
    setSharpEnable(1);
    no_observe_ = wasRaised;
    setNewSharpnessToArray(fhdFrom16(p));
    setNewSharpness();
}

UInt16 HS_FHDctl::getNewSharpPercent() const {
    return fhdTo16(getNewSharpness());
}

// ---- gamma ----

void HS_FHDctl::gammaReCalc() {
    // With AllgammaEnable one curve serves the three planes, and customGammaEnable then overrides
    // gammaMode with mode 2, the edited rows. In the separate case each plane has its own value
    // and the custom switch is not looked at.
    if (!param()) return;
    if (paramInt("AllgammaEnable") != 0) {
        gamma(getAllGamma(), 0, paramInt("customGammaEnable") != 0 ? 2 : paramInt("gammaMode"));
    } else {
        const int mode = paramInt("gammaMode");
        gamma(paramFloat("Rgamma"), 1, mode);
        gamma(paramFloat("Ggamma"), 2, mode);
        gamma(paramFloat("Bgamma"), 3, mode);
    }
}

// Plane 0 writes all three planes, 1 to 3 write red, green or blue, and others are ignored. For
// plane 0, mode 0 is a power curve, 2 the blend toward the edited rows, and other modes the cosine
// curve. The formula modes also write their result into lutController_, the same rows mode 2
// reads, so running one replaces an edited curve.
void HS_FHDctl::gamma(float P, int plane, int mode) {
    if (plane == 0) {
        // Must come before the loop below, which indexes all 256 rows without a check.
        initLutController();
        if (mode == 2) {
            gammaEditor().setEnable(true);
            // P is a strength here: up to 0.5 the weight is 0 and the table is the identity, 0.75
            // gives half the edited curve, and 1 the whole of it.
            lutArrayToLutKernelWithValue(std::max(0.0f, 2.0f * P - 1.0f));
            return;
        }
        const float g2 = paramFloat("gamma2");
        const float g3 = paramFloat("gamma3");
        const float A = paramFloat("gammaAmp");
        const float S0 = paramFloat("gammashift");
        // P drives slope, ripple and offset together, so P 0 leaves the plain line. With the
        // defaults and P 0.5, C is 0.94, D 7.3, E 0.1429 and S -18.75. Entry 0 then comes to
        // 0.6817 x 0.1429 x 255 - 18.75 = 6.08, stored as 6, and entry 255 to about 251.3, stored
        // as 251.
        const float C = 1.0f - (1.0f - g2) * P;
        const double D = double(g3) * 10.0;
        const double E = double(P) / 3.5 * double(A);
        const float S = S0 * P;
        for (int i = 0; i < 256; ++i) {
            const UInt8 v = mode != 0 ? fhdCosineCurve(i, C, D, E, S)
                                      : fhdByte(std::pow(i / 255.0, double(P)) * 255.0 * double(g2));
            for (int base : {0, 256, 512}) LUTkernel_[std::size_t(base + i)] = v;
            Dict& row = lutController_[std::size_t(i)];
            for (const char* k : {"Rgamma", "Ggamma", "Bgamma"}) row[k] = Value(long(v));
        }
        return;
    }
    if (plane < 1 || plane > 3) return;
    const float g2 = paramFloat("gamma2");
    const float S0 = paramFloat("gammashift");
    const int base = fhdPlaneOffset(plane);
    for (int i = 0; i < 256; ++i) {
        UInt8 v = 0;
        // The single-plane curve uses a sine ripple whose weight, 0.25 - 0.25 x P, vanishes at P
        // 1, and the offset is not scaled by P. With the default shift and P 0.5, entry 0 is
        // 0.0125 x 255 - 37.5 = -34.3, which is clamped to 0.
        if (mode != 0) {
            const float t = float(i) / 255.0f;
            const float s = std::sin(t * -10.0f);
            const float inner =
                float(double(t * g2) + (double(s) / kFHDPi + 0.1) * (0.25 - 0.25 * double(P)));
            v = fhdByte(double(inner * 255.0f + S0));
        } else {
            v = fhdByte(std::pow(i / 255.0, double(P)) * 255.0);
        }
        LUTkernel_[std::size_t(base + i)] = v;
        // A single plane does not create the rows; it only keeps them in step where they exist.
        if (std::size_t(i) < lutController_.size())
            lutController_[std::size_t(i)][fhdGammaKey(plane)] = Value(long(v));
    }
}

// ---- gain ----

void HS_FHDctl::gainReCalc() {
    // With sameEnable the green gain stands for all three planes, and the stored red and blue
    // gains stay as they are.
    if (!param()) return;
    const int mode = paramInt("gainMode");
    if (paramInt("sameEnable") != 0) {
        gain(paramFloat("Ggain"), 0, mode);
    } else {
        gain(paramFloat("Rgain"), 1, mode);
        gain(paramFloat("Ggain"), 2, mode);
        gain(paramFloat("Bgain"), 3, mode);
    }
}

// In mode 0 the gain is an exponent and not a factor: P 0.5 turns entry 64 into 127, and P 0 makes
// the whole plane 255, since any number to the power 0 is 1. gainSlope scales that power curve
// only when all planes are written together; at 0.88 the last entry is then 224.
void HS_FHDctl::gain(float P, int plane, int mode) {
    if (plane < 0 || plane > 3) return;
    iniGaintLutController();
    const float gs = paramFloat("gainSlope");
    const float gc = paramFloat("gainCycle");
    const float ga = paramFloat("gainAmp");
    const float sh = paramFloat("gainShift");
    const float C = 1.0f - (1.0f - gs) * P;
    const double D = double(gc) * 10.0;
    const double E = double(P) / 3.5 * double(ga);
    const float S = sh * P;
    for (int i = 0; i < 256; ++i) {
        UInt8 v = 0;
        if (mode != 0)
            v = fhdCosineCurve(i, C, D, E, S);
        else if (plane == 0)
            v = fhdByte(std::pow(i / 255.0, double(P)) * 255.0 * double(gs));
        else
            v = fhdByte(std::pow(i / 255.0, double(P)) * 255.0);
        Dict* row =
            std::size_t(i) < gainLUTController_.size() ? &gainLUTController_[std::size_t(i)] : nullptr;
        if (plane == 0) {
            for (int base : {0, 256, 512}) gainLUTkernel_[std::size_t(base + i)] = v;
            if (row)
                for (const char* k : {"Rgain", "Ggain", "Bgain"}) (*row)[k] = Value(long(v));
        } else {
            gainLUTkernel_[std::size_t(fhdPlaneOffset(plane) + i)] = v;
            if (row) (*row)[fhdGainKey(plane)] = Value(long(v));
        }
    }
}

// Each gain is limited to 0 to 1 by itself, so the distance between planes shrinks at the ends:
// with red at 1.0 and blue at 0.5, a step of 0.01 leaves red and makes blue 0.51. Stepping back
// does not restore the old distance. Nothing is recalculated here; buttonAction does that
// afterwards.
void HS_FHDctl::levelProc(float step) {
    if (!param()) return;
    for (const char* k : {"Rgain", "Ggain", "Bgain"})
        storeParam(k, std::clamp(paramFloat(k) + step, 0.0f, 1.0f));
}

// Red and blue move in opposite directions and green stays: from 0.50 each, a step of 0.01 gives
// red 0.51 and blue 0.49.
void HS_FHDctl::baranceProc(float step) {
    if (!param()) return;
    storeParam("Rgain", std::clamp(paramFloat("Rgain") + step, 0.0f, 1.0f));
    storeParam("Bgain", std::clamp(paramFloat("Bgain") - step, 0.0f, 1.0f));
}

// ---- hue, saturation, lightness ----

void HS_FHDctl::giveHSL() {
    redrawHSL();
    setHSLToBoard();
}

void HS_FHDctl::hueCalc() {
    if (!param()) return;
    Hue(getHue(), paramInt("hueMode"));
    giveHSL();
}

void HS_FHDctl::Hue(float value, int mode) {
    // The setting 0 to 1 covers only 0.3 to 0.7 of the hue circle. At 0.5 the sum adds 128 + 128 =
    // 256, which the mask removes, so the table is the identity; at 1 it adds 307.2, and entry 0
    // becomes 51. The odd upper limit is the largest float below 2 to the power 31, so the cast
    // stays in range.
    const float h = float(double(value) * 0.4 + 0.3);
    UInt8* hue = HSLLUTkernel_.data();
    if (mode == 0) {
        for (int i = 0; i < 256; ++i) {
            const float x = float(i) + h * 256.0f + 128.0f;
            hue[i] = UInt8(SInt32(std::clamp(x, -2147483648.0f, 2147483520.0f)) & 0xFF);
        }
        return;
    }
    if (mode != 1 && mode != 2) return;
    initHSLLutController();
    hueEditor().setEnable(true);
    // Weight 1 takes the edited hue rows in full. Mode 1 stops there, while mode 2 goes on to
    // rotate the result by the hue setting.
    HSLlutArrayToLutKernelWithValue(1.0f);
    if (mode == 2) {
        const int s = int(SInt32(std::clamp(h * 256.0f, -2147483648.0f, 2147483520.0f)) & 0xFF);
        // The rotation needs a copy, because in place it would read entries it had already
        // overwritten. At setting 0.5 s is 128 and nothing moves; at 1 it is 179 and the value of
        // entry 0 lands in entry 205.
        std::array<UInt8, 256> old{};
        std::copy(hue, hue + 256, old.begin());
        for (int i = 0; i < 256; ++i) hue[(i + 128 - s) & 0xFF] = old[std::size_t(i)];
    }
}

void HS_FHDctl::satCalc() {
    if (!param()) return;
    saturation(getSat());
    giveHSL();
}

void HS_FHDctl::saturation(float value) {
    // 0.5 is neutral, since the factor is twice the setting. At 0.75 the factor is 1.5: entry 100
    // becomes 150, and from entry 170 on the table stays at 255.
    const float s2 = value * 2.0f;
    UInt8* sat = HSLLUTkernel_.data() + 256;
    for (int i = 0; i < 256; ++i) sat[i] = s2 <= 0 ? 0 : fhdByte(double(s2 * float(i)));
}

void HS_FHDctl::lightnessCalc() {
    if (!param()) return;
    // lightness() may scale the saturation plane in place, so that plane must be rebuilt first.
    // Otherwise each further call would scale an already scaled table and the colour would fade
    // step by step.
    saturation(getSat());
    lightness(getLightness());
    giveHSL();
}

void HS_FHDctl::lightness(float value) {
    // L runs from 76.5 to 178.5 for settings 0 to 1, and c is the slope made from it. In the upper
    // branch white stays at 255 and black is lifted: setting 1 gives c 0.6055, so entry 0 becomes
    // 100 and saturation is cut by the same factor. The lower branch steepens the curve around the
    // fixed point 128, so dark entries fall to 0. At 0.5 c is just above 1 and saturation is left
    // alone.
    const float L = float(double(value) * 0.4 + 0.3) * 255.0f;
    const float c = L <= 127.0f ? L * 0.0078125f : (L - 128.0f) * -0.0078125f + 1.0f;
    UInt8* sat = HSLLUTkernel_.data() + 256;
    UInt8* lum = HSLLUTkernel_.data() + 512;
    for (int i = 0; i < 256; ++i) {
        const float fi = float(i);
        float f = 0;
        if (L <= 127.0f) {
            // The setters do not limit the value; at -0.75 or less c is no longer positive, and
            // this test avoids the division by it.
            f = c <= 0 ? 0.0f : fi / c - 128.0f / c + 128.0f;
        } else {
            f = c * fi - 255.0f * c + 255.0f;
            if (c < 1.0f) sat[i] = fhdByte(double(float(sat[i]) * c));
        }
        lum[i] = fhdByte(double(f));
    }
}

// ---- custom curves ----

void HS_FHDctl::writeBlend(UInt8* out, const std::vector<Dict>& rows, const char* key, float w) {
    // Goes from the identity at w 0 to the row's value at w 1: a row value of 200 at index 100
    // with w 0.5 gives 150. A row without a number counts as its own index. Entries beyond the
    // last row are not written, so an empty list leaves the table as it was.
    const std::size_t n = std::min<std::size_t>(rows.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        const float fi = float(i);
        const float T = float(fhdRowNumber(rows[i], key, double(i)));
        out[i] = fhdByte(double((T - fi) * w + fi));
    }
}

void HS_FHDctl::lutArrayToLutKernelWithValue(float w) {
    writeBlend(LUTkernel_.data(), lutController_, "Rgamma", w);
    writeBlend(LUTkernel_.data() + 256, lutController_, "Ggamma", w);
    writeBlend(LUTkernel_.data() + 512, lutController_, "Bgamma", w);
}

void HS_FHDctl::tmplutArrayToLutKernelWithValue(float w) {
    writeBlend(tmpKernel_.data(), lutController_, "Rgamma", w);
    writeBlend(tmpKernel_.data() + 256, lutController_, "Ggamma", w);
    writeBlend(tmpKernel_.data() + 512, lutController_, "Bgamma", w);
}

void HS_FHDctl::GPlutArrayToLutKernelWithValue(float w) {
    writeBlend(tmpKernel_.data(), GPLUTController_, "Rgamma", w);
    writeBlend(tmpKernel_.data() + 256, GPLUTController_, "Ggamma", w);
    writeBlend(tmpKernel_.data() + 512, GPLUTController_, "Bgamma", w);
}

void HS_FHDctl::HSLlutArrayToLutKernelWithValue(float w) {
    writeBlend(HSLLUTkernel_.data(), hslLUTController_, "HUE", w);
}

void HS_FHDctl::customGammaCalcForce(float value) {
    // Rows first: without them the shared buffer would keep the other table's last result.
    initLutController();
    gammaEditor().setEnable(true);
    tmplutArrayToLutKernelWithValue(std::max(0.0f, 2.0f * value - 1.0f));
}

void HS_FHDctl::GPGammaCalcForce(float value) {
    initGPLutController();
    GPgammaEditor().setEnable(true);
    GPlutArrayToLutKernelWithValue(std::max(0.0f, 2.0f * value - 1.0f));
}

// The pointer leads into tmpKernel_, which getGPGammaTable fills as well. The next call of either
// replaces the contents, so a caller that needs two tables has to copy the first.
const UInt8* HS_FHDctl::getTmpGammaTable(float value) {
    customGammaCalcForce(value);
    return tmpKernel_.data();
}

const UInt8* HS_FHDctl::getGPGammaTable(float value) {
    GPGammaCalcForce(value);
    return tmpKernel_.data();
}

// Takes one curve from the first element under All, as raw bytes or as an array of numbers, and
// writes it under each of the keys. If a level of that structure is missing the rows stay as they
// are, and a short curve changes only the leading rows. Numbers are not limited here; writeBlend
// clamps when it makes the bytes.
void HS_FHDctl::rowsFromTable(std::vector<Dict>& rows, const Dict& table,
                              std::initializer_list<const char*> keys) {
    auto all = table.find(std::string_view("All"));
    if (all == table.end() || !all->second.array() || all->second.array()->empty()) return;
    const Value& first = all->second.array()->front();
    const Value* tv = first.find("tableValue");
    if (!tv) return;
    std::vector<long> bytes;
    if (const plist::Data* d = tv->data()) {
        for (std::uint8_t b : d->bytes) bytes.push_back(b);
    } else if (const Array* a = tv->array()) {
        for (const Value& e : *a) bytes.push_back(long(e.number().value_or(0)));
    }
    const std::size_t n = std::min<std::size_t>({bytes.size(), rows.size(), 256});
    for (std::size_t i = 0; i < n; ++i)
        for (const char* k : keys) rows[i][k] = Value(bytes[i]);
}

// The sender decides which rows are meant, and any sender other than the two gamma editors, null
// included, goes to the hue rows. The rows are created first because rowsFromTable only writes
// into existing ones. Only the rows change here; the tables follow at the next calculation.
void HS_FHDctl::gammaSetup_updateLookupTable(const Dict& table, bool, int, lutSetup* sender) {
    if (sender && sender == gammaEdit_.get()) {
        initLutController();
        rowsFromTable(lutController_, table, {"Rgamma", "Ggamma", "Bgamma"});
    } else if (sender && sender == GPgammaEdit_.get()) {
        initGPLutController();
        rowsFromTable(GPLUTController_, table, {"Rgamma", "Ggamma", "Bgamma"});
    } else {
        initHSLLutController();
        rowsFromTable(hslLUTController_, table, {"HUE"});
    }
}

// Made on first use and owned by the model. The editor is tied to it as delegate, and the pointer
// kept here is what gammaSetup_updateLookupTable compares the sender with.
lutSetup& HS_FHDctl::gammaEditor() {
    if (!gammaEdit_) {
        gammaEdit_ = std::make_unique<lutSetup>("RADgammaSetups");
        gammaEdit_->setDelegate(this);
    }
    return *gammaEdit_;
}

lutSetup& HS_FHDctl::hueEditor() {
    if (!hueEdit_) {
        hueEdit_ = std::make_unique<lutSetup>("RADhueSetups");
        hueEdit_->setDelegate(this);
    }
    return *hueEdit_;
}

lutSetup& HS_FHDctl::GPgammaEditor() {
    if (!GPgammaEdit_) {
        GPgammaEdit_ = std::make_unique<lutSetup>("GPGammaSetups");
        GPgammaEdit_->setDelegate(this);
    }
    return *GPgammaEdit_;
}

void HS_FHDctl::customGammaEdit() {
    gammaEditor().showWindow();
}

void HS_FHDctl::customHueEdit() {
    hueEditor().showWindow();
}

void HS_FHDctl::GPgammaOpenEdit() {
    GPgammaEditor().showWindow();
}

// ---- kernels and hand-offs ----

void HS_FHDctl::setSharpness() {
    setSharpnessParam(getSharpness());
}

void HS_FHDctl::setSharpnessParam(int level) {
    ++counts_.sharpness;
    const int n = int(kernelArrayController_.size());
    if (level < 0 || level >= n) return;
    // Levels count from the end of the list: with the eight default kernels level 0 takes entry 7,
    // which passes the centre pixel through unchanged, and level 7 takes entry 0. A level outside
    // the list leaves lastKernel_ as it was, though the call has been counted.
    const int entry = n - 1 - level;
    const Dict& e = kernelArrayController_[std::size_t(entry)];
    KernelHandOff h;
    h.which = 10;
    h.entry = entry;
    char key[16];
    for (int c = 0; c < 9; ++c) {
        std::snprintf(key, sizeof key, "K0%d", c);
        h.coefficients[std::size_t(c)] = int(fhdRowNumber(e, key, 0));
    }
    h.shift = int(fhdRowNumber(e, "shift", 0));
    h.smooth = int(fhdRowNumber(e, "smooth", 0));
    lastKernel_ = h;
}

void HS_FHDctl::setNewSharpness() {
    newSharpness(getNewSharpness());
}

void HS_FHDctl::newSharpness(float) {
    ++counts_.newSharpness;
    lastFirmware_ = getRadientFarmType();
}

void HS_FHDctl::kernelToBoard(int which) {
    ++counts_.kernel;
    KernelHandOff h;
    h.which = which;
    // 0 sends the smoothing kernel and 1 the sharpening one, row by row, so row 1, column 2 lands
    // in coefficient 5. Other numbers carry no kernel from the rows, only the sharpening shift;
    // the observer passes 2 when smoothing is off and 3 when sharpening is off.
    if (which == 0 || which == 1) {
        h.shift = getKernelShift(which);
        const char* prefix = which == 0 ? "smooth" : "sharp";
        for (std::size_t r = 0; r < 3 && r < kernelController_.size(); ++r)
            for (int c = 0; c < 3; ++c)
                h.coefficients[r * 3 + std::size_t(c)] =
                    int(fhdRowNumber(kernelController_[r], prefix + std::to_string(c), 0));
    } else {
        h.shift = getKernelShift(1);
    }
    lastKernel_ = h;
}

void HS_FHDctl::setGammaToBoard() {
    ++counts_.gamma;
}

void HS_FHDctl::setGainToBoard() {
    ++counts_.gain;
}

void HS_FHDctl::setHSLToBoard() {
    ++counts_.hsl;
}

// ---- persistence ----

void HS_FHDctl::paramLoad() {
    // Raised so that nothing is recalculated while the lists are empty or half filled, and left
    // raised on return; each caller here lowers it afterwards. Clearing the lists drops changes
    // that were not saved.
    no_observe_ = 1;
    paramController_.clear();
    kernelController_.clear();
    kernelArrayController_.clear();
    myPreference pref;
    const std::optional<Value> stored = pref.objectForKey(kPrefRadientParamKey);
    if (stored && stored->dict()) {
        const Value& s = *stored;
        paramController_ = fhdDictsOf(s.find(kRadientParamKey));
        // A stored list without a parameter dictionary still needs one to work on.
        initParamController();
        checkParamController();
        kernelController_ = fhdDictsOf(s.find(kRadientKernelsKey));
        // An incomplete kernel is replaced as a whole, because filling up only the missing rows
        // would mix two kernels.
        if (kernelController_.size() < 3)
            kernelController_ = {fhdKernelRow(0), fhdKernelRow(1), fhdKernelRow(2)};
        kernelArrayController_ = fhdDictsOf(s.find(kRadientKernelArray8Key));
        if (kernelArrayController_.empty()) initSharpKernelArray();
    } else {
        initSharpKernelArray();
        initParamController();
        kernelController_ = {fhdKernelRow(0), fhdKernelRow(1), fhdKernelRow(2)};
        // Comes last because all three lists are written at once. Saving the defaults right away
        // gives the next load a dictionary to find.
        paramSave();
    }
    showParameters();
}

// Writes the three lists as one dictionary under a single key, replacing what was stored there.
// Lists still empty would be stored empty as well, so it belongs after a load.
void HS_FHDctl::paramSave() {
    Dict stored;
    stored[kRadientParamKey] = Value(fhdArrayOf(paramController_));
    stored[kRadientKernelsKey] = Value(fhdArrayOf(kernelController_));
    stored[kRadientKernelArray8Key] = Value(fhdArrayOf(kernelArrayController_));
    myPreference pref;
    pref.setObject(Value(std::move(stored)), kPrefRadientParamKey);
    pref.writePreference();
}

void HS_FHDctl::initFHDParam() {
    paramLoad();
    no_observe_ = 0;
    gammaReCalc();
    // Smoothing goes first and sharpening second; lastKernel_ keeps only the latest hand-off, so
    // it ends with the sharpening kernel.
    kernelToBoard(0);
    kernelToBoard(1);
    setGammaToBoard();
}

void HS_FHDctl::initGamma() {
    paramLoad();
    no_observe_ = 0;
    gammaReCalc();
    setGammaToBoard();
    redrawGamma();
}

void HS_FHDctl::initHue() {
    paramLoad();
    no_observe_ = 0;
    hueCalc();
}

void HS_FHDctl::initSaturation() {
    paramLoad();
    no_observe_ = 0;
    satCalc();
}

void HS_FHDctl::initLightness() {
    paramLoad();
    no_observe_ = 0;
    lightnessCalc();
}

void HS_FHDctl::reloadAndApply() {
    paramLoad();
    no_observe_ = 0;
    gammaReCalc();
    kernelToBoard(0);
    kernelToBoard(1);
    setGammaToBoard();
    redrawGamma();
    // lightnessCalc has to follow satCalc: it rebuilds the saturation plane and then applies its
    // own scaling, which a later satCalc would overwrite with the unscaled plane.
    hueCalc();
    satCalc();
    lightnessCalc();
    setNewSharpness();
}

void HS_FHDctl::switchNeutralLightness(int on) {
    if (getNeutralLightnessEnable() != 1) return;
    // lightnessPushed_ lets only the first switch-on save the backup; a second one would store the
    // neutral value as the backup and lose the user's setting. With lightness 0.6 and neutral 0.5,
    // on gives backup 0.6 and lightness 0.5, and off brings 0.6 back.
    if (on == 1 && lightnessPushed_ == 0) {
        setbackupLightness(getLightness());
        setLightness(getNeutralLightness());
        lightnessPushed_ = 1;
    } else if (on == 0 && lightnessPushed_ != 0) {
        setLightness(getBackupLightness());
        lightnessPushed_ = 0;
    }
}

// ---- observation ----

void HS_FHDctl::observeValueForKey(std::string_view key) {
    // Does nothing before the observer is set up, while no_observe_ is raised, or without
    // parameters. Setters that must work in those states calculate by themselves before they call
    // changed().
    if (!observing_ || no_observe_ != 0 || !param()) return;
    const bool custom = paramInt("customGammaEnable") != 0;
    auto gammaDone = [this] {
        redrawGamma();
        setGammaToBoard();
    };
    if (key == "Rgamma" || key == "Ggamma" || key == "Bgamma") {
        // While the custom curve is on, formula parameters are stored but not applied: calculating
        // with them would replace the table and write over the edited rows. The same test guards
        // the other formula keys below.
        if (custom) return;
        const int plane = key == "Rgamma" ? 1 : key == "Ggamma" ? 2 : 3;
        gamma(paramFloat(key), plane, paramInt("gammaMode"));
        gammaDone();
    } else if (key == "Allgamma" || key == "customGammaEnable") {
        gamma(getAllGamma(), 0, custom ? 2 : paramInt("gammaMode"));
        gammaDone();
    } else if (key == "gamma2" || key == "gamma3" || key == "gammaAmp" || key == "gammashift" ||
               key == "gammaMode") {
        if (custom) return;
        gamma(getAllGamma(), 0, paramInt("gammaMode"));
        gammaDone();
    } else if (key == "AllgammaEnable") {
        if (custom) return;
        gammaReCalc();
        gammaDone();
    } else if (key == "smoothEnable") {
        kernelToBoard(getSmoothEnable() != 0 ? 0 : 2);
    } else if (key == "sharpEnable") {
        if (getSharpEnable() != 0)
            setSharpness();
        else
            kernelToBoard(3);
    } else if (key == "sharpness") {
        if (getSharpEnable() != 0)
            setSharpnessParam(getSharpness());
        else
            kernelToBoard(3);
    } else if (key == "Rgain" || key == "Ggain" || key == "Bgain") {
        const int plane = key == "Rgain" ? 1 : key == "Ggain" ? 2 : 3;
        gain(paramFloat(key), plane, paramInt("gainMode"));
        redrawGain();
        setGainToBoard();
    } else if (key == "hue" || key == "hueMode") {
        hueCalc();
    } else if (key == "sat") {
        satCalc();
    } else if (key == "Lightness" || key == "lightnessOffset" || key == "lightnessOffsetEnable") {
        lightnessCalc();
    } else if (key == "newSharpness") {
        setNewSharpness();
    }
    // "gainMode": the next gain change uses it.
}

// ---- panel ----

void HS_FHDctl::showParameters() {
    if (face_) face_->showParameters();
}

void HS_FHDctl::redrawGamma() {
    if (face_) face_->redrawGammaView();
}

void HS_FHDctl::redrawGain() {
    if (face_) face_->redrawGainView();
}

void HS_FHDctl::redrawHSL() {
    if (face_) face_->redrawHSLView();
}

short HS_FHDctl::open_HS_FHDctl_Win() {
    if (!face_) return 0;
    expandPanel(0);
    face_->orderFront();
    // The load runs before the observer is set up and with no_observe_ raised, so filling in the
    // parameters causes no hand-offs. The flag is lowered only when both are done.
    // show_HS_FHDctl_Win, by contrast, only brings the panel forward and keeps unsaved values.
    paramLoad();
    prepareObserver();
    no_observe_ = 0;
    redrawGamma();
    return 0;
}

short HS_FHDctl::show_HS_FHDctl_Win() {
    if (!face_) return 0;
    face_->orderFront();
    expandPanel(0);
    return 1;
}

short HS_FHDctl::cleate_HS_FHDctl() {
    // The same start as opening the window but without needing a panel, so parameters can be
    // loaded and observed when none could be made.
    paramLoad();
    prepareObserver();
    no_observe_ = 0;
    return 1;
}

void HS_FHDctl::expandPanel(int size) {
    // Sizes are 0 to 2, and another number changes nothing. The size is remembered even without a
    // panel; toggleExpand goes by it and returns from either larger size to 0.
    if (size < 0 || size > 2) return;
    if (face_) face_->setPanelSize(kFHDPanelWidths[size], kFHDPanelHeights[size]);
    expandStatus_ = size;
}

void HS_FHDctl::toggleExpand() {
    expandPanel(expandStatus_ == 0 ? 1 : 0);
}

void HS_FHDctl::buttonAction(int tag, bool option, bool command) {
    switch (tag) {
    case kFHDSave:
        paramSave();
        break;
    case kFHDReload:
        reloadAndApply();
        break;
    case kFHDSmoothKernel:
        kernelToBoard(0);
        break;
    case kFHDSharpKernel:
        kernelToBoard(1);
        break;
    case kFHDGammaToBoard:
        setGammaToBoard();
        break;
    case kFHDBalanceDown:
    case kFHDBalanceUp:
    case kFHDLevelDown:
    case kFHDLevelUp: {
        // The steps change up to three gains. With the observer silenced and the planes calculated
        // together afterwards, one press makes a single gain hand-off. The panel is refreshed at
        // the end, since the steps only store their values.
        const UInt8 wasRaised = no_observe_;
        no_observe_ = 1;
        const float step = (tag == kFHDBalanceDown || tag == kFHDLevelDown) ? -0.01f : 0.01f;
        if (tag == kFHDBalanceDown || tag == kFHDBalanceUp)
            baranceProc(step);
        else
            levelProc(step);
        gainReCalc();
        setGainToBoard();
        redrawGain();
        no_observe_ = wasRaised;
        showParameters();
        break;
    }
    case kFHDExpand:
        // Option switches between the small and the next size, command opens the largest, and
        // option wins when both are held. A plain press does nothing.
        if (option)
            toggleExpand();
        else if (command)
            expandPanel(2);
        break;
    case kFHDGammaEditor:
        customGammaEdit();
        break;
    case kFHDHueEditor:
        customHueEdit();
        break;
    case kFHDGPGammaEditor:
        GPgammaOpenEdit();
        break;
    case kFHDFirmware:
        if (face_) setRadientFarmType(face_->firmwareSwitch() ? 5 : 3);
        break;
    default:
        break;
    }
}

bool HS_FHDctl::windowShouldClose() {
    // The panel is only taken off the screen and not released, so it can be shown again later.
    if (face_) face_->orderOut();
    return true;
}

void HS_FHDctl::windowWillClose() {
    // Closing goes back to the stored parameters and applies them, so changes that were tried but
    // not saved with the save button are undone in the tables too.
    reloadAndApply();
}

} // namespace q7n::camera
