/*
 * Drives the application's event handling from outside and checks what is carried out. Input comes
 * as datagrams on the transport's Unix socket, raised signals, posted document lists or direct
 * calls of AEProcessAppleEvent. Datagrams and signals wait until pumpEventTransport runs, and
 * posted documents until the run loop's due timers fire. Effects are read where they land:
 * commands as numbers in `posted`, document opens through inotify, refusals and the quit in the
 * log file. A quit closes the transport and sets process-wide state, so the tests that raise
 * signals restore gQuit and block_timer_idle, reset the terminated flag and reopen the transport
 * before another round.
 */
#include "app/apple_events.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/event_datagram.h"
#include "app/event_transport.h"
#include "app/program_commands.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/vr_screen.h"
#include "files/program_file.h"
#include "inspection/markers/editor_port.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/run_loop.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace q7n::app;
using Bytes = std::vector<std::uint8_t>;

// The documents opened, in order, as the file system saw them: their folders are watched, and
// the opens of one document in a row (its Finder information and its contents) count once.
class OpenedDocuments {
public:
    // Non-blocking, because paths() reads until the queue is empty; a blocking descriptor would
    // hang the test there when no more opens come.
    OpenedDocuments() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenedDocuments() {
        // Closing the inotify descriptor also drops its watches.
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor, and a copy would close it a second time.
    OpenedDocuments(const OpenedDocuments&) = delete;
    OpenedDocuments& operator=(const OpenedDocuments&) = delete;

    // Watches the folder, as an event then carries the file's name. The document must exist
    // already, since canonical throws for a missing path. The canonical form is kept so that it
    // equals the path rebuilt from folder and name in paths(). Watching a second document of the
    // same folder yields the same descriptor and only adds its name.
    void watch(const fs::path& document) {
        const fs::path file = fs::canonical(document);
        const int wd = ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_OPEN);
        ASSERT_GE(wd, 0) << std::strerror(errno);
        folders_[wd] = file.parent_path();
        documents_.insert(file.string());
    }
    // Forgets what was opened so far (the writing of the documents).
    void forget() {
        // Drains the queued events first. Clearing the list alone would let opens still in the
        // queue turn up at the next call.
        paths();
        seen_.clear();
    }
    // Adds the opens queued since the last call to the list and returns all of them since
    // forget(). The result refers to the member itself, so a later call can change it.
    const std::vector<std::string>& paths() {
        // The records are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[8192];
        // One read can return several records. An empty queue makes read return -1, which ends the
        // loop.
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Records vary in length: len counts the name with its padding, so a record with a
                // 16-byte header and len 16 takes 32 bytes. The pointer moves on before the checks
                // below, or a skipped record would be read again without end.
                p += sizeof(inotify_event) + e->len;
                // A record without a name concerns the folder itself or a queue overflow, not a
                // document.
                if (e->len == 0) continue;
                const std::string path = (folders_[e->wd] / e->name).string();
                // Other files in a watched folder are ignored. Only neighbouring repeats merge:
                // opens of A, A, B, A are listed as A, B, A.
                if (documents_.count(path) != 0 && (seen_.empty() || seen_.back() != path))
                    seen_.push_back(path);
            }
        }
        return seen_;
    }

private:
    int fd_;
    std::map<int, fs::path> folders_;
    std::set<std::string> documents_;
    std::vector<std::string> seen_;
};

// Gives each test a transport of its own in a temporary folder, with hooks that record instead of
// showing anything. The members are built before the constructor body, so the temporary root
// exists when the folders are reset. The destructor body runs before the members go, so maps,
// transport and log are closed while the root and the hooks still stand.
class AppleEvents : public ::testing::Test {
protected:
    AppleEvents() {
        Debug_Close(); // the log opens again in this test's own folder
        // A transport a started application left open listens in the earlier folder.
        closeEventTransport();
        q7n::folders::reset();
    }
    ~AppleEvents() override {
        // The documents were handed to the map loader: no map stays behind.
        DisposeVRWorlds();
        closeEventTransport();
        // The handlers stay registered when the transport closes, so they are removed one by one;
        // otherwise a later test would still dispatch to them.
        for (auto [c, id] :
             {std::pair{kCoreEventClass, kAEOpenApplication}, std::pair{kCoreEventClass, kAEOpenDocuments},
              std::pair{kCoreEventClass, kAEQuitApplication}, std::pair{kCoreEventClass, kAEMoveFrontWindow},
              std::pair{kMyPostEventClass, kMyPostEventID}})
            AERemoveEventHandler(c, id);
        gSELF = {};
        resetApplicationTerminated();
        Debug_Close();
    }

