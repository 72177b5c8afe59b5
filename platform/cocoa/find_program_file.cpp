/*
 * Gathers files that match a key and lets the user pick one in a modal window. openFindQ7NFileWin
 * takes the key from the FSSpec and calls search, which fills _gathered through
 * createSearchPredicate; queryNote then filters by file type into myArry and passes the list to
 * the table. The selected row is used as an index into myArry, so the table must show that list in
 * the same order. A double click reaches the finder through the shared pointer, which the
 * constructor sets and the destructor clears.
 */
#include "platform/cocoa/find_program_file.h"

#include <algorithm>
#include <cctype>
#include <fnmatch.h>
#include <fstream>
#include <iterator>

#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/user_defaults.h"

namespace q7n::cocoa {
namespace {

namespace fs = std::filesystem;

// Returns a reference to the pointer so that callers can assign through it. It does not own the
// finder.
FindQ7NFile*& sharedFinder() {
    static FindQ7NFile* shared = nullptr;
    return shared;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative char values, so bytes pass through unsigned char.
    // Folding goes byte by byte, not by multibyte character.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Files larger than this are not read for the content match.
constexpr std::uintmax_t kLargestContentRead = 64u << 20;

bool contentHoldsKey(const fs::path& file, std::string_view key) {
    std::string needle;
    for (char c : key)
        if (c != '*' && c != '?') needle.push_back(c);
    // Wildcards are dropped, not interpreted: "AB*12?" is looked for as "AB12" in one piece. A key
    // of wildcards alone leaves nothing and matches no content, where an empty needle would be
    // found in every file.
    if (needle.empty()) return false;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // The whole file is loaded into memory, so the size is checked before reading; a file of
    // exactly 64 MiB is still read.
    if (ec || size > kLargestContentRead) return false;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return lowered(text).find(lowered(needle)) != std::string::npos;
}

} // namespace

std::vector<fs::path> programSearchFolders() {
    std::vector<fs::path> folders;
    if (const auto value = UserDefaults::standard().object(kProgramSearchFoldersKey);
        value && value->array()) {
        for (const auto& item : *value->array())
            if (const std::string* s = item.string(); s && !s->empty()) folders.emplace_back(*s);
    }
    // Entries that are not strings or are empty were skipped above, so a configured list with
    // nothing usable also falls back to the default folders.
    if (folders.empty()) {
        folders.push_back(folders::path(folders::Folder::Documents));
        folders.push_back(folders::path(folders::Folder::UsersShared));
    }
    return folders;
}

bool isListedProgramType(OSType type) {
    return type == FOUR_CHAR_CODE("Q7D3") || type == FOUR_CHAR_CODE("Q7D4") ||
           type == FOUR_CHAR_CODE("Q7D5") || type == FOUR_CHAR_CODE("Q7D6");
}

OSType fileTypeForSearch(const fs::path& file) {
    FSSpec spec{};
    FInfo info{};
    // A type of 0 counts as no Finder type, so such a file goes on to the hook, just like one
    // whose information cannot be read.
    if (fm::makeSpec(file, &spec) == noErr && FSpGetFInfo(&spec, &info) == noErr && info.fdType != 0)
        return info.fdType;
    return hooks::Hooks<DesktopHooks>::get().programFileType(file);
}

bool nameMatchesKey(std::string_view name, std::string_view key) {
    if (key.empty()) return false;
    // fnmatch needs terminated strings, hence the copies. It compares the whole name: "ab*"
    // matches "AB12", but "ab" does not.
    return ::fnmatch(std::string(key).c_str(), std::string(name).c_str(), FNM_CASEFOLD) == 0;
}

} // namespace q7n::cocoa

MyTableViewController::MyTableViewController(q7n::cocoa::FindQ7NFileWindow* tableView)
    : _tableView(tableView) {
    if (_tableView) _tableView->setDataSource(this);
}

int MyTableViewController::numberOfRowsInTableView() const {
    return int(_pathArray.size());
}

std::string MyTableViewController::objectValueForTableColumn(std::string_view column, int row) const {
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    if (column != "PATH" || row < 0 || std::size_t(row) >= _pathArray.size()) return {};
    return _pathArray[std::size_t(row)];
}

void MyTableViewController::setPathArray(const std::vector<std::string>& paths) {
    if (&paths != &_pathArray) _pathArray = paths;
    if (_tableView) _tableView->reloadData();
}

void MyTableViewController::dblClickAction() {
    if (!_tableView || _tableView->selectedRow() < 0) return;
    if (FindQ7NFile* finder = FindQ7NFile::getSharedController()) finder->mOK();
}

FindQ7NFile::FindQ7NFile() {
    mWindow = q7n::hooks::Hooks<q7n::cocoa::DesktopHooks>::get().loadFindQ7NFileWindow();
    if (!mWindow) Write2Log("failed to load FindQ7NFile nib");
    q7n::cocoa::sharedFinder() = this;
}

FindQ7NFile::~FindQ7NFile() {
    // Clears the pointer only while it still names this finder, so destroying an older one does
    // not unregister a newer one.
    if (q7n::cocoa::sharedFinder() == this) q7n::cocoa::sharedFinder() = nullptr;
}

FindQ7NFile* FindQ7NFile::getSharedController() {
    return q7n::cocoa::sharedFinder();
}

void FindQ7NFile::search() {
    // queryNote appends to myArry, so results of an earlier search would remain without this.
    myArry.clear();
    createSearchPredicate();
}

void FindQ7NFile::createSearchPredicate() {
    namespace fs = std::filesystem;
    _gathered.clear();
    std::vector<fs::path> found;
    for (const fs::path& folder : q7n::cocoa::programSearchFolders()) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        // A folder that cannot be opened is skipped and the others are still searched; an error
        // midway ends that folder but keeps what it had already found.
        if (ec) continue;
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::error_code typeError;
            if (!it->is_regular_file(typeError)) continue;
            const std::string name = it->path().filename().string();
            // The name is tested first, so a file is read only when its name fails and content
            // search is on.
            if (q7n::cocoa::nameMatchesKey(name, _searchKey) ||
                (_searchContent && q7n::cocoa::contentHoldsKey(it->path(), _searchKey)))
                found.push_back(it->path());
        }
    }
    // By name; files of the same name in the order of their folders, so that a run is repeatable.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        // "/b/A", "/a/B" and "/a/A" come out as "/a/A", "/b/A", "/a/B".
        if (a.filename() != b.filename()) return a.filename() < b.filename();
        return a < b;
    });
    for (const fs::path& p : found) _gathered.push_back(p.string());
    queryNote();
}

