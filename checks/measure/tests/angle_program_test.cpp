// The angle-measurement program as the system meets it: the program built with the project is
// started with a runtime folder of the test's own, the test sends it messages on its port as the
// system does, and a stand-in of the system's port collects what the program sends back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "checks/measure/angle_link.h"
#include "checks/measure/angle_protocol.h"
#include "checks/measure/measure_registration.h"
#include "checks/measure/tests/measurement_program_process.h"
#include "imaging/pixels/pixels.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run_results.h"
#include "model/stamps/pack_hooks.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/toolbox/quickdraw.h"
#include "review/message_port.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace q7n {
namespace {
namespace angle_program_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The system's port, played by the test: it takes each message, answers it with nothing, as the
// system's own port does, and keeps it.
class SystemPortStandIn {
public:
    SystemPortStandIn() {
        path_ = msgport::portPath(angle::kSystemPortName).string();
        fs::create_directories(fs::path(path_).parent_path());
        sockaddr_un address{};
        EXPECT_TRUE(localSocketAddress(path_, address));
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 64), 0);
        server_ = std::thread([this] { serve(); });
    }
    ~SystemPortStandIn() {
        stop_ = true;
        server_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    SystemPortStandIn(const SystemPortStandIn&) = delete;
    SystemPortStandIn& operator=(const SystemPortStandIn&) = delete;

    // The first message not yet taken, waiting up to 20 s for one; its Message_Data.
    std::optional<Bytes> take() {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            {
                std::lock_guard lock(mutex_);
                if (!arrived_.empty()) {
                    Bytes m = std::move(arrived_.front());
                    arrived_.pop_front();
                    return m;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    // Whether nothing arrives within a short while.
    bool quietFor(std::chrono::milliseconds span) {
        std::this_thread::sleep_for(span);
        std::lock_guard lock(mutex_);
        return arrived_.empty();
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            pollfd q{c, POLLIN, 0};
            Bytes packet;
            if (::poll(&q, 1, 5000) > 0) {
                const ssize_t size = ::recv(c, nullptr, 0, MSG_PEEK | MSG_TRUNC);
                packet.resize(size > 0 ? std::size_t(size) : 0);
                const ssize_t n = ::recv(c, packet.data(), packet.size(), 0);
                packet.resize(n > 0 ? std::size_t(n) : 0);
            }
            ::send(c, nullptr, 0, MSG_NOSIGNAL);
            ::close(c);
            std::uint32_t id = 0;
            if (packet.size() < 4) continue;
            std::memcpy(&id, packet.data(), 4);
            EXPECT_EQ(id, angle::kMessageIdData);
            std::lock_guard lock(mutex_);
            arrived_.emplace_back(packet.begin() + 4, packet.end());
        }
    }

    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread server_;
    std::mutex mutex_;
    std::deque<Bytes> arrived_;
};

using ProgramProcess = test::MeasurementProgramProcess;

// As the system sends: delivered into the program's queue, no answer awaited.
SInt16 sendToProgram(const Bytes& message, UInt32 id = angle::kMessageIdData) {
    return SendMessage(angle::kProgramPortName, id, message.data(), message.size());
}

// A chip part on a board: a dark body with bright terminals at both ends of its long side, turned
// about its centre (clockwise on the screen for a positive angle), antialiased by 8 × 8 samples a
// pixel, with noise. Rows are padded as the system pads a world's rows.
struct PartScene {
    int width = 170;
    int height = 130;
    double partLong = 110;
    double partShort = 56;
    double degrees = 0;
    int depth = 32;
    double noise = 6;
    unsigned seed = 1;
    bool round = false; // a disc of diameter partShort instead
    bool pads = false;  // the board's solder pads, square to the board, stick out at both ends
    bool weave = false; // the board's laminate shows a blotchy texture
};

struct Picture {
    std::uint32_t height = 0, width = 0, rowBytes = 0;
    Bytes rows;
};

Picture renderPart(const PartScene& s) {
    Picture p;
    p.width = std::uint32_t(s.width);
    p.height = std::uint32_t(s.height);
    const int bytes = s.depth / 8;
    p.rowBytes = std::uint32_t((s.width * bytes + 31) & ~15);
    p.rows.assign(std::size_t(p.rowBytes) * p.height, 0x5A);
    const double t = s.degrees * std::numbers::pi / 180;
    const double c = std::cos(t), sn = std::sin(t);
    // Off the pixel grid's symmetry, as a real part lies.
    const double cx = s.width / 2.0 + 0.37, cy = s.height / 2.0 - 0.21;
    const double board[3] = {30, 110, 50}, body[3] = {45, 45, 50}, terminal[3] = {190, 190, 185},
                 pad[3] = {170, 160, 120};
    std::mt19937 random(s.seed);
    std::normal_distribution<double> noise(0, s.noise);
    cv::Mat weave = cv::Mat::zeros(s.height, s.width, CV_32F);
    if (s.weave) {
        cv::theRNG().state = s.seed;
        cv::randu(weave, -1, 1);
        cv::GaussianBlur(weave, weave, cv::Size(0, 0), 2.0);
        cv::normalize(weave, weave, -50, 50, cv::NORM_MINMAX);
    }
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            double sum[3] = {0, 0, 0};
            int onBoard = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double dx = x + (i + 0.5) / 8 - cx, dy = y + (j + 0.5) / 8 - cy;
                    // Into the part's own frame: turned back by the angle.
                    const double u = c * dx + sn * dy, v = -sn * dx + c * dy;
                    const double* colour = board;
                    if (s.round) {
                        if (u * u + v * v <= s.partShort * s.partShort / 4) colour = body;
                    } else if (std::abs(u) <= s.partLong / 2 && std::abs(v) <= s.partShort / 2) {
                        colour = std::abs(u) >= s.partLong / 2 - 14 ? terminal : body;
                    } else if (s.pads && std::abs(dx) <= s.partLong / 2 + 10 &&
                               std::abs(dx) >= s.partLong / 2 - 20 && std::abs(dy) <= s.partShort * 0.4) {
                        colour = pad;
                    }
                    for (int k = 0; k < 3; ++k) sum[k] += colour[k];
                    onBoard += colour == board ? 1 : 0;
                }
            int channel[3];
            const double texture = weave.at<float>(y, x) * onBoard / 64;
            for (int k = 0; k < 3; ++k)
                channel[k] = std::clamp(int(std::lround(sum[k] / 64 + texture + noise(random))), 0, 255);
            std::uint8_t* px = p.rows.data() + std::size_t(y) * p.rowBytes + std::size_t(x) * bytes;
            if (s.depth == 32) {
                px[0] = 0;
                px[1] = std::uint8_t(channel[0]);
                px[2] = std::uint8_t(channel[1]);
                px[3] = std::uint8_t(channel[2]);
            } else {
                const unsigned word = unsigned(channel[0] >> 3) << 10 | unsigned(channel[1] >> 3) << 5 |
                                      unsigned(channel[2] >> 3);
                px[0] = std::uint8_t(word >> 8);
                px[1] = std::uint8_t(word);
            }
        }
    return p;
}

