// The IC lead result drawing on a 32-bit port, probed by pixels, over the result the lead core
// leaves for a generated SOP with one recoloured lead part and one bright bridge on its top side:
// the side drawing (marks counted, NG-only, without the editor's record, parts selected for
// display, the count label), the IC object on the board view and in the recheck view (record or
// none, bit 21, stale and edited results stripped once), and the lead image laid over the leads.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "checks/chip/ic_drawing.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/tests/ic_images.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/port_painter.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace ic_drawing_test {
namespace {

using namespace q7n;
using namespace q7n::chip;
using q7n::chip::test::IcColour;
using q7n::chip::test::IcImage;
using q7n::chip::test::IcKind;

constexpr short kPortW = 640, kPortH = 480;
constexpr RGBColor kIcdBase{0x2020, 0x2020, 0x2020};
constexpr RGBColor kIcdFrame{0xFFFF, 0, 0xFFFF};
constexpr int kNGLead = 4; // the recoloured top lead

enum class Tint { Base, Yellow, FaintYellow, Cyan, Red, White, Green, Magenta, Other };

Tint tintOf(RGBColor c) {
    const int r = c.red >> 8, g = c.green >> 8, b = c.blue >> 8;
    if (r < 0x30 && g < 0x30 && b < 0x30) return Tint::Base;
    if (r > 190 && g > 190 && b > 190) return Tint::White;
    if (r > 200 && b > 200 && g < 80) return Tint::Magenta;
    if (r > 120 && g > 120 && b < 80) return Tint::Yellow;
    if (r >= 60 && g >= 60 && r < 120 && g < 120 && b < 50 && std::abs(r - g) < 12) return Tint::FaintYellow;
    if (g > 120 && b > 120 && r < 90) return Tint::Cyan;
    if (r > 120 && g < 90 && b < 90) return Tint::Red;
    if (g > 120 && r < 90 && b < 90) return Tint::Green;
    return Tint::Other;
}

// The lead core's result on the generated SOP (12 leads, pitch 20, on top and bottom): top lead 4
// darkened in its fourth part, a bright bridge between top leads 5 and 6. The record expects 11
// leads on top and 12 at the bottom, so the top side's count difference is +1.
struct LeadResult {
    IcImage im;
    std::vector<std::uint8_t> archive;
    plist::Array sides;
    IC_Check_Param param{};

