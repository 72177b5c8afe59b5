// The filter copy between objects of a side, the new picture an object takes, the wave-analyser
// setting and the filter editor's entry with its last-filter memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/scripted_digitiser.h"
#include "checks/matching/replace_color.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/params/filter_params.h"
#include "editor/params/filter_params_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/objects/universal_handle.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_presenter.h"
#include "platform/ui/sounds.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::params {
namespace {

using namespace obj;
using test::checkerPicture;

// The bytes of a record, to compare a whole record before and after.
std::vector<char> recordBytes(OBJ** o) {
    const char* p = reinterpret_cast<const char*>(*o);
    // The bytes are copied out at the handle's full size, so later writes to the record cannot
    // change the snapshot and fields no test names are compared too.
    return std::vector<char>(p, p + GetHandleSize(asHandle(o)));
}

// The bytes of a picture handle.
std::vector<char> pictureBytes(PicHandle p) {
    const char* b = *reinterpret_cast<Handle>(p);
    return std::vector<char>(b, b + GetHandleSize(reinterpret_cast<Handle>(p)));
}

// Two objects of the current side: a source and a destination.
class FilterParams : public test::BoardViewTest {
protected:
    void SetUp() override {
        // The base fixture has to set up the board side before newObj can add objects to it.
        BoardViewTest::SetUp();
        from = newObj();
        to = newObj();
        (**from).rect = Rect{100, 100, 140, 160};
        (**to).rect = Rect{200, 300, 240, 360};
    }

