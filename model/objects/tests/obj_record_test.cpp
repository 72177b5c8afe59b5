// The byte layout of the object record: every named field at its place, and the packed size.
#include <gtest/gtest.h>

#include <cstring>

#include <cstddef>

#include "model/model.h"

namespace {

// One row of the layout table. The position is held three ways, from the member, from the named
// constant and as a literal, so a change to one of them shows up against the others.
struct Field {
    const char* name;
    std::size_t offsetOfMember; // where the compiler put the member
    std::size_t named;          // the named offset
    std::size_t expected;       // the record's documented byte position
    std::size_t width;
    std::size_t memberSize;
};

// Builds a row from the member's name: the text for failure messages, the offset and the size all
// come from the same token, so they cannot refer to different members. The position and width are
// typed by hand as the independent values to check against.
#define F(member, constant, at, width)                                                                       \
    { #member, offsetof(OBJ, member), constant, at, width, sizeof(OBJ::member) }

// The rows run in byte order, and each position is the previous one plus its width: params464
// starts at 464 and is 772 wide, so ngLimit follows at 1236. A member added to the record needs a
// row here, or the sum of the widths falls short.
const Field kFields[] = {
    F(next, kObjNext, 0, 4),
    F(undoPartner, kObjUndoPartner, 4, 4),
    F(undoMark, kObjUndoMark, 8, 2),
    F(rect, kObjRect, 10, 8),
    F(viewRect, kObjViewRect, 18, 8),
    F(kindRect, kObjKindRect, 26, 8),
    F(moveX, kObjMoveX, 34, 4),
    F(moveY, kObjMoveY, 38, 4),
    F(ngCode, kObjNgCode, 42, 2),
    F(kindWord44, kObjKindWord44, 44, 2),
    F(score, kObjScore, 46, 4),
    F(flags, kObjFlags, 50, 4),
    F(inspected, kObjInspected, 54, 1),
    F(kindByte55, kObjKindByte55, 55, 1),
    F(kind, kObjKind, 56, 2),
    F(stampNo, kObjStampNo, 58, 2),
    F(changeBits, kObjChangeBits, 60, 2),
    F(filterParam62, kObjFilterParam62, 62, 4),
    F(defaultParam, kObjDefaultParam, 66, 2),
    F(filterParam68, kObjFilterParam68, 68, 2),
    F(rollFlag, kObjRollFlag, 70, 2),
    F(filterParam72, kObjFilterParam72, 72, 2),
    F(filterFlags, kObjFilterFlags, 74, 2),
    F(filterByte76, kObjFilterByte76, 76, 1),
    F(searchMargin, kObjSearchMargin, 77, 1),
    F(searchMargins, kObjSearchMargins, 78, 2),
    F(maskRgn, kObjMaskRgn, 80, 4),
    F(dataHandle, kObjDataHandle, 84, 4),
    F(refCon, kObjRefCon, 88, 4),
    F(errPic, kObjErrPic, 92, 4),
    F(picNum, kObjPicNum, 96, 2),
    F(poly, kObjPoly, 98, 4),
    F(kindByte102, kObjKindByte102, 102, 1),
    F(kindByte103, kObjKindByte103, 103, 1),
    F(rollAngle, kObjRollAngle, 104, 2),
    F(rollRectFlag, kObjRollRectFlag, 106, 2),
    F(rect2, kObjRect2, 108, 8),
    F(groupNo, kObjGroupNo, 116, 2),
    F(groupSubNo, kObjGroupSubNo, 118, 2),
    F(blockMarker, kObjBlockMarker, 120, 4),
    F(pastResult, kObjPastResult, 124, 4),
    F(savedFlags, kObjSavedFlags, 128, 4),
    F(savedErrPic, kObjSavedErrPic, 132, 4),
    F(badMarkY, kObjBadMarkY, 136, 2),
    F(badMarkX, kObjBadMarkX, 138, 2),
    F(ngStopState, kObjNgStopState, 140, 2),
    F(savedNgStopState, kObjSavedNgStopState, 142, 2),
    F(kindWords144, kObjKindWords144, 144, 10),
    F(ngStopCounters, kObjNgStopCounters, 154, 8),
    F(universal, kObjUniversal, 162, 4),
    F(pointMem, kObjPointMem, 166, 4),
    F(srcStampNo, kObjSrcStampNo, 170, 2),
    F(groupFlags, kObjGroupFlags, 172, 2),
    F(prev, kObjPrev, 174, 4),
    F(cacheWorlds, kObjCacheWorlds, 178, 4),
    F(searchMargins2, kObjSearchMargins2, 182, 2),
    F(kindWord184, kObjKindWord184, 184, 2),
    F(blockNo, kObjBlockNo, 186, 2),
    F(blockFlags, kObjBlockFlags, 188, 2),
    F(inspectTime, kObjInspectTime, 190, 4),
    F(kindByte194, kObjKindByte194, 194, 1),
    F(worldNo, kObjWorldNo, 195, 1),
    F(gainSet, kObjGainSet, 196, 2),
    F(kindWords198, kObjKindWords198, 198, 6),
    F(flags204, kObjFlags204, 204, 2),
    F(kindBytes206, kObjKindBytes206, 206, 8),
    F(kindLong214, kObjKindLong214, 214, 4),
    F(useKind, kObjUseKind, 218, 1),
    F(kindByte219, kObjKindByte219, 219, 1),
    F(runWords220, kObjRunWords220, 220, 8),
    F(timeStamp, kObjTimeStamp, 228, 32),
    F(kindWord260, kObjKindWord260, 260, 2),
    F(flagBytes262, kObjFlagBytes262, 262, 2),
    F(runWord264, kObjRunWord264, 264, 4),
    F(exactCentreX, kObjExactCentreX, 268, 4),
    F(exactCentreY, kObjExactCentreY, 272, 4),
    F(uuid, kObjUuid, 276, 60),
    F(params336, kObjParams336, 336, 58),
    F(originalCentreX, kObjOriginalCentreX, 394, 4),
    F(originalCentreY, kObjOriginalCentreY, 398, 4),
    F(params402, kObjParams402, 402, 20),
    F(referPics, kObjReferPics, 422, 4),
    F(referWork, kObjReferWork, 426, 4),
    F(centreH, kObjCentreH, 430, 2),
    F(centreV, kObjCentreV, 432, 2),
    F(candidacySize, kObjCandidacySize, 434, 2),
    F(candidacyBlock, kObjCandidacyBlock, 436, 4),
    F(zMovePoint, kObjZMovePoint, 440, 4),
    F(objId, kObjId, 444, 16),
    F(kindBytes460, kObjKindBytes460, 460, 2),
    F(runByte462, kObjRunByte462, 462, 1),
    F(machineNo, kObjMachineNo, 463, 1),
    F(params464, kObjParams464, 464, 772),
    F(ngLimit, kObjNgLimit, 1236, 1),
    F(ngCount, kObjNgCount, 1237, 1),
    F(pic, kObjPicSlots, 1238, 4),
};
#undef F

TEST(ObjRecord, EveryNamedFieldSitsAtItsBytePosition) {
    std::size_t covered = 0;
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.offsetOfMember, f.expected);
        EXPECT_EQ(f.named, f.expected);
        EXPECT_EQ(f.memberSize, f.width);
        // Adds the widths up to compare them with the whole record. Leaving out one 4-byte row,
        // for example, would give 1238 instead of 1242.
        covered += f.width;
    }
    // The fields tile the record without gaps or overlaps.
    EXPECT_EQ(covered, std::size_t(kObjBaseSize));
}

