// The parse log, kept open and written line by line from one buffer, holds
// byte for byte what the writer that opened, checked and closed the file
// for every line wrote: every check case of the converted directory, a
// variant of each, and addresses that hold what a field must not carry
// raw (quotes, line breaks, C1 controls, lone and paired surrogates).
//
// By default every QGX_FULLSCALE_EVERY-th case is parsed (10 unless the
// environment says otherwise); QGX_FULLSCALE_EVERY=1 runs the whole set
// (about 200,000 lines, 50 MB of log twice in a temporary folder).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "addressparser/fullscale/FullScaleCases.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/ParseDriver.h"
#include "platform/CodePage.h"
#include "platform/FileHandle.h"
#include "support/FileText.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace qgx::addressparser {
namespace {

// The writer as it was: each field cleaned as UTF-16 and converted on its
// own, the file opened for appending, tested for emptiness (the mark) and
// closed for every line.
namespace previous {

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

void AppendField(std::string& line, std::u16string_view text) {
  std::u16string clean;
  clean += u'"';
  for (char16_t c : text) {
    if (c == u'"') {
      clean += u"\"\"";
    } else if (IsControl(c)) {
      clean += u' ';
    } else {
      clean += c;
    }
  }
  clean += u'"';
  if (line.size() > 0) line += ',';
  line += platform::Utf16ToUtf8(clean);
}

std::string Line(const ParseResult& r, std::string_view databaseVersion, std::string_view libraryVersion) {
  std::string line;
  AppendField(line, FieldText(r.InputAddress));
  AppendField(line, FieldText(r.FullAddress));
  AppendField(line, FieldText(r.PostCode));
  AppendField(line, platform::Utf8ToUtf16(databaseVersion));
  AppendField(line, platform::Utf8ToUtf16(libraryVersion));
  for (std::u16string_view field :
       {FieldText(r.CityName), FieldText(r.CityAreaName), FieldText(r.VillageName), FieldText(r.NeighborNumber),
        FieldText(r.RoadName), FieldText(r.SectionName), FieldText(r.LaneNumber), FieldText(r.LaneName),
        FieldText(r.AlleyNumber), FieldText(r.AlleyName), FieldText(r.Number), FieldText(r.NumberDash),
        FieldText(r.Floor), FieldText(r.FloorDash)})
    AppendField(line, field);
  line += "\r\n";
  return line;
}

void Append(const std::string& path, const std::string& line) {
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd.valid());
  struct stat st {};
  const bool empty = ::fstat(fd.get(), &st) == 0 && st.st_size == 0;
  ASSERT_TRUE(platform::WriteAll(fd.get(), empty ? "\xEF\xBB\xBF" + line : line));
}

}  // namespace previous

std::vector<std::u16string> Addresses(int every) {
  std::vector<std::u16string> out = CaseAddresses(FullScaleDir() + "/cases.tsv", every, 35);
  for (std::u16string hostile : {u"臺北市\"中正區\"重慶南路一段122號", u"臺北市中正區\r\n\"假\",\"行\"\t1號",
                                 u"臺中市\x85北區\u2028中清路\u2029一段1號", u"高雄市\xD800前金區\xDC00中正四路\xDBFF",
                                 u"臺北市\xD840\xDC00大安區通化街1號", u"\x7F\x01\x1F"}) {
    out.push_back(hostile);
  }
  out.push_back(std::u16string(200, u'路'));
  return out;
}

TEST(FullScaleParseLog, TheLogHoldsWhatTheWriterOfEveryLineWrote) {
  const std::vector<std::u16string> addresses = Addresses(SampleEvery(10));
  ASSERT_GT(addresses.size(), 100u) << "no check cases in " << FullScaleDir();
  test::TempDir dir("qgx_fullscale_parselog");
  const std::string folder = dir.path().string() + "/";
  // The clock stands still: the log is never checked again after its
  // opening; it stays far below the size past which it is cut (96 MB), so
  // it keeps every line.
  test::ManualClock clock;
  AddressParser parser;
  parser.SetParseLogClock(clock);
  ASSERT_TRUE(parser.OpenAddressDatabase(platform::Utf8ToUtf16(FullScaleDir() + "/address.sqlite"),
                                         platform::Utf8ToUtf16(folder), u"Address20240102.txt"));
  const std::string databaseVersion = parser.ParsedDatabaseVersion();
  const std::string libraryVersion = AddressParser::GetLibraryVersion();
  const std::string reference = folder + "previous.txt";

  const auto start = std::chrono::steady_clock::now();
  for (const std::u16string& address : addresses) {
    ParseResult record;
    ParseAddressCore(parser, address, record);
    previous::Append(reference, previous::Line(record, databaseVersion, libraryVersion));
  }
  std::cout << addresses.size() << " parses logged in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";

  const std::string written = test::ReadFile(folder + "Address20240102.txt");
  const std::string expected = test::ReadFile(reference);
  EXPECT_EQ(written.size(), expected.size());
  const auto [w, e] = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
  EXPECT_TRUE(w == written.end() && e == expected.end())
      << "first difference at byte " << (w - written.begin()) << ": "
      << std::string(w, written.begin() + std::min<std::ptrdiff_t>(w - written.begin() + 200,
                                                                   static_cast<std::ptrdiff_t>(written.size())));
}

}  // namespace
}  // namespace qgx::addressparser
