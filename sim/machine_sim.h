// The machine simulator: a controller board (and the in-line loader that shares its line) on a
// pseudo-terminal, so that the system opens the slave path like a real serial port and runs its own
// code path against it.
//
// What is simulated. The controller's ASCII protocol: each line the system sends (ended by CR; LF
// bytes are dropped) is looked up in a command table and answered with zero or more reply lines
// (CR LF) and the prompt '>' without a line end. The table starts with the board's identification
// ("VER" per board profile, "EVER", the MMCB parameter commands "/@n9=...", the SDX macro listing
// "MR32"); every other command is acknowledged with the prompt alone; an empty line (the extra CR
// of some adapters) and a loader frame (a line that begins with STX) are recorded but not answered
// unless the table says so. Stage moves, sensors and buttons join the same table (addCommand), the
// newest entry winning; a loader word that should be answered is an entry whose pattern begins
// with STX and whose handler calls sendLoaderFrame and returns Answer{{}, false}. A run of 4,096
// bytes without CR counts as a line. Unsolicited traffic (event lines, error reports, loader
// frames, raw bytes) is sent on demand or on a timed script.
//
// What is recorded. Every line received, with the monotonic microsecond time at which its first
// byte was read, and whether it was a loader frame; the smallest gap between the starts of two
// received loader frames (the loader's spacing rule). The times are taken when the simulator's
// thread reads: when that thread wakes late for one frame, the gap before the frame looks longer
// and the gap after it shorter than the sender kept them.
//
// Threading. The simulator owns the pty's master side and, on one thread of its own, polls it and
// a wake-up descriptor with time-outs no longer than the next due output (never a busy loop).
// All bytes are written by that thread, in order: calls from the test queue them and wake it.
// Handlers of the command table run on the simulator's thread without its lock held, so they may
// call the simulator (send, play); they must not call stop() or hangUp(). The simulator also keeps
// its own slave descriptor open, so that a client that closes and reopens the port finds the line
// as it was, and puts the line into raw mode at creation, so that a client that does not set up the
// terminal still reads every byte unchanged.
//
// Faults, injected from the test: line noise (random bytes between replies or inside reply lines,
// or a garbage line of its own before each answer), prompts withheld (a prompt that never comes) or
// delayed (a late prompt), an open loader frame (STX without its CR), bytes lost or with a bit
// flipped on their way (every byte the board writes, prompts and unsolicited lines included), and
// the hang-up: the simulator closes its master side, and the client's slave descriptor then reads
// end-of-file and its writes fail with EIO; bytes the client had not read yet are lost, as on a
// real line.
//
// Lifetime: the constructor opens the pty and starts the thread; stop() (and the destructor) ends
// the thread, joins it, and closes both sides, discarding outputs not yet due.
#pragma once

#include "sim/board_profiles.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace q7n::sim {

// One line the simulator received.
struct ReceivedLine {
    std::string text;         // without its CR (and without LF bytes); a loader frame keeps its STX
    std::int64_t micros = 0;  // monotonic microseconds at which its first byte was read
    bool loaderFrame = false; // begins with STX
};

// The simulator's answer to one received line.
struct Answer {
    std::vector<std::string> lines; // reply lines, each sent as text CR LF
    bool prompt = true;             // then the prompt '>'
};

// Error codes the board reports: a step-out of an axis, the emergency stop, the safety stop, and
// the codes of the extra units (100 to 104).
inline constexpr int kBoardErrorStepOut = 5;
inline constexpr int kBoardErrorEmergency = 16;
inline constexpr int kBoardErrorSafety = 17;
inline constexpr int kBoardErrorFirstUnit = 100;
inline constexpr int kBoardErrorLastUnit = 104;

// A handler of the command table; `line` is the received text (leading '>' characters that a
// sender put before its command are skipped, a loader frame keeps its STX).
using CommandHandler = std::function<Answer(std::string_view line)>;

// Random bytes put on the line by the simulator itself.
struct LineNoise {
    enum class Where {
        Between, // a burst before each answer
        Inside,  // a burst at a random place inside each reply line, before its CR
    };
    Where where = Where::Between;
    double chance = 1.0; // of a burst per answer (Between) or per reply line (Inside)
    std::size_t minBytes = 1;
    std::size_t maxBytes = 8;
    // Between only: end each burst with CR LF, so that it arrives as a garbage line of its own
    // instead of running into the answer's first line or prompt.
    bool ownLine = false;
    // The bytes drawn from. The default leaves out what has a meaning on the line (CR, LF, STX, the
    // event byte, the prompt, '!', and the XON/XOFF bytes a client's terminal may act on), so a
    // burst damages text but never forges a line end or a prompt nor stops the line.
    std::string alphabet;
    std::uint32_t seed = 1;
};

