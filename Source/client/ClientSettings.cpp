/*
 * Converts settings between API.ini's section setting and TClientSettings. LoadSettings reads
 * every key and narrows the list-bound values (split, file type, paper) to their allowed items and
 * the flags to Y or N. A bad frequency or port raises EConvertError, and fields read before that
 * keep their new values. The two save functions write one page's keys and copy values into the
 * program-wide copy. StrToInt and PortOfText are the strict parsers that both directions share.
 */
#include "client/ClientSettings.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace qgx::client {
namespace {

constexpr char kSection[] = "setting";

template <std::size_t N>
bool IsItem(const std::array<std::string_view, N>& items, const std::string& value) {
  return std::find(items.begin(), items.end(), value) != items.end();
}

// Builds the message 'x' is not a valid integer value from the text x; LoadSettings passes an
// empty text for a bad frequency.
EConvertError NotAnInteger(const std::string& text) {
  std::string message = "'";
  message.append(text).append("' is not a valid integer value");
  return EConvertError(message);
}

// Only an exact Y counts: y, an empty value or anything else becomes N.
std::string YesNo(const std::string& value) { return value == "Y" ? "Y" : "N"; }

}  // namespace

int PortOfText(const std::string& text, int fallback) {
  // An empty text gives the fallback; a number outside 0..65535, such as 70000, raises.
  if (text.empty()) return fallback;
  const int port = StrToInt(text);
  if (port < 0 || port > 65535) throw EConvertError("'" + text + "' is not a valid port number");
  return port;
}

int PortOrDefault(const std::string& text, int fallback) {
  try {
    return PortOfText(text, fallback);
  } catch (const EConvertError&) {
    return fallback;
  }
}

int StrToInt(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no + sign or blanks, so " 12" and "12a" raise, as does a value outside the
  // int range; "-3" parses.
  if (ec != std::errc() || end != text.data() + text.size()) throw NotAnInteger(text);
  return value;
}

int FrequencyMilliseconds(const std::string& frequency) {
  // Converts seconds to milliseconds: "5" gives 5000, and an empty value gives 3000.
  return frequency.empty() ? 3000 : StrToInt(frequency) * 1000;
}

std::string PaperToTemplate(const std::string& paper) {
  if (paper == "熱轉印") return "waybill_label.fr3";
  if (paper == "A4二模") return "waybill_a4_2.fr3";
  if (paper == "A4二模(半)") return "waybill_a4_1.fr3";
  if (paper == "A4三模") return "waybill_a4_3copy.fr3";
  // Any other paper, including an empty one, gives no template, which PrintOnly then reports as
  // not found.
  return {};
}

std::string WithTrailingSeparator(const std::string& folder) {
  std::string text = folder;
  // Only '/' counts as a separator, so a folder that ends in a backslash still gains a '/'.
  if (!text.empty() && text.back() != '/') text.push_back('/');
  return text;
}

bool LoadSettings(TAPI_Ini& ini, TClientSettings& s) {
  // With a newly created file nothing is read: four fields are emptied and every other field keeps
  // its value.
  if (!ini.Existed()) {
    s.Split.clear();
    s.Import_FilePath.clear();
    s.Export_Printer.clear();
    s.Export_txtFilePath.clear();
    return false;
  }
  auto read = [&](const char* key) { return ini.ReadIni(kSection, key); };
  s.FieldDefs_Import = read("FieldDefs_Import");
  s.Import_FilePath = read("Import_FilePath");
  if (!s.Import_FilePath.empty()) {
    std::error_code ec;
    // Saves give Import_FilePath a trailing '/', so this makes a bak folder inside it; a failure
    // here is ignored.
    std::filesystem::create_directories(s.Import_FilePath + "bak", ec);
  }
  const std::string split = read("Split");
  // A value outside the allowed items loads as empty, which the save then leaves unwritten.
  s.Split = IsItem(kSplitItems, split) ? split : "";
  const std::string frequency = read("Frequency");
  if (frequency.empty()) {
    s.Frequency.assign(1, '3');
  } else {
    // A frequency outside the items stops the load; the fields read before it keep their new
    // values.
    if (!IsItem(kFrequencyItems, frequency)) throw NotAnInteger("");
    s.Frequency = frequency;
  }
  const std::string fileType = read("FileType");
  s.FileType = IsItem(kFileTypeItems, fileType) ? fileType : "";
  s.Import_CustomerID = read("Import_CustomerID");
  s.Import_QGXHOST = read("Import_QGXHOST");
  const std::string qgxPort = read("Import_QGXPORT");
  // Called only for its check: a bad port raises, and an empty text is stored as empty, not as the
  // default.
  PortOfText(qgxPort, kDefaultQGXPort);
  s.Import_QGXPORT = qgxPort;
  const std::string printPort = read("Import_PRINTPORT");
  PortOfText(printPort, kDefaultPrintPort);
  s.Import_PRINTPORT = printPort;
  s.Import_Hearder = YesNo(read("Import_Hearder"));
  s.FieldDefs_Export = read("FieldDefs_Export");
  s.Export_SenderPostCode = read("Export_SenderPostCode");
  s.Export_SenderBaseCode = read("Export_SenderBaseCode");
  s.Export_Printer_YN = YesNo(read("Export_Printer_YN"));
  s.Export_Printer = read("Export_Printer");
  const std::string paper = read("Export_Paper");
  s.Export_Paper = IsItem(kPaperItems, paper) ? paper : "";
  s.Export_txtFilePath_YN = YesNo(read("Export_txtFilePath_YN"));
  s.Export_txtFilePath = read("Export_txtFilePath");
  s.Export_Header = YesNo(read("Export_Header"));
  return true;
}

