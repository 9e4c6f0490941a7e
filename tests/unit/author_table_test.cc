/*
 * Parses mailmap text and looks up commit identities in it, then builds author tables from a
 * userid list, an optional names file and an optional mailmap. The parsed mailmap feeds the table,
 * which uses it to decide which userids count as one author. Positions in a table start at 1 and
 * follow the order of the userid list, so a position and a userid often differ. Lookup results,
 * labels and searches are compared with literal values worked out from these small inputs.
 */
#include "authors/author_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authors/mailmap.h"

namespace palimber {
namespace {

// An empty field in the lookup result means the mailmap has no replacement for that part. The
// first form changes only the name, the second only the address, and an unmatched identity gives
// two empty strings.
TEST(MailmapTest, TheFourFormsCommentsAndCase) {
  Mailmap m;
  size_t line = 0;
  std::string why;
  ASSERT_TRUE(Mailmap::parse("# people\n"
                             "Ann Smith <ann@x.org>\n"
                             "<bob@y.org> <Bob@Old.Example>\n"
                             "Cy Jones <cy@z.org> <cyj@work.example>   # since 2019\n"
                             "Dee <dee@x.org> Dee at Work <dee@work.example>\n"
                             "\n",
                             &m, &line, &why))
      << line << ": " << why;
  // The last case has a known proper name but no address: a name alone matches nothing.
  const struct {
    const char* address;
    const char* name;
    const char* properName;
    const char* properAddress;
  } cases[] = {
      {"ANN@x.org", "", "Ann Smith", ""},
      {"bob@old.example", "Bobby", "", "bob@y.org"},
      {"cyj@work.example", "C.", "Cy Jones", "cy@z.org"},
      {"dee@work.example", "dee at work", "Dee", "dee@x.org"},  // the name must match too
      {"dee@work.example", "Someone Else", "", ""},
      {"nobody@x.org", "Nobody", "", ""},
      {"", "Ann Smith", "", ""},
  };
  for (const auto& c : cases) {
    const Mailmap::Proper p = m.lookup(c.address, c.name);
    EXPECT_EQ(p.name, c.properName) << c.address;
    EXPECT_EQ(p.address, c.properAddress) << c.address;
  }
}

TEST(MailmapTest, LinesThatAreNoneOfTheFormsAreRefusedByNumber) {
  const struct {
    const char* text;
    size_t line;
  } cases[] = {
      {"Ann <ann@x.org>\nJust a name\n", 2},
      {"Ann <ann@x.org\n", 1},
      {"<ann@x.org>\n", 1},
      {"\n\nA <a@x> <b@x> <c@x>\n", 3},
      {"A <a@x> trailing words\n", 1},
      {"A <> <b@x>\n", 1},
  };
  for (const auto& c : cases) {
    Mailmap m;
    size_t line = 0;
    std::string why;
    EXPECT_FALSE(Mailmap::parse(c.text, &m, &line, &why)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_FALSE(why.empty());
  }
}

TEST(MailmapTest, CrlfLinesAndTheLaterOrTheNamedLineWins) {
  Mailmap m;
  size_t line = 0;
  std::string why;
  ASSERT_TRUE(Mailmap::parse("Old <old@x.org> <b@x.org>\r\n"
                             "New <new@x.org> <B@X.ORG>\r\n"
                             "Work <work@x.org> Bee <b@x.org>\r\n",
                             &m, &line, &why))
      << line << ": " << why;
  const struct {
    const char* name;
    const char* properName;
    const char* properAddress;
  } cases[] = {
      {"BEE", "Work", "work@x.org"},  // the line with the commit name first
      {"Someone", "New", "new@x.org"},
      {"", "New", "new@x.org"},
  };
  for (const auto& c : cases) {
    const Mailmap::Proper p = m.lookup("b@x.org", c.name);
    EXPECT_EQ(p.name, c.properName) << c.name;
    EXPECT_EQ(p.address, c.properAddress) << c.name;
  }
}

// Userids 3 and 5 have an address but no name, and userids 3 and 7 share an address apart from
// case. The tests below depend on these gaps and duplicates.
NamesFile names() {
  NamesFile n;
  n.authors = {{1, 0, "ann@x.org", "Ann"},
               {2, 0, "bob@old.example", "Bob"},
               {3, 0, "ann@home.example", ""},
               {5, 0, "bob@y.org", ""},
               {7, 0, "Ann@Home.Example", "Ann H"}};
  return n;
}

TEST(AuthorTableTest, AMailmapJoinsAddressesUnderTheProperOne) {
  // Positions 1 to 6 hold these userids, so userid 5 is at position 4 and userid 7 at position 5.
  const std::vector<UseridNumber> list = {1, 2, 3, 5, 7, 9};
  const NamesFile n = names();
  Mailmap m;
  size_t line;
  std::string why;
  ASSERT_TRUE(Mailmap::parse("Ann Smith <ann@x.org> <ann@home.example>\n<bob@y.org> <bob@old.example>\n", &m,
                             &line, &why));
  const AuthorTable t(list, &n, &m);
  EXPECT_TRUE(t.joined());
  // Ann's three addresses (two differ in case only) are one author, shown
  // under the userid of the proper address; Bob the same.
  EXPECT_EQ(t.canonical(1), 1);
  EXPECT_EQ(t.canonical(3), 1);
  EXPECT_EQ(t.canonical(5), 1);
  EXPECT_EQ(t.canonical(2), 4);
  EXPECT_EQ(t.canonical(4), 4);
  EXPECT_EQ(t.canonical(6), 6);  // userid 9 has no names entry
  // Position 0 stands for no listed userid and maps to itself.
  EXPECT_EQ(t.canonical(0), 0);
  EXPECT_EQ(t.author(3).name, "Ann Smith");
  EXPECT_EQ(t.author(3).address, "ann@x.org");
  EXPECT_EQ(t.author(2).name, "Bob");  // the proper address had no name
  EXPECT_EQ(t.author(2).userid, 5);
  // Without a mailmap every userid is an author of its own.
  const AuthorTable plain(list, &n, nullptr);
  EXPECT_FALSE(plain.joined());
  // Position 5 shares its address with position 3 apart from case, but equal addresses alone join
  // nothing.
  EXPECT_EQ(plain.canonical(5), 5);
}

TEST(AuthorTableTest, LabelsByPrivacyAndAuthorsFoundByUseridAddressOrName) {
  const std::vector<UseridNumber> list = {1, 2, 3, 5, 8193};
  const NamesFile n = names();
  const AuthorTable t(list, &n, nullptr);
  EXPECT_EQ(t.label(1, AuthorPrivacy::kAddresses), "Ann");
  // With no name to show, the label falls back to the address, or to the userid text where
  // addresses are withheld.
  EXPECT_EQ(t.label(3, AuthorPrivacy::kAddresses), "ann@home.example");
  EXPECT_EQ(t.label(3, AuthorPrivacy::kNamesOnly), "0,3");
  EXPECT_EQ(t.label(3, AuthorPrivacy::kAnonymous), "author 3");
  EXPECT_EQ(t.shownAddress(1, AuthorPrivacy::kNamesOnly), "");
  // Userid 8193 has no names entry, so its text is shown: 8193 = 1 * 8192 + 1 gives "1,1".
  EXPECT_EQ(t.label(5, AuthorPrivacy::kAddresses), "1,1");

  int64_t pos = 0;
  std::vector<int64_t> several;
  EXPECT_EQ(t.find("1,1", &pos, &several), AuthorTable::Found::kOne);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(t.find("BOB@old.example", &pos, &several), AuthorTable::Found::kOne);
  EXPECT_EQ(pos, 2);
  // Names match whole: userid 7, "Ann H", is not in this list, which leaves one Ann.
  EXPECT_EQ(t.find("ann", &pos, &several), AuthorTable::Found::kOne);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(t.find("nobody", &pos, &several), AuthorTable::Found::kNone);
  // Well formed, but userid 4 is not in the list.
  EXPECT_EQ(t.find("0,4", &pos, &several), AuthorTable::Found::kNone);

  NamesFile twice = names();
  // Index 1 is userid 2, so two authors now match when case is ignored, and both positions are
  // returned in list order.
  twice.authors[1].name = "ANN";
  const AuthorTable t2(list, &twice, nullptr);
  EXPECT_EQ(t2.find("Ann", &pos, &several), AuthorTable::Found::kSeveral);
  EXPECT_EQ(several, (std::vector<int64_t>{1, 2}));

  // A captured database: userid texts only.
  const AuthorTable captured(list, nullptr, nullptr);
  // Without a names file there is no name or address to search or show, even at the most open
  // privacy setting.
  EXPECT_FALSE(captured.imported());
  EXPECT_EQ(captured.label(1, AuthorPrivacy::kAddresses), "0,1");
  EXPECT_EQ(captured.find("Ann", &pos, &several), AuthorTable::Found::kNone);
}

}  // namespace
}  // namespace palimber