    void SetUp() override {
        // 1 means the socket is open and the handlers are installed, 0 that it could not be taken.
        // A fatal failure here keeps the test body from running.
        ASSERT_EQ(initAppleEvent(), 1);
        // What the handlers deliver, read where it lands: a posted command at the stamp palette it
        // opens (1) or hides (2) or at the global view it opens (4); an opened document, a virtual
        // screen here, where the program commands' map loader opens its file.
        auto& palette = q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::get();
        palette.exists = [] { return true; };
        // The hooks capture the fixture's address, so they must not be called once it is gone.
        palette.show = [this] { posted.push_back(1); };
        palette.hide = [this] { posted.push_back(2); };
        // The global view reopens in the NG list mode, whose list is the review side's.
        q7n::prefs::write<SInt32>(q7n::globalview::kPrefGlobalDisplayMode, q7n::globalview::kDisplayNGList);
        q7n::globalview::globalViewPort().viewNGList2 = [this](WindowRef, const unsigned char*) {
            posted.push_back(4);
            return short(1);
        };
    }

    // A document the program opens from the Finder: a virtual screen by its Finder information
    // (its one byte is no map: the loader opens it and refuses it).
    void writeDocument(const fs::path& file) {
        // The stream is a temporary that closes at the end of the statement, so the byte is in the
        // file before its Finder information is set.
        std::ofstream(file) << "x";
        FSSpec spec{};
        ASSERT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
        FInfo info{};
        info.fdCreator = FOUR_CHAR_CODE("Q7N4");
        info.fdType = kProgramTypeQ7VR;
        ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        // When the folder is already watched for an earlier document, the writing above has queued
        // opens that would count as soon as this name is registered. forget() drops them, and with
        // them all earlier opens, so a test writes all its documents before it delivers the event.
        watched.watch(file);
        watched.forget();
    }

