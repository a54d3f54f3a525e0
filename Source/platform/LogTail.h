// LogTail: the part of a log file that its roll-over keeps, read and
// written in pieces, so that rolling over a log of any size costs a few
// tens of kilobytes of memory rather than the whole kept part twice.
//
// The kept part is the newest whole lines of the file's last cap + 1 bytes
// (a line cut by that start is dropped) whose lengths, each counted with 2
// for its end, add up to at most cap. Lines end at CR LF, LF or CR; each
// kept line is written with CR LF. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qgx::platform {

// Reads the open file fd of size bytes with pread (its offset is left
// alone) and hands the kept part to write, piece by piece. False when a read
// or a write failed; what was handed on is then incomplete.
bool WriteKeptLogTail(int fd, std::int64_t size, std::int64_t cap, const std::function<bool(std::string_view)>& write);

}  // namespace qgx::platform
