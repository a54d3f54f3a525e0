// QGX_ProgPkg: the program package of the self-update and its check.
//
// A package is a zip archive of program files with their paths relative to
// the program folder, at least kMinUpdatePackageSize bytes long, holding
//   FilesMD5.txt     one line per file: relative path "=" 32 lower-case hex
//                    digits of its MD5; every other file of the package is
//                    listed
//   FilesMD5.sig     the Base64 of the Ed25519 signature of FilesMD5.txt's
//                    bytes by the publisher's key (foundation/crypto/Ed25519)
//   FilesSHA256.txt  the same files, each "=" 64 lower-case hex digits of its
//                    SHA-256, so that no MD5 collision can swap a file; in
//                    UTF-8 (FilesMD5.txt without a byte-order mark is in the
//                    system's code page)
//   FilesSHA256.sig  its signature, as FilesMD5.sig
//   QGX_Updater      the updater program
//   QGX_SERVICE      the new gateway program (checked by the job, not here)
// and any further program files. Stateless; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qgx {

inline constexpr char kUpdaterProgram[] = "QGX_Updater";
inline constexpr char kServiceProgram[] = "QGX_SERVICE";
inline constexpr char kFilesMD5List[] = "FilesMD5.txt";
inline constexpr char kFilesMD5Signature[] = "FilesMD5.sig";
inline constexpr char kFilesSHA256List[] = "FilesSHA256.txt";
inline constexpr char kFilesSHA256Signature[] = "FilesSHA256.sig";
inline constexpr std::int64_t kMinUpdatePackageSize = 1024000;
// The most a package's files may unpack to, all together: several times the
// program files of an installation.
inline constexpr std::uint64_t kMaxUpdatePackageUnpackedSize = std::uint64_t{512} << 20;

// The program files of an installation, relative to the program folder. The
// system's own libraries stand in for the archiver, the MySQL client and
// SQLite, and the address parser is one library, so those files are none of
// ours here.
inline constexpr std::array<std::string_view, 10> kProgramFiles = {
    "QGX_SETUP", "QGX_SERVICE",      "QGX_Updater",      "Data/QGX_Config_Default.xi", "libMapulo.so",
    "Rivo_Lumo", "waybill_a4_1.fr3", "waybill_a4_2.fr3", "waybill_a4_3copy.fr3",       "waybill_label.fr3"};

// FilesMD5.txt for the named files (relative to folder, "/" separated), in
// the given order, each line ended by LF. Raises qgx::Exception when a file
// cannot be read.
std::string MakeFilesMD5Text(const std::string& folder, const std::vector<std::string>& names);

// FilesSHA256.txt for the named files, as MakeFilesMD5Text.
std::string MakeFilesSHA256Text(const std::string& folder, const std::vector<std::string>& names);

// The signature file of a list (FilesMD5.sig for FilesMD5.txt, FilesSHA256.sig
// for FilesSHA256.txt), signed with the private key (PEM).
std::string MakeFilesMD5SignatureText(std::string_view privateKeyPem, std::string_view filesMD5Text);

// Checks PackageFile and extracts it into Folder (which must exist). Before
// anything is extracted, the four lists are read from the archive and both
// signatures must hold under PublicKey (a public key text of
// foundation/crypto/Ed25519); then only the lists and the files FilesMD5.txt names
// are extracted (refused before the first byte is written when their
// entries declare more than kMaxUpdatePackageUnpackedSize), and each of
// those must be there with both its digests. The
// updater must be there, and the archive may hold no file the list does not
// name. Raises qgx::Exception "開啟封裝檔失敗，原因：" + the first fault. The
// extracted files stay in Folder; the caller removes them.
void VerifyUpdatePackage(const std::string& PackageFile, const std::string& Folder, const std::string& PublicKey);

}  // namespace qgx
