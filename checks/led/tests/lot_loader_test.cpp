// The lot control's word to the in-line loader goes through the one loader-frame sender: on the
// simulated board with its loader, a waiting time that ran out sends one lot-end word, at least
// 28 ms after the frame before it.
#include <algorithm>
#include <string>

#include "checks/led/lot_control.h"
#include "machine/controller_events.h"
#include "machine/tests/loader_fixture.h"

namespace q7n::test {
namespace {

class LotLoaderTest : public LoaderTest {
protected:
    void TearDown() override {
        led::TRXLWController::discard();
        LoaderTest::TearDown();
    }
};

TEST_F(LotLoaderTest, WaitingTimeExpirySendsOneLotEndWordAfterTheGap) {
    start();
    gVelkoraInlineType = 1;
    prefs::write<UInt8>(led::kPrefCustomisation, 3);
    prefs::write<UInt32>(led::kPrefCustomerOptions, led::kCustomerLotControl);
    auto& lot = led::TRXLWController::defaultObject();
    lot.lotStart();
    lot.statePref().setValue("trxlw_autoLotEnd", plist::Value(true));
    lot.statePref().setValue("nextInspectionTime", plist::Value(led::absoluteTimeNow() - 1));

    ASSERT_TRUE(machine::sendLoaderFrame("\x02"
                                         "LS1=100\r\n"));
    const std::uint64_t gateBefore = ch2microsec;
    EXPECT_TRUE(TRXLW_inspectionStartTimeout());
    // The gate moves with each write: the lot-end word was written at least 28 ms after the one
    // before it.
    EXPECT_GE(ch2microsec - gateBefore, kLoaderFrameGapMicros);
    EXPECT_FALSE(TRXLW_inspectionStartTimeout());

    auto lotEnds = [this] {
        auto w = loader->words();
        return std::count(w.begin(), w.end(), std::string("E1"));
    };
    ASSERT_TRUE(pump([&] { return lotEnds() >= 1; })) << "the loader never saw the word";
    EXPECT_EQ(lotEnds(), 1);
    const auto w = loader->words();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[w.size() - 2], "LS1=100");
    EXPECT_EQ(w.back(), "E1");
    EXPECT_EQ(alerts, std::vector<std::string>{"Inspection was not started at uniformity time"});
}

} // namespace
} // namespace q7n::test
