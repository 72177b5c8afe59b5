// The machine simulator driven as the system drives it: over the slave path of its pty, raw.
#include "sim/sim.h"

#include "pty_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace q7n::sim {
namespace {

using namespace std::chrono_literals;
using test::PtyClient;
using SteadyClock = std::chrono::steady_clock;

BoardProfile profileNamed(std::string_view name) {
    const BoardProfile* p = findBoardProfile(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? *p : BoardProfile{};
}

// The fields of a parameter line (split at single spaces); field 0 is the echoed command.
std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t space = line.find(' ', start);
        out.emplace_back(line.substr(start, space - start));
        if (space == std::string_view::npos) return out;
        start = space + 1;
    }
}

// ---- the prompt and the command table

struct CommandCase {
    const char* sent;
    const char* answer; // up to and including the prompt
};

TEST(MachineSim, AnswersEachCommandWithItsLinesAndThePrompt) {
    const CommandCase cases[] = {
        {"VER\r\n", "MMCB-T3-V1.05\r\n>"},
        {"EVER\r\n", "WG322\r\n>"},
        {"O24\r", ">"},                              // output commands end in CR alone
        {"PWM,,120,7,2\r", ">"},                     // any other command is acknowledged
        {">VER\r\n", "MMCB-T3-V1.05\r\n>"},          // a prompt the sender left before its command
        {"/@39=26\r\n", "/@39=26 0\r\n>"},           // one parameter read back
        {"/@19=0\r\n", "/@19=0 08H\r\n>"},           // parameter 0 in hexadecimal
        {"/@59=\r\n", ">"},                          // no fifth axis: only acknowledged
        {"VER\r\n\r", "MMCB-T3-V1.05\r\n>"},         // the extra CR of an FTDI adapter gets no answer
        {"\x02LC\r\nVER\r\n", "MMCB-T3-V1.05\r\n>"}, // a loader frame gets no answer
    };
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    ASSERT_GE(client.fd(), 0);
    for (const CommandCase& c : cases) EXPECT_EQ(client.command(c.sent), c.answer) << c.sent;
    // A command that arrives in pieces is answered once, when its CR comes.
    client.write("VE");
    ASSERT_TRUE(sim.waitSent(5s));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(client.command("R\r\n"), "MMCB-T3-V1.05\r\n>");
    // Nothing stray followed any answer (the empty line and the frame above included).
    EXPECT_EQ(client.command("O1\r"), ">");
}

struct ProfileCase {
    const char* profile;
    const char* mark;   // what the identification looks for in the upper-cased VER answer
    bool everKnown;     // answers EVER with a line
    const char* word20; // configuration word of the fourth axis; nullptr: no parameter commands
};

TEST(MachineSim, IdentifiesAsEachBoardProfile) {
    const ProfileCase cases[] = {
        {"SDX", "MODELQ7N", false, nullptr},
        {"SDX-INLINE", "Q7NINLINE-2/1", false, nullptr},
        {"MMCB", "MMCB-4", false, "0"},
        {"MMCB-198", "MMCB-T3-V", true, "256"}, // 0x0100: MMCB-198 board
        {"198-RGB", "MMCB-T3-V", true, "768"},  // 0x0300: with RGB side lighting
        {"mmcb-t3-v1.05", "mmcb-t3-v1.05", true, "0"},
        {"MMCB-T3_T1", "MMCB-T3_T1-V0.20", true, "0"},
        {"MMCB-T3_T2", "MMCB-T3_T2-V0.40", true, "0"},
        {"MMCB-T5", "MMCB-T5-", true, "0"},
        {"MMCB-INLINE", "MMCB-T3-V", true, "2083"}, // 0x0823: loader, barcode reader, up-down camera
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.profile);
        MachineSimulator sim(profileNamed(c.profile));
        PtyClient client(sim.slavePath());
        std::string ver = client.command("VER\r\n");
        ASSERT_TRUE(ver.ends_with("\r\n>")) << ver;
        EXPECT_NE(ver.find(c.mark), std::string::npos) << ver;
        EXPECT_EQ(client.command("EVER\r\n") != ">", c.everKnown);
        std::string list = client.command("/@49=\r\n");
        if (!c.word20) {
            EXPECT_EQ(list, ">");
            continue;
        }
        ASSERT_TRUE(list.starts_with("/@49= ")) << list;
        std::vector<std::string> f = fields(list.substr(0, list.size() - 3));
        ASSERT_GE(f.size(), 25u);
        EXPECT_EQ(f[20], c.word20);
        EXPECT_EQ(f[21], "0");
    }
}

