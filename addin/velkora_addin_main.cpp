// The code-reading and OCR add-in: a program of its own that the system starts from its resource
// folder. It listens on its message port (review/velkora_addin.h) and answers one request per
// connection, as the system's OCR and code-reading clients send them: a 'data' message whose
// Message_Data carries 'ocr_', the length of the whole request and an archived dictionary with
// `messageId`:
//   1     {isHalconExist: YES}: codes can be decoded here
//   101   the characters of `image` (Tesseract)
//   102   the installed languages as fonts
//   103   `image` with each channel stretched to the full range (TIFF, R, G, B, A)
//   111   {decode_text} of the code in `image` of the type `attribute`.`decode`
//   9999  quits after its (empty) answer
// Every answer is 'ocr_', its length and the reply. It ends with the process that started it, so
// that no add-in outlives its system, and it leaves a port that another live add-in holds alone.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "addin/addin_readers.h"
#include "platform/base/command_line.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "platform/system/typed_stream.h"
#include "review/velkora_addin.h"

namespace {

using namespace q7n;

constexpr std::uint32_t kDataId = 0x64617461;     // 'data'
constexpr std::uint32_t kOcrCommand = 0x6F63725F; // 'ocr_'
constexpr int kRequestPatienceMs = 5000;
constexpr const char* kParentVariable = "Q7N_ADDIN_PARENT";
constexpr std::size_t kMaxRequestBytes = std::size_t(64) << 20;

std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& reply) {
    std::vector<std::uint8_t> out(8 + reply.size());
    const std::uint32_t command = kOcrCommand, length = std::uint32_t(reply.size() + 8);
    std::memcpy(out.data(), &command, 4);
    std::memcpy(out.data() + 4, &length, 4);
    if (!reply.empty()) std::memcpy(out.data() + 8, reply.data(), reply.size());
    return out;
}

std::shared_ptr<NSBitmapImageRep> pictureOf(const plist::Value* image) {
    if (image == nullptr || !image->isImage()) return nullptr;
    std::string error;
    return cocoa::decodeTiff(image->image()->tiff, &error);
}

class Addin {
public:
    // The reply to one request; quit set for the request to quit.
    std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& packet, bool& quit) {
        if (packet.size() < 4 + 8) return {};
        std::uint32_t id = 0, command = 0, length = 0;
        std::memcpy(&id, packet.data(), 4);
        std::memcpy(&command, packet.data() + 4, 4);
        std::memcpy(&length, packet.data() + 8, 4);
        const std::size_t message = packet.size() - 4;
        if (id != kDataId || command != kOcrCommand || length != message) return {};
        const auto request = typedstream::unarchive(std::span<const std::uint8_t>(packet).subspan(4 + 8));
        if (!request || !request->isDict()) return framed({});
        const plist::Value* code = request->find("messageId");
        const auto number = code ? code->number() : std::nullopt;
        if (!number) return framed({});
        const plist::Value* attribute = request->find("attribute");
        switch (int(*number)) {
        case 1:
            return framed(typedstream::archive(plist::Dict{{"isHalconExist", plist::Value(true)}}));
        case 101: {
            auto picture = pictureOf(request->find("image"));
            if (!picture) return framed({});
            return framed(typedstream::archive(plist::Value(reader().read(*picture))));
        }
        case 102:
            return framed(typedstream::archive(plist::Value(reader().fonts())));
        case 103: {
            auto picture = pictureOf(request->find("image"));
            auto stretched = picture ? addin::stretchedPicture(*picture) : nullptr;
            auto tiff = stretched ? cocoa::encodeTiff(*stretched) : std::nullopt;
            return framed(tiff ? *tiff : std::vector<std::uint8_t>{});
        }
        case 111: {
            auto picture = pictureOf(request->find("image"));
            const plist::Value* type = attribute ? attribute->find("decode") : nullptr;
            const auto kind = type ? type->number() : std::nullopt;
            const std::string text =
                picture && kind ? addin::decodeCode(*picture, int(*kind)) : std::string();
            return framed(typedstream::archive(plist::Dict{{"decode_text", plist::Value(text)}}));
        }
        case 9999:
            quit = true;
            return framed({});
        default:
            return framed({});
        }
    }

    // The OCR language data loads beside the port: a code or availability request is answered at
    // once, and only a request for characters waits for the languages.
    void loadLanguages() {
        loading_ = std::async(std::launch::async, [] { return std::make_unique<addin::CharacterReader>(); });
    }

private:
    addin::CharacterReader& reader() {
        if (!reader_)
            reader_ = loading_.valid() ? loading_.get() : std::make_unique<addin::CharacterReader>();
        return *reader_;
    }

    std::future<std::unique_ptr<addin::CharacterReader>> loading_;
    std::unique_ptr<addin::CharacterReader> reader_;
};

} // namespace

int main(int argc, char** argv) {
    if (const auto status = cli::endWithoutArguments(
            argc, argv, "VelkoraAddin",
            "usage: VelkoraAddin [--help]\n"
            "\n"
            "The code-reading and OCR add-in. The system starts it from its resource folder and sends\n"
            "it pictures over its message port; it takes no arguments and ends with the process that\n"
            "started it."))
        return *status;
    // The process that started it, as first seen (kept across the fresh start below).
    const char* seen = std::getenv(kParentVariable);
    const std::string parent = seen ? seen : std::to_string(::getppid());
    // The OCR engine's OpenMP threads spin while they wait: on a machine busy with other work a
    // small picture then takes longer than the client waits for its reply. One thread reads it in
    // time. The OpenMP runtime reads its settings as it loads, so the setting takes a fresh start.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::setenv(kParentVariable, parent.c_str(), 1);
        ::execv("/proc/self/exe", argv);
    }
    ::unsetenv(kParentVariable);
    // Ends with the process that started it, also when that one ended before it could be told.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (std::to_string(::getppid()) != parent) return 0;
    std::signal(SIGPIPE, SIG_IGN);
    const std::string path = msgport::portPath(review::kVelkoraAddinPortName).string();
    // The port opens first, so that the system finds the add-in as soon as it has started it.
    Addin addin;
    LocalPortRefusal refusal{};
    const int listener = openLocalPort(path, 16, 0, refusal);
    if (listener < 0) {
        if (refusal == LocalPortRefusal::PathTooLong)
            std::fprintf(stderr, "VelkoraAddin: port path too long: %s\n", path.c_str());
        else if (refusal == LocalPortRefusal::InUse)
            std::fprintf(stderr, "VelkoraAddin: %s is in use\n", path.c_str());
        else
            std::fprintf(stderr, "VelkoraAddin: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    addin.loadLanguages();
    bool quit = false;
    while (!quit) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            break;
        }
        std::vector<std::uint8_t> packet;
        if (localSocketReceivePacket(fd, kRequestPatienceMs, kMaxRequestBytes, packet)) {
            const std::vector<std::uint8_t> reply = addin.answer(packet, quit);
            localSocketFitPacket(fd, reply.size());
            [[maybe_unused]] const ssize_t sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}
