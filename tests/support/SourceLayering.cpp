/*
 * Checks three layering rules over a source tree's includes and returns one readable line per
 * breach. Each check lists .h and .cpp files with SourceFiles, resolves their includes against the
 * canonical root, and maps targets to tree paths with Below. FolderOrderBreaches ranks a module's
 * layer folders and reports upward includes, wrong spellings and stale known exceptions.
 * ModuleGraphBreaches reports includes into modules the graph does not allow.
 * IncludeSpellingBreaches reports any include not written as its path from the root.
 */
#include "support/SourceLayering.h"

#include <algorithm>
#include <utility>

#include "support/SourceIncludes.h"

namespace qgx::test {

namespace fs = std::filesystem;

namespace {

// Only these two extensions count; files such as .hpp or .cc are never read.
bool IsSource(const fs::path& path) { return path.extension() == ".h" || path.extension() == ".cpp"; }

// The path of inner below outer, or empty when it is not below it.
std::string Below(const fs::path& outer, const fs::path& inner) {
  const fs::path relative = inner.lexically_relative(outer);
  // lexically_relative starts with ".." when inner lies outside outer. For example, /r/m and
  // /r/x/F.h give "../x/F.h", which is answered as empty.
  if (relative.empty() || *relative.begin() == "..") return {};
  return relative.generic_string();
}

// Answers the whole path when it holds no '/', e.g. "core/A.h" gives "core" and "A.h" gives "A.h".
std::string FirstPart(const std::string& path) { return path.substr(0, path.find('/')); }

std::vector<fs::path> SourceFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  // Paths are canonical so Below can compare them with the canonical root and with
  // ResolveInclude's results.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(fs::weakly_canonical(entry.path()));
  // Sorting gives breach lines a stable order, since directory iteration order is unspecified.
  std::sort(files.begin(), files.end());
  return files;
}

// Calls visit(where, include, targetPath) for each include of a source file
// below folder that names a file of a module of the tree at root ("file:line"
// of the including file, the target's path in the tree); system headers and
// files outside the modules' folders are passed over.
template <typename Visit>
void ForEachIncludeInTree(const fs::path& root, const fs::path& folder, Visit visit) {
  for (const fs::path& file : SourceFiles(folder)) {
    for (const SourceInclude& include : ReadIncludesOfFile(file)) {
      const std::optional<fs::path> target = ResolveInclude(file, include, root);
      const std::string targetPath = target ? Below(root, *target) : std::string();
      // A target without '/' lies at the root itself rather than in a module folder, so it is
      // passed over like a system header.
      if (targetPath.empty() || targetPath.find('/') == std::string::npos) continue;  // outside the tree
      visit(Below(root, file) + ":" + std::to_string(include.line), include, targetPath);
    }
  }
}

}  // namespace

std::vector<std::string> FolderOrderBreaches(const fs::path& sourceRoot, const std::string& module,
                                             const std::vector<std::string>& layersTopFirst,
                                             std::size_t* includesRead) {
  // An empty known list lets no upward include through.
  return FolderOrderBreaches(sourceRoot, module, layersTopFirst, {}, includesRead);
}

