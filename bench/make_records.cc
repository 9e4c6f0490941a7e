// The records of bench/stats_bench.py's make_database, byte for byte, at
// the speed of the disk: FORUM.12 and FORUM12.UID of N records by A
// authors in a folder (no CSV for the peers). Python takes minutes for
// 100,000,000 records; this takes seconds.
//
//     make_records FOLDER RECORDS AUTHORS
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months 10 and 11 of the year before, so the leap day falls at
  // the end of the counted year.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted first to round down: year -1
  // belongs to era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1996-01-01, y is 1995, era 4, yoe 395, doy 306 and doe 144576, which gives 584388 + 144576
  // - 719468 = 9496.
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The last term matters on the final day of an era: for doe 146096 it gives 145999 / 365 = 399,
  // where 146000 / 365 would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Shifts give the low byte first whatever the host's byte order.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_records FOLDER RECORDS AUTHORS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int64_t records = std::atoll(argv[2]);
  const int64_t authors = std::atoll(argv[3]);
  // atoll gives 0 for text that is no number, so that ends here too.
  if (records <= 0 || authors <= 0) return 2;
  // At least 1, since it divides the record index below; 2500 records give 2 a day over 1250 days.
  const int64_t perDay = std::max<int64_t>(records / 1000, 1);
  // Author k gets a share about 1/(k+10), as the Python generator sums it.
  double sum = 0;
  // The order of the additions counts: another order could change the last bits of the sum, and
  // with them a truncated share below.
  for (int64_t k = 0; k < authors; ++k) sum += 1.0 / static_cast<double>(k + 10);
  const double scale = static_cast<double>(1 << 20) / sum;
  std::vector<uint32_t> table;
  for (int64_t k = 0; k < authors; ++k) {
    // Rare authors keep one slot, so with many authors the table can outgrow 2^20 entries.
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(1.0 / static_cast<double>(k + 10) * scale));
    table.insert(table.end(), static_cast<size_t>(n), static_cast<uint32_t>(k));
  }
  const uint64_t tsize = table.size();
  // Each hour is listed as often as its weight: 0 to 7 once, 18 to 22 five times, the others three
  // times, 66 entries in all.
  std::vector<int> hours;
  for (int h = 0; h < 24; ++h)
    for (int i = 0; i < 1 + (h >= 8) * 2 + (18 <= h && h <= 22) * 2; ++i) hours.push_back(h);
  // Author 7999 ends one block of 8192 and author 8000 starts the next, so ids are distinct and
  // rise with k.
  auto useridOf = [](int64_t k) { return static_cast<uint32_t>((1000 + k / 8000) * 8192 + k % 8000 + 1); };
  const int64_t day0 = daysFromCivil(1996, 1, 1);

  std::vector<uint8_t> buf(static_cast<size_t>(records) * 11);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // One flag array per thread, so the threads mark authors without locks.
  std::vector<std::vector<uint8_t>> used(threads, std::vector<uint8_t>(static_cast<size_t>(authors), 0));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      // Neighbouring ranges share their bound, so no record is missed or written twice: 10 records
      // on 4 threads split at 2, 5 and 7.
      const int64_t from = records * t / threads, to = records * (t + 1) / threads;
      for (int64_t i = from; i < to; ++i) {
        const int64_t d = i / perDay;
        int y, m, dd;
        civilFromDays(day0 + d, &y, &m, &dd);
        const uint32_t packed = static_cast<uint32_t>((y - 1970) * 512 + m * 32 + dd);
        // 1970-01-01 was a Thursday; Sunday is 0.
        const int wd = static_cast<int>(((day0 + d) % 7 + 11) % 7);
        // Author and hour depend on i alone, so the number of threads does not change the output.
        const uint32_t a = table[static_cast<uint64_t>(i) * 2654435761ull % tsize];
        used[t][a] = 1;
        const int h = hours[static_cast<uint64_t>(i) * 40503ull % hours.size()];
        // Record 0 becomes 01 00 00 00, 21 34, 01, 01 00 7D 00: number 1, 1996-01-01, hour 0 on a
        // Monday, author 0.
        uint8_t* p = buf.data() + static_cast<size_t>(i) * 11;
        put32(p, static_cast<uint32_t>(i + 1));
        p[4] = static_cast<uint8_t>(packed);
        p[5] = static_cast<uint8_t>(packed >> 8);
        p[6] = static_cast<uint8_t>(h * 8 + wd);
        put32(p + 7, useridOf(a));
      }
    });
  for (std::thread& t : pool) t.join();
  FILE* f = std::fopen((folder + "/FORUM.12").c_str(), "wb");
  // fclose is checked as well, because buffered bytes may fail to reach the file only then.
  if (f == nullptr || std::fwrite(buf.data(), 1, buf.size(), f) != buf.size() || std::fclose(f) != 0) return 1;
  std::vector<uint8_t> list;
  // Going up in k writes the ids in ascending order, each once.
  for (int64_t k = 0; k < authors; ++k) {
    bool any = false;
    for (unsigned t = 0; t < threads; ++t) any = any || used[t][static_cast<size_t>(k)];
    if (!any) continue;
    list.resize(list.size() + 4);
    put32(list.data() + list.size() - 4, useridOf(k));
  }
  f = std::fopen((folder + "/FORUM12.UID").c_str(), "wb");
  if (f == nullptr || std::fwrite(list.data(), 1, list.size(), f) != list.size() || std::fclose(f) != 0) return 1;
  std::printf("%lld\n", static_cast<long long>(list.size() / 4));
  return 0;
}