    OBJ** from = nullptr;
    OBJ** to = nullptr;
};

// ---- The flags word ------------------------------------------------------------------------------

// Every bit of the flags word in each of the four source and destination states: bits the filter
// owns come from the source alone, the selection is dropped, the zoom stays the destination's and
// every other bit is the union of both.
TEST_F(FilterParams, EveryFlagBitFollowsItsClass) {
    enum class Rule { SourceAlone, Union, Cleared, DestinationKept };
    struct Class {
        const char* what;
        UInt32 bits;
        Rule rule;
    };
    // Bits 7, 9 to 18, 24, 26, 30 and 31.
    constexpr UInt32 kSourceAlone = 0xC507FE80;
    // The last class is the complement of the others, so no bit of the word is left without a
    // rule.
    const Class classes[] = {
        {"from the source alone", kSourceAlone, Rule::SourceAlone},
        {"selection cleared", kObjFlagSelected, Rule::Cleared},
        {"zoom kept", kObjFlagZoomed, Rule::DestinationKept},
        {"union", ~(kSourceAlone | kObjFlagSelected | kObjFlagZoomed), Rule::Union},
    };
    for (const Class& c : classes) {
        for (int bit = 0; bit < 32; ++bit) {
            const UInt32 b = UInt32(1) << bit;
            if (!(c.bits & b)) continue;
            for (bool inSource : {false, true}) {
                for (bool inDestination : {false, true}) {
                    set<UInt32>(from, kObjFlags, inSource ? b : 0);
                    // Both words hold at most the bit under test, so a result cannot come from a
                    // neighbouring bit. Each bit is tried with source and destination set or
                    // clear, four copies in all.
                    set<UInt32>(to, kObjFlags, inDestination ? b : 0);
                    copyFilterParam(from, to);
                    bool expected = false;
                    switch (c.rule) {
                    case Rule::SourceAlone:
                        expected = inSource;
                        break;
                    case Rule::Union:
                        expected = inSource || inDestination;
                        break;
                    case Rule::Cleared:
                        expected = false;
                        break;
                    case Rule::DestinationKept:
                        expected = inDestination;
                        break;
                    }
                    EXPECT_EQ((get<UInt32>(to, kObjFlags) & b) != 0, expected)
                        << c.what << ", bit " << bit << ", source " << inSource << ", destination "
                        << inDestination;
                }
            }
        }
    }
}

TEST_F(FilterParams, SelectedAndZoomedDestinations) {
    struct Case {
        const char* what;
        UInt32 fromFlags, toFlags, expected;
    };
    // The fifth row joins the rules in one copy: the destination loses its selection and its
    // fillet bit, keeps its zoom, and gains letter and edge from the source.
    const Case cases[] = {
        {"selected destination is left unselected", 0, kObjFlagSelected, 0},
        {"selected source does not select the destination", kObjFlagSelected, 0, 0},
        {"zoomed destination stays zoomed", 0, kObjFlagZoomed, kObjFlagZoomed},
        {"zoomed source does not zoom the destination", kObjFlagZoomed, 0, 0},
        {"selected and zoomed destination of a filtered source", kObjFlagLetter | kObjFlagEdge,
         kObjFlagSelected | kObjFlagZoomed | kObjFlagFilletFilter,
         kObjFlagZoomed | kObjFlagLetter | kObjFlagEdge},
        {"source-only bit (letter) is dropped when the source lacks it", 0, kObjFlagLetter, 0},
        {"source-only bit (fillet) comes from the source", kObjFlagFilletFilter, 0, kObjFlagFilletFilter},
        {"union bit (NG) is kept from the destination", 0, kObjFlagNG, kObjFlagNG},
        {"union bit (NG) comes from the source", kObjFlagNG, 0, kObjFlagNG},
        {"wave-analyser bit comes from the source alone", 0, kObjFlagWaveAnalyzer, 0},
    };
    for (const Case& c : cases) {
        set<UInt32>(from, kObjFlags, c.fromFlags);
        set<UInt32>(to, kObjFlags, c.toFlags);
        // Emptied for each row, so the filtered mark checked below must come from this copy and
        // not from the one before.
        set<UInt16>(to, kObjEditState, 0);
        copyFilterParam(from, to);
        EXPECT_EQ(get<UInt32>(to, kObjFlags), c.expected) << c.what;
        EXPECT_EQ(get<UInt16>(to, kObjEditState), kObjEditFiltered) << c.what;
    }
}

// ---- The fields ----------------------------------------------------------------------------------

TEST_F(FilterParams, EveryFilterFieldTravelsAndTheRestStays) {
    struct Field {
        const char* what;
        // One table of offsets and widths drives both the filling and the comparison; a new filter
        // field needs a row here to be covered.
        std::size_t offset, width;
    };
    const Field fields[] = {
        {"brightness and contrast", kObjLightContrast, 4},
        {"emphasis bits", kObjEmphasisBits, 1},
        {"emphasis level", kObjEmphasisLevel, 1},
        {"standard brightness", kObjVolumeStandard, 1},
        {"brightness upper", kObjVolumeUpper, 1},
        {"brightness lower", kObjVolumeLower, 1},
        {"grid", kObjGrid, 2},
        {"blur", kObjBlur, 2},
        {"hue", kObjHue, 2},
        {"saturation", kObjSaturation, 2},
        {"own percentage", kObjOwnPercent, 2},
        {"bump", kObjBump, 1},
        {"seek", kObjSeek, 1},
        {"gain set", kObjFwGainIndex, 2},
        {"distance limits", kObjLimitVH, 2},
        {"fillet word 184", kObjFilletWord184, 2},
        {"fillet word 198", kObjFilletWord198, 2},
        {"fillet word 200", kObjFilletWord200, 2},
        {"stamp word", kObjStampWord, 2},
        {"lighting world", kObjKindOfWorld, 1},
        {"NG kind", kObjKindOfItem, 1},
        {"letter colour", kObjLetterRGB, 1},
        {"gamma step", kObjGammaStep, 2},
        {"gamma word 414", kObjGammaWord414, 2},
    };
    // These pointers are taken once and used again after the copy, which holds as long as neither
    // record is moved or resized in between.
    char* source = reinterpret_cast<char*>(*from);
    char* destination = reinterpret_cast<char*>(*to);
    // The source bytes count up from 0x11 through 40 bytes to 0x38. All differ from each other and
    // from the 0xEE in the destination, so a skipped or swapped byte is noticed.
    UInt8 seed = 0x11;
    for (const Field& f : fields)
        for (std::size_t i = 0; i < f.width; ++i) {
            source[f.offset + i] = char(seed++);
            destination[f.offset + i] = char(0xEE);
        }
    (**to).kind = kKindRECT;
    (**to).stampNo = 7;
    set<UInt32>(to, kObjRefCon, 1234);
    set<UInt32>(to, kObjFilterRunWord, 99);
    // The two bytes differ in the low bits: 0x2 must arrive from the source, 0x1 must go because
    // the source lacks it, and 0x8 must stay, since it is the destination's own.
    set<UInt8>(from, kObjVolumeBits, 0x2 | kObjVolumeHistogramStamp);
    set<UInt8>(to, kObjVolumeBits, kObjVolumeHistogramStamp | 0x1 | 0x8);

    copyFilterParam(from, to);
    for (const Field& f : fields)
        EXPECT_EQ(0, std::memcmp(source + f.offset, destination + f.offset, f.width)) << f.what;
    EXPECT_EQ(get<UInt8>(to, kObjVolumeBits), kObjVolumeHistogramStamp | 0x8 | 0x2)
        << "only the check bits travel";
    // The old value 99 must not outlive the copy; the destination's run word ends at 0.
    EXPECT_EQ(get<UInt32>(to, kObjFilterRunWord), 0u);
    EXPECT_EQ((**to).kind, kKindRECT);
    EXPECT_EQ((**to).stampNo, 7);
    EXPECT_EQ(get<UInt32>(to, kObjRefCon), 1234u);
    // The place on the board is not part of the filter: the destination stays at 300 and does not
    // move to the source's 100.
    EXPECT_EQ((**to).rect.left, 300);
}

TEST_F(FilterParams, PixelSearchLimitsTravelOnlyWithTheirFlag) {
    for (bool withLimits : {true, false}) {
        set<UInt16>(from, kObjFindVH, 0x0A0B);
        set<UInt16>(to, kObjFindVH, 0x0102);
        set<UInt32>(from, kObjFlags, withLimits ? kObjFlagFindVH : 0);
        copyFilterParam(from, to);
        // Without the flag the destination ends with 0: it neither takes the source's 0x0A0B nor
        // keeps its own 0x0102.
        EXPECT_EQ(get<UInt16>(to, kObjFindVH), withLimits ? 0x0A0B : 0) << withLimits;
    }
}

TEST_F(FilterParams, NullHandlesDoNothing) {
    // A hue unlike the source's, so that a copy made in spite of a null handle would show in the
    // bytes.
    set<SInt16>(to, kObjHue, 3);
    const auto before = recordBytes(to);
    copyFilterParam(nullptr, to);
    copyFilterParam(from, nullptr);
    copyFilterParam(nullptr, nullptr);
    EXPECT_EQ(recordBytes(to), before);
}

// ---- A new picture handed over with the filter -----------------------------------------------------

TEST_F(FilterParams, ANewPictureGoesToTheObjectTheSourceNames) {
    // Pictures travel when three things hold together: the source is marked for a new picture, its
    // reference word names this destination, and it has pictures to give. A colour list on the
    // destination changes the resulting state to a replaced picture, even when the source has none
    // to give.
    struct Case {
        const char* what;
        UInt16 sourceState;
        bool namesDestination, sourcePictures, destinationList;
        bool takesPictures;
        UInt16 state;
    };
    const Case cases[] = {
        {"new picture for this destination", kObjEditNewPicture, true, true, false, true, kObjEditNewPicture},
        {"with a colour list, made anew", kObjEditNewPicture, true, true, true, true, kObjEditReplacePicture},
        {"source without pictures", kObjEditNewPicture, true, false, false, false, kObjEditFiltered},
        {"source without pictures, colour list", kObjEditNewPicture, true, false, true, false,
         kObjEditReplacePicture},
        {"names another object", kObjEditNewPicture, false, true, true, false, kObjEditFiltered},
        {"no new picture", kObjEditFiltered, true, true, true, false, kObjEditFiltered},
    };
    OBJ** other = newObj();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pictures and colour list of the previous case are removed first, since the cases share
        // the same two objects.
        disposePicHandle(from);
        disposePicHandle(to);
        disposeUniversalType(to, ReplaceColorTypeUniversal);
        if (c.sourcePictures) {
            // Two pictures in the source against one in the destination, so the count alone tells
            // whose pictures the destination ends with.
            ASSERT_TRUE(addPic(from, checkerPicture(20, 10, 2, 0xFF0000, 0x00FF00)));
            ASSERT_TRUE(addPic(from, checkerPicture(20, 10, 5, 0x0000FF, 0xFFFFFF)));
        }
        ASSERT_TRUE(addPic(to, checkerPicture(8, 8, 1, 0x808080, 0x000000)));
        if (c.destinationList) {
            ASSERT_TRUE(newUniversalHandleTypes(to, ReplaceColorTypeUniversal));
        }
        const std::vector<char> ownPicture = pictureBytes(picSlot(to, 0));
        set<UInt16>(from, kObjEditState, c.sourceState);
        // The source names an object by its id in the reference word; pointing it at a third
        // object makes the same mark mean nothing for this destination.
        set<UInt32>(from, kObjRefCon, toId(c.namesDestination ? to : other));

        copyFilterParam(from, to);
        EXPECT_EQ(get<UInt16>(to, kObjEditState), c.state);
        if (c.takesPictures) {
            ASSERT_EQ((**to).picNum, (**from).picNum);
            for (int i = 0; i < (**from).picNum; ++i) {
                // The handles must differ while the bytes agree: each object disposes of its own
                // pictures, and a shared handle would be freed under the other one.
                EXPECT_NE(picSlot(to, i), picSlot(from, i)) << "a copy of its own";
                EXPECT_EQ(pictureBytes(picSlot(to, i)), pictureBytes(picSlot(from, i)));
            }
        } else {
            ASSERT_EQ((**to).picNum, 1);
            EXPECT_EQ(pictureBytes(picSlot(to, 0)), ownPicture);
        }
        if (c.state == kObjEditReplacePicture) {
            Handle list = reinterpret_cast<Handle>(getUniversalHandle(to, ReplaceColorTypeUniversal));
            ASSERT_TRUE(list);
            SInt32 entries = 0;
            std::memcpy(&entries, *list + replace::kEntryCount, 4);
            // The count follows the pictures the destination holds after the copy: two when it
            // took the source's, one when the source had none and its own stayed.
            EXPECT_EQ(entries, (**to).picNum) << "one entry per picture";
        }
    }
    // The last case leaves a colour list on the destination, so it is removed before the fixture
    // closes.
    disposeUniversalType(to, ReplaceColorTypeUniversal);
}

