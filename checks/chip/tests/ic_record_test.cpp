// The IC parameter record: its byte places, its defaults, which attachment governs an object, and
// the result archive kept beside it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "checks/chip/ic_param.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/lead_core.h"
#include "model/stamps/tests/stamp_fixture.h"

namespace ic_record_test {
namespace {

using namespace q7n;
using namespace q7n::chip;

// Raw attachments are built by hand here, so that tests can use payload sizes and contents that
// LeadParams2OH would not create.
class IcRecord : public q7n::test::StampTest {
protected:
    // A type-100 attachment of `payload` bytes whose payload is `fill` repeated.
    static void attachParams(OBJ** o, long payload, UInt8 fill) {
        // The block is the universal header followed directly by the payload. It starts cleared,
        // so header fields other than the type are 0, and a payload of 0 leaves a bare header.
        Handle h = NewHandleClear(long(kUniHeaderSize) + payload);
        reinterpret_cast<UniObj*>(*h)->type = kICLeadTypeUniversal;
        std::memset(*h + kUniHeaderSize, fill, std::size_t(payload));
        addUniversalHandleTypes(o, reinterpret_cast<UniObj**>(h));
    }
    static void attachBodyTraps(OBJ** o) {
        // The 8 payload bytes stay 0, since the tests look only at whether this attachment is
        // still there.
        Handle h = NewHandleClear(long(kUniHeaderSize) + 8);
        reinterpret_cast<UniObj*>(*h)->type = kICLead2TypeUniversal;
        addUniversalHandleTypes(o, reinterpret_cast<UniObj**>(h));
    }
    // Points into the handle's block, so the result holds only until that block is moved, resized
    // or disposed; fetch it afresh for each use.
    static const UInt8* payloadOf(UniObj** u) { return reinterpret_cast<const UInt8*>(*u) + kUniHeaderSize; }
};

TEST_F(IcRecord, FieldPlacesAndDefaults) {
    struct Place {
        const char* name;
        std::size_t offset, expected;
    };
    // Attachments hold the record as raw bytes, so a moved field would misread stored ones.
    // Neighbouring rows confirm each other: bodyRect at 14 plus 8 bytes gives numofLead at 22, and
    // partLeadChek at 84 plus six 2-byte entries gives leadBalance at 96. oh_ has just the 4 bytes
    // from 72 to 76, too few for a 64-bit pointer.
    const Place places[] = {
        {"IC_DetectType", offsetof(IC_Check_Param, IC_DetectType), 0},
        {"LeadRejectOutLevel", offsetof(IC_Check_Param, LeadRejectOutLevel), 4},
        {"leadWidthPercentMax", offsetof(IC_Check_Param, leadWidthPercentMax), 12},
        {"bodyRect", offsetof(IC_Check_Param, bodyRect), 14},
        {"numofLead", offsetof(IC_Check_Param, numofLead), 22},
        {"partLeadSize", offsetof(IC_Check_Param, partLeadSize), 30},
        {"GapBypassLevel", offsetof(IC_Check_Param, GapBypassLevel), 56},
        {"gapRightP", offsetof(IC_Check_Param, gapRightP), 64},
        {"objAngle", offsetof(IC_Check_Param, objAngle), 68},
        {"oh_", offsetof(IC_Check_Param, oh_), 72},
        {"findRect", offsetof(IC_Check_Param, findRect), 76},
        {"partLeadChek", offsetof(IC_Check_Param, partLeadChek), 84},
        {"leadBalance", offsetof(IC_Check_Param, leadBalance), 96},
        {"LeadPartDisp", offsetof(IC_Check_Param, LeadPartDisp), 102},
        {"reserve", offsetof(IC_Check_Param, reserve), 104},
        {"size", sizeof(IC_Check_Param), 260},
        {"WaveResult", sizeof(WaveResult), 24},
    };
    for (const Place& p : places) EXPECT_EQ(p.offset, p.expected) << p.name;

    IC_Check_Param p;
    // A non-zero pattern goes in first, so a byte that Default_IC_Check_Param leaves unwritten
    // shows as 0xAB instead of passing as 0 by chance.
    std::memset(&p, 0xAB, sizeof p);
    Default_IC_Check_Param(&p);
    EXPECT_EQ(p.IC_DetectType, 1);
    EXPECT_EQ(p.LeadNGLevel, 75);
    EXPECT_EQ(p.LeadRejectOutLevel, 66);
    EXPECT_EQ(p.LeadRejectPatternLevel, 50);
    EXPECT_EQ(p.LeadBodySideShrink, 0);
    EXPECT_EQ(p.leadWidthPercentMin, 50);
    EXPECT_EQ(p.leadWidthPercentMax, 50);
    // The first five ends rise and the sixth is 0; by default only indices 3 to 5 have their check
    // switched on.
    const SInt16 ends[6] = {12, 30, 55, 70, 95, 0}, judged[6] = {0, 0, 0, 1, 1, 1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(p.partLeadSize[k], ends[k]) << k;
        EXPECT_EQ(p.partLeadChek[k], judged[k]) << k;
        EXPECT_EQ(p.partLeadSens[k], 0) << k;
    }
    EXPECT_EQ(p.GapBypassLevel, 2);
    EXPECT_EQ(p.GapAllowLevel, 0);
    EXPECT_EQ(p.leadBalance, 75);
    EXPECT_EQ(p.oh_, 0u);
    const Rect empty{0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&p.findRect, &empty, sizeof empty), 0);
    // Every byte not named above, padding included, is 0.
    const auto* bytes = reinterpret_cast<const UInt8*>(&p);
    // Bytes 70 and 71 lie between objAngle at 68 and oh_ at 72. They must be set too, or comparing
    // whole records with memcmp, as the next test does, could fail on them.
    EXPECT_EQ(bytes[70], 0);
    EXPECT_EQ(bytes[71], 0);
    for (std::size_t i = offsetof(IC_Check_Param, reserve); i < sizeof p; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(IcRecord, WhichAttachmentGoverns) {
    IC_Check_Param p;
    // No attachment anywhere: defaults and 1.
    OBJ** free = placed(kSideA, 0, kKindICType);
    (**free).rect = Rect{10, 20, 110, 220};
    // A result of 1 means no attachment governs, 0 that one was read. The object's bounds are not
    // empty here, yet the record equals the defaults, so findRect takes the bounds only in the 0
    // case.
    EXPECT_EQ(OH2LeadParams(free, &p), 1);
    IC_Check_Param defaults;
    Default_IC_Check_Param(&defaults);
    EXPECT_EQ(std::memcmp(&p, &defaults, sizeof p), 0);

    // A free object's own record; findRect is always the object's bounds.
    IC_Check_Param own = defaults;
    own.LeadNGLevel = 60;
    // A decoy: reading the record back must give the object's bounds instead of these values.
    own.findRect = Rect{1, 2, 3, 4};
    LeadParams2OH(free, &own);
    UniObj** u = getUniversalHandle(free, kICLeadTypeUniversal);
    ASSERT_TRUE(u);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(u)), kICParamAttachmentSize);
    EXPECT_EQ((**u).version, 0);
    // LeadNGLevel occupies bytes 2 and 3; 60 is 0x003C, so the low byte 0x3C comes first and 0
    // follows.
    EXPECT_EQ(payloadOf(u)[2], 60) << "little-endian as in memory";
    EXPECT_EQ(payloadOf(u)[3], 0);
    EXPECT_EQ(OH2LeadParams(free, &p), 0);
    EXPECT_EQ(p.LeadNGLevel, 60);
    EXPECT_EQ(p.findRect.top, 10);
    EXPECT_EQ(p.findRect.right, 220);

