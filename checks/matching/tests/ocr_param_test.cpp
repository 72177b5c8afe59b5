// The OCR parameter dictionary as objects carry it: the type-16 attachment written and read back,
// removed, replaced; the values of a new dictionary (the remembered process, the direction by the
// object's shape), those added to an older one, and the lighting a `kindOfWorld` names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/main_mode.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace {

using namespace q7n;
using namespace q7n::matching;

// An OCR object of its own, its attachments freed with it.
class OCRParamObject {
public:
    // Starts from a zeroed record, so every field that initOCRObj leaves alone reads 0. The
    // rectangle is assigned after the initialisation, so the caller's shape is the one the tests
    // see. Rect runs top, left, bottom, right: Rect{0, 0, 15, 10} is 15 high and 10 wide.
    explicit OCRParamObject(Rect r = Rect{0, 0, 20, 20}) {
        obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        initOCRObj(obj);
        (**obj).rect = r;
    }
    ~OCRParamObject() {
        // The dictionary sits in a handle of its own, reached only through the object's list. It
        // has to go first: once the object's handle is disposed, nothing leads to it any more.
        disposeUniversalType(obj, kOCRSettingTypeUniversal);
        DisposeHandle(reinterpret_cast<Handle>(obj));
    }
    // A copy would hold the same handle, and both destructors would dispose it.
    OCRParamObject(const OCRParamObject&) = delete;
    OCRParamObject& operator=(const OCRParamObject&) = delete;
    OBJ** obj = nullptr;
};

class OCRParamTest : public ::testing::Test {
protected:
    // The remembered values outlive a test. Without this reset the {1, 2, 3} set below would reach
    // whichever test makes a new dictionary next.
    void TearDown() override { ocrRemembered() = OCRRemembered{}; }
    hooks::Hooks<OCRRunHooks>::Scoped runScope;
};

TEST_F(OCRParamTest, ANewObjectIsKind27WithFindMarginsOf8AndNoDictionary) {
    OCRParamObject o;
    EXPECT_EQ((**o.obj).kind, kKindOCR);
    // One 16-bit field packs both margins, horizontal in the low byte and vertical in the high
    // byte: 8 and 8 together are 0x0808.
    EXPECT_EQ((**o.obj).searchMargins & 0xFF, 8) << "horizontal";
    EXPECT_EQ((**o.obj).searchMargins >> 8, 8) << "vertical";
    EXPECT_FALSE(paramFromObj(o.obj));
    EXPECT_FALSE(ocrParamVersion(o.obj));
}

TEST_F(OCRParamTest, TheDictionaryTravelsAsType16BehindTheHeaderAndComesBackWhole) {
    OCRParamObject o;
    // Strings, a boolean, an integer, a real, nested arrays and dictionaries and raw bytes are
    // mixed on purpose: a kind that the archive lost or changed would break the comparison of the
    // whole dictionary below.
    const plist::Dict param{
        {"fontName", plist::Value("Industrial")},
        {"sendToLAN", plist::Value(true)},
        {"ocr_proc", plist::Value(1)},
        {"stretch_width_level", plist::Value(1.5)},
        {"format_string", plist::Value("?$x")},
        {"advancedFormat", plist::Value(plist::Array{plist::Dict{{"letters", plist::Value("AB")}}})},
        {"result_string",
         plist::Value(plist::Array{
             plist::Dict{{"ocr_text", plist::Value("A1_")},
                         {"ocr_rect", plist::Value(plist::Array{plist::Data{{0, 1, 0, 2, 0, 9, 0, 8}}})}}})},
    };
    setParamToObj(o.obj, &param);
    UniObj** u = getUniversalHandle(o.obj, kOCRSettingTypeUniversal);
    ASSERT_TRUE(u);
    // The same dictionary archived a second time gives the expected bytes, so this check also
    // needs the archive to come out the same on each run. The attachment must be exactly the
    // header plus these bytes, without padding.
    const std::vector<std::uint8_t> archived = typedstream::archive(plist::Value(param));
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(u)), long(archived.size() + kUniHeaderSize));
    EXPECT_EQ((**u).type, kOCRSettingTypeUniversal);
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<const char*>(*u) + kUniHeaderSize, archived.data(), archived.size()), 0);
    EXPECT_EQ(ocrParamVersion(o.obj), 0u);
    const auto back = paramFromObj(o.obj);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, param);

    // Writing again replaces the attachment; writing none removes it.
    const plist::Dict other{{"ocr_proc", plist::Value(0)}};
    setParamToObj(o.obj, &other);
    EXPECT_EQ(paramFromObj(o.obj), other);
    // Follows the list by ids: the object holds the first one, each attachment the next, and
    // fromId turns an id into a handle until none is left. Counting is needed because
    // getUniversalHandle hands back a single attachment and would hide a stale second one.
    int count = 0;
    for (UniObj** a = obj::fromId<UniObj>((**o.obj).universal); a; a = obj::fromId<UniObj>((**a).next))
        count += (**a).type == kOCRSettingTypeUniversal;
    EXPECT_EQ(count, 1);
    setParamToObj(o.obj, nullptr);
    EXPECT_FALSE(getUniversalHandle(o.obj, kOCRSettingTypeUniversal));
    EXPECT_FALSE(paramFromObj(o.obj));
}

