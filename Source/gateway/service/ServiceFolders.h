// ServiceFolders: what the service makes sure of in its folders before it
// opens anything in them. Data/, its lock files' folder and Log/ are the
// service's alone; the copies that a cut of its logs leaves behind when the
// process is killed meanwhile are gone; and no entry there is one that
// another local user could have put in while a folder stood open (a link,
// a FIFO, another user's file, a second name of a file), since the service
// would read its settings, roll back its database or hold its locks
// through it.
#pragma once

#include <string>
#include <vector>

#include "platform/OwnFile.h"

namespace qgx::gateway {

// Makes or tightens the three folders to 0700; "" when done, else why one
// of them is not the service's own.
std::string MakePrivateFolders();

// Removes the temporaries of the service's own log cuts from Log/ (files of
// its own named after its daily log or parse log with a six-character
// suffix); answers the paths removed.
std::vector<std::string> RemoveCutLeftovers();

// The entries of the three folders that the service must not open; the
// start fails while there is one.
std::vector<platform::ForeignEntry> PlantedEntries();

// The line that names a planted entry to the administrator.
std::string PlantedEntryText(const platform::ForeignEntry& entry);

}  // namespace qgx::gateway
