#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "camera/camera.h"
#include "camera/tests/camera_fixture.h"
#include "imaging/labelling/draw_tools.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/system/folders.h"
#include "platform/system/preference_list.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace fhd_ctl_test {

using q7n::camera::FHDTable;
using q7n::camera::HS_FHDctl;
using q7n::camera::kFHDLevelUp;
using q7n::camera::sharpKernels;
namespace plist = q7n::plist;

// Every test works in its own folder root, on a shared model made there and released (saving
// into that root) before the root goes.
class FHDctl : public ::testing::Test {
protected:
    void TearDown() override { HS_FHDctl::releaseSharedController(); }

    // The shared model with its parameters loaded.
    HS_FHDctl& model() {
        EXPECT_EQ(Cleate_HS_FHDctl(nullptr), 1);
        return *HS_FHDctl::getSharedController();
    }

    // An editor result as the curve editors send it: the table under "tableValue" of the first
    // register entry of the "All" channel.
    static plist::Dict editorTable(const std::vector<std::uint8_t>& curve) {
        plist::Dict first{{"registerValue", plist::Value(0)},
                          {"marker", plist::Value(true)},
                          {"tableValue", plist::Value(plist::Data{curve})}};
        return plist::Dict{{"All", plist::Value(plist::Array{plist::Value(first)})},
                           {"currentChannel", plist::Value("All")}};
    }

    // A curve well away from the identity: the upper half of the range squeezed down.
    static std::vector<std::uint8_t> squeezedCurve() {
        std::vector<std::uint8_t> curve(256);
        for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = std::uint8_t(i < 128 ? i : 128 + (i - 128) / 2);
        return curve;
    }

    q7n::test::TempRoot root;
};

namespace {

std::vector<int> plane(const FHDTable& t, int base) {
    return std::vector<int>(t.begin() + base, t.begin() + base + 256);
}

std::vector<int> identityPlane() {
    std::vector<int> v(256);
    for (int i = 0; i < 256; ++i) v[std::size_t(i)] = i;
    return v;
}

} // namespace

TEST_F(FHDctl, DefaultsGiveTheIdentityGammaAndAreStoredAtOnce) {
    HS_FHDctl& m = model();
    // The defaults use the custom curve blended with weight 2 x 0.5 - 1 = 0.
    initGamma_HS_FHDCtl();
    for (int base : {0, 256, 512}) EXPECT_EQ(plane(m.LUTkernel(), base), identityPlane()) << base;
    EXPECT_GE(m.handOffCounts().gamma, 1);

    myPreference pref;
    const auto stored = pref.objectForKey(kPrefRadientParamKey);
    ASSERT_TRUE(stored && stored->dict());
    const plist::Value* params = stored->find("param");
    ASSERT_TRUE(params && params->array() && params->array()->size() == 1);
    const plist::Value& p = params->array()->front();
    ASSERT_TRUE(p.find("gamma2"));
    EXPECT_TRUE(p.find("gamma2")->isReal());
    EXPECT_EQ(*p.find("gamma2")->number(), double(0.88f)) << "kept as a single-precision value";
    EXPECT_TRUE(p.find("sharpShift")->isInteger());
    ASSERT_TRUE(stored->find("kernels") && stored->find("kernels")->array());
    EXPECT_EQ(stored->find("kernels")->array()->size(), 3u);
    ASSERT_TRUE(stored->find("kernelArray8") && stored->find("kernelArray8")->array());
    EXPECT_EQ(stored->find("kernelArray8")->array()->size(), 8u);
}

// Without a window toolkit the panel is missing: logged, no window opens, the functions still
// work on the model.
TEST_F(FHDctl, WithoutThePanelTheFunctionsStillWork) {
    Debug_Close();
    EXPECT_EQ(Open_HS_FHDctl_Win(nullptr), 0);
    ASSERT_NE(HS_FHDctl::getSharedController(), nullptr);
    EXPECT_EQ(HS_FHDctl::getSharedController()->mWindow(), nullptr);
    EXPECT_EQ(getGamma_HS_FHDCtl(), 32767) << "loaded although the panel never opened";
    EXPECT_EQ(Open_HS_FHDctl_Win(nullptr), 1);
    EXPECT_EQ(HS_FHDctl::getSharedController()->show_HS_FHDctl_Win(), 0);
    Debug_Close();
    std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("failed to load HS_FHDctl nib"), std::string::npos);
}

