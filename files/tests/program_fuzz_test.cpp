// Truncated and bit-flipped program files never crash the loader, never leak, and a file that
// lost bytes is never left as the current program's file.
#include <random>

#include "files/tests/program_fixture.h"

namespace q7n::test {
namespace {

class ProgramFuzz : public ProgramTest {};

TEST_F(ProgramFuzz, DamagedFilesLoadSafely) {
    for (long side : {kSideA, kSideB, kSideStamp}) {
        fullObject(side, 1);
        fullObject(side, 2);
        SideScope scope(side);
        newObj();
    }
    const std::vector<std::uint8_t> good = image();
    clearProgram();

    std::mt19937 rng(20240611);
    constexpr int kCases = 3000;
    for (int i = 0; i < kCases; ++i) {
        std::vector<std::uint8_t> bytes = good;
        const int mode = i % 3;
        bool truncated = false;
        if (mode == 0) {
            // Cut anywhere but the last end mark.
            const std::size_t keep = std::uniform_int_distribution<std::size_t>(0, good.size() - 5)(rng);
            bytes.resize(keep);
            truncated = true;
        } else if (mode == 1) {
            const int flips = 1 + int(rng() % 8);
            for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] ^= std::uint8_t(1u << (rng() % 8));
        } else {
            // A whole word replaced, as a damaged length would be.
            const std::size_t at = rng() % (bytes.size() - 4);
            const std::uint32_t v = rng();
            for (int k = 0; k < 4; ++k) bytes[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
        }
        FSSpec spec = writeFile("fuzz", bytes, kProgramTypeQ7D5);
        presenter.messages.clear();
        const UInt8 r = doLoad(nullptr, &spec);
        ASSERT_EQ(r, 1) << "case " << i;
        if (truncated) {
            ASSERT_EQ(gFs.name[0], 0) << "case " << i << " kept a truncated file as the program's file";
        }
        for (long side : {kSideA, kSideB, kSideStamp}) {
            for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
                ASSERT_TRUE(checkObjHandleSize(o)) << "case " << i;
            }
        }
    }
    clearProgram();
}

} // namespace
} // namespace q7n::test
