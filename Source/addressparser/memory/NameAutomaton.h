// NameAutomaton: an Aho–Corasick automaton over a set of names, which finds
// every name that occurs in a text in one pass over the text.
//
// Names and texts are UTF-16; ASCII letters match without regard to case
// (as SQL's LIKE compares them), every other unit exactly. Built once, then
// read-only: Find may be called from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qgx::addressparser {

class NameAutomaton {
 public:
  // Adds a non-empty name and returns its id; names that differ only in the
  // case of ASCII letters share one id. REQUIRES: Build not yet called.
  std::uint32_t Add(std::u16string_view name);

  // Computes the failure links; after it, only Find.
  void Build();

  std::uint32_t NameCount() const { return nameCount_; }

  // Appends to ids the id of every name that occurs in text, each once, in
  // no particular order.
  void Find(std::u16string_view text, std::vector<std::uint32_t>& ids) const;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct Edge {
    char16_t unit;
    std::uint32_t target;
  };
  struct Node {
    std::uint32_t firstEdge = 0;
    std::uint32_t edgeCount = 0;
    std::uint32_t fail = 0;
    std::uint32_t name = kNone;    // the name ending here
    std::uint32_t output = kNone;  // nearest node on the failure chain (itself included) that ends a name
  };

  std::uint32_t Child(std::uint32_t node, char16_t unit) const;

  // While adding: the child of (node << 16 | unit).
  std::unordered_map<std::uint64_t, std::uint32_t> building_;
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;  // per node, sorted by unit
  // The root's children by unit (kNone where there is none): the root is
  // where every failed match returns, and it has the most children.
  std::vector<std::uint32_t> rootChild_;
  std::uint32_t nameCount_ = 0;
};

}  // namespace qgx::addressparser
