#include "platform/LogTail.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace qgx::platform {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Calls piece(text) for each piece of the file from offset `from` to its
// end; piece may answer false to stop early. False when a read failed.
bool ReadPieces(int fd, std::int64_t from, std::int64_t size, const std::function<bool(std::string_view)>& piece) {
  std::vector<char> buffer(kPiece);
  while (from < size) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - from, kPiece));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;  // the file is shorter than it was
    from += n;
    if (!piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return true;
  }
  return true;
}

// Splits the text handed to Feed into lines as they come: content(piece)
// for the bytes of a line, lineEnd() at each line's end (a CR LF, a lone LF
// or CR, or the end of the text after some bytes of a line).
class LineSplitter {
 public:
  LineSplitter(std::function<void(std::string_view)> content, std::function<void()> lineEnd)
      : content_(std::move(content)), lineEnd_(std::move(lineEnd)) {}

  void Feed(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      if (afterCr_ && text[pos] == '\n') {  // the LF of a CR LF
        afterCr_ = false;
        ++pos;
        continue;
      }
      afterCr_ = false;
      const std::size_t end = text.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) {
        content_(text.substr(pos));
        inLine_ = true;
        return;
      }
      if (end > pos) content_(text.substr(pos, end - pos));
      afterCr_ = text[end] == '\r';
      inLine_ = false;
      lineEnd_();
      pos = end + 1;
    }
  }
  void Finish() {
    if (inLine_) lineEnd_();
    inLine_ = false;
  }

 private:
  std::function<void(std::string_view)> content_;
  std::function<void()> lineEnd_;
  bool afterCr_ = false;
  bool inLine_ = false;
};

}  // namespace

bool WriteKeptLogTail(int fd, std::int64_t size, std::int64_t cap, const std::function<bool(std::string_view)>& write) {
  // The first line that starts inside the last cap bytes: one byte before
  // them tells whether the first of them begins a line.
  std::int64_t start = size > cap ? size - cap - 1 : 0;
  if (start > 0) {
    std::int64_t at = start;
    bool found = false;
    if (!ReadPieces(fd, start, size, [&](std::string_view piece) {
          const auto lf = piece.find('\n');
          if (lf == std::string_view::npos) {
            at += static_cast<std::int64_t>(piece.size());
            return true;
          }
          at += static_cast<std::int64_t>(lf) + 1;
          found = true;
          return false;
        }))
      return false;
    if (!found) return true;  // no whole line: nothing is kept
    start = at;
  }

  // First pass: the size of the lines as they would be written.
  std::int64_t remaining = 0;
  {
    LineSplitter lines([&](std::string_view text) { remaining += static_cast<std::int64_t>(text.size()); },
                       [&] { remaining += 2; });
    if (!ReadPieces(fd, start, size, [&](std::string_view piece) {
          lines.Feed(piece);
          return true;
        }))
      return false;
    lines.Finish();
  }

  // Second pass: the oldest lines go while the rest is above the cap; the
  // others are written, each with CR LF. Whether a line goes is known at its
  // start.
  std::string out;
  bool ok = true;
  bool dropping = remaining > cap;
  const auto flush = [&] {
    ok = ok && write(out);
    out.clear();
  };
  LineSplitter lines(
      [&](std::string_view text) {
        if (dropping) {
          remaining -= static_cast<std::int64_t>(text.size());
          return;
        }
        out += text;
        if (out.size() >= kPiece) flush();
      },
      [&] {
        if (dropping) {
          remaining -= 2;
          dropping = remaining > cap;
          return;
        }
        out += "\r\n";
      });
  if (!ReadPieces(fd, start, size, [&](std::string_view piece) {
        lines.Feed(piece);
        return ok;
      }))
    return false;
  lines.Finish();
  flush();
  return ok;
}

}  // namespace qgx::platform
