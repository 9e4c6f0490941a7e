/*
 * Checks that byte sources deliver a file's exact bytes, plain or gzip-compressed, and report
 * damage with a fixed text. The fixture writes inputs into a temporary directory, and readAll
 * drains a source opened by name, keeping both the bytes received and the failure that ended them.
 * Most tests build a text with sampleText, pack it with gzip, alter or join the result, and
 * compare what comes back with the original. The last test swaps descriptor 0 for a file and reads
 * an archive through the name "-".
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"

namespace palimber::archive {
namespace {

// gzip data of `text`, one member.
std::string gzip(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The output must hold the whole stream, since a single deflate call has to reach Z_STREAM_END.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class ArchiveSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the string must be writable and dir_ is taken
    // from it afterwards.
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          std::string("/archive_source_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the files recorded by put go first.
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }

  std::string put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }

  struct Got {
    std::string bytes;
    std::string failure;  // readResultText, or empty
  };
  // Everything `name` gives, read `piece` bytes at a time.
  static Got readAll(const std::string& name, size_t piece = 1 << 20) {
    Got out;
    OpenedSource opened = openByteSource(name);
    if (!opened.source) {
      out.failure = readResultText(opened.result);
      return out;
    }
    std::vector<char> buf(piece);
    while (true) {
      size_t got = 0;
      ReadResult r = opened.source->read(buf.data(), buf.size(), &got);
      if (!r.ok()) {
        out.failure = readResultText(r);
        // The same failure again.
        EXPECT_EQ(readResultText(opened.source->read(buf.data(), buf.size(), &got)), out.failure);
        return out;
      }
      // A successful read of zero bytes marks the end of the data.
      if (got == 0) return out;
      out.bytes.append(buf.data(), got);
    }
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// The fixed seed gives the same text on every run. The last word may overshoot n by up to 7 bytes,
// as the longest has 8.
std::string sampleText(size_t n) {
  std::mt19937 rng(3);
  static const char* const kWords[] = {"From ", "the ", "message ", "header\n", "\n", "date "};
  std::string s;
  while (s.size() < n) s += kWords[rng() % 6];
  return s;
}

TEST_F(ArchiveSourceTest, PlainFileAndOpenFailures) {
  // 3 MiB is more than readAll's default 1 MiB buffer, so even the default takes several reads.
  const std::string text = sampleText(3 << 20);
  const std::string path = put("plain.mbox", text);
  EXPECT_TRUE(readAll(path).bytes == text);
  EXPECT_TRUE(readAll(path, 4093).bytes == text);
  EXPECT_EQ(readAll(put("empty", "")).bytes, "");
  EXPECT_EQ(readAll(dir_ + "/missing").failure,
            dir_ + "/missing: cannot open (No such file or directory)");
  EXPECT_EQ(readAll(dir_).failure, dir_ + ": cannot open (Is a directory)");
}

TEST_F(ArchiveSourceTest, GzipByNameOrByContent) {
  const std::string text = sampleText(5 << 20);
  const std::string packed = gzip(text);
  EXPECT_TRUE(readAll(put("a.mbox.gz", packed)).bytes == text);
  // The name lacks .gz here, so the content alone must lead to decompression.
  EXPECT_TRUE(readAll(put("a.mbox", packed)).bytes == text);
  const std::string small = text.substr(0, 100000);
  // One-byte reads make a call per byte, hence the shorter text.
  EXPECT_TRUE(readAll(put("b.gz", gzip(small)), 1).bytes == small);
  // Members in a row (cat a.gz b.gz), and zero padding after the last.
  EXPECT_EQ(readAll(put("two.gz", gzip("first\n") + gzip("second\n"))).bytes, "first\nsecond\n");
  EXPECT_EQ(readAll(put("pad.gz", gzip("first\n") + std::string(100, '\0'))).bytes, "first\n");
  EXPECT_EQ(readAll(put("empty-member.gz", gzip(""))).bytes, "");
}

TEST_F(ArchiveSourceTest, BadGzipData) {
  const std::string text = sampleText(200000);
  const std::string packed = gzip(text);
  std::string flipped = packed;
  // The XOR with 0x55 flips four bits, so the byte is sure to change whatever it was.
  flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x55);
  // A .gz name demands gzip data: an empty or plain file under such a name is an error, though the
  // same bytes under another name would be read as they are. After zero padding even the two bytes
  // that begin a gzip member count as garbage.
  const struct {
    const char* name;
    std::string bytes;
    bool truePrefix;  // what came before the failure is the text as it was
  } cases[] = {
      {"cut.gz", packed.substr(0, packed.size() / 2), true},
      {"cut-in-trailer.gz", packed.substr(0, packed.size() - 3), true},
      // Found at the checksum at the latest; what came before may be wrong.
      {"flipped.gz", flipped, false},
      {"empty.gz", "", true},
      {"plain.gz", "From x\n", true},
      {"garbage-after.gz", packed + "junk", true},
      {"padding-then-garbage.gz", packed + std::string(4, '\0') + "\x1f\x8b", true},
  };
  for (const auto& c : cases) {
    const std::string path = put(c.name, c.bytes);
    Got got = readAll(path, 65536);
    // The 15 characters after the path are ": bad gzip data"; the reason in parentheses varies by
    // case and is left out.
    EXPECT_EQ(got.failure.substr(0, path.size() + 15), path + ": bad gzip data") << c.name;
    if (c.truePrefix) {
      EXPECT_TRUE(got.bytes == text.substr(0, got.bytes.size())) << c.name;
    }
  }
  EXPECT_EQ(readAll(put("cut2.gz", packed.substr(0, 100))).failure,
            dir_ + "/cut2.gz: bad gzip data (unexpected end of data)");
  EXPECT_EQ(readAll(put("junk.gz", packed + "junk")).failure,
            dir_ + "/junk.gz: bad gzip data (trailing garbage after the compressed data)");
  // Trailing garbage is reported only after the whole text has been delivered.
  EXPECT_TRUE(readAll(put("junk2.gz", packed + "junk")).bytes == text);
}

TEST_F(ArchiveSourceTest, StandardInput) {
  const std::string path = put("stdin.mbox.gz", gzip("From x\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\n\n"));
  // Keeps the original standard input so that it can be put back at the end.
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  // "-" with gzip content: decompressed, and standard input stays open.
  OpenedSource opened = openByteSource("-");
  ASSERT_TRUE(opened.source);
  OpenedArchive archive = openArchive(*opened.source, std::nullopt);
  ArchiveMessage m;
  ASSERT_TRUE(archive.reader);
  EXPECT_EQ(archive.reader->next(m), ReadStatus::kMessage);
  EXPECT_EQ(m.author, "a@b");
  EXPECT_EQ(archive.reader->next(m), ReadStatus::kEnd);
  // The reader was opened on a reference to the source, so it goes first.
  archive.reader.reset();
  opened.source.reset();
  // F_GETFD fails on a closed descriptor, so this shows that destroying the source left descriptor
  // 0 open.
  EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

}  // namespace
}  // namespace palimber::archive
