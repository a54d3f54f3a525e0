// qgx_make_update_package: builds and signs a program package for the
// gateway's self-update from a folder laid out as the program folder.
//   qgx_make_update_package --key <private.pem> <folder> <package.zip>
//   qgx_make_update_package --public-key <private.pem>
// The second form prints the public key text for the setting
// Admin.UpdatePublicKey. Keys: openssl genpkey -algorithm ed25519.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "UpdatePackageBuilder.h"
#include "foundation/Ed25519.h"
#include "foundation/FileExt.h"
#include "foundation/QGX_ProgPkg.h"

namespace {

std::string ReadKey(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Usage() {
  std::cerr << "usage: qgx_make_update_package --key <private.pem> <folder> <package.zip>\n"
               "       qgx_make_update_package --public-key <private.pem>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--public-key" && argc == 3) {
      std::cout << qgx::Ed25519PublicKeyText(ReadKey(argv[2])) << "\n";
      return 0;
    }
    if (mode != "--key" || argc != 5) return Usage();
    const std::string folder = argv[3];
    for (const char* required : {qgx::kUpdaterProgram, qgx::kServiceProgram}) {
      if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / required))
        throw std::runtime_error(std::string("the folder has no ") + required);
    }
    qgx::tools::BuildUpdatePackage(folder, ReadKey(argv[2]), argv[4]);
    const auto size = qgx::FileSizeOf(argv[4]);
    if (size < qgx::kMinUpdatePackageSize) {
      std::filesystem::remove(argv[4]);
      throw std::runtime_error("the package would be " + std::to_string(size) + " bytes; the gateway refuses one below " +
                               std::to_string(qgx::kMinUpdatePackageSize));
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "qgx_make_update_package: " << e.what() << "\n";
    return 1;
  }
}