TEST_F(FilterParams, ACopyOntoItselfKeepsItsPictures) {
    ASSERT_TRUE(addPic(to, checkerPicture(8, 8, 1, 0x808080, 0x000000)));
    const std::vector<char> picture = pictureBytes(picSlot(to, 0));
    set<UInt16>(to, kObjEditState, kObjEditNewPicture);
    // The object names itself and is marked for a new picture, so every condition for handing over
    // pictures is met. Disposing of the destination's pictures first would destroy the source's as
    // well.
    set<UInt32>(to, kObjRefCon, toId(to));
    copyFilterParam(to, to);
    ASSERT_EQ((**to).picNum, 1);
    EXPECT_EQ(pictureBytes(picSlot(to, 0)), picture);
}

// ---- New pictures ----------------------------------------------------------------------------------

// A sound player that plays nothing and remembers which files it was asked to play.
class RecordingSounds : public ui::SoundPlayer {
public:
    // Installs itself as the program's player for its own lifetime and leaves no player behind, so
    // two of these must not be alive at once.
    RecordingSounds() { ui::setSoundPlayer(this); }
    ~RecordingSounds() override { ui::setSoundPlayer(nullptr); }
    UInt32 load(const std::filesystem::path& file) override {
        files.push_back(file.filename().string());
        // Sound numbers are the file's position counted from 1, which is why play takes one off:
        // sound 1 is files[0].
        return UInt32(files.size());
    }
    void play(UInt32 sound) override { played.push_back(files[sound - 1]); }
    std::vector<std::string> files;
    std::vector<std::string> played;
};

