// The printing step on the shared report engine: the shipped template is
// loaded, every record of the data set asks the client's values, and a
// failure of the engine reaches the caller instead of passing as printed.
#include "client/EngineReportPrinter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace qgx::client {
namespace {

const std::string kLabel = std::string(QGX_DIST_DIR) + "/waybill_label.fr3";

TEST(EngineReportPrinterTest, EveryRecordAsksItsValuesBeforeThePrint) {
  std::set<std::pair<int, std::string>> asked;
  EngineReportPrinter printer;
  const auto value = [&](int record, const std::string& name, std::string& text) {
    asked.emplace(record, name);
    text = "T" + std::to_string(record);
    return true;
  };
  // No such destination: the pages are prepared, then the print fails.
  EXPECT_ANY_THROW(printer.Print(kLabel, "QGX_NO_SUCH_PRINTER", 2, value));
  std::set<int> records;
  for (const auto& a : asked) records.insert(a.first);
  EXPECT_EQ(records, (std::set<int>{0, 1}));
  EXPECT_GT(asked.size(), 10u) << "the label asks for many variables per record";
}

TEST(EngineReportPrinterTest, AMissingTemplateFailsThePrint) {
  EngineReportPrinter printer;
  EXPECT_ANY_THROW(printer.Print(std::string(QGX_DIST_DIR) + "/no_such.fr3", "", 1,
                                 [](int, const std::string&, std::string&) { return false; }));
}

}  // namespace
}  // namespace qgx::client