TEST_F(OCRParamTest, DamagedArchiveBytesGiveNoDictionary) {
    OCRParamObject o;
    const plist::Dict param{{"match_string", plist::Value("ABC")}};
    setParamToObj(o.obj, &param);
    UniObj** u = getUniversalHandle(o.obj, kOCRSettingTypeUniversal);
    ASSERT_TRUE(u);
    // Taken before the loop, because each SetHandleSize changes what GetHandleSize would answer.
    const long size = GetHandleSize(reinterpret_cast<Handle>(u));
    for (long cut : {long(kUniHeaderSize), long(kUniHeaderSize) + 5, size - 3}) {
        SetHandleSize(reinterpret_cast<Handle>(u), cut);
        EXPECT_FALSE(paramFromObj(o.obj)) << cut;
    }
}

// A new dictionary: the "new" values, the remembered process, and the direction by the shape (a
// height over width above 1.4 is vertical).
TEST_F(OCRParamTest, ANewDictionaryTakesTheRememberedProcessAndTheDirectionOfItsShape) {
    // 15 / 10 = 1.5 lies above 1.4 and takes the vertical direction 3; 14 / 10 is exactly 1.4 and
    // stays horizontal with 2, as do the square and the wide shape.
    struct Case {
        SInt16 width, height;
        int expected;
    } cases[] = {{10, 15, 3}, {10, 14, 2}, {20, 20, 2}, {14, 10, 2}};
    // Process 1, horizontal direction 2, vertical direction 3: three different values, so a mix-up
    // between them shows.
    ocrRemembered() = OCRRemembered{1, 2, 3};
    for (const Case& c : cases) {
        OCRParamObject o(Rect{0, 0, c.height, c.width});
        const plist::Dict d = newOCRParam(o.obj);
        // The fallback -1 is no value a new dictionary holds, so a missing key fails the check
        // instead of passing as a default.
        EXPECT_EQ(ocrInt(d, "ocr_direction", -1), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(ocrInt(d, "ocr_proc", -1), 1);
    }
    // From start-up: process 0, horizontal 0, vertical 1.
    ocrRemembered() = OCRRemembered{};
    OCRParamObject tall(Rect{0, 0, 15, 10});
    const plist::Dict d = newOCRParam(tall.obj);
    EXPECT_EQ(ocrInt(d, "ocr_direction", -1), 1);
    EXPECT_EQ(ocrInt(d, "ocr_proc", -1), 0);
    EXPECT_EQ(ocrString(d, "fontName"), "Industrial");
    EXPECT_TRUE(ocrBool(d, "sendToLAN"));
    EXPECT_TRUE(ocrBool(d, "isNewObj"));
    EXPECT_EQ(ocrInt(d, "binary_level", -1), 0);
    EXPECT_EQ(ocrReal(d, "stretch_width_level"), 1.0);
    EXPECT_EQ(ocrReal(d, "stretch_width_level_max"), 5.0);
    EXPECT_EQ(ocrReal(d, "black_level", -1), 0.0);
    EXPECT_EQ(ocrInt(d, "number_of_letters"), 1);
    EXPECT_EQ(ocrInt(d, "recognition_rate"), 80);
    for (const char* key : {"recognize_by_format", "check_by_recognition_rate", "is_advanced_settings"}) {
        ASSERT_TRUE(d.count(key)) << key;
        // The fallback is true here, so only a stored false passes; the count above names the key
        // that is missing.
        EXPECT_FALSE(ocrBool(d, key, true)) << key;
    }
    EXPECT_FALSE(d.count("recognize_by_number")) << "only an older dictionary is filled with it";

    // In the main window's mode 1 the dictionary is not marked new.
    q7n::test::ScopedValue<SInt32> ncTeaching{gMainMode, 1};
    EXPECT_FALSE(newOCRParam(tall.obj).count("isNewObj"));
}

TEST_F(OCRParamTest, AnOlderDictionaryIsFilledWithoutLosingItsValues) {
    // 65 differs from the 80 a new dictionary gets, so filling that overwrote existing values
    // would be noticed.
    plist::Dict d{{"recognition_rate", plist::Value(65)}, {"image_erode", plist::Value(true)}};
    fillOCRParam(d);
    EXPECT_EQ(ocrInt(d, "recognition_rate"), 65);
    EXPECT_TRUE(ocrBool(d, "image_erode"));
    EXPECT_EQ(ocrReal(d, "stretch_width_level"), 1.0);
    EXPECT_EQ(ocrReal(d, "stretch_width_level_max"), 5.0);
    EXPECT_EQ(ocrInt(d, "number_of_letters"), 1);
    for (const char* key : {"recognize_by_number", "recognize_by_number_of_letter", "recognize_by_format",
                            "check_by_recognition_rate", "is_advanced_settings", "reduction_blue",
                            "reduction_green", "reduction_red", "color_negative", "image_dilate"}) {
        ASSERT_TRUE(d.count(key)) << key;
        EXPECT_FALSE(ocrBool(d, key, true)) << key;
    }
    EXPECT_FALSE(d.count("fontName")) << "a key without a filled value stays absent";
}

// 0..99 a lighting kind without gain set; 101..255 gain set (value - 100) on lighting kind 0; the
// standard set the editor stores as 100 reads as no gain set.
TEST_F(OCRParamTest, KindOfWorldNamesTheLightingOrTheGainSet) {
    // 103 gives gain set 103 - 100 = 3 on lighting 0, and 255 gives 155. A negative value such as
    // -4 belongs to neither range and falls back to lighting 0 without gain set.
    struct Case {
        std::int64_t value;
        int lighting, gainSet;
    } cases[] = {{103, 0, 3}, {3, 3, 0}, {0, 0, 0}, {100, 0, 0}, {255, 0, 155}, {-4, 0, 0}};
    for (const Case& c : cases) {
        const OCRWorldKind k = decodeKindOfWorld(c.value);
        EXPECT_EQ(k.lighting, c.lighting) << c.value;
        EXPECT_EQ(k.gainSet, c.gainSet) << c.value;
    }
    OCRParamObject o;
    (**o.obj).worldNo = 3;
    // The way back from object to number. Without a gain set the lighting number itself is the
    // value; with gain set 3 it becomes 100 + 3, and the lighting 3 no longer appears in it.
    EXPECT_EQ(ocrKindOfWorldOf(o.obj), 3);
    (**o.obj).gainSet = 3;
    EXPECT_EQ(ocrKindOfWorldOf(o.obj), 103);
}

TEST_F(OCRParamTest, NumbersAndBooleansReadAsEachOtherAndOtherKindsGiveTheFallback) {
    const plist::Dict d{{"yes", plist::Value(true)},
                        {"two", plist::Value(2)},
                        {"half", plist::Value(0.5)},
                        {"text", plist::Value("7")}};
    EXPECT_EQ(ocrInt(d, "yes"), 1);
    EXPECT_TRUE(ocrBool(d, "two"));
    EXPECT_EQ(ocrReal(d, "two"), 2.0);
    // A real is cut to its whole part, 0.5 to 0; the fallback 9 would mean that it was not
    // accepted as a number. The text "7" below is not parsed and does give the fallback.
    EXPECT_EQ(ocrInt(d, "half", 9), 0);
    EXPECT_EQ(ocrInt(d, "text", 9), 9);
    EXPECT_EQ(ocrString(d, "two", "none"), "none");
    EXPECT_EQ(ocrInt(d, "missing", 4), 4);
}

} // namespace
