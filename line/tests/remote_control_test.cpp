/*
 * Checks the remote-control entry points without any connection: which parts of a partner's
 * preference record replace the machine's own, and what the calls answer when there is no partner.
 */
#include <gtest/gtest.h>

#include <vector>

#include "line/remote_control.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"

namespace {

using namespace q7n;
using namespace q7n::line;

TEST(RemoteControlEntryPoints, APartnersPreferenceRecordGivesItsWordsAndOneBitOnly) {
    test::ClearedPreferenceRecord record;
    prefs::write<UInt32>(kPrefPartnerBitWord, 0x0F);
    prefs::write<SInt32>(kPrefResolution, 200); // a word the packet does not carry
    std::vector<std::uint8_t> theirs(kPrefersSize, 0);
    // Three times its own offset gives each word a different value, so a word copied to the wrong
    // place shows.
    for (std::size_t o : kPrefPartnerWords) prefs::put<SInt32>(theirs, o, SInt32(o * 3));
    prefs::put<UInt32>(theirs, kPrefPartnerBitWord, 0xFFFFFFF0u);
    prefs::put<SInt32>(theirs, kPrefResolution, 400);
    const SInt32 changes = prefs::updateFlag();

    // A record too short for the words at fixed offsets is refused whole.
    RemoteControl_ReceiveParaPreference(std::span<const std::uint8_t>(theirs.data(), 2000));
    for (std::size_t o : kPrefPartnerWords) EXPECT_EQ(prefs::read<SInt32>(o), 0) << o;
    EXPECT_EQ(prefs::updateFlag(), changes);

    RemoteControl_ReceiveParaPreference(theirs);
    for (std::size_t o : kPrefPartnerWords) EXPECT_EQ(prefs::read<SInt32>(o), SInt32(o * 3)) << o;
    // Only bit 5 is taken from the partner: the stored 0x0F keeps its low bits although theirs are
    // 0, and of 0xFFFFFFF0 only 0x20 is added.
    EXPECT_EQ(prefs::read<UInt32>(kPrefPartnerBitWord), 0x2Fu);
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), 200);
    // The whole record counts as one change, not one per word.
    EXPECT_EQ(prefs::updateFlag(), changes + 1);
}

TEST(RemoteControlEntryPoints, AMachineWithoutAPartnerSendsNothingAndWaitsForNothing) {
    // Starts at 5 so that the 0 below shows the call writes the id even when it sends nothing.
    UInt64 id = 5;
    EXPECT_EQ(RemoteControl_SendPacket(3, 'G', 0, nullptr, 0, &id), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(IsHandleRemoteControl());
    EXPECT_FALSE(IsRemoteControl_ClientConnected());
    EXPECT_EQ(RemoteControl_ConnectedClientNum(), 0);
    EXPECT_EQ(RemoteControl_WaitInspection(3, 0), 0);
    EXPECT_EQ(remotePartnerInspectionState(), 0);
    // Nothing to register from missing or damaged data.
    const std::uint8_t junk[] = {'b', 'p', 'l', 'i', 's', 't'};
    EXPECT_EQ(RemoteControl_RegisterLotInfomation({}), 0);
    EXPECT_EQ(RemoteControl_RegisterLotInfomation(junk), 0);
    RemoteControl_SetMaintenanceMode(true);
    EXPECT_TRUE(RemoteControl_IsMaintenanceMode());
    // The mode outlives this test, so it is put back.
    RemoteControl_SetMaintenanceMode(false);
}

} // namespace
