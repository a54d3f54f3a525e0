// TemplateText: the text rules of templates: a memo's text with its
// [variables], a barcode's expression, display formats, and the file names a
// template may refer to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/ReportTemplate.h"
#include "report/ReportValue.h"

namespace qgx::report {

// Splits "Tel [receiver_phone]" into literal and variable parts. A bracket
// pair around anything but a variable name stays literal text; CR LF and a
// lone CR become line breaks.
std::vector<TextPart> ParseMemoText(std::string_view text);
// A barcode's expression: "[name]", "<name>" or a bare name is a variable;
// anything else is literal text.
std::vector<TextPart> ParseExpression(std::string_view expression);
// The value as the view shows it under its display format.
std::string FormatValue(const ReportValue& value, const DisplayFormat& format);
// True for a bare file name: not empty, no "/" or "\", no drive colon, not
// "." or "..". The only names a request or a template may use.
bool IsPlainFileName(std::string_view name);
// Letter case ignored (ASCII), as report variables compare.
bool SameName(std::string_view a, std::string_view b);

}  // namespace qgx::report