Bytes imageMessage(const Picture& p, std::uint32_t reference, std::uint32_t filterBits = 0) {
    angle::ImageHeader h;
    h.height = p.height;
    h.width = p.width;
    h.rowBytes = p.rowBytes;
    h.filterBits = filterBits;
    h.reference = reference;
    return angle::buildImage(h, p.rows);
}

// Asks for the results and reads the one reply: reference → angle, in the order they came.
std::vector<angle::ResultRecord> askResults(SystemPortStandIn& system) {
    EXPECT_EQ(sendToProgram(angle::buildCommand(angle::kAngR)), msgport::kSendOK);
    const auto reply = system.take();
    EXPECT_TRUE(reply) << "no results came";
    if (!reply) return {};
    EXPECT_EQ(angle::messageCode(*reply), angle::kAngR);
    EXPECT_EQ(angle::getWord(*reply, angle::kLengthAt), reply->size() - angle::kHeaderBytes);
    const auto records = angle::readResultReply(*reply);
    EXPECT_TRUE(records);
    return records ? *records : std::vector<angle::ResultRecord>{};
}

class AngleProgramTest : public ::testing::Test {
protected:
    test::TempRoot root_;
    SystemPortStandIn system_;
    ProgramProcess program_;
};

enum class Fit {
    Roomy,  // the whole part with board around it
    Tight,  // the part's rectangle grown by 6 pixels
    Inside, // shorter than the part: its ends are cut off
};

