// The solder-bridge editor, headless and driven by its tags: the defaults of a new object, OK
// handing the object to every object of its stamp, Cancel giving the object back as it was, the
// colour limit, the lighting sheet's answer by context, and a stored list it cannot read.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/tests/lighting_worlds_keep.h"
#include "camera/z_axis_panel.h"
#include "checks/color/panels/color_panels_registration.h"
#include "checks/color/panels/lighting_selection.h"
#include "checks/color/panels/solder_bridge_setting.h"
#include "checks/color/panels/tests/colour_panels_test_support.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/solder_bridge_params.h"
#include "editor/params/solder_bridge_teach.h"
#include "inspection/board_view_port.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/cocoa/notification_center.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/system/keyed_archive.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using color::SolderBridgeSetting;

// The four setting bytes an OK hands to the stamp's objects.
constexpr std::size_t kSettingBytes[] = {color::kSBLessSensitive, color::kSBExpandPixelH,
                                         color::kSBExpandPixelV, color::kSBRgbLevel};

std::vector<std::uint8_t> payloadOf(OBJ** o) {
    UniObj** h = getUniversalHandle(o, kSolderBridgeTypeUniversal);
    if (!h) return {};
    const auto* b = reinterpret_cast<const std::uint8_t*>(*h);
    return {b, b + getUniversalHandleSize(h)};
}

plist::Value colourList(int count) {
    plist::Array a;
    for (int i = 0; i < count; ++i)
        a.push_back(plist::Value(plist::Dict{{"red", plist::Value(std::int64_t(i % 256))},
                                             {"green", plist::Value(std::int64_t(100))},
                                             {"blue", plist::Value(std::int64_t(200))},
                                             {"group", plist::Value(std::int64_t(20))}}));
    return plist::Value(std::move(a));
}

// A type-22 attachment of raw bytes after the header with the version word given.
void storeRaw(OBJ** o, SInt32 version, const std::vector<std::uint8_t>& bytes) {
    disposeUniversalType(o, kSolderBridgeTypeUniversal);
    Handle h = NewHandleClear(long(kUniHeaderSize + bytes.size()));
    auto** u = reinterpret_cast<UniObj**>(h);
    (**u).type = kSolderBridgeTypeUniversal;
    (**u).version = version;
    std::memcpy(reinterpret_cast<char*>(*u) + kUniHeaderSize, bytes.data(), bytes.size());
    addUniversalHandleTypes(o, u);
}

class SolderBridgeSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        color::registerColorPanels();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts_.push_back(panel.message);
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
        // The board view's object test runs the object's check in analysis mode.
        inspection::boardViewPort().extenButton = [this](OBJ** o, short code) {
            tests_.push_back(code);
            ::CheckSolderBridge(nullptr, nullptr, o, 1);
            (**o).inspected = 1;
        };
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    static OBJ** bridge(long side, SInt16 stampNo) {
        SideScope scope(side);
        OBJ** o = newObj();
        initSolderBridgeObj(o);
        (**o).stampNo = stampNo;
        (**o).rect = Rect{10, 10, 30, 40};
        return o;
    }
    // Opens the editor on the object; act runs inside its modal run and ends it.
    static int runOn(OBJ** obj, std::function<void(SolderBridgeSetting&)> act) {
        return actInModalRun<SolderBridgeSetting>(
            [](const SolderBridgeSetting& e) { return e.isWindowVisible(); }, std::move(act),
            [obj] { return openSolderBridgeSetting(obj, 0); });
    }
    static void press(SolderBridgeSetting& e, SInt32 tag) { pressTag(e, tag); }
    static void setSpin(SolderBridgeSetting& e, const char* name, int value) {
        auto* box = e.window()->findChild<QSpinBox*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr) << name;
        box->setValue(value);
    }

    hooks::Hooks<inspection::BoardViewPort>::Scoped board_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks_;
    hooks::Hooks<color::SolderBridgeHooks>::Scoped bridgeHooks_;
    std::vector<std::string> alerts_;
    std::vector<short> tests_;
};