    // Reads the whole log from its start, so lines of earlier steps in the same test match too. A
    // log that does not exist gives an empty string.
    std::string logText() {
        std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Sends bytes to the application's socket as a companion does.
    static void sendDatagram(const Bytes& bytes) {
        // The ASSERT macros need a function returning void, and a failure here leaves only this
        // helper, not the calling test.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = eventSocketPath().string();
        // Strictly less, since the copy below also takes the terminating null: with the 108 bytes
        // Linux has for sun_path, a path may have at most 107.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // A datagram socket keeps message boundaries: one sendto is one event for the receiver,
        // and the sender needs no bound address of its own.
        const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        // Checked after the close, because a failed ASSERT returns at once and would leave the
        // descriptor open.
        ASSERT_EQ(n, ssize_t(bytes.size())) << std::strerror(errno);
    }

    // Uses the program's own encoder, so the tests for malformed input start from a valid datagram
    // and spoil one thing each.
    static Bytes postDatagram(UInt32 value) {
        AppleEvent e;
        e.eventClass = kMyPostEventClass;
        e.eventID = kMyPostEventID;
        e.postParam = value;
        return encodeEventDatagram(e);
    }

    // Takes the horizontal value first, while Point stores the vertical one first:
    // moveDatagram(400, 30) becomes Point{30, 400}, a window with left 400 and top 30.
    static Bytes moveDatagram(short h, short v) {
        AppleEvent e;
        e.eventClass = kCoreEventClass;
        e.eventID = kAEMoveFrontWindow;
        e.directPoint = Point{v, h};
        return encodeEventDatagram(e);
    }

    // Declared first and therefore destroyed last, after the members that may still use files
    // below it.
    q7n::test::TempRoot root;
    q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::Scoped paletteScope;
    q7n::hooks::Hooks<BoardMapPort>::Scoped map;
    q7n::hooks::Hooks<q7n::globalview::GlobalViewPort>::Scoped viewScope;
    q7n::test::ClearedPreferenceRecord preferences;
    q7n::hooks::Hooks<q7n::markers::EditorPort>::Scoped markerEditor;
    std::vector<UInt32> posted; // the posted commands as they were carried out
    OpenedDocuments watched;
    // Each call drains the inotify queue again, so it shows the opens up to that moment.
    const std::vector<std::string>& opened() { return watched.paths(); }
};

TEST_F(AppleEvents, PostEventDatagramWithTwoHidesTheStampPalette) {
    sendDatagram(postDatagram(2));
    EXPECT_EQ(pumpEventTransport(), 1);
    EXPECT_EQ(posted, std::vector<UInt32>{2});
}

TEST_F(AppleEvents, PostEventWithoutItsParameterPostsNothing) {
    Bytes bare = postDatagram(2);
    // The parameter's bytes and its mark in the header go together; with the bytes cut alone, the
    // header would still announce a parameter.
    bare.resize(q7n::app::kEventDatagramHeader);
    bare[15] = 0; // no parameter
    sendDatagram(bare);
    // The event counts as taken although nothing is posted, unlike a malformed datagram, which
    // counts 0.
    EXPECT_EQ(pumpEventTransport(), 1);
    EXPECT_TRUE(posted.empty());
}

TEST_F(AppleEvents, SendMyPosetEventReachesThisProcessInOrder) {
    // All three wait in the socket before the first pump, and that one pump takes them all.
    for (UInt32 n : {2u, 1u, 4u}) EXPECT_EQ(SendMyPosetEvent(n), noErr);
    EXPECT_EQ(pumpEventTransport(), 3);
    EXPECT_EQ(posted, (std::vector<UInt32>{2, 1, 4}));
}

TEST_F(AppleEvents, SendMyPosetEventWithoutTheSocketIsAnError) {
    closeEventTransport();
    EXPECT_EQ(SendMyPosetEvent(2), procNotFound);
    // The first call still had whatever gSELF held after the close; now it is empty as well, and
    // the answer is the same.
    gSELF = {};
    EXPECT_EQ(SendMyPosetEvent(2), procNotFound);
}

TEST_F(AppleEvents, MalformedDatagramsAreRefusedAndLoggedAndTheNextOneStillArrives) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* logged;
    };
    Bytes wrongClass = postDatagram(2);
    // Byte 6 is the first letter of the event class, so 'Sene' is read as 'Xene'.
    wrongClass[6] = 'X';
    Bytes wrongId = postDatagram(2);
    // Byte 13 is the last letter of the event ID, so 'SenE' is read as 'Senx' while the class
    // stays right.
    wrongId[13] = 'x';
    Bytes badLength = postDatagram(2);
    // Byte 27 is the lowest byte of the parameter's length, which now claims 8 although the value
    // sent is a 32-bit one.
    badLength[27] = 8;
    Bytes oversized = postDatagram(2);
    // The start is still a valid event, so only the size can be the ground for refusing it.
    oversized.resize(4096, 0xEE);
    Bytes cut = postDatagram(2);
    cut.resize(9);
    const Case cases[] = {
        {"short", cut, "too short: 9 bytes"},
        {"wrong class", wrongClass, "event 'Xene'/'SenE' not taken"},
        {"wrong id", wrongId, "event 'Sene'/'Senx' not taken"},
        {"bad length", badLength, "parameter 'SPrm' of length 8"},
        {"oversized", oversized, "too long: 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendDatagram(c.bytes);
        // A refused datagram is taken off the socket but not counted. If it stayed there, the next
        // round would meet it again.
        EXPECT_EQ(pumpEventTransport(), 0);
        EXPECT_TRUE(posted.empty());
        EXPECT_NE(logText().find(std::string("datagram refused: ") + c.logged), std::string::npos)
            << logText();
    }
    sendDatagram(postDatagram(4));
    EXPECT_EQ(pumpEventTransport(), 1);
    EXPECT_EQ(posted, std::vector<UInt32>{4});
}

