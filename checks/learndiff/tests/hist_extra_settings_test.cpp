// The histogram extra settings driven headless: the NG-kind titles, the refusal for another object
// than the selected one, the dictionary an opening shows, the camera-set buttons, and what OK and
// Cancel leave in the object and the preference record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_extra_settings.h"
#include "checks/learndiff/hist_object.h"
#include "checks/matching/picture_port.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace {

using namespace q7n;
using namespace q7n::learndiff;

// A pretend show/hide kinds table: kind n is names[n - 1].
void useKinds(const std::vector<std::string>& names) {
    // The names are captured by value, so the hook stays usable after the caller's vector is gone.
    // The third argument, also an output, is left unwritten.
    histExtraHooks().GetInspectKind = [names](long n, std::string* name, std::string*) {
        // Kinds count from 1: with three names, 1 to 3 answer, while 0 and 4 are refused and leave
        // the output string as it was.
        if (n < 1 || n > long(names.size())) return false;
        *name = names[std::size_t(n - 1)];
        return true;
    };
}

// Position n of the result belongs to kind n, with the caller's first item at position 0. A name
// equal to an earlier title gets "_" and its own kind number: for A, A, A_2 the second kind
// becomes A_2, so the third finds its name taken and becomes A_2_3.
TEST(HistExtraKinds, RepeatedNamesGetTheKindNumber) {
    hooks::Hooks<HistExtraHooks>::Scoped scope;
    const struct {
        std::vector<std::string> table;
        std::vector<std::string> titles;
    } cases[] = {
        {{}, {"-"}},
        {{"Short", "Open", "Short"}, {"-", "Short", "Open", "Short_3"}},
        {{"A", "A", "A"}, {"-", "A", "A_2", "A_3"}},
        // A suffixed title that is taken already gets the next kind's number too.
        {{"A", "A", "A_2"}, {"-", "A", "A_2", "A_2_3"}},
        // The first item takes part in the comparison.
        {{"-", "B"}, {"-", "-_1", "B"}},
    };
    // One scope serves the whole table because useKinds replaces the hook completely, so no names
    // carry over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.table));
        useKinds(c.table);
        EXPECT_EQ(HistExtraKindTitles("-"), c.titles);
    }
}

// useKinds is not called here, so the lookup is left as the scope provides it. The first item must
// still be listed, since it holds position 0.
TEST(HistExtraKinds, NoKindTableListsNoKinds) {
    hooks::Hooks<HistExtraHooks>::Scoped scope;
    EXPECT_EQ(HistExtraKindTitles("-"), std::vector<std::string>{"-"});
}

