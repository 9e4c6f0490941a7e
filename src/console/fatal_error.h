// Failures that no dialogue anticipates. fatalError unwinds to the one
// place in the program that reports the message and ends the run.
#pragma once

#include <string>
#include <string_view>

#include "core/io_result.h"

namespace palimber {

enum class ErrorKind {
  kIllegalFunctionCall,
  kOverflow,
  kOutOfMemory,
  kSubscriptOutOfRange,
  kOutOfStringSpace,
  kDeviceTimeout,
  kDeviceFault,
  kOutOfPaper,
  kBadFileNameOrNumber,
  kFileNotFound,
  kBadFileMode,
  kFileAlreadyOpen,
  kDeviceIoError,
  kFileAlreadyExists,
  kDiskFull,
  kInputPastEnd,
  kBadRecordNumber,
  kBadFileName,
  kTooManyFiles,
  kDeviceUnavailable,
  kPermissionDenied,
  kDiskNotReady,
  kDiskMediaError,
  kRenameAcrossDisks,
  kPathFileAccessError,
  kPathNotFound,
  kUnprintable,
  // Not a message of the table: the lock of the database is held by
  // another run. The detail is the database's name.
  kDatabaseInUse,
  // Nor this: the files of a database do not belong together. The detail
  // names the file and says why.
  kDatabaseMismatch,
};

// The message line's text for an error, e.g. "Disk full".
std::string_view errorMessage(ErrorKind kind);

ErrorKind errorKindOf(IoStatus status);

// Carries a fatal error from where it happens to the top of the run. Only
// the program's entry catches it; dialogue code never does.
struct FatalError {
  ErrorKind kind;
  std::string detail;  // a short hint, such as the file's name
};

// The line the run ends with: the message, and the detail in brackets.
std::string fatalErrorLine(const FatalError& e);

[[noreturn]] void fatalError(ErrorKind kind, std::string detail = "");
[[noreturn]] void fatalError(const IoResult& failure);

// Ends the run when r is a failure.
inline void check(const IoResult& r) {
  if (!r.ok()) fatalError(r);
}

}  // namespace palimber
