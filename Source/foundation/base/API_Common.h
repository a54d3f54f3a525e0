// API_Common: TAPI_Common, stateless helpers of the desktop client for
// folders, files, texts, dates and the gateway's TCP port; the gateway uses
// its date conversion. Safe on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/base/Exception.h"

namespace qgx {

// The platform's conversion error: "'<text>' is not a valid date".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

class TAPI_Common {
 public:
  // Which program's form of TransDate: the desktop client also takes
  // YYYY-MM-DD (it removes every "-" first); the gateway does not.
  enum class TTransDateForm { Gateway, Client };

  // When no folder of that name exists: deletes a file of that name, then
  // creates the folder (one level). The outcome is not reported.
  void DirectoryCreate(const std::string& DirectoryName) const;
  // Moves or renames the file; never replaces an existing ToFile. Raises
  // nothing; answers whether the file is now at ToFile (false when it stayed
  // where it was: no such file, no target folder, a file already there).
  bool MoveDataFile(const std::string& FromFile, const std::string& ToFile) const;
  // The name (without folder) of the entry in AFolder matching APattern
  // (Windows mask) with the latest last-write time, the first found on a tie;
  // folders count too. Empty when nothing matches.
  std::string GetLastModifiedFileName(const std::string& AFolder, const std::string& APattern) const;
  // Every ReplaceFrom, letter case ignored, replaced by ReplaceTo; then trimmed.
  std::string Replace(const std::string& Data, const std::string& ReplaceFrom, const std::string& ReplaceTo) const;
  // Clears the list and splits Str into it at every Delimiter and at every
  // blank or control character outside double quotes; a quoted part is taken
  // whole without its quotes ("" inside it is one quote).
  void Split(char Delimiter, const std::string& Str, std::vector<std::string>& ListOfStrings) const;
  // True when a TCP connection to ipAddressStr (dotted IPv4) and dwPort opens.
  bool PortTCP_IsOpen(std::uint16_t dwPort, const std::string& ipAddressStr) const;
  // Appends Data and CR LF in UTF-8; a new file starts with the byte-order
  // mark. Raises qgx::Exception when the file cannot be opened or written.
  void WrtieTXTFile(const std::string& WriteFile, const std::string& Data) const;
  // YYYYMMDD (or, with "/", year/month/day as it is) to a date. Raises
  // EConvertError for a text that is no date, quoting Date_String as given
  // (QuoteClientText);
  // for an empty one it names Key, the field the date was read from.
  std::chrono::year_month_day TransDate(const std::string& Date_String, TTransDateForm Form = TTransDateForm::Gateway,
                                        std::string_view Key = {}) const;
};

}  // namespace qgx
