// The replace-colour editor driven the way its window drives it, by item numbers, on a stamp's
// object whose pictures were grabbed from generated boards (a grey body on a green board, with
// pixel noise and a different lighting on each board): what it lists, what it writes into the
// object, when the program counts as changed, and when it refuses to open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "checks/color/replace_colour_edit.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace {

using namespace q7n::color;
using namespace q7n::replace;

// A 16-bit pixel of 5-bit channels.
constexpr UInt16 rcPx(int r, int g, int b) {
    return UInt16(r << 10 | g << 5 | b);
}

// A board image: green board, the object's body in its colour (only `bodyColumns` columns about
// the centre when given, the rest in a pad colour), every pixel with ±1 of noise per channel.
struct RcBoard {
    // degrees: the body is the object rectangle turned clockwise by it about its centre.
    RcBoard(Rect object, int r, int g, int b, unsigned seed, int bodyColumns = -1, double degrees = 0) {
        const Rect bounds{0, 0, 160, 200};
        EXPECT_EQ(NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-1, 1);
        const int centre = (object.left + object.right) / 2;
        for (int v = 0; v < bounds.bottom; ++v) {
            for (int h = 0; h < bounds.right; ++h) {
                int cr = 2, cg = 18, cb = 4;
                const double a = degrees * 3.14159265358979 / 180, cx = (object.left + object.right) / 2.0,
                             cy = (object.top + object.bottom) / 2.0;
                // The pixel turned back about the centre lies in the upright rectangle.
                const double x = cx + (h + 0.5 - cx) * std::cos(a) + (v + 0.5 - cy) * std::sin(a);
                const double y = cy - (h + 0.5 - cx) * std::sin(a) + (v + 0.5 - cy) * std::cos(a);
                const bool inObject =
                    y >= object.top && y < object.bottom && x >= object.left && x < object.right;
                if (inObject) {
                    const bool body =
                        bodyColumns < 0 || (h >= centre - bodyColumns / 2 && h < centre + bodyColumns / 2);
                    cr = body ? r : 28, cg = body ? g : 26, cb = body ? b : 6;
                }
                const auto ch = [&](int c) { return std::clamp(c + noise(rng), 0, 31); };
                store16(pixelAddress(GetGWorldPixMap(w), h, v), rcPx(ch(cr), ch(cg), ch(cb)));
            }
        }
    }
    ~RcBoard() { DisposeGWorld(w); }
    RcBoard(const RcBoard&) = delete;
    RcBoard& operator=(const RcBoard&) = delete;
    GWorldPtr w = nullptr;
};

// The window as the editor sees it, recording what it is told and answering as scripted.
struct RcWindow final : ReplaceColorEditWindow {
    void drawPicLis(const std::vector<ReplaceColorListEntry>& l, RGBColor m, UInt8 f) override {
        list = l;
        master = m;
        flag = f;
        ++draws;
    }
    void showNode(long index) override { shown.push_back(index); }
    void setItemNum(short tag, long num) override { nums[tag] = num; }
    void setItemEnable(short tag, bool on) override { enabled[tag] = on; }
    bool GetColor(RGBColor in, RGBColor* out) override {
        asked.push_back(in);
        if (!colourAnswer) return false;
        *out = *colourAnswer;
        return true;
    }
    short popUpFillModeMenu(short checked) override {
        menuChecked = checked;
        return menuAnswer;
    }
    void editorClosed() override { ++closed; }

    std::vector<ReplaceColorListEntry> list;
    RGBColor master{};
    UInt8 flag = 0;
    int draws = 0;
    std::vector<long> shown;
    std::map<short, long> nums;
    std::map<short, bool> enabled;
    std::vector<RGBColor> asked;
    std::optional<RGBColor> colourAnswer;
    short menuAnswer = -1;
    short menuChecked = -2;
    int closed = 0;
};