// A new object's defaults with and without DOAL lighting; a null handle is left alone.
TEST_F(SolderBridgeSettingTest, DefaultsFollowTheMachinesLighting) {
    struct Case {
        SInt32 doal, doal2;
        UInt8 detect, reduce;
    } const cases[] = {{0, 0, 0, 0}, {1, 0, 4, 1}, {0, 1, 4, 1}};
    for (const Case& c : cases) {
        ScopedValue a(gHasDOAL, c.doal);
        ScopedValue b(gHasDOAL2, c.doal2);
        OBJ** o = bridge(0, 0);
        EXPECT_EQ((**o).kind, kKindSBRG);
        EXPECT_EQ((**o).worldNo, 1);
        EXPECT_EQ(obj::get<UInt8>(o, color::kSBRgbLevel), 3);
        EXPECT_EQ(obj::get<SInt8>(o, color::kSBLessSensitive), 16);
        EXPECT_EQ(obj::get<SInt8>(o, color::kSBExpandPixelH), 0);
        EXPECT_EQ(obj::get<UInt8>(o, color::kSBExpandPixelV), 0);
        EXPECT_EQ(obj::get<UInt8>(o, color::kSBKindOfWorld), c.detect) << c.doal << c.doal2;
        EXPECT_EQ(obj::get<UInt8>(o, color::kSBKindOfWorld2), c.reduce) << c.doal << c.doal2;
        EXPECT_EQ(getUniversalHandle(o, kSolderBridgeTypeUniversal), nullptr);
    }
    initSolderBridgeObj(nullptr);
}

// A new object shows an empty list, and OK stores it: version 0 and an archived empty array. The
// check's live list follows the editor only while its window is visible.
TEST_F(SolderBridgeSettingTest, OKOnANewObjectStoresAnEmptyList) {
    OBJ** o = bridge(0, 0);
    bool visibleInside = false;
    std::size_t shown = 99;
    EXPECT_EQ(runOn(o,
                    [&](SolderBridgeSetting& e) {
                        visibleInside = color::solderBridgeHooks().SolderBridge_isWindowVisible();
                        shown = std::size_t(e.colourTable()->rowCount());
                        press(e, color::kSolderBridgeOK);
                    }),
              1);
    EXPECT_TRUE(visibleInside);
    EXPECT_EQ(shown, 0u);
    EXPECT_FALSE(color::solderBridgeHooks().SolderBridge_isWindowVisible());
    UniObj** h = getUniversalHandle(o, kSolderBridgeTypeUniversal);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ((**h).version, 0);
    auto list = SolderBridge_paramFromObj(o, kSolderBridgeTypeUniversal);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
}

