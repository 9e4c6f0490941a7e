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

// The files an import keeps beside the userid list of a database: the
// authors and their names (".NAM"), the ids of the messages (".IDS").
std::string namesFileNameFor(std::string_view useridListName);
std::string idsFileNameFor(std::string_view useridListName);

// "{VESKAR}." followed by n.
std::string workFileName(int64_t n);
// The program's own files beside a database, by its path with links
// resolved: the lock every run takes, and the record of a rebuild.
std::string lockFileName(std::string_view databasePath);
std::string commitRecordName(std::string_view databasePath);

// A new file of a rebuild, beside the file `target` it will replace:
// "{VESKAR}." followed by the token and the role ("NDB" for the database,
// "NUI" for the userid list, "N" and the role otherwise).
std::string newFileName(std::string_view target, std::string_view token, std::string_view role);

// The journal of one run's work files, in the working folder.
std::string journalName(std::string_view token);
bool isJournalName(std::string_view name);

// "{VESKAR}." followed by n, or followed by n, "." and the run's token when
// that name is taken.
std::string workFileName(int64_t n, std::string_view token);

// A bare name of the program's temporary family: "{VESKAR}." and more, no
// folder.
bool isProgramFileName(std::string_view name);

}  // namespace palimber
