// Two small text files of the preferences folder: the operators' password store
// ".MQ7N_ProtectPass" and the customised OK/NG result words "MQ7N_Strings_OK_NG".
//
// The password store holds four fields (slots 0 to 3), each ended by a carriage return, then one
// NUL byte; an empty password is a bare carriage return. The OK/NG file holds the OK word and the
// NG word, each ended by a carriage return; anything after the second is ignored. Each field is
// read into a caller's buffer of 256 bytes, so it holds at most 255 bytes. The bytes are stored
// as the program holds them, with no conversion. Written files get the type 'Ispp' and the
// creator 'Q7N4'.
#pragma once

#include <filesystem>

#include "platform/base/mac_types.h"

extern const char* const gProtectPasswordName; // ".MQ7N_ProtectPass"
extern const char* const gOK_NG_StringsName;   // "MQ7N_Strings_OK_NG"
// Where the files are, once located.
extern std::filesystem::path gProtectPasswordFile;
extern std::filesystem::path gOK_NG_StringsFile;

// Fills the four buffers from the store; 1 when the file was found and read, else 0 with the
// buffers untouched. Buffers beyond the fields found keep their contents.
short GetProtectPassword(char (*passwords)[256]);
// Writes the four passwords (each cut to 255 bytes) to the store: 1 when the file was written,
// 0 when it could not be. A change is always written, whether or not the preference record has
// changes of its own waiting, and a failed write leaves the previous store as it was.
short SetProtectPassword(const char (*passwords)[256]);
// When the store cannot be read, writes four empty passwords; returns whether it could be read.
short DubugProtectPassword();
// Fills the OK and NG buffers from the word file; 1 when the file was found and read (also when
// it held no carriage return), else 0.
short GetOK_NG_Strings(char* ok, char* ng);