bool rcSame(RGBColor a, RGBColor b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
// The same colour in the 5-bit channels of a 16-bit picture.
bool rcSame5(RGBColor a, RGBColor b) {
    return a.red >> 11 == b.red >> 11 && a.green >> 11 == b.green >> 11 && a.blue >> 11 == b.blue >> 11;
}

// The fields of a stored replace-colour record.
struct RcRecord {
    SInt32 type = 0, version = 0, count = 0, sample = 0, tolerance = 0, area = 0, preview = 0, fill = 0;
    RGBColor master{};
    struct Entry {
        UInt16 flag;
        RGBColor colour;
    };
    std::vector<Entry> entries;
    long size = 0;
};
std::optional<RcRecord> rcRecordOf(OBJ** o) {
    UniObj** u = getUniversalHandle(o, ReplaceColorTypeUniversal);
    if (!u) return std::nullopt;
    const UInt8* b = reinterpret_cast<const UInt8*>(*u);
    RcRecord r;
    r.size = GetHandleSize(reinterpret_cast<Handle>(u));
    auto i32 = [&](std::size_t at) {
        SInt32 v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        UInt16 v;
        std::memcpy(&v, b + at, 2);
        return v;
    };
    r.type = i32(0);
    r.version = i32(4);
    r.count = i32(kEntryCount);
    r.sample = i32(kSampleSize);
    r.tolerance = i32(kColorLimit);
    r.area = i32(kInsidePercent);
    r.preview = i32(kPaintMaster);
    r.fill = i32(kWidenLevel);
    r.master = RGBColor{u16(kMasterColor), u16(kMasterColor + 2), u16(kMasterColor + 4)};
    for (SInt32 k = 0; k < r.count && long(kEntries + kEntrySize * std::size_t(k + 1)) <= r.size; ++k) {
        const std::size_t at = kEntries + kEntrySize * std::size_t(k);
        r.entries.push_back({u16(at), RGBColor{u16(at + 2), u16(at + 4), u16(at + 6)}});
    }
    return r;
}

constexpr int kRcOptionKey = 58;

// Holds the Option key down for its lifetime, so that a failing check never leaves it held.
struct RcOptionHeld {
    RcOptionHeld() { q7n::input::inputState().keyPressed(kRcOptionKey); }
    ~RcOptionHeld() { q7n::input::inputState().keyReleased(kRcOptionKey); }
    RcOptionHeld(const RcOptionHeld&) = delete;
    RcOptionHeld& operator=(const RcOptionHeld&) = delete;
};

constexpr Rect kBody{60, 70, 100, 130}; // 40 high, 60 wide

class ReplaceColorEditTest : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
        auto& h = replaceColorEditHooks();
        h.Open_ReplaceColorEdit = [this](OBJ** o) -> ReplaceColorEditWindow* {
            opened.push_back(o);
            return &window;
        };
        gSelObj = nullptr;
        board = std::make_unique<RcBoard>(kBody, 12, 12, 13, 7);
        savedWorld = gWorld;
        gWorld = board->w;
    }
    void TearDown() override {
        CloseReplaceColorEditClass();
        gWorld = savedWorld;
        board.reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // A stamp's object over the body with one picture per lighting, each grabbed from a board of
    // its own (the first picture in the first lighting).
    OBJ** stampObject(Rect r, const std::vector<std::array<int, 3>>& lightings) {
        OBJ** o = newObj();
        (**o).kind = kKindCHIP;
        (**o).stampNo = 1;
        (**o).rect = r;
        SetHandleSize(q7n::obj::asHandle(o), objSizeForPictures(long(lightings.size())));
        for (std::size_t i = 0; i < lightings.size(); ++i) {
            RcBoard shot(r, lightings[i][0], lightings[i][1], lightings[i][2], unsigned(100 + i));
            q7n::obj::setPicSlot(o, int(i), GWorld2PicHandle(shot.w, &r));
        }
        (**o).picNum = SInt16(lightings.size());
        return o;
    }
    static const inline std::vector<std::array<int, 3>> kThreeLightings{
        {12, 12, 13}, {14, 14, 15}, {10, 11, 11}};

    // A record of the object's own, as an earlier session of the editor left it.
    static void giveRecord(OBJ** o, const std::vector<RcRecord::Entry>& entries, RGBColor master) {
        Handle h = NewHandleClear(Size(kEntries + kEntrySize * entries.size()));
        auto put32 = [&](std::size_t at, SInt32 v) { std::memcpy(*h + at, &v, 4); };
        put32(0, ReplaceColorTypeUniversal);
        put32(kEntryCount, SInt32(entries.size()));
        put32(kSampleSize, 10);
        put32(kColorLimit, 20);
        put32(kInsidePercent, 70);
        const UInt16 m[3] = {master.red, master.green, master.blue};
        std::memcpy(*h + kMasterColor, m, 6);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const UInt16 e[4] = {entries[k].flag, entries[k].colour.red, entries[k].colour.green,
                                 entries[k].colour.blue};
            std::memcpy(*h + kEntries + kEntrySize * k, e, 8);
        }
        addUniversalHandleTypes(o, reinterpret_cast<UniObj**>(h));
    }

    // The colour a picture node shows: the average of the picture's sample square.
    static RGBColor averageOf(PicHandle p, short sampleSize = kDefaultSampleSize) {
        CReplaceColor c;
        c.sampleSize = sampleSize;
        RGBColor out{};
        c.GetPicRGB(p, &out);
        return out;
    }

    RcWindow window;
    std::vector<OBJ**> opened;
    OBJ**& selection = gSelObj; // the board view's selection
    std::unique_ptr<RcBoard> board;
    GWorldPtr savedWorld = nullptr;
    q7n::test::RecordingPresenter alerts;
    q7n::hooks::Hooks<ReplaceColorEditHooks>::Scoped keepHooks;
};

