// Fixture of the object-store tests: empty sides, plenty of free memory, recording hooks, and
// a check that every handle a test made is gone again at its end.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/handle_arena.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_presenter.h"
#include "tests/support/test_support.h"

namespace q7n::test {

// Records every alert panel and answers it with the button whose code the test chose (the
// default button when no panel has that code).
class RecordingPresenter {
public:
    RecordingPresenter() {
        auto& alerts = hooks::Hooks<ui::AlertHooks>::get();
        alerts.runModal = [this](const ui::AlertPanel& panel, ui::ModalSession&) {
            messages.push_back(panel.message);
            for (const auto& b : panel.buttons)
                if (b.code == answer) return b.code;
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
        alerts.runErrorWindow = [](ui::MyErrorWindow&, ui::ModalSession& session) { return session.code(); };
    }

    std::vector<std::string> messages;
    int answer = 0;

private:
    hooks::Hooks<ui::AlertHooks>::Scoped restore_;
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close();
        // Spare arena chunks left by an earlier test would be room for this one's refusals.
        HandleArena::releaseSpares();
        setFreeMemory(std::int64_t(1) << 40);
        model::resetProgramState();
        // The main screen's device lives as long as the process, made by whoever first asks for
        // the screen; made here, it is not counted against the test that happens to ask first.
        GetMainDevice();
        baseline = HandleTable::instance().liveCount();
    }
    void TearDown() override {
        model::resetProgramState();
        q7n::memory::setMemorySource(nullptr);
        q7n::memory::setBudget(0);
        Debug_Close();
        EXPECT_EQ(HandleTable::instance().liveCount(), baseline) << "handles leaked or freed twice";
    }

    // The free-memory figure the allocators see: the budget with nothing resident.
    static void setFreeMemory(std::int64_t bytes) {
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        q7n::memory::setBudget(kBudget);
        q7n::memory::setMemorySource([bytes] {
            return std::optional<q7n::memory::ProcessMemory>(
                q7n::memory::ProcessMemory{std::uint64_t(kBudget - bytes), std::uint64_t(kBudget - bytes)});
        });
    }
    // The log written so far, and whether it holds a text.
    std::string logText() const {
        std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool logged(std::string_view text) const { return logText().find(text) != std::string::npos; }
    // Alerts shown so far whose message holds a text.
    int alerts(std::string_view text) const {
        int n = 0;
        for (const auto& m : presenter.messages) n += m.find(text) != std::string::npos;
        return n;
    }

    // A picture handle of n bytes whose bytes count up from `seed`.
    static PicHandle makePic(long n = 40, UInt8 seed = 1) {
        Handle h = NewHandle(n);
        for (long i = 0; i < n; ++i) (*h)[i] = char(seed + i);
        return reinterpret_cast<PicHandle>(h);
    }
    // Records 0..n-1 on the current side, numbered by their stamp number (1..n).
    std::vector<OBJ**> makeList(int n) {
        std::vector<OBJ**> v;
        for (int i = 0; i < n; ++i) {
            OBJ** o = newObj();
            (**o).stampNo = SInt16(i + 1);
            v.push_back(o);
        }
        return v;
    }
    // The stamp numbers of the current side in list order, checking the links on the way.
    std::vector<int> order() {
        std::vector<int> v;
        OBJ** before = nullptr;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            EXPECT_EQ(q7n::obj::prev(o), before) << "previous link of " << (**o).stampNo;
            v.push_back((**o).stampNo);
            before = o;
        }
        return v;
    }

    TempRoot root;
    RecordingPresenter presenter;
    std::size_t baseline = 0;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped hooks;
};

} // namespace q7n::test