// OK on an object of stamp 5 gives the stamp's objects on sides A and B, the stamp list and the
// pack members the edited settings and colour list; stamp 6 keeps its own.
TEST_F(SolderBridgeSettingTest, OKOnStampFiveReachesEveryObjectOfStampFive) {
    OBJ** stamp = bridge(kSideStamp, 5);
    OBJ** edited = bridge(0, 5);
    OBJ** sideA = bridge(0, 5);
    OBJ** sideB = bridge(1, 5);
    OBJ** stampSide = bridge(kSideStamp, 5);
    OBJ** other = bridge(1, 6);
    OBJ** pack = nullptr;
    {
        SideScope scope(1);
        pack = newObj();
        (**pack).kind = kKindPACK;
    }
    OBJ** member = newDefaultObj(long(kObjBaseSize));
    initSolderBridgeObj(member);
    (**member).stampNo = 5;
    {
        Handle h = NewHandleClear(pack::recordSize(1));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = SymbolObjTypeUniversal;
        addUniversalHandleTypes(pack, u);
        SymbolObjUni** rec = pack::record(pack);
        ASSERT_NE(rec, nullptr);
        pack::setCount(rec, 1);
        pack::setStampNumber(rec, 0, 5);
        pack::setInstance(rec, 0, member);
    }
    ASSERT_TRUE(SolderBridge_storeColourList(edited, colourList(3)));
    ASSERT_TRUE(SolderBridge_storeColourList(other, colourList(1)));
    const std::vector<std::uint8_t> otherPayload = payloadOf(other);
    const short changes = upeddata;
    EXPECT_EQ(runOn(edited,
                    [&](SolderBridgeSetting& e) {
                        setSpin(e, "lessSensitive", 40);
                        setSpin(e, "expandPixelH", 2);
                        setSpin(e, "expandPixelV", 3);
                        press(e, color::kSolderBridgeOK);
                    }),
              1);
    EXPECT_EQ(obj::get<SInt8>(edited, color::kSBLessSensitive), 40);
    EXPECT_EQ(obj::get<SInt8>(edited, color::kSBExpandPixelH), 2);
    EXPECT_EQ(obj::get<UInt8>(edited, color::kSBExpandPixelV), 3);
    const std::vector<std::uint8_t> payload = payloadOf(edited);
    ASSERT_FALSE(payload.empty());
    for (OBJ** x : {sideA, sideB, stampSide, member}) {
        for (std::size_t at : kSettingBytes)
            EXPECT_EQ(obj::get<UInt8>(x, at), obj::get<UInt8>(edited, at)) << at;
        EXPECT_EQ(payloadOf(x), payload);
        EXPECT_EQ((**x).changeBits, 0);
    }
    for (std::size_t at : kSettingBytes)
        EXPECT_EQ(obj::get<UInt8>(stamp, at), obj::get<UInt8>(edited, at)) << at;
    EXPECT_EQ((**edited).changeBits, 0);
    EXPECT_EQ(obj::get<SInt8>(other, color::kSBLessSensitive), 16);
    EXPECT_EQ(payloadOf(other), otherPayload);
    EXPECT_EQ(upeddata, short(changes + 1));
    EraseObj(member);
}

// Cancel after a test gives the object back as it was at opening: its NG flag, result and judged
// mark, its settings and its colour list, and the note it carries.
TEST_F(SolderBridgeSettingTest, CancelAfterATestRestoresTheObject) {
    OBJ** o = bridge(0, 0);
    ASSERT_TRUE(SolderBridge_storeColourList(o, colourList(2)));
    ASSERT_TRUE(setBeginningDay(o) && setObjNotePtr(o, "bridge at pin 3"));
    (**o).ngCode = 7;
    (**o).inspected = 0;
    const std::vector<std::uint8_t> payload = payloadOf(o);
    UInt32 flagsInside = 0;
    EXPECT_EQ(runOn(o,
                    [&](SolderBridgeSetting& e) {
                        setSpin(e, "lessSensitive", 50);
                        press(e, color::kSolderBridgeTest);
                        flagsInside = (**o).flags;
                        e.colourTable()->selectRow(0);
                        press(e, color::kSolderBridgeRemoveColours);
                        press(e, color::kSolderBridgeCancel);
                    }),
              2);
    EXPECT_EQ(tests_, (std::vector<short>{1002, 1002}));
    EXPECT_NE(flagsInside & kObjFlagNG, 0u) << "no picture: the test judged the object NG";
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**o).ngCode, 7);
    EXPECT_EQ((**o).inspected, 0);
    EXPECT_EQ(obj::get<SInt8>(o, color::kSBLessSensitive), 16);
    EXPECT_EQ(payloadOf(o), payload);
    ASSERT_NE(getObjNotePtr(o), nullptr) << "Cancel kept the object's note";
    EXPECT_STREQ(getObjNotePtr(o), "bridge at pin 3");
}

