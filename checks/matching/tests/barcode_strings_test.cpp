// Decoded texts of code objects and the line result strings made from them, on code objects and on
// a code pack built as the editor builds packs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "checks/matching/barcode_strings.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"

namespace {

using q7n::test::PackTest;

class BarcodeStringsTest : public PackTest {
protected:
    // Makes a cleared object of the given kind. The fixture keeps it in owned_ and disposes of it
    // in TearDown, so tests must not do so themselves.
    OBJ** code(SInt16 kind = kKindBCQR) {
        OBJ** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**o).kind = kind;
        owned_.push_back(o);
        return o;
    }
    void TearDown() override {
        for (OBJ** o : owned_) {
            // The text hangs on the object as a separate attachment and has to go first, while the
            // object can still lead to it.
            disposeUniversalType(o, kBarcodeStringTypeUniversal);
            DisposeHandle(reinterpret_cast<Handle>(o));
        }
        PackTest::TearDown();
    }
    static void partsNumber(OBJ** o) { q7n::obj::set<UInt16>(o, kObjCodeOptions, kObjCodeUseForPartsNo); }
    // Line type 1 together with bit 0x2 of the options makes objects send their text even when
    // they are not marked as part numbers.
    static void sendEveryText() {
        q7n::prefs::write<UInt8>(kPrefCustomerCode, 1);
        q7n::prefs::write<UInt32>(kPrefCustomerOptions, 0x2);
    }
    static std::string text(OBJ** o, unsigned long length = 256) {
        char buf[256];
        // The filling tells a buffer left alone, which reads as 255 '#' characters, from one that
        // received an empty text. The closing 0 keeps the string bounded in the first case.
        std::memset(buf, '#', sizeof buf);
        buf[255] = 0;
        Barcode_GetString(o, buf, length);
        return buf;
    }
    // Puts the return value and the buffer into one string: "false:untouched" means that the call
    // refused and wrote nothing.
    static std::string lan(OBJ** o) {
        char out[kBarcodeLanStringSize];
        std::strcpy(out, "untouched");
        return Barcode_GetStringForLAN(o, out) ? std::string(out) : "false:" + std::string(out);
    }
    std::vector<OBJ**> owned_;
};

TEST_F(BarcodeStringsTest, TheDecodedTextIsStoredReplacedAndRemoved) {
    OBJ** o = code(kKindBCDM);
    Barcode_SetString(o, "ABC-123");
    UniObj** u = getUniversalHandle(o, kBarcodeStringTypeUniversal);
    ASSERT_NE(u, nullptr);
    // The 7 characters of "ABC-123" plus 33 bytes, which is room for the 32-byte header and a
    // terminating 0.
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(u)), 7 + 33);
    EXPECT_EQ(text(o), "ABC-123");
    EXPECT_EQ(text(o, 4), "ABC") << "at most length - 1 characters";
    // A shorter text must replace the longer one without leaving its tail behind.
    Barcode_SetString(o, "Z");
    EXPECT_EQ(text(o), "Z");
    // "" removes the text, and the caller's buffer is then left as it was.
    Barcode_SetString(o, "");
    EXPECT_EQ(getUniversalHandle(o, kBarcodeStringTypeUniversal), nullptr);
    EXPECT_EQ(text(o), std::string(255, '#'));
    // A text is stored again before each way of removing it, so that the null pointer and
    // Barcode_ClearString both have something to remove.
    Barcode_SetString(o, "again");
    Barcode_SetString(o, nullptr);
    EXPECT_EQ(getUniversalHandle(o, kBarcodeStringTypeUniversal), nullptr);
    Barcode_SetString(o, "again");
    Barcode_ClearString(o);
    EXPECT_EQ(getUniversalHandle(o, kBarcodeStringTypeUniversal), nullptr);
}

TEST_F(BarcodeStringsTest, NothingIsReadOrWrittenOutsideCodeObjects) {
    // A length of 0 writes nothing, not even the terminator.
    OBJ** o = code();
    Barcode_SetString(o, "TEXT");
    char one = '#';
    Barcode_GetString(o, &one, 0);
    EXPECT_EQ(one, '#');
    // A header-only attachment reads as "".
    disposeUniversalType(o, kBarcodeStringTypeUniversal);
    // 32 cleared bytes are the header with no room for characters, not even a terminator, so the
    // reader has to go by the size of the handle.
    auto** bare = reinterpret_cast<UniObj**>(NewHandleClear(32));
    (**bare).type = kBarcodeStringTypeUniversal;
    addUniversalHandleTypes(o, bare);
    EXPECT_EQ(text(o), "");
    // Kind 206 lies between the code kinds and is none.
    for (SInt16 kind : {SInt16(kKindEP), SInt16(kKindRECT)}) {
        OBJ** other = code(kind);
        Barcode_SetString(other, "X");
        EXPECT_EQ(getUniversalHandle(other, kBarcodeStringTypeUniversal), nullptr) << kind;
        // The option is set on purpose: the kind must rule the object out even when its options
        // ask for a part number.
        partsNumber(other);
        EXPECT_FALSE(Barcode_UseForPartsNo(other)) << kind;
    }
    Barcode_SetString(nullptr, "X");
    // A length of 1 would leave room for a terminator, so the unchanged '#' shows that nothing is
    // written for a null object.
    Barcode_GetString(nullptr, &one, 1);
    EXPECT_EQ(one, '#');
}

