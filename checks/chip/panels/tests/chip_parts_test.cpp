// The chip editor window over a chip field of the simulated machine: the opening's learn, the test
// command, the apply on OK to the stamp's other objects, Cancel's restore with the golden stamp
// deleted again, and the body-colour deletion. The window is driven through its tagged controls
// from inside its modal loop; the object panel's test command (1002) runs the run's per-object
// judgement, its picture command (3) takes the object's picture from the field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "checks/chip/chip_hooks.h"
#include "checks/chip/panels/chip_panels_registration.h"
#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "editor/boardview/draw_hooks.h"
#include "files/stamp_identity.h"
#include "inspection/run/tests/chip/chip_board_scene.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test::chipboard {
namespace {

using chip::ChipParts;

// Handle fields of the object record: ids that a copy renews, so a restore is compared by what
// they hold.
constexpr std::size_t kHandleFields[] = {kObjNext,        kObjUndoPartner, kObjMaskRgn,     kObjDataHandle,
                                         kObjErrPic,      kObjPoly,        kObjBlockMarker, kObjPastResult,
                                         kObjSavedErrPic, kObjUniversal,   kObjPointMem,    kObjPrev,
                                         kObjCacheWorlds};

std::vector<UInt8> handleBytes(Handle h) {
    if (!h || !*h) return {};
    const auto* p = reinterpret_cast<const UInt8*>(*h);
    return {p, p + GetHandleSize(h)};
}

// What Cancel must give back: the record's bytes (handle ids blanked), each picture's bytes, the
// chip attachments' bytes (the link to the next attachment blanked).
struct ObjectImage {
    std::vector<UInt8> record;
    std::vector<std::vector<UInt8>> pictures;
    std::map<long, std::vector<UInt8>> attachments;
    bool operator==(const ObjectImage&) const = default;
};
ObjectImage imageOf(OBJ** o) {
    ObjectImage out;
    out.record = handleBytes(reinterpret_cast<Handle>(o));
    for (std::size_t at : kHandleFields) std::memset(out.record.data() + at, 0, 4);
    for (std::size_t at = kObjPicSlots; at + 4 <= out.record.size(); at += 4)
        std::memset(out.record.data() + at, 0, 4);
    for (short i = 0; i < (**o).picNum; ++i)
        out.pictures.push_back(handleBytes(reinterpret_cast<Handle>(GetCurrentPicture(o, i))));
    for (long type : {long(kChipDataTypeUniversal), long(k3DChipTypeUniversal)}) {
        std::vector<UInt8> bytes = handleBytes(reinterpret_cast<Handle>(getUniversalHandle(o, type)));
        if (bytes.size() >= 32) std::memset(bytes.data() + 28, 0, 4);
        out.attachments[type] = bytes;
    }
    return out;
}

UInt32 modifyDayOf(OBJ** o) {
    Handle info = getObjInfoHandle(o);
    return info ? infoField<UInt32>(info, kInfoModifyDay) : 0;
}

// A place of the field with bare board only.
constexpr ChipPlace kBareBoard{{270, 460}, ChipFault::Missing};

class ChipEditorTest : public ChipBoardOnSimulator {
protected:
    void SetUp() override {
        ensureApplication();
        ChipBoardOnSimulator::SetUp();
        chip::registerChipPanels();
        inspection::boardViewPort().extenButton = [this](OBJ** o, short command) {
            commands.push_back(command);
            if (command == 1002) {
                testFlagSeen = chip::chipHooks().gFrom_chipPartsTest();
                (**o).inspected = 0;
                checkObjects(nullptr, gVDWorld, o);
            } else if (command == 3) {
                Rect r = (**o).rect;
                addPic(o, GWorld2PicHandle(gVDWorld, &r));
            }
        };
        savedUpeddata = upeddata;
    }
    void TearDown() override {
        upeddata = savedUpeddata;
        ChipBoardOnSimulator::TearDown();
    }

