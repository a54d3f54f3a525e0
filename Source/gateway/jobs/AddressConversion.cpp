/*
 * Reads the back end's announcement of the newest address database, decides from it whether to
 * download, and builds the download URL. ParseAddressConversion's result feeds both other
 * functions, which keep no state.
 */
#include "gateway/jobs/AddressConversion.h"

#include <algorithm>

#include "foundation/backend/JsonReply.h"
#include "foundation/base/Exception.h"

namespace qgx::gateway {

AddressConversion ParseAddressConversion(const std::string& reply) {
  const auto root = ParseJsonObject(RemoveBlanks(reply));
  if (!root) throw qgx::Exception("address_conversions/latest.json: the reply is not a JSON object.");
  AddressConversion found;
  const auto conversion = std::find_if(root->members.begin(), root->members.end(), [](const TJsonMember& m) {
    return m.name == "conversion" && m.value.kind == TJsonNode::Kind::Object;
  });
  // Without a "conversion" object both fields stay empty, and an empty path makes
  // AddressDBDownloadDue answer false.
  if (conversion == root->members.end()) return found;
  for (const auto& [name, value] : conversion->value.members) {
    if (name == "dbversion") found.dbversion = value.ValueText();
    if (name == "path") found.path = value.ValueText();
  }
  return found;
}

bool AddressDBDownloadDue(const AddressConversion& latest, const std::string& current, bool integrityCheckFail) {
  // std::string compares through char_traits<char>::lt, which orders the
  // characters as unsigned codes.
  return !latest.path.empty() && (integrityCheckFail || current < latest.dbversion);
}

std::string AddressDBDownloadUrl(const std::string& host, const std::string& path) {
  // A byte of 0x80 or above is either negative or not below 0x7f as char, so it fails either way;
  // a space fails too.
  const bool visibleAscii = std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < '\x7f'; });
  if (!path.starts_with('/') || !visibleAscii)
    throw qgx::Exception("The address database path \"" + path + "\" is not a path on the back end.");
  return "http://" + host + path;
}

}  // namespace qgx::gateway
