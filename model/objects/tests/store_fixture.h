// Fixture of the object-store tests: empty sides, plenty of free memory, recording hooks, and
// a check that every handle a test made is gone again at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "platform/system/not_yet.h"

namespace q7n::test {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        lines().clear();
        q7n::setLineSink([](std::string_view line) { lines().emplace_back(line); });
        q7n::model::setFreeMemorySource([this] { return freeMem; });
        auto& h = q7n::model::storeHooks();
        h.stopAlert = [this](std::string_view t) { stopAlerts.emplace_back(t); };
        h.errorAlert = [this](std::string_view t) { errorAlerts.emplace_back(t); };
        h.alertNoEvent = [this](std::string_view t) {
            lowMemAlerts.emplace_back(t);
            return lowMemAnswer;
        };
        baseline = HandleTable::instance().liveCount();
        gSide = 0;
        gQuit = 0;
        upeddata = 0;
    }
    void TearDown() override {
        for (int s = 0; s < kSideCount; ++s) {
            SideScope side(s);
            clearObjHiSpeed();
        }
        gSelObj = gLastCellAidObj = nullptr;
        gQuit = 0;
        q7n::model::setFreeMemorySource(nullptr);
        q7n::setLineSink(nullptr);
        EXPECT_EQ(HandleTable::instance().liveCount(), baseline) << "handles leaked or freed twice";
    }

    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    bool logged(std::string_view text) const {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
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

    std::int64_t freeMem = std::int64_t(1) << 40;
    int lowMemAnswer = 2;
    std::vector<std::string> stopAlerts, errorAlerts, lowMemAlerts;
    std::size_t baseline = 0;
    q7n::model::ScopedStoreHooks hooks;
};

} // namespace q7n::test