// The event acts on the front window or on nothing. It does not look further back for an
// application window when a dialog or framework window is in front, though it is still counted as
// taken.
TEST_F(AppleEvents, MoveTakesOnlyTheFrontApplicationWindow) {
    struct Case {
        const char* name;
        short frontKind; // 0: no window at all
        bool moves;
    };
    const Case cases[] = {
        {"application window", kApplicationWindowKind, true},
        {"dialog", kDialogWindowKind, false},
        {"framework window", 2000, false},
        {"framework dialog", 2001, false},
        {"no window", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rect lists top, left, bottom, right: the front window's {50, 60, 150, 260} has left 60
        // and top 50 and is 200 wide and 100 high.
        const Rect backContent{100, 100, 200, 300};
        // Created first, so it lies behind the next window. It shows that a refused move does not
        // pass to the window below.
        WindowRef back = q7n::ui::newWindow(backContent);
        WindowRef front = nullptr;
        const Rect frontContent{50, 60, 150, 260};
        if (c.frontKind != 0) {
            front = q7n::ui::newWindow(frontContent);
            SetWindowKind(front, c.frontKind);
        } else {
            // The case without windows needs the back one gone too, or it would be the front
            // window itself.
            q7n::ui::disposeWindow(back);
            back = nullptr;
        }
        ASSERT_EQ(FrontWindow(), front);

        sendDatagram(moveDatagram(400, 30));
        EXPECT_EQ(pumpEventTransport(), 1);

        if (front) {
            const Rect& r = front->content;
            if (c.moves) {
                EXPECT_EQ(r.left, 400);
                EXPECT_EQ(r.top, 30);
                // The point sets the corner and the size stays: 200 by 100 at (400, 30) ends at
                // right 600 and bottom 130.
                EXPECT_EQ(r.right - r.left, frontContent.right - frontContent.left);
                EXPECT_EQ(r.bottom - r.top, frontContent.bottom - frontContent.top);
                // The point places the content area, so the title bar lies above it and the
                // structure starts at 30 less the bar's height.
                EXPECT_EQ(front->structure.top, 30 - front->titleBarHeight);
            } else {
                EXPECT_EQ(r.left, frontContent.left);
                EXPECT_EQ(r.top, frontContent.top);
            }
            EXPECT_EQ(FrontWindow(), front);
        }
        if (back) {
            EXPECT_EQ(back->content.left, backContent.left) << "only the front window moves";
            EXPECT_EQ(back->content.top, backContent.top);
        }
        // FrontWindow looks at the windows of the whole process, so a window left open would be in
        // front in the next case.
        if (front) q7n::ui::disposeWindow(front);
        if (back) q7n::ui::disposeWindow(back);
    }
}

TEST_F(AppleEvents, MoveBringsTheWindowInFrontOfAHiddenOne) {
    // The front application window moves and comes to the front; a hidden window in front of it
    // is not the front window.
    WindowRef app = q7n::ui::newWindow(Rect{50, 50, 100, 100});
    WindowRef hidden = q7n::ui::newWindow(Rect{10, 10, 20, 20});
    // Made after the application window and therefore in front of it, but FrontWindow passes over
    // windows that are not visible.
    hidden->visible = false;
    ASSERT_EQ(FrontWindow(), app);
    sendDatagram(moveDatagram(7, 70));
    pumpEventTransport();
    EXPECT_EQ(app->content.left, 7);
    EXPECT_EQ(app->content.top, 70);
    EXPECT_EQ(hidden->content.left, 10);
    // Making it visible reveals the stacking: had the move changed only the position, the formerly
    // hidden window would now be the front one.
    hidden->visible = true;
    EXPECT_EQ(FrontWindow(), app) << "the moved window came in front of the hidden one";
    q7n::ui::disposeWindow(hidden);
    q7n::ui::disposeWindow(app);
}

TEST_F(AppleEvents, MoveWithoutItsPointMovesNothing) {
    WindowRef w = q7n::ui::newWindow(Rect{50, 60, 150, 260});
    AppleEvent move;
    move.eventClass = kCoreEventClass;
    move.eventID = kAEMoveFrontWindow;
    // Handed straight to the dispatcher, because the handler's error code is the point here and
    // pumpEventTransport returns only a count.
    EXPECT_EQ(AEProcessAppleEvent(move), errAEDescNotFound);
    EXPECT_EQ(w->content.left, 60);
    EXPECT_EQ(w->content.top, 50);
    q7n::ui::disposeWindow(w);
}

TEST_F(AppleEvents, IsAppWindowIsTrueForKindEightOnly) {
    EXPECT_FALSE(IsAppWindow(nullptr));
    WindowRef w = q7n::ui::newWindow(Rect{0, 0, 10, 10});
    // 7 and 9 are the neighbours of 8, so a range test in place of equality would fail here. A
    // null window is accepted and is no application window.
    for (short kind : {short(0), short(2), short(7), short(9), short(2000), short(2003)}) {
        SetWindowKind(w, kind);
        EXPECT_FALSE(IsAppWindow(w)) << kind;
    }
    SetWindowKind(w, 8);
    EXPECT_TRUE(IsAppWindow(w));
    q7n::ui::disposeWindow(w);
    DialogRef d = q7n::ui::newDialog(Rect{0, 0, 10, 10});
    EXPECT_FALSE(IsAppWindow(q7n::ui::dialogWindow(d)));
    q7n::ui::disposeDialog(d);
}

TEST_F(AppleEvents, OpenDocumentsOpensTheItemsThatResolveInOrder) {
    const fs::path dir = root.path() / "programs";
    fs::create_directories(dir);
    const fs::path first = dir / "first.q7n", third = dir / "third.q7n";
    writeDocument(first);
    writeDocument(third);
    // A link resolves to the file it names.
    fs::create_symlink(third, dir / "link-to-third");

    // Three items with a missing one in the middle: it is skipped without ending the event, and
    // the log counts items from 1, so it is item 2.
    postOpenDocuments({first.string(), (dir / "missing.q7n").string(), (dir / "link-to-third").string()});
    EXPECT_TRUE(opened().empty()) << "delivered once the run loop runs";
    q7n::runloop::RunLoop::main().fireDueTimers();

    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0], fs::canonical(first).string());
    // An open through a link acts on the file it names, so the watch reports third.q7n and not the
    // link.
    EXPECT_EQ(opened()[1], fs::canonical(third).string());
    EXPECT_NE(logText().find("open documents: item 2 skipped"), std::string::npos) << logText();
}

