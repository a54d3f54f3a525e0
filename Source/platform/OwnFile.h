// OwnFile: opening the program's own files and folders (logs, databases,
// settings) so that another local user who could once write into one of
// their folders cannot point the program at a file of its choice: a file is
// opened without following a link and only when it is a regular file of the
// process's own (effective) user with one name; a folder is made or
// tightened to the owner alone.
//
// Safe on any thread. OpenOwnFile uses only async-signal-safe calls, so a
// signal handler may call it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qgx::platform {

// open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode), kept only
// when it gives a regular file owned by the effective user with a single
// link (a hard link elsewhere would let a write reach another name). The
// descriptor, or -1 with errno: ELOOP for a link, EPERM for any other file
// that is not the program's own. O_NONBLOCK keeps a FIFO from holding the
// open; it changes nothing for a regular file.
int OpenOwnFile(const char* path, int flags, mode_t mode = 0600);

// Whether path names (without following a link) a regular file that
// OpenOwnFile would take; true too when nothing is there yet.
bool IsOwnFileOrMissing(const std::string& path);

// Makes the folder at path (its parent must exist) or tightens an existing
// one to mode 0700. "" on success, else why not: a link, something other
// than a folder, or a folder of another user is refused, as is a folder
// whose mode cannot be set.
std::string MakeOwnPrivateFolder(const std::string& path);

// An entry of a folder that is neither a file OpenOwnFile would take nor a
// folder of the effective user: path is the folder's path, "/" and the name;
// why says what it is ("a link", "a FIFO", "a file of uid 65534", ...).
struct ForeignEntry {
  std::string path;
  std::string why;
};

// The foreign entries directly in folder (links are not followed, nothing
// below a subfolder is looked at), in the order the folder lists them. A
// folder that cannot be read is one entry itself.
std::vector<ForeignEntry> ForeignEntries(const std::string& folder);

// The names of the entries directly in folder that OpenOwnFile would take;
// none when the folder cannot be read.
std::vector<std::string> OwnFileNames(const std::string& folder);

}  // namespace qgx::platform
