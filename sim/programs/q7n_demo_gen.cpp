// Writes the demo: the board pictures the simulated camera serves, the inspection programs taught
// on the nominal board, a preference file of the demo's desktop machine, and the list of seeded
// faults, for the demo board and for the second board. The same bytes on every run.
//
//     q7n_demo_gen OUTDIR
//     q7n_demo_gen --machine ROOT PORT SOCKET
//     q7n_demo_gen --prefer ROOT OFFSET=VALUE...
//     q7n_demo_gen --table THIRDDIR good|defective < RUN
//     q7n_demo_gen --drawn OUTDIR SEED MISSING
//     q7n_demo_gen --ng-picture first|second|third|fourth PICTURE OUT < RUN
//     q7n_demo_gen --help
//
// The second form writes the user defaults of the folder root ROOT that put the system on the
// simulated machine: the controller on the pseudo-terminal PORT, the simulated camera on SOCKET.
// The third sets 16-bit words of the preference file under ROOT (a copy of OUTDIR/root/'s), so
// that a run can switch on what the demo machine leaves off (the review after the board, say).
// The fourth prints the table per object family of a run of the third or the fourth board (its
// output on standard input; THIRDDIR the generated OUTDIR/third/ or OUTDIR/fourth/, whose faults
// the defective board carries): sim/demo/third_table.h.
// The fifth writes a board laid out as the second board from another seed, with MISSING more
// parts missing on its defective form, into OUTDIR as the second board's files (and OUTDIR/root/,
// the machine's preference file it was taught on).
// The sixth writes OUT, a PNG file: the board picture PICTURE (the PNG file the simulated camera
// served for the run) with each NG place of the run on standard input framed and named
// (sim/demo/ng_picture.h), for the board named.
//
// OUTDIR/good.png and OUTDIR/defective.png: the boards as they lie in the machine;
// OUTDIR/demo.q7n: the program; OUTDIR/demo-hs.q7n: the same in high-speed mode;
// OUTDIR/demo-nomark.q7n: the program with its markers hidden; OUTDIR/root/: a folder root
// (Q7N_ROOT) holding the machine's preference file; OUTDIR/faults.txt: one line per seeded fault,
// "name x y kind" (x, y: the part's nominal machine position in stage units); OUTDIR/placement.txt:
// "shift x y turn t", how both boards lie against the program (x, y in stage units, t in
// microradians about the master marker).
//
// OUTDIR/second/: the same for the second board (good.png, defective.png, demo.q7n, demo-hs.q7n,
// faults.txt, placement.txt), taught on the same machine: its preference file is OUTDIR/root/'s.
//
// OUTDIR/third/: the third board's programs (demo.q7n, demo-hs.q7n: sim/demo/third_program.h), taught
// on the same machine; its scene in each form, its albedo and its surface
// (nominal.png, nominal-surface.png, good.png, good-surface.png, defective.png,
// defective-surface.png: sim/board_scene.h); faults.txt, one line per seeded fault, "name x y kind
// family" (the family of the object that should call it); objects.txt, one line per object an
// operator frames to teach its program, "family part side cellx celly left top right bottom" and,
// for an OCR or code object, the text it reads; placement.txt as above.
//
// OUTDIR/fourth/: the same files for the fourth board (sim/demo/third_board.h), its
// learned-difference objects' learning of five good boards kept in its programs.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/camera_registration.h"
#include "camera/digitiser_config.h"
#include "checks/color/pool_jobs.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/matching/pool_jobs.h"
#include "checks/stampkinds/ic_body_ports.h"
#include "files/file_hooks.h"
#include "imaging/formats/mat_pictures.h"
#include "machine/serial_driver.h"
#include "model/model.h"
#include "model/objects/store_hooks.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "platform/base/command_line.h"
#include "platform/system/clock.h"
#include "platform/system/user_defaults.h"
#include "sim/demo/demo.h"