TEST_F(AppleEvents, OpenDocumentsSkipsAPathLongerThan1023Bytes) {
    // Two files at paths just within and just beyond the limit.
    fs::path base = fs::canonical(root.path());
    // Builds a path of exactly `total` bytes from folders of up to 200, within the 255 bytes Linux
    // allows a name. The last folder takes the rest, less two slashes and the 20-byte file name.
    // With a base of 30 and a total of 1023, the rest is 971, 770, 569, 368 and then 167: four
    // folders of 200 and one of 167 give 1002, and a slash and the name make 1023. The subtraction
    // is unsigned, so the base must be well shorter than `total`.
    auto fileAtLength = [&](std::size_t total, char tag) {
        const std::size_t nameLength = 20; // a file name as the file system's records keep it
        fs::path dir = base;
        for (;;) {
            const std::size_t component = total - dir.string().size() - 1 - nameLength - 1;
            if (component <= 200) {
                dir /= std::string(component, tag);
                break;
            }
            dir /= std::string(200, tag);
        }
        fs::create_directories(dir);
        fs::path file = dir / std::string(nameLength, 'f');
        writeDocument(file);
        EXPECT_EQ(file.string().size(), total);
        return file;
    };
    // Different letters keep the two folder chains apart.
    const fs::path within = fileAtLength(1023, 'a');
    const fs::path beyond = fileAtLength(1024, 'b');
    AppleEvent open;
    open.eventClass = kCoreEventClass;
    open.eventID = kAEOpenDocuments;
    // The path that is too long comes first, to show that the item after it is still opened.
    open.documents = {beyond.string(), within.string()};
    // A skipped item is only logged; the event as a whole succeeds.
    EXPECT_EQ(AEProcessAppleEvent(open), noErr);
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], within.string());
    EXPECT_NE(logText().find("open documents: item 1 skipped, path of 1024 bytes"), std::string::npos)
        << logText();
}

