// UpdatePackages: program packages for the self-update tests, signed with a
// key made when the tests run. A sound package comes from the package
// builder; a test that needs a fault edits the entries and zips them itself.
#pragma once

#include <string>
#include <vector>

#include "platform/ZipArchive.h"

namespace qgx::test {

// The test key (PEM), made once per run, and its public key text.
const std::string& TestPrivateKey();
const std::string& TestPublicKey();

// The version of the program that packages carry as QGX_SERVICE.
inline constexpr char kPackagedServiceVersion[] = "2.3.40.5";

// Lays out a package's folder: the stand-in updater as QGX_Updater, a program
// of version kPackagedServiceVersion as QGX_SERVICE, and Data/padding.bin of
// random bytes, enough to lift the package above the minimum size.
void LayOutPackageFolder(const std::string& folder);

// The bytes of the package that the builder makes of folder.
std::string BuildPackageBytes(const std::string& folder, const std::string& privateKey = TestPrivateKey());

// The entries of a package of folder: FilesMD5.txt, FilesMD5.sig,
// FilesSHA256.txt, FilesSHA256.sig, the files.
std::vector<platform::ZipWriteEntry> PackageEntries(const std::string& folder);
// Signs both lists anew into their signature entries.
void SignList(std::vector<platform::ZipWriteEntry>& entries, const std::string& privateKey = TestPrivateKey());
// The entry of that name; fails the test when there is none.
platform::ZipWriteEntry& EntryNamed(std::vector<platform::ZipWriteEntry>& entries, const std::string& name);
// The bytes of an archive of entries.
std::string ZipBytes(const std::vector<platform::ZipWriteEntry>& entries);

}  // namespace qgx::test
