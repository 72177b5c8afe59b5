// A fresh folder root, a fake clock, recording settings hooks and an empty preference record
// for the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/ui/alert_presenter.h"
#include "tests/support/test_support.h"

namespace q7n::test {

// Members are built in declaration order before SetUp runs, so both Scoped objects exist before a
// hook is replaced; they are destroyed in reverse order after TearDown. The recording hooks
// capture this and are valid only while the fixture lives. There is no record until a test calls
// freshRecord.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto& h = hooks::Hooks<model::SettingsHooks>::get();
        // Owners that write defaults are recorded by name.
        auto rec = [this](const char* name) { return [this, name] { calls.emplace_back(name); }; };
        h.initStampPaletteParam = rec("palette");
        h.initFWVideoParam = rec("video");
        h.initJointTVParam = rec("joint");
        h.initBarCodeParam = rec("barcode");
        h.iniFrameColor = rec("frame");
        h.iniFrameColor2 = rec("frame2");
        h.iniChangePicSys = rec("changepic");
        h.initABABsequence = rec("abab");
        h.initVelkoraInlineParam = rec("inline");
        h.initSolPasteParam = rec("solpaste");
        h.initFWTempCalibrate = rec("tempgain");
        h.initOpenTCPIP = rec("tcpip");
        // The number becomes part of the recorded name: an argument of 3 is kept as "markers3".
        h.iniRobotMarkers = [this](short n) { calls.push_back("markers" + std::to_string(n)); };
        h.setAllowTeliScreenOver = [this](bool allow) { teliScreenOver = allow ? 1 : 0; };
        h.setTurn2RightAngleLimit = [this](float limit) { turnLimit = limit; };
    }
    void TearDown() override {
        if (gPreH) DisposeHandle(gPreH);
        // The null left here keeps a later test from disposing the same handle again.
        gPreH = nullptr;
    }

    // A zeroed record behind gPreH.
    void freshRecord() {
        // Loops over versions call this repeatedly, so the old record is disposed before a new one
        // replaces it.
        if (gPreH) DisposeHandle(gPreH);
        gPreH = NewHandleClear(long(kPrefersSize));
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(gPreH, nullptr);
    }
    std::vector<std::uint8_t> recordBytes() const {
        // The bytes are copied, so the result keeps its values when the record changes later.
        // gPreH must not be null here.
        return std::vector<std::uint8_t>(*gPreH, *gPreH + GetHandleSize(gPreH));
    }

    static std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
        // A file that cannot be opened gives an empty vector, not an error.
        std::ifstream in(p, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
        // An ofstream creates no folders, so the parent must exist before the open.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path preferencesFolder() const { return root.path() / "Library/Preferences"; }
    std::filesystem::path supportFolder() const {
        return root.path() / "Library/Application Support/velkora_AOI";
    }
    std::filesystem::path mainFile() const { return preferencesFolder() / kPreferFileName; }
    std::filesystem::path backupFile(int i) const {
        return supportFolder() / ("preference_" + std::to_string(i));
    }

    // Records the error alerts and answers each with its default button.
    struct RecordingPresenter {
        explicit RecordingPresenter(std::vector<std::string>* s) : shown(s) {}
        std::vector<std::string>* shown;
    };
    struct PresenterScope {
        explicit PresenterScope(RecordingPresenter& p) {
            auto& alerts = hooks::Hooks<ui::AlertHooks>::get();
            // Captures the pointer to the list by value, so the hook needs the vector but not the
            // presenter object. A panel without buttons is answered with 0.
            alerts.runModal = [shown = p.shown](const ui::AlertPanel& panel, ui::ModalSession&) {
                shown->push_back(panel.message);
                return panel.buttons.empty() ? 0 : panel.buttons.front().code;
            };
            // Answers at once with the code the session already holds.
            alerts.runErrorWindow = [](ui::MyErrorWindow&, ui::ModalSession& session) {
                return session.code();
            };
        }
        hooks::Hooks<ui::AlertHooks>::Scoped restore;
    };

    TempRoot root;
    FakeClock clock;
    std::vector<std::string> errors;
    // Must be declared before presenterScope, whose constructor reads the pointer kept here.
    RecordingPresenter presenter{&errors};
    PresenterScope presenterScope{presenter};
    hooks::Hooks<model::SettingsHooks>::Scoped savedHooks;
    std::vector<std::string> calls;
    // -1 means the hook was not called; a call leaves 0 or 1.
    int teliScreenOver = -1;
    float turnLimit = -1.0f;
};

} // namespace q7n::test