TEST_F(AppleEvents, LaunchArgumentsAfterTheProgramNameAreOneOpenDocumentsEvent) {
    const fs::path file = root.path() / "a.q7n";
    writeDocument(file);
    // argv holds pointers into these strings, which must be writable and outlive the calls.
    std::string program = "Q7NX_OLT", arg = file.string();
    char* argv[] = {program.data(), arg.data(), nullptr};
    postLaunchArguments(2, argv);
    postLaunchArguments(1, argv); // no documents: no event
    q7n::runloop::RunLoop::main().fireDueTimers();
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], fs::canonical(file).string());
}

TEST_F(AppleEvents, OpenApplicationDoesNothing) {
    AppleEvent e;
    e.eventClass = kCoreEventClass;
    e.eventID = kAEOpenApplication;
    // noErr shows that a handler is installed: an event without one returns errAEEventNotHandled.
    EXPECT_EQ(AEProcessAppleEvent(e), noErr);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(opened().empty());
}

TEST_F(AppleEvents, SigtermQuitsWithoutQuestionsAndEndsTheApplication) {
    for (int signo : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo);
        // The quit of the first round has closed the transport, so the second signal needs it
        // opened again.
        if (!eventTransportOpen()) {
            ASSERT_EQ(initAppleEvent(), 1);
        }
        q7n::test::ScopedValue quit(gQuit, SInt16(0));
        q7n::test::ScopedValue block(block_timer_idle, SInt32(0));
        ASSERT_EQ(::raise(signo), 0); // the handler only notes it; the process goes on
        EXPECT_EQ(gQuit, 0);
        // The signal counts as one event, and the quit runs here, outside the signal handler.
        EXPECT_EQ(pumpEventTransport(), 1);
        EXPECT_EQ(gQuit, 1);
        EXPECT_EQ(block_timer_idle, 1) << "the idle stays blocked for good";
        EXPECT_TRUE(terminatedByQuitEvent());
        EXPECT_TRUE(applicationTerminated());
        EXPECT_NE(logText().find("exitAppl(1)"), std::string::npos) << "the end ran, with the quit code 1";
        // The terminated state belongs to the process and would otherwise meet the next round's
        // checks already set.
        resetApplicationTerminated();
        EXPECT_FALSE(eventTransportOpen());
        EXPECT_FALSE(fs::exists(eventSocketPath())) << "the socket goes with the application";
        EXPECT_NE(logText().find(signo == SIGTERM ? "SIGTERM: quit" : "SIGINT: quit"), std::string::npos);
    }
    // The signals' own handling is back once the transport has closed.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

// A main thread held in a wait that never returns reads no signal: the process still ends, with a
// line on standard error, within the patience of whoever sent the signal (30 s), and a quit that
// ends in time leaves no alarm behind.
TEST_F(AppleEvents, ASigtermThatIsNeverReadEndsTheProcessWithinItsPatience) {
    if (!eventTransportOpen()) {
        ASSERT_EQ(initAppleEvent(), 1);
    }
    // The child inherits unwritten stdio buffers, and the same output could appear twice if they
    // were not emptied before the fork.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::raise(SIGTERM);
        // pause returns after each handled signal, hence the loop. The child never pumps, so the
        // noted signal stays unread.
        for (;;) ::pause(); // never back to the run loop
    }
    const auto sent = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(30));
    ASSERT_TRUE(WIFEXITED(status));
    // The child ends by an exit of its own, not by the signal's default action: with SIGTERM as 15
    // the code is 143.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);

    // The second half runs in the parent, where the same signal is read at once.
    q7n::test::ScopedValue quit(gQuit, SInt16(0));
    q7n::test::ScopedValue block(block_timer_idle, SInt32(0));
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(pumpEventTransport(), 1);
    resetApplicationTerminated();
    EXPECT_FALSE(eventTransportOpen());
    // alarm(0) cancels a pending alarm and returns its remaining seconds, so 0 means none was set.
    // One left behind would strike this process during a later test.
    EXPECT_EQ(::alarm(0), 0u) << "the quit ended in time: no alarm is left";
}

