// Threading invariants:
// - Only the simulator's thread reads or writes the master descriptor, and only it changes
//   partial_/partialStart_/inLine_.
// - Everything else (table, queue, unwritten bytes, record, faults, parameters) is guarded by
//   mutex_; writes to the master are non-blocking and happen under the lock, so waitSent() sees a
//   consistent "nothing left" state.
// - Command handlers are copied out of the table and called without the lock.
// - The line is closed once (closeLine), by hangUp's turn in the queue or by stop() after the join.
#include "sim/machine_sim.h"

#include "sim/sim_clock.h"
#include "sim/wire_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace q7n::sim {

namespace {

// Plays a controller board on the master side of a pseudo-terminal and keeps the slave's path for
// a client to open. One thread, in run(), moves due entries from the time-ordered queue pending_
// to outbuf_, writes them, and passes what it reads to onBytes(), which cuts it into lines for
// onLine(). There each line is recorded, then met by a scripted failure or a table handler, whose
// answer goes back into the queue with noise and prompt faults applied. Other threads change state
// or queue bytes under mutex_, and those that wait sleep on changed_.
constexpr std::size_t kMaxLine = 4096; // a longer run without CR is recorded as a line of its own
// The longest sleep in poll(); wake() ends it early. It also bounds how late endUploadIfQuiet()
// notices a pause.
constexpr int kMaxPollMs = 200;

// Leaves out control characters, the space, the prompt and '!', with which loader errors begin, so
// default noise cannot end a line or pass for a prompt. The counter is an int because an unsigned
// char could not get past 0xFF to end the second loop.
std::string defaultNoiseAlphabet() {
    std::string a;
    for (int c = 0x21; c <= 0x7E; ++c)
        if (c != kPrompt && c != '!') a += static_cast<char>(c);
    for (int c = 0x80; c <= 0xFF; ++c) a += static_cast<char>(c);
    return a;
}

void setCloseOnExec(int fd) {
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// An empty string fails and so does a sign, so the callers' number conversions see plain digits
// only.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

MachineSimulator::MachineSimulator(BoardProfile profile) : profile_(std::move(profile)) {
    // Short axes are filled up with "0", so that setParameter() and parameter() may index any
    // number below kBoardParameters.
    for (auto& axis : profile_.parameters)
        if (axis.size() < static_cast<std::size_t>(kBoardParameters)) axis.resize(kBoardParameters, "0");

    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    slavePath_ = name;
    setCloseOnExec(master_);
    setCloseOnExec(slave_);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Without raw mode the terminal layer would echo the board's output back to it and translate
    // CR and LF.
    termios raw{};
    if (::tcgetattr(slave_, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        // errno is saved first because the closes may change it. The destructor does not run when
        // a constructor throws, so the line is closed here.
        int err = errno;
        closeLine();
        throw std::system_error(err, std::generic_category(), "eventfd");
    }
    // The table is filled without the lock, which is sound only because the thread starts
    // afterwards, as the last step.
    addBoardCommands();
    addMonitorCommands();
    thread_ = std::thread([this] { run(); });
}

MachineSimulator::~MachineSimulator() {
    stop();
}

// The order matters: flag, wake, join, and only then the closing, since the thread uses both
// descriptors in poll() without the lock. A second call, as from the destructor, finds nothing
// left to join or close.
void MachineSimulator::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    closeLine();
    if (wake_ >= 0) {
        ::close(wake_);
        wake_ = -1;
    }
    changed_.notify_all();
}

// The hang-up takes its place in the queue behind everything due by now; entries due later are
// dropped by closeLine(). It must not be called from a command handler: that runs on the
// simulator's thread, which would then wait for itself.
void MachineSimulator::hangUp() {
    std::unique_lock lock(mutex_);
    if (closed_ || stopping_) return;
    queueLocked(monotonicMicros(), {}, true);
    wake();
    changed_.wait(lock, [this] { return closed_ || stopping_; });
}

bool MachineSimulator::hungUp() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// The caller holds mutex_, except in the constructor, where no thread runs yet. The descriptors
// become -1, so a repeated call closes nothing twice.
void MachineSimulator::closeLine() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
    closed_ = true;
    pending_.clear();
    outbuf_.clear();
}

// The eventfd adds up its writes, so several wakes before the thread reads it count as one.
void MachineSimulator::wake() {
    if (wake_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

// ---- the command table

void MachineSimulator::addCommand(std::string pattern, CommandHandler handler, bool exact) {
    std::lock_guard lock(mutex_);
    // onLine() searches from the back, so a later entry overrides an earlier one that matches the
    // same line.
    table_.push_back({std::move(pattern), exact, std::move(handler)});
}

// Handlers run without mutex_, and those that need state lock it themselves or call a method that
// does. Here too later entries win, which is why "/@mcd4" has to come after the prefix "/@".
void MachineSimulator::addBoardCommands() {
    if (profile_.silent) return;
    table_.push_back({"VER", true, [this](std::string_view) { return Answer{{profile_.verReply}, true}; }});
    table_.push_back({"EVER", true, [this](std::string_view) {
                          Answer a;
                          if (!profile_.everReply.empty()) a.lines.push_back(profile_.everReply);
                          return a;
                      }});
    if (profile_.hasParameters)
        table_.push_back({"/@", false, [this](std::string_view line) { return parameterCommand(line); }});
    table_.push_back({"O", false, [this](std::string_view line) { return outputCommand(line); }});
    table_.push_back({"I", false, [this](std::string_view line) { return inputCommand(line); }});
    table_.push_back({"mc11", true, [this](std::string_view) {
                          // A stuck door leaves both inputs as they were, so the client sees no
                          // opening; "mc10" clears them even then.
                          if (!doorStuck()) {
                              setInput(kDoorInput, 1);
                              setInput(kDoorOpenedInput, 1);
                          }
                          return Answer{};
                      }});
    table_.push_back({"mc10", true, [this](std::string_view) {
                          setInput(kDoorInput, 0);
                          setInput(kDoorOpenedInput, 0);
                          return Answer{};
                      }});
    if (!profile_.penUpMacroReply.empty())
        table_.push_back({"/@mcd4", true, [this](std::string_view) {
                              return Answer{{profile_.penUpMacroReply}, true};
                          }});
    if (!profile_.macroListing.empty())
        table_.push_back({"MR32", true, [this](std::string_view) {
                              return Answer{profile_.macroListing, true};
                          }});
}

// Being newer, the entry hides the normal handler for exactly this line. The line is still
// recorded, but gets neither text nor prompt.
void MachineSimulator::leaveUnanswered(std::string line) {
    addCommand(
        std::move(line),
        [](std::string_view) {
            return Answer{{}, false};
        },
        true);
}

// "/@<axis>9=" lists the axis, "/@<axis>9=<n>" reads parameter n, "/@<axis>9=<n> <value>" writes
// it, "/@<axis>9=99" stores the axis in the board's memory. Anything else is only acknowledged.
Answer MachineSimulator::parameterCommand(std::string_view line) {
    if (line.size() >= 5 && line[3] == '8' && line[4] == '=') return statusQuery(line);
    // The length is tested first, so the indexing that follows stays inside the line.
    if (line.size() < 5 || line[2] < '1' || line[2] > '4' || line[3] != '9' || line[4] != '=') return {};
    const int axis = line[2] - '0';
    // "/@29=7 1200" gives axis 2 and the rest "7 1200", later split into number 7 and value
    // "1200".
    std::string_view rest = line.substr(5);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);

    std::lock_guard lock(mutex_);
    if (rest.empty()) {
        std::string list = parameterListText(profile_, axis);
        // 0 means lists go out whole, a positive count is used up one list at a time, and a
        // negative one cuts each list.
        if (cutLists_ == 0) return Answer{{list}, true};
        if (cutLists_ > 0) --cutLists_;
        list.resize(list.size() / 2);
        if (cutWithLineEnd_) return Answer{{list}, true};
        // The bare half goes straight into the queue, because an Answer would add a line end.
        // queueLocked() is used since send() would lock mutex_ a second time.
        queueLocked(monotonicMicros(), std::move(list));
        wake();
        return Answer{{}, false};
    }
    // Tested before the number is read, or "99" would be answered as a query for parameter 99.
    if (rest == "99") return {};
    const std::size_t space = rest.find(' ');
    std::string_view number = rest.substr(0, space);
    if (!allDigits(number)) return {};
    const std::size_t n = std::strtoul(std::string(number).c_str(), nullptr, 10);
    auto& params = profile_.parameters[static_cast<std::size_t>(axis - 1)];
    if (space == std::string_view::npos) {
        // A number past the end of the axis reads as "0"; a write to it, below, changes nothing.
        std::string value = n < params.size() ? parameterField(static_cast<int>(n), params[n]) : "0";
        return Answer{{std::string(line) + " " + value}, true};
    }
    if (n >= params.size()) return {};
    std::string value(rest.substr(space + 1));
    // Parameter 0 may be written in hexadecimal and is kept in decimal: for "1FH" strtoul stops at
    // the 'H' and "31" is stored.
    if (n == 0 && !value.empty() && (value.back() == 'H' || value.back() == 'h')) {
        value = std::to_string(std::strtoul(value.c_str(), nullptr, 16));
    }
    params[n] = value;
    return {};
}

// "/@08=5" and its kin: the echoed query and "(1)" or "(0)".
Answer MachineSimulator::statusQuery(std::string_view line) {
    bool on = false;
    {
        std::lock_guard lock(mutex_);
        // This one query follows the real state of output 4; the others read what setStatus()
        // stored, and an unknown one reads as off.
        if (line == "/@18=4") {
            on = outputs_.contains(4);
        } else if (auto it = status_.find(line); it != status_.end()) {
            on = it->second;
        }
    }
    return Answer{{std::string(line) + (on ? " (1)" : " (0)")}, true};
}

// "O<n>" switches output n on, "O-<n>" off; the output commands of the PWM channels and anything
// else beginning with 'O' are only acknowledged.
Answer MachineSimulator::outputCommand(std::string_view line) {
    std::string_view rest = line.substr(1);
    // "O-12" leaves "12" once the sign is gone and switches output 12 off.
    const bool off = rest.starts_with('-');
    if (off) rest.remove_prefix(1);
    if (!allDigits(rest)) return {};
    const int n = std::atoi(std::string(rest).c_str());
    std::lock_guard lock(mutex_);
    if (off)
        outputs_.erase(n);
    else
        outputs_.insert(n);
    return {};
}

// "I<n>" answers "I<n>=<value>".
Answer MachineSimulator::inputCommand(std::string_view line) {
    std::string_view rest = line.substr(1);
    if (!allDigits(rest)) return {};
    const int n = std::atoi(std::string(rest).c_str());
    // input() takes the lock itself, so it must not be held here; an input that was not set reads
    // 0.
    return Answer{{std::string(line) + "=" + std::to_string(input(n))}, true};
}

void MachineSimulator::setInput(int n, int value) {
    std::lock_guard lock(mutex_);
    inputs_[n] = value;
}

void MachineSimulator::setDoorStuck(bool stuck) {
    std::lock_guard lock(mutex_);
    doorStuck_ = stuck;
}

bool MachineSimulator::doorStuck() const {
    std::lock_guard lock(mutex_);
    return doorStuck_;
}

int MachineSimulator::input(int n) const {
    std::lock_guard lock(mutex_);
    auto it = inputs_.find(n);
    return it == inputs_.end() ? 0 : it->second;
}

void MachineSimulator::setStatus(std::string_view query, bool on) {
    std::lock_guard lock(mutex_);
    status_[std::string(query)] = on;
}

void MachineSimulator::setOutput(int n, bool on) {
    std::lock_guard lock(mutex_);
    if (on)
        outputs_.insert(n);
    else
        outputs_.erase(n);
}

bool MachineSimulator::output(int n) const {
    std::lock_guard lock(mutex_);
    return outputs_.contains(n);
}

// Failures are tried in the order they were added. A positive count is used up by matching
// commands, 0 is spent, and a negative one does not run out.
void MachineSimulator::failCommand(std::string prefix, int code, int axis, int count, bool prompt) {
    std::lock_guard lock(mutex_);
    failures_.push_back({std::move(prefix), code, axis, count, prompt});
}

void MachineSimulator::cutParameterLists(int count, bool lineEnd) {
    std::lock_guard lock(mutex_);
    cutLists_ = count;
    cutWithLineEnd_ = lineEnd;
}

void MachineSimulator::setParameter(int axis, int number, std::string value) {
    // Axes count from 1. A number out of range is ignored here and read as an empty string by
    // parameter().
    if (axis < 1 || axis > kBoardAxes || number < 0 || number >= kBoardParameters) return;
    std::lock_guard lock(mutex_);
    profile_.parameters[static_cast<std::size_t>(axis - 1)][static_cast<std::size_t>(number)] =
        std::move(value);
}

std::string MachineSimulator::parameter(int axis, int number) const {
    if (axis < 1 || axis > kBoardAxes || number < 0 || number >= kBoardParameters) return {};
    std::lock_guard lock(mutex_);
    return profile_.parameters[static_cast<std::size_t>(axis - 1)][static_cast<std::size_t>(number)];
}

// ---- output

void MachineSimulator::queueLocked(std::int64_t due, std::string bytes, bool hangUp) {
    if (closed_ || stopping_) return;
    auto at = std::upper_bound(pending_.begin(), pending_.end(), due,
                               [](std::int64_t d, const Pending& p) { return d < p.due; });
    pending_.insert(at, Pending{due, std::move(bytes), hangUp});
}

void MachineSimulator::send(std::string bytes) {
    std::lock_guard lock(mutex_);
    queueLocked(monotonicMicros(), std::move(bytes));
    wake();
}

void MachineSimulator::sendEvent(char letter, int unit) {
    send(eventLine(letter, unit));
}
void MachineSimulator::sendError(int code, int axis) {
    send(errorLine(code, axis));
}
void MachineSimulator::sendLoaderFrame(std::string_view text) {
    send(loaderFrame(text));
}
void MachineSimulator::sendOpenLoaderFrame(std::string_view text) {
    send(openLoaderFrame(text));
}
void MachineSimulator::sendPrompt() {
    send(std::string(1, kPrompt));
}

// Each delay adds to the one before: steps of 0, 60 and 1 ms fall due 0, 60 and 61 ms after the
// call. The clock is read once, so the script does not stretch when the thread is late.
void MachineSimulator::play(const std::vector<ScriptStep>& steps) {
    std::lock_guard lock(mutex_);
    std::int64_t due = monotonicMicros();
    for (const ScriptStep& step : steps) {
        due += step.after.count();
        queueLocked(due, step.bytes);
    }
    wake();
}

void MachineSimulator::setNoise(std::optional<LineNoise> noise) {
    std::lock_guard lock(mutex_);
    if (noise) {
        // An empty alphabet would make the index range in noiseBurstLocked() wrap around, and the
        // length distribution needs its minimum not above its maximum.
        if (noise->alphabet.empty()) noise->alphabet = defaultNoiseAlphabet();
        if (noise->maxBytes < noise->minBytes) noise->maxBytes = noise->minBytes;
        // Seeding anew at each call makes the same settings draw the same noise again.
        random_.seed(noise->seed);
    }
    noise_ = std::move(noise);
}

// A negative count withholds prompts until the next call; 0 ends it.
void MachineSimulator::withholdPrompts(int count) {
    std::lock_guard lock(mutex_);
    withheld_ = count;
}

void MachineSimulator::delayPrompts(std::chrono::milliseconds delay, int count) {
    std::lock_guard lock(mutex_);
    promptDelay_ = delay;
    delayed_ = count;
}

void MachineSimulator::setByteFaults(std::optional<ByteFaults> faults) {
    std::lock_guard lock(mutex_);
    if (faults) byteRandom_.seed(faults->seed);
    byteFaults_ = std::move(faults);
    byteFaultsDone_ = 0;
}

std::size_t MachineSimulator::byteFaultsDone() const {
    std::lock_guard lock(mutex_);
    return byteFaultsDone_;
}

// Works on bytes as they leave the queue, so replies, prompts, events and scripted loader texts
// can all be hit.
std::string MachineSimulator::damageLocked(std::string bytes) {
    if (!byteFaults_) return bytes;
    ByteFaults& f = *byteFaults_;
    std::bernoulli_distribution roll(std::clamp(f.chance, 0.0, 1.0));
    std::uniform_int_distribution<int> bit(0, 7);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // A count of 0 is used up and a negative one has no limit; an empty "only" makes every
        // byte a target.
        const bool target = f.count != 0 && (f.only.empty() || f.only.find(c) != std::string::npos);
        // Bytes that are no target draw no random number, so they do not shift the sequence for
        // those that are.
        if (!target || !roll(byteRandom_)) {
            out += c;
            continue;
        }
        if (f.count > 0) --f.count;
        ++byteFaultsDone_;
        if (f.kind == ByteFaults::Kind::Drop) continue;
        // Without a mask one random bit is flipped: bit 5 turns 'A' (0x41) into 'a' (0x61).
        const unsigned mask = f.mask != 0 ? f.mask : 1u << bit(byteRandom_);
        out += static_cast<char>(static_cast<unsigned char>(c) ^ mask);
    }
    return out;
}

// Needs noise_ to be set, with the alphabet and lengths that setNoise() has put right.
std::string MachineSimulator::noiseBurstLocked() {
    const LineNoise& n = *noise_;
    std::uniform_int_distribution<std::size_t> length(n.minBytes, n.maxBytes);
    std::uniform_int_distribution<std::size_t> pick(0, n.alphabet.size() - 1);
    std::string burst(length(random_), ' ');
    for (char& c : burst) c = n.alphabet[pick(random_)];
    return burst;
}

// Builds the reply as one queue entry, so that other output cannot fall between its lines. It
// needs no wake: it runs on the simulator's thread, which looks at the queue again before it
// sleeps.
void MachineSimulator::answerLocked(const Answer& answer, std::int64_t now) {
    std::bernoulli_distribution roll(noise_ ? std::clamp(noise_->chance, 0.0, 1.0) : 0.0);
    std::string bytes;
    if (noise_ && noise_->where == LineNoise::Where::Between && roll(random_)) {
        bytes += noiseBurstLocked();
        if (noise_->ownLine) bytes += replyLine({});
    }
    for (const std::string& line : answer.lines) {
        std::string text = line;
        // Rolled for each line on its own; the burst may land at any place, both ends included.
        if (noise_ && noise_->where == LineNoise::Where::Inside && roll(random_)) {
            std::uniform_int_distribution<std::size_t> where(0, text.size());
            text.insert(where(random_), noiseBurstLocked());
        }
        bytes += replyLine(text);
    }
    if (answer.prompt) {
        // Withholding goes before delaying: a prompt held back does not use up the delay count.
        if (withheld_ != 0) {
            if (withheld_ > 0) --withheld_;
        } else if (delayed_ != 0) {
            if (delayed_ > 0) --delayed_;
            // Only the prompt waits, as an entry of its own; the reply's lines are queued for now.
            queueLocked(now + std::chrono::duration_cast<std::chrono::microseconds>(promptDelay_).count(),
                        std::string(1, kPrompt));
        } else {
            bytes += kPrompt;
        }
    }
    if (!bytes.empty()) queueLocked(now, std::move(bytes));
}

void MachineSimulator::moveDueLocked(std::int64_t now) {
    while (!pending_.empty() && pending_.front().due <= now) {
        if (pending_.front().hangUp) {
            // Returning leaves the hang-up at the front, so it is tried again on the next round of
            // run().
            if (!outbuf_.empty()) return; // the hang-up waits for what was sent before it
            closeLine();
            changed_.notify_all();
            return;
        }
        outbuf_ += damageLocked(std::move(pending_.front().bytes));
        pending_.pop_front();
    }
}

void MachineSimulator::writeLocked() {
    while (!outbuf_.empty() && master_ >= 0) {
        ssize_t n = ::write(master_, outbuf_.data(), outbuf_.size());
        if (n > 0) {
            outbuf_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The terminal's buffer is full: the rest stays in outbuf_ and run() asks poll() for
        // POLLOUT.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        outbuf_.clear(); // the line is broken; nothing more can be delivered
    }
}

// Waits only for output due by the time of the call, where waitIdle() waits for the whole queue.
// Looking at the front entry is enough because the queue is sorted. A closed or stopping line also
// ends the wait with true.
bool MachineSimulator::waitSent(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::int64_t by = monotonicMicros();
    wake();
    return changed_.wait_for(lock, timeout, [&] {
        return closed_ || stopping_ || (outbuf_.empty() && (pending_.empty() || pending_.front().due > by));
    });
}

bool MachineSimulator::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    wake();
    return changed_.wait_for(lock, timeout,
                             [&] { return closed_ || stopping_ || (outbuf_.empty() && pending_.empty()); });
}

// ---- the thread

void MachineSimulator::run() {
    char buf[4096];
    for (;;) {
        int timeoutMs = kMaxPollMs;
        short events = POLLIN;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || closed_) return;
            const std::int64_t now = monotonicMicros();
            moveDueLocked(now);
            if (closed_) return;
            writeLocked();
            // Signalled after both moving and writing, so that waiters test the state that results
            // from the two.
            changed_.notify_all();
            // Asked for only while bytes are left over; a writable line would otherwise end each
            // poll() at once.
            if (!outbuf_.empty()) events |= POLLOUT;
            if (!pending_.empty()) {
                // Rounded up to whole milliseconds: 1,500 microseconds become 2 ms. Rounding down
                // would turn the last part of a wait into polls of 0 ms.
                const std::int64_t wait = (pending_.front().due - now + 999) / 1000;
                timeoutMs = static_cast<int>(std::clamp<std::int64_t>(wait, 0, kMaxPollMs));
            }
        }
        pollfd fds[2] = {{master_, events, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            // Reading sets the eventfd's counter back to 0; otherwise poll() would keep returning
            // at once.
            [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof count);
        }
        // Done before the new bytes are read, so that bytes arriving after a long pause are taken
        // as commands and not as part of the old upload.
        endUploadIfQuiet(monotonicMicros());
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                onBytes(buf, static_cast<std::size_t>(n), monotonicMicros());
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The slave side is gone for good (we hold a slave descriptor, so this is not a
                // client closing the port): end instead of spinning on the error.
                std::lock_guard lock(mutex_);
                closeLine();
                changed_.notify_all();
                return;
            }
        }
    }
}

