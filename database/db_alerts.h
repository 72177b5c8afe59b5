// The numbered alerts of the stamp database client: each number names a key of the strings table
// "DBClient", the texts that fill its placeholders in order, and its style. The message texts are
// formats whose "%s" take those values; a key the table lacks shows the key itself. Any number
// outside the table is an unexpected SQLite result (code + 4,096) and shows
// "kAlertMessage_Unknown" filled with the number.
#pragma once

#include <string>

namespace q7n::db {

enum class DBAlertStyle { Informational = 1, Critical = 2 };

// Asks for an application-modal alert; removed from the number before it is looked up.
constexpr long kDBAlertModal = 0x8000;
constexpr long kDBAlertUnknownBase = 0x1000;

struct DBAlertMessage {
    std::string key;
    std::string text;
    DBAlertStyle style = DBAlertStyle::Critical;
};

// The message of alert number with up to three texts (null for none; the third is never used).
DBAlertMessage DBAlertMessageOf(long number, const char* text1, const char* text2, const char* text3);

} // namespace q7n::db