// Turned parts at both depths and with the filter bits an object may carry, whole or cut off, with
// the board's pads square to the board sticking out under them and on a blotchy laminate, measured
// within 0.05 degrees, the sign of the turn kept; each object's result under its own reference.
TEST_F(AngleProgramTest, MeasuresTheTurnOfPartsWithinFiveHundredthsOfADegree) {
    struct Case {
        double degrees;
        int depth;
        std::uint32_t filterBits;
        Fit fit;
        bool pads = false;
        bool weave = false;
    };
    const Case cases[] = {
        {0.3, 32, 0, Fit::Tight},
        {1.2, 32, 0, Fit::Tight},
        {-0.55, 32, 0, Fit::Tight},
        {0.0, 32, 0, Fit::Tight},
        {0.3, 16, 0, Fit::Tight},
        {1.2, 16, 0, Fit::Tight},
        {-0.55, 16, 0, Fit::Tight},
        {2.75, 32, 0, Fit::Roomy},
        {-12.5, 32, 0, Fit::Roomy},
        {30.0, 16, 0, Fit::Roomy},
        {-35.9, 32, 0, Fit::Roomy},
        {0.3, 32, 2, Fit::Tight},
        {1.2, 32, 8, Fit::Tight},
        {-0.55, 32, 10, Fit::Tight},
        {1.2, 32, 4, Fit::Tight},
        {-0.55, 16, 6, Fit::Tight},
        {1.2, 32, 0, Fit::Inside},
        {-0.55, 16, 0, Fit::Inside},
        {0.3, 32, 0, Fit::Roomy, true},
        {1.2, 32, 0, Fit::Roomy, true},
        {-0.55, 16, 0, Fit::Roomy, true},
        {1.2, 32, 2, Fit::Tight, true},
        {1.2, 32, 0, Fit::Roomy, false, true},
        {-0.55, 16, 0, Fit::Tight, false, true},
        {0.3, 32, 0, Fit::Roomy, true, true},
    };
    std::map<std::uint32_t, const Case*> sent;
    std::uint32_t reference = 0x1000;
    for (const Case& k : cases) {
        PartScene scene;
        scene.degrees = k.degrees;
        scene.depth = k.depth;
        scene.seed = reference;
        scene.pads = k.pads;
        scene.weave = k.weave;
        if (k.fit == Fit::Tight) {
            scene.width = int(scene.partLong) + 12;
            scene.height = int(scene.partShort) + 12;
        } else if (k.fit == Fit::Inside) {
            scene.width = int(scene.partLong) - 24;
            scene.height = int(scene.partShort) + 12;
        }
        ASSERT_EQ(sendToProgram(imageMessage(renderPart(scene), reference, k.filterBits)), msgport::kSendOK);
        sent[reference++] = &k;
    }
    const auto records = askResults(system_);
    ASSERT_EQ(records.size(), sent.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto found = sent.find(records[i].reference);
        ASSERT_NE(found, sent.end()) << "unknown reference " << records[i].reference;
        const Case& k = *found->second;
        EXPECT_NEAR(records[i].degrees, k.degrees, 0.05)
            << "turned " << k.degrees << " depth " << k.depth << " filter " << k.filterBits << " fit "
            << int(k.fit) << " pads " << k.pads << " weave " << k.weave;
        // Oldest first.
        EXPECT_EQ(records[i].reference, 0x1000u + i);
    }
}

