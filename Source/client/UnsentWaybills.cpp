#include "client/UnsentWaybills.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "client/TextLines.h"
#include "platform/FileHandle.h"

namespace qgx::client {

TUnsentWaybills::TUnsentWaybills(const std::string& programDir) : path_(programDir + "API_Unsent.txt") {}

bool TUnsentWaybills::Empty() const {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  return ec || size == 0;
}

std::vector<std::string> TUnsentWaybills::Forms() const {
  std::ifstream in(path_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> forms;
  for (std::string& line : TextLines(text))
    if (!line.empty()) forms.push_back(std::move(line));
  return forms;
}

void TUnsentWaybills::Replace(const std::vector<std::string>& forms) {
  if (forms.empty()) {
    std::error_code ec;
    if (std::filesystem::remove(path_, ec) || !ec) return;
    throw std::system_error(ec, "cannot remove " + path_);
  }
  std::string text;
  for (const std::string& form : forms) text += form + "\n";
  if (!platform::ReplaceFileContents(path_, text, 0600, true))
    throw std::system_error(errno, std::generic_category(), "cannot write " + path_);
}

}  // namespace qgx::client