// Opening on a stamp's object without a record: one picture node per picture, the first picture
// last, every node selected, the master colour the first picture's, the editor modified and the
// slider values shown.
TEST_F(ReplaceColorEditTest, OpensWithOnePictureNodePerStampPicture) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    EXPECT_TRUE(alerts.messages.empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], nullptr); // the window opens on no object
    ASSERT_EQ(e.nodes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(e.nodes()[i].picture) << i;
        EXPECT_TRUE(e.nodes()[i].selected) << i;
        EXPECT_TRUE(rcSame(e.nodes()[i].color, averageOf(q7n::obj::picSlot(o, int(2 - i))))) << i;
    }
    // The three lightings give three different colours.
    EXPECT_FALSE(rcSame(e.nodes()[0].color, e.nodes()[2].color));
    EXPECT_TRUE(rcSame(e.masterColor, e.nodes()[2].color));
    EXPECT_EQ(e.modified, 1);
    EXPECT_EQ(e.editedObject(), o);
    EXPECT_EQ(window.list.size(), 3u);
    EXPECT_TRUE(rcSame(window.master, e.masterColor));
    EXPECT_EQ(window.nums[kRCItemToleranceValue], 16);
    EXPECT_EQ(window.nums[kRCItemSampleSizeValue], 12);
    EXPECT_EQ(window.nums[kRCItemAreaValue], 60);

    // A second open while one is open does nothing, even on another object.
    OBJ** other = stampObject(Rect{20, 20, 50, 50}, {{12, 12, 13}});
    OpenReplaceColorEditClass(other);
    EXPECT_EQ(gReplaceColorEditClass, &e);
    EXPECT_EQ(e.editedObject(), o);
    EXPECT_EQ(opened.size(), 1u);

    // Closing answers 1 once and tells the window; the object keeps no record (nothing accepted).
    EXPECT_EQ(CloseReplaceColorEditClass(), 1);
    EXPECT_EQ(CloseReplaceColorEditClass(), 0);
    EXPECT_EQ(window.closed, 1);
    EXPECT_EQ(gReplaceColorEditClass, nullptr);
    EXPECT_FALSE(rcRecordOf(o));
}

// An object whose colour fills less than half of its area (a narrow body between two pads) is
// refused with the message and no editor; with Option held the test is skipped.
TEST_F(ReplaceColorEditTest, AnUnevenObjectIsRefused) {
    const Rect pads{20, 20, 60, 80};
    RcBoard uneven(pads, 12, 12, 13, 9, 14); // 14 of 36 inner columns: under 40 %
    gWorld = uneven.w;
    OBJ** o = stampObject(pads, {{12, 12, 13}});
    OpenReplaceColorEditClass(o);
    EXPECT_EQ(gReplaceColorEditClass, nullptr);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_EQ(alerts.messages[0],
              q7n::alerts::numberedText(kReplaceColorMessageList, kReplaceColorLowFillItem));
    EXPECT_FALSE(alerts.messages[0].empty());
    gWorld = board->w;
}

struct ItemCase {
    const char* name;
    bool ownRecord;             // the object already has a record
    long select;                // node selected before the items (-1: as loaded)
    std::vector<short> items;   // sent in order
    bool closes;                // the last item closes the window
    int counted;                // change-counter steps of the items
    std::optional<int> entries; // the object's record afterwards (nothing: no record)
    std::vector<UInt16> flags;  // its entry flags, in order
};

