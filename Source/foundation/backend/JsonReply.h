// JsonReply: reads the back end's JSON replies the way the web client needs
// them: members kept in their order and with repeated names (the client looks
// for "the first member named ..." and walks every member of a name), and
// every value available as its JSON text. Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qgx {

struct TJsonMember;

struct TJsonNode {
  enum class Kind { Null, Boolean, Number, String, Object, Array };

  Kind kind = Kind::Null;
  // A string's content, or the JSON text of a number, boolean or null.
  std::string text;
  std::vector<TJsonMember> members;  // objects, in their order
  std::vector<TJsonNode> elements;   // arrays

  // The value written as JSON ("true", "\"true\"", "{\"a\":1}").
  std::string ToJsonText() const;
  // A string's content; the JSON text of anything else.
  std::string ValueText() const;
  // The first member of that name, or none.
  const TJsonNode* FirstMember(std::string_view name) const;
};

// One member of an object. A struct of its own rather than a std::pair,
// because a pair cannot hold the still incomplete TJsonNode.
struct TJsonMember {
  std::string name;
  TJsonNode value;
};

// Every character outside 7-bit ASCII (one per UTF-8 sequence, one per
// invalid byte) becomes "?".
std::string AsciiReduce(std::string_view text);

// The text, reduced to ASCII, parsed as one JSON object; none when it is no
// JSON object. Nesting deeper than 256 levels counts as no JSON.
std::optional<TJsonNode> ParseJsonObject(std::string_view text);
// The same without the reduction: strings keep their UTF-8 text; a text that
// is no valid UTF-8 gives none.
std::optional<TJsonNode> ParseJsonObjectUtf8(std::string_view text);

// The text without any blank (U+0020), also inside JSON strings.
std::string RemoveBlanks(std::string_view text);

}  // namespace qgx