// Pictures without a prevailing edge direction have no angle.
TEST_F(AngleProgramTest, PicturesWithoutEdgesOrWithRoundPartsHaveNoAngle) {
    struct Case {
        const char* what;
        PartScene scene;
    };
    PartScene flat;
    flat.partLong = flat.partShort = 0;
    flat.noise = 0;
    PartScene noisy = flat;
    noisy.noise = 20;
    PartScene disc;
    disc.round = true;
    disc.partShort = 90;
    PartScene disc16 = disc;
    disc16.depth = 16;
    const Case cases[] = {{"flat", flat}, {"noise", noisy}, {"disc", disc}, {"disc, 16 bits", disc16}};
    std::uint32_t reference = 1;
    for (const Case& k : cases)
        ASSERT_EQ(sendToProgram(imageMessage(renderPart(k.scene), reference++)), msgport::kSendOK);
    const auto records = askResults(system_);
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].degrees, angle::kNoAngle) << cases[records[i].reference - 1].what;
}

// Each request gets its results once; "angC" forgets them; a later image of the same object
// replaces its earlier result.
TEST_F(AngleProgramTest, ResultsAreAnsweredOnceClearedOnRequestAndOnePerObject) {
    PartScene scene;
    scene.degrees = 1.2;
    const Picture turned = renderPart(scene);
    scene.degrees = -0.55;
    const Picture other = renderPart(scene);

    ASSERT_EQ(sendToProgram(imageMessage(turned, 7)), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(imageMessage(other, 3)), msgport::kSendOK);
    auto records = askResults(system_);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].reference, 7u);
    EXPECT_EQ(records[1].reference, 3u);
    for (const auto& r : records)
        for (std::uint32_t word : r.extra) EXPECT_EQ(word, 0u);

    // Asked again: an answer with no records (the system's wait ends on it).
    EXPECT_TRUE(askResults(system_).empty());

    ASSERT_EQ(sendToProgram(imageMessage(turned, 9)), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(angle::buildCommand(angle::kAngC)), msgport::kSendOK);
    EXPECT_TRUE(askResults(system_).empty());

    ASSERT_EQ(sendToProgram(imageMessage(turned, 5)), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(imageMessage(turned, 6)), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(imageMessage(other, 5)), msgport::kSendOK);
    records = askResults(system_);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].reference, 5u);
    EXPECT_NEAR(records[0].degrees, -0.55, 0.05);
    EXPECT_EQ(records[1].reference, 6u);
    EXPECT_NEAR(records[1].degrees, 1.2, 0.05);
    // The commands that show the program have nothing to answer.
    ASSERT_EQ(sendToProgram(angle::buildCommand(angle::kAngW)), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(angle::buildCommand(angle::kAngT)), msgport::kSendOK);
    EXPECT_TRUE(system_.quietFor(std::chrono::milliseconds(200)));
}

