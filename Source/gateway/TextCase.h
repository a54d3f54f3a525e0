// TextCase: ASCII letter case of the command texts (command names, customer
// ids, service types, setting values); other bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace qgx::gateway {

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

inline std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qgx::gateway
