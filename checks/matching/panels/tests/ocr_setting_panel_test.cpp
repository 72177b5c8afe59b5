// The OCR setting editor offscreen, with the stand-in add-in running as the application starts
// it: opening on OCR objects of the board sides, driven through its controls and actions; the
// test read through the board view's test command (a double that judges the object as the check
// does), cancel and OK with its propagation to the objects of the same stamp, the filter sets of
// lot auto-preservation and the confidence text.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_client.h"
#include "checks/matching/ocr_param.h"
#include "checks/matching/ocr_teach.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "checks/matching/picture_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "review/tests/standin_addin.h"
#include "review/velkora_addin.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using namespace q7n;
using matching::OCRSetting;
namespace fs = std::filesystem;

// Preference places: bit 0 of 2086 switches OCR on, bit 5 of 2122 lot auto-preservation.
constexpr std::size_t kOspPrefOCR = 2086;
constexpr std::size_t kOspPrefLot = 2122;
constexpr UInt32 kOspLotBit = 0x20;

// The add-in, started once for the program as a process of its own, listed alone in a process
// table of the program's own so that an add-in another program runs at the same time (a demo run
// beside it) is not taken for it; its bundle in a resource folder of its own.
class OspAddinEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<test::TempRoot>();
        const fs::path resources = root_->path() / "resources";
        const fs::path bundle = resources / "VelkoraAddin.app" / "Contents" / "MacOS";
        fs::create_directories(bundle);
        fs::create_symlink(Q7N_ADDIN_PROGRAM, bundle / "VelkoraAddin");
        saved_ = res::folder();
        res::setFolder(resources);
        addin_.start(Q7N_ADDIN_PROGRAM, root_->path() / "proc");
    }
    void TearDown() override {
        addin_.stop();
        res::setFolder(saved_);
        root_.reset();
    }

private:
    std::unique_ptr<test::TempRoot> root_;
    test::StandInAddin addin_;
    fs::path saved_;
};

[[maybe_unused]] const ::testing::Environment* const kOspAddin =
    ::testing::AddGlobalTestEnvironment(new OspAddinEnvironment);

plist::Dict ospParam(OBJ** o) {
    std::optional<plist::Dict> d = paramFromObj(o);
    return d ? *d : plist::Dict{};
}

class OCRSettingPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        prefs::write<UInt32>(kOspPrefOCR, 1);
        auto& alerts = hooks::Hooks<ui::AlertHooks>::get();
        alerts.runModal = [this](const ui::AlertPanel& panel, ui::ModalSession&) {
            alerts_.push_back(panel.message);
            for (const auto& b : panel.buttons)
                if (b.code == answer_) return b.code;
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // An OCR object of a side with a dictionary.
    static OBJ** ocrObject(long side, SInt16 stampNo, const plist::Dict& param, Rect r = {10, 10, 25, 20}) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindOCR;
        (**o).stampNo = stampNo;
        (**o).rect = r;
        setParamToObj(o, &param);
        return o;
    }
    // Opens the editor on the object; act runs inside its modal run and ends it.
    // The driver ends with the opening, so that an editor that does not open leaves none behind.
    static short runOn(OBJ** obj, std::function<void(OCRSetting&)> act) {
        QObject owner;
        test::whenReady(&owner, [act = std::move(act)] {
            OCRSetting* e = OCRSetting::shared();
            if (!e || !e->isRunning() || !e->window()->isVisible()) return false;
            act(*e);
            return true;
        });
        return openOCRSetting(obj, 0);
    }
    static void press(OCRSetting& e, SInt32 tag) {
        auto* b = qobject_cast<QAbstractButton*>(e.searchTagID(e.window(), tag));
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }

    hooks::Hooks<inspection::BoardViewPort>::Scoped board_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks_;
    std::vector<std::string> alerts_;
    int answer_ = 1;
};

