/*
 * Checks the MD5 helpers: string digests against the RFC 1321 vectors in lower-case hex, stream
 * digests taken whole or for a counted span from the current position, and file digests. A missing
 * file must raise Exception.
 */
#include "foundation/crypto/MD5.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/base/Exception.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

// The RFC 1321 test suite.
TEST(MD5, Rfc1321TestSuiteInLowerCaseHex) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // Each vector is checked on its own, and SCOPED_TRACE names the input, so a failure points to
  // the input that failed, the empty string included.
  for (const auto& [text, hex] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(MD5DigestToHex(MD5OfString(text)), hex);
  }
}

TEST(MD5, StreamWholeOrCountedFromCurrentPosition) {
  // Longer than one 8,192-byte block, so the digest spans several reads.
  std::string data(20000, '\0');
  // 7 is odd, so i * 7 truncated to a char repeats only every 256 bytes; a block read at the wrong
  // offset changes the digest.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::istringstream stream(data);
  stream.seekg(123);  // Count 0 rewinds first
  EXPECT_EQ(MD5OfStream(stream), MD5OfString(data));

  // The earlier read ran to the end and set eofbit; clear() lets seekg move the position again.
  stream.clear();
  stream.seekg(100);
  // From offset 100, 9000 bytes (indexes 100 to 9099) are hashed, which crosses the 8,192-byte
  // block boundary once.
  EXPECT_EQ(MD5OfStream(stream, 9000), MD5OfString(data.substr(100, 9000)));
  // A count beyond the end stops at the end.
  stream.clear();
  stream.seekg(19990);
  // Only 10 bytes follow offset 19990, so the digest covers those 10 bytes, not 500.
  EXPECT_EQ(MD5OfStream(stream, 500), MD5OfString(data.substr(19990)));
}

TEST(MD5, FileDigestAndMissingFile) {
  test::TempDir dir;
  { std::ofstream(dir / "f.bin", std::ios::binary) << "message digest"; }
  EXPECT_EQ(MD5DigestToHex(MD5OfFile(dir / "f.bin")), "f96b697d7cb7938d525a2f31aaf161d0");
  // The fresh temporary folder has no file of this name, so opening it fails.
  EXPECT_THROW(MD5OfFile(dir / "missing.bin"), Exception);
}

}  // namespace
}  // namespace qgx