// Each command as the window sends it, and what the object holds afterwards.
TEST_F(ReplaceColorEditTest, CommandsByItemNumber) {
    const ItemCase cases[] = {
        {"OK attaches the three picture colours", false, -1, {kRCItemOK}, true, 1, 3, {1, 1, 1}},
        {"Cancel writes nothing", false, -1, {kRCItemCancel}, true, 0, std::nullopt, {}},
        {"an added colour goes first", false, -1, {kRCItemAddColor, kRCItemOK}, true, 1, 4, {0, 1, 1, 1}},
        {"a duplicate is an own colour", false, 1, {kRCItemDuplicate, kRCItemOK}, true, 1, 4, {0, 1, 1, 1}},
        {"a picture node is never deleted", false, 0, {kRCItemDelete, kRCItemOK}, true, 1, 3, {1, 1, 1}},
        {"an own colour is deleted",
         false,
         -1,
         {kRCItemAddColor, kRCItemDelete, kRCItemOK},
         true,
         1,
         3,
         {1, 1, 1}},
        {"replacement off removes the record",
         true,
         -1,
         {kRCItemReplaceOff, kRCItemOK},
         true,
         1,
         std::nullopt,
         {}},
        {"replacement off twice keeps it",
         true,
         -1,
         {kRCItemReplaceOff, kRCItemReplaceOff, kRCItemOK},
         true,
         1,
         4,
         {0, 1, 1, 1}},
        {"an unknown item does nothing", false, -1, {7}, false, 0, std::nullopt, {}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = stampObject(kBody, kThreeLightings);
        if (c.ownRecord)
            giveRecord(o, {{0, RGBColor{0x1000, 0x2000, 0x3000}}}, RGBColor{0x1000, 0x2000, 0x3000});
        selection = o;
        OpenReplaceColorEditClass(o);
        ASSERT_NE(gReplaceColorEditClass, nullptr);
        CReplaceColorEdit& e = *gReplaceColorEditClass;
        if (c.select >= 0) e.selectWithIndex(c.select);
        const short before = upeddata;
        Boolean closes = false;
        for (short item : c.items) closes = e.HandleItemHit(item);
        EXPECT_EQ(bool(closes), c.closes);
        EXPECT_EQ(upeddata - before, c.counted);
        const auto record = rcRecordOf(o);
        ASSERT_EQ(record.has_value(), c.entries.has_value());
        if (record) {
            EXPECT_EQ(record->type, ReplaceColorTypeUniversal);
            EXPECT_EQ(record->version, 1);
            EXPECT_EQ(record->count, *c.entries);
            EXPECT_EQ(record->size, long(kEntries + kEntrySize * std::size_t(*c.entries)));
            EXPECT_EQ(record->sample, c.ownRecord ? 10 : 12);
            EXPECT_EQ(record->tolerance, c.ownRecord ? 20 : 16);
            EXPECT_EQ(record->area, c.ownRecord ? 70 : 60);
            ASSERT_EQ(record->entries.size(), c.flags.size());
            for (std::size_t k = 0; k < c.flags.size(); ++k) {
                EXPECT_EQ(record->entries[k].flag, c.flags[k]) << k;
                EXPECT_TRUE(rcSame(record->entries[k].colour, e.nodes()[k].color)) << k;
            }
            EXPECT_TRUE(rcSame(record->master, e.masterColor));
        }
        if (c.counted) {
            EXPECT_TRUE(UInt16((**o).changeBits) & kObjEditReplacePicture);
        }
        // Destroying an accepted editor writes and counts once more.
        const short atClose = upeddata;
        EXPECT_EQ(CloseReplaceColorEditClass(), 1);
        EXPECT_EQ(upeddata - atClose, c.counted ? 1 : 0);
        EXPECT_EQ(rcRecordOf(o).has_value(), c.entries.has_value());
    }
}

// The record the editor writes drives the run's replacement: a later board in a lighting the list
// knows gets the master colour over the object's body.
TEST_F(ReplaceColorEditTest, TheWrittenRecordReplacesTheBodyOnALaterBoard) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    const RGBColor master = gReplaceColorEditClass->masterColor;
    EXPECT_TRUE(gReplaceColorEditClass->HandleItemHit(kRCItemOK));
    CloseReplaceColorEditClass();
    RcBoard later(kBody, 14, 14, 15, 31); // the second lighting, new noise
    EXPECT_GE(ReplaceObjColor(later.w, o, kBody), 50);
    const UInt16 centre = load16(pixelAddress(GetGWorldPixMap(later.w), 100, 80));
    EXPECT_EQ(centre, rcPx(master.red >> 11, master.green >> 11, master.blue >> 11));
    // Outside the object the board is untouched.
    EXPECT_NE(load16(pixelAddress(GetGWorldPixMap(later.w), 10, 10)),
              rcPx(master.red >> 11, master.green >> 11, master.blue >> 11));
}

// The fill switch turns the remembered mode on (2 when none was remembered yet) and off again,
// the mode items and the master well's menu set and remember a mode, and the window's flags show
// it in bits 4-5.
TEST_F(ReplaceColorEditTest, FillModeIsRememberedInThePreferences) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    struct Step {
        short item;
        SInt32 mode, remembered;
    } steps[] = {
        {kRCItemFillOnOff, 2, 2}, {kRCItemFillOnOff, 0, 2}, {kRCItemFillMode3, 3, 3},
        {kRCItemFillOnOff, 0, 3}, {kRCItemFillOnOff, 3, 3}, {kRCItemFillMode1, 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        e.HandleItemHit(s.item);
        EXPECT_EQ(e.widenLevel, s.mode);
        EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefReplaceFillMode), s.remembered);
        EXPECT_EQ((window.flag >> kReplaceFlagFillShift) & 3, s.mode);
        ASSERT_TRUE(e.workList);
        SInt32 stored;
        std::memcpy(&stored, *e.workList + kWidenLevel, 4);
        EXPECT_EQ(stored, s.mode);
    }
    // OK stores the mode in the object's record.
    e.HandleItemHit(kRCItemOK);
    ASSERT_TRUE(rcRecordOf(o));
    EXPECT_EQ(rcRecordOf(o)->fill, 1);
}

// The colour panel on the master colour and on a node: OK stores the colour, Cancel keeps it; item
// 2000 takes the selected node's colour as the master colour.
TEST_F(ReplaceColorEditTest, ColoursFromThePanelAndFromTheList) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    const RGBColor first = e.masterColor;
    // Cancel in the panel.
    e.HandleItemHit(kRCItemMaster);
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_TRUE(rcSame(window.asked[0], first));
    EXPECT_TRUE(rcSame(e.masterColor, first));
    // OK in the panel.
    const RGBColor blue{0x1000, 0x2000, 0xF000};
    window.colourAnswer = blue;
    e.HandleItemHit(kRCItemMaster);
    EXPECT_TRUE(rcSame(e.masterColor, blue));
    EXPECT_TRUE(rcSame(window.master, blue));
    // An own colour edited through the panel.
    e.HandleItemHit(kRCItemAddColor);
    ASSERT_EQ(e.selectedIndex(), 0);
    const RGBColor red{0xF000, 0x0800, 0x0800};
    window.colourAnswer = red;
    e.HandleItemHit(kRCItemEditColor);
    EXPECT_TRUE(rcSame(e.nodes()[0].color, red));
    // Taking a node's colour as the master colour.
    e.selectWithIndex(2);
    const RGBColor second = e.nodes()[2].color;
    e.HandleItemHit(kRCItemTakeMaster);
    EXPECT_TRUE(rcSame(e.masterColor, second));
    RGBColor inRecord;
    std::memcpy(&inRecord, *e.workList + kMasterColor, 6);
    EXPECT_TRUE(rcSame(inRecord, second));
    e.HandleItemHit(kRCItemOK);
    ASSERT_TRUE(rcRecordOf(o));
    EXPECT_TRUE(rcSame(rcRecordOf(o)->entries[0].colour, red));
    EXPECT_TRUE(rcSame(rcRecordOf(o)->master, second));
}

