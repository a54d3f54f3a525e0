/*
 * Builds update packages for the self-update tests. A folder is laid out with two program copies
 * and random padding, then zipped and signed, either by the package builder or entry by entry by
 * the test itself. Every signature uses one Ed25519 key, made on first use and kept for the run.
 * The public key text is derived from that same key, so packages built here verify against
 * TestPublicKey. Archives are written into a temporary folder and read back as bytes.
 */
#include "UpdatePackages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "UpdatePackageBuilder.h"
#include "foundation/crypto/Ed25519.h"
#include "foundation/programs/QGX_ProgPkg.h"
#include "support/TempDir.h"

namespace qgx::test {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

const std::string& TestPrivateKey() {
  static const std::string key = Ed25519GeneratePrivateKeyPem();
  return key;
}

const std::string& TestPublicKey() {
  static const std::string text = Ed25519PublicKeyText(TestPrivateKey());
  return text;
}

void LayOutPackageFolder(const std::string& folder) {
  fs::create_directories(fs::path(folder) / "Data");
  fs::copy_file(QGX_STANDIN_UPDATER, fs::path(folder) / kUpdaterProgram, fs::copy_options::overwrite_existing);
  fs::copy_file(QGX_CHILD_PROBE, fs::path(folder) / kServiceProgram, fs::copy_options::overwrite_existing);
  // A fixed seed gives the same padding on every run. Random bytes compress poorly, so adding 4096
  // bytes to the minimum keeps the zipped package above that minimum.
  std::mt19937 random(7);
  std::string padding(static_cast<std::size_t>(kMinUpdatePackageSize) + 4096, '\0');
  for (char& c : padding) c = static_cast<char>(random());
  std::ofstream(fs::path(folder) / "Data" / "padding.bin", std::ios::binary) << padding;
}

std::string BuildPackageBytes(const std::string& folder, const std::string& privateKey) {
  TempDir out("qgx_package");
  tools::BuildUpdatePackage(folder, privateKey, out / "package.zip");
  // The archive is read back while out is still in scope, before the function returns.
  return ReadBytes(out / "package.zip");
}

std::vector<platform::ZipWriteEntry> PackageEntries(const std::string& folder) {
  return tools::UpdatePackageEntries(folder, TestPrivateKey());
}

// Replaces each signature entry with one made from its list's text as it reads now, so a test can
// edit a list and keep it signed.
void SignList(std::vector<platform::ZipWriteEntry>& entries, const std::string& privateKey) {
  EntryNamed(entries, kFilesMD5Signature).data =
      MakeFilesMD5SignatureText(privateKey, EntryNamed(entries, kFilesMD5List).data);
  EntryNamed(entries, kFilesSHA256Signature).data =
      MakeFilesMD5SignatureText(privateKey, EntryNamed(entries, kFilesSHA256List).data);
}

platform::ZipWriteEntry& EntryNamed(std::vector<platform::ZipWriteEntry>& entries, const std::string& name) {
  for (auto& entry : entries) {
    if (entry.name == name) return entry;
  }
  ADD_FAILURE() << "no entry " << name;
  // The test has already failed at this point, and the static entry only gives the caller a
  // reference to write into.
  static platform::ZipWriteEntry none;
  return none;
}

std::string ZipBytes(const std::vector<platform::ZipWriteEntry>& entries) {
  TempDir out("qgx_package");
  platform::WriteZipArchive(out / "package.zip", entries);
  return ReadBytes(out / "package.zip");
}

}  // namespace qgx::test
