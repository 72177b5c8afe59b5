// The client machine's end of a remote-controlled pair: one TCP connection to the partner (the
// server machine), on which packets of line/remote_control_packets.h go out through a queue and
// come in through the shared codec.
//
// The partner is the host and port configured with setService (there is no service browsing on
// this system). Everything runs on the main run loop: the socket is a file-descriptor source of
// platform/system/run_loop.h, so its events are taken inside every wait and modal loop, and the
// receiver is called from a run-loop timer, never inside the socket's callback. A packet that asks
// for it is acknowledged (type 6, sub-type its id) before the receiver sees it. A stream error or
// end drops what was half received (logged), delivers the link-lost control packet
// {65535, 1} and leaves isConnected at the error value, which a waiting start-up answers with
// 0x80000000.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "line/remote_control_packets.h"
#include "platform/system/run_loop.h"

namespace q7n::line {

// isConnected: bit 0 the input side opened, bit 1 the output side (3 connected); after an error or
// the end of the stream the error value.
inline constexpr std::uint64_t kRemoteStreamsOpen = 3;
inline constexpr std::uint64_t kRemoteStreamError = 0xFFFFFFFF80000000ull;
// Answers of the start-up wait.
inline constexpr std::uint32_t kRemoteWaitConnected = 3;
inline constexpr std::uint32_t kRemoteWaitMaintenance = 0x40000000;
inline constexpr std::uint32_t kRemoteWaitStreamError = 0x80000000;
inline constexpr double kRemoteWaitSeconds = 30;
inline constexpr std::size_t kRemoteReadBytes = 16384;

class RemoteControlClient {
public:
    using Receiver = std::function<void(const RemoteControlPacket& packet)>;

    static RemoteControlClient& sharedController();
    static bool exists();
    // Releases the client and forgets it.
    static void release();

    // The partner to connect to.
    void setService(std::string host, std::uint16_t port);
    // Connects to the partner: false when a connection is current already or it cannot start.
    bool openService();
    bool hasCurrentService() const { return fd_ >= 0; }
    // Queues a packet (its id through packetID): false without a connection or when it cannot be built.
    bool sendPacket(std::uint64_t type, std::uint64_t subType, std::uint64_t flags,
                    std::span<const std::uint8_t> data, std::uint64_t* packetID = nullptr);
    void setOutBuffer(std::vector<std::uint8_t> bytes);
    void processOutgoingBytes();
    // Acknowledges and schedules the delivery of every queued packet that is no acknowledgement.
    void recvPacketToReceiver();
    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    std::uint64_t isConnected() const { return isConnected_; }

    // Waits for the connection at start-up, firing the run loop in 0.1 s slices: 3 connected,
    // 0x80000000 a stream error, 0 on Escape, past the wait or without a client.
    static std::uint32_t waitServerConnected(double seconds = kRemoteWaitSeconds);

    ~RemoteControlClient();

private:
    RemoteControlClient() = default;
    void streamEvent(unsigned ready);
    void streamEnded(const char* why);
    void closeStream();

    std::string host_ = "127.0.0.1";
    std::uint16_t port_ = 0;
    int fd_ = -1;
    bool connecting_ = false;
    runloop::FdSourceId source_ = 0;
    std::uint64_t isConnected_ = 0;
    std::uint64_t packetID_ = 0;
    Receiver receiver_;
    std::mutex queueLock_; // the send queue
    std::deque<std::vector<std::uint8_t>> sendData_;
    std::recursive_mutex writeLock_; // held while the output buffer is written
    std::vector<std::uint8_t> obuffer_;
    std::size_t obufferSent_ = 0;
    std::vector<runloop::TimerId> deliveries_;
};

} // namespace q7n::line