void MachineSimulator::onBytes(const char* data, std::size_t n, std::int64_t now) {
    bool upload = false;
    {
        std::lock_guard lock(mutex_);
        upload = uploading_;
    }
    if (upload) {
        uploadBytes(data, n, now);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char c = data[i];
        // CR alone ends a line, so "CR LF" and a bare CR give the same result and an LF without CR
        // is dropped.
        if (c == kLF) continue;
        if (c == kCR) {
            std::string line;
            line.swap(partial_);
            // An empty line has no first byte, so it takes the time of this read.
            onLine(std::move(line), inLine_ ? partialStart_ : now);
            inLine_ = false;
            // The handler that onLine() has just called may have started an upload, so the rest of
            // this chunk must no longer be split into lines.
            if (uploading()) {
                // The upload's bytes follow the line end of "U" (its LF is the command's).
                if (i + 1 < n && data[i + 1] == kLF) ++i;
                if (i + 1 < n) uploadBytes(data + i + 1, n - i - 1, now);
                return;
            }
            continue;
        }
        if (!inLine_) {
            inLine_ = true;
            // A line is dated by its first byte; bytes from one read share one time.
            partialStart_ = now;
        }
        partial_ += c;
        if (partial_.size() >= kMaxLine) {
            std::string line;
            line.swap(partial_);
            onLine(std::move(line), partialStart_);
            inLine_ = false;
        }
    }
}

