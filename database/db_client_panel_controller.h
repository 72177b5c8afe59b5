// The stamp database client's controller: the state behind the client panel, its opening and
// closing with and without the panel, the three panel modes and the rows of each, sorting and
// searching, the buttons' enabled states, the statement that fetches one stamp for the table, the
// click cover of the long actions, and the numbered alerts.
//
// Opening counts: mOpenRetainCount counts the silent opens of the services and the panel's own open
// on the same connection. A panel opened from a managed preference file counts one, so that a
// service's silent open and close leaves its connection open; a close with a count of 0 closes.
//
// Alerts: while the latest-date worker runs, while the controller is silent, and on a worker's
// thread, an alert is only logged and recorded (gDB_ErrorNo and the three texts) for the caller
// to show afterwards. Otherwise it is shown through the alert seam; whether it would have been a
// sheet on the visible panel or application-modal is kept in lastAlertModal().
//
// Main thread only. The window itself is database/panels/'s, reached through ClientPanelHooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/db_alerts.h"
#include "database/db_preference.h"
#include "platform/system/property_list.h"

struct sqlite3;
struct sqlite3_stmt;

namespace q7n::db {

// The panel's buttons, by the tags of its layout.
enum ClientButton : int {
    kReadButton = 1,
    kWriteButton = 2,
    kCompareButton = 3,
    kSyncButton = 4,
    kHomeButton = 5,
    kKeyButton = 6,
};

struct ClientButtons {
    bool read = false, write = false, compare = false, sync = false, home = false, key = false;
    int syncPicture = 0; // index into "db_sync1.tif", "db_sync2.tif"
    std::string keyPicture = "db_keyclose.tif";
    bool operator==(const ClientButtons&) const = default;
};

class DBClientPanelController {
public:
    DBClientPanelController();
    ~DBClientPanelController();
    DBClientPanelController(const DBClientPanelController&) = delete;
    DBClientPanelController& operator=(const DBClientPanelController&) = delete;

    // Opening and closing.
    void DBOpenClientPanel();
    void DBCloseClientPanel();
    void windowWillClose();
    bool UpdateDB_Open();
    void UpdateDB_Close();
    // Opens the selected database (the main file with its index attached); false when none opened.
    bool openDBFile(bool showAlerts, bool reOpen);
    void closeDB();
    void DBClientPanel(const plist::Array& stamps, int mode);

    // The rows and the table.
    void buttonSetup();
    const ClientButtons& buttons() const { return mButtons; }
    void updateDB();
    void create_uuidArray();
    void updateUUIDArray();
    void sortMenuAction(int tag);
    void setSortKeyFromSelectNo(int tag);
    void searchAction(std::string_view text);
    sqlite3_stmt* stampSelect_stmt(int status);
    void stampSelect_clear();
    std::optional<plist::Dict> selectCacheStampFromUUID(std::string_view uuid, int* status, int* error);
    static void addDirectionMode(plist::Array& records);
    static void removeDirectionMode(plist::Array& records);

    // Alerts.
    void showAlertMessage(long number, const char* text1, const char* text2, const char* text3);
    void showAlert(const std::string& text, DBAlertStyle style, bool modal);
    bool alertDBError(int code);
    bool lastAlertModal() const { return mLastAlertModal; }

    // The long actions: each runs under the click cover, which eats every click on the panel and
    // goes away however the action ends; a second action while one runs is refused (false).
    bool runCovered(const char* name, const std::function<void()>& action);
    bool coverShown() const { return mCoverCount > 0; }
    void readAction();
    void writeAction();
    void compareAction();
    void syncAction();
    void homeAction();
    void keyAction();

    // Accessors.
    sqlite3* db() const { return mDB; }
    std::int32_t openRetainCount() const { return mOpenRetainCount; }
    std::uint32_t dbVersion() const { return mDBVersion; }
    std::int32_t panelMode() const { return mPanelMode; }
    void setPanelMode(std::int32_t mode) { mPanelMode = mode; }
    const std::string& searchString() const { return mSearchString; }
    void setSearchString(const char* text) { mSearchString = text ? text : ""; }
    void clearSearchString() { mSearchString.clear(); }
    const std::string& sortKey() const { return mSortKey; }
    void setSortKey(const char* key) { mSortKey = key ? key : ""; }
    bool sortAscending() const { return mSortAscending; }
    const plist::Array& stampIDArray() const { return mStampIDArray; }
    void setStampIDArray(const plist::Array& rows);
    const std::string& tempDBName() const { return mTempTableName; }
    const plist::Array& showTableList() const { return mShowTableList; }
    void setShowTableList(const plist::Array& list);
    void updateShowTable() {}
    DBPreference* preference() { return mPreference.get(); }
    plist::Array& stampList() { return mStampList; }
    const plist::Array& favoriteArray() const { return mFavoriteArray; }
    std::int32_t currentFavorite() const { return mCurrentFavorite; }
    void setCurrentFavorite(std::int32_t index) { mCurrentFavorite = index; }
    // The table name of the selected category, or nothing.
    std::optional<std::string> currentFavoriteStampTable() const;
    bool passwordChecked() const { return mPasswordChecked; }
    void setPasswordChecked(bool checked) { mPasswordChecked = checked; }
    // Rows the table has selected (the panel tells it).
    std::size_t selectedRows() const { return mSelectedRows; }
    void setSelectedRows(std::size_t n) { mSelectedRows = n; }
    bool silentMode() const { return mSilentMode; }
    void setSilent(bool silent) { mSilentMode = silent; }
    bool alertForceRunModal() const { return mAlertForceRunModal; }
    void setAlertForceRunModal(bool modal) { mAlertForceRunModal = modal; }
    bool updateWindowShown() const { return mUpdateWindowShown; }

private:
    void loadFavorites();
    void refreshPanel();

    plist::Array mStampList;
    sqlite3* mDB = nullptr;
    std::int32_t mOpenRetainCount = 0;
    std::uint32_t mDBVersion = 0;
    std::int32_t mPanelMode = 1;
    std::string mSearchString, mSortKey;
    plist::Array mStampIDArray;
    sqlite3_stmt* mStmt_stampSelect = nullptr;
    plist::Array mShowTableList;
    std::string mTempTableName;
    std::unique_ptr<DBPreference> mPreference;
    bool mSortAscending = true;
    std::int32_t mCurrentFavorite = -1;
    plist::Array mFavoriteArray;
    bool mDisableShowInfo = false;
    bool mPasswordChecked = false;
    plist::Array mDeleteUUIDsFromDB, mDeleteUUIDsWithApp, mDeleteUUIDsFromApp, mDeleteUUIDsWithDB;
    std::optional<plist::Dict> mCacheStamp;
    bool mReadUUIDAllReset = false, mStampReadTargetAll = false, mUUIDResetCompared = false;
    bool mSilentMode = false;
    bool mStampListRetain = false;
    bool mAlertForceRunModal = false;
    bool mUpdateWindowShown = false;
    ClientButtons mButtons;
    std::size_t mSelectedRows = 0;
    int mCoverCount = 0;
    bool mLastAlertModal = false;
};

} // namespace q7n::db