    const plist::Dict& side(long item) const {
        for (const plist::Value& s : sides)
            if (dictInteger(s, ickey::kItem, -1) == item) return *s.dict();
        ADD_FAILURE() << "no side " << item;
        return *sides.front().dict();
    }
};

const LeadResult& leadResult() {
    static const LeadResult r = [] {
        LeadResult out;
        out.im = q7n::chip::test::drawIc({IcKind::SOPTopBottom, 12, 20, 31});
        q7n::chip::test::spoilLeadPart(out.im, 2, kNGLead);
        q7n::chip::test::bridgeLeads(out.im, 2, 5);
        Default_IC_Check_Param(&out.param);
        out.param.numofLead[2] = 11;
        out.param.numofLead[3] = 12;
        IC_Check_Param p = out.param;
        vImage_Buffer buf = out.im.buffer();
        const auto archive = sharedLeadCore().Check_IC(&buf, &p);
        EXPECT_TRUE(archive);
        if (archive) out.archive = *archive;
        if (auto sides = unarchiveICResult(out.archive)) out.sides = std::move(*sides);
        return out;
    }();
    return r;
}

// NG parts plus NG gap groups of a side, as the dictionaries hold them.
int expectedMarks(const plist::Dict& side) {
    int n = 0;
    const plist::Value v(side);
    if (const plist::Value* leads = v.find(ickey::kLeadFrames))
        for (const plist::Value& l : *leads->array())
            if (dictInteger(l, ickey::kLeadNG) != 0)
                if (const plist::Value* e = l.find(ickey::kLeadErrorFrames)) n += int(e->array()->size());
    if (const plist::Value* g = v.find(ickey::kGapErrorFrames)) n += int(g->array()->size());
    return n;
}

plist::Data recordData(const IC_Check_Param& p) {
    plist::Data d;
    d.bytes.resize(sizeof p);
    std::memcpy(d.bytes.data(), &p, sizeof p);
    return d;
}

class ICDrawingTest : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        q7n::quartz::registerQuartz();
        const Rect bounds{0, 0, kPortH, kPortW};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved.emplace(world);
        clear();
        ASSERT_FALSE(leadResult().sides.empty());
    }
    void TearDown() override {
        saved.reset();
        DisposeGWorld(world);
        StoreTest::TearDown();
    }

    void clear() {
        const Rect bounds{0, 0, kPortH, kPortW};
        RGBForeColor(&kIcdBase);
        PaintRect(&bounds);
        RGBForeColor(&kIcdFrame);
        PenSize(1, 1);
    }
    Tint at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return tintOf(c);
    }
    int count(Rect r, Tint t) {
        int n = 0;
        for (int v = std::max<int>(r.top, 0); v < std::min<int>(r.bottom, kPortH); ++v)
            for (int h = std::max<int>(r.left, 0); h < std::min<int>(r.right, kPortW); ++h)
                n += at(h, v) == t;
        return n;
    }
    int count(Tint t) { return count(Rect{0, 0, kPortH, kPortW}, t); }

    // One side drawn through a context over the port, at twice the image's size with the image's
    // top-left corner at (kLeft, kTop) of the port.
    static constexpr int kLeft = 50, kTop = 150;
    int drawSide(const plist::Dict& side, int ngOnly, int* counters = nullptr) {
        CGContextRef c = nullptr;
        EXPECT_EQ(QDCreateCGContextForPort(world, &c), noErr);
        if (!c) return -1;
        const IcImage& im = leadResult().im;
        const int bottom = kTop + 2 * im.height;
        const int n =
            drawLeadGapResult2ctx(c, side, CGPointMake(kLeft, float(kPortH - bottom)),
                                  CGSizeMake(float(2 * im.width), float(2 * im.height)), counters, ngOnly, 0);
        CGContextRelease(c);
        return n;
    }
    // An image rectangle where drawSide puts it in the port.
    static Rect onPort(Rect r) {
        return Rect{short(kTop + 2 * r.top), short(kLeft + 2 * r.left), short(kTop + 2 * r.bottom),
                    short(kLeft + 2 * r.right)};
    }
    static Rect grown(Rect r, int d) {
        return Rect{short(r.top - d), short(r.left - d), short(r.bottom + d), short(r.right + d)};
    }
    // The archived rectangle of a side's lead, in image coordinates.
    static Rect leadRectOf(const plist::Dict& side, int k) {
        const plist::Value v(side);
        const plist::Value& lead = (*v.find(ickey::kLeadFrames)->array())[std::size_t(k)];
        return rectFromFlippedValue(*lead.find(ickey::kLeadRect), leadResult().im.height);
    }
    static Rect gapErrorOf(const plist::Dict& side) {
        const plist::Value v(side);
        return rectFromFlippedValue(v.find(ickey::kGapErrorFrames)->array()->front(), leadResult().im.height);
    }
    // Pixels of the tint on the outline ring of r (one pixel either side of each edge).
    int ring(Rect r, Tint t) {
        return count(Rect{short(r.top - 1), r.left, short(r.top + 1), r.right}, t) +
               count(Rect{short(r.bottom - 1), r.left, short(r.bottom + 1), r.right}, t) +
               count(Rect{r.top, short(r.left - 1), r.bottom, short(r.left + 1)}, t) +
               count(Rect{r.top, short(r.right - 1), r.bottom, short(r.right + 1)}, t);
    }

    GWorldPtr world = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
};

// ---- One side ----------------------------------------------------------------------------------