// A filter request comes back at its own size, as opaque grey pixels filtered as the last filter
// bits ask, the bytes beyond each row's pixels untouched; "angA" then gives that picture's angle.
TEST_F(AngleProgramTest, FilteredPicturesComeBackAtTheirSizeAndGiveTheirAngle) {
    const auto askAngle = [&] {
        EXPECT_EQ(sendToProgram(angle::buildCommand(angle::kAngA)), msgport::kSendOK);
        const auto reply = system_.take();
        EXPECT_TRUE(reply);
        const auto degrees = reply ? angle::readAngleReply(*reply) : std::nullopt;
        EXPECT_TRUE(degrees);
        return degrees.value_or(12345.0f);
    };
    EXPECT_EQ(askAngle(), angle::kNoAngle);

    PartScene scene;
    scene.degrees = -0.55;
    Picture p = renderPart(scene);
    struct Case {
        std::uint32_t bits;
        bool onlyBlackAndWhite;
        bool fullRange;
    };
    const Case cases[] = {{0, false, false}, {2, false, false}, {8 | 2, false, true}, {1 | 4, true, true}};
    for (const Case& k : cases) {
        ASSERT_EQ(sendToProgram(angle::buildFilterSetting(k.bits)), msgport::kSendOK);
        ASSERT_EQ(sendToProgram(
                      angle::buildFilter({angle::kFilterParameter, p.height, p.width, p.rowBytes}, p.rows)),
                  msgport::kSendOK);
        const auto reply = system_.take();
        ASSERT_TRUE(reply);
        const auto filtered = angle::readFilter(*reply);
        ASSERT_TRUE(filtered);
        EXPECT_EQ(filtered->header.parameter, angle::kFilterParameter);
        EXPECT_EQ(filtered->header.height, p.height);
        EXPECT_EQ(filtered->header.width, p.width);
        EXPECT_EQ(filtered->header.rowBytes, p.rowBytes);
        ASSERT_EQ(filtered->pixels.size(), p.rows.size());
        int lowest = 255, highest = 0;
        bool twoLevels = true;
        for (std::uint32_t y = 0; y < p.height; ++y) {
            const std::uint8_t* row = filtered->pixels.data() + std::size_t(y) * p.rowBytes;
            for (std::uint32_t x = 0; x < p.width; ++x) {
                const std::uint8_t* px = row + 4 * x;
                ASSERT_EQ(px[0], 255);
                ASSERT_EQ(px[1], px[2]);
                ASSERT_EQ(px[2], px[3]);
                lowest = std::min<int>(lowest, px[1]);
                highest = std::max<int>(highest, px[1]);
                twoLevels = twoLevels && (px[1] == 0 || px[1] == 255);
            }
            for (std::uint32_t b = 4 * p.width; b < p.rowBytes; ++b) ASSERT_EQ(row[b], 0x5A);
        }
        EXPECT_EQ(twoLevels, k.onlyBlackAndWhite) << "bits " << k.bits;
        if (k.fullRange) {
            EXPECT_EQ(lowest, 0) << "bits " << k.bits;
            EXPECT_EQ(highest, 255) << "bits " << k.bits;
        }
        // A two-level picture places an edge only to the pixel: along an edge of 80 pixels that
        // is a turn of up to 0.7 degrees.
        EXPECT_NEAR(askAngle(), -0.55, k.onlyBlackAndWhite ? 0.35 : 0.05) << "bits " << k.bits;
    }

    // Rows too narrow for 32-bit pixels come back as they went, and have no angle.
    scene.depth = 16;
    const Picture narrow = renderPart(scene);
    ASSERT_EQ(sendToProgram(angle::buildFilter(
                  {angle::kFilterParameter, narrow.height, narrow.width, narrow.rowBytes}, narrow.rows)),
              msgport::kSendOK);
    const auto reply = system_.take();
    ASSERT_TRUE(reply);
    const auto same = angle::readFilter(*reply);
    ASSERT_TRUE(same);
    EXPECT_TRUE(std::equal(same->pixels.begin(), same->pixels.end(), narrow.rows.begin(), narrow.rows.end()));
    EXPECT_EQ(askAngle(), angle::kNoAngle);
}