void FindQ7NFile::queryNote() {
    for (const std::string& path : _gathered)
        if (q7n::cocoa::isListedProgramType(q7n::cocoa::fileTypeForSearch(path))) myArry.push_back(path);
    _gathered.clear();
    // There is no table controller until openFindQ7NFileWin has made one, yet search can run
    // before that and leave its results in myArry.
    if (myTableView) myTableView->setPathArray(myArry);
}

void FindQ7NFile::mOK() {
    if (mWindow) mWindow->stopModal(1);
}

void FindQ7NFile::mCancel() {
    if (mWindow) mWindow->stopModal(2);
}

short FindQ7NFile::openFindQ7NFileWin(FSSpec* spec) {
    if (!mWindow || !spec) return 0;
    // The new controller registers with the window before the assignment destroys the old one, so
    // the window's data source is replaced before the old object goes.
    myTableView = std::make_unique<MyTableViewController>(mWindow.get());
    // The name is a Pascal string with its length in byte 0: the bytes 3, 'A', 'B', 'C' give
    // "ABC".
    _searchKey.assign(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
    mWindow->setTitleText(_searchKey);
    search();
    int code = 0;
    while (code == 0) code = mWindow->runModal();
    // Emptied before the outcome is examined, so Cancel, OK without a row and a failed makeSpec
    // all leave an empty name. The separate chosen keeps a failed makeSpec from touching the
    // caller's record.
    spec->name[0] = 0;
    const int row = mWindow->selectedRow();
    if (code == 1 && row >= 0 && std::size_t(row) < myArry.size()) {
        FSSpec chosen{};
        if (q7n::fm::makeSpec(myArry[std::size_t(row)], &chosen) == noErr) *spec = chosen;
    }
    mWindow->orderOut();
    return short(code);
}