// Without OCR switched on the editor does not run: 2, and the object is as it was.
TEST_F(OCRSettingPanelTest, WithoutOCRTheEditorDoesNotOpen) {
    prefs::write<UInt32>(kOspPrefOCR, 0);
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(0)}, {"match_string", plist::Value("ABC")}});
    const plist::Dict before = ospParam(o);
    bool opened = false;
    EXPECT_EQ(runOn(o,
                    [&](OCRSetting& e) {
                        opened = true;
                        e.myAction(matching::kOCRSettingOK);
                    }),
              2);
    EXPECT_FALSE(opened);
    EXPECT_EQ(ospParam(o), before);
    EXPECT_EQ(OCRSetting::shared(), nullptr);
}

// The test read stores the edited dictionary in the object and judges it through the board view's
// test command; the read is shown (red for a failed match) and Cancel puts back the object as it
// was at opening: its dictionary without the read, its verdict.
TEST_F(OCRSettingPanelTest, CancelAfterATestReadRestoresTheObject) {
    const plist::Dict param = {{"ocr_proc", plist::Value(0)},
                               {"match_string", plist::Value("ABC")},
                               {"binary_level", plist::Value(10)}};
    OBJ** o = ocrObject(0, 0, param);
    (**o).ngCode = 0;
    std::vector<short> commands;
    std::int64_t levelSeen = -1;
    inspection::boardViewPort().extenButton = [&](OBJ** obj, short command) {
        commands.push_back(command);
        // The check's part: it reads the stored dictionary and leaves the read in it.
        plist::Dict d = ospParam(obj);
        levelSeen = matching::ocrInt(d, "binary_level", -1);
        plist::Dict read = {{"ocr_text", plist::Value("XBC")}};
        d["result_string"] = plist::Value(plist::Array{plist::Value(read)});
        setParamToObj(obj, &d);
        (**obj).ngCode = ::kOCRNGMatch;
        (**obj).flags |= kObjFlagNG;
    };
    QString shown, style;
    const short r = runOn(o, [&](OCRSetting& e) {
        e.setSettingValue("binary_level", plist::Value(40));
        press(e, matching::kOCRSettingTest);
        auto* label = qobject_cast<QLabel*>(e.searchTagID(e.window(), matching::kOCRSettingResult));
        shown = label->text();
        style = label->styleSheet();
        EXPECT_FALSE(e.isFilterPreview()) << "the read turns the preview off";
        press(e, matching::kOCRSettingCancel);
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(commands, std::vector<short>{1002});
    EXPECT_EQ(levelSeen, 40) << "the read judged the edited values";
    EXPECT_EQ(shown, QStringLiteral("XBC"));
    EXPECT_TRUE(style.contains(QLatin1String("red")));
    EXPECT_EQ(ospParam(o), param) << "the dictionary of before the opening";
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
}

// An object turned one quarter shows "ocr_direction" 3 as 0 and stores 3 again; the editor's own
// keys do not reach the object, and the direction is remembered for objects of its shape.
TEST_F(OCRSettingPanelTest, AQuarterTurnedObjectShowsItsDirectionTurnedAndStoresItBack) {
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(1)}, {"ocr_direction", plist::Value(3)}},
                        Rect{0, 0, 15, 10});
    (**o).rollFlag = 1;
    std::int64_t shownDirection = -1;
    int comboIndex = -1;
    const short r = runOn(o, [&](OCRSetting& e) {
        shownDirection = matching::ocrInt(*e.settingController().selection(), "ocr_direction", -1);
        comboIndex = qobject_cast<QComboBox*>(e.searchTagID(e.window(), matching::kOCRSettingDirection))
                         ->currentIndex();
        press(e, matching::kOCRSettingOK);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(shownDirection, 0);
    EXPECT_EQ(comboIndex, 0);
    const plist::Dict stored = ospParam(o);
    EXPECT_EQ(matching::ocrInt(stored, "ocr_direction", -1), 3);
    for (const char* key : {"viewIndex", "kindOfWorld", "fwGainIcon", "result", "isNewObj"})
        EXPECT_EQ(stored.count(key), 0u) << key;
    EXPECT_EQ(matching::ocrRemembered().verticalDirection, 3) << "15 high, 10 wide: a vertical object";
    EXPECT_EQ(matching::ocrRemembered().process, 1);
}

// OK on an object of stamp 5 copies its dictionary into the stamp and into every other object and
// pack child of stamp 5 on both board sides, clearing their verdicts there; other stamps keep
// theirs.
TEST_F(OCRSettingPanelTest, OKOnStampFiveReachesEveryObjectAndPackChildOfStampFive) {
    const plist::Dict old = {{"ocr_proc", plist::Value(0)}, {"match_string", plist::Value("OLD")}};
    OBJ** stamp = ocrObject(2, 5, old);
    OBJ** edited = ocrObject(0, 5, old);
    OBJ** sideA = ocrObject(0, 5, old);
    OBJ** sideB = ocrObject(1, 5, old);
    OBJ** otherStamp = ocrObject(1, 6, old);
    OBJ** pack = nullptr;
    {
        SideScope scope(0);
        pack = newObj();
        (**pack).kind = kKindPACK;
    }
    OBJ** child = newDefaultObj(long(kObjBaseSize));
    (**child).kind = kKindOCR;
    (**child).stampNo = 5;
    setParamToObj(child, &old);
    {
        Handle h = NewHandleClear(pack::recordSize(1));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = SymbolObjTypeUniversal;
        addUniversalHandleTypes(pack, u);
        SymbolObjUni** rec = pack::record(pack);
        ASSERT_NE(rec, nullptr);
        pack::setCount(rec, 1);
        pack::setStampNumber(rec, 0, 5);
        pack::setInstance(rec, 0, child);
    }
    for (OBJ** x : {sideA, sideB, otherStamp, child}) {
        (**x).flags |= kObjFlagNG;
        (**x).ngCode = ::kOCRNGMatch;
        (**x).inspected = 1;
    }
    const short changes = upeddata;
    const short r = runOn(edited, [&](OCRSetting& e) {
        qobject_cast<QLineEdit*>(e.searchTagID(e.window(), matching::kOCRSettingMatchField))->setText("R47");
        press(e, matching::kOCRSettingOK);
    });
    EXPECT_EQ(r, 1);
    for (OBJ** x : {edited, stamp, sideA, sideB, child})
        EXPECT_EQ(matching::ocrString(ospParam(x), "match_string"), "R47");
    for (OBJ** x : {sideA, sideB, child}) {
        EXPECT_EQ((**x).flags & kObjFlagNG, 0u);
        EXPECT_EQ((**x).ngCode, 0);
        EXPECT_EQ((**x).inspected, 0);
        EXPECT_EQ((**x).changeBits, 0);
    }
    EXPECT_EQ((**edited).changeBits, 0);
    EXPECT_EQ(matching::ocrString(ospParam(otherStamp), "match_string"), "OLD");
    EXPECT_EQ((**otherStamp).ngCode, ::kOCRNGMatch);
    EXPECT_EQ(upeddata, short(changes + 1));
}

// The bytes of an object that teaching decides: the record with its handle ids blanked (a restore
// renews them) and its OCR attachment with the link to the next attachment blanked.
std::vector<UInt8> ospTaughtBytes(OBJ** o) {
    constexpr std::size_t kHandleFields[] = {
        kObjNext,     kObjUndoPartner, kObjMaskRgn,    kObjDataHandle,  kObjErrPic,
        kObjPoly,     kObjBlockMarker, kObjPastResult, kObjSavedErrPic, kObjUniversal,
        kObjPointMem, kObjPrev,        kObjCacheWorlds};
    const auto bytesOf = [](Handle h) {
        const auto* p = reinterpret_cast<const UInt8*>(*h);
        return std::vector<UInt8>(p, p + GetHandleSize(h));
    };
    std::vector<UInt8> out = bytesOf(reinterpret_cast<Handle>(o));
    for (std::size_t at : kHandleFields) std::memset(out.data() + at, 0, 4);
    for (std::size_t at = kObjPicSlots; at + 4 <= out.size(); at += 4) std::memset(out.data() + at, 0, 4);
    if (UniObj** u = getUniversalHandle(o, 16)) {
        std::vector<UInt8> attachment = bytesOf(reinterpret_cast<Handle>(u));
        std::memset(attachment.data() + 28, 0, 4);
        out.insert(out.end(), attachment.begin(), attachment.end());
    }
    return out;
}

// A new OCR object taught without the window holds the bytes the editor gives it: opened, the
// expected marking typed, OK; or the same text handed to the teaching steps. A turned, tall object
// under lot auto-preservation gets its direction and first filter set the same way.
TEST_F(OCRSettingPanelTest, TeachingWithoutTheWindowStoresTheEditorsBytes) {
    struct Case {
        const char* name;
        Rect rect;
        SInt16 rollFlag;
        bool lot;
        const char* typed;
    };
    const Case cases[] = {{"wide", {10, 10, 25, 60}, 0, false, "R12"},
                          {"tall, turned, lot", {10, 10, 70, 25}, 1, true, "C7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs::write<UInt32>(kOspPrefLot, c.lot ? kOspLotBit : 0);
        SideScope scope(0);
        OBJ** o = newObj();
        initOCRObj(o);
        (**o).rect = c.rect;
        (**o).rollFlag = c.rollFlag;
        (**o).worldNo = 2;
        ObjectBackup drawn(o);
        ASSERT_TRUE(drawn.ok());

        const short r = runOn(o, [&](OCRSetting& e) {
            qobject_cast<QLineEdit*>(e.searchTagID(e.window(), matching::kOCRSettingMatchField))
                ->setText(c.typed);
            press(e, matching::kOCRSettingOK);
        });
        ASSERT_EQ(r, 1);
        const std::vector<UInt8> byEditor = ospTaughtBytes(o);

        ASSERT_TRUE(drawn.restore());
        ASSERT_EQ(getUniversalHandle(o, 16), nullptr);
        EXPECT_TRUE(matching::teachOCRObj(o, c.typed));
        EXPECT_EQ(ospTaughtBytes(o), byEditor);
        EXPECT_EQ(matching::ocrString(ospParam(o), "match_string"), c.typed);
        EXPECT_EQ(ospParam(o).count("filterArray"), c.lot ? 1u : 0u);
    }
    prefs::write<UInt32>(kOspPrefLot, 0);
}

// With lot auto-preservation, filter sets of "kindOfWorld" 103 then 2: the editor opens on gain
// set 3 and the object is stored with lighting kind 2 and no gain set; the first set's filter
// values become the dictionary's.
TEST_F(OCRSettingPanelTest, FilterSetsOf103Then2StoreLightingKindTwoWithoutGainSet) {
    prefs::write<UInt32>(kOspPrefLot, kOspLotBit);
    const plist::Dict first = {{"filterName", plist::Value("setting 1")},
                               {"kindOfWorld", plist::Value(103)},
                               {"binary_level", plist::Value(30)}};
    const plist::Dict second = {{"filterName", plist::Value("setting 2")}, {"kindOfWorld", plist::Value(2)}};
    OBJ** o =
        ocrObject(0, 0,
                  {{"ocr_proc", plist::Value(1)},
                   {"filterArray", plist::Value(plist::Array{plist::Value(first), plist::Value(second)})}});
    SInt16 gainAtOpening = -1;
    int selected = -1;
    const short r = runOn(o, [&](OCRSetting& e) {
        gainAtOpening = (**o).gainSet;
        selected = e.selectedFilterIndex();
        press(e, matching::kOCRSettingOK);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(gainAtOpening, 3);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ((**o).worldNo, 2);
    EXPECT_EQ((**o).gainSet, 0);
    EXPECT_EQ(matching::ocrInt(ospParam(o), "binary_level", -1), 30);
}

// OK in the match process with no expected text keeps the window open with the alert; typed text
// then lets it close and is stored.
TEST_F(OCRSettingPanelTest, OKInTheMatchProcessWithoutTextKeepsTheWindowOpen) {
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(0)}});
    bool stillRunning = false;
    const short r = runOn(o, [&](OCRSetting& e) {
        press(e, matching::kOCRSettingOK);
        stillRunning = e.isRunning() && e.window()->isVisible();
        qobject_cast<QLineEdit*>(e.searchTagID(e.window(), matching::kOCRSettingMatchField))->setText("12AB");
        // A value changed meanwhile shows the values again without losing the text being typed.
        e.setSettingValue("image_erode", plist::Value(true));
        press(e, matching::kOCRSettingOK);
    });
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(alerts_, std::vector<std::string>{"Please input correct letter"});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(matching::ocrString(ospParam(o), "match_string"), "12AB");
    EXPECT_TRUE(matching::ocrBool(ospParam(o), "image_erode", false));
}

// The confidence text: the characters numbered from 1 in each result entry, each with its best
// candidate and its confidence in percent, lines joined inside an entry only.
TEST_F(OCRSettingPanelTest, TheConfidenceTextNumbersTheCharactersOfEachEntry) {
    auto candidate = [](const char* c, double confidence) {
        return plist::Value(plist::Array{
            plist::Value(plist::Dict{{"class", plist::Value(c)}, {"confidence", plist::Value(confidence)}}),
            plist::Value(plist::Dict{{"class", plist::Value("?")}, {"confidence", plist::Value(0.01)}})});
    };
    const plist::Array results = {
        plist::Value(plist::Dict{
            {"ocr_text", plist::Value("AB")},
            {"ocr_confidences", plist::Value(plist::Array{candidate("A", 0.995), candidate("B", 0.971)})}}),
        plist::Value(plist::Dict{{"ocr_text", plist::Value("7")},
                                 {"ocr_confidences", plist::Value(plist::Array{candidate("7", 0.5)})}})};
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(1)}});
    std::string text;
    runOn(o, [&](OCRSetting& e) {
        e.showDebugLog(results);
        text = matching::ocrString(*e.settingController().selection(), "toolTips_confidence");
        press(e, matching::kOCRSettingCancel);
    });
    EXPECT_EQ(text, "[1] A (99.5%)\r\n[2] B (97.1%)[1] 7 (50.0%)");
}