TEST(MachineSim, ConfigurationWordsOfTheFourthAxis) {
    struct Case {
        const char* profile;
        int parameter;
        const char* value;
    } cases[] = {
        {"MMCB-THT", 20, "17"},      // word 21 = 0x11: THT machine on the low-cost board
        {"MMCB-INLINE", 19, "2083"}, // word 20 = 0x0823
        {"MMCB-INLINE", 23, "0"},    // word 24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        MachineSimulator sim(profileNamed(c.profile));
        PtyClient client(sim.slavePath());
        std::string list = client.command("/@49=\r\n");
        ASSERT_TRUE(list.ends_with("\r\n>")) << list;
        EXPECT_EQ(fields(list.substr(0, list.size() - 3))[std::size_t(c.parameter + 1)], c.value);
    }
    BoardProfile p = mmcbProfile("W24", "MMCB-T3-V1.05", 0, 0, 0x12);
    MachineSimulator sim(p);
    PtyClient client(sim.slavePath());
    EXPECT_EQ(client.command("/@49=23\r\n"), "/@49=23 18\r\n>");
}

TEST(MachineSim, SilentBoardAnswersNothing) {
    MachineSimulator sim(profileNamed("SILENT"));
    PtyClient client(sim.slavePath());
    ASSERT_TRUE(client.write("VER\r\n"));
    ASSERT_TRUE(sim.waitForLines(1, 5s));
    ASSERT_TRUE(client.write("EVER\r\n/@19=\r\n"));
    ASSERT_TRUE(sim.waitForLines(3, 5s));
    ASSERT_TRUE(sim.waitSent(5s));
    EXPECT_EQ(client.readCount(1, 100ms), "");
    EXPECT_EQ(sim.received()[0].text, "VER");
}

TEST(MachineSim, MacroLinesAreAnsweredWithThePromptUnlessLeftUnanswered) {
    MachineSimulator sim(profileNamed("MMCB-T5"));
    sim.leaveUnanswered("D= K10,D90");
    PtyClient client(sim.slavePath());
    EXPECT_EQ(client.command("/@mcd10=20\r\n"), ">");
    EXPECT_EQ(client.command("I 5  JP 1\r\n"), ">");
    ASSERT_TRUE(client.write("D= K10,D90\r\n"));
    ASSERT_TRUE(sim.waitForLines(3, 5s));
    ASSERT_TRUE(sim.waitSent(5s));
    EXPECT_EQ(client.readCount(1, 100ms), "") << "no prompt for the silent line";
    EXPECT_EQ(client.command("D= K1,D10\r\n"), ">");
    EXPECT_EQ(sim.received()[2].text, "D= K10,D90");
}