// Two objects on side A (so each lies in an object list), the first the edited and selected one,
// a preference record, scripted alerts and a recording picture capture.
class HistExtraTest : public test::StoreTest {
protected:
    // The base class goes first because newObj needs its store, and the preference record must
    // exist before a test writes to it.
    void SetUp() override {
        StoreTest::SetUp();
        // The record starts as zero bytes, so tests write the non-zero values they want to see
        // kept or reset.
        gPreH = NewHandleClear(kPrefersSize);
        {
            // Both objects are made inside this block so that they become neighbours in one list.
            // An object without a neighbour has no editable angle, and the tests of the angle
            // depend on that.
            SideScope side(kSideA);
            obj = newObj();
            other = newObj();
        }
        (**obj).kind = kKindHISTs;
        (**obj).rollAngle = 30;
        (**obj).worldNo = 3;
        // The capture below the editor: records the objects it was asked for and takes none.
        matching::picturePort().TakeNewPicture = [this](OBJ** o) {
            // Repeated requests are kept in order, so a test can count the pictures asked for one
            // object. The lambda holds the fixture's pointer and must not be called after the
            // fixture is gone.
            taken.push_back(o);
            return false;
        };
        // An opening needs the edited object and the selected one to be the same, so both start at
        // the first object. A test of the refusal changes one of them.
        gParam = obj;
        selected = obj;
        histEditor() = HistEditor{};
        // Starts true, against the value an opening leaves, so that the reset can be seen.
        gAngleToAll = true;
    }
    // Takes down in the reverse order of SetUp: the globals and the preference record go before
    // the store of the base class. gPreH is nulled after the disposal so that it doesn't keep
    // pointing at freed memory.
    void TearDown() override {
        gParam = nullptr;
        gAngleToAll = false;
        histEditor() = HistEditor{};
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // Opens the sheet; `edit` plays the operator on its state and answers the button pressed.
    bool open(const std::function<int(HistExtraSheet&)>& edit) {
        // Stands in for the modal run of the sheet. The state is copied to shown before edit
        // touches it, so tests can compare what the opening displayed. The press then goes through
        // the real dialogAction, but with an empty chooser; tests of the choose button therefore
        // pass their own.
        return openExtra([&](HistExtraSheet& sheet) {
            ++runs;
            shown = sheet;
            const int tag = edit(sheet);
            dialogAction(sheet, tag, {});
            return sheet.code;
        });
    }
    // Replaces the value under the key or adds the key. The sheet must already hold a dictionary,
    // because the pointer is dereferenced at once.
    static void put(HistExtraSheet& s, std::string_view key, plist::Value v) {
        (*s.dict.dict())[std::string(key)] = std::move(v);
    }
    static SInt32 pref32(std::size_t offset) { return prefs::read<SInt32>(offset); }

    OBJ** obj = nullptr;
    OBJ** other = nullptr;
    // A reference, so assigning to it in a test changes the global itself.
    OBJ**& selected = gSelObj; // the board view's selection
    std::vector<OBJ**> taken;
    // Keeps its default state when an opening is refused; runs tells the two situations apart.
    HistExtraSheet shown;
    int runs = 0;
    test::RecordingPresenter alerts;
    // As members, the three scopes exist before SetUp installs its capture and last until after
    // TearDown.
    hooks::Hooks<HistEditorHooks>::Scoped editorScope;
    hooks::Hooks<matching::PicturePort>::Scoped pictureScope;
    hooks::Hooks<HistExtraHooks>::Scoped extraScope;
};

TEST_F(HistExtraTest, AnotherObjectThanTheSelectedShowsTheTextAndOpensNothing) {
    // Both widenings start non-zero, because an accepted opening would set them to 0 and the
    // difference would show.
    prefs::write<SInt32>(kPrefHistExpandTrapArea, 1);
    prefs::write<SInt32>(kPrefHistExpandLevel, 300);
    selected = other;
    EXPECT_FALSE(open([](HistExtraSheet&) { return kExtraTagOK; }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(alerts.messages, std::vector<std::string>{std::string(kExtraNotSelected)});
    // SetUp left this true, so even a refused opening clears it, unlike the two widenings checked
    // next.
    EXPECT_FALSE(gAngleToAll);
    EXPECT_EQ(pref32(kPrefHistExpandTrapArea), 1) << "a refused opening changes nothing";
    EXPECT_EQ(pref32(kPrefHistExpandLevel), 300);

    // With no edited object there is nothing to refuse either.
    gParam = nullptr;
    // This refusal is silent: the message count stays at the 1 left by the first attempt.
    EXPECT_FALSE(open([](HistExtraSheet&) { return kExtraTagOK; }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(alerts.messages.size(), 1u);
}

TEST_F(HistExtraTest, TheSheetShowsTheObjectAndThePreferencesAndCancelLeavesTheWideningsAtZero) {
    test::ScopedValue<SInt32> doal{gHasDOAL, 1};
    (**obj).gainSet = 4;
    (**obj).useKind = 7;
    prefs::write<SInt32>(kPrefHistOptions, SInt32(kHistOptionPreview | hist::kHistOptionAllColours));
    prefs::write<SInt32>(kPrefHistPreviewStrength, 60);
    // Non-zero on purpose: the sheet must show 0 for both, and the record must hold 0 after
    // Cancel.
    prefs::write<SInt32>(kPrefHistExpandTrapArea, 1);
    prefs::write<SInt32>(kPrefHistExpandLevel, 250);
    prefs::write<UInt8>(kPrefHistGlobalSearch, 3);
    prefs::write<UInt8>(kPrefHistLocalSearch, 2);
    histEditor().controls.preFilter = true;
    histEditor().controls.contrast = true;

    // The result is true although Cancel was pressed: it tells that the sheet ran, not that it was
    // confirmed.
    EXPECT_TRUE(open([](HistExtraSheet&) { return kExtraTagCancel; }));
    const plist::Value& d = shown.dict;
    const struct {
        std::string_view key;
        long value;
    } expected[] = {
        {kExtraObjAngle, 30},      {kExtraObjAngleEN, 1},  {kExtraKindOfWorld, 3},
        {kExtraKindOfWorldEN, 1},  {kExtraImageRGB, 1},    {kExtraImageRGBPercent, 60},
        {kExtraKindOfItem, 7},     {kExtraAngleToAll, 0},  {kExtraExpTrapArea, 0},
        {kExtraExpHistPercent, 0}, {kExtraFwGainIndex, 4}, {kExtraClickFwGainIndex, 0},
        {kExtraGlobalSearch, 3},   {kExtraLocalSearch, 2}, {kExtraAppendAllColor, 1},
    };
    // The angle-to-all entry is 0 although SetUp set the flag, and both widenings are 0 although 1
    // and 250 were stored. The other values come from the object and the preferences as written
    // above.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        // The key is looked up first, so an expected 0 can't be met by an entry that is absent.
        ASSERT_NE(d.dict()->find(e.key), d.dict()->end());
        EXPECT_EQ(extraInt(d, e.key), e.value);
    }
    EXPECT_EQ(shown.cameraImage, kExtraOwnSetImage);
    // The editor's switches went into the object on opening.
    EXPECT_NE(obj::get<UInt16>(obj, kObjHistPreFilter), 0);
    // Compared under the mask, since the options word can carry other bits as well.
    EXPECT_EQ(obj::get<UInt16>(obj, kObjHistOptions) & kObjHistContrast, kObjHistContrast);
    // Cancel writes nothing else, and the widenings stay at the 0 the opening gave them.
    EXPECT_EQ(pref32(kPrefHistExpandTrapArea), 0);
    EXPECT_EQ(pref32(kPrefHistExpandLevel), 0);
    EXPECT_EQ(pref32(kPrefHistPreviewStrength), 60);
    EXPECT_EQ((**obj).gainSet, 4);
    // The edit counter moves on OK, where it rises by one, and not on Cancel.
    EXPECT_EQ(histEditor().controls.edited, 0);
    EXPECT_TRUE(taken.empty());
}

// Checks the rule twice: in the enabled entry of the dictionary and in what OK writes. The new
// angle is put in even where the field is disabled, so OK itself has to keep the old 15.
TEST_F(HistExtraTest, TheAngleIsEditableOnlyInAListAndUnlocked) {
    OBJ** alone = nullptr; // the only object of side B: no neighbour in its list
    {
        SideScope side(kSideB);
        alone = newObj();
    }
    // Bit 0x80 locks the angle while 0x8000 has no effect on it. The last case has no lock bit and
    // fails just because the object has no neighbour.
    const struct {
        OBJ** o;
        UInt16 flags204;
        bool editable;
    } cases[] = {{obj, 0, true}, {obj, 0x80, false}, {obj, 0x8000, true}, {alone, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.o == alone ? "alone" : "listed") << " " << c.flags204);
        (**c.o).flags204 = c.flags204;
        (**c.o).rollAngle = 15;
        EXPECT_EQ(extraInt(HistExtraDictionary(c.o), kExtraObjAngleEN), c.editable ? 1 : 0);
        // Both globals must move to the case's object, or the opening would be refused and the
        // angle would stay 15 for the wrong reason.
        gParam = selected = c.o;
        open([](HistExtraSheet& s) {
            put(s, kExtraObjAngle, 45L);
            return kExtraTagOK;
        });
        EXPECT_EQ((**c.o).rollAngle, c.editable ? 45 : 15);
    }
}

TEST_F(HistExtraTest, OkWritesThePreferencesAndTheObject) {
    // The level is the entered value times 100, cut to an integer. In double arithmetic 0.29 * 100
    // is slightly below 29 and would be cut to 28; as a float product it is 29. A negative
    // strength becomes the default, whereas 0 is a valid strength and is stored.
    const struct {
        double expHist;
        long strength;
        SInt32 storedLevel;
        SInt32 storedStrength;
    } cases[] = {
        {2.5, -1, 250, kExtraDefaultStrength}, // the check widens by 250 / 10000 = 0.025
        {0.29, 40, 29, 40},                    // entered as a float, 0.29 stays 29
        {0.255, 0, 25, 0},                     // truncated, not rounded
        {0, -30, 0, kExtraDefaultStrength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expHist);
        // Bit 0x10 belongs to neither switch, so it shows whether the other bits survive.
        // Rewriting the word in each round also clears the two switches, so every OK has to set
        // them again.
        prefs::write<SInt32>(kPrefHistOptions, SInt32(0x10));
        // Both counters run on through the loop, so each round compares with its own starting
        // values.
        const short changes = upeddata;
        const int edited = histEditor().controls.edited;
        EXPECT_TRUE(open([&](HistExtraSheet& s) {
            put(s, kExtraExpHistPercent, c.expHist);
            put(s, kExtraImageRGBPercent, c.strength);
            put(s, kExtraImageRGB, 1L);
            put(s, kExtraAppendAllColor, true);
            put(s, kExtraExpTrapArea, 1L);
            put(s, kExtraKindOfItem, 5L);
            put(s, kExtraAngleToAll, 1L);
            put(s, kExtraGlobalSearch, 4L);
            put(s, kExtraLocalSearch, 5L);
            return kExtraTagOK;
        }));
        EXPECT_EQ(pref32(kPrefHistExpandLevel), c.storedLevel);
        EXPECT_EQ(pref32(kPrefHistPreviewStrength), c.storedStrength);
        EXPECT_EQ(pref32(kPrefHistOptions), SInt32(0x10 | kHistOptionPreview | hist::kHistOptionAllColours))
            << "other bits of the options word are kept";
        EXPECT_EQ(pref32(kPrefHistExpandTrapArea), 1);
        EXPECT_EQ(prefs::read<UInt8>(kPrefHistGlobalSearch), 4);
        EXPECT_EQ(prefs::read<UInt8>(kPrefHistLocalSearch), 5);
        EXPECT_EQ((**obj).useKind, 5);
        EXPECT_TRUE(gAngleToAll);
        // The sum is an int; the cast brings it back to the counter's width, so a wrap at the end
        // of the range compares equal.
        EXPECT_EQ(upeddata, short(changes + 1));
        EXPECT_EQ(histEditor().controls.edited, edited + 1);
    }
    // Switching options off clears only their bits.
    open([](HistExtraSheet& s) {
        put(s, kExtraImageRGB, 0L);
        put(s, kExtraAppendAllColor, false);
        return kExtraTagOK;
    });
    EXPECT_EQ(pref32(kPrefHistOptions), 0x10);
    // This opening never put the angle-to-all entry, yet the flag set by the rounds above is gone:
    // the sheet starts that entry at 0 and OK stores it.
    EXPECT_FALSE(gAngleToAll);
}

// A world whose upper half is mid grey and lower half black, and one frame over the whole object
// whose window 0.02..0.98 must hold every pixel: half of them lie below it.
GWorldPtr halfGreyWorld(Rect r) {
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    // The top two bits of a PixMap's rowBytes are flags, not length; without the mask the row
    // stride would be wrong.
    const long rowBytes = (**pm).rowBytes & 0x3FFF;
    for (int v = 0; v < r.bottom - r.top; ++v) {
        UInt8* row = reinterpret_cast<UInt8*>((**pm).baseAddr) + v * rowBytes;
        for (int h = 0; h < r.right - r.left; ++h) {
            // For a height of 60, rows 0 to 29 are grey and 30 to 59 black. An object over rows 10
            // to 49 therefore gets 20 rows of each.
            const UInt8 level = v < (r.bottom - r.top) / 2 ? 0x80 : 0;
            row[h * 4] = 0xFF, row[h * 4 + 1] = level, row[h * 4 + 2] = level, row[h * 4 + 3] = level;
        }
    }
    // Ownership passes to the caller, who must dispose of the world.
    return world;
}

// The view area and the outline have the same size, so the frame covers the whole object however
// it is scaled. With an OK share of 100 a single pixel outside the window is enough to fail it.
plist::Value wholeObjectFrame(double w, double h) {
    plist::Dict set;
    set[std::string(hist::kLower)] = 0.02;
    set[std::string(hist::kUpper)] = 0.98;
    set[std::string(hist::kOkPercent)] = 100.0;
    set[std::string(hist::kItemRGB)] = "GRAY";
    plist::Dict f;
    f[std::string(hist::kFrameArray)] =
        plist::Array{plist::Value(plist::Array{0.0, 0.0, w, h, hist::kToolRect, 1.0, 0, 0}),
                     plist::Value(plist::Array{0.0, 0.0, w, h})};
    f[std::string(hist::kParamArray)] = plist::Array{plist::Value(set)};
    f[std::string(hist::kFrameNumber)] = 1;
    return plist::Value(f);
}

TEST_F(HistExtraTest, TheCheckWidensByTheEnteredExpandHistogramValue) {
    const Rect area{10, 10, 50, 50};
    (**obj).rect = area;
    // The universal part has to be attached first, because the archived frames are stored in its
    // fields.
    UniObj** u = newUniversalHandleTypes(obj, kHistDeChecksUniversal);
    ASSERT_NE(u, nullptr);
    HistObject* controller = HistObject::shared();
    controller->frames() = plist::Array{wholeObjectFrame(40, 40)};
    Handle archive = controller->saveToPtr();
    // The shared controller served just to make the archive. It is emptied so that the frames can
    // reach the mask only through the object's data.
    controller->frames().clear();
    ASSERT_NE(archive, nullptr);
    // The field is 32 bits wide, so it takes the handle's id, not its pointer. The length beside
    // it must match the archive.
    uni::put32(u, uni::kDataBlock, HandleToId(archive));
    uni::put32(u, uni::kDataLength, UInt32(GetHandleSize(archive)));
    // Built once, after the data is in place and before the loop: the widening has to act in the
    // check, not in the mask.
    ASSERT_TRUE(MakeHistDeMask(obj));
    GWorldPtr world = halfGreyWorld(Rect{0, 0, 60, 60});
    // 0.1 widens by 0.001 only; 2.5 widens by 0.025 and takes the black pixels in.
    for (const auto& [entered, passes] : {std::pair{0.0, false}, {0.1, false}, {2.5, true}}) {
        SCOPED_TRACE(entered);
        open([entered](HistExtraSheet& s) {
            put(s, kExtraExpTrapArea, 1L);
            put(s, kExtraExpHistPercent, entered);
            return kExtraTagOK;
        });
        // At 0.1 the lower edge moves from 0.02 to 0.019 and black at 0 stays out; at 2.5 it moves
        // to -0.005 and black is in. The entries don't add up, since each opening starts the
        // widening at 0.
        HistDeCheck(world, obj);
        EXPECT_EQ(((**obj).flags & kObjFlagNG) == 0, passes);
    }
    DisposeGWorld(world);
}

TEST_F(HistExtraTest, CameraSetButtons) {
    struct Case {
        const char* what;
        int tag;
        long kind, set;
        int chosen; // the chooser's answer (tag 10)
        long kindAfter, setAfter, click;
        const char* image;
    };
    // The outcomes follow from kind and set: choosing 2 over kind 3 clears the kind, choosing 0
    // keeps it, and dropping needs both to be non-zero. The click entry is 1 exactly in the cases
    // where a choice or a drop took effect.
    const Case cases[] = {
        {"a set chosen over a lighting kind clears the kind", kExtraTagChooseSet, 3, 0, 2, 0, 2, 1,
         kExtraOwnSetImage},
        {"no set chosen changes nothing", kExtraTagChooseSet, 3, 0, kExtraNoSetChosen, 3, 0, 0,
         kExtraNoSetImage},
        {"the standard set chosen keeps the kind", kExtraTagChooseSet, 3, 2, 0, 3, 0, 1, kExtraNoSetImage},
        {"dropping a set beside a kind", kExtraTagDropSet, 3, 2, 0, 3, 0, 1, kExtraNoSetImage},
        {"dropping needs a kind", kExtraTagDropSet, 0, 2, 0, 0, 2, 0, kExtraOwnSetImage},
        {"dropping needs a set", kExtraTagDropSet, 3, 0, 0, 3, 0, 0, kExtraNoSetImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sheet is built by hand without an opening, so each case starts from a fresh
        // dictionary and nothing is carried over.
        HistExtraSheet s;
        s.dict = HistExtraDictionary(obj);
        put(s, kExtraKindOfWorld, c.kind);
        put(s, kExtraFwGainIndex, c.set);
        // The image must match the starting set, because the cases that change nothing check that
        // it is left alone.
        s.cameraImage = extraCameraImage(c.set);
        // A value that is no case's set, so a chooser that was not called can't pass the
        // comparison below.
        int askedSet = -2;
        short askedDialog = 0;
        dialogAction(s, c.tag, [&](int current, short dialog) {
            askedSet = current;
            askedDialog = dialog;
            return c.chosen;
        });
        EXPECT_EQ(extraInt(s.dict, kExtraKindOfWorld), c.kindAfter);
        EXPECT_EQ(extraInt(s.dict, kExtraFwGainIndex), c.setAfter);
        EXPECT_EQ(extraInt(s.dict, kExtraClickFwGainIndex), c.click);
        EXPECT_EQ(s.cameraImage, c.image);
        // These buttons leave the sheet open; of the tags tried here, OK and Cancel are the ones
        // that give it a closing code.
        EXPECT_EQ(s.code, kExtraRunning);
        if (c.tag == kExtraTagChooseSet) {
            EXPECT_EQ(askedSet, c.set);
            EXPECT_EQ(askedDialog, kExtraCalibDialog);
        }
    }
    // An empty sheet is enough here: the two closing buttons need neither dictionary nor chooser,
    // and the later press replaces the earlier code.
    HistExtraSheet s;
    dialogAction(s, kExtraTagOK, {});
    EXPECT_EQ(s.code, kExtraOK);
    dialogAction(s, kExtraTagCancel, {});
    EXPECT_EQ(s.code, kExtraCancel);
}

TEST_F(HistExtraTest, AChosenCameraSetReplacesTheLightingKindAndTakesNewPictures) {
    test::ScopedValue<SInt32> doal{gHasDOAL, 1};
    test::ScopedValue<UInt8> wanted{gWantsWorld, 3};
    // Calls openExtra directly because two buttons are pressed in one run and the first needs a
    // chooser that answers 2.
    EXPECT_TRUE(openExtra([](HistExtraSheet& s) {
        dialogAction(s, kExtraTagChooseSet, [](int, short) { return 2; });
        dialogAction(s, kExtraTagOK, {});
        return s.code;
    }));
    EXPECT_EQ((**obj).worldNo, 0) << "the object is judged under its own set, not a lighting kind";
    // The wanted lighting was 3 as well and must follow the object to 0.
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ((**obj).gainSet, 2);
    // Masked, so the test asks that these bits are set and leaves the rest of the word open.
    EXPECT_EQ(UInt16((**obj).changeBits) & kExtraSetStateBits, kExtraSetStateBits);
    EXPECT_EQ(histEditor().controls.hasTempGain, 1);
    EXPECT_EQ(taken, (std::vector<OBJ**>{obj, obj})) << "one picture for the lighting, one for the set";
}

TEST_F(HistExtraTest, ALightingKindIsSwitchedOnlyWithDOALAndNeverToTheLastItem) {
    // Each case starts from kind 3. Only the change to 4 with DOAL present is stored and takes a
    // picture; the same kind, the last item and a missing DOAL leave 3 and take none.
    const struct {
        SInt32 doal;
        long kind;
        UInt8 stored;
        std::size_t pictures;
    } cases[] = {{1, 4, 4, 1}, {1, 3, 3, 0}, {1, kExtraLastKind, 3, 0}, {0, 4, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "DOAL " << c.doal << " kind " << c.kind);
        test::ScopedValue<SInt32> doal{gHasDOAL, c.doal};
        (**obj).worldNo = 3;
        // The record of pictures grows over the loop, so it is emptied to count this case alone.
        taken.clear();
        open([&](HistExtraSheet& s) {
            put(s, kExtraKindOfWorld, c.kind);
            return kExtraTagOK;
        });
        EXPECT_EQ((**obj).worldNo, c.stored);
        EXPECT_EQ(taken.size(), c.pictures);
    }
}

} // namespace
