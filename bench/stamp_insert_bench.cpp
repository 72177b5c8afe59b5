// Writing 10,000 realistic stamp records into a fresh package: through sql_insert_DictStamps (which
// turns each record's PNG thumbnail into TIFF, archives its dictionary and member list, and binds
// one prepared INSERT per record in one transaction), against the same row values, made before
// the clock starts, bound to a plain prepared INSERT in one transaction. The ratio printed is the
// plain insert's time over ours (1 is as fast; aim >= 0.5).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "database/database.h"
#include "database/tests/stamp_records.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/keyed_archive.h"

namespace {

using namespace q7n;
constexpr int kStamps = 10'000;

const plist::Array& records() {
    static const plist::Array r = [] {
        test::StampRecordMaker maker(7);
        return maker.batch(0, kStamps, true);
    }();
    return r;
}

// The row values, as sql_insert_DictStamp_step binds them.
struct Row {
    std::string uuid, name, comp, file;
    double day;
    std::vector<std::uint8_t> tiff, objs, packs, candidacy;
    long type, width, height;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> r = [] {
        std::vector<Row> out;
        for (const auto& v : records()) {
            const auto& d = *v.dict();
            const auto* png = d.at("minImage").data();
            Row row{db::uuidOfRecord(d),
                    db::textOfRecord(d, "stampName"),
                    db::textOfRecord(d, "compName"),
                    db::textOfRecord(d, "fileName"),
                    db::unixDayOfRecord(d),
                    NSImage::imageWithData(png->bytes)
                        ->TIFFRepresentation()
                        .value_or(std::vector<std::uint8_t>{}),
                    keyed::archive(d.at("OBJS")),
                    db::packArchiveOfRecord(d),
                    d.at("candidacy").data()->bytes,
                    db::objTypeOfRecord(d),
                    long(*d.at("candidacy_width").number()),
                    long(*d.at("candidacy_height").number())};
            out.push_back(std::move(row));
        }
        return out;
    }();
    return r;
}

// A fresh package in a folder of its own, made anew for every iteration.
struct FreshPackage {
    FreshPackage() {
        folder = std::filesystem::temp_directory_path() / ("q7n_insert_bench_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        sql_open(Package_MakeDBPath(folder.string()), &db);
        sql_addCandidacyTable(db);
        sql_reBuildIndex(db);
        sql_setDBVersion(db, db::kFormatCandidacy);
    }
    ~FreshPackage() {
        sql_close(db);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    sqlite3* db = nullptr;
};

void BM_sql_insert_DictStamps(benchmark::State& state) {
    std::optional<FreshPackage> p;
    plist::Array batch;
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        p.emplace();
        batch = records();
        state.ResumeTiming();
        if (sql_insert_DictStamps(p->db, db::kStampTable, batch, false, db::kFormatCandidacy) != SQLITE_DONE)
            state.SkipWithError("insert failed");
    }
}

void BM_plain_insert(benchmark::State& state) {
    const auto& values = rows();
    std::optional<FreshPackage> package;
    for (auto _ : state) {
        state.PauseTiming();
        package.reset();
        package.emplace();
        FreshPackage& p = *package;
        state.ResumeTiming();
        sqlite3_exec(p.db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(p.db, "INSERT INTO dbq7n_stamp values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &s,
                           nullptr);
        for (const Row& r : values) {
            sqlite3_bind_text(s, 1, r.uuid.data(), int(r.uuid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, r.name.data(), int(r.name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, r.comp.data(), int(r.comp.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, r.file.data(), int(r.file.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(s, 5, r.day);
            sqlite3_bind_blob(s, 6, r.tiff.data(), int(r.tiff.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 7, "", 0, SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 8, r.objs.data(), int(r.objs.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 9, r.packs.data(), int(r.packs.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 10, r.type);
            sqlite3_bind_int64(s, 11, 0);
            sqlite3_bind_int64(s, 12, r.width);
            sqlite3_bind_int64(s, 13, r.height);
            sqlite3_bind_blob(s, 14, r.candidacy.data(), int(r.candidacy.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(p.db, "COMMIT;", nullptr, nullptr, nullptr);
    }
}

BENCHMARK(BM_sql_insert_DictStamps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_plain_insert)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    rows(); // the records and their row values are made before any clock runs
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Wall clock and processor time: on a busy machine the wall clock also counts other programs
    // and the disk's flushes.
    for (bool cpu : {false, true}) {
        const double ours = reporter.timeOf("BM_sql_insert_DictStamps", cpu);
        const double plain = reporter.timeOf("BM_plain_insert", cpu);
        std::printf("plain INSERT / sql_insert_DictStamps, %d stamps, %s: %.2f (aim >= 0.5)\n", kStamps,
                    cpu ? "processor time" : "wall clock", ours > 0 ? plain / ours : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
