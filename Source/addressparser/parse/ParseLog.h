// ParseLog: the daily parse log of the SQLite kind, one line per parse.
//
// A line holds 19 fields, each in double quotes, separated by commas, ended
// by CR LF, in UTF-8 (a new file starts with the byte-order mark). A field is
// written as it stands except that a double quote inside it is doubled and a
// control character becomes a blank, so that an address can neither add
// fields to its line nor start a line of its own.
#pragma once

#include <string>
#include <string_view>

#include "ParseResult.h"

namespace qgx::addressparser {

// One line, with its CR LF. databaseVersion is UTF-8 text.
std::string FormatParseLogLine(const ParseResult& record, std::string_view databaseVersion,
                               std::string_view libraryVersion);

}  // namespace qgx::addressparser