// The configuration sheet: Cancel puts the three values back from their backups, OK keeps the
// edited ones; no backup is left in the dictionary.
TEST_F(OCRSettingPanelTest, TheConfigurationSheetCancelsBackToItsBackups) {
    for (SInt32 end : {matching::kOCRConfigCancel, matching::kOCRConfigOK}) {
        OBJ** o = ocrObject(0, 0,
                            {{"ocr_proc", plist::Value(1)},
                             {"sendToLAN", plist::Value(true)},
                             {"black_level", plist::Value(0.0)},
                             {"stretch_width_level", plist::Value(1.0)}});
        plist::Dict after;
        runOn(o, [&](OCRSetting& e) {
            e.myAction(matching::kOCRSettingConfig);
            e.setSettingValue("sendToLAN", plist::Value(false));
            e.setSettingValue("black_level", plist::Value(0.5));
            e.configAction(end);
            after = *e.settingController().selection();
            press(e, matching::kOCRSettingCancel);
        });
        const bool ok = end == matching::kOCRConfigOK;
        EXPECT_EQ(matching::ocrBool(after, "sendToLAN", true), !ok);
        EXPECT_DOUBLE_EQ(matching::ocrReal(after, "black_level", -1), ok ? 0.5 : 0.0);
        EXPECT_EQ(after.count("backup_sendToLAN") + after.count("backup_black_level") +
                      after.count("backup_stretch_width_level"),
                  0u);
    }
}

