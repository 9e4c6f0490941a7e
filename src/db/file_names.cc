/*
 * Builds and tests file names purely as text; nothing here touches the disk. The other functions
 * lean on directoryPart and filePart, which split at the last slash, so the two results joined
 * give the name back. Names derived from a database, list or target path keep its directory, while
 * workFileName and journalName return bare names.
 */
#include "db/file_names.h"

namespace palimber {

std::string directoryPart(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

std::string filePart(std::string_view name) {
  const size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string upperCaseFileName(std::string_view name) {
  std::string file = filePart(name);
  for (char& c : file)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return directoryPart(name) + file;
}

bool isUsableDatabaseName(std::string_view name) {
  // The dot must be in the file part: "data.d/forum" fails although its directory has one.
  return name.find('\0') == std::string_view::npos &&
         filePart(name).find('.') != std::string::npos;
}

std::string extensionText(std::string_view name) {
  const std::string file = filePart(name);
  // The first dot counts, so "forum.12.bak" gives "12.bak".
  const size_t dot = file.find('.');
  if (dot == std::string::npos) return {};
  size_t i = dot + 1;
  while (i < file.size() && file[i] == ' ') ++i;
  return file.substr(i);
}

std::string useridListNameFor(std::string_view databaseName, std::string_view sectionText) {
  const std::string file = filePart(databaseName);
  // Without a dot, find gives npos and substr keeps the whole file part.
  std::string base = file.substr(0, file.find('.'));
  if (base.size() > 6) base.resize(6);
  return directoryPart(databaseName) + base + std::string(sectionText) + ".UID";
}

namespace {

std::string withExtension(std::string_view useridListName, std::string_view extension) {
  std::string name(useridListName);
  const std::string file = filePart(name);
  const size_t dot = file.rfind('.');
  // Only the file part is searched, so a dot in a directory is never cut at. For
  // "data/MYFORU12.UID" the dot is at 8 of 12 characters, and the last 4 are dropped.
  if (dot != std::string::npos) name.resize(name.size() - (file.size() - dot));
  return name + std::string(extension);
}

}  // namespace

std::string namesFileNameFor(std::string_view useridListName) {
  return withExtension(useridListName, ".NAM");
}

std::string idsFileNameFor(std::string_view useridListName) {
  return withExtension(useridListName, ".IDS");
}

std::string workFileName(int64_t n) {
  return std::string(kWorkFilePrefix) + std::to_string(n);
}

namespace {

std::string besideDatabase(std::string_view databasePath, std::string_view suffix) {
  // The extension stays in the name, so "data/forum.12" and "data/forum.13" get different locks:
  // the first is "data/{VESKAR}.forum.12.LCK".
  return directoryPart(databasePath) + std::string(kWorkFilePrefix) + filePart(databasePath) +
         std::string(suffix);
}

}  // namespace

std::string lockFileName(std::string_view databasePath) {
  return besideDatabase(databasePath, ".LCK");
}

std::string commitRecordName(std::string_view databasePath) {
  return besideDatabase(databasePath, ".CMT");
}

std::string newFileName(std::string_view target, std::string_view token, std::string_view role) {
  // Role "NAMES" falls through to the general case and gives "NNAMES".
  std::string kind = role == "DB" ? "NDB" : role == "UID" ? "NUI" : "N" + std::string(role);
  return directoryPart(target) + std::string(kWorkFilePrefix) + std::string(token) + "." + kind;
}

std::string journalName(std::string_view token) {
  return std::string(kWorkFilePrefix) + "J" + std::string(token);
}

bool isJournalName(std::string_view name) {
  // The prefix has 9 characters, so a journal name has 18: prefix, "J" and eight upper-case hex
  // digits. Testing the length first keeps the index of the "J" inside the name.
  if (name.size() != kWorkFilePrefix.size() + 9 || name.substr(0, kWorkFilePrefix.size()) != kWorkFilePrefix ||
      name[kWorkFilePrefix.size()] != 'J')
    return false;
  for (char c : name.substr(kWorkFilePrefix.size() + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string workFileName(int64_t n, std::string_view token) {
  return workFileName(n) + "." + std::string(token);
}

bool isProgramFileName(std::string_view name) {
  // The prefix alone is refused; at least one character must follow it.
  return name.size() > kWorkFilePrefix.size() && name.substr(0, kWorkFilePrefix.size()) == kWorkFilePrefix &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace palimber
