// The numbers of messages added to an imported database, in time order:
// a message's number is at least its second since 1970, beyond every
// message of an earlier or the same second, below every later one; none
// is left for it when those two meet. The records kept stay as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace palimber {

struct KeptRecord {
  int32_t msgNumber;
  int64_t seconds;  // on the database's clock
};

class TimeNumbering {
 public:
  // `kept` in number order (and so in time order); it must outlive this.
  explicit TimeNumbering(const std::vector<KeptRecord>& kept) : kept_(kept) {}
  // The next message's number; the messages come in time order.
  std::optional<int32_t> next(int64_t seconds);

 private:
  const std::vector<KeptRecord>& kept_;
  size_t j_ = 0;
  int64_t last_ = 0;  // 0 is never a message's number
};

}  // namespace palimber