void MachineSimulator::onLine(std::string text, std::int64_t start) {
    const bool frame = !text.empty() && text.front() == kSTX;
    // A sender may leave prompts before its command (the SDX macro listing ends in one).
    std::string key = text;
    // When the line holds nothing but prompts the search gives npos, which min() turns into the
    // full length, so the key becomes empty. The record keeps the text with its prompts.
    if (!frame) key.erase(0, std::min(key.find_first_not_of(kPrompt), key.size()));
    CommandHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (frame) {
            if (lastFrame_) {
                // Measured from the first byte of one frame to the first byte of the next, so the
                // frame's own length is included.
                const std::int64_t gap = start - *lastFrame_;
                if (!smallestGap_ || gap < *smallestGap_) smallestGap_ = gap;
                frameGaps_.push_back(gap);
            }
            lastFrame_ = start;
        }
        // Recorded before a handler runs, so waitForLines() may return while the answer is still
        // to come.
        record_.push_back({std::move(text), start, frame});
        changed_.notify_all();
        if (profile_.silent || noReplies_) return;
        for (auto& f : failures_) {
            // Loader frames and empty lines are exempt. A match replaces the handler, which is not
            // called, so the command has no effect on the state.
            if (f.count == 0 || frame || key.empty() || !key.starts_with(f.prefix)) continue;
            if (f.count > 0) --f.count;
            queueLocked(monotonicMicros(),
                        errorLine(f.code, f.axis) + (f.prompt ? std::string(1, kPrompt) : ""));
            wake();
            return;
        }
        for (auto it = table_.rbegin(); it != table_.rend(); ++it) {
            if (it->exact ? key == it->pattern : key.starts_with(it->pattern)) {
                // Copied, because the handlers lock mutex_ themselves and a call to addCommand()
                // may move the table's entries meanwhile.
                handler = it->handler;
                break;
            }
        }
    }
    Answer answer;
    if (handler) {
        // An unknown command falls through with a default Answer, while an unknown frame or an
        // empty line gets nothing at all.
        answer = handler(key);
    } else if (frame || key.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    answerLocked(answer, monotonicMicros());
}

