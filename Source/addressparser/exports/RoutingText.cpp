/*
 * Builds the two routing texts from a base name and a post code: base name and post code joined
 * after a "+", or the base name with the post code split by dashes.
 */
#include "addressparser/exports/RoutingText.h"

namespace qgx::addressparser {

std::string BasePostCodeText(std::string_view baseName, std::string_view postCode) {
  if (postCode.empty()) return {};
  std::string text = "+";
  text += baseName;
  text += postCode;
  return text;
}

std::string DashPostCodeText(std::string_view baseName, std::string_view postCode) {
  // For base name B, "10058" gives "B-100-58" and "100" gives "B-100"; a four-digit or empty post
  // code gives "".
  if (postCode.size() != 3 && postCode.size() != 5) return {};
  std::string text(baseName);
  text += '-';
  text += postCode.substr(0, 3);
  if (postCode.size() == 5) {
    text += '-';
    text += postCode.substr(3, 2);
  }
  return text;
}

}  // namespace qgx::addressparser