// Bytes damaged on their way to the client, whatever wrote them: lost, or one bit flipped.
struct ByteFaults {
    enum class Kind { Drop, Flip };
    Kind kind = Kind::Drop;
    double chance = 1.0; // per byte
    int count = -1;      // bytes damaged at most (negative: no limit)
    // Flip: the bits flipped; 0 flips one bit drawn at random for each byte.
    std::uint8_t mask = 0;
    // Empty: any byte may be hit; otherwise only these (">" loses or damages prompts alone).
    std::string only;
    std::uint32_t seed = 1;
};

// One step of a timed script: wait `after` (from the previous step, or from play()), then send.
struct ScriptStep {
    std::chrono::microseconds after{0};
    std::string bytes;
};

class MachineSimulator {
public:
    // Opens a pty and starts the simulator's thread as the board of `profile`. Throws
    // std::system_error when no pty can be opened.
    explicit MachineSimulator(BoardProfile profile);
    ~MachineSimulator();
    MachineSimulator(const MachineSimulator&) = delete;
    MachineSimulator& operator=(const MachineSimulator&) = delete;

    // The slave's path ("/dev/pts/N"): the system opens it as its controller port.
    const std::string& slavePath() const { return slavePath_; }
    // The board's profile; its parameters change under the simulator's lock: read them with parameter().
    const BoardProfile& profile() const { return profile_; }

    // Ends the thread and closes the line; idempotent. A client sees the hang-up.
    void stop();

    // Closes the master side now, after the outputs already due have been written; the thread ends.
    void hangUp();
    bool hungUp() const;

    // The command table. Exact matches compare the whole line, prefix matches its beginning.
    void addCommand(std::string pattern, CommandHandler handler, bool exact = false);

    // A macro program line the board takes in silence: the line (exact, as received) is recorded
    // and answered with nothing, not even the prompt, as when the board's macro store refuses it.
    // Every other macro line is answered with the prompt alone.
    void leaveUnanswered(std::string line);

    // Parameter `number` of axis 1 to 4, as the parameter commands read and write it.
    void setParameter(int axis, int number, std::string value);
    std::string parameter(int axis, int number) const;

    // Digital input `n` as "I<n>" answers it (0 unless set; inputs 6 and 20, the door and its
    // opened end switch, follow the door commands).
    void setInput(int n, int value);
    int input(int n) const;
    // A status query ("/@08=5", "/@08=6", "/@08=7") answered on; "/@18=4" follows output 4.
    void setStatus(std::string_view query, bool on);
    // Output `n` is on (switched by "O<n>" and "O-<n>").
    bool output(int n) const;
    // Switches output `n` as the test's hand on the machine would (no line traffic).
    void setOutput(int n, bool on);
    bool doorOpen() const { return input(kDoorInput) != 0; }
    static constexpr int kDoorInput = 6;
    static constexpr int kDoorOpenedInput = 20;
    // Scripted fault: the door never opens ("mc11" is acknowledged and nothing moves).
    void setDoorStuck(bool stuck);
    bool doorStuck() const;

    // Scripted errors: the next `count` commands that begin with `prefix` (count < 0: all of them)
    // are answered by an error report with `code` (and `axis` when 0 or more) instead of their
    // reply lines, followed by the prompt when `prompt` is set.
    void failCommand(std::string prefix, int code, int axis = -1, int count = 1, bool prompt = true);

    // The next `count` parameter lists are cut off halfway: with `lineEnd` the half line ends in
    // CR LF and the prompt follows (the board restarted its answer), without it the half line is
    // all that comes.
    void cutParameterLists(int count, bool lineEnd = true);

    // Unsolicited output, queued behind what is already queued.
    void send(std::string bytes);
    void sendEvent(char letter, int unit = 0);
    void sendError(int code, int axis = -1);
    void sendLoaderFrame(std::string_view text);
    void sendOpenLoaderFrame(std::string_view text);
    void sendPrompt();
    // A timed script; steps of several play() calls interleave by their due times.
    void play(const std::vector<ScriptStep>& steps);

    // Faults.
    void setNoise(std::optional<LineNoise> noise);
    // The next `count` answers keep their reply lines but send no prompt (count < 0: every answer
    // until withholdPrompts(0)).
    void withholdPrompts(int count);
    // The next `count` prompts come `delay` late (count < 0: every prompt until delayPrompts(.., 0)).
    void delayPrompts(std::chrono::milliseconds delay, int count);
    // Damages the bytes written from now on (nothing: the line is clean again). Bytes are damaged
    // as they become due, in the order they go out.
    void setByteFaults(std::optional<ByteFaults> faults);
    // Bytes lost or flipped since the faults were last set.
    std::size_t byteFaultsDone() const;