// The bytes of an object that teaching decides: the record with its handle ids blanked (a restore
// renews them), then its colour list's attachment with the link to the next one blanked.
std::vector<std::uint8_t> taughtBytes(OBJ** o) {
    constexpr std::size_t kHandleFields[] = {
        kObjNext,     kObjUndoPartner, kObjMaskRgn,    kObjDataHandle,  kObjErrPic,
        kObjPoly,     kObjBlockMarker, kObjPastResult, kObjSavedErrPic, kObjUniversal,
        kObjPointMem, kObjPrev,        kObjCacheWorlds};
    const auto* r = reinterpret_cast<const std::uint8_t*>(*o);
    std::vector<std::uint8_t> out(r, r + GetHandleSize(reinterpret_cast<Handle>(o)));
    for (std::size_t at : kHandleFields) std::memset(out.data() + at, 0, 4);
    for (std::size_t at = kObjPicSlots; at + 4 <= out.size(); at += 4) std::memset(out.data() + at, 0, 4);
    std::vector<std::uint8_t> list = payloadOf(o);
    if (list.size() >= 32) std::memset(list.data() + 28, 0, 4);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

// A new solder-bridge object taught without the window holds the bytes the editor gives it: two
// colours picked on the picture of two tinned pads with a solder bridge between them, each by a
// press and a drag on the live view, and OK; or the same presses and releases handed to the
// teaching steps.
TEST_F(SolderBridgeSettingTest, TeachingWithoutTheWindowStoresTheEditorsBytes) {
    LightingWorldsKeep keep;
    ScopedValue doal(gHasDOAL, 0);
    ScopedValue doal2(gHasDOAL2, 0);
    ScopedValue live(::tvRect, Rect{0, 0, 480, 640});
    hooks::Hooks<camera::ZAxisPanelHooks>::Scoped zScope;
    camera::zAxisPanelHooks().PtInMainWin = [](Point) { return true; };
    const Rect frameBounds{0, 0, 960, 1280}, boardBounds{0, 0, 480, 640};
    // The worlds go on every way out; the live view has its own back when the keeper ends.
    struct Worlds {
        GWorldPtr frame = nullptr, board = nullptr;
        ~Worlds() {
            for (GWorldPtr w : {frame, board})
                if (w) DisposeGWorld(w);
        }
    } worlds;
    ASSERT_EQ(NewGWorld(&worlds.frame, 32, &frameBounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&worlds.board, 32, &boardBounds, nullptr, nullptr, 0), noErr);
    GWorldPtr frame = worlds.frame, board = worlds.board;
    gVDWorld = frame;
    gWorld = board;
    // Green solder mask, two tinned pads and a grey bridge of solder between them, drawn in
    // the camera frame (twice the board view's scale) with a little grain.
    PixMapHandle pm = GetGWorldPixMap(frame);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x) {
            const bool pad = y >= 100 && y < 160 && ((x >= 100 && x < 160) || (x >= 200 && x < 260));
            const bool bridge = y >= 120 && y < 140 && x >= 160 && x < 200;
            const int grain = (x * 7 + y * 13) % 9 - 4;
            const int rgb[3] = {pad      ? 205
                                : bridge ? 170
                                         : 40,
                                pad      ? 200
                                : bridge ? 172
                                         : 95,
                                pad      ? 190
                                : bridge ? 168
                                         : 55};
            std::uint8_t* p = base + std::ptrdiff_t(y) * GetPixRowBytes(pm) + 4 * x;
            p[0] = 255;
            for (int k = 0; k < 3; ++k) p[1 + k] = std::uint8_t(std::clamp(rgb[k] + grain, 0, 255));
        }
    OBJ** o = newObj();
    initSolderBridgeObj(o);
    (**o).rect = Rect{40, 40, 90, 140};
    ObjectBackup drawn(o);
    ASSERT_TRUE(drawn.ok());
    const params::SolderBridgePick picks[] = {{{65, 60}, {65, 72}}, {{65, 90}, {68, 94}}};

    runOn(o, [&](SolderBridgeSetting& e) {
        for (const params::SolderBridgePick& pick : picks) {
            ScriptedInput script;
            script.at(2, [&](input::InputFeed& f) { f.buttonPressed(pick.click); });
            script.at(4, [&](input::InputFeed& f) { f.mouseMoved(pick.release); });
            script.at(6, [&](input::InputFeed& f) { f.buttonReleased(pick.release); });
            press(e, color::kSolderBridgeAddColour);
        }
        press(e, color::kSolderBridgeOK);
    });
    const std::vector<std::uint8_t> byEditor = taughtBytes(o);
    const auto list = SolderBridge_paramFromObj(o, kSolderBridgeTypeUniversal);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u) << "both picks took a colour";
    EXPECT_GT((*list)[0].red, 150) << "the first pick is on a pad";

    ASSERT_TRUE(drawn.restore());
    ASSERT_TRUE(payloadOf(o).empty());
    params::teachSolderBridgeObj(o, picks);
    EXPECT_EQ(taughtBytes(o), byEditor);
}