// The context menu: duplicate and delete only with a selection, delete never for a picture node;
// the switches are checked while on.
TEST_F(ReplaceColorEditTest, ContextMenuFollowsTheSelection) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    struct Case {
        const char* name;
        long select;
        std::vector<short> items;
        bool duplicate, remove, fill, preview, off;
    } cases[] = {
        {"nothing selected", 99, {}, false, false, false, false, false},
        {"a picture node", 1, {}, true, false, false, false, false},
        {"an own colour", -1, {kRCItemAddColor}, true, true, false, false, false},
        {"switches on",
         1,
         {kRCItemFillOnOff, kRCItemPreview, kRCItemReplaceOff},
         true,
         false,
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (short item : c.items) e.HandleItemHit(item);
        if (c.select >= 0) e.selectWithIndex(c.select);
        ReplaceColorMenuState menu;
        e.AdjustMenu(&menu);
        EXPECT_EQ(menu.enabled[2], c.duplicate);
        EXPECT_EQ(menu.enabled[3], c.remove);
        EXPECT_EQ(menu.checked[5], c.fill);
        EXPECT_EQ(menu.checked[6], c.preview);
        EXPECT_EQ(menu.checked[8], c.off);
    }
    EXPECT_EQ(window.flag & (kReplaceFlagOff | kReplaceFlagPreview), kReplaceFlagOff | kReplaceFlagPreview);
}

// The preview paints the master colour over each picture node's body and gives the stamp's own
// pictures back when it goes off; the object's pictures are never touched.
TEST_F(ReplaceColorEditTest, PreviewPaintsThePictureNodes) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    const RGBColor master{0xF800, 0, 0xF800};
    window.colourAnswer = master;
    e.HandleItemHit(kRCItemMaster);
    std::vector<RGBColor> originals;
    for (int k = 0; k < 3; ++k) originals.push_back(averageOf(q7n::obj::picSlot(o, k)));

    e.HandleItemHit(kRCItemPreview);
    EXPECT_EQ(e.paintMaster, 1);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(rcSame5(averageOf(e.nodes()[i].picture), master)) << i;
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(rcSame(averageOf(q7n::obj::picSlot(o, k)), originals[std::size_t(k)]));

    e.HandleItemHit(kRCItemPreview);
    EXPECT_EQ(e.paintMaster, 0);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(rcSame(averageOf(e.nodes()[i].picture), originals[2 - i])) << i;
}

// A record left by an earlier session: own colours come first; an entry flagged as a picture colour
// that no picture gives any longer counts as an own colour, and the settings come from the record.
TEST_F(ReplaceColorEditTest, LoadsAnEarlierRecord) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    std::vector<RcRecord::Entry> entries{{0, RGBColor{0x1111, 0x2222, 0x3333}},
                                         {1, RGBColor{0x4444, 0x5555, 0x6666}}}; // a picture since retaken
    // The record's sample size (10) gave its picture colours.
    const RGBColor p[3] = {averageOf(q7n::obj::picSlot(o, 2), 10), averageOf(q7n::obj::picSlot(o, 1), 10),
                           averageOf(q7n::obj::picSlot(o, 0), 10)};
    for (const RGBColor& c : p) entries.push_back({1, c});
    giveRecord(o, entries, RGBColor{0x0800, 0x0800, 0x0800});
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    ASSERT_EQ(e.nodes().size(), 5u);
    EXPECT_FALSE(e.nodes()[0].picture);
    EXPECT_FALSE(e.nodes()[1].picture);
    EXPECT_TRUE(rcSame(e.nodes()[0].color, entries[0].colour));
    EXPECT_TRUE(rcSame(e.nodes()[1].color, entries[1].colour));
    EXPECT_EQ(e.sampleSize, 10);
    EXPECT_EQ(e.colorLimit, 20);
    EXPECT_EQ(e.insidePercent, 70);
    EXPECT_TRUE(rcSame(e.masterColor, RGBColor{0x0800, 0x0800, 0x0800})); // not black: kept
    e.HandleItemHit(kRCItemOK);
    const auto r = rcRecordOf(o);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->count, 5);
    const UInt16 flags[5] = {0, 0, 1, 1, 1};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(r->entries[k].flag, flags[k]) << k;
}