TEST(MachineSim, InputsStatusOutputsAndDoors) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    const CommandCase before[] = {
        {"I6\r\n", "I6=0\r\n>"}, {"/@08=5\r\n", "/@08=5 (0)\r\n>"}, {"/@18=4\r\n", "/@18=4 (0)\r\n>"},
        {"mc11\r\n", ">"},       {"I6\r\n", "I6=1\r\n>"},           // the door is open
        {"O4\r\n", ">"},         {"/@18=4\r\n", "/@18=4 (1)\r\n>"}, // the ready output is on
        {"O-4\r\n", ">"},        {"/@18=4\r\n", "/@18=4 (0)\r\n>"}, {"mc10\r\n", ">"},
        {"I6\r\n", "I6=0\r\n>"}, {"I12\r\n", "I12=1\r\n>"}, // set below
    };
    sim.setInput(12, 1);
    for (const CommandCase& c : before) EXPECT_EQ(client.command(c.sent), c.answer) << c.sent;
    sim.setStatus("/@08=6", true);
    EXPECT_EQ(client.command("/@08=6\r\n"), "/@08=6 (1)\r\n>");
    EXPECT_EQ(client.command("/@08=5\r\n"), "/@08=5 (0)\r\n>");
    EXPECT_EQ(client.command("O24\r"), ">");
    EXPECT_TRUE(sim.output(24));
    EXPECT_FALSE(sim.output(4));
    EXPECT_FALSE(sim.doorOpen());
}

TEST(MachineSimFaults, ScriptedErrorsAnswerInPlaceOfTheReply) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    sim.failCommand("A", kBoardErrorStepOut, 2);         // a move steps out on axis 2, once
    sim.failCommand("ORG", kBoardErrorEmergency, -1, 2); // the origin return twice
    sim.failCommand("mc11", kBoardErrorSafety, -1, -1, false);
    sim.failCommand("EX", kBoardErrorFirstUnit + 3);
    const CommandCase cases[] = {
        {"A 100,200\r\n", "\x14!5 2\r\n>"}, {"A 100,200\r\n", ">"}, {"ORG\r\n", "\x14!16\r\n>"},
        {"ORG\r\n", "\x14!16\r\n>"},        {"ORG\r\n", ">"},       {"EXZ 10\r\n", "\x14!103\r\n>"},
        {"VER\r\n", "MMCB-T3-V1.05\r\n>"},
    };
    for (const CommandCase& c : cases) EXPECT_EQ(client.command(c.sent), c.answer) << c.sent;
    // Without its prompt the report is all that comes, every time.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(client.write("mc11\r\n"));
        EXPECT_EQ(client.readUntil("\r\n"), "\x14!17\r\n");
    }
    EXPECT_FALSE(sim.doorOpen()) << "a failed door command leaves the door";
}

TEST(MachineSimFaults, ParameterListCutOffHalfway) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    std::string whole = client.command("/@19=\r\n");
    ASSERT_TRUE(whole.ends_with("\r\n>"));
    whole.resize(whole.size() - 3);
    sim.cutParameterLists(1);
    EXPECT_EQ(client.command("/@19=\r\n"), whole.substr(0, whole.size() / 2) + "\r\n>");
    EXPECT_EQ(client.command("/@19=\r\n"), whole + "\r\n>") << "only the next list was cut";
    sim.cutParameterLists(1, false);
    ASSERT_TRUE(client.write("/@19=\r\n"));
    EXPECT_EQ(client.readUntil(">", 300ms), whole.substr(0, whole.size() / 2));
}

TEST(MachineSim, SdxListsCompleteMacros) {
    MachineSimulator sim(profileNamed("SDX"));
    PtyClient client(sim.slavePath());
    // The listing command ends in a prompt of its own, which the board takes as part of the next line.
    std::string listing = client.command("MR32\r\n>");
    ASSERT_TRUE(listing.ends_with("\r\n>"));
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = listing.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 20u);
    EXPECT_EQ(client.command("VER\r\n"), "MODELQ7N SDX VER3.10\r\n>");
}

TEST(MachineSim, ParameterWritesAreReadBack) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    EXPECT_EQ(client.command("/@19=0 5BH\r\n"), ">");
    EXPECT_EQ(client.command("/@29=4 123456\r\n"), ">");
    EXPECT_EQ(client.command("/@19=99\r\n"), ">");
    EXPECT_EQ(client.command("/@19=0\r\n"), "/@19=0 5BH\r\n>");
    std::string x = client.command("/@19=\r\n");
    EXPECT_EQ(fields(x.substr(0, x.size() - 3))[1], "5BH");
    std::string y = client.command("/@29=\r\n");
    EXPECT_EQ(fields(y.substr(0, y.size() - 3))[5], "123456");
    EXPECT_EQ(sim.parameter(2, 4), "123456");
    sim.setParameter(4, 20, "17");
    std::string w = client.command("/@49=\r\n");
    EXPECT_EQ(fields(w.substr(0, w.size() - 3))[21], "17");
}