TEST_F(ICDrawingTest, SideDrawingWithAndWithoutTheRecordAndNGOnly) {
    const LeadResult& res = leadResult();
    const plist::Dict& top = res.side(2);
    ASSERT_EQ(expectedMarks(top), 2) << "one NG part and one gap group";
    struct Case {
        const char* name;
        bool record;
        int ngOnly;
    } cases[] = {{"editor's record", true, 0}, {"NG only", true, 1}, {"no record", false, 0}};
    const Rect good = onPort(leadRectOf(top, 0));
    const Rect gap = onPort(gapErrorOf(top));
    const Rect ngLead = onPort(leadRectOf(top, kNGLead));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        plist::Dict side = top;
        if (c.record) side[ickey::kCheckParam] = recordData(res.param);
        int counters[5] = {0, 0, 0, 0, 0};
        EXPECT_EQ(drawSide(side, c.ngOnly, counters), 2);
        EXPECT_EQ(counters[3], 1) << "the NG part is the lead's fourth";
        EXPECT_EQ(counters[0] + counters[1] + counters[2] + counters[4], 0);
        // The pointer below the NG lead's body end and its part triangle.
        EXPECT_GT(count(Rect{ngLead.bottom, short(ngLead.left - 2), short(ngLead.bottom + 12),
                             short(ngLead.right + 2)},
                        Tint::Red),
                  20);
        // The NG gap box, grown by 5 for the recheck view and by 2 otherwise.
        const int d = c.ngOnly ? 5 : 2;
        EXPECT_GT(ring(grown(gap, d), Tint::Red), 20);
        EXPECT_LT(ring(grown(gap, c.ngOnly ? 2 : 5), Tint::Red), 6);
        // Outlines, seen on the body-end edge (where no judged part runs): faint under the record,
        // opaque without it, none in NG-only.
        const Rect bodyEnd{short(good.bottom - 1), short(good.left + 2), short(good.bottom + 1),
                           short(good.right - 2)};
        const int faint = count(bodyEnd, Tint::FaintYellow), opaque = count(bodyEnd, Tint::Yellow);
        EXPECT_EQ(faint > 8, c.record && !c.ngOnly) << faint;
        EXPECT_EQ(opaque > 8, !c.record && !c.ngOnly) << opaque;
        EXPECT_EQ(count(Tint::Cyan) > 0, !c.ngOnly) << "the gap probes";
        // The judged parts (fourth and fifth by default) are drawn across the lead's inside only
        // with the record.
        const Rect inside{short(good.top + 3), short(good.left + 4), short(good.bottom - 3),
                          short(good.right - 4)};
        EXPECT_EQ(count(inside, Tint::Yellow) > 0, c.record && !c.ngOnly);
        // The count label's box under the middle of the leads (in the body) only with the record.
        const Rect last = onPort(leadRectOf(top, 11));
        const int midX = (good.left + last.right) / 2;
        EXPECT_EQ(
            count(Rect{short(good.bottom + 4), short(midX - 10), short(good.bottom + 14), short(midX - 8)},
                  Tint::Yellow) > 0,
            c.record && !c.ngOnly)
            << "the label";
        if (c.ngOnly) {
            EXPECT_EQ(count(Tint::Yellow) + count(Tint::FaintYellow), 0)
                << "no outline, part, probe or label";
        }
    }
}

TEST_F(ICDrawingTest, PartsShownFollowTheirSwitchesAndTheDisplaySelection) {
    const LeadResult& res = leadResult();
    const plist::Dict& top = res.side(2);
    const Rect lead = onPort(leadRectOf(top, 0));
    const int len = lead.bottom - lead.top;
    // Part 1 runs from 12 % to 30 % of the length from the body end (the lead's bottom on top).
    const Rect band{short(lead.bottom - len * 30 / 100 - 2), short(lead.left + 4),
                    short(lead.bottom - len * 12 / 100 + 2), short(lead.right - 4)};
    struct Case {
        SInt16 judged1;
        SInt16 disp;
        bool shown;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1001, true}, {1, 1003, false}, {1, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.judged1) + " " + std::to_string(c.disp));
        clear();
        IC_Check_Param p = res.param;
        p.partLeadChek[1] = c.judged1;
        p.LeadPartDisp = c.disp;
        plist::Dict side = top;
        side[ickey::kCheckParam] = recordData(p);
        drawSide(side, 0);
        EXPECT_EQ(count(band, Tint::Yellow) > 0, c.shown);
    }
}

