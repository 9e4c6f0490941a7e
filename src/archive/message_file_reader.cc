/*
 * Reads the header block of a single message, either from a ReadBuffer behind the ArchiveReader
 * interface or from a ByteSource into a string the caller reuses. Both ways read in pieces until
 * the block's end shows, the data ends or maxHeaderBytes + 2 bytes are held. The bytes then go to
 * readMessageHeader, along with whether the data ended.
 */
#include "archive/message_file_reader.h"

#include <algorithm>

namespace palimber::archive {

namespace {

class MessageFileReader : public ArchiveReader {
 public:
  MessageFileReader(std::unique_ptr<ReadBuffer> buffer, const ReaderLimits& limits)
      : buf_(std::move(buffer)), maxHeader_(limits.maxHeaderBytes) {}

  ReadStatus next(ArchiveMessage& out) override {
    if (done_) return buf_->result().ok() ? ReadStatus::kEnd : ReadStatus::kError;
    done_ = true;
    size_t searched = 0;
    while (!hasHeaderEnd(std::string_view(buf_->data(), buf_->size()), searched) &&
           buf_->size() < maxHeader_ + 2) {
      // Steps back two bytes, so that an empty line split between reads, "\n\r" and then "\n", is
      // seen whole.
      searched = buf_->size() >= 2 ? buf_->size() - 2 : 0;
      if (!buf_->fill()) break;
    }
    // The end of the data also stops the loop but leaves the result ok: what was read then still
    // makes the message.
    if (!buf_->result().ok()) return ReadStatus::kError;
    out.ordinal = 1;
    out.where.clear();
    readMessageHeader(std::string_view(buf_->data(), buf_->size()), buf_->atEnd(), maxHeader_, header_,
                      out, converter_);
    return ReadStatus::kMessage;
  }

  const ReadResult& result() const override { return buf_->result(); }

 private:
  std::unique_ptr<ReadBuffer> buf_;
  size_t maxHeader_;
  bool done_ = false;
  MailHeader header_;
  CharsetConverter converter_;
};

}  // namespace

std::unique_ptr<ArchiveReader> newMessageFileReader(std::unique_ptr<ReadBuffer> buffer,
                                                    const ReaderLimits& limits) {
  return std::make_unique<MessageFileReader>(std::move(buffer), limits);
}

ReadResult readMessageFile(ByteSource& source, const ReaderLimits& limits, std::string& scratch,
                           MailHeader& header, CharsetConverter& converter, ArchiveMessage& out) {
  // Two bytes over the limit leave room for the "\r\n" of an empty line after a block of exactly
  // maxHeaderBytes.
  const size_t want = limits.maxHeaderBytes + 2;
  scratch.clear();
  size_t searched = 0;
  bool ended = false;
  // Most header blocks are a few kilobytes: a small first read.
  size_t piece = 16 * 1024;
  while (scratch.size() < want && !hasHeaderEnd(scratch, searched)) {
    searched = scratch.size() >= 2 ? scratch.size() - 2 : 0;
    const size_t old = scratch.size();
    const size_t n = std::min(piece, want - old);
    scratch.resize(old + n);
    size_t got = 0;
    ReadResult r = source.read(scratch.data() + old, n, &got);
    // Cut back to what arrived before any return, so scratch holds no filler bytes.
    scratch.resize(old + got);
    if (!r.ok()) return r;
    if (got == 0) {
      ended = true;
      break;
    }
    piece = 64 * 1024;
  }
  readMessageHeader(scratch, ended, limits.maxHeaderBytes, header, out, converter);
  return ReadResult::success();
}

}  // namespace palimber::archive
