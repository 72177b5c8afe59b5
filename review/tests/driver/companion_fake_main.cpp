// A companion application for tests: it runs under the name it is started as (a copy of this
// program named "iQ7N_process", "Raru45Zaded", ...), opens that companion's port and answers the
// requests that arrive by the steps of its script, "<runtime folder>/<name>.script", one step per
// request in order (the last step repeats):
//   reply [hex]            answers with those bytes (none: an empty reply)
//   echo                   answers with the request's data
//   silent                 never answers (the connection stays open)
//   send <port> <cmd> <t>  first sends a Message_Data <cmd> with the text t and its zero to the
//                          port and waits for that port's answer, then answers empty
//   sendn <port> <cmd> <n> the same with a text of n letters "ABC...Z" repeated
//   sendraw <port> <hex>   the same with those bytes as the whole message
// Lines "start: <step>" run once as soon as the port is open, before any request. Every request
// is written to "<runtime folder>/<name>.log" as a line of hex (the message id first) before it
// is answered. The port name is given as the first argument, or taken from the registry by name;
// the other arguments are written to "<runtime folder>/<name>.args", one a line.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/port_names.h"

namespace {

using namespace q7n;
using Bytes = std::vector<std::uint8_t>;

std::string portOf(const std::string& name) {
    static const std::map<std::string, const char*> ports = {
        {"iQ7N_process", msgport::kBarcodeProcessPort},
        {"Raru45Zaded", msgport::kPackingPort},
        {"ZadaVevav", msgport::kImageReceiverPort},
        {"VuDodiZ", msgport::kSideCameraReviewPort},
    };
    const auto it = ports.find(name);
    return it == ports.end() ? name : it->second;
}

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

UInt32 fourCC(const std::string& code) {
    UInt32 v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | UInt8(i < code.size() ? code[i] : ' ');
    return v;
}

void sendText(const std::string& port, const std::string& command, const std::string& text) {
    Bytes message(8 + text.size() + 1, 0);
    const UInt32 c = fourCC(command);
    const UInt32 length = UInt32(text.size() + 1);
    std::memcpy(message.data(), &c, 4);
    std::memcpy(message.data() + 4, &length, 4);
    std::memcpy(message.data() + 8, text.data(), text.size());
    const SInt16 status = SendMessageWait(port.c_str(), 0x64617461u, message.data(), message.size(), nullptr);
    if (status != 0) std::fprintf(stderr, "companion fake: send to %s: %d\n", port.c_str(), int(status));
}

// Runs one step; the reply, or nothing when the request stays unanswered.
bool runStep(const std::string& step, const Bytes& request, Bytes& reply) {
    std::istringstream in(step);
    std::string verb;
    in >> verb;
    reply.clear();
    if (verb == "silent") return false;
    if (verb == "echo") {
        reply.assign(request.begin() + std::min<std::size_t>(4, request.size()), request.end());
    } else if (verb == "reply") {
        std::string hex;
        in >> hex;
        reply = fromHex(hex);
    } else if (verb == "sendraw") {
        std::string port, hex;
        in >> port >> hex;
        const Bytes message = fromHex(hex);
        const SInt16 status =
            SendMessageWait(port.c_str(), 0x64617461u, message.data(), message.size(), nullptr);
        if (status != 0) std::fprintf(stderr, "companion fake: send to %s: %d\n", port.c_str(), int(status));
    } else if (verb == "send" || verb == "sendn") {
        std::string port, command, text;
        in >> port >> command;
        std::getline(in >> std::ws, text);
        if (verb == "sendn") {
            const std::size_t n = std::stoul(text);
            text.clear();
            for (std::size_t i = 0; i < n; ++i) text.push_back(char('A' + i % 26));
        }
        sendText(port, command, text);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    // A first argument that is not an option names the port; the arguments are kept for the test.
    const bool portGiven = argc > 1 && argv[1][0] != '-';
    const std::string port = portGiven ? argv[1] : portOf(name);
    const std::filesystem::path folder = msgport::portPath(port).parent_path();
    {
        std::ofstream arguments(folder / (name + ".args"));
        for (int i = portGiven ? 2 : 1; i < argc; ++i) arguments << argv[i] << '\n';
    }
    std::vector<std::string> steps, startSteps;
    {
        std::ifstream script(folder / (name + ".script"));
        for (std::string line; std::getline(script, line);) {
            if (line.rfind("start: ", 0) == 0)
                startSteps.push_back(line.substr(7));
            else if (!line.empty())
                steps.push_back(line);
        }
    }
    if (steps.empty()) steps.push_back("reply");
    std::ofstream log(folder / (name + ".log"), std::ios::app);

    LocalPortRefusal refusal{};
    const int listener = openLocalPort(msgport::portPath(port).string(), 16, 0, refusal);
    if (listener < 0) {
        std::fprintf(stderr, "companion fake: cannot open %s\n", port.c_str());
        return 1;
    }
    for (const std::string& step : startSteps) {
        Bytes ignored;
        runStep(step, {}, ignored);
    }
    std::vector<int> unanswered;
    std::size_t next = 0;
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) continue;
        const ssize_t size = ::recv(c, nullptr, 0, MSG_PEEK | MSG_TRUNC);
        Bytes request(size > 0 ? std::size_t(size) : 0);
        const ssize_t n = ::recv(c, request.data(), request.size(), 0);
        if (n <= 0) {
            // A look whether the port is held (no request): nothing to answer.
            ::close(c);
            continue;
        }
        request.resize(std::size_t(n));
        std::string hex;
        char two[3];
        for (std::uint8_t b : request) std::snprintf(two, sizeof two, "%02x", b), hex += two;
        log << hex << std::endl;
        const std::string& step = steps[std::min(next, steps.size() - 1)];
        ++next;
        Bytes reply;
        if (runStep(step, request, reply)) {
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        } else {
            unanswered.push_back(c);
        }
    }
}
