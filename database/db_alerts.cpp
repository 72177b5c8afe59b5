// The table of the client's alerts.
#include "database/db_alerts.h"

#include <iterator>
#include <string_view>

#include "database/sql_support.h"
#include "platform/resources/resources.h"

namespace q7n::db {

namespace {

// What fills the placeholders: 'a' text 1, 'b' text 2, 'z' text 1 or "0" when there is none.
struct Entry {
    // The key does double duty: it names the string to look up and is also returned as the
    // message's key, so callers can tell alerts apart without comparing translated text.
    const char* key;
    const char* fill;
    DBAlertStyle style;
};

constexpr DBAlertStyle C = DBAlertStyle::Critical;
constexpr DBAlertStyle I = DBAlertStyle::Informational;

// The position is the alert number less one, and callers pass bare numbers: 7 is "dbBusy", 24 is
// "kAlertMessage_DBManagerNeedUpdate". Inserting or reordering entries therefore changes what
// existing calls show; a new alert goes at the end.
constexpr Entry kAlerts[] = {
    {"NoDB", "", C},
    {"kAlertMessage_NotFound", "ab", C},
    {"NoDBFound", "", C},
    {"passwordError", "", C},
    {"passwordBroken", "", C},
    {"NoCategory", "", C},
    {"dbBusy", "", C},
    {"dbLocked", "", C},
    {"kAlertMessage_InvalidDB_DupStamps", "", C},
    {"kAlertMessage_latestStampDateError", "", C},
    {"kAlertMessage_DoStampSync", "", I},
    {"kAlertMessage_StampSyncDone", "", I},
    {"kAlertMessage_DupStampInPack", "aba", C},
    {"kAlertMessage_dbLocked", "a", C},
    {"kAlertMessage_dbLocked2", "a", C},
    {"kAlertMessage_dbCopyError", "a", C},
    {"kAlertMessage_FailureToLock", "a", C},
    {"kAlertMessage_FailureToUpdateDB", "a", C},
    {"kAlertMessage_FailureToCacheDB", "z", C},
    {"kAlertMessage_DBInfoNotFound", "a", C},
    {"kAlertMessage_CategoryNotFound", "a", C},
    {"kAlertMessage_LatestDateEmpty", "a", C},
    {"kAlertMessage_RemoteUpdated", "a", C},
    {"kAlertMessage_DBManagerNeedUpdate", "", C},
    {"kAlertMessage_OutOfMemory", "a", C},
    {"ReadLockMessage1", "a", C},
    {"ReadLockMessage2", "ab", C},
};

std::string lookUp(const char* key) {
    return q7n::res::localizedString(key, "DBClient").value_or(key);
}

} // namespace

// The fourth parameter is accepted but not read, so no entry can place a third text.
DBAlertMessage DBAlertMessageOf(long number, const char* text1, const char* text2, const char*) {
    const std::string_view a = text1 ? text1 : "", b = text2 ? text2 : "";
    // Numbers below 1 are caught as well, which keeps the index number - 1 inside the table.
    // SQLITE_CORRUPT (11) arrives as 4107, far past the last entry, and that sum is what the
    // message prints.
    if (number < 1 || number > long(std::size(kAlerts))) {
        const std::string n = std::to_string(number);
        return {"kAlertMessage_Unknown", fill(lookUp("kAlertMessage_Unknown"), {n}), DBAlertStyle::Critical};
    }
    const Entry& e = kAlerts[number - 1];
    // The number of values passed below has to match the placeholders of this format. Alert 13
    // with texts "A" and "B" fills "A", "B", "A"; alert 19 without a text fills "0".
    const std::string format = lookUp(e.key);
    const std::string_view fills = e.fill;
    std::string text;
    if (fills.empty())
        text = format;
    else if (fills == "a")
        text = fill(format, {a});
    else if (fills == "ab")
        text = fill(format, {a, b});
    else if (fills == "aba")
        text = fill(format, {a, b, a});
    else
        text = fill(format, {a.empty() ? std::string_view("0") : a});
    return {e.key, text, e.style};
}

} // namespace q7n::db
