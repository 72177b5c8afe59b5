// The load's pack repairs as the program sees them: a program whose packs were turned to the angle
// of a histogram child is shown untitled with "(AnglePack)", so that the next save asks for a
// file; without the conversion the program keeps its file.
#include <cstring>
#include <string>
#include <vector>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/window_toolkit.h"

namespace q7n::test {
namespace {

class PackRepairTitle : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        auto& w = hooks::Hooks<files::MainWindowFileHooks>::get();
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("prog"); };
        w.titleWindow = [this](WindowRef, std::string_view t) { titles.emplace_back(t); };
        savedFs = gFs;
        std::memcpy(gFs.name, "\x04prog", 5);
    }
    void TearDown() override {
        gFs = savedFs;
        PackTest::TearDown();
    }

    hooks::Hooks<files::MainWindowFileHooks>::Scoped windowScope;
    hooks::Hooks<WindowToolkitHooks>::Scoped windowScopeToolkit;
    FSSpec savedFs{};
    std::vector<std::string> titles;
};

TEST_F(PackRepairTitle, OnlyAConvertedProgramBecomesUntitled) {
    struct Case {
        std::uint32_t word;
        std::vector<std::string> titles;
        bool keepsFile;
    };
    const Case cases[] = {
        {0x0800, {"prog(AnglePack)"}, false},
        {0x1800, {}, true}, // bit 12 set: no conversion
        {0x0000, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        titles.clear();
        presenter.messages.clear();
        std::memcpy(gFs.name, "\x04prog", 5);
        OBJ** hist = makeStamp("H", Rect{0, 0, 10, 10}, kKindHISTs);
        (**hist).rollAngle = 30;
        OBJ** pack = makePack(Rect{100, 100, 140, 180}, {{hist, {10, 0}}});
        files::plainPackHaveToZoom(c.word);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(gFs.name[0] != 0, c.keepsFile);
        EXPECT_EQ(presenter.messages.size(), c.keepsFile ? 0u : 1u) << "the note of the conversion";
        EXPECT_EQ(SInt16{(**pack).rollAngle}, c.keepsFile ? 0 : 30);
        disposeObj(pack);
        disposeObj(hist);
    }
}

} // namespace
} // namespace q7n::test
