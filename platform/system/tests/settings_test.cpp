/*
 * Checks how settings are kept on disk, from the property list bytes up to the two stores that the
 * program reads its settings from. Lists are built in memory, as XML text or byte by byte, and
 * pushed through the parser, the atomic file writer, myPreference and UserDefaults. Results are
 * then read back through a second path, such as the raw file, another store object or a child
 * process, so a value held just in memory can't pass for a saved one. The store tests depend on
 * their TempRoot, under which the Library paths of the stores lie. Several tests load two stores
 * before either one writes, because merging on write is what they are about.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/atomic_file.h"
#include "platform/system/preference_list.h"
#include "platform/system/property_list.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace q7n;
using plist::Array;
using plist::Dict;
using plist::Value;

namespace {

// A list holding every kind of value, as the panels store them.
Dict sampleEntries() {
    // 300000000000 does not fit in 32 bits, and -1.5e-7 needs an exponent in XML text. The data
    // bytes include 0 and 255, so a reader that treats data as text or as signed numbers would
    // show up.
    Dict radient{{"param", Value(Array{Value(1), Value(-2), Value(300000000000LL)})},
                 {"kernels", Value(Array{Value(0.25), Value(-1.5e-7)})},
                 {"kernelArray8", Value(plist::Data{{0, 1, 2, 255}})}};
    // The text values hold Japanese characters and <&>, which XML has to escape. A value kind that
    // is added to the format belongs here too, since the round trip, the child process and
    // plistutil tests all draw on this list.
    return Dict{
        {kPrefRadientParamKey, Value(radient)},
        {kCameraParamKey, Value(Dict{{kCameraTypeKey, Value("KP-FD32F カメラ")}})},
        {kXMLBarcodePathKey, Value("/Volumes/line <&> share")},
        {"LUT panel",
         Value(Dict{{"on", Value(true)}, {"off", Value(false)}, {"when", Value(plist::Date{5e8})}})},
    };
}

int filesIn(const fs::path& folder) {
    int n = 0;
    // The iterator does not descend, so a subfolder counts as one entry, and files inside it are
    // not counted.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(PropertyList, EveryKindRoundTripsInBothForms) {
    const Value v(sampleEntries());
    // The parser is not told which form it gets. It has to recognise XML or binary from the bytes
    // alone.
    for (auto f : {plist::Format::XML, plist::Format::Binary}) {
        auto bytes = plist::serialize(v, f);
        auto back = plist::parse(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
    }
}

TEST(PropertyList, BadBytesGiveNoValue) {
    const std::string bad[] = {
        "",
        "garbage",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
        "bplist00\x01\x02",
    };
    // The pointer and length are passed on without a terminator. The empty string therefore gives
    // a length of 0, and the last sample is 10 bytes, less than the 32 that a binary trailer
    // takes.
    for (const auto& b : bad) {
        EXPECT_FALSE(plist::parse({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()})) << b;
    }
    // These 300 nested arrays are balanced and well formed, so it is the depth that gets them
    // refused. The parser's nesting limit must stay below 300 for this to hold.
    std::string deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 300; ++i) deep += "<array>";
    for (int i = 0; i < 300; ++i) deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(plist::parse({reinterpret_cast<const std::uint8_t*>(deep.data()), deep.size()}));
}

// A binary list of the given objects (each its marker and contents), with one-byte offsets and
// references, the first object at the top.
std::vector<std::uint8_t> binaryList(const std::vector<std::vector<std::uint8_t>>& objects) {
    // The layout is an 8-byte header, the objects, the offset table and a 32-byte trailer. For {
    // "a": 1 } the objects start at 8, 11 and 13, the table is at 15 and the list is 50 bytes
    // long. Offsets and the table position are narrowed to one byte, so header and objects
    // together must stay below 256 bytes.
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint8_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(std::uint8_t(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    const std::size_t table = out.size();
    out.insert(out.end(), offsets.begin(), offsets.end());
    // The trailer's last three numbers are 8 bytes each with the highest byte first, so setting
    // the last byte is enough for small values. The number of the top object, bytes 16 to 23,
    // stays zero and picks the first object.
    std::vector<std::uint8_t> trailer(32, 0);
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = std::uint8_t(objects.size());
    trailer[31] = std::uint8_t(table);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// { key: 1 } with the key object given.
std::vector<std::uint8_t> dictWithKey(std::vector<std::uint8_t> key) {
    // 0xD1 is a dictionary of one pair. Its references say that object 1 is the key and object 2
    // the value, and 0x10 1 is a one-byte integer.
    return binaryList({{0xD1, 1, 2}, std::move(key), {0x10, 1}});
}

// A file that can't be opened gives an empty vector, so a comparison with expected bytes fails
// normally instead of throwing.
std::vector<std::uint8_t> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    // An ofstream does not create folders, so the parent has to exist first. The temporary stream
    // closes at the end of its statement, which puts the bytes in the file before the caller goes
    // on.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(PropertyList, DamagedBinaryListsAreRefusedBeforeLibplistReadsThem) {
    // This is the control case. If the builder made a malformed list, the refusals below would
    // prove nothing, so the test stops here when it does not parse.
    ASSERT_EQ(plist::parse(dictWithKey({0x51, 'a'})), Value(Dict{{"a", Value(1)}}))
        << "the builder's own form";
    // An array that names itself twice at every level spells out 2^24 nodes in 26 objects.
    std::vector<std::vector<std::uint8_t>> doubling;
    // Object i is an array of two references to object i + 1, for i from 0 to 23. The objects take
    // 24 * 3 + 1 = 73 bytes, so the offset table starts at 81 and still fits the builder's
    // one-byte offsets.
    for (std::uint8_t i = 0; i < 24; ++i)
        doubling.push_back({0xA2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
    // 0x09 is the value true, the leaf that ends the chain.
    doubling.push_back({0x09});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The low half of a marker is its count: 0x53 is three ASCII bytes and 0x62 two UTF-16 units.
    // 0x5F means that the count follows as an integer, so 0x5F 0x10 0x7F claims 127 characters
    // where one is present. An array's references count from 0, which is how 0xA1 0 at the top
    // names itself.
    const Case cases[] = {
        {"ASCII key with a zero inside (libplist 2.2 asserts)", dictWithKey({0x53, 'a', 0, 'b'})},
        {"UTF-16 key with a zero unit (libplist 2.2 asserts)", dictWithKey({0x62, 0, 'a', 0, 0})},
        {"key that is no string", dictWithKey({0x10, 7})},
        {"UTF-16 text with a lone surrogate", binaryList({{0xA1, 1}, {0x61, 0xD8, 0x00}})},
        {"reference past the object table", binaryList({{0xD1, 1, 9}, {0x51, 'a'}})},
        {"array that contains itself", binaryList({{0xA1, 0}})},
        {"string longer than the data", binaryList({{0xA1, 1}, {0x5F, 0x10, 0x7F, 'a'}})},
        {"unknown marker", binaryList({{0xA1, 1}, {0x80, 1}})},
        {"tree far larger than its table", binaryList(doubling)},
    };
    for (const auto& c : cases) EXPECT_FALSE(plist::parse(c.bytes)) << c.what;

    // The remaining cases damage the frame and not the objects. The trailer is the last 32 bytes,
    // so size - 32 + 6 is its offset size byte.
    auto bad = dictWithKey({0x51, 'a'});
    bad[bad.size() - 32 + 6] = 0; // offset size 0
    EXPECT_FALSE(plist::parse(bad));
    bad = dictWithKey({0x51, 'a'});
    // The byte just before the trailer is the last entry of the offset table. 0xF0 is 240, far
    // past the end of this 50-byte list.
    bad[bad.size() - 32 - 1] = 0xF0; // last offset past the objects
    EXPECT_FALSE(plist::parse(bad));
}

// Text inside the program is UTF-8: a list whose key or string is not is damaged (in the binary
// form such text could not even be written back).
TEST(PropertyList, TextThatIsNotUtf8IsRefused) {
    // Key and text go into the XML unescaped, so the samples must not contain < or &. Otherwise
    // the markup would be at fault and not the encoding.
    auto xml = [](const std::string& key, const std::string& text) {
        const std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>" + key +
                              "</key><string>" + text + "</string></dict></plist>";
        return plist::parse({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    };
    // Valid sequences of two, three and four bytes must pass, which shows that the refusals below
    // are not a ban on non-ASCII text.
    ASSERT_TRUE(xml("caf\xC3\xA9", "\xE3\x82\xAB\xF0\x9F\x98\x80"));
    // In order: a byte that UTF-8 does not use, a lead byte without its second byte, an overlong
    // form of the slash, the surrogate U+D800, and U+110000, one past the last code point.
    for (const char* bad : {"\xFC", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(xml(std::string("k") + bad, "v")) << "key " << bad;
        EXPECT_FALSE(xml("k", std::string("v") + bad)) << "text " << bad;
    }
}

TEST(PropertyList, AtomicWritesLeaveNoTemporaryFiles) {
    test::TempRoot root;
    const fs::path file = root.path() / "a.plist";
    EXPECT_TRUE(plist::writeFile(file, Value(Dict{{"a", Value(1)}})));
    EXPECT_TRUE(plist::writeFile(file, Value(Dict{{"a", Value(2)}})));
    // Two writes and one entry: the second write replaced the first file, and neither left its
    // temporary file behind.
    EXPECT_EQ(filesIn(root.path()), 1);
    EXPECT_EQ(*plist::readFile(file), Value(Dict{{"a", Value(2)}}));

    // A file can't be renamed over a folder, so this write fails at its last step, when the
    // temporary file already exists. The count of 2, a.plist and dir.plist, shows that the failure
    // cleaned it up.
    fs::create_directories(root.path() / "dir.plist"); // cannot be replaced by a file
    EXPECT_FALSE(plist::writeFile(root.path() / "dir.plist", Value(1)));
    EXPECT_EQ(filesIn(root.path()), 2);
    // writeFile does not create missing folders. That is why the tests below make the list's
    // folder before they store a list directly.
    EXPECT_FALSE(plist::writeFile(root.path() / "no/folder.plist", Value(1)));
}

// The finishing step sees the whole new contents under the temporary name while the old file
// still stands; its refusal leaves the old file and no temporary file.
TEST(AtomicFile, FinishingStepRunsOnTheCompleteFileBeforeTheRename) {
    test::TempRoot root;
    const fs::path file = root.path() / "f";
    const std::vector<std::uint8_t> before{1, 2}, after{3, 4, 5};
    ASSERT_TRUE(writeFileAtomically(file, before));
    // The refusal has to come first. It leaves the old contents in place, which the accepting pass
    // then expects to find; after an accepted write the file would hold the new bytes.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        fs::path seen;
        EXPECT_EQ(writeFileAtomically(file, after,
                                      [&](const fs::path& temp) {
                                          seen = temp;
                                          EXPECT_EQ(readWholeFile(temp), after);
                                          EXPECT_EQ(readWholeFile(file), before);
                                          return accept;
                                      }),
                  accept);
        // The temporary file lies in the target's own folder, because a rename replaces a file in
        // one step only within one file system.
        EXPECT_EQ(seen.parent_path(), root.path());
        // The temporary name is gone either way: renamed to the target after acceptance, removed
        // after refusal.
        EXPECT_FALSE(fs::exists(seen));
        EXPECT_EQ(readWholeFile(file), accept ? after : before);
        EXPECT_EQ(filesIn(root.path()), 1);
    }
}

// A write removes the temporary files that killed writes of the same file left behind; those of a
// running process (perhaps writing this moment), of other files and other names stay.
TEST(AtomicFile, KilledWritesLeftoversGoAtTheNextWrite) {
    test::TempRoot root;
    const std::string dead = std::to_string(0x7FFFFFF0); // above any process id
    const std::string running = std::to_string(::getpid());
    // A leftover is recognised by its full name: the target's name, ".tmp.", a process id, a dot
    // and a number. Names that miss one part, such as a counter of "x", an empty counter or an
    // empty id, are left alone, as is "xf", which merely ends in the target's name.
    struct Case {
        std::string name;
        bool stays;
    } cases[] = {
        {"f.tmp." + dead + ".0", false},   {"f.tmp." + dead + ".17", false},
        {"f.tmp." + running + ".3", true}, {"g.tmp." + dead + ".0", true},
        {"f.tmp." + dead + ".x", true},    {"f.tmp." + dead, true},
        {"f.tmp." + dead + ".", true},     {"f.tmp..1", true},
        {"xf.tmp." + dead + ".0", true},
    };
    // Each stream is a temporary and closes at once, so the leftovers exist in full before the
    // write that sweeps them.
    for (const Case& c : cases) std::ofstream(root.path() / c.name) << "partial";
    ASSERT_TRUE(writeFileAtomically(root.path() / "f", std::vector<std::uint8_t>{1}));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(root.path() / c.name), c.stays) << c.name;
}

// Fixture for myPreference. Googletest builds a new one for each test, so each starts with an
// empty root, and objects local to a test end before the root does.
class PreferenceListTest : public ::testing::Test {
protected:
    // The path is spelled out here and not taken from the class, so a change of the stored
    // location fails a test instead of going unnoticed.
    fs::path listPath() const { return root.path() / "Library/Application Support/velkora_AOI/Q7N.plist"; }
    // Reads the file directly, past any myPreference object. The result is empty when there is no
    // readable list, so tests check it first or dereference it where a write must have happened.
    std::optional<Value> onDisk() const { return plist::readFile(listPath()); }
    test::TempRoot root;
};

TEST_F(PreferenceListTest, NothingIsWrittenUntilAValueIsSet) {
    myPreference pref;
    EXPECT_EQ(pref.path(), listPath());
    EXPECT_FALSE(pref.objectForKey(kCameraParamKey));
    // Looking up a missing key is not a change, so this write has nothing to save and must not
    // create a file.
    pref.writePreference();
    EXPECT_FALSE(fs::exists(listPath()));

    pref.setObject(Value(Dict{{kCameraTypeKey, Value("KP-DF140")}}), kCameraParamKey);
    EXPECT_TRUE(pref.mNeedUpdate);
    pref.writePreference();
    EXPECT_FALSE(pref.mNeedUpdate);
    // The version key was not set by the test. Writing adds it, and the comparison covers the
    // complete list, so an additional key would fail here too.
    EXPECT_EQ(*onDisk(), Value(Dict{{kCameraParamKey, Value(Dict{{kCameraTypeKey, Value("KP-DF140")}})},
                                    {kPrefVersionKey, Value(256)}}));
}

TEST_F(PreferenceListTest, OldFormatIsMovedUnderTheImagePipelineKeyAtOnce) {
    // An old list has "param" and "kernels" at its top level and no version key.
    const Dict old{{"param", Value(Array{Value(1), Value(2)})}, {"kernels", Value(Array{Value(0.5)})}};
    fs::create_directories(listPath().parent_path());
    ASSERT_TRUE(plist::writeFile(listPath(), Value(old)));

    myPreference pref;
    // Reading alone does the move: the old entries go under one key, the version is added and the
    // file is saved. The test makes no write call, and the cleared flag below means that nothing
    // is left to save.
    pref.readPreference();
    EXPECT_FALSE(pref.mNeedUpdate);
    const Value expected(Dict{{kPrefRadientParamKey, Value(old)}, {kPrefVersionKey, Value(256)}});
    EXPECT_EQ(*onDisk(), expected);
    EXPECT_EQ(*pref.objectForKey(kPrefRadientParamKey), Value(old));
}

TEST_F(PreferenceListTest, NeverReadWritesNothingAndRevertDropsChanges) {
    fs::create_directories(listPath().parent_path());
    const Value stored(Dict{{"a", Value(1)}, {kPrefVersionKey, Value(256)}});
    ASSERT_TRUE(plist::writeFile(listPath(), stored));

    myPreference never;
    // The flag is raised by hand on an object that has not read the list. Writing now would
    // replace the stored entries with an empty list, so the flag alone must not be enough.
    never.mNeedUpdate = 1;
    never.writePreference();
    EXPECT_EQ(*onDisk(), stored);

    myPreference pref;
    pref.setObject(Value(2), "a");
    EXPECT_EQ(*pref.objectForKey("a"), Value(2));
    // Reverting brings back the stored value 1 and also forgets the pending change; otherwise the
    // write below would still put 2 on disk.
    pref.revertPreference();
    EXPECT_EQ(*pref.objectForKey("a"), Value(1));
    pref.writePreference();
    EXPECT_EQ(*onDisk(), stored);
}

TEST_F(PreferenceListTest, TwoInstancesKeepEachOthersKeys) {
    myPreference first;
    myPreference second;
    first.readPreference();
    second.readPreference(); // both read the same (empty) list
    // Neither object has the other's key in memory. Each write therefore has to merge its own
    // changed keys into what the file holds at that moment, not save its whole list.
    first.setObject(Value("A"), "panelA");
    second.setObject(Value("B"), "panelB");
    first.writePreference();
    second.writePreference(); // the later write keeps the earlier one's key
    auto d = onDisk();
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->find("panelA"));
    EXPECT_EQ(*d->find("panelA"), Value("A"));
    EXPECT_EQ(*d->find("panelB"), Value("B"));

    // The same key changed by both: the later write holds.
    first.setObject(Value(1), "shared");
    second.setObject(Value(2), "shared");
    // first set its value before second did but writes after it. The result 1 shows that the order
    // of the writes decides, not the order of the changes.
    second.writePreference();
    first.writePreference();
    EXPECT_EQ(*onDisk()->find("shared"), Value(1));
    EXPECT_EQ(*onDisk()->find("panelB"), Value("B"));
}

TEST_F(PreferenceListTest, SharedControllerNeverOutlivesItsInstance) {
    auto a = std::make_unique<myPreference>();
    EXPECT_EQ(myPreference::getSharedController(), a.get());
    {
        // The newest instance becomes the shared one. When it ends the pointer turns null and does
        // not go back to the older instance, although that one is still alive, so callers have to
        // expect null.
        myPreference b;
        EXPECT_EQ(myPreference::getSharedController(), &b);
    }
    EXPECT_EQ(myPreference::getSharedController(), nullptr);
    // Ending an instance that is not the shared one must leave the pointer as it is.
    a.reset();
    EXPECT_EQ(myPreference::getSharedController(), nullptr);
}

TEST_F(PreferenceListTest, UnreadableOrUnwritableListsKeepChangesPending) {
    fs::create_directories(listPath().parent_path());
    // The file exists but does not parse. It must not be taken for an old-format list, which would
    // be converted and saved at once.
    std::ofstream(listPath()) << "not a property list";
    myPreference pref;
    EXPECT_FALSE(pref.objectForKey("a")); // an empty list, not an old-format one
    EXPECT_FALSE(pref.mNeedUpdate);

    fs::remove(listPath());
    // A folder blocks the write even for root, whom a read-only file would not stop.
    fs::create_directories(listPath()); // a folder in the file's place: every write fails
    pref.setObject(Value(1), "a");
    pref.writePreference();
    EXPECT_TRUE(pref.mNeedUpdate); // kept for a later write
    // fs::remove deletes a folder only when it is empty, so the failed write must not have put
    // anything inside. The next write then succeeds without a new setObject.
    fs::remove(listPath());
    pref.writePreference();
    EXPECT_FALSE(pref.mNeedUpdate);
    EXPECT_EQ(*onDisk()->find("a"), Value(1));
}

TEST_F(PreferenceListTest, DamagedListIsKeptAsideAndTheDefaultsRule) {
    // The key is UTF-16 with an 'a' and a zero unit, one of the forms the parser refuses.
    const auto damaged = dictWithKey({0x62, 0, 'a', 0, 0});
    writeBytes(listPath(), damaged);
    myPreference pref;
    // This first lookup reads the list and makes the copy. The damaged file itself stays in place
    // until something is written.
    EXPECT_FALSE(pref.objectForKey(kCameraParamKey));
    EXPECT_EQ(bytesOf(listPath()), damaged);
    EXPECT_EQ(bytesOf(plist::damagedCopyPath(listPath())), damaged);

    pref.setObject(Value(1), "a");
    pref.writePreference();
    // The write replaces the damaged list with a good one. Just the copy holds the old bytes from
    // then on, so it must not be overwritten.
    EXPECT_EQ(*onDisk()->find("a"), Value(1));
    EXPECT_EQ(bytesOf(plist::damagedCopyPath(listPath())), damaged) << "the damaged bytes stay kept";
}

// Run in a child process by FreshProcessReadsTheList: reads the list the parent wrote.
TEST(PreferenceListChild, ReadsTheListOfAnotherProcess) {
    // In a normal run the variable is not set and the test skips itself. It uses no TempRoot,
    // since it must find the list under the parent's root and not under a new, empty one.
    if (!std::getenv("Q7N_PREFERENCE_CHILD"))
        GTEST_SKIP() << "runs only as the child of FreshProcessReadsTheList";
    myPreference pref;
    for (const auto& [key, value] : sampleEntries()) {
        auto got = pref.objectForKey(key);
        ASSERT_TRUE(got) << key;
        EXPECT_EQ(*got, value) << key;
    }
    EXPECT_EQ(*pref.objectForKey(kPrefVersionKey), Value(256));
}

TEST_F(PreferenceListTest, FreshProcessReadsTheList) {
    {
        // The object ends with this block, so the list is saved and closed before the process
        // forks.
        myPreference pref;
        for (const auto& [key, value] : sampleEntries()) pref.setObject(value, key);
        pref.writePreference();
        ASSERT_FALSE(pref.mNeedUpdate);
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child replaces itself with a new run of this program, so no object or cache of the
    // parent survives in it. If execl fails, _exit leaves without running destructors or exit
    // handlers that belong to the parent, and 127 fails the check below.
    if (pid == 0) {
        ::setenv("Q7N_PREFERENCE_CHILD", "1", 1);
        ::execl("/proc/self/exe", "child", "--gtest_filter=PreferenceListChild.*", "--gtest_brief=1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status means something only after a normal exit; a child ended by a signal is
    // caught here.
    ASSERT_TRUE(WIFEXITED(status));
    // Googletest returns 0 for a skipped test as well, so the variable has to be set before execl
    // or the child would pass without reading anything.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PreferenceListTest, PlistutilReadsTheListKeyForKey) {
    if (std::system("command -v plistutil >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "plistutil (package libplist-utils) is not installed";
    }
    {
        myPreference pref;
        for (const auto& [key, value] : sampleEntries()) pref.setObject(value, key);
        pref.writePreference();
    }
    // plistutil turns our XML into binary and back; both must hold the same tree.
    const fs::path bin = root.path() / "list.bin";
    const fs::path xml = root.path() / "list.xml";
    // The list's path contains a space ("Application Support"), hence the single quotes around the
    // paths. The second command reads what the first one wrote, so their order matters.
    const std::string toBin = "plistutil -i '" + listPath().string() + "' -o '" + bin.string() + "' -f bin";
    const std::string toXml = "plistutil -i '" + bin.string() + "' -o '" + xml.string() + "' -f xml";
    ASSERT_EQ(std::system(toBin.c_str()), 0);
    ASSERT_EQ(std::system(toXml.c_str()), 0);
    auto ours = onDisk();
    ASSERT_TRUE(ours);
    for (const auto& file : {bin, xml}) {
        auto theirs = plist::readFile(file);
        ASSERT_TRUE(theirs) << file;
        ASSERT_TRUE(theirs->dict());
        // Equal sizes together with a match for each of our keys make the two lists equal, and the
        // loop can name the key that differs.
        EXPECT_EQ(theirs->dict()->size(), ours->dict()->size());
        for (const auto& [key, value] : *ours->dict()) {
            ASSERT_TRUE(theirs->find(key)) << key;
            EXPECT_EQ(*theirs->find(key), value) << key;
        }
    }
}

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written when
        // the store's path lies outside the temporary root.
        ASSERT_EQ(defaultsPath(), root.path() / "Library/Preferences/com.velkora.Q7N.plist");
    }
    // The store's own path, its folder made as the running system makes it.
    fs::path defaultsPath() const { return UserDefaults::standardPath(); }
    test::TempRoot root;
};

TEST_F(UserDefaultsTest, TypedKeysReadZeroUntilStored) {
    EXPECT_EQ(getQ7NDepth(), 0);
    EXPECT_EQ(getRadientFarmType(), 0);
    EXPECT_EQ(getCopyStampState(), 0);
    // A key that is not stored reads as 0 and a null key does too, so callers can't tell a missing
    // value from a stored zero.
    EXPECT_EQ(getUserDefaultsValue(kGammaRedKey), 0.0); // the DOAL code then uses 1.4
    EXPECT_EQ(getUserDefaultsValue(nullptr), 0.0);
    EXPECT_EQ(ReadPreference_float("x"), 0.0f);

    setQ7NDepth(32);
    setRadientFarmType(3);
    setUserDefaultsValue(kZsliderDirectionKey, -1.5);
    setUserDefaultsValue(nullptr, 9); // stores nothing
    WritePreference_float("shutter", 0.25f);
    EXPECT_EQ(getQ7NDepth(), 32);
    EXPECT_EQ(getRadientFarmType(), 3);
    EXPECT_EQ(getUserDefaultsValue(kZsliderDirectionKey), -1.5);
    EXPECT_EQ(getDOALGamma(kZsliderDirectionKey), -1.5);
    // 0.25 is exact in both float and double, so the value survives the widening on store and can
    // be compared exactly.
    EXPECT_EQ(ReadPreference_float("shutter"), 0.25f);

    // What is on disk, read back by a store of its own.
    UserDefaults other(defaultsPath());
    EXPECT_EQ(other.integerForKey(kQ7NDepthKey), 32);
    EXPECT_EQ(other.doubleForKey(kZsliderDirectionKey), -1.5);
    EXPECT_EQ(other.doubleForKey("shutter"), 0.25);
    // The depth must be stored as an integer and not as a real number that happens to be whole.
    EXPECT_EQ(other.object(kQ7NDepthKey)->isInteger(), true);

    // Kinds the readers take or refuse.
    UserDefaults::standard().set("text", Value("12.5"));
    // The same stored text reads as 12.5 through one function and as 0 through the other, so the
    // two can't be exchanged for each other.
    EXPECT_EQ(getUserDefaultsValue("text"), 12.5);
    EXPECT_EQ(ReadPreference_float("text"), 0.0f);
}

TEST_F(UserDefaultsTest, CopyStampStateIsSeenAtOnceAndWrittenLater) {
    setCopyStampState(1);
    EXPECT_EQ(getCopyStampState(), 1);
    EXPECT_FALSE(fs::exists(defaultsPath())); // not synchronised
    setQ7NDepth(16);                          // the next synchronise writes it too
    UserDefaults other(defaultsPath());
    EXPECT_TRUE(other.boolForKey(kCopyStampStateKey));
}

TEST_F(UserDefaultsTest, TwoWritersInOneProcessKeepEachOthersKeys) {
    UserDefaults a(defaultsPath());
    UserDefaults b(defaultsPath());
    // The lookups make both stores load the still empty file. Without them b might load after a
    // has written, and the merge would not be tested.
    EXPECT_FALSE(a.object("x")); // both loaded before either writes
    EXPECT_FALSE(b.object("y"));
    a.set("x", Value(1));
    b.set("y", Value(2));
    ASSERT_TRUE(a.synchronize());
    ASSERT_TRUE(b.synchronize());
    setRadientFarmType(7); // the shared store, loaded before as well
    UserDefaults check(defaultsPath());
    EXPECT_EQ(check.integerForKey("x"), 1);
    EXPECT_EQ(check.integerForKey("y"), 2);
    EXPECT_EQ(check.integerForKey(kRadientFirmwareTypeKey), 7);
    // The first writer learns of the second's key at its next synchronise.
    a.synchronize();
    EXPECT_EQ(a.integerForKey("y"), 2);

    // A removal has to be carried into the file as a change of its own. A merge that merely added
    // keys would bring "x" back from disk.
    b.remove("x");
    ASSERT_TRUE(b.synchronize());
    UserDefaults after(defaultsPath());
    EXPECT_FALSE(after.object("x"));
    EXPECT_EQ(after.integerForKey("y"), 2);
}

TEST_F(UserDefaultsTest, PendingChangesAreWrittenWhenTheStoreEnds) {
    {
        // There is no synchronise call in this block, so the store's destructor is what saves the
        // key.
        UserDefaults a(defaultsPath());
        a.set("late", Value(true));
    }
    UserDefaults b(defaultsPath());
    EXPECT_TRUE(b.boolForKey("late"));
}

// A damaged defaults file at start-up: the program reads every key as its default, the file stays
// on disk as it was with a copy kept aside, and the first write keeps that copy.
TEST_F(UserDefaultsTest, DamagedDefaultsAtStartUpStayOnDiskAndDefaultsRule) {
    // 0x5A announces ten ASCII bytes, and the sixth of them is zero, which makes the parser refuse
    // the whole list.
    const auto damaged = dictWithKey({0x5A, 'm', 'y', 'Q', '7', 'N', 0, 'D', 'e', 'p', 't'});
    writeBytes(defaultsPath(), damaged);
    EXPECT_EQ(getQ7NDepth(), 0);
    EXPECT_EQ(getUserDefaultsValue(kGammaRedKey), 0.0);
    EXPECT_EQ(bytesOf(defaultsPath()), damaged) << "the defaults file is left as it was";
    EXPECT_EQ(bytesOf(plist::damagedCopyPath(defaultsPath())), damaged);

    setQ7NDepth(32);
    EXPECT_EQ(getQ7NDepth(), 32);
    UserDefaults check(defaultsPath());
    EXPECT_EQ(check.integerForKey(kQ7NDepthKey), 32);
    EXPECT_EQ(bytesOf(plist::damagedCopyPath(defaultsPath())), damaged) << "the damaged bytes stay kept";
    // The two files are the new defaults and the kept copy. The damaged file was read through
    // several lookups, and none of them may add another copy.
    EXPECT_EQ(filesIn(defaultsPath().parent_path()), 2) << "one copy, however often the file is read";
}

} // namespace