// The board world is the live frame (one image world), filled with a pattern; the camera and
// lighting set of an object is the calibration's to apply, asked through the camera's bag.
class NewPicture : public FilterParams {
protected:
    void SetUp() override {
        FilterParams::SetUp();
        // Both the live frame and the board world point at the same pattern, so a grab needs no
        // camera here.
        gWorld = board.w;
        gVDWorld = board.w;
        hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj = [this](OBJ** o) {
            // Notes how many pictures the object has at the moment of the question, which lets a
            // test tell whether the grab came before or after it; -1 stands for no object.
            asked.push_back(o ? (**o).picNum : -1);
            return applies;
        };
        (**to).kind = kKindRECT;
        // Two old pictures, so that one picture afterwards proves a replacement; adding to them
        // would give three.
        ASSERT_TRUE(addPic(to, checkerPicture(8, 8, 1, 0x808080, 0x000000)));
        ASSERT_TRUE(addPic(to, checkerPicture(8, 8, 2, 0x808080, 0x000000)));
    }

    test::PixelWorld board{Rect{0, 0, 480, 640},
                           [](int h, int v) { return UInt16(0x8000 | (h & 31) << 5 | (v & 31)); }};
    // Declared after the board world and therefore destroyed before it, so gWorld is put back
    // while the world it pointed to still exists.
    test::ScopedValue<GWorldPtr> savedWorld{gWorld, gWorld};
    RecordingSounds sounds;
    bool applies = false;
    std::vector<int> asked; // the object's picture count at each question
    // Declared last, so it is destroyed first: the hook set in SetUp refers to this fixture and
    // must be gone before asked and applies are.
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
};