// ---- the board's monitor

namespace {
constexpr std::size_t kUploadBlock = 256;
constexpr std::int64_t kUploadQuietMicros = 500'000;
constexpr char kEndOfText = 0x1A;
} // namespace

void MachineSimulator::addMonitorCommands() {
    if (profile_.silent) return;
    table_.push_back({"@MON", true, [this](std::string_view) {
                          std::lock_guard lock(mutex_);
                          inMonitor_ = true;
                          return Answer{{"@MON", "MMCB MONITOR"}, false};
                      }});
    table_.push_back({"U", true, [this](std::string_view) {
                          std::lock_guard lock(mutex_);
                          // Outside the monitor "U" starts nothing and gets a default Answer.
                          if (!inMonitor_) return Answer{};
                          // onBytes() checks this flag as soon as the handler is back and treats
                          // what follows as upload bytes.
                          uploading_ = true;
                          return Answer{{"LOADING"}, false};
                      }});
}

void MachineSimulator::uploadBytes(const char* data, std::size_t n, std::int64_t now) {
    lastUploadByte_ = now;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < n && uploading_; ++i) {
        uploadBlock_ += data[i];
        ++monitorBytes_;
        // Blocks are counted when full: 600 bytes make two blocks of 256 and leave 88, which
        // endUploadIfQuiet() counts as a third after the pause.
        if (uploadBlock_.size() < kUploadBlock) continue;
        ++monitorBlocks_;
        // The end mark counts anywhere in the block, but is looked for only once the block is
        // full. It ends the upload and the monitor together.
        if (uploadBlock_.find(kEndOfText) != std::string::npos) uploading_ = inMonitor_ = false;
        uploadBlock_.clear();
    }
    changed_.notify_all();
}