    // Opens the editor on the object, acts from inside its loop and ends it with the tag.
    int runEditor(OBJ** o, const std::function<void(ChipParts&)>& act, int endTag) {
        QObject owner;
        whenReady(&owner, [&] {
            ChipParts* e = ChipParts::getSharedController();
            if (!e || !gShowWindowOfChipParts || !e->mWindow || !e->mWindow->isVisible()) return false;
            act(*e);
            press(*e, endTag);
            return true;
        });
        return Open_ChipParts_Win(o);
    }
    static void press(ChipParts& e, int tag) {
        for (QAbstractButton* b : e.mWindow->findChildren<QAbstractButton*>())
            if (b->property("tag").toInt() == tag) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button with tag " << tag;
    }
    static bool layersEmpty(const ChipParts& e) {
        for (const chip::DrawImageView* layer : e.subviews)
            if (!layer || !layer->pathList.empty() || !layer->image().isNull()) return false;
        return true;
    }

    // Taught object i as the operator places one before its first opening of the editor: at the
    // place of the field just captured, with that field's picture and no record.
    OBJ** untaught(std::size_t i, const ChipPlace& at) {
        OBJ** o = objects[i];
        const Rect bounds = (**GetGWorldPixMap(gVDWorld)).bounds;
        Rect r = chipObjectRect(at);
        OffsetRect(&r, bounds.left, bounds.top);
        (**o).rect = r;
        disposeUniversalType(o, kChipDataTypeUniversal);
        while ((**o).picNum > 0) cutPicHandle(o, 0);
        EXPECT_TRUE(addPic(o, GWorld2PicHandle(gVDWorld, &r)));
        return o;
    }
    int testsRun() const { return int(std::count(commands.begin(), commands.end(), short(1002))); }

    hooks::Hooks<chip::ChipHooks>::Scoped chipScope;
    hooks::Hooks<boardview::DrawKindHooks>::Scoped drawScope;
    hooks::Hooks<chip::ChipPartsPorts>::Scoped portsScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    std::vector<short> commands;
    bool testFlagSeen = false;
    short savedUpeddata = 0;
};

// Opened on an object without a record, the editor reads "Making" on its update button and the
// learn at opening attaches the record; on bare board the result layer says there is no chip, the
// object is NG 115 and gets no record.
TEST_F(ChipEditorTest, OpeningLearnsARecordOrReportsNoChip) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    OBJ** o = untaught(0, kChipPlaces[0]);
    QString label;
    bool hadRecord = false, enabled = false, drawnAtOpening = false;
    EXPECT_EQ(runEditor(
                  o,
                  [&](ChipParts& e) {
                      label = e.mUpdateButton->text();
                      hadRecord = getUniversalHandle(o, kChipDataTypeUniversal) != nullptr;
                      enabled = e.mUpdateButton->isEnabled() && e.mInitializeButton->isEnabled();
                      // The board view draws the object at its rectangle of the opening.
                      (**o).rect.left += 3;
                      boardview::drawKinds().setChipPartsRect(o);
                      drawnAtOpening = (**o).rect.left == gChipPartsOriginalRect.left;
                  },
                  chip::kChipPartsOK),
              1);
    EXPECT_EQ(label, QStringLiteral("Making"));
    EXPECT_TRUE(hadRecord);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(drawnAtOpening);
    const Chip* rec = getChipPartsPtr(o);
    ASSERT_NE(rec, nullptr);
    EXPECT_GT(rec->parts[kChipLeftElectrode].size, 0);
    EXPECT_GT(rec->parts[kChipRightElectrode].size, 0);
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ(gShowWindowOfChipParts, false);
    EXPECT_TRUE(EmptyRect(&gChipPartsOriginalRect));

    OBJ** missing = untaught(1, kBareBoard);
    std::optional<QString> message;
    SInt16 ng = 0;
    bool flagged = false, recordMade = true, updateOn = true;
    runEditor(
        missing,
        [&](ChipParts& e) {
            message = e.subviews[1]->message;
            updateOn = e.mUpdateButton->isEnabled();
            ng = (**missing).ngCode;
            flagged = ((**missing).flags & kObjFlagNG) != 0;
            recordMade = getUniversalHandle(missing, kChipDataTypeUniversal) != nullptr;
        },
        chip::kChipPartsClose);
    EXPECT_EQ(message, QStringLiteral("There is no chip."));
    EXPECT_EQ(ng, kChipNGNoChip);
    EXPECT_TRUE(flagged);
    EXPECT_FALSE(recordMade);
    EXPECT_FALSE(updateOn) << "nothing to test without a record";
}

