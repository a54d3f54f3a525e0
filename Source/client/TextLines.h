// TextLines: a text's lines the way a string list reads them — CR LF, CR or
// LF ends a line, and a last line without an ending counts. Order files and
// the gateway's multi-line replies are both read this way.
#pragma once

#include <string>
#include <vector>

namespace qgx::client {

std::vector<std::string> TextLines(const std::string& text);

}  // namespace qgx::client
