#include "archive/batch_pipeline.h"

namespace palimber::archive {

size_t pipelineWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  // Past three, the scan alone sets the pace.
  return cores <= 1 ? 0 : std::min<size_t>(cores - 1, 3);
}

}  // namespace palimber::archive