TEST_F(FHDctl, HueSaturationAndLightnessPlanes) {
    HS_FHDctl& m = model();
    const FHDTable& t = m.HSLLUTkernel();

    // Hue: 0.5 leaves the plane as it is; 0 adds 204 and 1 adds 51, modulo 256.
    struct HueCase {
        float hue;
        int add;
    } hues[] = {{0.5f, 0}, {0.0f, 204}, {1.0f, 51}};
    for (const HueCase& c : hues) {
        m.setParam("hue", c.hue);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t[std::size_t(i)], (i + c.add) & 0xFF) << c.hue << " at " << i;
    }

    // Saturation: 0 clears the plane, 0.5 is the identity, 1 doubles and clamps from 128.
    m.setParam("sat", 0.0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[std::size_t(256 + i)], 0) << i;
    m.setParam("sat", 0.5);
    EXPECT_EQ(plane(t, 256), identityPlane());
    m.setParam("sat", 1.0);
    EXPECT_EQ(t[256 + 127], 254);
    for (int i = 128; i < 256; ++i) ASSERT_EQ(t[std::size_t(256 + i)], 255) << i;

    // Lightness 0.5: L = 127.5, c = 1.00390625: one level below the identity near the top.
    m.setParam("sat", 0.5);
    m.setParam("Lightness", 0.5);
    EXPECT_EQ(t[512 + 0], 0);
    EXPECT_EQ(t[512 + 255], 255);
    EXPECT_EQ(t[512 + 254], 253);
    EXPECT_EQ(plane(t, 256), identityPlane()) << "c above 1 leaves the saturation plane alone";
    // A darker lightness (c below 1 in the upper branch) also scales the saturation plane down.
    m.setParam("Lightness", 0.6);
    EXPECT_LT(t[256 + 200], 200);
    EXPECT_GT(m.handOffCounts().hsl, 0);
}

TEST_F(FHDctl, GainPowerLawsAndLevelSteps) {
    HS_FHDctl& m = model();
    // All planes: the power law with gain 1.0 scales by the single-precision slope 0.88.
    m.gain(1.0f, 0, 0);
    for (int base : {0, 256, 512}) {
        EXPECT_EQ(m.gainLUTkernel()[std::size_t(base + 255)], 224);
        EXPECT_EQ(m.gainLUTkernel()[std::size_t(base + 25)], 21);
    }
    // One plane: no slope, so gain 1.0 is the identity; red lies in the last 256 bytes.
    m.gainlutKernelInit();
    m.gain(0.5f, 3, 0);
    m.gain(1.0f, 1, 0);
    EXPECT_EQ(plane(m.gainLUTkernel(), 512), identityPlane());
    EXPECT_NE(plane(m.gainLUTkernel(), 0), identityPlane()) << "blue plane at 0";
    EXPECT_EQ(m.gainLUTController()[100].at("Rgain"), plist::Value(100));

    // Ten level steps of +0.01 from 0.95 stop at 1.0 for every gain.
    for (const char* k : {"Rgain", "Ggain", "Bgain"}) m.setParam(k, 0.95);
    const int before = m.handOffCounts().gain;
    for (int n = 0; n < 10; ++n) m.buttonAction(kFHDLevelUp);
    for (const char* k : {"Rgain", "Ggain", "Bgain"}) EXPECT_EQ(m.paramFloat(k), 1.0f) << k;
    EXPECT_EQ(m.handOffCounts().gain, before + 10);
}

TEST_F(FHDctl, CurveFormulasOfTheGammaPlanes) {
    HS_FHDctl& m = model();
    m.setParam("customGammaEnable", 0);
    // The all-planes curve at its defaults: slope 0.88, cycle 0.73, amplitude 1, offset -37.5.
    m.gamma(0.5f, 0, 1);
    struct Point {
        int in, out;
    } points[] = {{0, 6}, {64, 80}, {128, 148}, {200, 195}, {255, 251}};
    for (const Point& pt : points) {
        for (int base : {0, 256, 512}) EXPECT_EQ(m.LUTkernel()[std::size_t(base + pt.in)], pt.out) << pt.in;
        EXPECT_EQ(m.lutController()[std::size_t(pt.in)].at("Ggamma"), plist::Value(pt.out));
    }
    // Per plane without all planes: the power law without the slope, each plane in its place.
    m.setParam("AllgammaEnable", 0);
    m.setParam("gammaMode", 0);
    m.setParam("Rgamma", 1.0);
    m.setParam("Bgamma", 2.0);
    EXPECT_EQ(plane(m.LUTkernel(), 512), identityPlane()) << "red";
    EXPECT_EQ(m.LUTkernel()[128], int(std::pow(128 / 255.0, 2.0) * 255.0)) << "blue";
    // While the custom curve is on, plane changes are not acted on.
    m.setParam("customGammaEnable", 1);
    const FHDTable kept = m.LUTkernel();
    m.setParam("Rgamma", 0.2);
    EXPECT_EQ(plane(m.LUTkernel(), 0), plane(kept, 0));
}