TEST_F(BarcodeStringsTest, TheLineStringCarriesTheTextOrReadError) {
    char out[kBarcodeLanStringSize];
    // The result is the length without the terminator: 5 for " ^BCD", 3 for the text and 5 for
    // "^/BCD". The 10 characters of "Read Error" give 20 below.
    EXPECT_EQ(Barcode_MakeStringForLAN("AB1", out), 13);
    EXPECT_STREQ(out, " ^BCDAB1^/BCD");
    EXPECT_EQ(Barcode_MakeStringForLAN("", out), 20);
    EXPECT_STREQ(out, " ^BCDRead Error^/BCD");

    OBJ** o = code(kKindBC128);
    EXPECT_EQ(lan(o), "false:untouched") << "neither part number nor every text sent";
    partsNumber(o);
    EXPECT_TRUE(Barcode_UseForPartsNo(o));
    EXPECT_EQ(lan(o), " ^BCDRead Error^/BCD") << "nothing decoded";
    // 200 characters come out cut to 127.
    Barcode_SetString(o, std::string(200, 'x').c_str());
    EXPECT_EQ(lan(o), " ^BCD" + std::string(127, 'x') + "^/BCD");
    (**o).flags |= kObjFlagNG;
    // The long text is still stored here; the NG flag takes precedence over it.
    EXPECT_EQ(lan(o), " ^BCDRead Error^/BCD") << "an NG code";
}

TEST_F(BarcodeStringsTest, EveryTextIsSentOnlyWithTheLineTypeAndTheSwitch) {
    // The type must be 1 and bit 0x2 must be set. Word 0x3 shows that other bits do no harm, and
    // 0x1 that they do not stand in for it.
    const struct {
        UInt8 type;
        UInt32 word;
        bool send;
    } cases[] = {{1, 0x2, true}, {1, 0x3, true}, {1, 0x1, false}, {2, 0x2, false}, {0, 0x2, false}};
    for (const auto& c : cases) {
        q7n::prefs::write<UInt8>(kPrefCustomerCode, c.type);
        q7n::prefs::write<UInt32>(kPrefCustomerOptions, c.word);
        EXPECT_EQ(bool(Barcode_doSendStringToLAN()), c.send) << int(c.type) << " " << c.word;
    }
    OBJ** o = code(kKindBC39L);
    Barcode_SetString(o, "C39");
    sendEveryText();
    // This object is not marked as a part number, so it is the global switch alone that lets it
    // send.
    EXPECT_EQ(lan(o), " ^BCDC39^/BCD");
    // A hidden object gives nothing, even with every text sent.
    (**o).flags |= kObjFlagHidden;
    EXPECT_FALSE(Barcode_HasSendResult(o));
    EXPECT_EQ(lan(o), "false:untouched");
}

TEST_F(BarcodeStringsTest, ACodePackSpeaksThroughItsFirstGoodChild) {
    std::vector<std::pair<OBJ**, std::pair<double, double>>> entries;
    // The children A, B and C sit at horizontal offsets -80, 0 and 80.
    for (int i = 0; i < 3; ++i)
        entries.push_back({makeStamp(std::string(1, char('A' + i)), Rect{0, 0, 20, 60}, kKindBCQR),
                           {double(-80 + 80 * i), 0.0}});
    OBJ** pack = makePack(Rect{30, 100, 90, 300}, entries);
    EXPECT_FALSE(Barcode_HasSendResult(pack)) << "not marked as a code pack";
    setBarcode(pack);
    SymObject(pack, kSymMake, nullptr);
    // The children are dereferenced below, so a missing one has to end the test here.
    for (long i = 0; i < 3; ++i) ASSERT_NE(child(pack, i), nullptr);
    EXPECT_FALSE(Barcode_HasSendResult(pack)) << "no child is a part number";
    // The third child is marked but gets no text. It decides that the pack sends, while the text
    // comes from the first child that is not NG, marked or not.
    partsNumber(child(pack, 2));
    EXPECT_TRUE(Barcode_HasSendResult(pack));
    Barcode_SetString(child(pack, 0), "FIRST");
    Barcode_SetString(child(pack, 1), "SECOND");
    EXPECT_EQ(lan(pack), " ^BCDFIRST^/BCD");
    (**child(pack, 0)).flags |= kObjFlagNG;
    EXPECT_EQ(lan(pack), " ^BCDSECOND^/BCD");
    // A part-number child that is NG no longer counts.
    (**child(pack, 2)).flags |= kObjFlagNG;
    // The second child is still good and has a text, but without a good part-number child the pack
    // has no reason to send.
    EXPECT_FALSE(Barcode_HasSendResult(pack));
    (**child(pack, 1)).flags |= kObjFlagNG;
    // Every child NG: "Read Error", when the pack sends at all.
    sendEveryText();
    EXPECT_EQ(lan(pack), " ^BCDRead Error^/BCD");
    // TearDown clears the texts of objects made by code() only, so those of the pack's children
    // are removed here.
    for (long i = 0; i < 3; ++i) Barcode_ClearString(child(pack, i));
}

} // namespace