TEST(MachineSim, NewestCommandEntryWinsAndMayCallTheSimulator) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    sim.addCommand("B0", [](std::string_view line) { return Answer{{"moved " + std::string(line)}, true}; });
    sim.addCommand(
        "VER",
        [](std::string_view) {
            return Answer{{"MMCB-T9"}, true};
        },
        true);
    // A handler that raises an event as its answer, as a board reports an error instead of a prompt.
    sim.addCommand("B09", [&sim](std::string_view) {
        sim.sendError(5, 2);
        return Answer{{}, false};
    });
    // A loader word answered by a frame of the loader, without a prompt.
    sim.addCommand("\x02LI=", [&sim](std::string_view) {
        sim.sendLoaderFrame("0F");
        return Answer{{}, false};
    });
    PtyClient client(sim.slavePath());
    EXPECT_EQ(client.command("B01\r\n"), "moved B01\r\n>");
    client.write("\x02LI=\r\n");
    EXPECT_EQ(client.readUntil("\r"), "\x02"
                                      "0F\r");
    EXPECT_EQ(client.command("VER\r\n"), "MMCB-T9\r\n>");
    EXPECT_EQ(client.command("VERZ\r\n"), ">"); // exact entries match the whole line only
    client.write("B09\r\n");
    EXPECT_EQ(client.readUntil("\r\n"), "\x14!5 2\r\n");
}

TEST(MachineSim, LeavesTheLineRawForAClientThatSetsNothing) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath(), false);
    // No CR turned into LF, no echo of the command, no line held back for a line end.
    EXPECT_EQ(client.command("VER\r"), "MMCB-T3-V1.05\r\n>");
    sim.sendOpenLoaderFrame("IN");
    EXPECT_EQ(client.readCount(3), "\x02IN");
}

// ---- unsolicited lines

TEST(MachineSim, SendsEventErrorAndLoaderLinesAsTheBoardDoes) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    struct Case {
        std::function<void()> send;
        std::string bytes;
    } cases[] = {
        {[&] { sim.sendEvent('C'); }, "\x14"
                                      "C\r\n"},
        {[&] { sim.sendEvent('C', 2); }, "\x14"
                                         "2C\r\n"},
        {[&] { sim.sendEvent('G', 1); }, "\x14"
                                         "1G\r\n"},
        {[&] { sim.sendError(3); }, "\x14!3\r\n"},
        {[&] { sim.sendError(5, 2); }, "\x14!5 2\r\n"},
        {[&] { sim.sendLoaderFrame("IN"); }, "\x02IN\r"},
        {[&] { sim.sendLoaderFrame("#A123"); }, "\x02#A123\r"},
        {[&] { sim.sendOpenLoaderFrame("OU"); }, "\x02OU"},
        {[&] { sim.sendPrompt(); }, ">"},
    };
    for (const Case& c : cases) {
        c.send();
        EXPECT_EQ(client.readCount(c.bytes.size()), c.bytes);
    }
}

TEST(MachineSim, ScriptStepsComeInOrderAndNotBeforeTheirTime) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    const auto start = SteadyClock::now();
    sim.play({{0us, "a"}, {60ms, "c"}});
    sim.play({{30ms, "b"}, {60ms, "d"}}); // due at 30 and 90 ms: interleaves with the first script
    EXPECT_EQ(client.readCount(3), "abc");
    EXPECT_GE(SteadyClock::now() - start, 60ms);
    EXPECT_EQ(client.readCount(1), "d");
    EXPECT_GE(SteadyClock::now() - start, 90ms);
}

// ---- the record