// Caps Lock in the editor window refreshes the preview into the main view's layer 2 while the
// preview is on (a filter value changed turns it on; a test read turns it off).
TEST_F(OCRSettingPanelTest, CapsLockRefreshesThePreviewWhileItIsOn) {
    hooks::Hooks<qd::MainWindowHooks>::Scoped restore;
    int layerAsks = 0;
    int anchor = 0;
    q7n::test::ScopedValue<std::vector<qd::MainWindowView>> views{
        qd::gMainWindowViews, {{2, reinterpret_cast<MainMyView*>(&anchor)}}};
    hooks::Hooks<qd::MainWindowHooks>::get().viewImage = [&](MainMyView*) -> CGImageRef {
        ++layerAsks;
        return nullptr;
    };
    inspection::boardViewPort().extenButton = [](OBJ**, short) {};
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(1)}});
    std::vector<int> asks;
    runOn(o, [&](OCRSetting& e) {
        QTest::keyClick(e.window(), Qt::Key_CapsLock);
        asks.push_back(layerAsks); // preview off: nothing drawn
        e.setSettingValue("binary_level", plist::Value(20));
        asks.push_back(layerAsks);
        QTest::keyClick(e.window(), Qt::Key_CapsLock);
        asks.push_back(layerAsks);
        press(e, matching::kOCRSettingTest);
        QTest::keyClick(e.window(), Qt::Key_CapsLock);
        asks.push_back(layerAsks);
        press(e, matching::kOCRSettingCancel);
    });
    EXPECT_EQ(asks, (std::vector<int>{0, 1, 2, 2}));
}