std::vector<std::string> FolderOrderBreaches(const fs::path& sourceRoot, const std::string& module,
                                             const std::vector<std::string>& layersTopFirst,
                                             const std::vector<KnownUpwardInclude>& knownUpward,
                                             std::size_t* includesRead) {
  // The root is canonical so Below matches it against the canonical file and target paths.
  const fs::path root = fs::weakly_canonical(sourceRoot);
  const fs::path moduleDir = root / module;
  std::map<std::string, std::size_t> rank;  // 0 is the top
  // For example, layers {"app","core","base"} get ranks 0, 1 and 2; a name given twice keeps its
  // later index.
  for (std::size_t i = 0; i < layersTopFirst.size(); ++i) rank[layersTopFirst[i]] = i;
  std::set<std::pair<std::string, std::string>> known;  // (file, includes), not yet met
  for (const KnownUpwardInclude& include : knownUpward) known.emplace(include.file, include.includes);
  std::set<std::pair<std::string, std::string>> met;
  std::set<std::string> namesInModule;
  // File names from every folder of the module, used to tell a bare include of a module file such
  // as "Foo.h" from one of another module.
  for (const fs::path& file : SourceFiles(moduleDir)) namesInModule.insert(file.filename().string());

  std::vector<std::string> breaches;
  for (const fs::path& file : SourceFiles(moduleDir)) {
    const std::string inModule = Below(moduleDir, file);
    const std::string where = module + "/" + inModule;
    // A file lying directly in the module folder gets layer "", which normally has no rank and is
    // reported.
    const std::string layer = inModule.find('/') == std::string::npos ? std::string() : FirstPart(inModule);
    if (rank.count(layer) == 0) {
      breaches.push_back(where + " stands in no layer folder");
      continue;
    }
    for (const SourceInclude& include : ReadIncludesOfFile(file)) {
      const std::string spelled = where + ":" + std::to_string(include.line) + " includes " + include.name;
      const std::optional<fs::path> target = ResolveInclude(file, include, root);
      const std::string targetInModule = target ? Below(moduleDir, *target) : std::string();
      // The target is outside the module. A name starting with "module/" that resolved nowhere is
      // missing. A bare name matching some module file was not found beside the includer and is
      // reported as unqualified.
      if (targetInModule.empty()) {
        if (include.name.rfind(module + "/", 0) == 0)
          breaches.push_back(spelled + ", which is missing");
        else if (include.name.find('/') == std::string::npos && namesInModule.count(include.name) != 0)
          breaches.push_back(spelled + " without its folder");
        continue;  // another module, or a system header
      }
      // Counts only includes that resolve into the module.
      if (includesRead != nullptr) ++*includesRead;
      // For example, core/A.cpp writing "B.h" for its neighbour resolves to core/B.h but must be
      // written "module/core/B.h".
      if (include.name != module + "/" + targetInModule)
        breaches.push_back(spelled + " without naming it " + module + "/" + targetInModule);
      const std::string targetLayer = FirstPart(targetInModule);
      // Same or lower layers pass. With app 0 and core 1, an app file may include core (1 >= 0),
      // but a core file may not include app (0 < 1). A target in no layer folder counts as upward.
      if (rank.count(targetLayer) != 0 && rank[targetLayer] >= rank[layer]) continue;
      // A listed exception is recorded in met instead of being reported; its spelling was already
      // checked above.
      if (known.count({inModule, targetInModule}) != 0) {
        met.emplace(inModule, targetInModule);
        continue;
      }
      breaches.push_back(spelled + ", a higher layer than " + layer);
    }
  }
  // A known include that never occurred is reported, so that entries are dropped once their
  // include is gone.
  for (const auto& [file, includes] : known)
    if (met.count({file, includes}) == 0)
      breaches.push_back(module + "/" + file + " no longer includes " + module + "/" + includes +
                         " against the order: take it off the known upward includes");
  return breaches;
}

std::vector<std::string> ModuleGraphBreaches(const fs::path& sourceRoot, const ModuleGraph& graph,
                                             std::size_t* includesRead) {
  const fs::path root = fs::weakly_canonical(sourceRoot);
  std::vector<std::string> breaches;
  // Only the root's direct subfolders are modules; files lying at the root itself are not checked
  // here.
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    const std::string module = entry.path().filename().string();
    const auto allowed = graph.find(module);
    if (allowed == graph.end()) {
      breaches.push_back(module + " is a module the graph does not know");
      continue;
    }
    ForEachIncludeInTree(
        root, entry.path(), [&](const std::string& where, const SourceInclude& include, const std::string& targetPath) {
          if (includesRead != nullptr) ++*includesRead;
          const std::string targetModule = FirstPart(targetPath);
          // Passes when the target is in the module itself, in a whole allowed module, or is one
          // allowed file such as "platform/CodePage.h".
          if (targetModule == module || allowed->second.count(targetModule) != 0 ||
              allowed->second.count(targetPath) != 0)
            return;
          breaches.push_back(where + " includes " + include.name + ": " + module + " may not include " + targetModule);
        });
  }
  return breaches;
}

std::vector<std::string> IncludeSpellingBreaches(const fs::path& sourceRoot, std::size_t* includesRead) {
  const fs::path root = fs::weakly_canonical(sourceRoot);
  std::vector<std::string> breaches;
  // Walks the whole root as one folder, so every module is checked, layered or flat.
  ForEachIncludeInTree(root, root,
                       [&](const std::string& where, const SourceInclude& include, const std::string& targetPath) {
                         if (includesRead != nullptr) ++*includesRead;
                         // For example, core/A.cpp writing "B.h" for core/B.h is reported, because
                         // the name must equal "core/B.h".
                         if (include.name != targetPath)
                           breaches.push_back(where + " includes " + include.name + " without naming it " + targetPath);
                       });
  return breaches;
}

}  // namespace qgx::test
