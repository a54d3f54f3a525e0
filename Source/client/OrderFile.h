// OrderFile: how the import reads an order file: its lines (UTF-8 with or
// without byte-order mark, UTF-16 with one, or else the system code page),
// whether it ends with a whole line, and the cut of one line into fields by
// the separator setting.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace qgx::client {

// The separator of a Split setting: the setting itself when it is one
// character, a tab for "Tab", a comma for anything else.
char SeparatorOf(const std::string& split);

// The file's lines as UTF-8 (CR LF, CR or LF end a line). A byte-order mark
// selects UTF-8 or UTF-16; without one the text is read as CP950, unless it
// is valid UTF-8 throughout (an order file written by a UTF-8 tool).
std::vector<std::string> ReadOrderLines(const std::string& path);

// Whether the file's last character is a line break (CR or LF) in its
// encoding: two bytes after a UTF-16 byte-order mark, one otherwise. An
// empty or unreadable file has none. A writer may pause anywhere, inside a
// character too; a file that ends with a line break ends with a whole line.
bool EndsWithLineBreak(const std::string& path);

// The fields of one line: every blank goes; an empty cell (two separators
// in a row, or one at either end) becomes a field of one blank; a double
// quote or an apostrophe opens a stretch up to the next same character in
// which the separator does not cut (the quotes stay in the field). An empty
// line has no fields.
std::vector<std::string> SplitOrderLine(std::string line, char separator);

}  // namespace qgx::client