TEST_F(ICDrawingTest, CountLabelWidensForTwoDigits) {
    const LeadResult& res = leadResult();
    for (long num : {9L, 12L}) {
        SCOPED_TRACE(num);
        clear();
        plist::Dict side = res.side(2);
        side[ickey::kCheckParam] = recordData(res.param);
        side[ickey::kNum] = num;
        drawSide(side, 0);
        // The label sits under the middle of the top leads' union (in the body), its box 18 wide
        // from 11 left of the middle, 7 wider for 10 and more.
        const Rect first = onPort(leadRectOf(side, 0)), last = onPort(leadRectOf(side, 11));
        const int midX = (first.left + last.right) / 2, bodyEnd = first.bottom;
        const Rect box{short(bodyEnd + 4), short(midX - 11), short(bodyEnd + 14), short(midX + 14)};
        EXPECT_GT(count(Rect{box.top, short(midX - 10), box.bottom, short(midX - 8)}, Tint::Yellow), 0);
        EXPECT_EQ(count(Rect{box.top, short(midX + 10), box.bottom, short(midX + 13)}, Tint::Yellow) > 0,
                  num > 9);
    }
}

TEST_F(ICDrawingTest, MarkCountIsNGPartsPlusGapGroupsOnEverySide) {
    // A QFP with a darkened part on a left and a bottom lead and bridges on the right and top.
    IcImage im = q7n::chip::test::drawIc({IcKind::QFP, 10, 20, 7});
    q7n::chip::test::spoilLeadPart(im, 0, 3);
    q7n::chip::test::spoilLeadPart(im, 3, 6);
    q7n::chip::test::bridgeLeads(im, 1, 2);
    q7n::chip::test::bridgeLeads(im, 2, 7);
    vImage_Buffer buf = im.buffer();
    IC_Check_Param p;
    Default_IC_Check_Param(&p);
    const auto archive = sharedLeadCore().Check_IC(&buf, &p);
    ASSERT_TRUE(archive);
    const auto sides = unarchiveICResult(*archive);
    ASSERT_TRUE(sides);
    int total = 0;
    for (const plist::Value& s : *sides) {
        const long item = dictInteger(s, ickey::kItem);
        SCOPED_TRACE(item);
        const int expected = expectedMarks(*s.dict());
        EXPECT_GT(expected, 0) << "every side carries one defect";
        total += expected;
        IcImage copy = im;
        vImage_Buffer cb = copy.buffer();
        int counters[5] = {0, 0, 0, 0, 0};
        EXPECT_EQ(drawLeadGapResult(&cb, *s.dict(), counters), expected);
        EXPECT_NE(copy.bytes, im.bytes) << "drawn onto the image";
        clear();
        EXPECT_EQ(drawSide(*s.dict(), 1), expected) << "the same count in NG-only";
    }
    EXPECT_GE(total, 4);
}