// The test command twice without a change: the second only clears the layers, the third tests
// again. A test that ends with 115 leaves the press counted. The check sees the editor's test flag
// only while the editor's test runs, and hands the editor its measured record.
TEST_F(ChipEditorTest, SecondTestWithoutChangeOnlyClears) {
    struct Case {
        const char* what;
        bool faultyBoard;
        std::size_t object;
        SInt16 ng;
        std::vector<int> counts; // testCount after each press
        bool measured;           // the editor's record holds measured electrodes after the test
    };
    const Case cases[] = {{"a good chip", false, 0, 0, {1, 2, 1}, true},
                          {"a missing chip", true, 4, kChipNGNoChip, {1, 2, 3}, false}};
    openCamera(goodPath);
    captureField(good);
    teachChips();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.faultyBoard) {
            openCamera(faultyPath);
            captureField(faulty);
        }
        OBJ** o = objects[c.object];
        commands.clear();
        testFlagSeen = false;
        std::vector<int> runs, counts;
        std::optional<QString> message;
        SInt16 ng = -1;
        bool emptyAfterSecond = false, measured = false;
        runEditor(
            o,
            [&](ChipParts& e) {
                std::memset(e.getChipParam(), 0, sizeof(Chip));
                for (int i = 0; i < 3; ++i) {
                    press(e, chip::kChipPartsTest);
                    runs.push_back(testsRun());
                    counts.push_back(e.testCount);
                    if (i == 0) {
                        message = e.subviews[1]->message;
                        ng = (**o).ngCode;
                        measured = e.getChipParam()->parts[kChipLeftElectrode].size > 0;
                    }
                    if (i == 1) emptyAfterSecond = layersEmpty(e);
                }
            },
            chip::kChipPartsClose);
        EXPECT_EQ(runs, (std::vector<int>{1, 1, 2}));
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(ng, c.ng);
        if (c.ng == kChipNGNoChip)
            EXPECT_EQ(message, QStringLiteral("There is no chip."));
        else
            EXPECT_FALSE(message.has_value());
        EXPECT_TRUE(emptyAfterSecond);
        EXPECT_EQ(measured, c.measured);
        EXPECT_TRUE(testFlagSeen);
        EXPECT_FALSE(chip::chipHooks().gFrom_chipPartsTest());
        EXPECT_EQ((**o).rect.left, taught[c.object].left) << "the test rectangle is not kept";
    }
}

// Re-learning (tag 96) replaces the record with a new learn and tests it; where no chip is found the
// old record stays as it was and the update button is off.
TEST_F(ChipEditorTest, RelearnReplacesTheRecordOrKeepsTheOldOne) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    const Chip old = *getChipPartsPtr(objects[3]);
    OBJ** bare = objects[3];
    (**bare).rect = chipObjectRect(kBareBoard);
    OffsetRect(&(**bare).rect, (**GetGWorldPixMap(gVDWorld)).bounds.left,
               (**GetGWorldPixMap(gVDWorld)).bounds.top);

    int copied = -1, runs = 0;
    bool golden = false;
    runEditor(
        objects[0],
        [&](ChipParts& e) {
            press(e, chip::kChipPartsRelearn);
            copied = e.contentsCopy;
            golden = e.goldenStampEnabled;
            runs = testsRun();
        },
        chip::kChipPartsClose);
    EXPECT_EQ(copied, 1);
    EXPECT_TRUE(golden);
    EXPECT_EQ(runs, 1) << "the re-learn tests at once";

    bool keptOld = false, updateOn = true;
    std::optional<QString> message;
    runEditor(
        bare,
        [&](ChipParts& e) {
            press(e, chip::kChipPartsRelearn);
            const Chip* rec = getChipPartsPtr(bare);
            keptOld = rec && std::memcmp(rec, &old, sizeof old) == 0;
            updateOn = e.mUpdateButton->isEnabled();
            copied = e.contentsCopy;
            message = e.subviews[1]->message;
        },
        chip::kChipPartsClose);
    EXPECT_TRUE(keptOld);
    EXPECT_FALSE(updateOn);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(message, QStringLiteral("There is no chip."));
}

