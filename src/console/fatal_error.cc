/*
 * Turns failures into the one line a run ends with. An I/O result is first mapped to an error
 * kind, then thrown as a FatalError with the path as its detail; whoever catches it gets the text
 * from fatalErrorLine, which looks up the message by kind. Nothing here prints or keeps state.
 */
#include "console/fatal_error.h"

namespace palimber {

// The views returned point at string literals, so they stay valid for the whole run.
std::string_view errorMessage(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kIllegalFunctionCall: return "Illegal function call";
    case ErrorKind::kOverflow: return "Overflow";
    case ErrorKind::kOutOfMemory: return "Out of memory";
    case ErrorKind::kSubscriptOutOfRange: return "Subscript out of range";
    case ErrorKind::kOutOfStringSpace: return "Out of string space";
    case ErrorKind::kDeviceTimeout: return "Device timeout";
    case ErrorKind::kDeviceFault: return "Device fault";
    case ErrorKind::kOutOfPaper: return "Out of paper";
    case ErrorKind::kBadFileNameOrNumber: return "Bad file name or number";
    case ErrorKind::kFileNotFound: return "File not found";
    case ErrorKind::kBadFileMode: return "Bad file mode";
    case ErrorKind::kFileAlreadyOpen: return "File already open";
    case ErrorKind::kDeviceIoError: return "Device I/O error";
    case ErrorKind::kFileAlreadyExists: return "File already exists";
    case ErrorKind::kDiskFull: return "Disk full";
    case ErrorKind::kInputPastEnd: return "Input past end of file";
    case ErrorKind::kBadRecordNumber: return "Bad record number";
    case ErrorKind::kBadFileName: return "Bad file name";
    case ErrorKind::kTooManyFiles: return "Too many files";
    case ErrorKind::kDeviceUnavailable: return "Device unavailable";
    case ErrorKind::kPermissionDenied: return "Permission denied";
    case ErrorKind::kDiskNotReady: return "Disk not ready";
    case ErrorKind::kDiskMediaError: return "Disk-media error";
    case ErrorKind::kRenameAcrossDisks: return "Rename across disks";
    case ErrorKind::kPathFileAccessError: return "Path/File access error";
    case ErrorKind::kPathNotFound: return "Path not found";
    case ErrorKind::kUnprintable: return "Unprintable error";
    // Only the tail of a sentence: fatalErrorLine puts "Database" and the name in front of it.
    case ErrorKind::kDatabaseInUse: return "is in use by another run.";
    case ErrorKind::kDatabaseMismatch: return "Database files do not belong together";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind lacks its case.
  return "Unprintable error";
}

ErrorKind errorKindOf(IoStatus status) {
  switch (status) {
    // Success has no message of its own, so a result passed on by mistake still ends as
    // "Unprintable error".
    case IoStatus::kOk: return ErrorKind::kUnprintable;
    case IoStatus::kNotFound: return ErrorKind::kFileNotFound;
    case IoStatus::kPathNotFound: return ErrorKind::kPathNotFound;
    case IoStatus::kExists: return ErrorKind::kFileAlreadyExists;
    case IoStatus::kDiskFull: return ErrorKind::kDiskFull;
    case IoStatus::kIoError: return ErrorKind::kDeviceIoError;
    case IoStatus::kPermission: return ErrorKind::kPermissionDenied;
    case IoStatus::kAccess: return ErrorKind::kPathFileAccessError;
    case IoStatus::kTooManyFiles: return ErrorKind::kTooManyFiles;
    case IoStatus::kBadName: return ErrorKind::kBadFileName;
    case IoStatus::kCrossDevice: return ErrorKind::kRenameAcrossDisks;
    case IoStatus::kOutOfMemory: return ErrorKind::kOutOfMemory;
    case IoStatus::kDeviceUnavailable: return ErrorKind::kDeviceUnavailable;
    // Shares its kind with kPermission, so the two can't be told apart from here on.
    case IoStatus::kBusy: return ErrorKind::kPermissionDenied;
    case IoStatus::kOther: return ErrorKind::kUnprintable;
  }
  return ErrorKind::kUnprintable;
}

std::string fatalErrorLine(const FatalError& e) {
  if (e.kind == ErrorKind::kDatabaseInUse)
    return "Database " + e.detail + " " + std::string(errorMessage(e.kind));
  // The detail is the whole line here, so the thrower must supply a complete sentence.
  if (e.kind == ErrorKind::kDatabaseMismatch) return e.detail;
  std::string line(errorMessage(e.kind));
  // kDiskFull with detail "A.TXT" gives "Disk full (A.TXT)"; with an empty detail, just "Disk
  // full".
  if (!e.detail.empty()) line += " (" + e.detail + ")";
  return line;
}

// FatalError has no base class, so a handler for std::exception does not catch it.
void fatalError(ErrorKind kind, std::string detail) {
  throw FatalError{kind, std::move(detail)};
}

// Throws whatever the status is; check() is the variant that tests for success first.
void fatalError(const IoResult& failure) {
  fatalError(errorKindOf(failure.status), failure.path);
}

}  // namespace palimber
