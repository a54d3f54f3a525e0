/*
 * Checks Ed25519 signing and checking with PEM private keys and public-key texts. It shows that a
 * signature holds only for its exact message and key, that malformed key texts are refused without
 * an exception, and that the key texts match those of the openssl command-line tool.
 */
#include "foundation/crypto/Ed25519.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "foundation/base/Exception.h"
#include "foundation/programs/ProcUtils.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

TEST(Ed25519, SignaturesHoldOnlyForTheirMessageAndKey) {
  const std::string key = Ed25519GeneratePrivateKeyPem();
  const std::string publicKey = Ed25519PublicKeyText(key);
  // The length is given explicitly, so the embedded NUL and the text after it are part of the
  // signed message.
  const std::string message("list\0with a NUL", 15);
  const std::string signature = Ed25519Sign(key, message);
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_TRUE(Ed25519Verify(publicKey, message, signature));
  // Blanks and line breaks in a pasted key text do not matter.
  EXPECT_TRUE(Ed25519Verify(" " + publicKey.substr(0, 20) + "\r\n" + publicKey.substr(20) + "\n", message, signature));

  // Flipping one bit in the signature, adding a byte to the message or cutting the signature to 63
  // bytes each makes the check fail.
  std::string changed = signature;
  changed[10] ^= 1;
  EXPECT_FALSE(Ed25519Verify(publicKey, message, changed));
  EXPECT_FALSE(Ed25519Verify(publicKey, message + "x", signature));
  EXPECT_FALSE(Ed25519Verify(publicKey, message, signature.substr(0, 63)));
  EXPECT_FALSE(Ed25519Verify(Ed25519PublicKeyText(Ed25519GeneratePrivateKeyPem()), message, signature));
  // Each malformed public key text is reported as invalid, and checking against it returns false
  // rather than throwing.
  for (const std::string& bad :
       std::vector<std::string>{"", "bm90IGEga2V5", publicKey + "AAAA", publicKey.substr(0, 40)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Ed25519PublicKeyIsValid(bad));
    EXPECT_FALSE(Ed25519Verify(bad, message, signature));
  }
  EXPECT_TRUE(Ed25519PublicKeyIsValid(publicKey));
  // Signing, or deriving a public key, from text that is no private key throws instead of
  // returning an empty result.
  EXPECT_THROW(Ed25519Sign("no key", message), Exception);
  EXPECT_THROW(Ed25519PublicKeyText("no key"), Exception);
}

// The key texts are those of the openssl tool, so a publisher can make and
// read keys with it.
TEST(Ed25519, KeyTextsAreTheOpensslToolsOnes) {
  test::TempDir dir("qgx_ed25519");
  ASSERT_EQ(RunApp("openssl genpkey -algorithm ed25519 -out " + (dir / "key.pem"), false, 30000), 0);
  std::vector<std::string> lines;
  // The tool prints the public key as three lines: a header, the base64 key text and a footer; the
  // second line is compared with the derived key text.
  ASSERT_EQ(RunApp("openssl pkey -in " + (dir / "key.pem") + " -pubout", false, 30000, &lines), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "-----BEGIN PUBLIC KEY-----");

  std::ifstream in(dir / "key.pem");
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Ed25519PublicKeyText(pem), lines[1]);
  // A signature made from the tool's private key checks against the key text the tool printed.
  EXPECT_TRUE(Ed25519Verify(lines[1], "m", Ed25519Sign(pem, "m")));
}

}  // namespace
}  // namespace qgx
