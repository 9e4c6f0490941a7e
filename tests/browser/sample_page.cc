// Writes the HTML report of the sample tables to the file named by the
// first argument, for the browser test.
#include <cstdio>
#include <fstream>

#include "report/html_page.h"
#include "tests/browser/sample_report.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_sample_page PAGE.html\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << palimber::report::toHtml(palimber::report::testing::sampleReport());
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