TEST(MachineSim, RecordsEveryLineWithItsTime) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    const std::int64_t before = monotonicMicros();
    client.command("VER\r\n");
    client.write("\x02LC\r\n");
    client.command("O24\r");
    client.write("\r");
    ASSERT_TRUE(sim.waitForLines(4, 5s));
    const std::int64_t after = monotonicMicros();
    std::vector<ReceivedLine> got = sim.received();
    ASSERT_EQ(got.size(), 4u);
    const ReceivedLine want[] = {{"VER", 0, false}, {"\x02LC", 0, true}, {"O24", 0, false}, {"", 0, false}};
    std::int64_t last = before;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_EQ(got[i].loaderFrame, want[i].loaderFrame) << i;
        EXPECT_GE(got[i].micros, last) << i;
        EXPECT_LE(got[i].micros, after) << i;
        last = got[i].micros;
    }
    sim.clearRecord();
    EXPECT_TRUE(sim.received().empty());
}

TEST(MachineSim, MeasuresTheGapsBetweenLoaderFrames) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    EXPECT_FALSE(sim.smallestFrameGap());
    EXPECT_FALSE(sim.medianFrameGap());
    client.write("\x02LC\r\n");
    ASSERT_TRUE(sim.waitForLines(1, 5s));
    EXPECT_FALSE(sim.smallestFrameGap()); // one frame is no gap

    // The simulator has read the first frame before the wait starts, so the gap is at least 40 ms
    // however late its thread runs.
    std::this_thread::sleep_for(40ms);
    client.command("VER\r\n"); // controller lines between frames do not count
    client.write("\x02L1\r\n");
    ASSERT_TRUE(sim.waitForLines(3, 5s));
    ASSERT_TRUE(sim.smallestFrameGap());
    EXPECT_GE(*sim.smallestFrameGap(), 40'000);

    // Two frames in one write arrive together: far below the loader's 28 ms.
    client.write("\x02LG\r\n\x02LD\r\n");
    ASSERT_TRUE(sim.waitForLines(5, 5s));
    EXPECT_LT(*sim.smallestFrameGap(), 28'000);
    // Five more frames in one write: most gaps are now almost none, and so is their median,
    // however long the gaps between the writes were.
    client.write("\x02LE\r\n\x02LF\r\n\x02LH\r\n\x02LJ\r\n\x02LK\r\n");
    ASSERT_TRUE(sim.waitForLines(10, 5s));
    ASSERT_TRUE(sim.medianFrameGap());
    EXPECT_LT(*sim.medianFrameGap(), 28'000);

    sim.clearRecord();
    EXPECT_FALSE(sim.smallestFrameGap());
    EXPECT_FALSE(sim.medianFrameGap());
}

// ---- faults

struct NoiseCase {
    const char* name;
    LineNoise::Where where;
    bool ownLine;
};

TEST(MachineSimFaults, NoiseDamagesOnlyWhereAsked) {
    const NoiseCase cases[] = {
        {"between", LineNoise::Where::Between, false},
        {"between, own line", LineNoise::Where::Between, true},
        {"inside", LineNoise::Where::Inside, false},
    };
    const std::string ver = "MMCB-T3-V1.05";
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        MachineSimulator sim(profileNamed("MMCB-198"));
        PtyClient client(sim.slavePath());
        LineNoise noise;
        noise.where = c.where;
        noise.ownLine = c.ownLine;
        noise.minBytes = 3;
        noise.maxBytes = 6;
        noise.seed = 7;
        sim.setNoise(noise);
        for (int round = 0; round < 5; ++round) {
            std::string got = client.command("VER\r\n");
            ASSERT_TRUE(got.ends_with("\r\n>")) << got;
            std::string burst;
            if (c.where == LineNoise::Where::Between) {
                ASSERT_TRUE(got.ends_with(ver + "\r\n>")) << got;
                burst = got.substr(0, got.size() - ver.size() - 3);
                if (c.ownLine) {
                    ASSERT_TRUE(burst.ends_with("\r\n")) << got;
                    burst.resize(burst.size() - 2);
                }
            } else {
                // The line is the answer with one burst put in somewhere.
                std::string line = got.substr(0, got.size() - 3);
                ASSERT_GT(line.size(), ver.size());
                std::size_t head = 0;
                while (head < ver.size() && line[head] == ver[head]) ++head;
                std::size_t tail = 0;
                while (tail < ver.size() && line[line.size() - 1 - tail] == ver[ver.size() - 1 - tail])
                    ++tail;
                ASSERT_GE(head + tail, ver.size()) << line;
                const std::size_t at = ver.size() - std::min(tail, ver.size());
                burst = line.substr(at, line.size() - ver.size());
                EXPECT_EQ(line, ver.substr(0, at) + burst + ver.substr(at));
            }
            EXPECT_GE(burst.size(), 3u);
            EXPECT_LE(burst.size(), 6u);
            EXPECT_EQ(burst.find_first_of(std::string("\r\n\x02\x14>!", 6)), std::string::npos);
        }
        // Commands answered by the prompt alone have no line to damage; noise switched off is gone.
        sim.setNoise(std::nullopt);
        EXPECT_EQ(client.command("VER\r\n"), ver + "\r\n>");
    }
}

struct ByteFaultCase {
    const char* name;
    ByteFaults faults;
    std::string answer; // what "VER" brings, up to its line end and prompt as far as they came
    std::size_t damaged;
};

TEST(MachineSimFaults, ByteFaultsHitOnlyWhatIsAskedAndStopAtTheirCount) {
    const std::string ver = "MMCB-T3-V1.05";
    const ByteFaultCase cases[] = {
        {"prompt lost", {ByteFaults::Kind::Drop, 1.0, 1, 0, ">", 1}, ver + "\r\n", 1},
        {"prompt flipped to '?'", {ByteFaults::Kind::Flip, 1.0, 1, 0x01, ">", 1}, ver + "\r\n?", 1},
        {"first bytes lost", {ByteFaults::Kind::Drop, 1.0, 3, 0, "", 1}, ver.substr(3) + "\r\n>", 3},
        {"line end flipped", {ByteFaults::Kind::Flip, 1.0, 1, 0x02, "\r", 1}, ver + "\x0f\n>", 1},
    };
    for (const ByteFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        MachineSimulator sim(profileNamed("MMCB-198"));
        PtyClient client(sim.slavePath());
        sim.setByteFaults(c.faults);
        client.write("VER\r\n");
        EXPECT_EQ(client.readUntil(c.answer, 2s), c.answer);
        EXPECT_EQ(sim.byteFaultsDone(), c.damaged);
        // The count is spent: the next answer comes whole.
        EXPECT_EQ(client.command("VER\r\n"), ver + "\r\n>");
    }

    // A flip without a mask changes one bit of each byte it hits, drawn from the seed.
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    sim.setByteFaults(ByteFaults{ByteFaults::Kind::Flip, 1.0, 4, 0, "", 9});
    client.write("VER\r\n");
    const std::string got = client.readCount(ver.size() + 3, 2s);
    ASSERT_EQ(got.size(), ver.size() + 3);
    EXPECT_EQ(got.substr(4), ver.substr(4) + "\r\n>");
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned diff = static_cast<unsigned char>(got[i] ^ ver[i]);
        EXPECT_TRUE(diff != 0 && (diff & (diff - 1)) == 0) << i;
    }
    sim.setByteFaults(std::nullopt);
    EXPECT_EQ(sim.byteFaultsDone(), 0u);
    EXPECT_EQ(client.command("VER\r\n"), ver + "\r\n>");
}

