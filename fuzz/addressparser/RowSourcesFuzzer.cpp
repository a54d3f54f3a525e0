// Arbitrary text in and around fixture addresses, parsed from memory and by
// the statements: the two records must be byte-identical. The input's first
// byte picks a fixture address, the second where the rest (read as UTF-16)
// goes into it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/ParseDriver.h"
#include "platform/CodePage.h"
#include "support/FixtureAddressDb.h"

namespace {

namespace ap = qgx::addressparser;

constexpr const char16_t* kAddresses[] = {
    u"臺北市中山區八德路二段93號",
    u"臺北市八德路二段51號",
    u"臺北市中正區八德路一段23號",
    u"臺北市大安區一江街50號",
    u"臺北市中山區一江街41巷",
    u"臺北市大安區通化街39巷50弄39號",
    u"台北市大安區通化街140之5號5樓",
    u"10047臺北市中正區重慶南路一段122號",
    u"臺北市中正區重慶南路一段15巷2弄3號",
    u"臺北市中正區重慶南路一段新福德巷1號",
    u"臺北市中山區中山北路二段12巷5弄1號",
    u"高雄市鳳山區成功二路3巷1弄2號",
    u"台北市中正區光明里5鄰奧林帕斯路",
    u"新竹縣竹東鎮奧林帕斯路1號",
    u"北屯區崇德路二段46之3號",
    u"高雄中正四路211號",
};

struct Parsers {
  qgx::test::FixtureAddressDb db;
  ap::AddressParser memory;
  ap::AddressParser statements;
  Parsers() {
    memory.SetRowSource(ap::RowSource::Memory);
    statements.SetRowSource(ap::RowSource::Statements);
    const std::u16string path = qgx::platform::Utf8ToUtf16(db.DbPath());
    if (!memory.OpenAddressDatabase(path, u"", u"") || !statements.OpenAddressDatabase(path, u"", u"")) {
      std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Parsers* parsers = new Parsers();  // lives for the whole run
  if (size < 2) return 0;
  std::u16string address = kAddresses[data[0] % std::size(kAddresses)];
  std::u16string extra((size - 2) / 2, u'\0');
  std::memcpy(extra.data(), data + 2, extra.size() * sizeof(char16_t));
  address.insert(std::min<std::size_t>(data[1] % 64, address.size()), extra);

  ap::ParseResult fromMemory;
  ap::ParseResult fromStatements;
  ap::ParseAddressCore(parsers->memory, address, fromMemory);
  ap::ParseAddressCore(parsers->statements, address, fromStatements);
  if (std::memcmp(&fromMemory, &fromStatements, sizeof(ap::ParseResult)) != 0) std::abort();
  return 0;
}