// A new object taught without the window gets the bytes the editor gives it: opened on a plain
// rectangle of the field, two limits typed into the table and OK, or the same limits handed to
// the teaching steps. On bare board the editor says "There is no chip." and the teaching steps
// close it without a record, so the object stays a chip that the run reports NG 115.
TEST_F(ChipEditorTest, TeachingWithoutTheWindowStoresTheEditorsBytes) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    for (const ChipPlace& at : {kChipPlaces[0], kBareBoard}) {
        SCOPED_TRACE(testing::Message() << "object at " << at.at.h << "," << at.at.v);
        OBJ** o = untaught(0, at);
        (**o).kind = kKindRECT;
        (**o).ngCode = 0;
        (**o).flags &= ~kObjFlagNG;
        ObjectBackup drawn(o);
        ASSERT_TRUE(drawn.ok());

        EXPECT_EQ(
            runEditor(
                o,
                [](ChipParts& e) {
                    e.chipPartsTable->item(kChipLeftElectrode, ChipParts::kLimitColorLimit)->setText("0.25");
                    e.chipPartsTable->item(kChipBody, ChipParts::kLimitSizeEnable)
                        ->setCheckState(Qt::Unchecked);
                },
                chip::kChipPartsOK),
            1);
        const ObjectImage byEditor = imageOf(o);

        ASSERT_TRUE(drawn.restore());
        ASSERT_EQ(getUniversalHandle(o, kChipDataTypeUniversal), nullptr);
        const bool found = chip::teachChipObj(o, [](chip::ChipEditorValues& v) {
            v.regions[kChipLeftElectrode].colorLimit = 0.25f;
            v.regions[kChipBody].sizeEnable = 0;
        });
        EXPECT_EQ(found, at.fault != ChipFault::Missing);
        if (!found) {
            EXPECT_EQ(getUniversalHandle(o, kChipDataTypeUniversal), nullptr);
            EXPECT_EQ((**o).kind, kKindCHIP);
            EXPECT_EQ((**o).ngCode, kChipNGNoChip);
            continue;
        }
        const ObjectImage byTeaching = imageOf(o);
        EXPECT_EQ(byTeaching.record, byEditor.record);
        EXPECT_EQ(byTeaching.pictures, byEditor.pictures);
        EXPECT_EQ(byTeaching.attachments, byEditor.attachments);
        EXPECT_EQ((**o).kind, kKindCHIP);
        EXPECT_EQ(obj::get<SInt16>(o, kObjChipAngleLimit), chip::kNewChipAngleLimit);
        EXPECT_EQ(obj::get<SInt16>(o, kObjChipShiftLimit), chip::kNewChipShiftLimit);
        const Chip* rec = getChipPartsPtr(o);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ(rec->parts[kChipLeftElectrode].colorLimit, 0.25f);
        EXPECT_EQ(rec->parts[kChipBody].sizeEnable, 0);
    }
}

