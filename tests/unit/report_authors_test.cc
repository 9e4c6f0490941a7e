#include "cli/report_authors.h"

#include <gtest/gtest.h>

#include "db/run_state.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// A person's canonical userid is that of the whole userid list: leaving
// out the records of its proper address (--from) must not make another of
// its userids the one shown.
TEST(ReportAuthorsTest, TheCanonicalUseridStaysWhateverRecordsAreKept) {
  FakePlatform fake;
  RunState state(fake.platform);
  fake.fs.put("LIST1.NAM",
              "PALIMBER NAMES 2 utc\n1\t10\tann@x.org\tAnn Lee\n2\t20\tbob@y.org\tBob\n"
              "3\t30\tAnn.Lee@work.example\tLee, Ann\n");
  state.readFiles.namesPath = "LIST1.NAM";
  fake.fs.put("mm", "Ann Lee <ann@x.org> <Ann.Lee@work.example>\n");
  state.useridList = {1, 2, 3};
  ReportAuthors authors;
  std::string error;
  ASSERT_TRUE(authors.loadNames(state, &error)) << error;
  authors.loadMailmap(fake.fs, "mm");
  authors.prepare(state);
  // The records kept are those of userids 2 and 3 only.
  state.useridList = {2, 3};
  authors.join(state);
  EXPECT_EQ(state.useridList, (std::vector<UseridNumber>{1, 2}));
  ASSERT_EQ(state.useridAliases.size(), 1u);
  EXPECT_EQ(state.useridAliases[0].userid, 3);
  EXPECT_EQ(state.useridAliases[0].position, 1);

  report::Table t;
  t.report = "userids";
  t.columns = {"userid", "messages"};
  t.rows = {{std::string("0,1"), int64_t{4}}, {std::string("0,2"), int64_t{1}}};
  authors.addColumns(t, AuthorPrivacy::kAddresses);
  EXPECT_EQ(report::valueText(t.rows[0][1]), "Ann Lee");
  EXPECT_EQ(report::valueText(t.rows[1][1]), "Bob");
}

}  // namespace
}  // namespace palimber