    // Tied to a stamp with parameters: the stamp's record governs and the own 100 and 101 go.
    OBJ** s = stamp(7, "IC", kKindICType);
    IC_Check_Param fromStamp = defaults;
    // 42 differs from the 60 in the object's own record, so the value read tells which record was
    // used.
    fromStamp.LeadNGLevel = 42;
    LeadParams2OH(s, &fromStamp);
    attachBodyTraps(free);
    (**free).stampNo = 7;
    // This lookup also changes the object, dropping its own two attachments once the stamp's
    // record governs. It returns the stamp's handle itself, not a copy, so writing through it
    // would alter the stamp.
    EXPECT_EQ(getUniversalHandle_stampDeMo(free, 0), getUniversalHandle(s, kICLeadTypeUniversal));
    EXPECT_FALSE(getUniversalHandle(free, kICLeadTypeUniversal));
    EXPECT_FALSE(getUniversalHandle(free, kICLead2TypeUniversal));
    EXPECT_EQ(OH2LeadParams(free, &p), 0);
    EXPECT_EQ(p.LeadNGLevel, 42);
    EXPECT_EQ(p.findRect.bottom, 110) << "the object's bounds, not the stamp's";
    EXPECT_EQ(OH2LeadParams(free, &p), 0) << "reading again yields the stamp's record";
    EXPECT_EQ(p.LeadNGLevel, 42);

