// A program load carves its records and their parts from an arena: whatever way the load ends (a
// file cut anywhere, memory refused halfway), clearing the program gives every block and every
// chunk back, and the memory guard is still asked while the arena is open.
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "files/tests/program_fixture.h"
#include "files/tests/save_generator.h"
#include "model/objects/store_hooks.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/handle_arena.h"

namespace q7n::test {
namespace {

class LoadArena : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        heldBefore = HandleArena::heldBytes();
        generateProgram(150);
        FSSpec spec{};
        q7n::fm::makeSpec(dir() / "whole", &spec); // fnfErr: the file is yet to be made
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        std::ifstream in(dir() / "whole", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
        clearProgram();
        liveBefore = HandleTable::instance().liveCount();
    }

    // Every handle and every chunk the program had is given back.
    void expectNothingLeft() const {
        EXPECT_EQ(HandleTable::instance().liveCount(), liveBefore);
        EXPECT_EQ(HandleArena::heldBytes(), heldBefore);
    }

    std::vector<std::uint8_t> whole;
    std::size_t heldBefore = 0;
    std::size_t liveBefore = 0;
};

TEST_F(LoadArena, FilesCutAnywhereLeaveNothingBehindOnceCleared) {
    ASSERT_GT(whole.size(), 10000u);
    for (const double at : {0.002, 0.1, 0.35, 0.5, 0.66, 0.9, 0.999, 1.0}) {
        SCOPED_TRACE(at);
        const auto cut =
            std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * at));
        FSSpec spec = writeFile("cut", cut, kProgramTypeQ7D5);
        EXPECT_EQ(doLoad(nullptr, &spec), 1);
        if (at == 1.0) {
            EXPECT_GT(count(kSideA), 50) << "the whole file loads";
        }
        clearProgram();
        expectNothingLeft();
    }
}

// The records of a loaded program, whatever the number of pictures they took on the way, stay
// where the load carved them and lie one after another in file order, none of their parts in
// between: the walks after the load step through them at an even stride. A record that outgrew
// its room (two pictures took a byte more than the slots they were given) moved out to a heap
// block of its own, and parts read between records scattered them.
TEST_F(LoadArena, RecordsLieOneAfterAnotherWhateverTheirPictures) {
    FSSpec spec = writeFile("whole", whole, kProgramTypeQ7D5);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    std::array<int, 3> byPictures{};
    for (long side : {kSideA, kSideB, kSideStamp}) {
        SCOPED_TRACE(side);
        const char* end = nullptr;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            const detail::HandleSlot* slot = detail::liveSlot(reinterpret_cast<Handle>(o));
            ASSERT_NE(slot, nullptr);
            EXPECT_NE(slot->arena, 0) << "a record with " << (**o).picNum << " pictures left the arena";
            if (end) {
                EXPECT_EQ(slot->block, end) << "something lies between two records";
            }
            end = slot->block + slot->capacity;
            ++byPictures[std::size_t(std::clamp<int>((**o).picNum, 0, 2))];
        }
    }
    for (int n : byPictures) EXPECT_GT(n, 0) << "records with 0, 1 and 2 pictures are all loaded";
    clearProgram();
    expectNothingLeft();
}

// The instances the load makes for its packs (each a copy of its stamp, with room for the
// stamp's picture slots) are carved together and stay there; clearing the program frees them
// with their chunk.
TEST_F(LoadArena, PackInstancesStayWhereTheLoadCarvedThem) {
    FSSpec spec = writeFile("whole", whole, kProgramTypeQ7D5);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    int instances = 0;
    for (long side : {kSideA, kSideB}) {
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).kind != kKindPACK) continue;
            SymbolObjUni** rec = pack::record(o);
            ASSERT_NE(rec, nullptr);
            for (long i = 0, n = pack::packEntries(rec); i < n; ++i) {
                OBJ** child = pack::instance(rec, i);
                ASSERT_NE(child, nullptr) << "every entry has its instance after the load";
                ++instances;
                EXPECT_NE(detail::liveSlot(reinterpret_cast<Handle>(child))->arena, 0)
                    << "an instance with " << (**child).picNum << " picture slots left the arena";
                EXPECT_GE(GetHandleSize(reinterpret_cast<Handle>(child)),
                          objSizeForPictures((**child).picNum));
            }
        }
    }
    EXPECT_GT(instances, 5);
    clearProgram();
    expectNothingLeft();
}

