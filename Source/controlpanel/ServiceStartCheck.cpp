#include "controlpanel/ServiceStartCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/log/LogFunc.h"

namespace qgx::controlpanel {
namespace {

constexpr const char* kServiceProgram = "QGX_SERVICE";

std::uintmax_t SizeOf(const std::string& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

std::string ReadFrom(const std::string& file, std::uintmax_t offset) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  if (offset > SizeOf(file)) offset = 0;
  in.seekg(static_cast<std::streamoff>(offset));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An entry's text as a person reads it in one line: the line breaks the log
// wrote as references become one blank; other references stay as written.
std::string Readable(std::string_view text) {
  std::string out;
  const auto blank = [&] {
    if (!out.empty() && out.back() != ' ') out += ' ';
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("&#xD;") || rest.starts_with("&#xA;")) {
      blank();
      i += 5;
    } else if (rest.starts_with("&amp;")) {
      out += '&';
      i += 5;
    } else if (text[i] == ' ') {
      blank();
      ++i;
    } else {
      out += text[i++];
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct TEntry {
  std::string_view process;  // " PID:n"
  std::string_view text;     // "REC> ...", "ERR> ...", "SYS> ..."
};

// The entries of whole log lines "[stamp program PID:n ThreadID:n] text".
std::vector<TEntry> Entries(std::string_view logText) {
  std::vector<TEntry> entries;
  std::size_t start = 0;
  while (start < logText.size()) {
    std::size_t end = logText.find('\n', start);
    if (end == std::string_view::npos) end = logText.size();
    std::string_view line = logText.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t head = line.find("] ");
    if (line.empty() || line.front() != '[' || head == std::string_view::npos) continue;
    const std::size_t pid = line.find(" PID:");
    const std::string_view process =
        pid < head ? line.substr(pid, std::min(line.find(' ', pid + 1), head) - pid) : std::string_view();
    entries.push_back({process, line.substr(head + 2)});
  }
  return entries;
}

}  // namespace

namespace {

// The entries of the start that begins at first (every entry when it is the
// end: a log without a start entry).
TServiceStartEntries StartEntries(const std::vector<TEntry>& all, std::vector<TEntry>::const_iterator first) {
  TServiceStartEntries entries;
  for (auto e = first == all.end() ? all.begin() : first; e != all.end(); ++e) {
    if (first != all.end() && e->process != first->process) continue;
    entries.Seen = true;
    if (e->text.starts_with("REC> Http Server Start.")) entries.Listening = true;
    if (e->text.starts_with("ERR> ")) entries.Reason = Readable(e->text.substr(5));
    // What the running service logs later is no part of its start.
    if (e->text.starts_with("REC> QGX Service Started.") || e->text.starts_with("ERR> Start QGX Service Fail.")) {
      entries.Finished = true;
      break;
    }
  }
  return entries;
}

bool IsProgramStart(const TEntry& e) { return e.text.starts_with("SYS> Program Start"); }

}  // namespace

TServiceStartEntries ReadServiceStartEntries(std::string_view logText) {
  const std::vector<TEntry> all = Entries(logText);
  // Only the started program's own entries count, from its first on: another
  // gateway of the folder (one run by hand, say) writes the same file.
  return StartEntries(all, std::find_if(all.begin(), all.end(), IsProgramStart));
}

TServiceStartEntries ReadLastServiceStartEntries(std::string_view logText) {
  const std::vector<TEntry> all = Entries(logText);
  const auto last = std::find_if(all.rbegin(), all.rend(), IsProgramStart);
  if (last == all.rend()) return {};
  return StartEntries(all, std::prev(last.base()));
}

TServiceLogMark::TServiceLogMark() : FFile(DailyLogFileOf(kServiceProgram)), FSize(SizeOf(FFile)) {}

std::string TServiceLogMark::TodaysText() { return ReadFrom(DailyLogFileOf(kServiceProgram), 0); }

std::string TServiceLogMark::TextSince() const {
  std::string text = ReadFrom(FFile, FSize);
  if (const std::string today = DailyLogFileOf(kServiceProgram); today != FFile) text += ReadFrom(today, 0);
  return text;
}

}  // namespace qgx::controlpanel