    // Blocks until every output due by now has been written to the line (or the line is closed);
    // false on time-out.
    bool waitSent(std::chrono::milliseconds timeout);
    // Blocks until every output queued so far, later ones included (a late prompt, a script), has
    // been written to the line (or the line is closed); false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout);

    // The board's monitor, entered by "@MON" (answered by its echo and a banner line, without a
    // prompt). There "U" (answered by one line) starts a program upload: the bytes that follow are
    // taken raw, in blocks of 256; a block that carries 0x1A, or a pause of 0.5 s after a shorter
    // block, ends the upload and the monitor. The counts cover every upload since the start.
    std::size_t monitorBlocks() const;
    std::size_t monitorBytes() const;
    bool uploading() const;
    // Scripted fault: while set, the board takes every byte and answers nothing at all.
    void stopReplying(bool on);

    // The record.
    std::vector<ReceivedLine> received() const;
    // Blocks until at least `count` lines were received since the last clearRecord(); false on time-out.
    bool waitForLines(std::size_t count, std::chrono::milliseconds timeout);
    // The smallest gap in microseconds between the starts of two received loader frames; empty
    // with fewer than two frames.
    std::optional<std::int64_t> smallestFrameGap() const;
    // The median of those gaps. One late wake of the reader on a busy machine shortens the gap after
    // it, never most of them, so a timing check on the median fails only when the sender is wrong.
    std::optional<std::int64_t> medianFrameGap() const;
    void clearRecord();

private:
    struct Entry {
        std::string pattern;
        bool exact = false;
        CommandHandler handler;
    };
    struct Failure {
        std::string prefix;
        int code = 0;
        int axis = -1;
        int count = 1;
        bool prompt = true;
    };
    struct Pending {
        std::int64_t due = 0; // monotonic microseconds
        std::string bytes;
        bool hangUp = false;
    };

    void run();
    void addBoardCommands();
    Answer parameterCommand(std::string_view line);
    Answer statusQuery(std::string_view line);
    Answer outputCommand(std::string_view line);
    Answer inputCommand(std::string_view line);
    void onBytes(const char* data, std::size_t n, std::int64_t now);
    void onLine(std::string text, std::int64_t start);
    void queueLocked(std::int64_t due, std::string bytes, bool hangUp = false);
    void wake();
    std::string noiseBurstLocked();
    std::string damageLocked(std::string bytes);
    void answerLocked(const Answer& answer, std::int64_t now);
    void moveDueLocked(std::int64_t now);
    void writeLocked();
    void closeLine();
    void addMonitorCommands();
    void uploadBytes(const char* data, std::size_t n, std::int64_t now);
    void endUploadIfQuiet(std::int64_t now);

    BoardProfile profile_;
    std::string slavePath_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1; // eventfd

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> table_;
    std::vector<Failure> failures_;
    std::map<int, int> inputs_;
    bool doorStuck_ = false;
    std::map<std::string, bool, std::less<>> status_;
    std::set<int> outputs_;
    int cutLists_ = 0;
    bool cutWithLineEnd_ = true;
    std::deque<Pending> pending_; // ordered by due time
    std::string outbuf_;          // due bytes not yet written
    std::optional<LineNoise> noise_;
    std::mt19937 random_;
    int withheld_ = 0;
    int delayed_ = 0;
    std::chrono::milliseconds promptDelay_{0};
    std::optional<ByteFaults> byteFaults_;
    std::mt19937 byteRandom_;
    std::size_t byteFaultsDone_ = 0;
    std::vector<ReceivedLine> record_;
    std::optional<std::int64_t> lastFrame_;
    std::optional<std::int64_t> smallestGap_;
    std::vector<std::int64_t> frameGaps_; // every gap since the record was cleared
    bool stopping_ = false;
    bool closed_ = false;
    bool noReplies_ = false;
    bool inMonitor_ = false;
    bool uploading_ = false;
    std::size_t monitorBlocks_ = 0;
    std::size_t monitorBytes_ = 0;
    std::string uploadBlock_;         // simulator thread only
    std::int64_t lastUploadByte_ = 0; // simulator thread only

    // Receive state (simulator thread only).
    std::string partial_;
    std::int64_t partialStart_ = 0;
    bool inLine_ = false;

    std::thread thread_;
};

} // namespace q7n::sim
