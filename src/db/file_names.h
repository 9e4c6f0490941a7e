// Every file name the program builds: the userid list beside a database,
// work files, the temporary names of a rebuild and the report files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace palimber {

inline constexpr std::string_view kWorkFilePrefix = "{VESKAR}.";

// "data/" of "data/forum.12"; empty for a bare name.
std::string directoryPart(std::string_view name);
// "forum.12" of "data/forum.12".
std::string filePart(std::string_view name);

// Letters a to z of the file part in upper case; the directory as typed.
std::string upperCaseFileName(std::string_view name);

// True when the file part holds a "." and the name no NUL byte.
bool isUsableDatabaseName(std::string_view name);

// Text after the first "." of the file part, leading blanks removed.
std::string extensionText(std::string_view name);

// Directory, the file part's text before its first "." cut to six
// characters, the section text and ".UID": MYFORUM.12 gives MYFORU12.UID.
std::string useridListNameFor(std::string_view databaseName, std::string_view sectionText);

// "{VESKAR}." followed by n.
std::string workFileName(int64_t n);

// Temporary names of a rebuild, in the database's own directory.
std::string newDatabaseTempName(std::string_view databaseName);
std::string newUseridListTempName(std::string_view databaseName);
std::string commitRecordName(std::string_view databaseName);

}  // namespace palimber
