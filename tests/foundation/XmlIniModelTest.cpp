/*
 * Tests TXmlIni's in-memory model: a document holds sections in insertion order, a section holds
 * keys, and a key holds text whose data type is detected or set. The tests cover type detection,
 * typed reads and writes through the document's INI-style calls, and name lookup with and without
 * case sensitivity. They also cover renaming rules, Equals, Append and CopyFrom, positions out of
 * range, sections and keys without an owner, and the recursive document lock.
 */
#include <gtest/gtest.h>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"
#include "support/ScopedEnv.h"

namespace qgx {
namespace {

TEST(XmlIniModel, TypeDetectionOfTexts) {
  // In POSIX form "CST-8" is eight hours east of UTC, matching the "+08:00" offsets in the texts
  // below.
  test::ScopedEnv tz("TZ", std::string("CST-8"));
  struct Case {
    const char* text;
    TXmlIniDataType type;
  };
  // Integers have no leading zero or plus sign, "1" and "0" count as integers before booleans, a
  // float with a trailing zero stays text, dates take the dash form, and an empty text is detected
  // as a date-time.
  const Case cases[] = {
      {"5", xidtInteger},
      {"-17", xidtInteger},
      {"1", xidtInteger},  // a number before a boolean word
      {"0", xidtInteger},
      {"05", xidtText},
      {"+5", xidtText},
      {"true", xidtBool},
      {"YES", xidtBool},
      {"不正確", xidtBool},
      {" yes", xidtText},  // not trimmed
      {"1.5", xidtFloat},
      {"1E20", xidtFloat},
      {"1.50", xidtText},
      {"2024-01-05", xidtDateTime},
      {"2024-01-05T13:05:09.007+08:00", xidtDateTime},
      {"13:05:09.007+08:00", xidtDateTime},
      {"2024/01/05", xidtText},
      {"?BASE64?AP8=", xidtBinary},
      {"臺北市", xidtText},
      {"", xidtDateTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DetectXmlIniDataType(c.text), c.type);
  }
  TXmlIniKey fresh("k");
  // A key created empty stays text, though detection on "" gives a date-time.
  EXPECT_EQ(fresh.DataType(), xidtText);  // created empty: not detected
  TXmlIniKey key("k", "05");
  EXPECT_EQ(key.DataType(), xidtText);
  // A typed setter writes the text and sets the type together.
  key.SetAsInteger(5);
  EXPECT_EQ(key.Text(), "5");
  EXPECT_EQ(key.DataType(), xidtInteger);
}

TEST(XmlIniModel, AsBoolAndTypedValues) {
  TXmlIniKey key("k");
  // AsBool trims, unlike detection, where " yes" stayed text.
  for (const char* t : {"Yes", "ON", "對", " true "}) {
    key.SetText(t);
    EXPECT_TRUE(key.AsBool()) << t;
  }
  for (const char* t : {"2", "不", "false", ""}) {
    key.SetText(t);
    EXPECT_FALSE(key.AsBool()) << t;
  }
  key.SetAsBool(true);
  EXPECT_EQ(key.Text(), "true");
  key.SetText("12abc");
  // Text that is only partly a number reads as 0.
  EXPECT_EQ(key.AsInteger(), 0);
  // Setting the type rewrites the text to the converted value.
  key.SetDataType(xidtInteger);
  EXPECT_EQ(key.Text(), "0");
  key.SetAsFloat(0.25);
  EXPECT_EQ(key.Text(), "0.25");
  EXPECT_EQ(key.AsFloat(), 0.25);
}

TEST(XmlIniModel, TypedReadsGiveTheDefaultUntilAWriteOfTheirType) {
  test::ScopedEnv tz("TZ", std::string("CST-8"));
  const TDateTime moment = EncodeDate(2024, 1, 5) + EncodeTime(13, 5, 9, 7);
  TXmlIni doc;
  // Reads before any write give the defaults, and do not create the key.
  EXPECT_EQ(doc.ReadFloat("S", "f", 1.5), 1.5);
  EXPECT_EQ(doc.ReadDateTime("S", "dt", moment), moment);
  EXPECT_EQ(doc.ReadDate("S", "d", 2.0), 2.0);
  EXPECT_EQ(doc.ReadTime("S", "t", 0.5), 0.5);
  EXPECT_FALSE(doc.ValueExists("S", "f"));

  doc.WriteFloat("S", "f", 0.25);
  doc.WriteDateTime("S", "dt", moment);
  doc.WriteDate("S", "d", moment);
  doc.WriteTime("S", "t", moment);
  std::vector<std::string> lines;
  // Each typed write formats by its type: date-time with offset, date only, time with offset.
  doc.ReadSection("S", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"f=0.25", "dt=2024-01-05T13:05:09.007+08:00", "d=2024-01-05",
                                             "t=13:05:09.007+08:00"}));
  // Section and key names are matched ignoring case.
  EXPECT_EQ(doc.ReadFloat("s", "F", 0), 0.25);
  // The tolerance is half a millisecond in days: 0.5 / 86,400,000.
  EXPECT_NEAR(doc.ReadDateTime("S", "dt", 0), moment, 0.5 / 86400000.0);
  EXPECT_EQ(doc.ReadDate("S", "d", 0), EncodeDate(2024, 1, 5));
  EXPECT_NEAR(doc.ReadTime("S", "t", 0), EncodeTime(13, 5, 9, 7), 0.5 / 86400000.0);