TEST_F(FHDctl, SharpnessLevelsSelectTheOppositeEntry) {
    HS_FHDctl& m = model();
    struct Case {
        UInt16 percent;
        int level;
        int entry;
    } cases[] = {{0, 0, 7}, {65535, 7, 0}, {32767, 4, 3}};
    for (const Case& c : cases) {
        m.setSharpEnable(0);
        setSharpness_HS_FHDCtl(c.percent);
        EXPECT_EQ(m.getSharpness(), c.level) << c.percent;
        EXPECT_EQ(m.getSharpEnable(), 1) << c.percent;
        EXPECT_EQ(m.lastKernelHandOff().entry, c.entry) << c.percent;
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(m.lastKernelHandOff().coefficients[std::size_t(k)], sharpKernels[c.entry][k]);
        EXPECT_EQ(m.lastKernelHandOff().shift, sharpKernels[c.entry][9]);
        EXPECT_EQ(getSharpness_HS_FHDCtl(), c.percent);
    }
    // Sharpening switched off: a level change hands over only the shift.
    m.setParam("sharpEnable", 0);
    EXPECT_EQ(m.lastKernelHandOff().which, 3);
    m.setParam("smoothEnable", 1);
    EXPECT_EQ(m.lastKernelHandOff().which, 0);
    EXPECT_EQ(m.lastKernelHandOff().shift, 4);
    EXPECT_EQ(m.lastKernelHandOff().coefficients, (std::array<int, 9>{1, 2, 1, 2, 4, 2, 1, 2, 1}));
    // The second sharpness reads the board's firmware type.
    setRadientFarmType(5);
    setNewSharpness_HS_FHDCtl(65535);
    EXPECT_EQ(getNewSharpness_HS_FHDCtl(), 65535);
    EXPECT_EQ(m.lastFirmwareType(), 5);
}

TEST_F(FHDctl, CApiAnswersAndTheNeutralLightness) {
    EXPECT_EQ(getGamma_HS_FHDCtl(), 32767);
    EXPECT_EQ(getHue_HS_FHDCtl(), 32767);
    EXPECT_EQ(getNewSharpness_HS_FHDCtl(), UInt16(0.05f * 65535.0f));
    EXPECT_FLOAT_EQ(HS_getLightnessOffset(), 10.0f);
    EXPECT_EQ(HS_getExceptSidelamp(), 0);
    setGamma_HS_FHDCtl(65535);
    EXPECT_EQ(getGamma_HS_FHDCtl(), 65535);

    HS_FHDctl& m = *HS_FHDctl::getSharedController();
    setLightness_HS_FHDCtl(52428); // 0.8
    const UInt16 bright = getLightness_HS_FHDCtl();
    EXPECT_NEAR(bright, 52428, 1);
    // Switched off in the settings: the calibration's calls change nothing.
    EXPECT_EQ(HS_switchNeutralLightness(1), 1);
    EXPECT_EQ(getLightness_HS_FHDCtl(), bright);
    EXPECT_EQ(HS_setNeutralLightnessEnable(1), 1);
    HS_switchNeutralLightness(1);
    EXPECT_EQ(getLightness_HS_FHDCtl(), 32767) << "the neutral lightness 0.5";
    EXPECT_EQ(m.lightnessPushed(), 1);
    HS_switchNeutralLightness(1);
    EXPECT_EQ(UInt16(m.getBackupLightness() * 65535.0f), bright) << "a second switch-on keeps the backup";
    HS_switchNeutralLightness(0);
    EXPECT_EQ(getLightness_HS_FHDCtl(), bright);
    EXPECT_EQ(m.lightnessPushed(), 0);

    // Saved edits survive a reload; unsaved ones do not.
    paramSave_HS_FHDCtl();
    setLightness_HS_FHDCtl(0);
    initLightness_HS_FHDCtl();
    EXPECT_EQ(getLightness_HS_FHDCtl(), bright);
    EXPECT_EQ(HS_initFHDparam(), 1);
    EXPECT_EQ(m.lastKernelHandOff().which, 1);
}

