// Comparing 5,000 program stamps with a category of 20,000 stamps: sql_createComparedTable (one
// look-up per program stamp, status rows, the waiting copies of new and newer stamps with their
// thumbnails turned into TIFF, then the database-only stamps) against a hand-written SQL script
// over the same tables: the program rows (their values made before the clock starts) inserted into
// a temporary table, three INSERT ... SELECT statements for the statuses and one for the waiting
// copies. Of the program stamps 1,500 are newer, 1,500 older and 1,000 equal to their category
// copies, and 1,000 are new. The ratio printed is ours over the script (aim <= 2).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "database/database.h"
#include "database/tests/stamp_records.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/keyed_archive.h"

namespace {

using namespace q7n;
constexpr int kCategory = 20'000;
// Must stay at or below 6,000: kProgram - 1000 records are taken from every fourth category
// record, so 5,000 reaches index 3,999 * 4 = 15,996, while 6,001 would ask for index 20,000, one
// past the end.
constexpr int kProgram = 5'000;

// Owns the package folder and its open connection for the whole run; both benchmarks work on this
// one database, so neither may change the stamp table or the category.
struct Setup {
    std::filesystem::path folder;
    sqlite3* db = nullptr;
    std::string category;
    plist::Array program;

    Setup() {
        // The process id keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("q7n_compare_bench_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        sql_open(Package_MakeDBPath(folder.string()), &db);
        sql_attach(db, *Package_MakeIndexPath(folder.string()), db::kIndexSchema);
        test::StampRecordMaker maker(11);
        plist::Array stored = maker.batch(0, kCategory, false);
        // Copied before the insert, which gets stored itself, so the uuids and the program records
        // below do not depend on what that call leaves in it.
        const plist::Array keep = stored;
        sql_insert_DictStamps(db, db::kStampTable, stored, false, db::kFormatFirst);
        const std::uint8_t id[16] = {42};
        category = sql_tablenameFromUUID(id);
        plist::Array uuids;
        for (const auto& r : keep) uuids.push_back(r.dict()->at("uuid"));
        long added = 0;
        sql_appendUUIDArray(db, db::kIndexSchema, category, uuids, added);
        // The bare name goes with a separate schema argument above; from here on the name is used
        // inside SQL text, where it needs the attached schema in front. Prefixing before the
        // append would pass the schema twice.
        category = "IndexDB." + category;
        for (int i = 0; i < kProgram - 1000; ++i) {
            // A copy, so that the edits below leave keep as it was.
            plist::Dict r = *keep[std::size_t(i) * 4].dict();
            r["OBJS"] = maker.make(i * 4, false).at("OBJS");
            // Taken from the member list just replaced, so that the record's thumbnail and its
            // members' thumbnail stay the same picture.
            r["minImage"] = r["OBJS"].dict()->at("minImage");
            // Seconds added to the category copy's day: i = 0 to 1,499 become a minute newer,
            // 1,500 to 2,999 a minute older, and 3,000 to 3,999 keep the same day.
            const double shift = i < 1500 ? 60 : i < 3000 ? -60 : 0;
            r["M_Day"] = plist::Value(plist::Date{r.at("M_Day").date()->secondsSince2001 + shift});
            program.emplace_back(std::move(r));
        }
        // Numbers from 20,000 up lie past the category's 0 to 19,999, which makes these the new
        // stamps.
        for (int i = 0; i < 1000; ++i) program.emplace_back(maker.make(kCategory + i, false));
    }
    // The connection is closed before its files are removed.
    ~Setup() {
        sql_close(db);
        std::filesystem::remove_all(folder);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_sql_createComparedTable(benchmark::State& state) {
    Setup& s = setup();
    plist::Array records;
    for (auto _ : state) {
        state.PauseTiming();
        // The call takes a pointer to the array and may change it, so each iteration starts from a
        // fresh copy, made with the clock stopped.
        records = s.program;
        state.ResumeTiming();
        if (sql_createComparedTable(s.db, s.category, &records, "statusIDTable", false) != SQLITE_OK)
            state.SkipWithError("comparison failed");
    }
    // For comparison, the script below gives 1,000, 1,500, 16,000 and 1,500 rows for statuses 1 to
    // 4; the 16,000 are the 20,000 category stamps less the 4,000 that the program shares.
    std::printf("statuses 1: %ld, 2: %ld, 3: %ld, 4: %ld\n", sql_statusTableCount(s.db, 1),
                sql_statusTableCount(s.db, 2), sql_statusTableCount(s.db, 3), sql_statusTableCount(s.db, 4));
}

void BM_sql_script(benchmark::State& state) {
    Setup& s = setup();
    struct Row {
        std::string uuid, name;
        double day;
        std::vector<std::uint8_t> tiff, objs, packs;
    };
    std::vector<Row> rows;
    for (const auto& v : s.program) {
        const auto& d = *v.dict();
        // The values follow the order of Row's fields. A thumbnail that yields no TIFF becomes an
        // empty blob.
        rows.push_back({db::uuidOfRecord(d), db::textOfRecord(d, "stampName"), db::unixDayOfRecord(d),
                        NSImage::imageWithData(d.at("minImage").data()->bytes)
                            ->TIFFRepresentation()
                            .value_or(std::vector<std::uint8_t>{}),
                        keyed::archive(d.at("OBJS")), db::packArchiveOfRecord(d)});
    }
    const std::string cat = s.category;
    for (auto _ : state) {
        sqlite3* db = s.db;
        // The temporary tables outlive an iteration because the connection does, hence the drops.
        // CREATE ... AS SELECT with WHERE 0 copies the columns but no rows and no index, so the
        // uuid index is made separately. The BEGIN is closed by the COMMIT at the end of the
        // script below, putting all the inserts into one transaction.
        sqlite3_exec(
            db,
            "DROP TABLE IF EXISTS temp.prog; DROP TABLE IF EXISTS temp.st; DROP TABLE IF EXISTS temp.waiting;"
            "CREATE TEMP TABLE prog AS SELECT * FROM dbq7n_stamp WHERE 0;"
            "CREATE UNIQUE INDEX temp.prog_uuid ON prog(uuid);"
            "CREATE TEMP TABLE st (uuid TEXT PRIMARY KEY, stampName TEXT, packuuids BLOB, status INTEGER);"
            "BEGIN;",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        // Prepared only now, since SQLite resolves the table when preparing and prog has just been
        // made anew.
        sqlite3_prepare_v2(db, "INSERT INTO prog values (?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
        for (const Row& r : rows) {
            sqlite3_bind_text(ins, 1, r.uuid.data(), int(r.uuid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, r.name.data(), int(r.name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 3, "AOI-LINE-3", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 4, "MAINBOARD_REV_C", -1, SQLITE_STATIC);
            sqlite3_bind_double(ins, 5, r.day);
            sqlite3_bind_blob(ins, 6, r.tiff.data(), int(r.tiff.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 7, "", 0, SQLITE_STATIC);
            sqlite3_bind_blob(ins, 8, r.objs.data(), int(r.objs.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 9, r.packs.data(), int(r.packs.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 10, 0);
            sqlite3_bind_int(ins, 11, 0);
            sqlite3_step(ins);
            // A stepped statement must be reset before it can be bound again; the old bindings
            // stay, but each row overwrites all eleven.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        // Order matters: waiting reads the statuses, so it comes last and gets 1,000 + 1,500 =
        // 2,500 rows. A day 60 s later gives 2, 60 s earlier gives 4; equal days fail the != test
        // and, being in both tables, match no other insert, so those 1,000 stamps get no row.
        const std::string script =
            "INSERT INTO st SELECT p.uuid, p.stampName, p.packuuids, CASE WHEN p.M_Day > d.M_Day THEN 2 ELSE "
            "4 END "
            "FROM prog p JOIN dbq7n_stamp d ON d.uuid = p.uuid WHERE d.uuid IN (SELECT uuid FROM " +
            cat +
            ") AND p.stampName = d.stampName AND p.M_Day != d.M_Day;"
            "INSERT INTO st SELECT uuid, stampName, packuuids, 1 FROM prog WHERE uuid NOT IN (SELECT uuid "
            "FROM " +
            cat +
            ");"
            "INSERT OR IGNORE INTO st SELECT uuid, stampName, packuuids, 3 FROM dbq7n_stamp WHERE uuid IN "
            "(SELECT "
            "uuid FROM " +
            cat +
            ") AND uuid NOT IN (SELECT uuid FROM prog);"
            "CREATE TEMP TABLE waiting AS SELECT * FROM prog WHERE uuid IN (SELECT uuid FROM st WHERE status "
            "IN "
            "(1, 2));"
            "COMMIT;";
        if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
    }
}

// A fixed count spares the library's trial runs to find one, which would repeat the work outside
// the loop as well.
BENCHMARK(BM_sql_createComparedTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sql_script)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setup(); // the package and the program's records are made before any clock runs
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Wall clock and processor time: on a busy machine the wall clock also counts other programs
    // and the disk's flushes.
    for (bool cpu : {false, true}) {
        const double ours = reporter.timeOf("BM_sql_createComparedTable", cpu);
        const double script = reporter.timeOf("BM_sql_script", cpu);
        // Prints 0.00 instead of dividing when there is no time for the script.
        std::printf("sql_createComparedTable / SQL script, %d program stamps, %d in the category, %s: %.2f "
                    "(aim <= 2)\n",
                    kProgram, kCategory, cpu ? "processor time" : "wall clock",
                    script > 0 ? ours / script : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
