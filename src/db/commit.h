// Replacing a database and its userid list together. The new files are
// written and synced under temporary names first; a small commit record
// naming each temporary file and its target is synced next; then the
// renames run and the record goes. A run killed at any moment leaves the
// old pair whole, or a record from which the next run finishes the new one.
#pragma once

#include <string>
#include <vector>

#include "core/file_system.h"

namespace palimber {

struct Replacement {
  std::string temp;
  std::string target;
};

// The temporary files must be complete, synced and closed.
void commitReplacements(FileSystem& fs, const std::string& recordName,
                        const std::vector<Replacement>& files);

// A complete record: renames each temporary file that still exists over
// its target, then deletes the record. An incomplete record is deleted.
void recoverCommit(FileSystem& fs, const std::string& recordName);

// For tests and tools: the record's bytes, and their reading.
std::string encodeCommitRecord(const std::vector<Replacement>& files);
bool decodeCommitRecord(const std::string& bytes, std::vector<Replacement>* files);

}  // namespace palimber