// With 100 colours the 101st is refused with the alert and the list keeps its 100.
TEST_F(SolderBridgeSettingTest, TheHundredAndFirstColourIsRefused) {
    OBJ** o = bridge(0, 0);
    ASSERT_TRUE(SolderBridge_storeColourList(o, colourList(100)));
    std::size_t after = 0;
    runOn(o, [&](SolderBridgeSetting& e) {
        press(e, color::kSolderBridgeAddColour);
        after = e.colours() ? e.colours()->size() : 0;
        press(e, color::kSolderBridgeCancel);
    });
    EXPECT_EQ(after, 100u);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "Not permitted to add more than 100 colors");
}

// The lighting sheet's answer lands by context: 12 the reduction lighting, 11 the detection
// lighting (with the object's stamp number kept); another context or the same kind changes nothing.
TEST_F(SolderBridgeSettingTest, TheSheetsKindLandsInTheFieldOfItsContext) {
    OBJ** o = bridge(0, 5);
    auto post = [](std::int64_t kind, plist::Value context) {
        cocoa::NotificationCenter::defaultCenter().post(
            EndOfLightingSelectionNotification,
            plist::Value(
                plist::Dict{{"kindOfWorld", plist::Value(kind)}, {"contextInfo", std::move(context)}}));
    };
    std::int64_t shownReduce = -1, shownDetect = -1;
    runOn(o, [&](SolderBridgeSetting& e) {
        post(3, plist::Value(std::int64_t(12)));
        post(5, plist::Value(std::int64_t(11)));
        post(2, plist::Value(std::int64_t(13)));
        post(4, plist::Value(plist::Dict{{"LightingSelection_openEditor", plist::Value(std::int64_t(1))}}));
        shownReduce = *e.settings().at("kindOfWorld2").number();
        shownDetect = *e.settings().at("kindOfWorld").number();
        press(e, color::kSolderBridgeOK);
    });
    EXPECT_EQ(shownReduce, 3);
    EXPECT_EQ(shownDetect, 5);
    EXPECT_EQ(obj::get<UInt8>(o, color::kSBKindOfWorld2), 3);
    EXPECT_EQ(obj::get<UInt8>(o, color::kSBKindOfWorld), 5);
    EXPECT_EQ((**o).stampNo, 5);
}

// A stored list the editor cannot read (another version, or bytes that are no archive) opens as no
// list; OK keeps the stored bytes, since no new list was made.
TEST_F(SolderBridgeSettingTest, AnUnreadableStoredListSurvivesOK) {
    const std::vector<std::uint8_t> archive = keyed::archive(colourList(2));
    const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ',
                                               'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    struct Case {
        SInt32 version;
        const std::vector<std::uint8_t>* bytes;
        std::size_t alerts;
    } const cases[] = {{1, &archive, 1}, {0, &garbage, 0}};
    for (const Case& c : cases) {
        alerts_.clear();
        OBJ** o = bridge(0, 0);
        storeRaw(o, c.version, *c.bytes);
        const std::vector<std::uint8_t> before = payloadOf(o);
        bool hadList = true;
        EXPECT_EQ(runOn(o,
                        [&](SolderBridgeSetting& e) {
                            hadList = e.colours().has_value();
                            press(e, color::kSolderBridgeOK);
                        }),
                  1);
        EXPECT_FALSE(hadList) << c.version;
        EXPECT_EQ(payloadOf(o), before) << c.version;
        ASSERT_EQ(alerts_.size(), c.alerts);
        if (c.alerts) {
            EXPECT_EQ(alerts_[0], "this version is not readable.");
        }
    }
}

} // namespace
} // namespace q7n::test
