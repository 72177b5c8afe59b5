/*
 * Answers the board's table, point-program and run commands from one State that the command
 * handlers and the accessors share. The constructor registers a handler for each command prefix; a
 * handler checks the whole line before it stores anything, so a refused line changes nothing.
 * Handlers and accessors meet at the mutex, and the accessors hand out copies, so a caller may
 * read while the board is being fed.
 */
#include "sim/distortion_sim.h"

#include "sim/wire_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace q7n::sim {

// The registered handlers hold shared pointers to this, so it lives on after its SimDistortion is
// gone. The board is held by reference only and has to outlive the commands.
struct SimDistortion::State {
    MachineSimulator& board;
    // Set in the constructor and not changed after, so it is read without the mutex.
    bool typeOne = false;
    mutable std::mutex mutex;
    std::optional<std::array<double, 8>> measured, nominal;
    std::vector<ProgramLine> program;
    int runs = 0;

    explicit State(MachineSimulator& b) : board(b) {
        std::string ver = b.profile().verReply;
        std::transform(ver.begin(), ver.end(), ver.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        typeOne = ver.find("MODELQ7N") != std::string::npos;
    }

    // The error line goes out first and the returned answer adds the prompt. table() calls this
    // with the mutex held, so it must not lock it.
    Answer refuse() {
        board.send(errorLine(kBoardErrorCommand));
        return Answer{{}, true};
    }
    Answer table(std::string_view line, std::optional<std::array<double, 8>>& into);
    Answer programLine(std::string_view line);
    Answer run();
};

namespace {

// Eight numbers separated by commas, nothing after them.
bool parseEight(std::string_view text, std::array<double, 8>& out) {
    std::string s(text);
    const char* p = s.c_str();
    for (int i = 0; i < 8; ++i) {
        char* end = nullptr;
        // strtod skips spaces ahead of a number, so "0, 5" is read, while a space before a comma
        // is refused.
        out[std::size_t(i)] = std::strtod(p, &end);
        if (end == p) return false;
        p = end;
        if (i < 7) {
            if (*p != ',') return false;
            ++p;
        }
    }
    while (*p == ' ') ++p;
    return *p == '\0';
}

bool parseLong(const char*& p, long& v) {
    char* end = nullptr;
    v = std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
    return true;
}

} // namespace

Answer SimDistortion::State::table(std::string_view line, std::optional<std::array<double, 8>>& into) {
    if (!typeOne) return refuse();
    std::string_view rest = line.substr(4);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    std::lock_guard lock(mutex);
    if (rest.empty()) {
        into.reset();
        return Answer{};
    }
    // Parsed into a local array first: a list that breaks off halfway leaves the stored table as
    // it was.
    std::array<double, 8> values{};
    if (!parseEight(rest, values)) return refuse();
    into = values;
    return Answer{};
}

Answer SimDistortion::State::programLine(std::string_view line) {
    if (!typeOne) return refuse();
    std::string s(line);
    // Starts behind the 'M'. "M1 [J 200,-40] W2 G2" gives number 1, point (200, -40) and next 2;
    // "M1 G2" skips the bracket part and leaves hasPoint false.
    const char* p = s.c_str() + 1;
    ProgramLine pl;
    long n = 0;
    if (!parseLong(p, n)) return refuse();
    pl.number = int(n);
    while (*p == ' ') ++p;
    if (*p == '[') {
        ++p;
        while (*p == ' ') ++p;
        if (*p++ != 'J') return refuse();
        while (*p == ' ') ++p;
        if (!parseLong(p, pl.x) || *p++ != ',' || !parseLong(p, pl.y) || *p++ != ']') return refuse();
        pl.hasPoint = true;
        while (*p == ' ') ++p;
        // The digit after W is required but not kept.
        if (p[0] != 'W' || !std::isdigit(static_cast<unsigned char>(p[1]))) return refuse();
        p += 2;
        while (*p == ' ') ++p;
    }
    if (*p++ != 'G' || !parseLong(p, n)) return refuse();
    pl.next = int(n);
    while (*p == ' ') ++p;
    if (*p != '\0') return refuse();
    std::lock_guard lock(mutex);
    // Lines are kept in order of arrival; a repeated number adds a second entry.
    program.push_back(pl);
    return Answer{};
}

Answer SimDistortion::State::run() {
    if (!typeOne) return refuse();
    std::lock_guard lock(mutex);
    ++runs;
    return Answer{};
}

SimDistortion::SimDistortion(MachineSimulator& board) : state_(std::make_shared<State>(board)) {
    std::shared_ptr<State> s = state_;
    board.addCommand("M654", [s](std::string_view line) { return s->table(line, s->measured); });
    board.addCommand("M655", [s](std::string_view line) { return s->table(line, s->nominal); });
    // The space in the prefix keeps "M6 " from matching a line such as "M654".
    for (char digit = '1'; digit <= '9'; ++digit)
        board.addCommand(std::string("M") + digit + " ",
                         [s](std::string_view line) { return s->programLine(line); });
    board.addCommand(
        "G-1", [s](std::string_view) { return s->run(); }, true);
}

bool SimDistortion::typeOne() const {
    return state_->typeOne;
}

std::optional<std::array<double, 8>> SimDistortion::measured() const {
    std::lock_guard lock(state_->mutex);
    return state_->measured;
}

std::optional<std::array<double, 8>> SimDistortion::nominal() const {
    std::lock_guard lock(state_->mutex);
    return state_->nominal;
}

std::vector<ProgramLine> SimDistortion::program() const {
    std::lock_guard lock(state_->mutex);
    return state_->program;
}

int SimDistortion::runs() const {
    std::lock_guard lock(state_->mutex);
    return state_->runs;
}

} // namespace q7n::sim