// A run's worth of objects: a hundred submissions and their results within a second. The machine
// may be busy with other work meanwhile (the tests run beside each other, other builds beside
// them), so the fastest of up to eight rounds counts: a program that is really slow is slow in
// every round, and a round that is fast enough ends the test.
TEST_F(AngleProgramTest, AHundredSubmissionsComeBackWithinASecond) {
    PartScene scene;
    scene.width = 84;
    scene.height = 52;
    scene.partLong = 70;
    scene.partShort = 38;
    scene.degrees = 1.2;
    const Picture p = renderPart(scene);
    std::vector<Bytes> messages;
    for (std::uint32_t r = 0; r < 100; ++r) messages.push_back(imageMessage(p, 500 + r));

    auto fastest = Clock::duration::max();
    for (int round = 0; round < 8 && fastest >= std::chrono::seconds(1); ++round) {
        const auto start = Clock::now();
        for (const Bytes& m : messages) ASSERT_EQ(sendToProgram(m), msgport::kSendOK);
        const auto records = askResults(system_);
        fastest = std::min(fastest, Clock::now() - start);
        ASSERT_EQ(records.size(), 100u);
        for (std::uint32_t r = 0; r < 100; ++r) {
            EXPECT_EQ(records[r].reference, 500 + r);
            EXPECT_NEAR(records[r].degrees, 1.2, 0.05);
        }
    }
    EXPECT_LT(fastest, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(fastest).count() << " ms";
}

// Damaged and foreign messages are ignored: the program keeps running and answers what follows.
TEST_F(AngleProgramTest, MalformedMessagesAreIgnored) {
    PartScene scene;
    scene.degrees = 0.3;
    const Picture p = renderPart(scene);
    const Bytes good = imageMessage(p, 42);

    const auto cut = [](const Bytes& m, std::size_t n) { return Bytes(m.begin(), m.begin() + long(n)); };
    const auto withWord = [](Bytes m, std::size_t at, std::uint32_t value) {
        angle::putWord(m, at, value);
        return m;
    };
    struct Case {
        const char* what;
        Bytes message;
        UInt32 id = angle::kMessageIdData;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"three bytes", {1, 2, 3}},
        {"an unknown code", angle::buildCommand(angle::code("zzzz"))},
        {"an image header cut short", cut(good, 40)},
        {"an image missing its last row", cut(good, good.size() - p.rowBytes)},
        {"an image whose size word disagrees", withWord(good, angle::image::kPixelBytesAt, 16)},
        {"an image of 2^32 rows of 2^32 bytes",
         withWord(withWord(cut(good, 48), angle::image::kHeightAt, 0xFFFFFFFF), angle::image::kRowBytesAt,
                  0xFFFFFFFF)},
        {"a filter request cut short",
         cut(angle::buildFilter({200, p.height, p.width, p.rowBytes}, p.rows), 600)},
        {"a filter setting cut short", cut(angle::buildFilterSetting(3), 10)},
        {"an image under another message id", good, angle::code("str ")},
    };
    for (const Case& k : cases) EXPECT_EQ(sendToProgram(k.message, k.id), msgport::kSendOK) << k.what;
    // A connection that hangs up without a message.
    {
        sockaddr_un address{};
        ASSERT_TRUE(localSocketAddress(msgport::portPath(angle::kProgramPortName).string(), address));
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // A whole image whose rows cannot hold its width is measured as having no angle.
    angle::ImageHeader unreadable;
    unreadable.height = 4;
    unreadable.width = 100;
    unreadable.rowBytes = 16;
    unreadable.reference = 41;
    ASSERT_EQ(sendToProgram(angle::buildImage(unreadable, Bytes(64, 0))), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(good), msgport::kSendOK);
    EXPECT_TRUE(system_.quietFor(std::chrono::milliseconds(100)));
    EXPECT_FALSE(program_.ended(std::chrono::milliseconds(0)));

    const auto records = askResults(system_);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].reference, 41u);
    EXPECT_EQ(records[0].degrees, angle::kNoAngle);
    EXPECT_EQ(records[1].reference, 42u);
    EXPECT_NEAR(records[1].degrees, 0.3, 0.05);
}

