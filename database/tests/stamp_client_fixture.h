// Fixture of the client tests: the package of StampDatabaseTest known to the client's preferences
// under a title (directly, or through a managed preference file on a "server" folder), and an
// operator who records every alert shown and answers OK.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "database/db_service.h"
#include "database/tests/stamp_database_fixture.h"
#include "platform/system/alert_hook.h"

namespace q7n::test {

class StampClientTest : public StampDatabaseTest {
protected:
    void SetUp() override {
        StampDatabaseTest::SetUp();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            shown.push_back(panel);
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
        DB_CurrentInfoClear();
    }
    void TearDown() override {
        DB_CloseClientPanel();
        DB_CurrentInfoClear();
        DB_ClearUpdatedFlag();
        StampDatabaseTest::TearDown();
    }

    static plist::Dict entry(const std::string& title, const std::string& path) {
        return plist::Dict{{"fileTitle", plist::Value(title)}, {"filePath", plist::Value(path)}};
    }
    static void writePreference(plist::Dict d) {
        std::filesystem::create_directories(db::DBPreference::preferencePath().parent_path());
        ASSERT_TRUE(plist::writeFile(db::DBPreference::preferencePath(), plist::Value(std::move(d))));
    }
    std::filesystem::path serverFolder() const { return root.path() / "Volumes" / "Server" / "DBManager"; }
    std::string managedURL() const { return "file://" + (serverFolder() / "DBManagerPref.plist").string(); }
    void writeManaged(plist::Array entries, unsigned version = db::kDBPrefVersion) {
        std::filesystem::create_directories(serverFolder());
        ASSERT_TRUE(
            plist::writeFile(serverFolder() / "DBManagerPref.plist",
                             plist::Value(plist::Dict{{"prefVersion", plist::Value(version)},
                                                      {"dbFileArray", plist::Value(std::move(entries))}})));
    }
    // The package selected under the title in the local preferences (no managed file).
    void selectLocally(const std::string& title = "Line 3", bool checkUpdates = false) {
        writePreference(
            plist::Dict{{"dbFileArray", plist::Value(plist::Array{plist::Value(entry(title, package))})},
                        {"selectedFileTitle", plist::Value(title)},
                        {"EXT_CheckDBUpdate_Switch", plist::Value(checkUpdates ? 1 : 0)}});
    }
    // The package selected under the title through a managed file that gives its path.
    void selectThroughServer(const std::string& title = "Line 3") {
        writeManaged(plist::Array{plist::Value(entry(title, package))});
        writePreference(plist::Dict{{"managedPrefURL", plist::Value(managedURL())},
                                    {"selectedFileTitle", plist::Value(title)}});
    }

    hooks::Hooks<ui::AlertHooks>::Scoped alerts;
    std::vector<ui::AlertPanel> shown;
};

} // namespace q7n::test
