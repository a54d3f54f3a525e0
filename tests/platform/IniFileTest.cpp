// Profile files: the Windows look-up rules and writes that keep the file.
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace qgx::platform {
namespace {

using qgx::test::ReadFile;
using qgx::test::WriteFile;

// The file opens with a UTF-8 byte-order mark and CRLF lines, and the cases check the look-up
// rules. Names match without regard to case, and spaces around names, values and "[ Setting ]" are
// trimmed. One pair of quotes is stripped. A ';' starts a comment only at the start of a line, so
// inside Text it stays part of the value. Of two equal sections or keys the first wins, and
// "orphan", before any section, is never found.
TEST(IniFile, LookupsIgnoreCaseTrimAndTakeTheFirstMatch) {
  test::TempDir dir;
  const std::string path = dir / "API.ini";
  WriteFile(path,
            "\xEF\xBB\xBF"
            "orphan=before any section\r\n"
            "[setting]\r\n"
            "  Import_QGXHOST =  127.0.0.1  \r\n"
            "import_qgxhost=second\r\n"
            ";Split=commented\r\n"
            "  ; FileType=also commented\r\n"
            "Split=\",\"\r\n"
            "Quoted='a b'\r\n"
            "Empty=\r\n"
            "Text=a=b ; not a comment\r\n"
            "[ Setting ]\r\n"
            "Later=hidden by the first section\r\n"
            "[其他]\r\n"
            "名稱=中文值\r\n");
  IniFile ini(path);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"setting", "Import_QGXHOST", "127.0.0.1"},
      {"SETTING", "IMPORT_qgxhost", "127.0.0.1"},
      {"setting", "Split", ","},
      {"setting", "Quoted", "a b"},
      {"setting", "Empty", ""},
      {"setting", "Text", "a=b ; not a comment"},
      {"setting", "FileType", "<default>"},
      {"setting", "Later", "<default>"},
      {"setting", "orphan", "<default>"},
      {"其他", "名稱", "中文值"},
      {"missing", "Split", "<default>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.SectionExists("SETTING"));
  EXPECT_FALSE(ini.SectionExists("setting2"));
  EXPECT_TRUE(ini.ValueExists("setting", "empty"));
  EXPECT_FALSE(ini.ValueExists("setting", "later"));
  // Each section is listed once, in file order and with its first spelling, so "[ Setting ]" adds
  // nothing.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"setting", "其他"}));
  auto values = ini.ReadSectionValues("Setting");
  // Six key lines in the first section give five pairs, because the second import_qgxhost is
  // dropped; the first keeps its written case and trimmed value.
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Import_QGXHOST", "127.0.0.1"}));
  // A file that does not exist reads as empty, so every look-up returns the default.
  EXPECT_EQ(IniFile(dir / "none.ini").ReadString("a", "b", "d"), "d");
}

// A sign with spaces around it, a 0x prefix (0x1F is 31) and quotes are accepted. Trailing text,
// an empty value, a doubled sign or a number beyond 32 bits (99999999999) all give the default -1.
TEST(IniFile, ReadIntegerTakesWholeNumbersOnly) {
  test::TempDir dir;
  const std::string path = dir / "debug.ini";
  WriteFile(path, "[Debug]\nA=12\nB= -3 \nC=0x1F\nD=12abc\nE=\nF=99999999999\nG=+7\nH=\"5\"\nI=--1\n");
  IniFile ini(path);
  const std::pair<const char*, int32_t> cases[] = {
      {"A", 12}, {"B", -3}, {"C", 31}, {"D", -1}, {"E", -1}, {"F", -1}, {"G", 7}, {"H", 5}, {"I", -1}, {"missing", -1},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(ini.ReadInteger("debug", key, -1), value) << key;
}

// The existing Format line is rewritten as name=value without its trailing spaces. The new key
// goes after Product, the section's last key, and ahead of the blank line and comment that follow
// it. A new section goes at the end, and each line uses the file's CRLF.
TEST(IniFile, WritesChangeOnlyTheirLineAndKeepTheRestOfTheFile) {
  test::TempDir dir;
  const std::string path = dir / "package.inf";
  WriteFile(path,
            "; package description\r\n"
            "[Version]\r\n"
            "Format = standard.1   \r\n"
            "Product=QGX\r\n"
            "\r\n"
            "; end of version\r\n"
            "[address.sqlite]\r\n"
            "version=1\r\n");
  IniFile ini(path);
  // "VERSION" and "format" find "[Version]" and "Format", and the written spellings stay.
  ASSERT_TRUE(ini.WriteString("VERSION", "format", "standard.2"));
  ASSERT_TRUE(ini.WriteString("version", "Memo", "備註"));
  ASSERT_TRUE(ini.WriteString("New", "Count", "3"));
  EXPECT_EQ(ReadFile(path),
            "; package description\r\n"
            "[Version]\r\n"
            "Format=standard.2\r\n"
            "Product=QGX\r\n"
            "Memo=備註\r\n"
            "\r\n"
            "; end of version\r\n"
            "[address.sqlite]\r\n"
            "version=1\r\n"
            "[New]\r\n"
            "Count=3\r\n");
  EXPECT_EQ(ini.ReadString("version", "memo", ""), "備註");

  // EraseSection drops the header and every line down to the next section; the file has none after
  // it, so all the lines to the end go.
  ASSERT_TRUE(ini.DeleteKey("version", "product"));
  ASSERT_TRUE(ini.EraseSection("ADDRESS.SQLITE"));
  EXPECT_EQ(ReadFile(path),
            "; package description\r\n"
            "[Version]\r\n"
            "Format=standard.2\r\n"
            "Memo=備註\r\n"
            "\r\n"
            "; end of version\r\n"
            "[New]\r\n"
            "Count=3\r\n");

  // A last line without its line end, and a file that does not exist yet.
  const std::string bare = dir / "bare.ini";
  // The last line has no line end, so it gets "\n" before the new key, which follows the file's LF
  // style.
  WriteFile(bare, "[a]\nx=1");
  IniFile b(bare);
  ASSERT_TRUE(b.WriteString("a", "y", "2"));
  EXPECT_EQ(ReadFile(bare), "[a]\nx=1\ny=2\n");
  // A file that does not exist yet is created with its section and an empty value.
  IniFile fresh(dir / "sub-less.ini");
  ASSERT_TRUE(fresh.WriteString("setting", "FieldDefs", ""));
  EXPECT_EQ(ReadFile(dir / "sub-less.ini"), "[setting]\nFieldDefs=\n");
  // A missing folder is not made, so the write fails.
  EXPECT_FALSE(IniFile(dir / "no/such/folder.ini").WriteString("a", "b", "c"));
}

}  // namespace
}  // namespace qgx::platform