// The camera and lighting set window (tag 7): a chosen set becomes the object's gain set with
// lighting kind 0, a new picture is taken with the stamp number cleared, and the dictionary's
// "kindOfWorld" names the set; a cancelled window changes nothing. Cancel of the editor puts the
// object's own set back.
TEST_F(OCRSettingPanelTest, TheCameraSetWindowGivesTheObjectItsGainSet) {
    hooks::Hooks<matching::BarCodeGrayPanelHooks>::Scoped calib;
    hooks::Hooks<matching::OCRSettingPanelHooks>::Scoped panels;
    hooks::Hooks<matching::PicturePort>::Scoped pictures;
    for (int chosen : {4, -1}) {
        OBJ** o = ocrObject(0, 7, {{"ocr_proc", plist::Value(1)}});
        (**o).worldNo = 2;
        std::vector<int> asked;
        SInt16 stampDuringPicture = -1;
        matching::barCodeGrayPanelHooks().Open_TempCalibVuzo = [&](QWidget*, int set, short dialog) {
            asked = {set, dialog};
            return chosen;
        };
        matching::picturePort().TakeNewPicture = [&](OBJ** obj) {
            stampDuringPicture = (**obj).stampNo;
            return true;
        };
        std::int64_t kindOfWorld = -1;
        SInt16 gain = -1;
        UInt8 lighting = 9;
        runOn(o, [&](OCRSetting& e) {
            press(e, matching::kOCRSettingCameraSet);
            kindOfWorld = matching::ocrInt(*e.settingController().selection(), "kindOfWorld", -1);
            gain = (**o).gainSet;
            lighting = (**o).worldNo;
            press(e, matching::kOCRSettingCancel);
        });
        EXPECT_EQ(asked, (std::vector<int>{0, 197}));
        EXPECT_EQ(gain, chosen == -1 ? 0 : chosen) << chosen;
        EXPECT_EQ(lighting, chosen == -1 ? 2 : 0) << chosen;
        EXPECT_EQ(kindOfWorld, chosen == -1 ? 2 : 104) << chosen;
        EXPECT_EQ(stampDuringPicture, chosen == -1 ? -1 : 0) << "the picture is taken as of no stamp";
        EXPECT_EQ((**o).stampNo, 7);
        EXPECT_EQ((**o).gainSet, 0) << "cancelled editor: the object's own set";
        EXPECT_EQ((**o).worldNo, 2);
    }
}

