#include "cli/report_author_pages.h"

namespace palimber {

bool writeAuthorPages(RunState& state, const ReportAuthors& authors, AuthorPrivacy privacy,
                      int64_t count, const std::string& dir,
                      std::vector<std::pair<std::string, std::string>>* links) {
  (void)state;
  (void)authors;
  (void)privacy;
  (void)count;
  (void)dir;
  links->clear();
  return true;
}

}  // namespace palimber