namespace {

const char* faultName(q7n::sim::demo::Fault f) {
    using q7n::sim::demo::Fault;
    switch (f) {
    case Fault::Missing:
        return "missing";
    case Fault::OtherColour:
        return "colour";
    case Fault::ShiftedBeyondSearch:
        return "shifted";
    case Fault::ForeignBlob:
        return "blob";
    case Fault::SolderBall:
        return "solderball";
    case Fault::ColourRegion:
        return "discoloured";
    case Fault::None:
        break;
    }
    return "none";
}

// The generator's clock: a fixed wall time in UTC, so that the dates the program and the
// preference file carry are the same on every run.
class FixedWallClock final : public q7n::time::Clock {
public:
    std::int64_t wallMicros() override { return kWall; }
    std::int64_t monotonicMicros() override { return q7n::time::systemClock().monotonicMicros(); }
    std::int32_t utcOffsetSeconds(std::int64_t) override { return 0; }
    void sleepMicros(std::int64_t micros) override { q7n::time::systemClock().sleepMicros(micros); }

private:
    static constexpr std::int64_t kWall = 1'767'225'600'000'000; // 2026-01-01 00:00 UTC
};

int fail(const char* what) {
    std::fprintf(stderr, "q7n_demo_gen: %s\n", what);
    return 1;
}

// The user defaults of the simulated machine under `root`.
int machineDefaults(const char* root, const char* port, const char* socket) {
    setenv("Q7N_ROOT", root, 1);
    q7n::UserDefaults& defaults = q7n::UserDefaults::standard();
    q7n::plist::Dict entry;
    entry["name"] = q7n::plist::Value(std::string("usbserial-FXLINEUP"));
    entry["path"] = q7n::plist::Value(std::string(port));
    q7n::plist::Array ports;
    ports.push_back(q7n::plist::Value(std::move(entry)));
    defaults.set(kSerialPortsKey, q7n::plist::Value(std::move(ports)));
    defaults.set(kCameraBackEndKey, q7n::plist::Value(std::string("simulated")));
    defaults.set(kCameraSimSocketKey, q7n::plist::Value(std::string(socket)));
    return defaults.synchronize() ? 0 : fail("cannot write the user defaults");
}

// Words of the preference file under `root`, each "OFFSET=VALUE" (decimal, VALUE signed or not).
int preferWords(const char* root, std::span<char*> words) {
    setenv("Q7N_ROOT", root, 1);
    // The answer is true when no file was there and a new machine's defaults were made instead.
    if (doLoadPreferFile()) return fail("no preference file under the root");
    for (const char* word : words) {
        char* end = nullptr;
        const long offset = std::strtol(word, &end, 10);
        if (end == word || *end != '=' || offset < 0 || offset % 2 != 0)
            return fail("a word is OFFSET=VALUE");
        const char* text = end + 1;
        const long value = std::strtol(text, &end, 10);
        if (end == text || *end != 0 || value < -32768 || value > 65535)
            return fail("a word is OFFSET=VALUE");
        q7n::prefs::write<UInt16>(std::size_t(offset), UInt16(value));
    }
    q7n::prefs::setUpdateFlag(1);
    return doSavePrefer() ? 0 : fail("cannot write the preference file");
}

// The table per object family of the third board's run on standard input.
int familyTable(const std::filesystem::path& third, std::string_view board) {
    using namespace q7n::sim::demo;
    if (board != "good" && board != "defective") return fail("the board is good or defective");
    std::ifstream objects(third / "objects.txt");
    if (!objects) return fail("no objects.txt in the folder");
    std::ifstream seeded;
    std::istringstream none;
    if (board == "defective") {
        seeded.open(third / "faults.txt");
        if (!seeded) return fail("no faults.txt in the folder");
    }
    std::istream& faults = board == "defective" ? static_cast<std::istream&>(seeded) : none;
    std::cout << thirdTableText(tallyThirdRun(objects, faults, std::cin));
    return std::cout ? 0 : 1;
}

// The programs carry their learned-difference objects' learning as the application writes it, and a
// program cleared from memory takes its nodes with it.
void keepLearningInPrograms() {
    auto& store = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    store.extraPartSaveSize = [](UniObj** attachment) {
        return q7n::learndiff::extraPartSaveSize(attachment);
    };
    store.saveExtraPart = [](OBJ** obj, UniObj**, q7n::model::ByteSink& out) {
        return q7n::learndiff::SaveExtraPart(obj, out) == noErr;
    };
    q7n::hooks::Hooks<q7n::files::LearnedDifferenceFileHooks>::get().disposeExtraPartList = [] {
        q7n::learndiff::disposeExtraPartList();
    };
    // Their calculation shares its pixel work out over the task pool as in the application.
    q7n::matching::registerPoolJobs();
    q7n::learndiff::registerPoolJobs();
}

struct Variant {
    const char* name;
    q7n::sim::demo::ProgramOptions options;
};

// One board's pictures, programs, fault list and placement in `out`; null when all were written,
// else what failed.
const char* writeBoard(const q7n::sim::demo::DemoBoard& board, const std::filesystem::path& out,
                       std::span<const Variant> variants) {
    using namespace q7n::sim::demo;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) return "cannot make the output folder";
    const cv::Mat nominal = drawBoard(board, BoardForm::Nominal);
    if (!q7n::formats::writePicture(out / "good.png", drawBoard(board, BoardForm::Good)) ||
        !q7n::formats::writePicture(out / "defective.png", drawBoard(board, BoardForm::Defective)))
        return "cannot write the board pictures";
    for (const Variant& v : variants) {
        if (!buildDemoProgram(board, nominal, v.options)) return "out of memory";
        if (!saveDemoProgram(out / v.name)) return "cannot write a program";
    }
    std::ofstream faults(out / "faults.txt", std::ios::trunc);
    for (const DemoPart* p : faultyParts(board))
        faults << p->name << ' ' << p->centre.x << ' ' << p->centre.y << ' ' << faultName(p->fault) << '\n';
    if (!faults) return "cannot write faults.txt";
    std::ofstream placement(out / "placement.txt", std::ios::trunc);
    placement << "shift " << board.placement.shift.x << ' ' << board.placement.shift.y << " turn "
              << board.placement.turnMicroRadians << '\n';
    if (!placement) return "cannot write placement.txt";
    return nullptr;
}