TEST_F(NewPicture, ThePicturesAreReplacedByOneNewGrab) {
    for (bool applied : {false, true}) {
        SCOPED_TRACE(applied);
        applies = applied;
        asked.clear();
        sounds.played.clear();
        set<UInt16>(to, kObjEditState, 0);
        TakeNewPicture(to);
        ASSERT_EQ((**to).picNum, 1) << "the old pictures are gone, one new";
        const Rect frame = test::pictureFrame(picSlot(to, 0));
        // The new picture has the size of the object's own rectangle: 360 - 300 is 60 wide and 240
        // - 200 is 40 high.
        EXPECT_EQ(frame.right - frame.left, 60);
        EXPECT_EQ(frame.bottom - frame.top, 40);
        EXPECT_EQ(get<UInt16>(to, kObjEditState), kObjEditNewPicture);
        EXPECT_EQ(sounds.played, std::vector<std::string>{"snd131.aiff"});
        ASSERT_FALSE(asked.empty());
        // A count of 1 at the last question means the new picture was already in place; with the
        // old pictures still there it would have been 2.
        EXPECT_EQ(asked.back(), 1) << "the object's own set is applied after its picture was taken";
    }
}

TEST_F(NewPicture, NoObjectTakesNothing) {
    TakeNewPicture(nullptr);
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(asked.empty());
}