// The advanced format sheet's end: the rows' formats make "format_string", "advancedFormat" stays
// only with letters; no rows turn the advanced settings off. Turning them off by hand with letters
// set asks first: OK removes the rows, Cancel turns the setting back on.
TEST_F(OCRSettingPanelTest, TheAdvancedFormatEndsAndItsSwitchingOff) {
    auto row = [](const char* format, const char* letters) {
        return plist::Value(
            plist::Dict{{"format", plist::Value(format)}, {"letters", plist::Value(letters)}});
    };
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(1)}, {"is_advanced_settings", plist::Value(true)}});
    plist::Dict plain, lettered, none, offOK, offCancel;
    runOn(o, [&](OCRSetting& e) {
        plist::Dict& d = *e.settingController().selection();
        e.advancedFormatEnded(1, {row("$", ""), row("?", "")});
        plain = d;
        e.advancedFormatEnded(0, {});
        e.advancedFormatEnded(1, {row("$", "12"), row("@", "")});
        lettered = d;
        answer_ = 1;
        e.setSettingValue("is_advanced_settings", plist::Value(false));
        offOK = d;
        e.advancedFormatEnded(1, {row("$", "12")});
        e.setSettingValue("is_advanced_settings", plist::Value(true));
        answer_ = 0;
        e.setSettingValue("is_advanced_settings", plist::Value(false));
        offCancel = *e.settingController().selection();
        e.advancedFormatEnded(1, {});
        none = *e.settingController().selection();
        press(e, matching::kOCRSettingCancel);
    });
    EXPECT_EQ(matching::ocrString(plain, "format_string"), "$?");
    EXPECT_EQ(plain.count("advancedFormat"), 0u);
    EXPECT_EQ(matching::ocrString(lettered, "format_string"), "$@");
    ASSERT_EQ(lettered.count("advancedFormat"), 1u);
    EXPECT_EQ(lettered.at("advancedFormat").array()->size(), 2u);
    EXPECT_EQ(offOK.count("advancedFormat"), 0u);
    EXPECT_FALSE(matching::ocrBool(offOK, "is_advanced_settings", true));
    EXPECT_EQ(offCancel.count("advancedFormat"), 1u);
    EXPECT_TRUE(matching::ocrBool(offCancel, "is_advanced_settings", false));
    EXPECT_EQ(alerts_.size(), 2u);
    EXPECT_FALSE(matching::ocrBool(none, "is_advanced_settings", true));
    EXPECT_EQ(none.count("format_string") + none.count("advancedFormat"), 0u);
}

