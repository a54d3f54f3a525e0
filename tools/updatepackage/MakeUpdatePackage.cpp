// qgx_make_update_package: builds and signs a program package for the
// gateway's self-update from a folder laid out as the program folder, and
// gives an installation the publisher's public key.
//   qgx_make_update_package --key <private.pem> <folder> <package.zip>
//   qgx_make_update_package --public-key <private.pem>
//   qgx_make_update_package --set-public-key <public key text> <program folder>
// The second form prints the public key text; the third writes it as the
// setting Admin.UpdatePublicKey into the settings of a program folder (run
// it as the service's user; the gateway reads it at its next start). Keys:
// openssl genpkey -algorithm ed25519.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "UpdatePackageBuilder.h"
#include "foundation/base/FileExt.h"
#include "foundation/crypto/Ed25519.h"
#include "foundation/programs/FileResInfo.h"
#include "foundation/programs/QGX_ProgPkg.h"
#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

std::string ReadKey(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Usage() {
  std::cerr << "usage: qgx_make_update_package --key <private.pem> <folder> <package.zip>\n"
               "       qgx_make_update_package --public-key <private.pem>\n"
               "       qgx_make_update_package --set-public-key <public key text> <program folder>\n";
  return 2;
}

// The folder must hold the updater and the gateway: neither is made for it.
void CheckPackageFolder(const fs::path& folder) {
  const std::pair<const char*, const char*> required[] = {
      {qgx::kUpdaterProgram, "the updater program, which this build does not make: put your installation's in"},
      {qgx::kServiceProgram, "the new gateway, e.g. a copy of build/dist/QGX_SERVICE"}};
  for (const auto& [file, hint] : required) {
    if (!fs::is_regular_file(folder / file))
      throw std::runtime_error("the folder " + fs::absolute(folder).string() + " has no " + file + " (" + hint + ")");
  }
}

// A gateway takes a package only when its QGX_SERVICE carries a higher file
// version than the running one, so a program without a version record (not
// one this build made) is never taken: say so, and build it all the same.
void WarnOfUnversionedService(const fs::path& folder) {
  const fs::path service = folder / qgx::kServiceProgram;
  if (!qgx::GetFileVersionText(service.string()).empty()) return;
  std::cerr << "qgx_make_update_package: warning: " << fs::absolute(service).string()
            << " carries no version record, so no gateway takes this package (a QGX_SERVICE this build makes"
               " carries the version of project(... VERSION ...) in CMakeLists.txt)\n";
}

void BuildPackage(const std::string& keyFile, const std::string& folder, const std::string& package) {
  CheckPackageFolder(folder);
  WarnOfUnversionedService(folder);
  qgx::tools::BuildUpdatePackage(folder, ReadKey(keyFile), package);
  const auto size = qgx::FileSizeOf(package);
  if (size < qgx::kMinUpdatePackageSize) {
    fs::remove(package);
    throw std::runtime_error("the package would be " + std::to_string(size) + " bytes; the gateway refuses one below " +
                             std::to_string(qgx::kMinUpdatePackageSize));
  }
}

// Writes Admin.UpdatePublicKey through the folder's own settings rules (its
// settings key, the defaults merged in, the file's lock).
void SetPublicKey(const std::string& pastedText, const std::string& folder) {
  const std::string keyText = qgx::platform::Trim(pastedText);
  if (!qgx::Ed25519PublicKeyIsValid(keyText))
    throw std::runtime_error("that is no Ed25519 public key text (--public-key prints one)");
  const fs::path dir = fs::absolute(folder);
  if (!fs::is_regular_file(dir / "Data/QGX_Config_Default.xi"))
    throw std::runtime_error(dir.string() + " is no program folder: it has no Data/QGX_Config_Default.xi");
  ::setenv("QGX_APP_DIR", dir.c_str(), 1);
  qgx::TXmlIni settings;
  qgx::UpdateConfigFile(settings, {{"Admin", "UpdatePublicKey", keyText}});
  std::cout << "Admin.UpdatePublicKey set in " << qgx::ConfigFileName() << "; the gateway takes it at its next start\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--public-key" && argc == 3) {
      std::cout << qgx::Ed25519PublicKeyText(ReadKey(argv[2])) << "\n";
      return 0;
    }
    if (mode == "--set-public-key" && argc == 4) {
      SetPublicKey(argv[2], argv[3]);
      return 0;
    }
    if (mode != "--key" || argc != 5) return Usage();
    BuildPackage(argv[2], argv[3], argv[4]);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "qgx_make_update_package: " << e.what() << "\n";
    return 1;
  }
}