// The program's shape: a repeating timer whose round runs the idle step, and inside it a loop
// that waits on its own (the result banner polls events until gQuit is set; a modal panel runs a
// nested event loop). The signal comes while that inner loop waits: it ends, the outer loop ends,
// and only then, below every loop, does the termination run.
TEST_F(AppleEvents, SigtermEndsANestedLoopAndTheTerminationRunsBelowIt) {
    struct Case {
        const char* name;
        bool pollsEvents; // the banner's kind of loop, else a nested event loop
    };
    for (const Case& c : {Case{"polling loop watching gQuit", true}, Case{"nested event loop", false}}) {
        SCOPED_TRACE(c.name);
        // Timers and event loops need a Qt application object, so it must exist before the first
        // QTimer.
        q7n::test::ensureApplication();
        if (!eventTransportOpen()) {
            ASSERT_EQ(initAppleEvent(), 1);
        }
        q7n::test::ScopedValue quit(gQuit, SInt16(0));
        q7n::test::ScopedValue block(block_timer_idle, SInt32(0));
        bool innerEnded = false;
        bool terminatedInside = false;
        bool gaveUp = false;
        {
            // Nothing calls pumpEventTransport inside these loops, so the signal has to be noticed
            // while Qt handles events. The watch lives just as long as the outer loop and is gone
            // before the checks.
            QuitSignalWatch watch;
            QTimer round;
            // Single shot, as the loops nested in the round also handle timers, and a repeating
            // one could raise the signal again inside itself.
            round.setSingleShot(true);
            QObject::connect(&round, &QTimer::timeout, [&] {
                ASSERT_EQ(::raise(SIGTERM), 0);
                // A limit that ends the wait when the signal is not noticed.
                QTimer limit;
                // Ends either kind of inner loop after 20 s: gQuit stops the polling one and
                // exit() the event loop. gaveUp keeps such an end from passing for a noticed
                // signal.
                limit.setSingleShot(true);
                QObject::connect(&limit, &QTimer::timeout, [&] {
                    gaveUp = true;
                    gQuit = 1;
                    QCoreApplication::exit(1);
                });
                limit.start(20'000);
                if (c.pollsEvents) {
                    while (gQuit == 0) {
                        // Does not wait for events when none are pending, so the short sleep below
                        // keeps the loop from spinning.
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                } else {
                    QEventLoop inner;
                    inner.exec();
                }
                innerEnded = true;
                // Noted here, while the outer loop is still running, and checked after it has
                // ended.
                terminatedInside = applicationTerminated();
                // A modal panel that opens after the quit returns at once.
                QEventLoop later;
                // Once the application has been told to exit, a newly started event loop returns
                // immediately. The timer is tied to `later`, so it goes with it and fires only if
                // that loop really waits.
                QTimer::singleShot(20'000, &later, [&] {
                    gaveUp = true;
                    later.quit();
                });
                later.exec();
            });
            // Zero delay: the round starts as soon as the outer loop below runs.
            round.start(0);
            EXPECT_EQ(QCoreApplication::exec(), 0);
        }
        EXPECT_FALSE(gaveUp) << "the signal was not noticed inside the nested loop";
        EXPECT_TRUE(innerEnded);
        EXPECT_EQ(gQuit, 1);
        EXPECT_FALSE(terminatedInside) << "nothing is torn down under the waiting loop";
        EXPECT_TRUE(quitWaitsForTopLevel());
        EXPECT_EQ(pumpEventTransport(), 0) << "a quit under way is not run twice";
        // The termination itself runs here, with every loop returned. The call answers true for
        // the one time it does the work and false afterwards.
        EXPECT_TRUE(finishQuitEvent());
        EXPECT_TRUE(applicationTerminated());
        EXPECT_TRUE(terminatedByQuitEvent());
        EXPECT_NE(logText().find("exitAppl(1)"), std::string::npos);
        EXPECT_FALSE(eventTransportOpen());
        EXPECT_FALSE(finishQuitEvent()) << "once only";
        resetApplicationTerminated();
    }
}

TEST_F(AppleEvents, DatagramsThatArrivedBeforeASignalAreHandledFirst) {
    q7n::test::ScopedValue quit(gQuit, SInt16(0));
    q7n::test::ScopedValue block(block_timer_idle, SInt32(0));
    EXPECT_EQ(SendMyPosetEvent(1), noErr);
    ASSERT_EQ(::raise(SIGTERM), 0);
    // Can be replaced after the sending, since nothing is delivered before the pump.
    q7n::hooks::Hooks<q7n::model::StampPaletteHooks>::get().show = [this] {
        EXPECT_EQ(gQuit, 0) << "handled before the quit";
        posted.push_back(1);
    };
    // Two events, the datagram and the signal, in one pump.
    EXPECT_EQ(pumpEventTransport(), 2);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(gQuit, 1);
}

TEST_F(AppleEvents, SystemProcessEventsRunTheirConfiguredCommand) {
    struct Case {
        const char* name;
        AEEventID id;
        const char* key; // the key configured, null: none
        OSErr result;
        const char* logged;
    };
    const fs::path marker = root.path() / "system-event";
    // The path is quoted for the shell, and the redirection creates the marker file, whose
    // existence shows that the command ran.
    const std::string command = "echo ran > '" + marker.string() + "'";
    const Case cases[] = {
        {"shut, none configured", kAEShutDown, nullptr, procNotFound, "'shut': no command configured"},
        {"rest, none configured", kAERestart, nullptr, procNotFound, "'rest': no command configured"},
        {"shut configured", kAEShutDown, kShutDownCommandKey, noErr, "'shut': started"},
        {"rest configured", kAERestart, kRestartCommandKey, noErr, "'rest': started"},
        {"shut with only the restart command", kAEShutDown, kRestartCommandKey, procNotFound,
         "'shut': no command configured"},
        {"another event", FOUR_CHAR_CODE("slep"), kShutDownCommandKey, errAEEventNotHandled,
         "system event 'slep' not handled"},
    };
    auto& defaults = q7n::UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys go before each case, so a command configured for an earlier one cannot answer
        // for this one. That matters where only the other event's command is set.
        defaults.remove(kShutDownCommandKey);
        defaults.remove(kRestartCommandKey);
        if (c.key) defaults.set(c.key, q7n::plist::Value(command));
        // Without this, the marker of an earlier case would pass for a run of this one.
        fs::remove(marker);
        EXPECT_EQ(SendAppleEventToSystemProcess(c.id), c.result);
        EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
        if (c.result == noErr) {
            // The command runs on its own; it is not waited for.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // noErr means only that the command was started, so its effect is polled for, up to 30
            // s.
            while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(fs::exists(marker));
        } else {
            // Leaves a command started by mistake some time to create its marker.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(fs::exists(marker));
        }
        pumpEventTransport(); // collects the ended commands
    }
    // The standard defaults are shared by the whole process, so no command may stay configured for
    // later tests.
    defaults.remove(kShutDownCommandKey);
    defaults.remove(kRestartCommandKey);
}