// The guard refuses memory after a number of questions: the load stops there, empties the
// program and leaves no block or chunk behind. Were the arena's blocks not guarded, every load
// here would succeed. The refusals fall from the first question to near the end of the reading.
TEST_F(LoadArena, MemoryRefusedHalfwayEmptiesTheProgramAndFreesTheArena) {
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope;
    hooks::Hooks<model::ObjectStoreHooks>::get().forceQuit = [] {};
    hooks::Hooks<model::ObjectStoreHooks>::get().terminateReview = [] {};
    int wholeLoad = 0;
    int objectsA = 0;
    {
        memory::setBudget(std::int64_t(1) << 42);
        memory::setMemorySource([&wholeLoad] {
            ++wholeLoad;
            return std::optional<memory::ProcessMemory>(memory::ProcessMemory{});
        });
        FSSpec spec = writeFile("whole", whole, kProgramTypeQ7D5);
        ASSERT_EQ(doLoad(nullptr, &spec), 1);
        objectsA = int(count(kSideA));
        ASSERT_GT(objectsA, 50);
        clearProgram();
        ASSERT_GT(wholeLoad, 50) << "the guard is asked for every object at least";
    }
    // Every object of side A asks at least once: the last refusal still falls inside the reading.
    for (const int questions : {1, 2, 40, wholeLoad / 2, objectsA - 5}) {
        SCOPED_TRACE(questions);
        int asked = 0;
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        memory::setBudget(kBudget);
        memory::setMemorySource([&asked, questions] {
            const std::uint64_t resident = ++asked > questions ? std::uint64_t(kBudget) : 0;
            return std::optional<memory::ProcessMemory>(memory::ProcessMemory{resident, resident});
        });
        FSSpec spec = writeFile("whole", whole, kProgramTypeQ7D5);
        EXPECT_EQ(doLoad(nullptr, &spec), 1);
        gQuit = 0;
        setFreeMemory(std::int64_t(1) << 40);
        EXPECT_GT(asked, questions);
        EXPECT_EQ(count(kSideA) + count(kSideB) + count(kSideStamp), 0);
        expectNothingLeft();
    }
}

// One question for an object's whole stored length lets through only the parts that lie within
// it: a picture whose length word reaches past the object (a damaged file) is asked for on its
// own, and refused when memory is short instead of being taken unguarded.
TEST_F(LoadArena, APictureReachingPastItsObjectIsStillGuarded) {
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope;
    hooks::Hooks<model::ObjectStoreHooks>::get().forceQuit = [] {};
    hooks::Hooks<model::ObjectStoreHooks>::get().terminateReview = [] {};
    clearProgram();
    fullObject(kSideA, 0);
    std::vector<std::uint8_t> bytes = image();
    clearProgram();
    // The first picture: its length word (64) and the picture's own size word.
    constexpr std::array<std::uint8_t, 6> kFirstPicture = {0, 0, 0, 64, 0, 64};
    const auto at = std::search(bytes.begin(), bytes.end(), kFirstPicture.begin(), kFirstPicture.end());
    ASSERT_NE(at, bytes.end());
    constexpr std::uint32_t kLong = 6u << 20;
    const auto wordAt = std::size_t(at - bytes.begin());
    putBE32At(bytes, wordAt, kLong);
    bytes.resize(wordAt + 4 + kLong, 0);
    FSSpec spec = writeFile("long-picture", bytes, kProgramTypeQ7D5);

    // Room for records and small blocks, not for the picture.
    constexpr std::int64_t kBudget = std::int64_t(1) << 42;
    memory::setBudget(kBudget);
    memory::setMemorySource([] {
        const std::uint64_t resident = std::uint64_t(kBudget) - (std::uint64_t(4) << 20);
        return std::optional<memory::ProcessMemory>(memory::ProcessMemory{resident, resident});
    });
    gQuit = 0;
    doLoad(nullptr, &spec);
    const short quit = gQuit;
    gQuit = 0;
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_EQ(quit, 1) << "the guard refused the picture";
    clearProgram();
    expectNothingLeft();
}

} // namespace
} // namespace q7n::test