// OK on an object of stamp 5: the objects of stamp 5 on sides A and B, on the stamp list and
// inside a pack take the edited object's electrode option and their modification day; the stamp
// gets its time stamp; another stamp's object is left alone; the walk never visits the edited
// object itself. After an angle limit and a body colour taken from the modify menu, the NG
// objects of the stamp on the current side that now pass are judged good.
TEST_F(ChipEditorTest, OkAppliesToTheObjectsOfItsStamp) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    constexpr SInt16 kStamp = 5;
    OBJ** p = objects[0];
    (**p).stampNo = kStamp;
    obj::set<UInt16>(p, kObjChipOptions, 1);
    OBJ** sideA = objects[2];
    (**sideA).stampNo = kStamp;
    OBJ** other = objects[3];
    (**other).stampNo = 7;
    // Side A's mate failed its angle; another failed its body colour, which it measured as the
    // record's own.
    (**sideA).flags |= kObjFlagNG;
    (**sideA).ngCode = kChipNGAngle;
    obj::set<SInt16>(sideA, kObjChipAngleResult, 8);
    obj::set<SInt16>(p, kObjChipAngleLimit, 10);
    OBJ** bodyNG = objects[4];
    (**bodyNG).stampNo = kStamp;
    (**bodyNG).flags |= kObjFlagNG;
    (**bodyNG).ngCode = kChipNGColour;
    obj::set<UInt16>(bodyNG, kObjFilterState, 0x1);
    getChipPartsPtr(bodyNG)->result[kChipBody].color_match = -300;
    std::memcpy(reinterpret_cast<UInt8*>(*bodyNG) + kObjChipColours + 4 * kChipBody,
                getChipPartsPtr(bodyNG)->parts[kChipBody].color, 4);
    const auto chipOn = [&](long side) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindCHIP;
        (**o).stampNo = kStamp;
        clearInfo(o);
        return o;
    };
    OBJ** sideB = chipOn(kSideB);
    OBJ** stamp = chipOn(kSideStamp);
    OBJ** pack = newObj();
    (**pack).kind = kKindPACK;
    clearInfo(pack);
    auto** rec = reinterpret_cast<UniObj**>(NewHandleClear(pack::recordSize(1)));
    ASSERT_NE(rec, nullptr);
    (**rec).type = 7;
    addUniversalHandleTypes(pack, rec);
    SymbolObjUni** packRec = pack::record(pack);
    ASSERT_NE(packRec, nullptr);
    pack::setCount(packRec, 1);
    OBJ** child = newDefaultObj(kObjBaseSize);
    (**child).kind = kKindCHIP;
    (**child).stampNo = kStamp;
    pack::setInstance(packRec, 0, child);

    std::vector<std::pair<OBJ**, long>> visits;
    chip::forEachChipStampMate(p, kStamp, [&](OBJ** o, long side) { visits.emplace_back(o, side); }, {});
    const std::vector<std::pair<OBJ**, long>> expected = {{sideA, kSideA},
                                                          {bodyNG, kSideA},
                                                          {child, chip::kChipMateInPack},
                                                          {sideB, kSideB},
                                                          {stamp, kSideStamp}};
    EXPECT_EQ(visits, expected);

    for (OBJ** o : {p, sideA, sideB, stamp, pack, other})
        setInfoField<UInt32>(getObjInfoHandle(o), kInfoModifyDay, 0);
    const short before = upeddata;
    EXPECT_EQ(runEditor(
                  p,
                  [](ChipParts& e) {
                      e.changeThetaLimitFlag = 1;
                      e.changeBodyColorFlag = 1;
                  },
                  chip::kChipPartsOK),
              1);
    EXPECT_EQ(short(upeddata - before), 2) << "closing and the apply each count a change";
    for (OBJ** o : {sideA, sideB, stamp, child}) EXPECT_EQ(obj::get<UInt16>(o, kObjChipOptions) & 1, 1);
    EXPECT_EQ(obj::get<UInt16>(other, kObjChipOptions) & 1, 0);
    for (OBJ** o : {p, sideA, sideB, stamp, pack}) EXPECT_NE(modifyDayOf(o), 0u);
    EXPECT_EQ(modifyDayOf(other), 0u);
    EXPECT_TRUE(isValidTimeStamp(stamp));
    EXPECT_FALSE(isValidTimeStamp(sideB)) << "only the stamp list's objects are time-stamped";
    EXPECT_EQ((**sideA).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**sideA).ngCode, 0);
    EXPECT_EQ(obj::get<SInt16>(sideA, kObjChipAngleResult), 0);
    EXPECT_EQ((**bodyNG).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**bodyNG).ngCode, 0);
    EXPECT_EQ(getChipPartsPtr(bodyNG)->result[kChipBody].color_match, 0);
    EXPECT_EQ(obj::get<UInt16>(bodyNG, kObjFilterState), 0);
}

// Cancel after a golden stamp: the stamp made meanwhile is deleted and the object is back byte for
// byte, its record, pictures and attachments included.
TEST_F(ChipEditorTest, CancelDeletesTheGoldenStampAndRestoresTheObject) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    OBJ** o = objects[1];
    obj::setChipFoundOffset(o, {2, -1});
    const ObjectImage before = imageOf(o);
    const long stampsBefore = countObj(kSideStamp);
    auto& ports = chip::chipPartsPorts();
    ports.HS_InputName = [](QWidget*, const char*, char* name) {
        std::strcpy(name, "GOLD");
        return 1;
    };
    ports.HS_vuzo_checkInputName = [](const char* typed, char* buffer) {
        std::strcpy(buffer, typed);
        return true;
    };
    bool used = false;
    long stampsMeanwhile = 0;
    SInt16 newStamp = 0;
    short pictures = 0;
    EXPECT_EQ(runEditor(
                  o,
                  [&](ChipParts& e) {
                      press(e, chip::kChipPartsNewStamp);
                      used = e.goldenStampUsed;
                      stampsMeanwhile = countObj(kSideStamp);
                      newStamp = (**o).stampNo;
                      pictures = (**o).picNum;
                  },
                  chip::kChipPartsClose),
              2);
    EXPECT_TRUE(used);
    EXPECT_EQ(stampsMeanwhile, stampsBefore + 1);
    EXPECT_NE(newStamp, 0);
    EXPECT_EQ(pictures, 1) << "the pictures replaced by one new capture";
    EXPECT_EQ(countObj(kSideStamp), stampsBefore);
    EXPECT_EQ(getShapeObj2(newStamp), nullptr);
    EXPECT_TRUE(imageOf(o) == before);
}

