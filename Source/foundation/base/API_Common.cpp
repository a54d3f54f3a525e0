/*
 * Helpers of TAPI_Common, which holds no state. The file routines go through std::filesystem, and
 * the move uses renameat2 with a copy-and-delete fallback. Split is a small tokenizer that reads
 * one character ahead and treats the end of the text as NUL. TransDate first brings the text into
 * "year/month/day" form, then parses three digit groups, widens one- or two-digit years around the
 * current year, and checks the result as a calendar date.
 */
#include "foundation/base/API_Common.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/base/ClientText.h"
#include "foundation/base/FileExt.h"
#include "platform/TcpProbe.h"
#include "platform/Text.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;

// NUL is excluded so that at()'s end-of-text NUL stops the blank-skipping loops. Bytes from 0x80
// up are not blanks.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

// The year of a one- or two-digit year text within 50 years of today, as the
// platform's date conversion reads it.
int WindowedYear(int year) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The window starts 50 years before the current year. With a base of 1974, "74" gives 1974 and
  // "73" gives 2073.
  const int base = local.tm_year + 1900 - 50;
  year += base / 100 * 100;
  if (year < base) year += 100;
  return year;
}

// Takes one to four digits after trimming; signs and inner spaces are rejected. digits reports how
// many there were, so the caller can decide whether to window the year.
bool ParsePart(const std::string& text, int& value, std::size_t& digits) {
  const std::string part = platform::Trim(text);
  if (part.empty() || part.size() > 4) return false;
  value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  digits = part.size();
  return true;
}

}  // namespace

void TAPI_Common::DirectoryCreate(const std::string& DirectoryName) const {
  std::error_code ec;
  if (fs::is_directory(DirectoryName, ec)) return;
  // symlink_status also catches a dangling link of that name, which exists() through the link
  // would miss.
  if (fs::exists(fs::symlink_status(DirectoryName, ec))) fs::remove(DirectoryName, ec);
  fs::create_directory(DirectoryName, ec);
}

