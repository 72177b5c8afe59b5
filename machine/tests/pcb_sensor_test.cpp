// The board-presence sensor's states: the event letters, the start key, the messages and the
// customer's mode that switches the whole sensor off.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/tests/board_safety_fixture.h"
#include "model/settings/user_levels.h"

namespace q7n::test {
namespace {

// One step of the sensor: the state before, the letter that arrives, what DetectPCB returns and
// the state after. A result of 0 goes with an unchanged state in every row of the table; 0, 2 and
// 4 are the states a letter can move.
struct LetterCase {
    SInt32 state;
    char letter;
    short result;
    SInt32 after;
};

// Every state with every letter the line carries ('C' stands for any other letter).
const LetterCase kLetters[] = {
    {0, 'A', 3, 3}, {0, 'B', 0, 0}, {0, 'G', 0, 0}, {0, 'C', 0, 0}, //
    {1, 'A', 0, 1}, {1, 'B', 0, 1}, {1, 'G', 0, 1}, {1, 'C', 0, 1}, //
    {2, 'A', 0, 2}, {2, 'B', 1, 0}, {2, 'G', 0, 2}, {2, 'C', 0, 2}, //
    {3, 'A', 0, 3}, {3, 'B', 0, 3}, {3, 'G', 0, 3}, {3, 'C', 0, 3}, //
    {4, 'A', 0, 4}, {4, 'B', 1, 5}, {4, 'G', 1, 6}, {4, 'C', 0, 4}, //
    {5, 'A', 0, 5}, {5, 'B', 0, 5}, {5, 'G', 0, 5}, {5, 'C', 0, 5}, //
    {6, 'A', 0, 6}, {6, 'B', 0, 6}, {6, 'G', 0, 6}, {6, 'C', 0, 6},
};

// The state is set anew for each row, because the row before may have moved it. The sensor flag
// must be 1, or the letters would have no effect.
TEST_F(BoardSafetyTest, DetectPCBMovesTheStateByLetter) {
    gMMCBHasPCBCheckSensor = 1;
    for (const LetterCase& c : kLetters) {
        gPCBCheckSensorOn = c.state;
        EXPECT_EQ(DetectPCB(c.letter), c.result) << c.state << " " << c.letter;
        EXPECT_EQ(gPCBCheckSensorOn, c.after) << c.state << " " << c.letter;
    }
}

// The sensor logic runs when a sensor is fitted, unless the flag is set, the customer code is 6
// and the user level is 0, all at once.
TEST_F(BoardSafetyTest, SensorLogicOffWithoutSensorOrInTheCustomersInvalidMode) {
    struct Mode {
        const char* name;
        SInt32 hasSensor;
        bool invalidFlag;
        UInt8 customer;
        long userLevel;
        bool active;
    };
    // The last three modes each differ from InvalidMode in one value, and that alone makes the
    // sensor active again. This shows that all three conditions are needed to switch it off.
    for (const Mode& m :
         {Mode{"NoSensor", 0, false, 0, 2, false}, Mode{"Sensor", 1, false, 0, 2, true},
          Mode{"InvalidMode", 1, true, 6, 0, false}, Mode{"OtherCustomer", 1, true, 5, 0, true},
          Mode{"OperatorLevel", 1, true, 6, 1, true}, Mode{"FlagOff", 1, false, 6, 0, true}}) {
        gMMCBHasPCBCheckSensor = m.hasSensor;
        gInvalid_BRELL_Mode = m.invalidFlag;
        prefs::write<UInt8>(kPrefCustomerCode, m.customer);
        setUserLevel(m.userLevel);
        for (const LetterCase& c : kLetters) {
            gPCBCheckSensorOn = c.state;
            EXPECT_EQ(DetectPCB(c.letter), m.active ? c.result : 0) << m.name;
            // When inactive, a letter must leave the state as it was, not just return 0.
            EXPECT_EQ(gPCBCheckSensorOn, m.active ? c.after : c.state) << m.name;
        }
        gPCBCheckSensorOn = 0;
        // Finishing an inspection arms the sensor, from state 0 to 1, but only while the logic is
        // active.
        InspectionFinish();
        EXPECT_EQ(gPCBCheckSensorOn, m.active ? 1 : 0) << m.name;
        // State 5 would refuse the next board, so a true answer here can come only from the logic
        // being off.
        gPCBCheckSensorOn = 5;
        EXPECT_EQ(PCBCheckAvailable(false), !m.active) << m.name;
        // This answer does not depend on a sensor being fitted, whereas the customer check below
        // needs the sensor but ignores flag and level.
        EXPECT_EQ(PCBSensor_IsInvalidBrellMode(), m.invalidFlag && m.customer == 6 && m.userLevel == 0)
            << m.name;
        EXPECT_EQ(PCBSensor_IsCustom_Brell(), m.hasSensor && m.customer == 6) << m.name;
    }
    EXPECT_TRUE(up.alerts.empty());
}

TEST_F(BoardSafetyTest, PCBCheckAvailableRefusesWhileABoardMustGo) {
    gMMCBHasPCBCheckSensor = 1;
    for (SInt32 state = 0; state <= 6; ++state) {
        for (bool show : {false, true}) {
            // Forgets the alerts of the previous round, so the count belongs to this call alone.
            up = {};
            gPCBCheckSensorOn = state;
            // States 0 and 1 let work go on, 2 to 6 refuse it. The argument decides only whether a
            // refusal is also shown.
            EXPECT_EQ(PCBCheckAvailable(show), state < 2) << state;
            const bool shown = show && state >= 2;
            // Stops the test on a wrong count, since alerts[0] is read next.
            ASSERT_EQ(up.alerts.size(), shown ? 1u : 0u) << state << " " << show;
            if (shown) {
                EXPECT_NE(up.alerts[0].find(kRemovePCBText), std::string::npos);
            }
            // Asking must not move the state, with or without the message.
            EXPECT_EQ(gPCBCheckSensorOn, state);
        }
    }
}

// The path of one board: the message takes state 3 to 4, where the start key is awaited. 'G' takes
// 4 to 6, and the next query reports the key and returns the state to 0, so a press is consumed
// once.
TEST_F(BoardSafetyTest, StartMessageAndStartKey) {
    gMMCBHasPCBCheckSensor = 1;
    gPCBCheckSensorOn = 3;
    PCBSensor_ShowPCBInspectionStartMessage();
    EXPECT_EQ(gPCBCheckSensorOn, 4);
    EXPECT_TRUE(PCBSensor_IsWaitingInspection());
    ASSERT_EQ(up.alerts.size(), 1u);
    EXPECT_NE(up.alerts[0].find(kPCBSetText), std::string::npos);
    EXPECT_FALSE(PCBSensor_PushedStartButton());
    EXPECT_EQ(DetectPCB('G'), 1);
    EXPECT_TRUE(PCBSensor_PushedStartButton());
    EXPECT_EQ(gPCBCheckSensorOn, 0);

    up = {};
    // State 5 is reached when 'B' arrives while waiting in 4. The call then gives the other
    // message and resets to 0.
    gPCBCheckSensorOn = 5;
    PCBSensor_ShowPCBInspectionStartMessage();
    EXPECT_EQ(gPCBCheckSensorOn, 0);
    ASSERT_EQ(up.alerts.size(), 1u);
    EXPECT_NE(up.alerts[0].find(kPCBNotInspectedText), std::string::npos);

    up = {};
    // In these states the call does nothing. The alerts are not cleared between them, so the
    // single check after the loop covers all five.
    for (SInt32 state : {0, 1, 2, 4, 6}) {
        gPCBCheckSensorOn = state;
        PCBSensor_ShowPCBInspectionStartMessage();
        EXPECT_EQ(gPCBCheckSensorOn, state);
    }
    EXPECT_TRUE(up.alerts.empty());
}

// The input is asked for in state 1 alone: input 1 gives state 0, input 0 gives state 2. In the
// other states tried no command goes out.
TEST_F(BoardSafetyTest, ArmedSensorIsReadAfterThePutMove) {
    gMMCBHasPCBCheckSensor = 1;
    struct Case {
        SInt32 state;
        int input;
        SInt32 after;
        bool asked;
    };
    for (const Case& c :
         {Case{1, 1, 0, true}, Case{1, 0, 2, true}, Case{0, 0, 0, false}, Case{4, 0, 4, false}}) {
        // Drops the commands recorded so far, so that the comparison below sees those of this
        // SetPCBSensor call.
        sim.clearRecord();
        sim.setInput(kInputBoardSensor, c.input);
        gPCBCheckSensorOn = c.state;
        SetPCBSensor();
        EXPECT_EQ(gPCBCheckSensorOn, c.after) << c.state << " " << c.input;
        EXPECT_EQ(commands(), c.asked ? std::vector<std::string>{"I12"} : std::vector<std::string>{});
    }
    // The last case left state 4; this call moves it to 2, in which the next board is refused.
    PCBSensor_ChangeToRemovePCBState();
    EXPECT_EQ(gPCBCheckSensorOn, 2);
    EXPECT_FALSE(PCBCheckAvailable(false));
}

} // namespace
} // namespace q7n::test