  // Deleting a missing name does nothing; "s" removes section "S" by case-insensitive match.
  doc.Delete("missing");
  doc.Delete("s");
  EXPECT_FALSE(doc.SectionExists("S"));
  doc.WriteFloat("S", "f", 0.5);
  doc.EraseSection("S");
  EXPECT_FALSE(doc.SectionExists("S"));
}

TEST(XmlIniModel, SectionsTakeNameValueLinesAndKeepTheirOwnSettings) {
  TXmlIniSection s("S");
  EXPECT_EQ(s.XmlEncoding(), xetUTF_16);
  EXPECT_FALSE(s.CaseSensitive());
  // Setting by name creates the key; setting by position 0 changes the first key.
  s.SetValues("a", "1");
  s.SetValues(0, "changed");
  EXPECT_EQ(s.Values("A"), "changed");
  s.Append(std::vector<std::string>{"b=2=3", "c"});  // split at the first "="; no "=": an empty value
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.Values("b"), "2=3");
  EXPECT_TRUE(s.Exists("c"));

  s.SetXmlEncoding(xetUTF_8);
  EXPECT_EQ(s.XmlEncoding(), xetUTF_8);
  // CopyFrom clears the section before adding the lines.
  s.CopyFrom(std::vector<std::string>{"x=9"});
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Values("x"), "9");
  EXPECT_EQ(s.XmlEncoding(), xetUTF_16);  // the copy starts from a cleared section
  s.SetCaseSensitive(true);
  EXPECT_TRUE(s.CaseSensitive());
  // Once case-sensitive, "X" no longer finds "x".
  EXPECT_FALSE(s.Exists("X"));

  s.SetCompressed(true);
  EXPECT_TRUE(s.Compressed());
  s.SetRaiseException(true);  // passed on to every key
  EXPECT_TRUE(s["x"].RaiseException());
}