TEST_F(NewPicture, TheQuestionComesFirst) {
    Str255 message{}, button{};
    GetIndString(message, 129, 68);
    GetIndString(button, 136, 23);
    // Both texts must really have loaded, or the comparisons further down could match two empty
    // strings.
    ASSERT_GT(message[0], 0);
    ASSERT_GT(button[0], 0);
    struct Case {
        const char* what;
        int answer;
        bool withObject;
        bool taken;
    };
    const Case cases[] = {
        {"first button", 1, true, true},
        {"second button", 2, true, false},
        {"first button, no object", 1, false, false},
    };
    ui::AlertPanel shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for the operator: it keeps the panel for the checks and returns the case's
        // button at once, 1 being the first button.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
            shown = panel;
            return c.answer;
        };
        set<UInt16>(to, kObjEditState, 0);
        const short before = (**to).picNum;
        sounds.played.clear();
        // True needs both the first button and an object; a refusal must leave pictures, state and
        // sound untouched.
        EXPECT_EQ(TakeNewPicture2(c.withObject ? to : nullptr), c.taken);
        // The message is a Pascal string: its first byte is the length and the text starts at the
        // second.
        EXPECT_EQ(shown.message, std::string(reinterpret_cast<const char*>(message + 1), message[0]));
        ASSERT_EQ(shown.buttons.size(), 2u);
        EXPECT_EQ(shown.buttons[0].title, std::string(reinterpret_cast<const char*>(button + 1), button[0]));
        EXPECT_EQ(get<UInt16>(to, kObjEditState), c.taken ? kObjEditNewPicture : 0);
        EXPECT_EQ((**to).picNum, c.taken ? 1 : before);
        EXPECT_EQ(sounds.played.size(), c.taken ? 1u : 0u);
    }
}

// The camera path open on a scripted camera: its grabs are counted.
class NewPictureOnCamera : public FilterParams {
protected:
    void SetUp() override {
        FilterParams::SetUp();
        auto owned = std::make_unique<test::ScriptedDigitiser>();
        // The plain pointer is kept because ownership moves to the camera on the next line. It is
        // good until TearDown installs no digitiser, so it must not be used after that.
        dig = owned.get();
        camera::installDigitiser(std::move(owned));
        ::tvRect = Rect{20, 20, 492, 652};
        tvRect2 = Rect{20, 20, 492, 652};
        hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj = [this](OBJ**) {
            // Freezes the grab count at the moment of the question, so grabs made afterwards can
            // be counted on their own.
            grabsAtSet = dig->grabs;
            return applies;
        };
        // The path is opened after the digitiser, the view rectangles and the hook are in place,
        // and the test stops at once if it did not open.
        doSetUpRecode(nullptr, 0);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
        (**to).kind = kKindRECT;
    }
    void TearDown() override {
        // The path is closed while the digitiser is still installed; taking the digitiser away
        // first would leave an open path without its camera.
        doCloseRecode();
        camera::installDigitiser(nullptr);
        gCameraOpenError = 0;
        FilterParams::TearDown();
    }

    test::TempRoot cameraRoot;
    test::FakeClock clock;
    test::ScriptedDigitiser* dig = nullptr;
    bool applies = false;
    int grabsAtSet = -1;
    RecordingSounds sounds;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
};

TEST_F(NewPictureOnCamera, TheObjectsOwnSetIsGrabbedAgainWhenItWasApplied) {
    for (bool applied : {false, true}) {
        SCOPED_TRACE(applied);
        applies = applied;
        TakeNewPicture(to);
        EXPECT_EQ((**to).picNum, 1);
        // One more grab follows when the object's own set was applied, since the first was taken
        // before that set; otherwise the first one stands. Either way the object ends with a
        // single picture.
        EXPECT_EQ(dig->grabs - grabsAtSet, applied ? 1 : 0);
    }
}

// ---- The wave-analyser setting ---------------------------------------------------------------------