// Moving the board view's selection with pending edits writes them into the object left and
// counts the change; the editor then edits the new selection, unmodified, with the list menu
// enabled; with no selection the menu goes off and nothing more is written.
TEST_F(ReplaceColorEditTest, FollowingTheSelectionWritesAndCountsPendingEdits) {
    OBJ** a = stampObject(kBody, kThreeLightings);
    OBJ** b = stampObject(Rect{20, 20, 50, 60}, {{12, 12, 13}});
    selection = a;
    OpenReplaceColorEditClass(a);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    e.HandleItemHit(kRCItemAddColor);
    const short before = upeddata;

    e.Idle(); // the selection has not moved
    EXPECT_EQ(upeddata, before);
    EXPECT_FALSE(rcRecordOf(a));

    selection = b;
    e.Idle();
    EXPECT_EQ(upeddata - before, 1);
    ASSERT_TRUE(rcRecordOf(a));
    EXPECT_EQ(rcRecordOf(a)->count, 4);
    EXPECT_EQ(e.editedObject(), b);
    EXPECT_EQ(e.nodes().size(), 1u);
    EXPECT_EQ(e.modified, 0);
    EXPECT_TRUE(window.enabled[kRCItemListMenu]);
    EXPECT_EQ(e.objectRect.top, 20);
    EXPECT_EQ(e.objectRect.right, 60);

    // b was not changed: leaving it writes nothing.
    selection = nullptr;
    e.Idle();
    EXPECT_EQ(upeddata - before, 1);
    EXPECT_FALSE(rcRecordOf(b));
    EXPECT_EQ(e.editedObject(), nullptr);
    EXPECT_TRUE(e.nodes().empty());
    EXPECT_FALSE(window.enabled[kRCItemListMenu]);
}

// The idle step follows the edited object when it is moved on the board view.
TEST_F(ReplaceColorEditTest, IdleFollowsTheObjectsRectangle) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    OffsetRect(&(**o).rect, 10, 5);
    e.Idle();
    EXPECT_EQ(e.objectRect.left, kBody.left + 10);
    EXPECT_EQ(e.objectRect.top, kBody.top + 5);
    const Point c = Rect2Center(&e.objectRect);
    const Point s = Rect2Center(&e.sampleRect);
    EXPECT_EQ(c.h, s.h);
    EXPECT_EQ(c.v, s.v);
}

// The cursor: 128 on the 4-pixel band along the object's edge, 129 elsewhere in the main window
// while a test runs, 0 outside the main window.
TEST_F(ReplaceColorEditTest, CursorOnTheObjectsEdge) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    Point pointer{};
    bool inside = true;
    replaceColorEditHooks().mouseInMainWindow = [&](Point* p) {
        *p = pointer;
        return inside;
    };
    struct Case {
        short v, h;
        bool in, testing;
        short cursor;
    } cases[] = {
        {80, 68, true, false, 128},  {80, 71, true, false, 128}, {80, 72, true, false, 0},
        {80, 131, true, false, 128}, {80, 132, true, false, 0},  {58, 100, true, false, 128},
        {80, 100, true, true, 129},  {80, 100, false, true, 0},  {80, 68, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << "," << c.h);
        pointer = Point{c.v, c.h};
        inside = c.in;
        e.testRunning = c.testing;
        EXPECT_EQ(e.FindObj(), c.cursor);
    }
    e.testRunning = 0;
}

} // namespace

namespace {

// An object erased from the program while the editor is open (deleted on the board view) is
// forgotten: moving the selection on writes nothing into the freed record and counts nothing.
TEST_F(ReplaceColorEditTest, AnErasedObjectIsNeverWritten) {
    OBJ** a = stampObject(kBody, kThreeLightings);
    OBJ** b = stampObject(Rect{20, 20, 50, 60}, {{12, 12, 13}});
    selection = a;
    OpenReplaceColorEditClass(a);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    e.HandleItemHit(kRCItemAddColor);
    disposeObj(a);
    // The freed record's handle is soon given to another block.
    std::vector<Handle> others;
    while (others.size() < 4096 && (others.empty() || others.back() != q7n::obj::asHandle(a)))
        others.push_back(NewHandleClear(kObjBaseSize));
    ASSERT_EQ(others.back(), q7n::obj::asHandle(a));
    const short before = upeddata;
    selection = b;
    e.Idle();
    EXPECT_EQ(upeddata, before);
    EXPECT_EQ(e.editedObject(), b);
    EXPECT_FALSE(rcRecordOf(b));
    const std::vector<UInt8> zeros(kObjBaseSize, 0);
    EXPECT_EQ(std::memcmp(*others.back(), zeros.data(), zeros.size()), 0);
    for (Handle h : others) DisposeHandle(h);
    // An edit on b is written into b.
    e.HandleItemHit(kRCItemAddColor);
    e.HandleItemHit(kRCItemOK);
    EXPECT_TRUE(rcRecordOf(b));
    EXPECT_EQ(upeddata - before, 1);
}

// The sliders: the window stores the value, the item copies it into the working record.
TEST_F(ReplaceColorEditTest, SliderValuesGoIntoTheWorkingRecord) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    struct Case {
        short item;
        SInt16 CReplaceColor::*field;
        std::size_t offset;
        SInt16 value;
    } cases[] = {
        {kRCItemTolerance, &CReplaceColor::colorLimit, kColorLimit, 24},
        {kRCItemSampleSize, &CReplaceColor::sampleSize, kSampleSize, 8},
        {kRCItemArea, &CReplaceColor::insidePercent, kInsidePercent, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        e.modified = 0;
        e.*c.field = c.value;
        const int draws = window.draws;
        EXPECT_FALSE(e.HandleItemHit(c.item));
        ASSERT_TRUE(e.workList);
        SInt32 stored;
        std::memcpy(&stored, *e.workList + c.offset, 4);
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(e.modified, 1);
        EXPECT_GT(window.draws, draws);
    }
    e.DrawSlideValue();
    EXPECT_EQ(window.nums[kRCItemToleranceValue], 24);
    EXPECT_EQ(window.nums[kRCItemSampleSizeValue], 8);
    EXPECT_EQ(window.nums[kRCItemAreaValue], 80);
    e.HandleItemHit(kRCItemOK);
    ASSERT_TRUE(rcRecordOf(o));
    EXPECT_EQ(rcRecordOf(o)->tolerance, 24);
    EXPECT_EQ(rcRecordOf(o)->sample, 8);
    EXPECT_EQ(rcRecordOf(o)->area, 80);
}

// The test button on the live image: a body in a lighting the list knows selects that picture's
// node and scrolls the strip to it; an unknown colour leaves the list alone and marks the object
// with a "?" drawn in white and black; the image goes to the main window each time.
TEST_F(ReplaceColorEditTest, TestButtonMatchesTheLiveImage) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    std::vector<GWorldPtr> shownWorlds;
    replaceColorEditHooks().showWorldInMainWindow = [&](GWorldPtr w) { shownWorlds.push_back(w); };

