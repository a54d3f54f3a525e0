// TempDir: a fresh folder under the system temporary folder for one test,
// removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace qgx::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qgx_test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, as text.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace qgx::test