// The filter list's end with lot auto-preservation: the sets replace the menu's, each completed
// ("setting 1", level 0, the object's lighting); an empty list leaves one new set. Choosing a set
// in the menu takes its lighting into the object.
TEST_F(OCRSettingPanelTest, TheFilterListEndsAndTheMenuChoosesASet) {
    prefs::write<UInt32>(kOspPrefLot, kOspLotBit);
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(1)}});
    (**o).worldNo = 1;
    std::vector<QString> items;
    plist::Array sets, single;
    UInt8 lighting = 9;
    SInt16 gain = -1;
    runOn(o, [&](OCRSetting& e) {
        e.filterListEnded(1, {plist::Value(plist::Dict{{"filterName", plist::Value("A")}}),
                              plist::Value(plist::Dict{{"filterName", plist::Value("B")},
                                                       {"kindOfWorld", plist::Value(105)}})});
        sets = e.filterController().content;
        auto* menu = qobject_cast<QComboBox*>(e.searchTagID(e.window(), matching::kOCRSettingFilterMenu));
        for (int i = 0; i < menu->count(); ++i) items.push_back(menu->itemText(i));
        menu->setCurrentIndex(1);
        e.myAction(matching::kOCRSettingFilterMenu);
        lighting = (**o).worldNo;
        gain = (**o).gainSet;
        e.filterListEnded(1, {});
        single = e.filterController().content;
        press(e, matching::kOCRSettingCancel);
    });
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(matching::ocrInt(*sets[0].dict(), "kindOfWorld", -1), 1);
    EXPECT_EQ(matching::ocrInt(*sets[0].dict(), "binary_level", -1), 0);
    EXPECT_EQ(matching::ocrInt(*sets[1].dict(), "kindOfWorld", -1), 105);
    EXPECT_EQ(items, (std::vector<QString>{"A", "B", "", "Edit"}));
    EXPECT_EQ(lighting, 0);
    EXPECT_EQ(gain, 5);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(matching::ocrString(*single[0].dict(), "filterName"), "setting 1");
}

