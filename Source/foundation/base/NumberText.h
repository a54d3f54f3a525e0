// NumberText: whole and floating numbers to and from text the way the
// settings files hold them: decimal digits with a leading minus
// sign, and floating numbers in the general form with up to 15 significant
// digits ("0.5", "1E20", "1.5E-7"), "." as the decimal separator whatever the
// process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qgx {

// A 32-bit whole number: optional leading blanks, an optional sign and
// decimal digits, nothing after them; nullopt otherwise or when out of range.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// The same for a 64-bit whole number.
std::optional<std::int64_t> TryStrToInt64(std::string_view text);
std::string IntToStr(std::int64_t value);
// A signed 64-bit decimal number (one optional sign, digits only, no blanks);
// nullopt for any other text, an empty one included, or a value out of range.
std::optional<std::int64_t> ReadInt64(std::string_view text);

// A floating number with optional blanks around it, sign, fraction and
// exponent ("1.5", "-.5", "2E3"); nullopt for anything else.
std::optional<double> TryStrToFloat(std::string_view text);
std::string FloatToStr(double value);

}  // namespace qgx
