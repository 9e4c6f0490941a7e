// Outcome of one platform operation: ok, or a kind of failure with the
// name of the file it concerns.
#pragma once

#include <string>

namespace palimber {

enum class IoStatus {
  kOk,
  kNotFound,       // the file does not exist
  kPathNotFound,   // a directory on the way does not exist
  kExists,         // a rename target already exists
  kDiskFull,
  kIoError,
  kPermission,
  kAccess,         // the path names something that is not a plain file
  kTooManyFiles,
  kBadName,
  kCrossDevice,
  kOutOfMemory,
  kDeviceUnavailable,
  kBusy,           // a lock another run holds
  kOther,
};

struct IoResult {
  IoStatus status = IoStatus::kOk;
  std::string path;

  bool ok() const { return status == IoStatus::kOk; }
  static IoResult success() { return {}; }
  static IoResult failure(IoStatus s, std::string p) { return {s, std::move(p)}; }
  // Maps an errno value of a failed call on `p`.
  static IoResult fromErrno(int err, std::string p);
};

}  // namespace palimber
