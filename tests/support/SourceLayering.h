// SourceLayering: the rules that keep the source tree's layering, checked
// by reading the includes of every file (support/SourceIncludes.h). Each
// answers its breaches as readable lines, none when the tree holds them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qgx::test {

// A module's folders are its layers, given top first: a file of a layer
// folder includes files of its own layer and the ones below only, and names
// them from the top of the tree ("module/layer/File.h", no "../", no bare
// name). Every source file of the module stands in one of the folders.
// includesRead, when given, counts the includes of the module's own files.
std::vector<std::string> FolderOrderBreaches(const std::filesystem::path& sourceRoot, const std::string& module,
                                             const std::vector<std::string>& layersTopFirst,
                                             std::size_t* includesRead = nullptr);

// An include against the folder order that is known and let stand until the
// work it waits for is done: the including file and the file it includes,
// both as paths in the module ("jobs/ScheduleWork.cpp",
// "core/QGX_SERVICE_Core.h"), and why it is still there.
struct KnownUpwardInclude {
  std::string file;
  std::string includes;
  std::string reason;
};

// As above, with the known upward includes let through; one that no longer
// occurs is a breach too, so that the list shrinks as they go.
std::vector<std::string> FolderOrderBreaches(const std::filesystem::path& sourceRoot, const std::string& module,
                                             const std::vector<std::string>& layersTopFirst,
                                             const std::vector<KnownUpwardInclude>& knownUpward,
                                             std::size_t* includesRead = nullptr);

// What each module (a folder of sourceRoot) may include besides itself: a
// whole module by its name, or one file by its path ("module/dir/File.h").
// Every folder of sourceRoot is a module of the graph.
using ModuleGraph = std::map<std::string, std::set<std::string>>;
std::vector<std::string> ModuleGraphBreaches(const std::filesystem::path& sourceRoot, const ModuleGraph& graph,
                                             std::size_t* includesRead = nullptr);

// Every include of one file of the tree by another names it from the top of
// the tree ("platform/CodePage.h"), in every module, layered or flat: never
// by its bare name or a path from the including file's folder, which only
// the compiler's look into that folder first makes work.
std::vector<std::string> IncludeSpellingBreaches(const std::filesystem::path& sourceRoot,
                                                 std::size_t* includesRead = nullptr);

}  // namespace qgx::test
