// The terminal limits kept in the user defaults, and the counts of the LED result bits.
//
// The record is stored as its sixteen floats in the host's byte order, as the settings of this
// machine always were; the earlier form lacks the near-side liquid pair (indices 8 and 9).
#include "checks/led/led_terminal.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/objects/obj_lists.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/alerts.h"

int32_t _LimitChangedCount = 0;

namespace q7n::led::terminal_detail {

constexpr std::size_t kRecordSize = sizeof(LedTerminal);
constexpr std::size_t kFloatSize = sizeof(float);
// The earlier form: indices 0 to 7, then 10 to 15; indices 8 and 9 keep their defaults.
constexpr std::size_t kOldHead = 8;
constexpr std::size_t kOldTail = 6;
static_assert((kOldHead + kOldTail) * kFloatSize == q7n::led::kLedTerminalOldSize);

static void storeRecord(const LedTerminal& terminal) {
    q7n::plist::Data data;
    data.bytes.resize(kRecordSize);
    std::memcpy(data.bytes.data(), &terminal, kRecordSize);
    q7n::UserDefaults::standard().set(q7n::led::kLedTerminalCheckParamKey,
                                      q7n::plist::Value(std::move(data)));
}

} // namespace q7n::led::terminal_detail

Boolean Load_LedTerminalCheckParam(LedTerminal* terminal) {
    namespace td = q7n::led::terminal_detail;
    _LimitChangedCount = 0;
    auto stored = q7n::UserDefaults::standard().object(q7n::led::kLedTerminalCheckParamKey);
    if (!stored || !terminal) return stored.has_value();
    // A value of another kind than data has no length that fits either form.
    const q7n::plist::Data* data = stored->data();
    const std::size_t size = data ? data->bytes.size() : 0;
    if (size == td::kRecordSize) {
        std::memcpy(terminal, data->bytes.data(), td::kRecordSize);
    } else if (size == q7n::led::kLedTerminalOldSize) {
        float old[td::kOldHead + td::kOldTail];
        std::memcpy(old, data->bytes.data(), sizeof old);
        auto limits = std::bit_cast<std::array<float, 16>>(ledTerminal_standard);
        std::copy_n(old, td::kOldHead, limits.begin());
        std::copy_n(old + td::kOldHead, td::kOldTail, limits.begin() + 10);
        *terminal = std::bit_cast<LedTerminal>(limits);
        td::storeRecord(*terminal);
    } else {
        *terminal = ledTerminal_standard;
        _Q7N_NSRunAlertPanel(q7n::led::kLedTerminalReplacedAlert, "", "OK", nullptr, nullptr);
    }
    return true;
}

void save_LedTerminalCheckParam() {
    if (_LimitChangedCount == 0) return;
    q7n::led::terminal_detail::storeRecord(ledTerminal);
    _LimitChangedCount = 0;
}

namespace q7n::led {

std::array<int, 9> countLedResultBits() {
    std::array<int, 9> counts{};
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).kind != kKindLEDPackage || ((**o).flags & kObjFlagNG) == 0) continue;
        const UInt16 bits = q7n::obj::get<UInt16>(o, kObjLedResultBits);
        for (std::size_t i = 0; i < kLedResultNames.size(); ++i)
            if (bits & kLedResultNames[i].bit) ++counts[i];
    }
    return counts;
}

} // namespace q7n::led

void testNGBits() {
    const auto counts = q7n::led::countLedResultBits();
    std::printf("NG_Bits>>>\n");
    for (int n : counts) std::printf("%d  ", n);
    std::printf("<<<<NG_Bits\n");
    std::fflush(stdout);
}