TEST(ICDrawingGeometry, LeadOutlineAndPartsByItem) {
    const CGRect r = CGRectMake(10, 20, 30, 40);
    CGPoint pt[5];
    struct Case {
        int item;
        int n;
        int at;
        CGPoint tip;
    } cases[] = {
        {0, 5, 1, {7, 40}}, {2, 5, 2, {25, 63}}, {1, 5, 3, {43, 40}}, {3, 5, 4, {25, 17}}, {-1, 4, -1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(drawForLeadRect(r, c.item, pt), c.n);
        if (c.at >= 0) {
            EXPECT_EQ(pt[c.at].x, c.tip.x);
            EXPECT_EQ(pt[c.at].y, c.tip.y);
        }
        EXPECT_EQ(pt[0].x, 10);
        EXPECT_EQ(pt[0].y, 20);
    }
    // From 25 % to 50 % of the length from the body end, the full width across.
    const struct {
        int item;
        CGRect part;
    } parts[] = {{0, CGRectMake(25, 20, 7.5f, 40)},
                 {1, CGRectMake(17.5f, 20, 7.5f, 40)},
                 {2, CGRectMake(10, 30, 30, 10)},
                 {3, CGRectMake(10, 40, 30, 10)}};
    for (const auto& c : parts) {
        SCOPED_TRACE(c.item);
        const CGRect got = getLeadPartRect(r, c.item, 0.25f, 0.5f);
        EXPECT_FLOAT_EQ(got.origin.x, c.part.origin.x);
        EXPECT_FLOAT_EQ(got.origin.y, c.part.origin.y);
        EXPECT_FLOAT_EQ(got.size.width, c.part.size.width);
        EXPECT_FLOAT_EQ(got.size.height, c.part.size.height);
    }
}

// ---- The IC object ------------------------------------------------------------------------------

class ICTypeDrawingTest : public ICDrawingTest {
protected:
    // An IC object over the generated SOP drawn at its own size, judged with the result above.
    OBJ** icObject(bool record = true) {
        const IcImage& im = leadResult().im;
        OBJ** o = newObj();
        (**o).kind = kKindICType;
        (**o).rect = Rect{100, 100, short(100 + im.height), short(100 + im.width)};
        (**o).inspected = 1;
        (**o).flags |= kObjFlagNG | kObjFlagPackGeometryMark;
        if (record) {
            IC_Check_Param p = leadResult().param;
            p.IC_DetectType = 2;
            LeadParams2OH(o, &p);
        }
        setICResultAttachment(o, leadResult().archive);
        return o;
    }
    Rect view(OBJ** o) const { return (**o).rect; }
    // The dashed type mark's pixels on the line from (h0, v0) to (h1, v1) (port coordinates).
    int along(int h0, int v0, int h1, int v1, Tint t) {
        int n = 0;
        const int steps = std::max(std::abs(h1 - h0), std::abs(v1 - v0));
        for (int i = 0; i <= steps; ++i) {
            const int h = h0 + (h1 - h0) * i / steps, v = v0 + (v1 - v0) * i / steps;
            n += at(h, v) == t || at(h + 1, v) == t || at(h, v + 1) == t;
        }
        return n;
    }
};

TEST_F(ICTypeDrawingTest, ResultsLabelsTypeMarkAndFrameByRecordFlagsAndNGOnly) {
    struct Case {
        const char* name;
        bool record;
        bool showMarks; // bit 21
        int ngOnly;
        bool results, label, whiteMark, redCross, frame;
    } cases[] = {
        {"current result", true, true, 0, true, true, true, false, true},
        {"result marks not asked", true, false, 0, false, false, true, false, true},
        {"recheck view, NG only", true, false, 1, true, true, false, false, false},
        {"no parameter record", false, true, 0, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        clear();
        OBJ** o = icObject(c.record);
        if (!c.showMarks) (**o).flags &= ~UInt32(kObjFlagPackGeometryMark);
        const Rect v = view(o);
        DrawICType(o, v, 0, 0, 0, c.ngOnly);
        const Rect ngLead = leadRectOf(leadResult().side(2), kNGLead);
        const Rect ngOnPort{short(v.top + ngLead.top), short(v.left + ngLead.left),
                            short(v.top + ngLead.bottom), short(v.left + ngLead.right)};
        EXPECT_EQ(count(grown(ngOnPort, 12), Tint::Red) > 10, c.results) << "the NG lead's marks";
        EXPECT_EQ(count(Tint::Cyan) > 0, c.results && !c.ngOnly) << "the gap probes";
        // The top side's difference +1 in a white box above the top edge; the bottom's 0 is not shown.
        const int midH = (v.left + v.right) / 2;
        EXPECT_EQ(count(Rect{short(v.top - 18), short(midH - 8), short(v.top - 2), short(midH + 8)},
                        Tint::White) > 20,
                  c.label);
        EXPECT_LT(count(Rect{short(v.bottom + 2), short(midH - 8), short(v.bottom + 18), short(midH + 8)},
                        Tint::White),
                  3);
        // Type 2 of the record: two dashed white lines 12 either side of the centre; no record:
        // red diagonals of half size 24.
        const int ch = (v.left + v.right) / 2, cv = (v.top + v.bottom) / 2;
        EXPECT_EQ(along(ch - 12, cv - 10, ch - 12, cv + 10, Tint::White) > 5, c.whiteMark);
        EXPECT_EQ(along(ch + 12, cv - 10, ch + 12, cv + 10, Tint::White) > 5, c.whiteMark);
        EXPECT_EQ(along(ch - 22, cv - 22, ch - 14, cv - 14, Tint::Red) > 3, c.redCross);
        EXPECT_EQ(along(ch + 14, cv - 14, ch + 22, cv - 22, Tint::Red) > 3, c.redCross);
        EXPECT_EQ(ring(v, Tint::Magenta) > 100, c.frame) << "the frame in the pen's colour";
    }
}

TEST_F(ICTypeDrawingTest, EditedObjectsResultIsStrippedOnceAndStored) {
    struct Case {
        const char* name;
        short widen;
        bool stale;
    } cases[] = {{"same size", 0, false}, {"resized since", 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        clear();
        OBJ** o = icObject();
        (**o).inspected = 0;
        (**o).rect.right = short((**o).rect.right + c.widen);
        const Rect v = view(o);
        DrawICType(o, v, 0, 0, 0, 0);
        // The stored result lost its NG marks and nothing else.
        const auto stored = getICResultAttachment(o);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->size(), leadResult().sides.size());
        for (std::size_t i = 0; i < stored->size(); ++i) {
            const plist::Value& s = (*stored)[i];
            EXPECT_FALSE(s.find(ickey::kGapErrorFrames) && !s.find(ickey::kGapErrorFrames)->array()->empty());
            for (const plist::Value& l : *s.find(ickey::kLeadFrames)->array()) {
                EXPECT_FALSE(l.find(ickey::kLeadNG));
                EXPECT_FALSE(l.find(ickey::kLeadErrorFrames));
                EXPECT_TRUE(l.find(ickey::kLeadRect));
            }
            EXPECT_EQ(dictInteger(s, ickey::kNum), dictInteger(leadResult().sides[i], ickey::kNum));
        }
        EXPECT_EQ(count(Tint::Red), 0) << "no NG mark left to draw";
        EXPECT_EQ(count(Tint::Cyan) > 0, !c.stale) << "a stale result is not drawn";
        // The mark: white of half size 12 over a current result, green of half size 24 (the view is
        // large enough) over a stale one.
        const int ch = (v.left + v.right) / 2, cv = (v.top + v.bottom) / 2;
        EXPECT_EQ(along(ch - 12, cv - 10, ch - 12, cv + 10, Tint::White) > 5, !c.stale);
        EXPECT_EQ(along(ch - 24, cv - 20, ch - 24, cv + 20, Tint::Green) > 10, c.stale);
        EXPECT_EQ(
            count(Rect{short(v.top - 18), short(ch - 8), short(v.top - 2), short(ch + 8)}, Tint::White) > 20,
            !c.stale)
            << "labels only over a current result";
        // Drawn again, there is nothing left to strip: the stored attachment stays as it is.
        UniObj** u = getUniversalHandle(o, kICCheckParamTypeUniversal);
        ASSERT_TRUE(u);
        (**u).reserved[0] = 77;
        DrawICType(o, v, 0, 0, 0, 0);
        u = getUniversalHandle(o, kICCheckParamTypeUniversal);
        ASSERT_TRUE(u);
        EXPECT_EQ((**u).reserved[0], 77) << "stored once";
    }
}

TEST_F(ICTypeDrawingTest, TurnedObjectTurnsItsMarkAndOtherKindsAreLeftAlone) {
    OBJ** o = icObject();
    (**o).flags &= ~UInt32(kObjFlagPackGeometryMark);
    const Rect v = view(o);
    const int ch = v.left + (v.right - v.left) / 2, cv = v.top + (v.bottom - v.top) / 2;
    DrawICType(o, v, 90, 0, 0, 0);
    // The two vertical lines of type 2 lie across after a quarter turn.
    EXPECT_GT(along(ch - 10, cv - 12, ch + 10, cv - 12, Tint::White), 5);
    EXPECT_GT(along(ch - 10, cv + 12, ch + 10, cv + 12, Tint::White), 5);
    EXPECT_LT(along(ch - 12, cv - 10, ch - 12, cv + 10, Tint::White), 3);

    clear();
    (**o).kind = kKindCHIP;
    DrawICType(o, v, 0, 0, 0, 0);
    EXPECT_EQ(count(Tint::Base), int(kPortW) * kPortH);
}

// The record is turned to the unturned part before its type is drawn: an object placed a quarter
// turn from its stamp with detect type 2 (left and right leads) shows type 3 (two lines across).
// Needs the record turning of the IC check entry.
TEST_F(ICTypeDrawingTest, QuarterTurnedPlacementShowsTheTurnedType) {
    OBJ** o = icObject();
    (**o).flags &= ~UInt32(kObjFlagPackGeometryMark);
    (**o).rollFlag = 1;
    const Rect v = view(o);
    const int ch = (v.left + v.right) / 2, cv = (v.top + v.bottom) / 2;
    DrawICType(o, v, 0, 0, 0, 0);
    EXPECT_GT(along(ch - 10, cv - 12, ch + 10, cv - 12, Tint::White), 5);
    EXPECT_GT(along(ch - 10, cv + 12, ch + 10, cv + 12, Tint::White), 5);
    EXPECT_LT(along(ch - 12, cv - 10, ch - 12, cv + 10, Tint::White), 3);
}

// ---- The lead image overlay ----------------------------------------------------------------------

TEST_F(ICDrawingTest, LeadImageReplacesOnlyTheLeadAreas) {
    const LeadResult& res = leadResult();
    // The frame world: every pixel tells its place.
    const Rect bounds{0, 0, kPortH, kPortW};
    GWorldPtr frame = nullptr;
    ASSERT_EQ(NewGWorld(&frame, 32, &bounds, nullptr, nullptr, 0), noErr);
    {
        PixMapHandle pm = GetGWorldPixMap(frame);
        auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        for (int y = 0; y < kPortH; ++y)
            for (int x = 0; x < kPortW; ++x) {
                std::uint8_t* p = base + y * rowBytes + x * 4;
                p[0] = 255, p[1] = std::uint8_t(x), p[2] = std::uint8_t(y), p[3] = 77;
            }
    }
    GWorldPtr savedVD = gVDWorld;
    gVDWorld = frame;
    OBJ** o = newObj();
    (**o).kind = kKindICType;
    (**o).flags |= kObjFlagZoomed; // the camera-size frame world
    (**o).rect = Rect{10, 20, short(10 + res.im.height), short(20 + res.im.width)};
    IC_Check_Param p = res.param;
    p.findRect = (**o).rect;
    setICParamObject(&p, o);

    struct Case {
        const char* name;
        SInt16 kindOfWorld;
        bool object;
        bool replaced;
    } cases[] = {{"lead image", 1, true, true},
                 {"no lead image asked", 0, true, false},
                 {"no object", 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcImage im = res.im;
        vImage_Buffer b = im.buffer();
        IC_Check_Param q = p;
        q.leadKindOfWorld = c.kindOfWorld;
        if (!c.object) setICParamObject(&q, nullptr);
        overDrawLeadImage(res.archive, &q, &b);
        std::vector<Rect> leads;
        for (const plist::Value& s : res.sides)
            for (const plist::Value& l : *s.find(ickey::kLeadFrames)->array())
                leads.push_back(rectFromFlippedValue(*l.find(ickey::kLeadRect), im.height));
        int inside = 0, wrongInside = 0, wrongOutside = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                bool inLead = false;
                for (const Rect& r : leads)
                    inLead |= y >= r.top && y < r.bottom && x >= r.left && x < r.right;
                const std::uint8_t* px = im.px(x, y);
                const bool fromFrame =
                    px[1] == std::uint8_t(x + 20) && px[2] == std::uint8_t(y + 10) && px[3] == 77;
                const bool unchanged =
                    std::memcmp(px,
                                res.im.bytes.data() +
                                    (std::size_t(y) * std::size_t(im.width) + std::size_t(x)) * 4,
                                4) == 0;
                if (inLead) {
                    inside += fromFrame;
                    wrongInside += c.replaced ? !fromFrame : !unchanged;
                } else {
                    wrongOutside += !unchanged;
                }
            }
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(wrongOutside, 0) << "only the lead areas change";
        EXPECT_EQ(inside > 0, c.replaced);
    }
    gVDWorld = savedVD;
    DisposeGWorld(frame);
}

} // namespace
} // namespace ic_drawing_test
