// A saved program "P" with an object on side A and variation files made through the variation
// files' own calls: what the menus' variation submenu is built from in the running program.
#pragma once

#include <string>

#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "files/program_save.h"
#include "files/tests/program_fixture.h"
#include "files/variation_menu.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"

namespace q7n::test {

class VariationProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
        files::closeVariationFile();
        ASSERT_EQ(q7n::fm::makeSpec(dir() / "P", &gFs), fnfErr);
        upeddata = 1;
        ASSERT_EQ(doSaveSub(nullptr, &gFs, 0), 1);
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{10, 10, 30, 40};
        files::addObjectId(o);
    }
    void TearDown() override {
        files::closeVariationFile();
        gSelObj = nullptr;
        gFs = FSSpec{};
        DisposeHandle(gPreH);
        gPreH = nullptr;
        ProgramTest::TearDown();
    }
    // A variation file of the program that leaves no object out; its path.
    static std::string variation(const std::string& name) {
        auto& mv = files::ModelVariation::defaultObject();
        const auto path = mv.makeVariationFilePath(name);
        EXPECT_TRUE(path.has_value());
        plist::Dict lists;
        lists["0"] = plist::Value(plist::Array{});
        lists["1"] = plist::Value(plist::Array{});
        mv.updateObjectData(lists, *path);
        return path.value_or(std::string());
    }

    hooks::Hooks<files::VariationShellHooks>::Scoped shellScope;
};

} // namespace q7n::test
