// The robot layout's step table as a watcher of the step pictures: told only while registered,
// once however often it registered, and a table that goes while it is told does not stop the
// others being told.
#include <gtest/gtest.h>

#include <vector>

#include "inspection/step_pictures.h"

namespace q7n::test {
namespace {

using namespace q7n::inspection;

struct Table : StepPictureWatcher {
    std::vector<OBJ**> told;
    bool leaveWhenTold = false;
    void setRoboTypeImage(OBJ** obj) override {
        told.push_back(obj);
        if (leaveWhenTold) stopWatchingStepPictures(this);
    }
};

TEST(StepPictures, OnlyRegisteredTablesAreToldAndEachOnce) {
    OBJ record{};
    OBJ* pointer = &record;
    OBJ** obj = &pointer;
    Table first, second;
    setRoboTypeImage(obj); // none registered: nothing to tell

    watchStepPictures(&first);
    watchStepPictures(&first);
    watchStepPictures(nullptr);
    setRoboTypeImage(obj);
    EXPECT_EQ(first.told, (std::vector<OBJ**>{obj}));

    // A table that leaves while it is told: the other one is told all the same.
    first.leaveWhenTold = true;
    watchStepPictures(&second);
    setRoboTypeImage(nullptr);
    EXPECT_EQ(first.told, (std::vector<OBJ**>{obj, nullptr}));
    EXPECT_EQ(second.told, (std::vector<OBJ**>{nullptr}));

    setRoboTypeImage(obj);
    EXPECT_EQ(first.told.size(), 2u) << "gone";
    EXPECT_EQ(second.told, (std::vector<OBJ**>{nullptr, obj}));
    stopWatchingStepPictures(&second);
    setRoboTypeImage(obj);
    EXPECT_EQ(second.told.size(), 2u);
}

} // namespace
} // namespace q7n::test
