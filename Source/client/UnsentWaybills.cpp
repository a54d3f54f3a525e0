/*
 * Keeps the list of unsent waybill forms in a file, plus a copy in memory that takes the file's
 * place after a failed rewrite. Lines that cannot be sent are appended to a separate rejects file.
 * Empty and Forms read the memory copy whenever one is held, and TellRewriteFailure works with
 * Replace so that each failure is reported once.
 */
#include "client/UnsentWaybills.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "client/TextLines.h"
#include "platform/FileHandle.h"

namespace qgx::client {

TUnsentWaybills::TUnsentWaybills(const std::string& programDir)
    : path_(programDir + "API_Unsent.txt"), rejectsPath_(programDir + "API_Unsent_Rejected.txt") {}

bool TUnsentWaybills::Empty() const {
  if (unwritten_) return unwritten_->empty();
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  // A missing or unreadable file counts as empty, as does a zero-byte one.
  return ec || size == 0;
}

std::vector<std::string> TUnsentWaybills::Forms() const {
  if (unwritten_) return *unwritten_;
  std::ifstream in(path_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> forms;
  for (std::string& line : TextLines(text))
    if (!line.empty()) forms.push_back(std::move(line));
  return forms;
}

void TUnsentWaybills::Replace(const std::vector<std::string>& forms) {
  const auto failed = [&](std::error_code ec, const std::string& what) {
    // Set before the throw so that Empty, Forms and RewriteFailed already see the wanted list when
    // the caller catches.
    unwritten_ = forms;
    throw std::system_error(ec, what + path_);
  };
  if (forms.empty()) {
    std::error_code ec;
    // remove answers false with no error when the file is already gone, and that is not a failure.
    if (!std::filesystem::remove(path_, ec) && ec) failed(ec, "cannot remove ");
  } else {
    std::string text;
    for (const std::string& form : forms) text += form + "\n";
    if (!platform::ReplaceFileContents(path_, text, 0600, true))
      failed(std::error_code(errno, std::generic_category()), "cannot write ");
  }
  unwritten_.reset();
  // Cleared on success so that the next failed rewrite is reported again.
  told_ = false;
}

bool TUnsentWaybills::TellRewriteFailure() {
  if (told_) return false;
  told_ = true;
  return true;
}

void TUnsentWaybills::SetAside(const std::vector<std::string>& forms) {
  if (forms.empty()) return;
  std::string text;
  for (const std::string& form : forms) text += form + "\n";
  // O_APPEND adds to what earlier batches set aside, and the fsync makes the lines durable before
  // the caller settles them.
  const platform::UniqueFd fd(::open(rejectsPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd.valid() || !platform::WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot write " + rejectsPath_);
}

}  // namespace qgx::client