TEST_F(AppleEvents, AStaleSocketIsReplacedAndALiveOneLeftAlone) {
    closeEventTransport();
    // Closing the transport leaves the handler from SetUp in place. It is removed by hand so that
    // the dispatch below shows whether the failed start installed one.
    AERemoveEventHandler(kMyPostEventClass, kMyPostEventID);
    const std::string path = eventSocketPath().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // A live holder: the transport stays closed, beeps and installs nothing.
    const int holder = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Binding creates the socket file, and the open descriptor makes it a live one.
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(initAppleEvent(), 0);
    EXPECT_FALSE(eventTransportOpen());
    AppleEvent post;
    post.eventClass = kMyPostEventClass;
    post.eventID = kMyPostEventID;
    post.postParam = 2;
    EXPECT_EQ(AEProcessAppleEvent(post), errAEEventNotHandled);
    EXPECT_NE(logText().find("is held by another process"), std::string::npos);
    EXPECT_TRUE(fs::exists(path)) << "the other process's socket stays";

    // The holder has gone and left its file: the next start takes the path over.
    ::close(holder);
    // Closing a bound Unix socket does not remove its file, and binding to an existing path fails,
    // so the start must clear the dead file first.
    EXPECT_EQ(initAppleEvent(), 1);
    EXPECT_EQ(SendMyPosetEvent(2), noErr);
    EXPECT_EQ(pumpEventTransport(), 1);
    ASSERT_EQ(posted.size(), 1u);
}

TEST_F(AppleEvents, TheSocketIsOpenToThisUserOnly) {
    const auto perms = fs::status(eventSocketPath()).permissions();
    // Only the bits for group and others are tested. On Linux, sending to a Unix socket needs
    // write permission on its file, so these bits decide which other users can post events.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

} // namespace