bool TAPI_Common::MoveDataFile(const std::string& FromFile, const std::string& ToFile) const {
  // RENAME_NOREPLACE: a file already at ToFile stays, as a move never overwrites.
  if (renameat2(AT_FDCWD, FromFile.c_str(), AT_FDCWD, ToFile.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Any error other than a cross-device move leaves the file where it is.
  if (errno != EXDEV) return false;
  // Another file system: copy (never over an existing file), then delete. A
  // copy whose original cannot be deleted is undone, so that the file is in
  // one place only.
  std::error_code ec;
  // copy_options::none makes the copy fail when ToFile already exists.
  if (!fs::copy_file(FromFile, ToFile, fs::copy_options::none, ec)) return false;
  if (fs::remove(FromFile, ec)) return true;
  fs::remove(ToFile, ec);
  return false;
}

std::string TAPI_Common::GetLastModifiedFileName(const std::string& AFolder, const std::string& APattern) const {
  const fs::path pattern = AddTrailingDelimiter(AFolder) + APattern;
  const fs::path folder = pattern.parent_path();
  const std::string mask = pattern.filename().string();
  std::string best;
  fs::file_time_type bestTime{};
  std::error_code ec;
  // A folder that cannot be read, or an error during the scan, ends the scan with the best entry
  // found so far.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!MatchesMask(name, mask)) continue;
    std::error_code timeError;
    const auto written = it->last_write_time(timeError);
    if (timeError) continue;
    // The strict ">" keeps the earlier entry on equal times.
    if (best.empty() || written > bestTime) {
      best = name;
      bestTime = written;
    }
  }
  return best;
}

std::string TAPI_Common::Replace(const std::string& Data, const std::string& ReplaceFrom,
                                 const std::string& ReplaceTo) const {
  // With nothing to search for, the text is only trimmed.
  if (ReplaceFrom.empty()) return platform::Trim(Data);
  std::string out;
  std::size_t i = 0;
  while (i < Data.size()) {
    // Matching runs left to right without overlap, and case is ignored for ASCII letters only.
    // Replace("aAa","aa","x") gives "xa".
    bool match = i + ReplaceFrom.size() <= Data.size();
    for (std::size_t k = 0; match && k < ReplaceFrom.size(); ++k)
      match = platform::AsciiLower(Data[i + k]) == platform::AsciiLower(ReplaceFrom[k]);
    if (match) {
      out += ReplaceTo;
      i += ReplaceFrom.size();
    } else {
      out += Data[i++];
    }
  }
  return platform::Trim(out);
}

void TAPI_Common::Split(char Delimiter, const std::string& Str, std::vector<std::string>& ListOfStrings) const {
  ListOfStrings.clear();
  // The text ends at its first NUL, as the platform's list reads it.
  const std::string s = Str.substr(0, Str.find('\0'));
  std::size_t p = 0;
  // Reading past the end gives NUL, so a look-ahead never goes out of range.
  auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  while (IsBlank(at(p))) ++p;
  while (p < s.size()) {
    std::string item;
    // A quote with no closing quote takes the rest of the text. Text right after a closing quote
    // starts the next item, so "\"x y\"z" gives "x y" and "z".
    if (at(p) == '"') {
      ++p;
      while (p < s.size()) {
        if (s[p] == '"') {
          if (at(p + 1) == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += s[p++];
      }
    } else {
      while (p < s.size() && !IsBlank(s[p]) && s[p] != Delimiter) item += s[p++];
    }
    ListOfStrings.push_back(std::move(item));
    while (IsBlank(at(p))) ++p;
    // The p < s.size() check keeps a NUL delimiter from matching the end of the text. Two
    // delimiters in a row give an empty item: "a,,b" gives "a", "" and "b".
    if (at(p) == Delimiter && p < s.size()) {
      if (p + 1 >= s.size()) ListOfStrings.emplace_back();  // a delimiter at the end gives an empty item
      do {
        ++p;
      } while (IsBlank(at(p)));
    }
  }
}

bool TAPI_Common::PortTCP_IsOpen(std::uint16_t dwPort, const std::string& ipAddressStr) const {
  return platform::TcpPortIsOpen(ipAddressStr, dwPort);
}

void TAPI_Common::WrtieTXTFile(const std::string& WriteFile, const std::string& Data) const {
  std::error_code ec;
  // The file's existence is checked before opening, because opening for append creates it. This
  // choice decides both the byte-order mark and the error text.
  const bool exists = fs::exists(WriteFile, ec);
  std::ofstream out(WriteFile, std::ios::binary | std::ios::app);
  if (!out) {
    throw Exception(std::string(exists ? "Cannot open file \"" : "Cannot create file \"") + WriteFile + "\". " +
                    std::strerror(errno));
  }
  if (!exists) out << "\xEF\xBB\xBF";
  out << Data << "\r\n";
  out.flush();
  if (!out) throw Exception("Stream write error");
}

std::chrono::year_month_day TAPI_Common::TransDate(const std::string& Date_String, TTransDateForm Form,
                                                   std::string_view Key) const {
  std::string text = Date_String;
  // Only the Client form strips "-". For the Gateway a dashed date fails later, because ParsePart
  // rejects "-".
  if (Form == TTransDateForm::Client && text.find('-') != std::string::npos) {
    std::erase(text, '-');
    text = platform::Trim(text);
  }
  if (text.find('/') == std::string::npos) {
    auto copy = [&](std::size_t from, std::size_t count) { return from < text.size() ? text.substr(from, count) : ""; };
    // Without a slash the text is cut by position into 4, 2 and 2 characters, and anything after
    // the eighth character is dropped. A text of seven digits "1234567" becomes "1234/56/7".
    text = copy(0, 4) + "/" + copy(4, 2) + "/" + copy(6, 2);
  }
  // The value as it came, not as it was cut and joined with slashes (its
  // start only, when a client sent more than a date); an empty one names
  // the field it should have come in.
  const EConvertError invalid(
      "'" + QuoteClientText(Date_String) + "' is not a valid date" +
      (platform::Trim(Date_String).empty() && !Key.empty() ? " (" + std::string(Key) + " is missing)" : std::string()));
  int parts[3];
  std::size_t yearDigits = 0, digits = 0, start = 0;
  for (int i = 0; i < 3; ++i) {
    // The third part runs to the end, so an extra slash there makes ParsePart reject it.
    const auto slash = i < 2 ? text.find('/', start) : std::string::npos;
    if (i < 2 && slash == std::string::npos) throw invalid;
    if (!ParsePart(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start), parts[i],
                   digits)) {
      throw invalid;
    }
    if (i == 0) yearDigits = digits;
    start = slash + 1;
  }
  // Only a year written with one or two digits is windowed. "0024" has four digits and stays year
  // 24.
  const int year = yearDigits <= 2 ? WindowedYear(parts[0]) : parts[0];
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(parts[1])),
                                         std::chrono::day(static_cast<unsigned>(parts[2]))};
  // ok() rejects month 0 or 13 and days past the month's end. Year 0 is rejected separately.
  if (year < 1 || !date.ok()) throw invalid;
  return date;
}

}  // namespace qgx
