// The least a whole process reading a database must do, as a floor for
// the statistics benchmark: map the file, read every cache line of it on
// all cores, end. Each thread lets go of its part of the mapping as it is
// through, as the report command does.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_floor FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
  const size_t size = static_cast<size_t>(st.st_size);
  const auto* data = static_cast<const uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
  if (data == MAP_FAILED) return 1;
  const size_t threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<uint64_t> sums(threads);
  std::vector<std::thread> pool;
  for (size_t k = 0; k < threads; ++k)
    pool.emplace_back([&, k] {
      uint64_t sum = 0;
      const size_t from = size * k / threads, to = size * (k + 1) / threads;
      for (size_t i = from; i < to; i += 64) sum += data[i];
      sums[k] = sum;
      const size_t page = 4096, a = (from + page - 1) / page * page, b = to / page * page;
      if (a < b) ::madvise(const_cast<uint8_t*>(data) + a, b - a, MADV_DONTNEED);
    });
  uint64_t total = 0;
  for (size_t k = 0; k < threads; ++k) {
    pool[k].join();
    total += sums[k];
  }
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}
