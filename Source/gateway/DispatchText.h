// DispatchText: reading the back end's dispatch-information replies that
// the customer check stores (customer.dispatchinfo, system_config rows).
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace qgx::gateway {

// The "Code" values of the objects in the "data" arrays, in order; the one
// type "A" for an empty text; nothing for a text that is not JSON.
std::vector<std::string> ParseDispatchTypes(const std::string& jsonText);

// The Tag member of the "data" object whose "Code" is code ("" when none).
// A match flag runs over the objects in order and is not reset between
// them, so an object without "Code" continues the state of the one before.
void GetDispatchValue(const std::string& jsonText, const std::string& code, const std::string& tag,
                      std::string& value);

}  // namespace qgx::gateway
