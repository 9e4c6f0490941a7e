/*
 * Exercises reading and rebuilding an imported database, whose records, userid list, names and ids
 * lie in four files that must agree. A fixture writes the four files to a fake platform, opens
 * them, and reads them either whole into an ImportedDatabase or streamed into an ImportedBase. The
 * whole form is moved into an ImportedRebuild, which is offered messages, then numbers them, and
 * then either reports that nothing changed or commits through a MergeSession. The fixture's
 * RunState ties the steps together, since it names the files for the reads and for the commit.
 * Results are checked as exact file contents.
 */
#include "db/imported_rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/database_set.h"
#include "db/run_state.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// A userid of 0 makes a record marked by a Remove. Date and hour byte are fixed, the latter at 85,
// the same values the offers below pass, so records differ in number and userid alone.
MessageRecord rec(int32_t number, UseridNumber user) {
  MessageRecord r;
  r.msgNumber = number;
  r.date = 13349;
  r.hourDay = 8 * 10 + 5;
  r.userid = user;
  return r;
}

// Four bytes a userid, in the order given and without sorting or dropping repeats, so a test must
// pass the list as the file should hold it.
std::string uidList(const std::vector<UseridNumber>& us) {
  std::string out;
  for (UseridNumber u : us) {
    uint8_t b[4];
    putInt32(b, u);
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  return out;
}

// LIST.1 with its userid list, names and ids, as an import leaves them.
struct ImportedFixture {
  ImportedFixture() : state(fake.platform) {
    put({rec(1000, 1), rec(1001, 5), rec(2000, 1)}, {1, 5},
        "PALIMBER NAMES 2 local\n1\t2000\tAnn@X.org\tAnn\n5\t1001\tbob@y.org\tBob\n",
        "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\tb1\n2000\t2000\ta2\n");
  }
  // Replaces all four files together, so that nothing of the default set is left to disagree with
  // the new one. Tests that need other contents call it before open().
  void put(const std::vector<MessageRecord>& rs, const std::vector<UseridNumber>& uids,
           const std::string& names, const std::string& ids) {
    fake.fs.put("LIST.1", testing::encodeRecords(rs));
    fake.fs.put("LIST1.UID", uidList(uids));
    fake.fs.put("LIST1.NAM", names);
    fake.fs.put("LIST1.IDS", ids);
  }
  // Sets the names and the section directly, where a run would ask for them, and must come before
  // read(), which takes its file names from the state.
  void open() {
    state.databaseName = "LIST.1";
    state.useridListName = "LIST1.UID";
    state.sectionText = "1";
    state.sectionNumber = 1;
    openDatabase(state);
  }
  // Reads the files as they are at the call, so a test may change one and read again without
  // opening anew.
  bool read(DatabaseKind* kind, ImportedDatabase* db, std::string* error) {
    return readDatabaseSet(fake.fs, state.readFiles, kind, db, error);
  }
  // Gives "number:userid " for each record in file order, with a space after the last one too. The
  // loop condition leaves out a partial record at the end.
  std::string records() const {
    std::string out;
    const std::string& b = fake.fs.get("LIST.1");
    for (size_t off = 0; off + kRecordSize <= b.size(); off += kRecordSize) {
      const MessageRecord r = decodeRecord(reinterpret_cast<const uint8_t*>(b.data() + off));
      out += std::to_string(r.msgNumber) + ":" + std::to_string(r.userid) + " ";
    }
    return out;
  }

  // Must stay declared before state, which is constructed from its platform: members are
  // initialised in the order of their declaration.
  FakePlatform fake;
  RunState state;
};

// The same three records and userid list go with each pair of names and ids, so the verdict
// depends on those two files alone. Userid 5 appears in the messages as 0,5, prefix and suffix.
TEST(DatabaseSetTest, FilesThatDoNotBelongTogetherAreRefused) {
  const std::string names = "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n5\t1001\tbob@y.org\tBob\n";
  const std::string ids = "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\tb1\n2000\t2000\ta2\n";
  const struct {
    const char* what;
    std::string names, ids;
    const char* error;  // empty: accepted
  } cases[] = {
      {"whole", names, ids, ""},
      {"an id short", names, "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\tb1\n", "LIST1.IDS: 2 ids for 3"},
      {"ids of other messages", names, "PALIMBER IDS 1\n1000\t1000\ta1\n1002\t1000\tb1\n2000\t2000\ta2\n",
       "LIST1.IDS: ids of other messages"},
      {"an id twice", names, "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\ta1\n2000\t2000\ta2\n",
       "LIST1.IDS: the id of message 1001 twice"},
      {"a name for nobody", names + "9\t5\tcy@z.org\tCy\n", ids,
       "LIST1.NAM: userid 0,9 is not in the database"},
      {"an address twice", "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n5\t1001\tann@x.org\tBob\n",
       ids, "LIST1.NAM: the address of userid 0,5 twice"},
      {"a userid twice", "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n1\t1001\tbob@y.org\tBob\n", ids,
       "LIST1.NAM: userid 0,1 twice"},
      {"no ids file", names, "", "LIST1.IDS: 0 ids for 3"},
      // A damaged line is named before an id twice, and that before a count.
      {"an id twice, then a damaged line", names, "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\ta1\n2000\tx\ta2\n",
       "LIST1.IDS: not an ids file"},
      {"an id twice, one short", names, "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\ta1\n",
       "LIST1.IDS: the id of message 1001 twice"},
      {"numbers back", names, "PALIMBER IDS 1\n1000\t1000\ta1\n999\t1000\tb1\n2000\t2000\ta2\n",
       "LIST1.IDS: message numbers out of order"},
      {"no line end", names, "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\tb1\n2000\t2000\ta2",
       "LIST1.IDS: not an ids file"},
      {"escapes", names, "PALIMBER IDS 1\n1000\t1000\ta\\t1\n1001\t1000\tb\\\\1\n2000\t2000\ta2\n", ""},
      {"not ours", "PALIMBER NAMES 9 local\n", ids, "LIST1.NAM: not a names file"},
      // A userid without a name is a lagging names file: its numbers stay
      // in use, and new authors are numbered above them.
      {"a userid without a name", "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n", ids, ""},
  };
  for (const auto& c : cases) {
    ImportedFixture f;
    f.put({rec(1000, 1), rec(1001, 5), rec(2000, 1)}, {1, 5}, c.names, c.ids);
    // put() has just written an empty file. Removing it makes this the case of a missing ids file,
    // which is reported as 0 ids for 3 records.
    if (c.ids.empty()) f.fake.fs.remove("LIST1.IDS");
    f.open();
    DatabaseKind kind;
    ImportedDatabase db;
    std::string error;
    const bool ok = f.read(&kind, &db, &error);
    EXPECT_EQ(ok, *c.error == '\0') << c.what << ": " << error;
    if (!ok) {
      // Finding the expected text at position 0 is a prefix test, so a message may go on after it.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    } else {
      EXPECT_EQ(kind, DatabaseKind::kImported) << c.what;
    }
    // An import reads the files streamed, to the same verdict word for word.
    DatabaseKind streamedKind;
    ImportedBase base;
    std::string streamedError;
    EXPECT_EQ(readImportedBase(f.fake.fs, f.state.readFiles, 0, &streamedKind, &base, &streamedError), ok)
        << c.what;
    // Compared for accepted sets too, where neither reader may leave a text behind.
    EXPECT_EQ(streamedError, error) << c.what;
    if (ok) {
      EXPECT_EQ(base.records, db.records.size()) << c.what;
      EXPECT_EQ(base.ids.size(), db.ids.size()) << c.what;
      EXPECT_EQ(base.highestUserid, db.highestUserid) << c.what;
    }
  }
}

TEST(DatabaseSetTest, StreamedReadKeepsWhatARebuildNeeds) {
  ImportedFixture f;
  // The second record marked by a Remove: its id is free again.
  f.put({rec(1000, 1), rec(1001, 0), rec(2000, 7)}, {1, 5, 7},
        "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n5\t1001\tbob@y.org\tBob\n",
        "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t990\tb1\n2000\t1990\ta\\\\2\n");
  f.open();
  DatabaseKind kind;
  ImportedBase base;
  std::string error;
  ASSERT_TRUE(readImportedBase(f.fake.fs, f.state.readFiles, 5, &kind, &base, &error)) << error;
  EXPECT_EQ(base.records, 3u);
  ASSERT_EQ(base.kept.size(), 2u);
  EXPECT_EQ(base.kept[1].msgNumber, 2000);
  // The second comes from the ids file, not from the message number, which is 2000 here.
  EXPECT_EQ(base.kept[1].seconds, 1990);
  // Positions in the file, counted from 0: the marked record 1001 is the second one. It still
  // counts in records above, but not in kept.
  EXPECT_EQ(base.marked, std::vector<uint64_t>{1});
  // Userid 5 is in the list and has a name, but no unmarked record carries it.
  EXPECT_EQ(base.keptUserids, (std::vector<UseridNumber>{1, 7}));
  EXPECT_TRUE(base.ids.contains(idHash("a1")));
  // The file holds two backslashes, the escape for one. The hash is of the id itself, with one
  // backslash, so an offered id can be compared without escaping it.
  EXPECT_TRUE(base.ids.contains(idHash("a\\2")));
  EXPECT_FALSE(base.ids.contains(idHash("b1")));
  EXPECT_TRUE(base.idsAsWritten);
  EXPECT_EQ(base.highestUserid, 7u);
  EXPECT_EQ(base.namesBytes, f.fake.fs.get("LIST1.NAM"));
}

TEST(DatabaseSetTest, KindsAndMarksOfAnInterruptedRemove) {
  ImportedFixture f;
  DatabaseKind kind;
  ImportedDatabase db;
  std::string error;
  // Marked records hide whose they were: their authors are still named.
  f.put({rec(1000, 1), rec(1001, 0), rec(2000, 1)}, {1, 5},
        "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n5\t1001\tbob@y.org\tBob\n",
        "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\tb1\n2000\t2000\ta2\n");
  f.open();
  ASSERT_TRUE(f.read(&kind, &db, &error)) << error;
  EXPECT_EQ(kind, DatabaseKind::kImported);

  f.fake.fs.remove("LIST1.NAM");
  ASSERT_TRUE(f.read(&kind, &db, &error));
  EXPECT_EQ(kind, DatabaseKind::kCaptured);  // a stale ids file alone makes nothing imported
  // With no records the database is empty, whatever the userid list and the ids file beside it
  // still hold.
  f.fake.fs.put("LIST.1", "");
  ASSERT_TRUE(f.read(&kind, &db, &error));
  EXPECT_EQ(kind, DatabaseKind::kEmpty);
}

TEST(ImportedRebuildTest, NumbersFromTimeAuthorsByAddressNamesByInstant) {
  ImportedFixture f;
  // The userid list names a userid above every author: a new author is
  // numbered above it, never with a number in use.
  f.fake.fs.put("LIST1.UID", uidList({1, 5, 9}));
  f.open();
  DatabaseKind kind;
  ImportedDatabase db;
  std::string error;
  ASSERT_TRUE(f.read(&kind, &db, &error)) << error;
  EXPECT_EQ(db.highestUserid, 9);
  // The rebuild takes over the database read, so db is not used after this and its highest userid
  // is checked before.
  ImportedRebuild rebuild(std::move(db), ImportClock::kLocal);
  auto offer = [&](const char* id, int64_t seconds, int64_t instant, const char* address, const char* name) {
    // The author comes first because the offer carries the number author() returns. The name is
    // given only after the offer is accepted, so a message that is there already cannot rename
    // anyone: "again" below never reaches the names file.
    const uint32_t author = rebuild.author(address);
    if (!rebuild.offer({id, seconds, author, 13349, 85})) return false;
    rebuild.nameAuthor(author, instant, name);
    return true;
  };
  EXPECT_FALSE(offer("a1", 1000, 1000, "ann@x.org", "Ann"));          // there already
  EXPECT_TRUE(offer("a3", 1000, 5000, "ANN@x.org", "Ann Later"));     // same author, same second
  EXPECT_TRUE(offer("c1", 1500, 1500, "cy@z.org", "Cy"));             // a new author
  EXPECT_TRUE(offer("c2", 3000, 900, "Cy@Z.org", "Cy Earlier"));      // later on the clock, earlier instant
  EXPECT_FALSE(offer("c2", 3000, 900, "cy@z.org", "again"));
  std::vector<std::string> noNumber;
  // Numbering follows the last offer and precedes the commit. The callback receives the ids for
  // which no number was found, and copies them because a string_view does not own its text.
  rebuild.number([&](std::string_view id, uint64_t) { noNumber.emplace_back(id); });
  EXPECT_TRUE(noNumber.empty());
  EXPECT_EQ(rebuild.addedCount(), 3u);
  MergeSession session(f.state, 2);
  session.addInput({"LIST.1", false});
  rebuild.commit(f.state, session);

  // 1000 and 1001 are taken: the message of second 1000 gets the next free
  // number that keeps the time order.
  EXPECT_EQ(f.records(), "1000:1 1001:5 1002:1 1500:10 2000:1 3000:10 ");
  EXPECT_EQ(f.fake.fs.get("LIST1.IDS"),
            "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\tb1\n1002\t1000\ta3\n1500\t1500\tc1\n"
            "2000\t2000\ta2\n3000\t3000\tc2\n");
  // Ann's name changes because instant 5000 is later than 2000, while her address keeps its stored
  // spelling. Cy stays "Cy" from instant 1500, since "Cy Earlier" has instant 900, though its
  // message has the higher number.
  EXPECT_EQ(f.fake.fs.get("LIST1.NAM"),
            "PALIMBER NAMES 2 local\n1\t5000\tAnn@X.org\tAnn Later\n5\t1001\tbob@y.org\tBob\n"
            "10\t1500\tcy@z.org\tCy\n");
  // Userid 9 has no message and leaves the list, yet the new author got 10 and not 9, because the
  // highest userid was taken before the rebuild.
  EXPECT_EQ(f.fake.fs.get("LIST1.UID"), uidList({1, 5, 10}));
}

TEST(ImportedRebuildTest, APackDropsTheIdsAndAuthorsOfRemovedMessages) {
  ImportedFixture f;
  f.put({rec(1000, 1), rec(1001, 0), rec(2000, 1)}, {1, 5},
        "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n5\t1001\tbob@y.org\tBob\n",
        "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1000\tb1\n2000\t2000\ta2\n");
  f.open();
  DatabaseKind kind;
  ImportedDatabase db;
  std::string error;
  ASSERT_TRUE(f.read(&kind, &db, &error)) << error;
  ImportedRebuild rebuild(std::move(db), ImportClock::kLocal);
  rebuild.number(nullptr);
  // Nothing was offered, but the marked record is still in the file, so there is something to
  // write.
  EXPECT_FALSE(rebuild.unchanged(f.fake.fs, f.state.files));
  MergeSession session(f.state, 1);
  session.addInput({"LIST.1", false});
  rebuild.commit(f.state, session);
  EXPECT_EQ(f.records(), "1000:1 2000:1 ");
  {
    // A marked message is gone with the rebuild: a copy from elsewhere is
    // new, and may take its number.
    ImportedFixture g;
    g.put({rec(1000, 1), rec(1001, 0), rec(2000, 1)}, {1, 5},
          "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n5\t1001\tbob@y.org\tBob\n",
          "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1001\tb1\n2000\t2000\ta2\n");
    g.open();
    ImportedDatabase marked;
    ASSERT_TRUE(g.read(&kind, &marked, &error)) << error;
    ImportedRebuild copy(std::move(marked), ImportClock::kLocal);
    // Accepted although b1 is in the ids file, because its record is marked. The address still
    // leads to userid 5, as the names file has kept bob, and number 1001 is free again for second
    // 1001.
    EXPECT_TRUE(copy.offer({"b1", 1001, copy.author("bob@y.org"), 13349, 85}));
    copy.number(nullptr);
    MergeSession s(g.state, 2);
    s.addInput({"LIST.1", false});
    copy.commit(g.state, s);
    EXPECT_EQ(g.records(), "1000:1 1001:5 2000:1 ");
    EXPECT_EQ(g.fake.fs.get("LIST1.IDS"), "PALIMBER IDS 1\n1000\t1000\ta1\n1001\t1001\tb1\n2000\t2000\ta2\n");
  }
  EXPECT_EQ(f.fake.fs.get("LIST1.IDS"), "PALIMBER IDS 1\n1000\t1000\ta1\n2000\t2000\ta2\n");
  // Bob's one message was the marked one, so his name goes with it.
  EXPECT_EQ(f.fake.fs.get("LIST1.NAM"), "PALIMBER NAMES 2 local\n1\t2000\tann@x.org\tAnn\n");
  // A second look finds nothing to do.
  ImportedDatabase again;
  ASSERT_TRUE(f.read(&kind, &again, &error)) << error;
  ImportedRebuild none(std::move(again), ImportClock::kLocal);
  none.number(nullptr);
  // The commit left no marked record and nothing was offered, so a repeated pack need not write
  // the files again.
  EXPECT_TRUE(none.unchanged(f.fake.fs, f.state.files));
}

}  // namespace
}  // namespace palimber
