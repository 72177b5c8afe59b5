// A serial barcode reader on a pseudo-terminal: the system opens the slave path as the second
// port. The reader answers the commands it knows ("LON\r" sends the next scripted code, "TEST1\r"
// and "QUIT\r" switch its beam on and off) and sends bursts of bytes when a test asks.
//
// Only the reader's thread reads and writes the master descriptor.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace q7n::sim {

class SimBarcodeReader {
public:
    SimBarcodeReader();
    ~SimBarcodeReader();
    SimBarcodeReader(const SimBarcodeReader&) = delete;
    SimBarcodeReader& operator=(const SimBarcodeReader&) = delete;

    const std::string& slavePath() const;
    // Sends bytes as one burst: the reader's thread writes as much as the line takes at once.
    void send(const std::string& bytes);
    // The text (CR added) sent in answer to the next "LON\r"; several queue in order.
    void queueCode(const std::string& code);
    // The commands received, each with its CR.
    std::vector<std::string> commands() const;
    bool beamOn() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace q7n::sim
