// Linked into every test program: the program's per-user configuration folder is a fresh folder of
// its own, removed at exit, never the user's ~/.config. The window toolkit's file dialogs keep their
// history there (QtProject.conf), and a test without a folder root of its own (test::TempRoot)
// keeps the preference files there; neither may reach the developer's desktop settings or depend
// on what an earlier run left in them.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {
namespace fs = std::filesystem;

class UserConfigRoot {
public:
    UserConfigRoot() {
        std::random_device rd;
        for (;;) {
            path_ = fs::temp_directory_path() / ("q7n-test-config-" + std::to_string(rd()));
            std::error_code ec;
            if (fs::create_directory(path_, ec)) break;
        }
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~UserConfigRoot() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    UserConfigRoot(const UserConfigRoot&) = delete;
    UserConfigRoot& operator=(const UserConfigRoot&) = delete;

private:
    fs::path path_;
};

const UserConfigRoot gUserConfigRoot;

} // namespace
