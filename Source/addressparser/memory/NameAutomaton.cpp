/*
 * Builds an Aho–Corasick automaton in two phases, and the calls must come in order: every Add,
 * then Build, then only Find. Add grows a trie whose edges live in a hash map keyed by parent node
 * and folded unit. Build turns that map into per-node edge groups sorted by unit, plus a direct
 * child table for the root. It then sets failure and output links breadth first. Find walks the
 * text once, falling back along failure links on a mismatch, and collects every name on each
 * node's output chain.
 */
#include "addressparser/memory/NameAutomaton.h"

#include <algorithm>
#include <deque>

namespace qgx::addressparser {
namespace {

// Only A–Z are folded to a–z; every other unit, including non-ASCII letters, is compared exactly.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

std::uint32_t NameAutomaton::Add(std::u16string_view name) {
  if (nodes_.empty()) nodes_.emplace_back();
  std::uint32_t node = 0;
  for (char16_t raw : name) {
    // The parent node goes in the high bits and the folded unit in the low 16: node 3 with 'a'
    // (0x61) gives key 0x30061.
    const std::uint64_t key = (std::uint64_t{node} << 16) | FoldAscii(raw);
    const auto [it, added] = building_.try_emplace(key, static_cast<std::uint32_t>(nodes_.size()));
    if (added) nodes_.emplace_back();
    node = it->second;
  }
  // A duplicate or case-variant name reaches an existing node and gets back the first id, so ids
  // run densely from 0.
  if (nodes_[node].name == kNone) nodes_[node].name = nameCount_++;
  return nodes_[node].name;
}

void NameAutomaton::Build() {
  // Even with no names, a root exists so that Child and Find can index node 0.
  if (nodes_.empty()) nodes_.emplace_back();
  edges_.clear();
  edges_.reserve(building_.size());
  for (const auto& [key, target] : building_) {
    edges_.push_back({static_cast<char16_t>(key & 0xFFFF), target});
    ++nodes_[key >> 16].edgeCount;
  }
  // Edges grouped by their node in node order, each group sorted by unit.
  std::vector<std::uint32_t> parentOf(nodes_.size(), 0);
  // In a trie every non-root node has exactly one parent, so parentOf lets the sort group edges by
  // parent.
  for (const auto& [key, target] : building_) parentOf[target] = static_cast<std::uint32_t>(key >> 16);
  std::sort(edges_.begin(), edges_.end(), [&](const Edge& a, const Edge& b) {
    const std::uint32_t pa = parentOf[a.target];
    const std::uint32_t pb = parentOf[b.target];
    return pa != pb ? pa < pb : a.unit < b.unit;
  });
  // Each node's first edge is the sum of the edge counts of the nodes before it: counts 2, 0, 3
  // give firsts 0, 2, 2.
  std::uint32_t first = 0;
  for (Node& n : nodes_) {
    n.firstEdge = first;
    first += n.edgeCount;
  }
  building_.clear();
  // A table over all 65536 units makes each root lookup a single index instead of a binary search.
  rootChild_.assign(0x10000, kNone);
  for (std::uint32_t e = 0; e < nodes_[0].edgeCount; ++e) {
    const Edge& edge = edges_[nodes_[0].firstEdge + e];
    rootChild_[edge.unit] = edge.target;
  }

  // Breadth first, so that every failure target is finished before the
  // nodes that fail to it.
  std::deque<std::uint32_t> queue;
  nodes_[0].fail = 0;
  nodes_[0].output = kNone;
  for (std::uint32_t e = 0; e < nodes_[0].edgeCount; ++e) {
    const std::uint32_t child = edges_[nodes_[0].firstEdge + e].target;
    nodes_[child].fail = 0;
    nodes_[child].output = nodes_[child].name != kNone ? child : kNone;
    queue.push_back(child);
  }
  while (!queue.empty()) {
    const std::uint32_t node = queue.front();
    queue.pop_front();
    for (std::uint32_t e = 0; e < nodes_[node].edgeCount; ++e) {
      const Edge edge = edges_[nodes_[node].firstEdge + e];
      // The child's failure target is the first node on the parent's failure chain that has a
      // child on the same unit, or the root if none does.
      std::uint32_t fail = nodes_[node].fail;
      std::uint32_t target = Child(fail, edge.unit);
      while (target == kNone && fail != 0) {
        fail = nodes_[fail].fail;
        target = Child(fail, edge.unit);
      }
      Node& child = nodes_[edge.target];
      child.fail = target == kNone ? 0 : target;
      // A node that ends a name is its own output; otherwise it inherits its failure target's
      // output, which breadth-first order has already set.
      child.output = child.name != kNone ? edge.target : nodes_[child.fail].output;
      queue.push_back(edge.target);
    }
  }
}

std::uint32_t NameAutomaton::Child(std::uint32_t node, char16_t unit) const {
  if (node == 0) return rootChild_[unit];
  const Node& n = nodes_[node];
  const auto first = edges_.begin() + n.firstEdge;
  const auto last = first + n.edgeCount;
  // Binary search within the node's edge group, which is sorted by unit.
  const auto it = std::lower_bound(first, last, unit, [](const Edge& e, char16_t u) { return e.unit < u; });
  return it != last && it->unit == unit ? it->target : kNone;
}

void NameAutomaton::Find(std::u16string_view text, std::vector<std::uint32_t>& ids) const {
  if (nameCount_ == 0) return;
  const std::size_t start = ids.size();
  std::uint32_t node = 0;
  for (char16_t raw : text) {
    const char16_t unit = FoldAscii(raw);
    std::uint32_t next = Child(node, unit);
    while (next == kNone && node != 0) {
      node = nodes_[node].fail;
      next = Child(node, unit);
    }
    node = next == kNone ? 0 : next;
    // Follows the output chain. With names "ab" and "b" and text "ab", the node for "ab" yields
    // "ab", and then its failure link yields "b".
    for (std::uint32_t out = nodes_[node].output; out != kNone; out = nodes_[nodes_[out].fail].output) {
      ids.push_back(nodes_[out].name);
    }
  }
  // Only the appended part is sorted and deduplicated, so a name found several times appears once
  // and earlier contents stay as they were.
  std::sort(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.end());
  ids.erase(std::unique(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.end()), ids.end());
}

}  // namespace qgx::addressparser
