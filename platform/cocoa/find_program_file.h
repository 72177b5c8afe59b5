// The search window that finds inspection program files by name, used when a program of the
// recent-file list is no longer where it was recorded (FindQ7NFile), and its table's data source
// (MyTableViewController).
//
// The search walks the configured program folders (the user default "programSearchFolders", a
// list of folder paths; without it the user's Documents and the shared folder) and keeps the files
// whose name matches the key (case ignored; "*" and "?" are wildcards) and whose file type is
// 'Q7D3' to 'Q7D6'. The type is the Finder type of the extended attribute; a file without it is
// judged by the program-file reader above through DesktopHooks::programFileType. Results are in
// ascending order of their file names.
//
// The window itself belongs to the window toolkit, which registers its maker in DesktopHooks;
// without one the search window cannot be loaded and openFindQ7NFileWin answers 0. Main thread
// only; the shared controller is the one initialised last and is cleared when it goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"

class MyTableViewController;

namespace q7n::cocoa {

// The loaded search window as the finder drives it.
class FindQ7NFileWindow {
public:
    virtual ~FindQ7NFileWindow() = default;
    // Shows the name searched for.
    virtual void setTitleText(const std::string& text) = 0;
    // The table's source of rows and the receiver of its double clicks.
    virtual void setDataSource(MyTableViewController* source) = 0;
    virtual void reloadData() = 0;
    // The selected row, -1 when none.
    virtual int selectedRow() const = 0;
    // Puts the window at the floating level in front and runs it modally until stopModal.
    virtual int runModal() = 0;
    virtual void stopModal(int code) = 0;
    virtual void orderOut() = 0;
};

struct DesktopHooks {
    static constexpr const char* kHookBag = "platform.cocoa.desktop";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // Loads the search window; nothing when the form is missing (no window toolkit).
    Slot<std::unique_ptr<FindQ7NFileWindow>()> loadFindQ7NFileWindow{
        "loadFindQ7NFileWindow", [] { return std::unique_ptr<FindQ7NFileWindow>(); }};
    // The file type of a file that carries no Finder type; 0 when it is not a program file.
    Slot<OSType(const std::filesystem::path& file)> programFileType{
        "programFileType", [](const std::filesystem::path&) { return OSType(0); }};
};

inline constexpr const char* kProgramSearchFoldersKey = "programSearchFolders";

// The folders the search walks.
std::vector<std::filesystem::path> programSearchFolders();
// True for the file types of inspection programs the search lists ('Q7D3' to 'Q7D6').
bool isListedProgramType(OSType type);
// The file's type: the Finder type, else the content judgement of DesktopHooks.
OSType fileTypeForSearch(const std::filesystem::path& file);
// The key matches the whole name, case ignored, "*" and "?" as wildcards.
bool nameMatchesKey(std::string_view name, std::string_view key);

} // namespace q7n::cocoa

class MyTableViewController {
public:
    // Becomes the window's data source and the target of its double clicks.
    explicit MyTableViewController(q7n::cocoa::FindQ7NFileWindow* tableView);
    int numberOfRowsInTableView() const;
    // The row's path for the column "PATH"; an empty string for another column or a row outside.
    std::string objectValueForTableColumn(std::string_view column, int row) const;
    void setPathArray(const std::vector<std::string>& paths);
    const std::vector<std::string>& pathArray() const { return _pathArray; }
    // With a row selected, confirms the shared search window as OK does.
    void dblClickAction();

private:
    q7n::cocoa::FindQ7NFileWindow* _tableView;
    std::vector<std::string> _pathArray;
};

class FindQ7NFile {
public:
    // Loads the window ("failed to load FindQ7NFile nib" in the log when it cannot) and becomes
    // the shared controller.
    FindQ7NFile();
    ~FindQ7NFile();
    FindQ7NFile(const FindQ7NFile&) = delete;
    FindQ7NFile& operator=(const FindQ7NFile&) = delete;

    static FindQ7NFile* getSharedController();

    // Runs the window for the FSSpec's name: 1 (OK) or 2 (Cancel), 0 without a window. The
    // name is emptied; on OK with a row selected the FSSpec names that row's file.
    short openFindQ7NFileWin(FSSpec* spec);
    // Empties the results and runs the search for the current key.
    void search();
    void createSearchPredicate();
    // Hands the gathered results to the table.
    void queryNote();
    void mOK();
    void mCancel();

    const std::vector<std::string>& results() const { return myArry; }
    void setSearchKey(const std::string& key) { _searchKey = key; }
    // Also match files whose text holds the key.
    bool _searchContent = false;

private:
    std::unique_ptr<q7n::cocoa::FindQ7NFileWindow> mWindow;
    std::vector<std::string> myArry;
    std::vector<std::string> _gathered;
    std::string _searchKey;
    std::unique_ptr<MyTableViewController> myTableView;
};
