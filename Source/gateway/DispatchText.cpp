/*
 * Reads dispatch-information JSON. ForEachDataMember walks, in document order, the members of the
 * objects in the top-level "data" arrays, and the two public readers pick "Code" values or a tag's
 * value out of that stream.
 */
#include "gateway/DispatchText.h"

#include <nlohmann/json.hpp>

namespace qgx::gateway {
namespace {

using Json = nlohmann::ordered_json;

// Strings come back without quotes; any other value comes back as its JSON text, so the number 5
// gives "5".
std::string ValueText(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Calls f for every member of every object element of the "data" arrays.
template <class F>
bool ForEachDataMember(const std::string& text, F f) {
  // Parses without exceptions, so malformed text yields a discarded value and ParseDispatchTypes
  // answers an empty list.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  for (const auto& [name, data] : doc.items()) {
    if (name != "data" || !data.is_array()) continue;
    for (const auto& element : data)
      if (element.is_object())
        for (const auto& [key, value] : element.items()) f(key, value);
  }
  return true;
}

}  // namespace

std::vector<std::string> ParseDispatchTypes(const std::string& jsonText) {
  if (jsonText.empty()) return {"A"};
  std::vector<std::string> types;
  ForEachDataMember(jsonText, [&](const std::string& key, const Json& value) {
    if (key == "Code") types.push_back(ValueText(value));
  });
  return types;
}

void GetDispatchValue(const std::string& jsonText, const std::string& code, const std::string& tag,
                      std::string& value) {
  value.clear();
  bool match = false;
  // A tag must follow "Code" within its object: {"Code":"B","Name":"x"} with code "B" and tag
  // "Name" gives "x", and a later match overwrites an earlier one.
  ForEachDataMember(jsonText, [&](const std::string& key, const Json& v) {
    if (key == "Code")
      match = ValueText(v) == code;
    else if (key == tag && match)
      value = ValueText(v);
  });
}

}  // namespace qgx::gateway