TEST(MachineSimFaults, WithheldPromptNeverComesAndTheNextCommandIsAnswered) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    sim.withholdPrompts(1);
    // The answer keeps its line; the only prompt that follows belongs to the next command.
    client.write("VER\r\n");
    EXPECT_EQ(client.readUntil("\r\n"), "MMCB-T3-V1.05\r\n");
    EXPECT_EQ(client.command("O24\r"), ">");
    // A prompt still on its way would be read here in place of the answer.
    EXPECT_EQ(client.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");

    sim.withholdPrompts(-1);
    client.write("O1\r");
    client.write("VER\r\n");
    EXPECT_EQ(client.readUntil("\r\n"), "MMCB-T3-V1.05\r\n");
    sim.withholdPrompts(0);
    EXPECT_EQ(client.command("O2\r"), ">");
    EXPECT_EQ(client.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");
}

TEST(MachineSimFaults, LatePromptComesAfterItsDelayAndBehindLaterEvents) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    sim.delayPrompts(150ms, 1);
    const auto sent = SteadyClock::now();
    client.write("O24\r");
    ASSERT_TRUE(sim.waitForLines(1, 5s));
    sim.sendEvent('A'); // raised while the prompt is still due
    EXPECT_EQ(client.readUntil(">"), "\x14"
                                     "A\r\n>");
    EXPECT_GE(SteadyClock::now() - sent, 150ms);
    // Only one prompt was late.
    EXPECT_EQ(client.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");
}

TEST(MachineSimFaults, HangUpIsEndOfFileAndFailedWritesOnTheSlave) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    EXPECT_EQ(client.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");
    sim.sendEvent('C');
    ASSERT_TRUE(sim.waitSent(5s));
    sim.hangUp();
    EXPECT_TRUE(sim.hungUp());
    EXPECT_TRUE(client.seesHangUp());
    char c;
    EXPECT_EQ(::read(client.fd(), &c, 1), 0);
    errno = 0;
    EXPECT_EQ(::write(client.fd(), "VER\r\n", 5), -1);
    EXPECT_EQ(errno, EIO);
    // Calls after the hang-up do nothing and do not block.
    sim.sendEvent('C');
    EXPECT_TRUE(sim.waitSent(5s));
    sim.hangUp();
    sim.stop();
}

TEST(MachineSimFaults, HangUpComesAfterWhatWasSentBeforeIt) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    PtyClient client(sim.slavePath());
    sim.play({{50ms, "late"}});
    sim.send("now");
    sim.hangUp(); // due now: the script's step is dropped, "now" was written first
    EXPECT_TRUE(sim.hungUp());
    EXPECT_TRUE(client.seesHangUp());
}