// Hundreds of damaged messages (header words overwritten with sizes that lie, codes swapped,
// messages cut anywhere): the program survives them all and answers a good request after them.
TEST_F(AngleProgramTest, DamagedMessagesNeverStopIt) {
    PartScene small;
    small.width = 40;
    small.height = 30;
    small.partLong = 30;
    small.partShort = 16;
    small.degrees = 2;
    const Picture p32 = renderPart(small);
    small.depth = 16;
    const Picture p16 = renderPart(small);
    const Bytes originals[] = {
        imageMessage(p32, 1, 3),
        imageMessage(p16, 2, 12),
        angle::buildFilter({angle::kFilterParameter, p32.height, p32.width, p32.rowBytes}, p32.rows),
        angle::buildFilterSetting(5),
        angle::buildCommand(angle::kAngA),
        angle::buildCommand(angle::kAngC),
    };
    const std::uint32_t codes[] = {angle::kAngI, angle::kOpcv, angle::kAngF, angle::kAngA,
                                   angle::kAngR, angle::kAngC, angle::kAngW, angle::kAngT};
    std::mt19937 random(147);
    const auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    for (int round = 0; round < 400; ++round) {
        Bytes m = originals[pick(std::size(originals))];
        const int damages = 1 + int(pick(3));
        for (int d = 0; d < damages; ++d) {
            switch (pick(3)) {
            case 0: {
                if (m.size() < 8) break;
                const std::size_t at = 4 * (1 + pick(std::min<std::size_t>(m.size() / 4, 12) - 1));
                const std::uint32_t values[] = {0,
                                                1,
                                                3,
                                                0xFFFFFFFF,
                                                0x7FFFFFFF,
                                                0x80000000,
                                                std::uint32_t(m.size()),
                                                std::uint32_t(random())};
                if (at + 4 <= m.size()) angle::putWord(m, at, values[pick(std::size(values))]);
                break;
            }
            case 1:
                if (m.size() >= 4) angle::putWord(m, 0, codes[pick(std::size(codes))]);
                break;
            default:
                m.resize(pick(m.size() + 1));
                break;
            }
        }
        ASSERT_EQ(sendToProgram(m), msgport::kSendOK) << "round " << round;
    }
    ASSERT_EQ(sendToProgram(angle::buildCommand(angle::kAngC)), msgport::kSendOK);
    PartScene scene;
    scene.degrees = 1.2;
    ASSERT_EQ(sendToProgram(imageMessage(renderPart(scene), 777)), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(angle::buildCommand(angle::kAngR)), msgport::kSendOK);
    // Earlier damaged requests may have been answered too; the last answer is the one asked for.
    bool answered = false;
    while (!answered) {
        const auto reply = system_.take();
        ASSERT_TRUE(reply) << "the program stopped answering";
        const auto records = angle::readResultReply(*reply);
        if (!records || records->size() != 1 || records->front().reference != 777) continue;
        EXPECT_NEAR(records->front().degrees, 1.2, 0.05);
        answered = true;
    }
    EXPECT_FALSE(program_.ended(std::chrono::milliseconds(0)));
}

// A second program leaves the port of a live one alone and ends; a port left behind by a program
// that was killed is taken over by the next; a program asked to end closes its port.
TEST_F(AngleProgramTest, APortIsHeldByOneLiveProgramOnly) {
    char path[] = Q7N_MEASUREMENTQ7N_PROGRAM;
    char* argv[] = {path, nullptr};
    pid_t second = -1;
    ASSERT_EQ(::posix_spawn(&second, path, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
        ended = ::waitpid(second, &status, WNOHANG) == second;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended) << "a second program kept running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_TRUE(askResults(system_).empty()) << "the first no longer answers";

    const fs::path port = msgport::portPath(angle::kProgramPortName);
    program_.signal(SIGKILL);
    ASSERT_TRUE(program_.ended(std::chrono::seconds(20)));
    ASSERT_TRUE(fs::exists(port)) << "a killed program leaves its port file";
    ProgramProcess next;
    PartScene scene;
    scene.degrees = 0.3;
    ASSERT_EQ(sendToProgram(imageMessage(renderPart(scene), 8)), msgport::kSendOK);
    const auto records = askResults(system_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].degrees, 0.3, 0.05);

    next.signal(SIGTERM);
    ASSERT_TRUE(next.ended(std::chrono::seconds(20)));
    EXPECT_TRUE(WIFEXITED(next.status()) && WEXITSTATUS(next.status()) == 0);
    EXPECT_FALSE(fs::exists(port));
}

// "angE" ends the program, which takes its port with it.
TEST_F(AngleProgramTest, QuitEndsTheProgramAndItsPort) {
    ASSERT_EQ(sendToProgram(angle::buildCommand(angle::kAngE)), msgport::kSendOK);
    ASSERT_TRUE(program_.ended(std::chrono::seconds(20)));
    EXPECT_TRUE(WIFEXITED(program_.status()));
    EXPECT_EQ(WEXITSTATUS(program_.status()), 0);
    EXPECT_FALSE(fs::exists(msgport::portPath(angle::kProgramPortName)));
    EXPECT_EQ(sendToProgram(angle::buildCommand(angle::kAngR)), msgport::kNoSuchPort);
}