// The preview draws the object's area of its lighting image, through the grey-filter flags being
// edited, into the main view's layer 2 at the object's place: black left and white right as on
// the board, swapped with "color_negative"; nothing outside the object.
TEST_F(OCRSettingPanelTest, ThePreviewDrawsTheFilteredAreaIntoLayerTwo) {
    hooks::Hooks<qd::MainWindowHooks>::Scoped restore;
    const Rect board{0, 0, 120, 160};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &board, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < 120; ++v)
        for (int h = 0; h < 160; ++h) {
            auto* p = reinterpret_cast<std::uint8_t*>((*pm)->baseAddr) + std::ptrdiff_t(v) * (*pm)->rowBytes +
                      4 * h;
            const std::uint8_t c = h < 60 ? 0 : 255;
            p[0] = 255;
            p[1] = p[2] = p[3] = c;
        }
    GWorldPtr savedWorld = gWorld, savedLive = gVDWorld;
    gWorld = world;
    gVDWorld = nullptr;
    CGImageRef layer = cg::createImage(160, 120, 160 * 4);
    int anchor = 0;
    auto& main = hooks::Hooks<qd::MainWindowHooks>::get();
    q7n::test::ScopedValue<std::vector<qd::MainWindowView>> views{
        qd::gMainWindowViews, {{2, reinterpret_cast<MainMyView*>(&anchor)}}};
    main.viewImage = [&](MainMyView*) { return layer; };
    auto grey = [&](int h, int v) {
        std::vector<std::uint8_t> row(160 * 4);
        cg::readPremultipliedRow(layer, std::size_t(v), row.data());
        return int(row[std::size_t(4 * h + 1)]);
    };
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(1)}}, Rect{40, 40, 60, 80});
    std::vector<int> seen;
    runOn(o, [&](OCRSetting& e) {
        e.setSettingValue("image_erode", plist::Value(false)); // a filter value: the preview turns on
        seen.insert(seen.end(), {grey(45, 50), grey(75, 50), grey(100, 50), grey(45, 20)});
        e.setSettingValue("color_negative", plist::Value(true));
        seen.insert(seen.end(), {grey(45, 50), grey(75, 50)});
        press(e, matching::kOCRSettingCancel);
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 255, 0, 0, 255, 0}));
    gWorld = savedWorld;
    gVDWorld = savedLive;
    DisposeGWorld(world);
    CGImageRelease(layer);
}

// An attachment of another version is refused with the alert: the editor runs without a
// dictionary, OK cannot store, and the object keeps its attachment.
TEST_F(OCRSettingPanelTest, AnAttachmentOfAnotherVersionIsNotEdited) {
    OBJ** o = ocrObject(0, 0, {{"ocr_proc", plist::Value(1)}});
    UniObj** u = getUniversalHandle(o, 16);
    ASSERT_NE(u, nullptr);
    (**u).version = 1;
    bool noDictionary = false;
    const short r = runOn(o, [&](OCRSetting& e) {
        noDictionary = e.settingController().selection() == nullptr;
        press(e, matching::kOCRSettingOK);
        press(e, matching::kOCRSettingCancel);
    });
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(noDictionary);
    EXPECT_EQ(alerts_,
              (std::vector<std::string>{"this version is not readable.", "Please input correct letter"}));
    ASSERT_EQ(getUniversalHandle(o, 16) != nullptr, true);
    EXPECT_EQ((**getUniversalHandle(o, 16)).version, 1);
}

} // namespace