TEST(MachineSimFaults, StopWhileAClientWaitsForItsPrompt) {
    auto sim = std::make_unique<MachineSimulator>(profileNamed("MMCB-198"));
    PtyClient client(sim->slavePath());
    sim->delayPrompts(60s, -1);
    client.write("B01\r\n");
    ASSERT_TRUE(sim->waitForLines(1, 5s));
    const auto start = SteadyClock::now();
    sim->stop(); // does not wait for the prompt that is due in a minute
    EXPECT_LT(SteadyClock::now() - start, 5s);
    EXPECT_TRUE(client.seesHangUp());
    EXPECT_EQ(client.readUntil(">", 100ms), "");
    sim->stop(); // stopping twice, and destroying after a stop, are safe
    sim.reset();
}

TEST(MachineSimFaults, StopWithoutAClientAndWithQueuedOutput) {
    MachineSimulator sim(profileNamed("SDX"));
    sim.play({{10s, "never"}});
    const auto start = SteadyClock::now();
    sim.stop();
    EXPECT_LT(SteadyClock::now() - start, 5s);
    EXPECT_TRUE(sim.hungUp());
}

TEST(MachineSimFaults, ClientMayCloseAndReopenThePort) {
    MachineSimulator sim(profileNamed("MMCB-198"));
    {
        PtyClient first(sim.slavePath());
        EXPECT_EQ(first.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");
    }
    PtyClient second(sim.slavePath());
    EXPECT_EQ(second.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");
    EXPECT_FALSE(sim.hungUp());
}

} // namespace
} // namespace q7n::sim
