// ComposedAddresses: addresses put together from the names an address
// database holds: the streets of its house-number ranges written out in
// full, and random chains of its city, district, village, road, section,
// lane and alley names (which need not fit together), with house numbers
// and floors. For tests that compare two ways to the same parse.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "addressparser/AddressVariants.h"
#include "platform/Sqlite.h"

namespace qgx::addressparser {

namespace composed {

inline std::vector<std::u16string> Column(platform::sqlite::Database& db, const char* sql) {
  std::vector<std::u16string> out;
  platform::sqlite::Statement st = db.Prepare(sql);
  while (st.Step()) {
    if (!st.IsNull(0)) out.push_back(st.ColumnText16(0));
  }
  if (out.empty()) out.emplace_back();
  return out;
}

inline std::u16string Number(std::mt19937& rng, int below) {
  const std::string digits = std::to_string(1 + variants::Pick(rng, static_cast<std::size_t>(below)));
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace composed

// `chains` random name chains and the streets of up to `streets` house-number
// ranges (with a number from the range) of the database at path.
inline std::vector<std::u16string> ComposedAddresses(const std::string& path, std::size_t chains, std::size_t streets,
                                                     std::mt19937& rng) {
  namespace sq = platform::sqlite;
  using composed::Column;
  using composed::Number;
  using variants::Pick;
  sq::Database db = sq::Database::Open(path, sq::OpenMode::ReadOnly);
  std::vector<std::u16string> out;

  sq::Statement ranges = db.Prepare(
      "SELECT IFNULL(c.CityName, ''), IFNULL(a.CityAreaName, ''), IFNULL(r.RoadName, ''), "
      "IFNULL(s.SectionName, ''), IFNULL(l.LaneName, ''), IFNULL(y.AlleyName, ''), "
      "IFNULL(n.Number1, 1), IFNULL(n.Number2, IFNULL(n.Number1, 1) + 7) "
      "FROM AddressNumber n LEFT JOIN City c ON c.CityNo = n.CityNo "
      "LEFT JOIN CityArea a ON a.CityAreaNo = n.CityAreaNo "
      "LEFT JOIN Road r ON r.RoadNo = n.RoadNo LEFT JOIN Section s ON s.SectionNo = n.SectionNo "
      "LEFT JOIN Lane l ON l.LaneNo = n.LaneNo LEFT JOIN Alley y ON y.AlleyNo = n.AlleyNo "
      "GROUP BY n.AddressNo");
  while (ranges.Step()) {
    std::u16string address;
    for (int c = 0; c < 6; ++c) address += ranges.ColumnText16(c);
    const std::int64_t low = ranges.ColumnInt64(6);
    const std::int64_t high = std::max(low, ranges.ColumnInt64(7));
    const std::int64_t number = low + static_cast<std::int64_t>(Pick(rng, static_cast<std::size_t>(high - low + 1)));
    const std::string digits = std::to_string(std::max<std::int64_t>(number, 0));
    out.push_back(address + std::u16string(digits.begin(), digits.end()) + u"號");
  }
  std::shuffle(out.begin(), out.end(), rng);
  if (out.size() > streets) out.resize(streets);

  const auto cities = Column(db, "SELECT CityName FROM City UNION ALL SELECT CityName1 FROM City");
  const auto districts = Column(db, "SELECT CityAreaName FROM CityArea UNION ALL SELECT CityAreaName1 FROM CityArea");
  const auto villages = Column(db, "SELECT VillageName FROM Village");
  const auto roads = Column(db, "SELECT RoadName FROM Road");
  const auto sections = Column(db, "SELECT SectionName FROM Section");
  const auto lanes = Column(db, "SELECT LaneName FROM Lane");
  const auto alleys = Column(db, "SELECT AlleyName FROM Alley");
  const auto any = [&](const std::vector<std::u16string>& names) { return names[Pick(rng, names.size())]; };
  for (std::size_t i = 0; i < chains; ++i) {
    std::u16string address;
    if (Pick(rng, 5) != 0) address += any(cities);
    if (Pick(rng, 4) != 0) address += any(districts);
    if (Pick(rng, 6) == 0) address += any(villages);
    if (Pick(rng, 8) == 0) address += Number(rng, 20) + u"鄰";
    if (Pick(rng, 8) != 0) address += any(roads);
    if (Pick(rng, 3) == 0) address += Pick(rng, 2) == 0 ? any(sections) : Number(rng, 9) + u"段";
    if (Pick(rng, 3) == 0) address += Pick(rng, 2) == 0 ? any(lanes) : Number(rng, 40) + u"巷";
    if (Pick(rng, 4) == 0) address += Pick(rng, 2) == 0 ? any(alleys) : Number(rng, 20) + u"弄";
    if (Pick(rng, 6) != 0) address += Number(rng, 120) + u"號";
    out.push_back(address);
  }
  return out;
}

}  // namespace qgx::addressparser
