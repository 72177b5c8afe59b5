// A through-hole object's parameters travel with the program: the type-23 attachment, header and
// archive, is saved and loaded by the program file and comes back byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "checks/stampkinds/through_hole_params.h"
#include "files/tests/program_fixture.h"
#include "model/objects/universal_handle.h"
#include "platform/system/keyed_archive.h"

namespace q7n::test {
namespace {

using plist::Array;
using plist::Dict;
using plist::Value;
using namespace q7n::stampkinds;

// Takes four through-hole objects with different attachments through a save, a cleared program and
// a load, and compares each attachment before and after. A snapshot holds the version word and the
// archive bytes, and the defaulted comparison covers both. Loaded objects are matched with
// snapshots by position, so the file must also keep their order.
struct StoredAttachment {
    SInt32 version;
    std::vector<std::uint8_t> payload;
    bool operator==(const StoredAttachment&) const = default;
};

// Copies the bytes, so a snapshot outlives the object it came from. Version -1 marks a missing
// attachment and matches none stored here.
StoredAttachment storedOf(OBJ** o) {
    UniObj** u = getUniversalHandle(o, kThroughHoleTypeUniversal);
    if (!u) return {-1, {}};
    return {(**u).version,
            getUniversalPayload(o, kThroughHoleTypeUniversal).value_or(std::vector<std::uint8_t>{})};
}

class ThroughHoleProgram : public ProgramTest {};

TEST_F(ThroughHoleProgram, TheParameterAttachmentSurvivesASaveAndALoad) {
    std::vector<StoredAttachment> saved;
    {
        SideScope scope(kSideA);
        // A new object as the teaching makes it, one the panel has edited, an older flat one and
        // one of a version this system cannot edit.
        for (int i = 0; i < 4; ++i) {
            OBJ** o = newObj();
            (**o).rect = Rect{short(10 + i), 20, 90, 140};
            ThroughHole_Initialize(o);
        }
        const auto objs = objects(kSideA);
        std::optional<Dict> edited = ThroughHole_objectToParam(objs[1], kThroughHoleTypeUniversal);
        ASSERT_TRUE(edited);
        (*edited)[kTHBlowholeMinimumSize] = Value(0.45);
        (*edited)[kTHLeadIncludeBright] = Value(false);
        (*edited)[kTHResultSize] = Value(0.52);
        (*edited)[kTHParamArray].array()->push_back(Value(ThroughHole_InitialParamOfItem(kRedHole, nullptr)));
        // The edits above changed only a copy; this call puts them into the object.
        ASSERT_TRUE(ThroughHole_setParamToObj(objs[1], &*edited));
        // Replaces the default attachment completely, leaving no item array beside the flat keys.
        const Dict flat{{kTHFlatRedThreshold, 120}, {kTHFlatDarkStep, 9}};
        ASSERT_TRUE(ThroughHole_setParamToObj(objs[2], &flat));
        (**getUniversalHandle(objs[3], kThroughHoleTypeUniversal)).version = 2;
        for (OBJ** o : objs) saved.push_back(storedOf(o));
    }
    FSSpec spec{};
    fm::makeSpec(dir() / "through-hole", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    // Empties the program so that the objects found after the load can only come from the file.
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);

    const auto loaded = objects(kSideA);
    ASSERT_EQ(loaded.size(), saved.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(+(**loaded[i]).kind, kKindThroughHole);
        EXPECT_EQ(storedOf(loaded[i]), saved[i]);
        // Holds for the version 2 object too, since the check does not refuse other versions.
        EXPECT_TRUE(ThroughHole_checkParam(loaded[i]));
    }
    const std::optional<Dict> edited = ThroughHole_paramFromObj(loaded[1], kThroughHoleTypeUniversal);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->at(kTHBlowholeMinimumSize), Value(0.45));
    // The three default items plus the second red one added before the save.
    EXPECT_EQ(edited->at(kTHParamArray).array()->size(), 4u);
    const std::optional<Dict> older = ThroughHole_objectToParam(loaded[2], kThroughHoleTypeUniversal);
    ASSERT_TRUE(older);
    // Entry 2 is the red item. Its 120 comes from the flat key, converted on this read and not by
    // the save or load.
    EXPECT_EQ((*older->at(kTHParamArray).array())[2].find(kTHThreshold)->number(), 120);
}

} // namespace
} // namespace q7n::test
