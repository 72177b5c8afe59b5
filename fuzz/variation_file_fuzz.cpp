// Model-variation files: a variation file and a master file applied to a program of both sides
// whose objects carry the ids the files name, as opening a variation does, then the lists alone.
// Whatever the bytes, applying ends, every object stays whole, and clearing the program frees
// every handle the program and the file made.
#include <filesystem>
#include <fstream>
#include <string>

#include "files/model_variation.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    q7n::fuzz::variationProgram();
    const auto folder =
        q7n::fuzz::root() / "inputs" / (std::string("P") + q7n::files::kVariationFolderSuffix);
    std::filesystem::create_directories(folder);
    auto& variation = q7n::files::ModelVariation::defaultObject();
    for (const char* name : {"P_fuzz", q7n::files::kMasterFileName}) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        variation.loadDataAtPath(path);
        variation.loadObjectDataAtPath(path);
    }
    variation.setVariationPath(std::nullopt);
    for (long side : {kSideA, kSideB}) q7n::fuzz::expectSideWhole(side, "variation_file");
    q7n::fuzz::clearProgram();
    q7n::fuzz::expectHandlesBack(before, "variation_file");
    return 0;
}