TEST(ObjRecord, PackedRecordIs1242Bytes) {
    // The first picture slot at 1238 plus its 4 bytes.
    EXPECT_EQ(sizeof(OBJ), 1242u);
    // Two-byte alignment is what lets 4-byte fields sit at places such as 34 and 62. With 4-byte
    // alignment the compiler would pad before them, and every later field would move.
    EXPECT_EQ(alignof(OBJ), 2u);
    EXPECT_EQ(sizeof(UniObj), 32u);
}

// The LED package fields are the stored places other records and windows share: the dust record's
// last three words are the found offset and the result bits, the search margin is the object's
// own margin pair, and nothing reaches into the picture handles.
TEST(ObjRecord, LedPackageFieldsKeepTheirStoredPlaces) {
    // Some places are literals and others are written through another constant, which pins the
    // relation as well as the number. The dust record at 350 puts the found offset at 364 and 366
    // and the result bits at 368, so it ends at 370, where the candidate size begins.
    const struct {
        const char* name;
        std::size_t named, at;
    } places[] = {
        {"lightness", kObjLedLightness, 66},
        {"detect level", kObjLedDetectLevel, 72},
        {"dots level", kObjLedDotsLevel, 74},
        {"search margin", kObjLedSearchMargin, kObjSearchMargins},
        {"set up", kObjLedSetUp, 196},
        {"angle", kObjLedAngle, 198},
        {"angle copy", kObjLedAngleCopy, 200},
        {"dust record", kObjLedDustParam, 350},
        {"found x", kObjLedFoundX, kObjLedDustParam + 14},
        {"found y", kObjLedFoundY, kObjLedDustParam + 16},
        {"result bits", kObjLedResults, kObjLedDustParam + 18},
        {"candidate size", kObjLedCandidateSize, 370},
        {"bubble limit", kObjLedBubbleLimit, 372},
        {"picture x", kObjLedPictureX, 380},
        {"picture y", kObjLedPictureY, 382},
        {"picture", kObjLedPicture, 384},
        {"picture mark", kObjLedPictureMark, 392},
        {"terminals", kObjLedTerminals, 464},
    };
    for (const auto& p : places) EXPECT_EQ(p.named, p.at) << p.name;
    // Four rectangles of 8 bytes from 464 end at 496, well before the first picture slot at 1238.
    EXPECT_LE(kObjLedTerminals + 4 * sizeof(Rect), offsetof(OBJ, pic)) << "terminals overlap the pictures";
    // The two characters are combined by hand because the value of a two-character literal is left
    // to the compiler; here the first one is the high byte.
    EXPECT_EQ(kLedPictureMark, SInt16('B' << 8 | 'I'));
}