TEST(XmlIniModel, BytesAndTextAreTwoViewsOfOneValue) {
  TXmlIniKey bin("b");
  bin.SetAsStream(std::string("\x00\xff", 2));
  EXPECT_EQ(bin.DataType(), xidtBinary);
  // Binary values show as "?BASE64?" followed by the Base64 of their bytes.
  EXPECT_EQ(bin.Text(), "?BASE64?AP8=");

  TXmlIniKey other("o");
  // Text with the binary prefix reads as bytes and makes the key binary.
  other.SetText("?BASE64?AP8=");
  EXPECT_EQ(other.AsStream(), std::string("\x00\xff", 2));
  EXPECT_EQ(other.DataType(), xidtBinary);

  TXmlIniKey text("t", "臺北");
  // A text's byte view is its text in the system code page; switching the type to binary and back
  // keeps the value.
  EXPECT_EQ(text.AsStream(), "\xbb\x4f\xa5\x5f");  // the system code page
  text.SetDataType(xidtBinary);
  EXPECT_EQ(text.AsStream(), "\xbb\x4f\xa5\x5f");
  text.SetDataType(xidtText);
  EXPECT_EQ(text.Text(), "臺北");

  TXmlIni doc;
  doc.WriteBinaryStream("S", "data", std::string("\x01\x02\x03", 3));
  std::string out;
  // The read returns the number of bytes.
  EXPECT_EQ(doc.ReadBinaryStream("S", "data", out), 3u);
  EXPECT_EQ(out, std::string("\x01\x02\x03", 3));
}

TEST(XmlIniModel, ItemsCreateWhatIsMissingAndCollationTidiesItAway) {
  TXmlIni doc;
  // Indexing creates the missing section and key.
  EXPECT_EQ(doc["Admin"]["X"].Text(), "");
  EXPECT_TRUE(doc.Exists("Admin", "X"));
  EXPECT_EQ(doc.ReadString("Other", "Y", "dflt"), "dflt");
  EXPECT_TRUE(doc.SectionExists("Other"));      // reads create the section...
  EXPECT_FALSE(doc.ValueExists("Other", "Y"));  // ...never the key
  // Collation removes the empty key and the sections left without keys, emptying the document.
  doc.Collation();
  EXPECT_EQ(doc.Count(), 0);

  doc.WriteInteger("Admin", "QGXPort", 8800);
  EXPECT_EQ(doc["Admin"]["QGXPort"].AsInteger(), 8800);
  EXPECT_EQ(doc.ReadInteger("admin", "qgxport", 0), 8800);  // names ignore case by default
  doc.DeleteKey("Admin", "QGXPort");
  // DeleteKey leaves the key in place; the Collation below then removes it with its now empty
  // section.
  EXPECT_TRUE(doc.ValueExists("Admin", "QGXPort"));
  doc.Collation();
  EXPECT_FALSE(doc.SectionExists("Admin"));
}

TEST(XmlIniModel, CaseSensitivityRebuildsTheIndex) {
  TXmlIni doc;
  doc["Admin"]["Key"].SetText("1");
  doc["Bravo"]["k"].SetText("2");
  // Without case sensitivity both names find the same section.
  EXPECT_EQ(&doc["admin"], &doc["Admin"]);
  // Switching rebuilds the index, so "admin" no longer finds "Admin" and indexing creates a third
  // section.
  doc.SetCaseSensitive(true);
  TXmlIniSection& lower = doc["admin"];
  EXPECT_NE(&lower, &doc["Admin"]);
  EXPECT_EQ(doc.Count(), 3);
  EXPECT_FALSE(doc["Admin"].Exists("key"));
  EXPECT_TRUE(doc["Admin"].Exists("Key"));
  std::vector<std::string> names;
  doc.ReadSections(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Admin", "Bravo", "admin"}));  // insertion order
}

TEST(XmlIniModel, RenamingKeepsTheIndexAndRefusesTakenNames) {
  TXmlIni doc;
  TXmlIniSection& s = doc["S"];
  s["A"].SetText("a");
  s["C"].SetText("c");
  // The new name is trimmed, and the index is updated so the key is found under "B".
  s["A"].SetName(" B ");
  EXPECT_EQ(s["B"].Text(), "a");
  EXPECT_EQ(s["C"].Text(), "c");
  EXPECT_EQ(s.Count(), 2);
  try {
    // "c" matches "C" ignoring case, so the rename throws and the value stays.
    s["B"].SetName("c");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Key \"c\" already exists.");
  }
  EXPECT_EQ(s["B"].Text(), "a");
  doc["T"]["k"].SetText("x");
  // Sections follow the same rule: "s" matches "S".
  EXPECT_THROW(doc["T"].SetName("s"), Exception);
  s["B"].SetName("b");  // only the case changes: allowed
  EXPECT_EQ(s.Keys(0).Name(), "b");
}