void SaveImportSettings(TAPI_Ini& ini, const TClientSettings& page, TClientSettings& active) {
  ini.WriteIni(kSection, "Import_FilePath", WithTrailingSeparator(page.Import_FilePath));
  if (!page.Split.empty()) ini.WriteIni(kSection, "Split", page.Split);
  if (!page.Frequency.empty()) ini.WriteIni(kSection, "Frequency", page.Frequency);
  if (!page.FileType.empty()) ini.WriteIni(kSection, "Filetype", page.FileType);
  ini.WriteIni(kSection, "Import_CustomerID", page.Import_CustomerID);
  ini.WriteIni(kSection, "Import_QGXHOST", page.Import_QGXHOST);
  // The port is written as the parsed number, so an empty field writes the default. A bad port
  // raises after the keys above are written and before active changes.
  ini.WriteIni(kSection, "Import_QGXPORT", std::to_string(PortOfText(page.Import_QGXPORT, kDefaultQGXPort)));
  ini.WriteIni(kSection, "Import_PRINTPORT", std::to_string(PortOfText(page.Import_PRINTPORT, kDefaultPrintPort)));
  ini.WriteIni(kSection, "Import_Hearder", YesNo(page.Import_Hearder));
  // Only these five fields reach active; Import_FilePath, Split, Frequency and FileType go only to
  // the file.
  active.Import_CustomerID = page.Import_CustomerID;
  active.Import_Hearder = YesNo(page.Import_Hearder);
  active.Import_QGXHOST = page.Import_QGXHOST;
  active.Import_QGXPORT = std::to_string(PortOfText(page.Import_QGXPORT, kDefaultQGXPort));
  active.Import_PRINTPORT = std::to_string(PortOfText(page.Import_PRINTPORT, kDefaultPrintPort));
}

void SaveExportSettings(TAPI_Ini& ini, const TClientSettings& page, TClientSettings& active) {
  ini.WriteIni(kSection, "Export_SenderPostCode", page.Export_SenderPostCode);
  ini.WriteIni(kSection, "Export_SenderBaseCode", page.Export_SenderBaseCode);
  ini.WriteIni(kSection, "Export_Printer_YN", YesNo(page.Export_Printer_YN));
  ini.WriteIni(kSection, "Export_Printer", page.Export_Printer);
  // Export_Paper is still copied to active below even when it is empty and therefore not written.
  if (!page.Export_Paper.empty()) ini.WriteIni(kSection, "Export_Paper", page.Export_Paper);
  ini.WriteIni(kSection, "Export_txtFilePath_YN", YesNo(page.Export_txtFilePath_YN));
  ini.WriteIni(kSection, "Export_txtFilePath", WithTrailingSeparator(page.Export_txtFilePath));
  ini.WriteIni(kSection, "Export_Header", YesNo(page.Export_Header));
  active.FieldDefs_Export = page.FieldDefs_Export;
  active.Export_SenderPostCode = page.Export_SenderPostCode;
  active.Export_SenderBaseCode = page.Export_SenderBaseCode;
  active.Export_Printer_YN = YesNo(page.Export_Printer_YN);
  active.Export_Printer = page.Export_Printer;
  active.Export_Paper = page.Export_Paper;
  active.Export_txtFilePath_YN = YesNo(page.Export_txtFilePath_YN);
  active.Export_txtFilePath = WithTrailingSeparator(page.Export_txtFilePath);
  active.Export_Header = YesNo(page.Export_Header);
}

}  // namespace qgx::client