TEST(ObjRecord, SizeForPictureCount) {
    // The size is 1238 + 4 * count, but never less than the base record, which already includes
    // one slot. So -1, 0 and 1 all give 1242, and the limit of 24 gives 1238 + 96 = 1334.
    const std::pair<long, long> cases[] = {{-1, 1242}, {0, 1242}, {1, 1242},
                                           {2, 1246},  {3, 1250}, {24, 1334}};
    for (auto [count, size] : cases) EXPECT_EQ(objSizeForPictures(count), size) << count;
}

TEST(ObjRecord, KindTags) {
    EXPECT_EQ(kindTag(kKindRECT), "RECT");
    EXPECT_EQ(kindTag(kKindSCRA), "SCRA..");
    EXPECT_EQ(kindTag(kKindBC39L), "BC39L");
    // A kind without a tag gives an empty string, not a placeholder.
    EXPECT_EQ(kindTag(3), "");
    // The record is a bare cleared handle made without the store. Its group number therefore
    // starts at 0, and the test has to dispose of it itself.
    Handle h = NewHandleClear(kObjBaseSize);
    OBJ** o = q7n::obj::asObj(h);
    (**o).kind = kKindPACK;
    EXPECT_EQ(objTag(o), "PACK");
    (**o).groupNo = 3;
    // The kind is still PACK here: a group number other than 0 takes precedence over the kind's
    // own tag.
    EXPECT_EQ(objTag(o), "GROUP");
    DisposeHandle(h);
}

// Every kind the system knows, with the text it prints; kinds without a tag, negative kinds and
// unknown kinds print nothing, and the name never passes six characters and the zero.
TEST(ObjRecord, ObjTypeNameOfEveryKind) {
    // Gaps inside the known ranges, such as 3, 12 and 20, are listed with empty text, as are the
    // values next to the ranges, such as 31, 129 and 209. A new tag therefore needs its row
    // changed here.
    const std::pair<SInt16, const char*> cases[] = {
        {0, "RECT"},   {1, "OVAL"},    {2, "RGN"},     {3, ""},        {4, "POLY"},    {5, "ICGAP"},
        {6, "CELLA"},  {7, "ST05"},    {8, "BADM"},    {9, "BC39"},    {10, "SOLD"},   {11, "SOLDM"},
        {12, ""},      {13, "CAPT"},   {14, "PACK"},   {15, "LBADM"},  {16, "HISTs"},  {17, "DONUT"},
        {18, "SLIT"},  {19, "SCRA.."}, {20, ""},       {21, "ANGLE"},  {22, "V45"},    {23, "CCCC"},
        {24, "V45C"},  {25, "CHIP"},   {26, ""},       {27, "OCR"},    {28, "3D"},     {29, ""},
        {30, "SBRG"},  {31, ""},       {128, ""},      {129, ""},      {130, "PTPCB"}, {131, "KADO"},
        {132, "B_NB"}, {133, "B_FM"},  {134, "SLBL"},  {135, "FLXD"},  {136, ""},      {198, "3DCA"},
        {199, ""},     {200, "MKNG"},  {201, "MKOK"},  {202, "MKAW"},  {203, "BCIL"},  {204, "BCQR"},
        {205, "BCDM"}, {206, "EP"},    {207, "BC128"}, {208, "BC39L"}, {209, ""},      {-1, ""},
        {-2, ""},      {-3, ""},       {-5, ""},
    };
    // One record serves all the cases; only its kind changes between them, and the group number
    // stays 0 so that the kind decides the text.
    Handle h = NewHandleClear(kObjBaseSize);
    OBJ** o = q7n::obj::asObj(h);
    for (auto [kind, tag] : cases) {
        (**o).kind = kind;
        char out[16];
        // The buffer is filled with a marker first, so that a write too far can be seen. The
        // longest tag, SCRA.., takes bytes 0 to 5 and its zero byte 6, which leaves byte 7 as the
        // first that must keep its x.
        std::memset(out, 'x', sizeof out);
        // The result is the caller's own buffer, which is why the calls below can be compared
        // directly as strings.
        EXPECT_EQ(GetObjTypeName(o, out), out);
        EXPECT_STREQ(out, tag) << kind;
        EXPECT_EQ(out[7], 'x') << kind; // nothing written past six characters and the zero
    }
    // A grouped object says GROUP whatever its kind.
    for (SInt16 kind : {SInt16(kKindRECT), SInt16(20), SInt16(-1)}) {
        (**o).kind = kind;
        (**o).groupNo = 2;
        char out[8];
        // The three kinds are one with a tag, one without and a negative one. The group text must
        // win even where the kind alone would print nothing.
        EXPECT_STREQ(GetObjTypeName(o, out), "GROUP") << kind;
        (**o).groupNo = 0;
    }
    // Starts with text in it, so the check passes only if a null object makes the function write
    // an empty string, not if it returns with the buffer untouched.
    char out[8] = "junk";
    EXPECT_STREQ(GetObjTypeName(nullptr, out), "");
    DisposeHandle(h);
}

} // namespace