    // A stamp number whose stamp is missing, or has no record: none, whatever the object carries.
    OBJ** orphan = placed(kSideA, 9, kKindICType);
    // No stamp 9 exists, and the lookup does not fall back to the object's own record.
    LeadParams2OH(orphan, &own);
    EXPECT_FALSE(getUniversalHandle_stampDeMo(orphan, 0));
    EXPECT_EQ(OH2LeadParams(orphan, &p), 1);
    EXPECT_TRUE(getUniversalHandle(orphan, kICLeadTypeUniversal)) << "kept when no stamp governs";
    // Another kind never has one.
    OBJ** rect = placed(kSideA, 0, kKindRECT);
    // The payload has the full 260 bytes, so the object's kind rules it out, not the size.
    attachParams(rect, 260, 1);
    EXPECT_FALSE(getUniversalHandle_stampDeMo(rect, 0));
}

TEST_F(IcRecord, ShortAttachmentOverwritesOnlyTheFront) {
    OBJ** o = placed(kSideA, 0, kKindICType);
    attachParams(o, 200, 0x11);
    IC_Check_Param p;
    // 0x22 marks what the caller had and 0x11 what the attachment supplies, so each byte shows its
    // source.
    std::memset(&p, 0x22, sizeof p);
    EXPECT_EQ(OH2LeadParams(o, &p), 0);
    const auto* b = reinterpret_cast<const UInt8*>(&p);
    for (std::size_t i = 0; i < 200; ++i) {
        // Bytes 76 to 83 are findRect, which takes the object's bounds even where the attachment
        // covers it.
        if (i >= offsetof(IC_Check_Param, findRect) && i < offsetof(IC_Check_Param, findRect) + 8) continue;
        ASSERT_EQ(b[i], 0x11) << i;
    }
    // The last 60 bytes keep the caller's content, not defaults, so a caller must set up the
    // record before reading.
    for (std::size_t i = 200; i < 260; ++i) ASSERT_EQ(b[i], 0x22) << i;
    // Writing back fills the short attachment over its own length only.
    p.IC_DetectType = 3;
    LeadParams2OH(o, &p);
    UniObj** u = getUniversalHandle(o, kICLeadTypeUniversal);
    // The handle is not grown, so values at offset 200 and beyond are not kept by this write.
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(u)), long(kUniHeaderSize) + 200);
    EXPECT_EQ(payloadOf(u)[0], 3);
    // A longer one is read for 260 bytes only.
    OBJ** big = placed(kSideA, 0, kKindICType);
    // Copying all 400 bytes would run 140 past the end of p; byte 259 is the last that may be
    // filled.
    attachParams(big, 400, 0x33);
    EXPECT_EQ(OH2LeadParams(big, &p), 0);
    EXPECT_EQ(b[259], 0x33);
}