void MachineSimulator::endUploadIfQuiet(std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Closes an upload whose last block stayed short. With no part of a block waiting, the upload
    // stays open however long the line is quiet.
    if (!uploading_ || uploadBlock_.empty() || now - lastUploadByte_ < kUploadQuietMicros) return;
    ++monitorBlocks_;
    uploadBlock_.clear();
    uploading_ = inMonitor_ = false;
    changed_.notify_all();
}

std::size_t MachineSimulator::monitorBlocks() const {
    std::lock_guard lock(mutex_);
    return monitorBlocks_;
}

std::size_t MachineSimulator::monitorBytes() const {
    std::lock_guard lock(mutex_);
    return monitorBytes_;
}

bool MachineSimulator::uploading() const {
    std::lock_guard lock(mutex_);
    return uploading_;
}

// Lines are still recorded, but neither failures nor handlers run; bytes queued by send() or
// play() still go out.
void MachineSimulator::stopReplying(bool on) {
    std::lock_guard lock(mutex_);
    noReplies_ = on;
}

// ---- the record

std::vector<ReceivedLine> MachineSimulator::received() const {
    std::lock_guard lock(mutex_);
    return record_;
}

bool MachineSimulator::waitForLines(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Counts the lines since the last clearRecord(). A closed line does not end this wait; only
    // enough lines or the time-out do.
    return changed_.wait_for(lock, timeout, [&] { return record_.size() >= count; });
}

std::optional<std::int64_t> MachineSimulator::smallestFrameGap() const {
    std::lock_guard lock(mutex_);
    return smallestGap_;
}

std::optional<std::int64_t> MachineSimulator::medianFrameGap() const {
    std::vector<std::int64_t> gaps;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the partial sort leaves the recorded order alone and runs without holding
        // up the simulator's thread.
        gaps = frameGaps_;
    }
    if (gaps.empty()) return std::nullopt;
    // An even number of gaps gives the upper of the middle two: 10, 20, 30 and 40 give 30. Fewer
    // than two frames leave no gap and no result.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

void MachineSimulator::clearRecord() {
    std::lock_guard lock(mutex_);
    record_.clear();
    // Forgotten too, so the next frame starts afresh and no gap reaches back across the clearing.
    lastFrame_.reset();
    smallestGap_.reset();
    frameGaps_.clear();
}

} // namespace q7n::sim