TEST_F(FHDctl, StoredDictionaryMissingKeysIsCompleted) {
    // An older list: the parameter dictionary knows only some keys, and no kernels are kept.
    plist::Dict older{
        {"Allgamma", plist::Value(0.25f)}, {"sat", plist::Value(0.75f)}, {"retired", plist::Value(7)}};
    plist::Dict radient{{kRadientParamKey, plist::Value(plist::Array{plist::Value(older)})}};
    plist::Dict list{{kPrefVersionKey, plist::Value(256)}, {kPrefRadientParamKey, plist::Value(radient)}};
    std::filesystem::create_directories(myPreference::defaultPath().parent_path());
    ASSERT_TRUE(plist::writeFile(myPreference::defaultPath(), plist::Value(list)));

    EXPECT_EQ(getGamma_HS_FHDCtl(), 16383);
    EXPECT_EQ(getSat_HS_FHDCtl(), 49151);
    HS_FHDctl& m = *HS_FHDctl::getSharedController();
    const plist::Dict& p = *m.param();
    for (const char* k : {"gamma2", "sharpShift", "newSharpKernel2", "exceptSideLight", "hue"})
        EXPECT_TRUE(p.count(k)) << k;
    EXPECT_EQ(p.at("retired"), plist::Value(7)) << "keys of its own remain";
    EXPECT_EQ(m.paramInt("newSharpKernel2"), -2);
    EXPECT_EQ(m.kernelController().size(), 3u);
    EXPECT_EQ(m.kernelArrayController().size(), 8u);
    EXPECT_EQ(m.getKernelShift(0), 4);
    EXPECT_EQ(m.getKernelShift(1), 3);

    paramSave_HS_FHDCtl();
    const auto saved = plist::readFile(myPreference::defaultPath());
    ASSERT_TRUE(saved);
    const plist::Value* stored = saved->find(kPrefRadientParamKey);
    ASSERT_TRUE(stored && stored->find("param"));
    EXPECT_TRUE(stored->find("param")->array()->front().find("gamma3"));
}

TEST_F(FHDctl, EditorCurvesReachTheTemporaryTables) {
    HS_FHDctl& m = model();
    const std::vector<std::uint8_t> curve = squeezedCurve();
    m.gammaSetup_updateLookupTable(editorTable(curve), true, 0, &m.gammaEditor());
    EXPECT_EQ(m.lutController()[200].at("Bgamma"), plist::Value(curve[200]));

    // The table blends the curve the model holds once its editor has sent it.
    auto rowValue = [&m](std::size_t i) { return int(*m.lutController()[i].at("Rgamma").number()); };
    const UInt8* one = getTmpGammaTable(1.0f);
    ASSERT_EQ(one, m.tmpKernel().data());
    for (std::size_t i = 0; i < 256; ++i)
        for (int base : {0, 256, 512}) ASSERT_EQ(one[std::size_t(base) + i], rowValue(i)) << i;
    const UInt8* half = getTmpGammaTable(0.5f);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(half[i], i) << "0.5 blends nothing in";
    const UInt8* two = getTmpGammaTable(2.0f);
    for (std::size_t i = 0; i < 256; ++i) {
        const int v = (rowValue(i) - int(i)) * 3 + int(i);
        ASSERT_EQ(two[i], std::clamp(v, 0, 255)) << i;
    }

    // The general-purpose curve shares the buffer: the next call replaces the table.
    std::vector<std::uint8_t> inverted(256);
    for (int i = 0; i < 256; ++i) inverted[std::size_t(i)] = std::uint8_t(255 - i);
    m.gammaSetup_updateLookupTable(editorTable(inverted), true, 0, &m.GPgammaEditor());
    EXPECT_EQ(getGPGammaTable(1.0f), one);
    const auto gpValue = [&m](std::size_t i) { return int(*m.GPLUTController()[i].at("Ggamma").number()); };
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(one[256 + i], gpValue(i)) << i;

    // A hue editor's table lands in the hue column, which the custom hue mode copies.
    std::vector<std::uint8_t> hueCurve(256, 9);
    m.gammaSetup_updateLookupTable(editorTable(hueCurve), true, 0, &m.hueEditor());
    EXPECT_EQ(m.hslLUTController()[17].at("HUE"), plist::Value(9));
}