    RcBoard second(kBody, 14, 14, 15, 41); // the second picture's lighting
    gWorld = second.w;
    e.HandleItemHit(kRCItemTest);
    EXPECT_EQ(e.testRunning, 0);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], 1); // picture 1 is the middle node
    EXPECT_EQ(e.selectedIndex(), 1);
    EXPECT_FALSE(e.nodes()[0].selected);
    ASSERT_EQ(shownWorlds.size(), 1u);
    EXPECT_EQ(shownWorlds[0], second.w);

    RcBoard red(kBody, 28, 4, 4, 43);
    gWorld = red.w;
    e.HandleItemHit(kRCItemTest);
    EXPECT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(e.selectedIndex(), 1);
    int white = 0, black = 0;
    PixMapHandle pm = GetGWorldPixMap(red.w);
    for (int v = kBody.top; v < kBody.bottom; ++v) {
        for (int h = kBody.left; h < kBody.right; ++h) {
            const UInt16 p = load16(pixelAddress(pm, h, v)) & 0x7FFF;
            white += p == 0x7FFF;
            black += p == 0;
        }
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
    EXPECT_EQ(shownWorlds.size(), 2u);
    gWorld = board->w;
}

} // namespace

namespace {

// The frames on the camera window: the object rectangle in the grey pattern, the fill area solid
// and the sample square as an oval, all in the editor's pink; nothing without a camera window.
TEST_F(ReplaceColorEditTest, FramesOnTheCameraWindow) {
    OBJ** o = stampObject(kBody, kThreeLightings);
    selection = o;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    const Rect bounds{0, 0, 160, 200};
    GWorldPtr camera = nullptr;
    ASSERT_EQ(NewGWorld(&camera, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(camera);
    auto pink = [&](int h, int v) { return (load32(pixelAddress(pm, h, v)) & 0xFFFFFF) == 0xFF8080; };
    auto count = [&] {
        int n = 0;
        for (int v = 0; v < 160; ++v)
            for (int h = 0; h < 200; ++h) n += pink(h, v);
        return n;
    };

    e.DrawObjFrame(); // no camera window yet
    EXPECT_EQ(count(), 0);

    // The main window, whose port shows the camera.
    char standIn = 0;
    const q7n::test::ScopedValue<WindowRef> mainWindow(gMainWin, reinterpret_cast<WindowRef>(&standIn));
    const q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowPort(
        q7n::qd::gMainWindowPort, q7n::qd::MainWindowPort{gMainWin, CGrafPtr(camera)});
    e.DrawObjFrame();
    const Rect area = e.replaceRect, sample = e.sampleRect;
    ASSERT_FALSE(EmptyRect(&area));
    int areaEdge = 0, objectEdge = 0;
    for (int v = area.top; v < area.bottom; ++v) areaEdge += pink(area.left, v);
    for (int v = kBody.top; v < kBody.bottom; ++v) objectEdge += pink(kBody.left, v);
    EXPECT_EQ(areaEdge, area.bottom - area.top);
    EXPECT_GT(objectEdge, 0);
    EXPECT_LT(objectEdge, kBody.bottom - kBody.top);
    EXPECT_TRUE(pink((sample.left + sample.right) / 2, sample.top));
    EXPECT_FALSE(pink((sample.left + sample.right) / 2, (sample.top + sample.bottom) / 2));
    EXPECT_FALSE(pink(kBody.left - 1, (kBody.top + kBody.bottom) / 2));

    // Turned a quarter, the fill area (36 wide, 40 high) stands 40 wide about the same centre: its
    // left edge runs down column 80.
    (**o).rect2 = kBody;
    (**o).rollRectFlag = 1;
    (**o).rollAngle = 90;
    e.Idle();
    ASSERT_EQ(e.editorWord, 90);
    const Rect clear{0, 0, 160, 200};
    {
        const q7n::qd::SavedPort saved(camera);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&white);
        PaintRect(&clear);
    }
    e.DrawObjFrame();
    for (int v = 64; v < 96; ++v) EXPECT_TRUE(pink(79, v) || pink(80, v) || pink(81, v)) << v;
    EXPECT_FALSE(pink(area.left, (area.top + area.bottom) / 2));
    DisposeGWorld(camera);
}

} // namespace

namespace {

// With Option held: the opening skips the colour test (an uneven object opens), and the master
// colour item pops up the fill-mode menu with the remembered mode checked instead of the colour
// panel; a choice sets and remembers the mode, no choice changes nothing.
TEST_F(ReplaceColorEditTest, OptionSkipsTheTestAndGivesTheFillModeMenu) {
    const Rect pads{20, 20, 60, 80};
    RcBoard uneven(pads, 12, 12, 13, 9, 14);
    gWorld = uneven.w;
    OBJ** o = stampObject(pads, {{12, 12, 13}});
    selection = o;
    RcOptionHeld option;
    OpenReplaceColorEditClass(o);
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    EXPECT_TRUE(alerts.messages.empty());
    CReplaceColorEdit& e = *gReplaceColorEditClass;

    q7n::prefs::write<SInt32>(kPrefReplaceFillMode, 3);
    window.menuAnswer = -1;
    e.HandleItemHit(kRCItemMaster);
    EXPECT_EQ(window.menuChecked, 3);
    EXPECT_EQ(e.widenLevel, 0);
    window.menuAnswer = 1;
    e.HandleItemHit(kRCItemMaster);
    EXPECT_EQ(e.widenLevel, 1);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefReplaceFillMode), 1);
    EXPECT_TRUE(window.asked.empty()); // the colour panel never opened
    gWorld = board->w;
}

} // namespace