// The third board's scenes, fault list, object list and placement in `out`; null when all were
// written, else what failed.
const char* writeThird(const q7n::sim::demo::ThirdBoard& board, const std::filesystem::path& out,
                       std::span<const Variant> variants) {
    using namespace q7n::sim::demo;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) return "cannot make the output folder";
    const std::pair<const char*, BoardForm> forms[] = {
        {"nominal", BoardForm::Nominal}, {"good", BoardForm::Good}, {"defective", BoardForm::Defective}};
    for (const auto& [name, form] : forms)
        if (!q7n::sim::writeScene(drawThirdBoard(board, form), (out / (std::string(name) + ".png")).string(),
                                  (out / (std::string(name) + "-surface.png")).string()))
            return "cannot write the third board's scenes";
    const q7n::sim::BoardScene nominal = drawThirdBoard(board, BoardForm::Nominal);
    const q7n::sim::BoardScene good = drawThirdBoard(board, BoardForm::Good);
    for (const Variant& v : variants) {
        if (!buildThirdProgram(board, nominal, v.options, &good)) return "out of memory";
        if (!saveDemoProgram(out / v.name)) return "cannot write a program";
    }
    std::ofstream faults(out / "faults.txt", std::ios::trunc);
    for (const ThirdPart* p : thirdFaultyParts(board))
        faults << p->name << ' ' << p->centre.x << ' ' << p->centre.y << ' ' << thirdFaultName(p->fault)
               << ' ' << objectFamilyName(faultFamily(p->fault)) << '\n';
    if (!faults) return "cannot write faults.txt";
    std::ofstream objects(out / "objects.txt", std::ios::trunc);
    for (const ThirdObject& o : thirdObjects(board)) {
        objects << objectFamilyName(o.family) << ' ' << board.parts[std::size_t(o.part)].name << ' ' << o.side
                << ' ' << o.cell.x << ' ' << o.cell.y << ' ' << o.frame.left << ' ' << o.frame.top << ' '
                << o.frame.right << ' ' << o.frame.bottom;
        if (!o.text.empty()) objects << ' ' << o.text;
        objects << '\n';
    }
    if (!objects) return "cannot write objects.txt";
    std::ofstream placement(out / "placement.txt", std::ios::trunc);
    placement << "shift " << board.placement.shift.x << ' ' << board.placement.shift.y << " turn "
              << board.placement.turnMicroRadians << '\n';
    if (!placement) return "cannot write placement.txt";
    return nullptr;
}

// The board picture of a run with its NG places (standard input) framed and named.
int ngPicture(std::string_view which, const std::filesystem::path& picture,
              const std::filesystem::path& out) {
    using namespace q7n::sim::demo;
    NgPictureBoard board;
    if (which == "first")
        board = ngPictureBoard(demoBoard());
    else if (which == "second")
        board = ngPictureBoard(secondBoard());
    else if (which == "third")
        board = ngPictureBoard(thirdBoard());
    else if (which == "fourth")
        board = ngPictureBoard(fourthBoard());
    else
        return q7n::cli::usageError("q7n_demo_gen", "the board is first, second, third or fourth");
    const cv::Mat boardPicture = q7n::formats::readPicture(picture);
    if (boardPicture.empty()) return fail("the board picture does not read as PNG");
    if (!q7n::formats::writePicture(out, ngPlacesPicture(boardPicture, board, ngPlacesOfRun(std::cin))))
        return fail("cannot write the picture");
    return 0;
}

constexpr const char* kUsage =
    "usage: q7n_demo_gen OUTDIR\n"
    "       q7n_demo_gen --machine ROOT PORT SOCKET\n"
    "       q7n_demo_gen --prefer ROOT OFFSET=VALUE...\n"
    "       q7n_demo_gen --table THIRDDIR good|defective < RUN\n"
    "       q7n_demo_gen --drawn OUTDIR SEED MISSING\n"
    "       q7n_demo_gen --ng-picture first|second|third|fourth PICTURE OUT < RUN\n"
    "       q7n_demo_gen --help\n"
    "\n"
    "Writes the demo boards into OUTDIR: the board pictures the simulated camera serves, the\n"
    "programs taught on them, the demo machine's preference file (OUTDIR/root/) and the seeded faults.\n"
    "\n"
    "  --machine     the user defaults under the folder root ROOT that put the system on the\n"
    "                simulated machine: the controller on PORT, the camera on SOCKET\n"
    "  --prefer      16-bit words of the preference file under ROOT, OFFSET=VALUE each\n"
    "  --table       the table per object family of a run of the third or fourth board\n"
    "  --drawn       a board laid out as the second from another SEED, MISSING more parts missing\n"
    "  --ng-picture  the PNG file OUT: the board picture PICTURE with each NG place of the run\n"
    "                framed and named\n"
    "  --help        this text\n";