// An answer with results that could not reach the system's port (none there) is given again at the
// next request, and only once it has been delivered are the results forgotten.
TEST(AngleProgramDeliveryTest, ResultsThatCouldNotBeDeliveredAreGivenAgain) {
    test::TempRoot root;
    const fs::path errors = root.path() / "measurementq7n.err";
    ProgramProcess program(errors);
    PartScene scene;
    scene.degrees = 1.2;
    ASSERT_EQ(sendToProgram(imageMessage(renderPart(scene), 11)), msgport::kSendOK);
    ASSERT_EQ(sendToProgram(angle::buildCommand(angle::kAngR)), msgport::kSendOK);
    const auto failed = [&] {
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("the system's port took no answer") != std::string::npos;
    };
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!failed() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(failed()) << "the answer went somewhere";

    SystemPortStandIn system;
    const auto records = askResults(system);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reference, 11u);
    EXPECT_NEAR(records[0].degrees, 1.2, 0.05);
    EXPECT_TRUE(askResults(system).empty());
}

// The system's own link and the program together: the link finds the program running, the system's
// port takes the program's replies, a world is filtered in place and its angle asked for, and
// quitting through the link ends the program.
TEST(AngleProgramLinkTest, TheLinkFiltersAWorldAndGetsItsAngleFromTheProgram) {
    test::TempRoot root;
    hooks::Hooks<review::MessageHubHooks>::Scoped hubScope;
    hooks::Hooks<measure::AngleLinkHooks>::Scoped linkScope;
    hooks::Hooks<inspection::ResultHooks>::Scoped resultScope;
    hooks::Hooks<inspection::RunResultHooks>::Scoped runScope;
    hooks::Hooks<model::PackHooks>::Scoped packScope;
    measure::registerMeasureChecks();
    // The link's state and the system's port are the process's: put back however the test ends.
    struct Restore {
        GWorldPtr world = nullptr;
        ~Restore() {
            measure::setMeasurementq7nState(0);
            review::closeMessagePort();
            if (world) MyDisposeGWorld(world);
        }
    } restore;
    review::initMessagePort(angle::kSystemPortName);
    ASSERT_TRUE(review::messagePortOpen());
    // Listed alone in a process table of the test's own: the link finds this one running.
    ProgramProcess program({}, root.path() / "proc");
    measure::setMeasurementq7nState(0);
    Launch_measurementq7n();
    ASSERT_EQ(measure::measurementq7nState(), 1);

    PartScene scene;
    scene.degrees = -0.55;
    const Picture part = renderPart(scene);
    const Rect bounds{0, 0, short(part.height), short(part.width)};
    ASSERT_EQ(MyNewGWorld(&restore.world, 32, &bounds), noErr);
    GWorldPtr world = restore.world;
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    for (std::uint32_t y = 0; y < part.height; ++y)
        std::memcpy(base + std::size_t(y) * rowBytes, part.rows.data() + std::size_t(y) * part.rowBytes,
                    std::size_t(part.width) * 4);

    EXPECT_EQ(Send_FilyerTempCustom(angle::kFilterBitsMask & 2), 0);
    EXPECT_NEAR(Send_Angle_Measure_Image(world), -0.55, 0.05);
    // The world now holds what the program measured: opaque grey.
    for (std::uint32_t y = 0; y < part.height; y += 17)
        for (std::uint32_t x = 0; x < part.width; x += 13) {
            const std::uint8_t* px = base + std::size_t(y) * rowBytes + 4 * x;
            EXPECT_EQ(px[0], 255);
            EXPECT_EQ(px[1], px[2]);
            EXPECT_EQ(px[2], px[3]);
        }
    // A flat world has no angle.
    for (std::uint32_t y = 0; y < part.height; ++y)
        std::memset(base + std::size_t(y) * rowBytes, 0x40, 4 * part.width);
    EXPECT_EQ(Send_Angle_Measure_Image(world), angle::kNoAngle);
    // The results of no submission: an empty answer, and the wait ends on it.
    const auto start = Clock::now();
    EXPECT_EQ(Send_Angle_Measure_Result(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));

    EXPECT_EQ(Send_Angle_Measure_WindowOrder(-1), 0);
    EXPECT_TRUE(program.ended(std::chrono::seconds(20)));
}

} // namespace angle_program_test
} // namespace
} // namespace q7n