// The new-stamp command is offered once a chip with a record is learned, and hidden on a pack member.
TEST_F(ChipEditorTest, NewStampIsHiddenOnAPackMember) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    const auto newStampButton = [](ChipParts& e) {
        for (QAbstractButton* b : e.mWindow->findChildren<QAbstractButton*>())
            if (b->property("tag").toInt() == chip::kChipPartsNewStamp) return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    bool offered = false, hidden = true;
    runEditor(
        objects[0],
        [&](ChipParts& e) { offered = newStampButton(e)->isEnabled() && !newStampButton(e)->isHidden(); },
        chip::kChipPartsClose);
    (**objects[2]).flags204 |= kObjFlags204PackMember;
    runEditor(
        objects[2], [&](ChipParts& e) { hidden = newStampButton(e)->isHidden(); }, chip::kChipPartsClose);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(hidden);
}

// The image experiments work on copies: the lighting pop-up's item 1 keeps the object's world 9
// image and switches the lighting to it; clustering, equalisation, painting a drawn rectangle, the
// electrode search and the reset leave the object's record as it was.
TEST_F(ChipEditorTest, ImageExperimentsKeepTheRecord) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    OBJ** o = objects[0];
    const Chip before = *getChipPartsPtr(o);
    bool kept = false;
    vImagePixelCount width = 0;
    UInt8 lighting = 0;
    runEditor(
        o,
        [&](ChipParts& e) {
            e.mLightingButton->setCurrentIndex(1);
            e.myAction(chip::kChipPartsLighting, e.mLightingButton);
            vImage_Buffer nine{};
            kept = e.copyEachVim(&nine, 9);
            width = nine.width;
            chip::freeVimage(&nine);
            lighting = gWantsWorld;
            e.subviews[2]->addPathRect(QRectF(4, 4, 10, 6), std::nullopt, false);
            for (int tag : {chip::kChipPartsSimple, chip::kChipPartsEqualization, chip::kChipPartsPaint,
                            chip::kChipPartsFindPole, chip::kChipPartsReset})
                press(e, tag);
        },
        chip::kChipPartsOK);
    EXPECT_TRUE(kept);
    EXPECT_EQ(width, vImagePixelCount(chipGeometry().along));
    EXPECT_EQ(lighting, 9);
    EXPECT_EQ(std::memcmp(getChipPartsPtr(o)->parts, before.parts, sizeof before.parts), 0);
}

// A double click deletes the selected swatch: the collection allows one selection, so the view
// and the record lose the same one entry, even after clicks that try to select several.
TEST_F(ChipEditorTest, DoubleClickDeletesOneSwatchFromViewAndRecord) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    OBJ** o = objects[0];
    ASSERT_TRUE(addBody_Color(o, 10, 20, 30));
    ASSERT_TRUE(addBody_Color(o, 40, 50, 60));
    ASSERT_TRUE(addBody_Color(o, 70, 80, 90));
    std::vector<std::string> asked;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        asked.push_back(panel.message);
        return 1;
    };
    int shown = 0, left = 0, selected = 0, flag = 0;
    std::vector<int> colours;
    runEditor(
        o,
        [&](ChipParts& e) {
            QListWidget* list = e.collectionView;
            shown = list->count();
            for (int row : {0, 2}) {
                const QRect r = list->visualItemRect(list->item(row));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
            }
            selected = int(list->selectedItems().size());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                               list->visualItemRect(list->item(2)).center());
            left = list->count();
            flag = e.changeBodyColorFlag;
            const Chip* rec = getChipPartsPtr(o);
            for (int i = 0; i < rec->numOfBodyColor; ++i) colours.push_back(rec->bodyColor[i][1]);
        },
        chip::kChipPartsClose);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(asked, std::vector<std::string>{"delete this color"});
    EXPECT_EQ(left, 2);
    EXPECT_EQ(colours, (std::vector<int>{10, 40})) << "the record lost the entry the view lost";
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(getChipPartsPtr(o)->numOfBodyColor, 3) << "Cancel gives the list back";
}

} // namespace
} // namespace q7n::test::chipboard
