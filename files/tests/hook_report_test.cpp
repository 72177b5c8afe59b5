// The start-up report of the upward calls: a program whose owners registered nothing lists every
// slot of every bag it links, once, in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/file_hooks.h"
#include "platform/log/debug_log.h"
#include "platform/log/hook_report.h"
#include "platform/system/folders.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

std::string logText() {
    std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(HookReport, ListsTheUnsetSlotsOnce) {
    TempRoot root;
    Debug_Close();
    folders::reset();
    // An owner that registered one slot: it is not listed.
    hooks::Hooks<files::MeasurementFileHooks>::Scoped measurement;
    hooks::Hooks<files::MeasurementFileHooks>::get().razuruvClearOffset = [] {};

    logUnsetHooks();
    logUnsetHooks();
    const std::string text = logText();
    EXPECT_EQ(count(text, "[hooks] files.measurement unset: areaTypeUniVersionUp\n"), 1u);
    EXPECT_EQ(count(text, "[hooks] files.boardView unset: closeStampList, hideZoomObjects, clearGlobalSide,"),
              1u);
    EXPECT_EQ(count(text, "[hooks] model.pack unset: checkObjOne,"), 1u);
    EXPECT_EQ(count(text, "[hooks] platform.alerts unset: runModal, runErrorWindow\n"), 1u);
    EXPECT_EQ(count(text, "razuruvClearOffset"), 0u);
    // One line per bag, each bag once.
    EXPECT_EQ(count(text, "[hooks] files.boardView "), 1u);
    Debug_Close();
}

} // namespace
} // namespace q7n::test