TEST_F(FilterParams, WaveAnalyserTwiceIsOnce) {
    set<UInt32>(to, kObjFlags, kObjFlagEdge | kObjFlagLetter | kObjFlagBrightContrast | kObjFlagNG);
    set<UInt16>(to, kObjBlur, 0x1234);
    set<SInt16>(to, kObjHue, 9);
    set<UInt32>(to, kObjLightContrast, 0xFFF10003);
    set<UInt8>(to, kObjEmphasisBits, 3);
    set<UInt8>(to, kObjEmphasisLevel, 2);
    set<UInt8>(to, kObjVolumeBits, kObjVolumeHistogramStamp | 0x3);
    set<UInt8>(to, kObjVolumeStandard, 50);
    set<SInt16>(to, kObjFwGainIndex, 4);
    ChangeToWaveAnalyzer(to);
    // The record after the first call is the yardstick: a second call may not change a single
    // byte.
    const auto once = recordBytes(to);
    ChangeToWaveAnalyzer(to);
    EXPECT_EQ(recordBytes(to), once);
    // Edge, letter and brightness bits go and the NG bit stays, because the verdict is no part of
    // the filter.
    EXPECT_EQ(get<UInt32>(to, kObjFlags), kObjFlagWaveAnalyzer | kObjFlagFilletFilter | kObjFlagNG);
    // Only the lowest four bits of the blur word are cleared; the rest, 0x123, is kept.
    EXPECT_EQ(get<UInt16>(to, kObjBlur), 0x1230);
    EXPECT_EQ(get<UInt32>(to, kObjLightContrast), 0u);
    EXPECT_EQ(get<UInt8>(to, kObjEmphasisBits), 0);
    EXPECT_EQ(get<UInt8>(to, kObjEmphasisLevel), 0);
    // The two check bits are cleared, but the histogram mark in the same byte stays.
    EXPECT_EQ(get<UInt8>(to, kObjVolumeBits), kObjVolumeHistogramStamp);
    EXPECT_EQ(get<UInt8>(to, kObjVolumeStandard), 0);
    EXPECT_EQ(get<SInt16>(to, kObjHue), 0);
    // Saturation and bump are not cleared like their neighbours but set to fixed values, 0x0202
    // and 1.
    EXPECT_EQ(get<SInt16>(to, kObjSaturation), 0x0202);
    EXPECT_EQ(get<SInt8>(to, kObjBump), 1);
    EXPECT_EQ(get<SInt16>(to, kObjFwGainIndex), 0);
    ChangeToWaveAnalyzer(nullptr);
}

// ---- The filter editor's entry ---------------------------------------------------------------------

TEST_F(FilterParams, OneOnlyAfterAModalOk) {
    hooks::Hooks<FilterParamsHooks>::Scoped restore;
    // Checked before a hook is set: without an editor the call answers 0, as it does for a
    // refusal.
    EXPECT_EQ(doSetObjFilter(nullptr, to, 1), 0) << "no editor configured";
    for (int mode : {1, 2}) {
        for (int answer : {0, 1, 2, -1}) {
            int openedWith = -1;
            filterParamsHooks().Open_EidtFilter = [&](OBJ** o, int m) {
                EXPECT_EQ(o, to);
                openedWith = m;
                return answer;
            };
            // The editor's answer is not passed through: 2 and -1 count as a refusal just like 0,
            // and only 1 gives 1. The mode reaches the editor unchanged.
            EXPECT_EQ(doSetObjFilter(nullptr, to, short(mode)), answer == 1 ? 1 : 0) << answer;
            EXPECT_EQ(openedWith, mode);
            EXPECT_EQ(getFilterMemObj(), nullptr) << "the memory stays empty";
        }
    }
}

TEST_F(FilterParams, TheLastFilterChangesNothing) {
    hooks::Hooks<FilterParamsHooks>::Scoped restore;
    filterParamsHooks().Open_EidtFilter = [](OBJ** o, int) {
        set<SInt16>(o, kObjHue, 5);
        return 1;
    };
    EXPECT_EQ(doSetObjFilter(nullptr, from, 1), 1);
    // The accepted edit left hue 5 on the other object, so with -3 here a filter taken over from
    // it would show.
    set<SInt16>(to, kObjHue, -3);
    const auto before = recordBytes(to);
    doSameLastFilter(to);
    // An accepted edit does not fill the memory, so asking for the last filter leaves the whole
    // record as it was.
    EXPECT_EQ(recordBytes(to), before);
    EXPECT_EQ(getFilterMemObj(), nullptr);
    doSameLastFilter(nullptr);
}

} // namespace
} // namespace q7n::params
