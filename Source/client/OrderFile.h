// OrderFile: how the import reads an order file: its lines (UTF-8 with or
// without byte-order mark, UTF-16 with one, or else the system code page),
// whether it ends inside a character, and the cut of one line into fields by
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
// is valid UTF-8 throughout (an order file written by a UTF-8 tool), or up
// to a last character cut short, which is left out.
std::vector<std::string> ReadOrderLines(const std::string& path);

// Whether the file ends inside a character: a UTF-16 file (by its
// byte-order mark) of an odd size or ending in a lead surrogate; a UTF-8
// text cut in a sequence; else a CP950 lead byte without its trail. A
// writer that pauses there has not finished its last line; one that
// pauses after a whole character may have finished the file without a
// final line break, as many programs write it. An empty or unreadable
// file counts as cut.
bool EndsInsideCharacter(const std::string& path);

// The fields of one line: every blank goes; an empty cell (two separators
// in a row, or one at either end) becomes a field of one blank; a double
// quote or an apostrophe opens a stretch up to the next same character in
// which the separator does not cut (the quotes stay in the field). An empty
// line has no fields.
std::vector<std::string> SplitOrderLine(std::string line, char separator);

}  // namespace qgx::client
