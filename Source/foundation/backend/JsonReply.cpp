// Parsed through nlohmann-json's SAX interface, because its DOM keeps only
// one member of a repeated name.
#include "foundation/backend/JsonReply.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "platform/Text.h"

namespace qgx {
namespace {

// Open refuses to start a container once 256 are already open. The handler then returns false,
// sax_parse fails, and ParseJsonObjectUtf8 gives none.
constexpr std::size_t kMaxDepth = 256;

// Builds a TJsonNode tree from the parser's events. Each member is appended rather than stored
// under its name, so repeated names all stay, in order. stack_ holds the containers still open,
// and keys_ holds the key each one was opened under. Returning false from any event stops the
// parse.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Add(TJsonNode{TJsonNode::Kind::Null, "null"}); }
  bool boolean(bool v) override { return Add(TJsonNode{TJsonNode::Kind::Boolean, v ? "true" : "false"}); }
  bool number_integer(number_integer_t v) override { return Add(Number(std::to_string(v))); }
  bool number_unsigned(number_unsigned_t v) override { return Add(Number(std::to_string(v))); }
  // Floats keep the raw token text, so "1.50" is written back as "1.50" rather than reformatted.
  // Integers are written back from their parsed value.
  bool number_float(number_float_t, const string_t& raw) override { return Add(Number(raw)); }
  bool string(string_t& v) override { return Add(TJsonNode{TJsonNode::Kind::String, v}); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(TJsonNode::Kind::Object); }
  // The key waits in key_ until the next value or container takes it.
  bool key(string_t& name) override {
    key_ = name;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(TJsonNode::Kind::Array); }
  bool end_array() override { return Close(); }
  // Returning false instead of throwing makes sax_parse report the error as a false result.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<TJsonNode> Take() { return std::move(root_); }

 private:
  static TJsonNode Number(std::string text) { return TJsonNode{TJsonNode::Kind::Number, std::move(text)}; }

  // Places a finished value into the open container (or as the root).
  bool Add(TJsonNode node) {
    // With no open container, the value is the document's top-level value.
    if (stack_.empty()) {
      root_ = std::move(node);
      return true;
    }
    TJsonNode& parent = stack_.back();
    if (parent.kind == TJsonNode::Kind::Object) {
      // key_ is cleared after the move so that it is surely empty for the next member.
      parent.members.push_back(TJsonMember{std::move(key_), std::move(node)});
      key_.clear();
    } else {
      parent.elements.push_back(std::move(node));
    }
    return true;
  }

  bool Open(TJsonNode::Kind kind) {
    if (stack_.size() >= kMaxDepth) return false;
    // The key belongs to the container being opened; keep it for Close.
    keys_.push_back(std::move(key_));
    key_.clear();
    stack_.push_back(TJsonNode{kind, {}});
    return true;
  }

  // Restores the key the container was opened under, so Add files the finished container under its
  // own name. For {"a":{"b":1}}, Open saves "a", 1 is added under "b", then Close brings back "a"
  // and adds the inner object under it.
  bool Close() {
    TJsonNode node = std::move(stack_.back());
    stack_.pop_back();
    key_ = std::move(keys_.back());
    keys_.pop_back();
    return Add(std::move(node));
  }

  std::vector<TJsonNode> stack_;
  std::vector<std::string> keys_;
  std::string key_;
  std::optional<TJsonNode> root_;
};

// Escaping is done by nlohmann's dump, so quotes, backslashes and control characters come out
// escaped.
std::string Quote(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace

// Rebuilds the text with no whitespace. Strings are quoted, containers recurse, and numbers,
// booleans and null give their stored text.
std::string TJsonNode::ToJsonText() const {
  switch (kind) {
    case Kind::String: return Quote(text);
    case Kind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        out += Quote(members[i].name) + ":" + members[i].value.ToJsonText();
      }
      return out + "}";
    }
    case Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) out += ',';
        out += elements[i].ToJsonText();
      }
      return out + "]";
    }
    default: return text;
  }
}

std::string TJsonNode::ValueText() const { return kind == Kind::String ? text : ToJsonText(); }

// Linear scan, so among repeated names the earliest one wins.
const TJsonNode* TJsonNode::FirstMember(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string AsciiReduce(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One "?" for a whole well-formed UTF-8 sequence, one per stray byte.
    const std::size_t len = platform::Utf8SequenceLength(c);
    std::size_t k = 1;
    while (k < len && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) ++k;
    out += '?';
    // A broken sequence uses up only its lead byte, so a following ASCII character survives. For
    // example, a lone lead byte followed by "a" gives "?a".
    i += (k == len) ? len : 1;
  }
  return out;
}

// The text is reduced before parsing, so every string in the tree holds only ASCII.
std::optional<TJsonNode> ParseJsonObject(std::string_view text) { return ParseJsonObjectUtf8(AsciiReduce(text)); }

std::optional<TJsonNode> ParseJsonObjectUtf8(std::string_view text) {
  TreeBuilder builder;
  if (!nlohmann::json::sax_parse(text, &builder)) return std::nullopt;
  auto root = builder.Take();
  // A valid document whose top value is not an object, such as "[1]" or "3", also gives none.
  if (!root || root->kind != TJsonNode::Kind::Object) return std::nullopt;
  return root;
}

// Only U+0020 is removed; tabs and line breaks stay.
std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace qgx