TEST(XmlIniModel, EqualsLooksOneWayAndAppendMerges) {
  TXmlIni small;
  small["A"]["k"].SetText("1");
  TXmlIni big;
  big["A"]["k"].SetText("1");
  big["B"]["k"].SetText("2");
  // Equals checks only that each value of this document is also in the other.
  EXPECT_TRUE(small.Equals(big));
  EXPECT_FALSE(big.Equals(small));

  small["A"]["k"].SetText("changed");
  small["A"]["new"].SetText("n");
  // Append overwrites matching keys, adds new ones and keeps the rest.
  big.Append(small);
  EXPECT_EQ(big["A"]["k"].Text(), "changed");
  EXPECT_EQ(big["A"]["new"].Text(), "n");
  EXPECT_EQ(big["B"]["k"].Text(), "2");

  TXmlIni copy;
  copy["Z"]["z"].SetText("gone");
  // CopyFrom clears first, so section Z goes.
  copy.CopyFrom(big);
  EXPECT_TRUE(copy.Equals(big));
  EXPECT_TRUE(big.Equals(copy));
  EXPECT_FALSE(copy.SectionExists("Z"));

  std::vector<std::string> lines;
  copy.ReadSectionValues("A", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"k=changed", "new=n"}));
  // A section can also be compared with "name=value" lines.
  EXPECT_TRUE(copy["A"].Equals(lines));
}

TEST(XmlIniModel, PositionsOutOfRangeGiveTheSectionOfTheEmptyName) {
  TXmlIni doc;
  doc["A"]["k"].SetText("1");
  doc["B"]["k"].SetText("1");
  doc["C"]["k"].SetText("1");
  // An out-of-range position gives the section with the empty name, creating it, so the count goes
  // from 3 to 4.
  TXmlIniSection& s = doc.Sections(99);
  EXPECT_EQ(s.Name(), "");
  EXPECT_EQ(doc.Count(), 4);
  // A negative position gives the same section.
  EXPECT_EQ(&doc.Sections(-1), &s);
  EXPECT_EQ(doc.Sections(1).Name(), "B");
  // A key position out of range gives a key with an empty name.
  EXPECT_EQ(doc["A"].Keys(5).Name(), "");
  EXPECT_EQ(doc["A"].Values(0), "1");
  EXPECT_EQ(doc["A"].Values("missing"), "");
  EXPECT_FALSE(doc["A"].Exists("missing"));
}

TEST(XmlIniModel, SectionsWithoutOwnerStandAlone) {
  TXmlIniSection section(" Free ");
  EXPECT_EQ(section.Name(), "Free");
  // A section without a document has position -1.
  EXPECT_EQ(section.Index(), -1);
  section["k"].SetText("v");
  // A key inside a section has a position even when the section has no owner.
  EXPECT_EQ(section["k"].Index(), 0);
  TXmlIniKey key("x");
  EXPECT_EQ(key.Index(), -1);
}

TEST(XmlIniModel, TheDocumentLockIsRecursive) {
  TXmlIni doc;
  // Each lock holds the document's lock until the end of the scope; both are taken on the same
  // thread.
  TXmlIniLock outer(doc);
  TXmlIniLock inner(doc);  // would dead-lock if it were not
  doc["A"]["k"].SetText("1");
  SUCCEED();
}

}  // namespace
}  // namespace qgx