// A whole number of the command line within [0, most]; nothing when it is not one.
std::optional<long> wholeNumber(const char* text, long most) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || n < 0 || n > most) return std::nullopt;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    using namespace q7n::sim::demo;
    if (argc == 5 && std::string_view(argv[1]) == "--machine")
        return machineDefaults(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::string_view(argv[1]) == "--table") return familyTable(argv[2], argv[3]);
    if (argc >= 4 && std::string_view(argv[1]) == "--prefer")
        return preferWords(argv[2], std::span(argv + 3, std::size_t(argc - 3)));
    if (argc == 5 && std::string_view(argv[1]) == "--ng-picture") return ngPicture(argv[2], argv[3], argv[4]);
    for (int i = 1; i < argc; ++i)
        if (q7n::cli::asksForHelp(argv[i])) return q7n::cli::printUsage(kUsage);
    const bool drawn = argc == 5 && std::string_view(argv[1]) == "--drawn";
    if (argc < 2) return q7n::cli::usageError("q7n_demo_gen", "no output folder");
    // An output folder is never named like an option: that is a mistyped call.
    if (const std::string_view first = argv[1]; first.starts_with('-') && !drawn) {
        for (const char* form : {"--machine", "--prefer", "--table", "--drawn", "--ng-picture"})
            if (first == form)
                return q7n::cli::usageError("q7n_demo_gen", std::string(first) + " with wrong arguments");
        return q7n::cli::unknownOption("q7n_demo_gen", first);
    }
    if (argc != 2 && !drawn) return q7n::cli::usageError("q7n_demo_gen", "wrong arguments");
    std::optional<long> seed, missing;
    if (drawn) {
        seed = wholeNumber(argv[3], 0xFFFFFFFFL);
        missing = wholeNumber(argv[4], 1000);
        if (!seed || !missing) return fail("a drawn board takes a whole SEED and a whole MISSING");
    }
    const std::filesystem::path out = argv[drawn ? 2 : 1];
    std::error_code ec;
    std::filesystem::create_directories(out / "root", ec);
    if (ec) return fail("cannot make the output folder");
    // Every folder of the system under the demo's own root, before anything asks for one.
    setenv("Q7N_ROOT", (out / "root").c_str(), 1);

    FixedWallClock fixed;
    q7n::time::setClock(&fixed);

    // Every failure below returns with the fixed clock still installed: the process ends there.

    // The machine's preference record: a new machine's defaults with the demo's stage and camera
    // settings, written to its file. Both boards are taught on this machine.
    const DemoBoard board = demoBoard();
    doLoadPreferFile();
    applyDemoPreferences(board);
    q7n::prefs::setUpdateFlag(1);
    if (!doSavePrefer()) return fail("cannot write the preference file");

    const Variant variants[] = {
        {"demo.q7n", {}}, {"demo-hs.q7n", {true, false}}, {"demo-nomark.q7n", {false, true}}};
    if (drawn) {
        if (const char* why = writeBoard(drawnBoard(std::uint32_t(*seed), int(*missing)), out,
                                         std::span(variants).first(2)))
            return fail(why);
        q7n::model::resetProgramState();
        q7n::time::setClock(nullptr);
        return 0;
    }
    if (const char* why = writeBoard(board, out, variants)) return fail(why);
    if (const char* why = writeBoard(secondBoard(), out / "second", std::span(variants).first(2)))
        return fail(why);
    // The lit boards' chips and ICs are taught on the DOAL machine's worlds, which its kernels make
    // from the captured frames (the grey DOAL world, the side lamp's world) as in the application.
    q7n::camera::registerPoolJobs();
    q7n::color::registerPoolJobs();
    // An IC's body traps are paths, placed and judged as the application's start-up list has them.
    q7n::stampkinds::registerICBodyPorts();
    if (const char* why = writeThird(thirdBoard(), out / "third", std::span(variants).first(2)))
        return fail(why);
    keepLearningInPrograms();
    if (const char* why = writeThird(fourthBoard(), out / "fourth", std::span(variants).first(2)))
        return fail(why);
    q7n::learndiff::disposeExtraPartList();
    q7n::model::resetProgramState();
    q7n::time::setClock(nullptr);
    return 0;
}