TEST_F(IcRecord, ResultArchiveRoundTripsAndBadAttachmentsReadAsAbsent) {
    const int height = 120;
    // The dictionaries nest as a side, its leads and a lead's error parts. An empty list, a
    // negative number and a fraction are included so that the round trip covers them.
    plist::Dict lead;
    lead[ickey::kItem] = 2;
    lead[ickey::kLeadRect] = flippedRectValue(Rect{5, 10, 25, 14}, height);
    lead[ickey::kTempGod] = 1;
    plist::Dict part;
    part[ickey::kRect] = flippedRectValue(Rect{5, 10, 9, 14}, height);
    part[ickey::kLeadErrPart] = 4;
    part[ickey::kR] = -0.5;
    part[ickey::kG] = 0.0;
    part[ickey::kB] = 0.0;
    lead[ickey::kLeadNG] = 1;
    lead[ickey::kLeadErrorFrames] = plist::Array{part};
    plist::Dict side;
    side[ickey::kItem] = 2;
    side[ickey::kNum] = 1;
    side[ickey::kLeadFrames] = plist::Array{lead};
    side[ickey::kGapFrames] = plist::Array{flippedRectValue(Rect{5, 1, 25, 4}, height)};
    side[ickey::kGapErrorFrames] = plist::Array{};
    side[ickey::kVimSize] = sizeValue(160, height);
    side[ickey::kNumofLeadResult] = -3;
    side[ickey::kObjAngle] = 90;
    const plist::Array sides{side};

    const auto first = archiveICResult(sides);
    const auto back = unarchiveICResult(first);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sides);
    EXPECT_EQ(archiveICResult(*back), first);
    // Flipped: y = H - bottom.
    const plist::Geometry* g =
        (*back)[0].find(ickey::kLeadFrames)->array()->front().find(ickey::kLeadRect)->geometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 10);
    // Here y = 120 - 25 = 95, and the height is 25 - 5 = 20.
    EXPECT_EQ(g->y, height - 25);
    EXPECT_EQ(g->width, 4);
    EXPECT_EQ(g->height, 20);
    // The way back needs the same image height: bottom = 120 - 95 = 25, top = 25 - 20 = 5.
    const Rect r = rectFromFlippedValue(
        *(*back)[0].find(ickey::kLeadFrames)->array()->front().find(ickey::kLeadRect), height);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 25);
    EXPECT_EQ(r.right, 14);

    // Through the object's attachment, and the damaged forms of it.
    OBJ** o = placed(kSideA, 0, kKindICType);
    setICResultAttachment(o, first);
    auto stored = getICResultAttachment(o);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, sides);
    const std::vector<std::uint8_t> truncated(first.begin(),
                                              first.begin() + std::ptrdiff_t(first.size() / 2));
    // The damaged bytes supersede the good archive, and the getter yields nothing rather than a
    // partial list or the earlier result.
    setICResultAttachment(o, truncated);
    EXPECT_FALSE(getICResultAttachment(o));
    const std::vector<std::uint8_t> junk(40, 0x5A);
    setICResultAttachment(o, junk);
    EXPECT_FALSE(getICResultAttachment(o));
    // An empty list is a whole archive, so it reads as present with no sides, unlike the damaged
    // forms.
    const auto notArray = archiveICResult(plist::Array{});
    setICResultAttachment(o, notArray);
    ASSERT_TRUE(getICResultAttachment(o));
    EXPECT_TRUE(getICResultAttachment(o)->empty());
    // A header-only attachment.
    disposeUniversalType(o, kICCheckParamTypeUniversal);
    // The helper makes only the parameter type, so the bare header is relabelled afterwards. The
    // earlier result was disposed first so that the getter cannot find that one.
    attachParams(o, 0, 0);
    (**getUniversalHandle(o, kICLeadTypeUniversal)).type = kICCheckParamTypeUniversal;
    EXPECT_FALSE(getICResultAttachment(o));
}

// The lead image is only fetched for a record that names a lighting kind and an object; without
// a captured image of that kind (no camera field here) the buffer stays as it was.
TEST_F(IcRecord, LeadImageNeedsAKindAnObjectAndAnImage) {
    OBJ** o = placed(kSideA, 0, kKindICType);
    (**o).rect = Rect{0, 0, 20, 20};
    struct Case {
        SInt16 kind;
        bool object;
        UInt8 inspected;
    };
    // In order: no kind, no object, no captured image, and the re-check flag 68 with nothing
    // recorded for the object.
    const Case cases[] = {{0, true, 1}, {3, false, 1}, {3, true, 1}, {3, true, 68}};
    for (const Case& c : cases) {
        IC_Check_Param p;
        Default_IC_Check_Param(&p);
        p.leadKindOfWorld = c.kind;
        setICParamObject(&p, c.object ? o : nullptr);
        (**o).inspected = c.inspected;
        EXPECT_EQ(icParamObject(p), c.object ? o : nullptr);
        // 0x1 is a marker, not real memory: getVimForLead must neither read nor free it when it
        // has no image to give.
        vImage_Buffer b{reinterpret_cast<void*>(0x1), 7, 7, 28};
        getVimForLead(&p, &b);
        EXPECT_EQ(b.data, reinterpret_cast<void*>(0x1))
            << c.kind << " " << c.object << " " << int(c.inspected);
        EXPECT_EQ(b.width, 7u);
    }
}

} // namespace
} // namespace ic_record_test
