// ClientSettings: the values of API.ini's section "setting" as the settings
// pages hold them, how a load reads them and how the two saves write them.
// The window copies these values into its controls and back; the import,
// the printing and the print service read the program-wide copy.
//
// Belongs to the main thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "client/API_Ini.h"
#include "foundation/base/API_Common.h"

namespace qgx::client {

// The items of the page's combo boxes.
inline constexpr std::array<std::string_view, 5> kSplitItems = {",", ";", "Tab", "|", "&"};
inline constexpr std::array<std::string_view, 7> kFrequencyItems = {"1", "3", "5", "10", "20", "30", "60"};
inline constexpr std::array<std::string_view, 2> kFileTypeItems = {"CSV", "TXT"};
inline constexpr std::array<std::string_view, 4> kPaperItems = {"A4三模", "A4二模", "A4二模(半)", "熱轉印"};

inline constexpr int kDefaultQGXPort = 8800;
inline constexpr int kDefaultPrintPort = 8810;

// Every value is the text the page shows (a combo's selected item, "" when
// none; a check box as "Y" or "N"). The ports hold the text of the file
// ("" when unset); the page's spin boxes show 8800 / 8810 for that.
struct TClientSettings {
  std::string FieldDefs_Import;
  std::string Import_FilePath;
  std::string Split;
  std::string Frequency = "3";
  std::string FileType;
  std::string Import_CustomerID;
  std::string Import_QGXHOST;
  std::string Import_QGXPORT;
  std::string Import_PRINTPORT;
  std::string Import_Hearder = "N";
  std::string FieldDefs_Export;
  std::string Export_SenderPostCode;
  std::string Export_SenderBaseCode;
  std::string Export_Printer_YN = "N";
  std::string Export_Printer;
  std::string Export_Paper;
  std::string Export_txtFilePath_YN = "N";
  std::string Export_txtFilePath;
  std::string Export_Header = "N";
};

// The text read as a decimal integer; raises EConvertError
// "'<text>' is not a valid integer value" when it is not one.
int StrToInt(const std::string& text);
// The port text as the spin box shows it: fallback when empty; raises
// EConvertError "'<text>' is not a valid integer value" when not a number,
// and "'<text>' is not a valid port number" outside 0 to 65535 (the spin
// box's range), so that a port typed into API.ini never wraps around.
int PortOfText(const std::string& text, int fallback);
// The port a connection or the print service uses: the text as a port, or
// fallback when it is empty, not a number or outside 0 to 65535.
int PortOrDefault(const std::string& text, int fallback);
// The timer period of a Frequency item, in milliseconds.
int FrequencyMilliseconds(const std::string& frequency);
// The template file of a paper (exact comparison); "" for any other text.
std::string PaperToTemplate(const std::string& paper);
// A folder as the settings keep it: with a trailing "/" (an empty folder
// stays empty, so that it never names the file system's root).
std::string WithTrailingSeparator(const std::string& folder);

// LoadSettings: reads the keys in the pages' order into s. A file that ini
// had to create clears only Split, Import_FilePath, Export_Printer and
// Export_txtFilePath and answers false. A port that is not a number, or a
// Frequency outside the combo's items, raises EConvertError at that key; the
// keys before it are already in s, the ones after keep their old values.
// A non-empty import folder gets its bak/ folder.
bool LoadSettings(TAPI_Ini& ini, TClientSettings& s);

// The saves of the two pages: write the page's keys (the column lists are
// saved by the caller, from the column pages) and refresh the program-wide
// copies that take effect at once: the customer id, the header switch, host
// and ports on an import save; every export key on an export save.
void SaveImportSettings(TAPI_Ini& ini, const TClientSettings& page, TClientSettings& active);
void SaveExportSettings(TAPI_Ini& ini, const TClientSettings& page, TClientSettings& active);

}  // namespace qgx::client
