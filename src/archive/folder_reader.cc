/*
 * Turns a folder listing into messages, one for each next() call, by opening the entry's file and
 * having readMessageFile fill the caller's message. An entry that fails at either step still
 * yields a message, marked unreadable with the reason, so one bad file does not end the reading.
 * The position moves on before anything can fail, so no entry is tried twice.
 */
#include "archive/folder_reader.h"

#include "archive/byte_source.h"
#include "archive/message_file_reader.h"

namespace palimber::archive {

namespace {

// The words of a failure without the file name, which the message shows.
std::string withoutName(const ReadResult& r) {
  std::string text = readResultText(r);
  const std::string prefix = r.name + ": ";
  // With r.name "a.eml", the text "a.eml: no access" becomes "no access"; a text without that
  // prefix is kept whole.
  return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

class FolderReader : public ArchiveReader {
 public:
  FolderReader(FolderListing listing, const ReaderLimits& limits)
      : listing_(std::move(listing)), limits_(limits) {}

  ReadStatus next(ArchiveMessage& out) override {
    if (at_ == listing_.entries.size()) return ReadStatus::kEnd;
    const FolderEntry& e = listing_.entries[at_++];
    // at_ has already moved on, so the first entry gets ordinal 1.
    out.ordinal = at_;
    out.where = e.where;
    if (!e.unreadable.empty()) {
      markUnreadable(out, e.unreadable);
      return ReadStatus::kMessage;
    }
    OpenedSource source = openByteSource(e.path, true);
    if (!source.source) {
      markUnreadable(out, withoutName(source.result));
      return ReadStatus::kMessage;
    }
    const ReadResult r = readMessageFile(*source.source, limits_, scratch_, header_, converter_, out);
    if (!r.ok()) markUnreadable(out, withoutName(r));
    return ReadStatus::kMessage;
  }

  const ReadResult& result() const override { return listing_.result; }

 private:
  FolderListing listing_;
  ReaderLimits limits_;
  size_t at_ = 0;
  std::string scratch_;
  MailHeader header_;
  CharsetConverter converter_;
};

}  // namespace

std::unique_ptr<ArchiveReader> newFolderReader(FolderListing listing, const ReaderLimits& limits) {
  return std::make_unique<FolderReader>(std::move(listing), limits);
}

}  // namespace palimber::archive
