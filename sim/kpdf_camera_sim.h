// A colour camera of the KP family on its serial control line, on a pseudo-terminal: the system
// opens the slave path as its camera control line and runs its own protocol code against it.
//
// What is simulated. ENQ is answered with ACK. A command frame (STX, 14 characters, ETX, two
// checksum characters) is answered with ACK; a write keeps the frame's six data digits for its
// address, a read then sends the reply STX, the six data digits kept for the address ("000000"
// when none), ETX and the checksum (10 bytes). A model-name request (category 0x90, addresses 08
// to 0E) is answered at once with STX, '0', two hex pairs of the model name's characters 2i and
// 2i + 1, "00", ETX and the checksum (11 bytes). The ACK the host sends after a reply, and
// anything unknown, is taken and ignored.
//
// What is scripted: silence (nothing is ever answered), no acknowledgement (ENQ is not answered;
// frames still are), the older protocol (ENQ is answered with NAK, "STX 10RQ ETX" with
// STX "43" ETX), and garbage: the next n replies carry non-hex value digits.
//
// What is recorded: every command frame received, as its 18 bytes, and the number of ENQs.
//
// Threading: one thread of its own polls the master side and a wake-up descriptor; the test's
// calls lock. Lifetime: the constructor opens the pty and starts the thread; the destructor stops
// and closes both sides.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace q7n::sim {

class KpdfCameraSim {
public:
    enum class Mode { Normal, Silent, NoAck, OlderProtocol };

    explicit KpdfCameraSim(std::string model = "KP-FD202SCL-S2");
    ~KpdfCameraSim();
    KpdfCameraSim(const KpdfCameraSim&) = delete;
    KpdfCameraSim& operator=(const KpdfCameraSim&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    void setMode(Mode m);
    // The next n replies to reads carry "ZZ" where the value digits belong.
    void garbleNextReplies(int n);
    // The six data digits kept for an address (as a write frame would leave them).
    void setData(int address, unsigned data24);
    unsigned data(int address) const;
    bool hasData(int address) const;

    std::vector<std::string> frames() const;
    int enqCount() const;
    void clearRecord();

    // The one's-complement checksum of the bytes, as two upper-case hex digits.
    static std::string checksum(const std::string& bytes);

private:
    void run();
    void handle(std::string& in, std::string& out);
    void answerFrame(const std::string& frame, std::string& out);

    std::string model_;
    std::string slavePath_;
    int master_ = -1, slave_ = -1, wake_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    Mode mode_ = Mode::Normal;
    int garble_ = 0;
    std::map<int, unsigned> data_;
    std::vector<std::string> frames_;
    int enqs_ = 0;
};

} // namespace q7n::sim
