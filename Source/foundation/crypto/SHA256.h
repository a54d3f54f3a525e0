// SHA256: FIPS 180-4 digests for the check of program update packages,
// whose signed file list binds each file by this digest as well as by MD5.
// Stateless; safe on any thread.
#pragma once

#include <string>

namespace qgx {

// 64 lower-case hexadecimal digits of the digest of a file's bytes; raises
// qgx::Exception when it cannot be read.
std::string SHA256HexOfFile(const std::string& fileName);

}  // namespace qgx
