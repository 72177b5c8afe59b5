// Length-measurement links travel with the program: the type-15 attachments of a fiducial and its
// targets, measured results included, are saved and loaded byte for byte, and the loaded program
// measures as the saved one did.
#include <gtest/gtest.h>

#include <vector>

#include "checks/measure/length_measure.h"
#include "files/tests/program_fixture.h"
#include "model/objects/universal_handle.h"

namespace q7n::test {
namespace {

using namespace q7n::measure;

class LengthMeasureProgram : public ProgramTest {};

struct LinkAttachment {
    SInt32 version;
    std::vector<std::uint8_t> payload;
    bool operator==(const LinkAttachment&) const = default;
};

// An object without an attachment yields version -1, which tells it apart from one whose
// attachment exists but holds an empty payload. Comparing version and payload together therefore
// covers the presence of the attachment as well as its bytes.
LinkAttachment linkAttachmentOf(OBJ** o) {
    UniObj** u = getUniversalHandle(o, kLengthMeasureTypeUniversal);
    if (!u) return {-1, {}};
    return {(**u).version,
            getUniversalPayload(o, kLengthMeasureTypeUniversal).value_or(std::vector<std::uint8_t>{})};
}

TEST_F(LengthMeasureProgram, LinksAndResultsSurviveASaveAndALoad) {
    usePreferenceRecord();
    std::vector<LinkAttachment> saved;
    {
        SideScope scope(kSideA);
        OBJ** fiducial = newObj();
        (**fiducial).rect = Rect{100, 100, 120, 120};
        // Its place in the creation order matters: after the load the objects are addressed by
        // index, 0 for the fiducial, 1 for this one, 2 for the measured target and 3 for the
        // second target.
        OBJ** plain = newObj(); // no link: no attachment
        (**plain).rect = Rect{10, 10, 20, 20};
        OBJ** target = newObj();
        (**target).rect = Rect{200, 300, 220, 320};
        OBJ** second = newObj();
        (**second).rect = Rect{300, 300, 320, 320};
        for (OBJ** o : {fiducial, target, second}) files::addObjectId(o);
        LMSetting s;
        s.distanceX = 10.0f;
        s.allowanceX = 0.05f;
        s.allowanceX2 = -0.05f;
        s.notInspectionY = true;
        s.positionX = kLMFacingEdges;
        plist::Value named = makeSettingEntry(objIdOf(second), s);
        (*named.dict())[kLMDataName] = plist::Value("pitch");
        // The fiducial carries two settings, one of them with an extra name key, so the round trip
        // has to keep several entries and an optional key.
        ASSERT_TRUE(setArrayToObj(fiducial, {makeSettingEntry(objIdOf(target), s), named}));
        ASSERT_TRUE(setArrayToObj(target, {makeResultEntry(objIdOf(fiducial))}));
        ASSERT_TRUE(setArrayToObj(second, {makeResultEntry(objIdOf(fiducial))}));
        // Only one target is measured, so that a filled result entry and one still without a
        // result both go through the file.
        lengthMeasure(target);
        ASSERT_NE(linkAttachmentOf(target), linkAttachmentOf(second)) << "the target holds a result";
        for (OBJ** o : objects(kSideA)) saved.push_back(linkAttachmentOf(o));
    }
    FSSpec spec{};
    fm::makeSpec(dir() / "length-measure", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);

    SideScope scope(kSideA);
    const auto loaded = objects(kSideA);
    ASSERT_EQ(loaded.size(), saved.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(linkAttachmentOf(loaded[i]), saved[i]);
    }
    EXPECT_FALSE(hasLengthMeasureData(loaded[1]));
    // The partners still find each other by their identifiers.
    const plist::Array result = arrayFromObj(loaded[2]);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(LMObjIndex::ofCurrentSide().find(*entryObjId(result[0])), loaded[0]);
    EXPECT_NE(settingEntryFor(arrayFromObj(loaded[0]), objIdOf(loaded[3])), nullptr);
    // Clearing first removes the loaded result. Without it the comparison below could pass on the
    // loaded bytes even if the measurement did nothing. The new result has to come from the
    // setting that was loaded with the fiducial.
    LengthMeasure_ClearInspectionResult(loaded[2]);
    lengthMeasure(loaded[2]);
    EXPECT_EQ(linkAttachmentOf(loaded[2]), saved[2]) << "measured again, the same result";
}

} // namespace
} // namespace q7n::test