// The labelling tools' gamma on a world: every pixel goes through the temporary table.
TEST_F(FHDctl, LabellingGammaMapsAWorldThroughTheTable) {
    q7n::hooks::Hooks<q7n::labelling::DrawToolHooks>::Scoped scopedDrawTools;
    q7n::camera::registerServices();
    q7n::qd::registerPortContexts();
    HS_FHDctl& m = model();
    m.gammaSetup_updateLookupTable(editorTable(squeezedCurve()), true, 0, &m.gammaEditor());

    for (float gamma : {1.0f, 2.0f}) {
        GWorldPtr world = nullptr;
        const Rect bounds{0, 0, 4, 64};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMap& pm = **GetGWorldPixMap(world);
        auto px = [&pm](int x, int y) {
            return reinterpret_cast<UInt8*>(pm.baseAddr) + y * pm.rowBytes + x * 4;
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 64; ++x) {
                UInt8* p = px(x, y);
                p[0] = 255;
                p[1] = UInt8(x * 4);
                p[2] = UInt8(x * 4 + 1);
                p[3] = UInt8(255 - x * 4);
            }
        const Rect r{0, 0, 4, 64};
        HS_tmpGamma(world, &r, gamma == 1.0f ? 1 : 2);
        // The table the run used, asked for again with the same value.
        const FHDTable table = m.tmpKernel();
        EXPECT_EQ(getTmpGammaTable(gamma), m.tmpKernel().data());
        EXPECT_EQ(m.tmpKernel(), table);
        int changed = 0;
        for (int x = 0; x < 64; ++x) {
            const UInt8* p = px(x, 2);
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], table[std::size_t(x * 4)]) << gamma << " red " << x;
            EXPECT_EQ(p[2], table[std::size_t(256 + x * 4 + 1)]) << gamma << " green " << x;
            EXPECT_EQ(p[3], table[std::size_t(512 + 255 - x * 4)]) << gamma << " blue " << x;
            if (p[1] != UInt8(x * 4)) ++changed;
        }
        EXPECT_GT(changed, 10) << "the table is no identity at " << gamma;
        DisposeGWorld(world);
    }
}

class FHDFacade : public q7n::test::CameraTest {
protected:
    void TearDown() override {
        HS_FHDctl::releaseSharedController();
        CameraTest::TearDown();
    }
    q7n::test::TempRoot root;
};

// On the full-HD board kinds the picture controls are the pipeline's: the first write of each
// value after the camera path opened applies the stored value, later writes set it.
TEST_F(FHDFacade, BoardKindsGoThroughThePipeline) {
    for (SInt32 kind : {8, 16}) {
        pci.set(kind);
        VDVideo board;
        UInt16 v = 40000;
        EXPECT_EQ(board.setVDHue(&v), 0);
        EXPECT_EQ(getHue_HS_FHDCtl(), 32767) << "the first touch initialises";
        EXPECT_EQ(board.setVDHue(&v), 0);
        EXPECT_NEAR(getHue_HS_FHDCtl(), 40000, 1);
        UInt16 read = 0;
        EXPECT_EQ(board.getVDHue(&read), 0);
        EXPECT_EQ(read, getHue_HS_FHDCtl());

        struct Control {
            OSErr (VDVideo::*set)(UInt16*);
            OSErr (VDVideo::*get)(UInt16*);
            unsigned short (*api)();
        } controls[] = {{&VDVideo::setVDSaturation, &VDVideo::getVDSaturation, getSat_HS_FHDCtl},
                        {&VDVideo::setVDBrightness, &VDVideo::getVDBrightness, getLightness_HS_FHDCtl},
                        {&VDVideo::setVDContrast, &VDVideo::getVDContrast, getGamma_HS_FHDCtl},
                        {&VDVideo::setVDSharpness, &VDVideo::getVDSharpness, getSharpness_HS_FHDCtl}};
        for (const Control& c : controls) {
            const UInt16 initial = c.api();
            UInt16 x = 65535;
            EXPECT_EQ((board.*c.set)(&x), 0);
            EXPECT_EQ(c.api(), initial);
            EXPECT_EQ((board.*c.set)(&x), 0);
            EXPECT_EQ(c.api(), 65535);
            x = 0;
            EXPECT_EQ((board.*c.get)(&x), 0);
            EXPECT_EQ(x, 65535);
        }
        // The raw saturation and sharpness registers are the same values.
        board.setVDRealValue(kRegSaturation, 1000);
        EXPECT_EQ(board.getVDRealValue(kRegSaturation), getSat_HS_FHDCtl());
        EXPECT_NEAR(getSat_HS_FHDCtl(), 1000, 1);
        board.setVDRealValue(kRegSharpness, 0);
        EXPECT_EQ(board.getVDRealValue(kRegSharpness), 0);
        EXPECT_EQ(board.getVDRealValue(kRegGain), 0);
        // The next kind starts from a machine that never stored the pipeline's values.
        HS_FHDctl::releaseSharedController();
        std::filesystem::remove(myPreference::defaultPath());
    }
    EXPECT_TRUE(fake->accesses.empty()) << "the digitiser is never asked";
}

} // namespace fhd_ctl_test
