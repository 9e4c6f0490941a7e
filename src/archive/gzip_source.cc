/*
 * Inflates gzip data on demand: read() refills a fixed input buffer from the wrapped source and
 * runs zlib until the caller's buffer is full or the data ends. At the end of a member it switches
 * to a state between members, where the next input byte decides whether another member starts. The
 * first failure is kept and returned by later reads, after the bytes produced before it.
 */
#include "archive/gzip_source.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace palimber::archive {

namespace {

const size_t kInputBytes = 256 * 1024;

class GzipSource : public ByteSource {
 public:
  explicit GzipSource(std::unique_ptr<ByteSource> compressed)
      : in_(std::move(compressed)), input_(kInputBytes) {
    // 16 + 15: gzip wrapping, the largest window.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) fail("out of memory");
    // inflateEnd may run only on a stream that was set up, so the destructor depends on this flag.
    initialised_ = failure_.ok();
  }
  ~GzipSource() override {
    if (initialised_) inflateEnd(&z_);
  }

  ReadResult read(char* buf, size_t capacity, size_t* got) override {
    *got = 0;
    if (!failure_.ok()) return failure_;
    z_.next_out = reinterpret_cast<Bytef*>(buf);
    // zlib counts in 32 bits.
    const auto want = static_cast<uInt>(std::min<size_t>(capacity, 1u << 30));
    z_.avail_out = want;
    while (z_.avail_out > 0 && !ended_) {
      // Input is fetched before anything else is decided. Below this block, avail_in == 0
      // therefore means that the source is used up.
      if (z_.avail_in == 0 && !inputEnded_) {
        refill();
        if (!failure_.ok()) break;
        continue;
      }
      if (betweenMembers_) {
        if (z_.avail_in == 0) {
          // Input that stops between members is the normal end; inside one it is an error.
          ended_ = true;
        } else if (!startNextMember()) {
          break;
        }
        continue;
      }
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        betweenMembers_ = true;
      } else if (rc == Z_BUF_ERROR) {
        // No progress: more input is needed, and there is none.
        if (inputEnded_) {
          // An entirely empty input ends here too, since no member was ever finished.
          fail("unexpected end of data");
          break;
        }
      } else if (rc != Z_OK) {
        fail(z_.msg != nullptr ? z_.msg : "damaged data");
        break;
      }
    }
    *got = want - z_.avail_out;
    // The bytes before a failure are handed out first.
    if (*got > 0) return ReadResult::success();
    return failure_;
  }

  const std::string& name() const override { return in_->name(); }

 private:
  void fail(const char* why) {
    if (failure_.ok()) failure_ = ReadResult::failure(ReadError::kBadGzip, in_->name(), why);
  }

  void refill() {
    size_t n = 0;
    ReadResult r = in_->read(reinterpret_cast<char*>(input_.data()), input_.size(), &n);
    if (!r.ok()) {
      // The source's own error is passed on unchanged, not turned into kBadGzip.
      failure_ = std::move(r);
    } else if (n == 0) {
      inputEnded_ = true;
    } else {
      z_.next_in = input_.data();
      z_.avail_in = static_cast<uInt>(n);
    }
  }

  // After a member: zero bytes are padding, a signature starts another
  // member, anything else is damage.
  bool startNextMember() {
    while (z_.avail_in > 0 && *z_.next_in == 0) {
      ++z_.next_in;
      --z_.avail_in;
      padding_ = true;
    }
    // The state stays between members and `padding_` keeps its value, so padding may run across
    // several refills.
    if (z_.avail_in == 0) return true;  // the next input, or its end, decides
    // Once padding has been seen, not even a signature is accepted. Only its first byte is tested
    // here; inflate checks the rest of the header.
    if (padding_ || *z_.next_in != 0x1f) {
      fail("trailing garbage after the compressed data");
      return false;
    }
    // Resets the decoder but keeps next_in and avail_in, so the next member continues from the
    // bytes already read.
    inflateReset(&z_);
    betweenMembers_ = false;
    return true;
  }

  std::unique_ptr<ByteSource> in_;
  std::vector<Bytef> input_;
  // Zeroed so that zlib uses its default allocators and the first read finds no input and refills.
  z_stream z_{};
  bool initialised_ = false;
  bool inputEnded_ = false;
  bool betweenMembers_ = false;
  bool padding_ = false;
  bool ended_ = false;
  ReadResult failure_;
};

}  // namespace

std::unique_ptr<ByteSource> gzipByteSource(std::unique_ptr<ByteSource> compressed) {
  return std::make_unique<GzipSource>(std::move(compressed));
}

}  // namespace palimber::archive
