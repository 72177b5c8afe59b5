// Fixture of the variation menu, sheet and editor tests: a saved program "P" of a chosen name
// length in a temporary folder, objects of side A, variation files made through the variation
// files' own calls, a snapshot of the variation folder, and the Qt application.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/model_variation.h"
#include "files/panels/variation_editor_model.h"
#include "files/tests/program_fixture.h"
#include "files/variation_menu.h"
#include "model/settings/prefers.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {

class VariationTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ensureApplication();
        gPreH = NewHandleClear(kPrefersSize);
        files::closeVariationFile();
        setProgram("P");
    }
    void TearDown() override {
        files::closeVariationFile();
        gSelObj = nullptr;
        gFs = FSSpec{};
        DisposeHandle(gPreH);
        gPreH = nullptr;
        ProgramTest::TearDown();
    }

    // Makes name the current program: its file saved, so that the program has a path.
    void setProgram(const std::string& name) {
        ASSERT_EQ(q7n::fm::makeSpec(dir() / name, &gFs), fnfErr);
        upeddata = 1;
        ASSERT_EQ(doSaveSub(nullptr, &gFs, 0), 1);
    }
    std::filesystem::path folder() const {
        return std::filesystem::path(q7n::fm::pathOf(gFs)->string() + files::kVariationFolderSuffix);
    }
    // A board object of side A with a rectangle and an id.
    OBJ** object(const Rect& r = Rect{10, 10, 30, 40}) {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).rect = r;
        files::addObjectId(o);
        return o;
    }
    // A variation file of the current program leaving out the given objects of side A.
    std::string variation(const std::string& name, const std::vector<OBJ**>& leftOut = {}) {
        auto& mv = files::ModelVariation::defaultObject();
        const auto path = mv.makeVariationFilePath(name);
        EXPECT_TRUE(path.has_value());
        std::vector<files::ObjectId> ids;
        for (OBJ** o : leftOut) ids.push_back(files::objectIdOf(o));
        plist::Dict lists;
        lists["0"] = plist::Value(files::listOfIds(ids));
        lists["1"] = plist::Value(plist::Array{});
        mv.updateObjectData(lists, *path);
        return *path;
    }
    // Every file of the variation folder with its bytes.
    std::map<std::string, std::vector<char>> snapshot() const {
        std::map<std::string, std::vector<char>> files;
        if (!std::filesystem::is_directory(folder())) return files;
        for (const auto& e : std::filesystem::directory_iterator(folder())) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] = std::vector<char>(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    static std::vector<files::ObjectId> leftOutIn(const std::string& path, int side = 0) {
        const auto archive = files::readVariationArchive(path);
        if (!archive) return {};
        const auto v = archive->find("variation");
        if (v == archive->end()) return {};
        return files::idsOfList(v->second.find(side == 0 ? "0" : "1"));
    }

    hooks::Hooks<files::VariationShellHooks>::Scoped shellScope;
};

} // namespace q7n::test