namespace {

// A rotated object (a long body at 60 degrees): the live test lays its area upright before it
// matches, so the whole body counts; matched on the turned image as it lies, the body would cover
// under half of the fill area.
TEST_F(ReplaceColorEditTest, ARotatedObjectIsTestedUpright) {
    const Rect upright{70, 50, 90, 150};
    RcBoard turned(upright, 12, 12, 13, 51, -1, 60);
    OBJ** o = stampObject(upright, {{12, 12, 13}});
    (**o).rect2 = upright;
    (**o).rollRectFlag = 1;
    (**o).rollAngle = 60;
    selection = o;
    {
        RcOptionHeld option; // the opening test is of the unturned frame
        OpenReplaceColorEditClass(o);
    }
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    EXPECT_EQ(e.editorWord, 60);
    gWorld = turned.w;
    const UInt16 outside = load16(pixelAddress(GetGWorldPixMap(turned.w), 5, 5));
    e.HandleItemHit(kRCItemTest);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], 0);
    // Away from the object the image is as it was.
    EXPECT_EQ(load16(pixelAddress(GetGWorldPixMap(turned.w), 5, 5)), outside);
    gWorld = board->w;
}

} // namespace

namespace {

// The preview of a rotated object's picture paints the master colour over the body laid upright:
// the whole fill area of the turned body takes it, not only the part of the body that crosses the
// unturned area.
TEST_F(ReplaceColorEditTest, ARotatedObjectsPreviewPaintsTheTurnedBody) {
    const Rect upright{70, 50, 90, 150};
    RcBoard turned(upright, 12, 12, 13, 53, -1, 60);
    Rect around{30, 64, 131, 136}; // the turned body's bounding box, with a margin
    OBJ** o = newObj();
    (**o).kind = kKindCHIP;
    (**o).stampNo = 1;
    (**o).rect = around;
    (**o).rect2 = upright;
    (**o).rollRectFlag = 1;
    (**o).rollAngle = 60;
    SetHandleSize(q7n::obj::asHandle(o), objSizeForPictures(1));
    q7n::obj::setPicSlot(o, 0, GWorld2PicHandle(turned.w, &around));
    (**o).picNum = 1;
    selection = o;
    {
        RcOptionHeld option;
        OpenReplaceColorEditClass(o);
    }
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    window.colourAnswer = RGBColor{0xFFFF, 0, 0xFFFF};
    e.HandleItemHit(kRCItemMaster);
    e.HandleItemHit(kRCItemPreview);
    ASSERT_EQ(e.nodes().size(), 1u);
    GWorldPtr shown = GetPictureWorld(e.nodes()[0].picture, 16);
    ASSERT_TRUE(shown);
    Rect b{};
    GetPortBounds(shown, &b);
    int painted = 0;
    for (int v = b.top; v < b.bottom; ++v)
        for (int h = b.left; h < b.right; ++h)
            painted += (load16(pixelAddress(GetGWorldPixMap(shown), h, v)) & 0x7FFF) == rcPx(31, 0, 31);
    DisposeGWorld(shown);
    // The upright fill area is 60 × 20 pixels; the unturned one would catch under 500 of them.
    EXPECT_GT(painted, 900);
    EXPECT_LE(painted, 1300);
}

} // namespace
