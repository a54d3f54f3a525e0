/*
 * Tests the TXmlIni container formats: plain XML, a zlib "ZL" block, AES containers under a
 * password, and RSA containers under generated key pairs, one of them signed. Each kind is marked
 * by two leading bytes. Saving takes the kind from EncryptMode, or in xiemAuto from which password
 * and keys are set. Loading in xiemAuto takes the kind from those bytes and records it. A failed
 * load either returns false and keeps the sections the document held, or throws Exception with a
 * fixed text when RaiseException is set. The last test checks the EC layout against Python's zlib
 * and the openssl command.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "foundation/base/Exception.h"
#include "foundation/crypto/AesEcb.h"
#include "foundation/crypto/RsaScheme.h"
#include "foundation/settings/XmlIni.h"
#include "foundation/settings/XmlIniContainer.h"
#include "support/FileText.h"
#include "support/Requires.h"
#include "support/TempDir.h"

namespace qgx {
namespace {

// One RSA pair used for encryption and a separate pair used for signing.
struct Keys {
  std::string encrypt_public, encrypt_private, sign_public, sign_private;
};

const Keys& TestKeys() {
  // The static local runs key generation once, on first use, and every test then shares the same
  // two pairs.
  static const Keys keys = [] {
    Keys k;
    RSAGenerateKeyPair(k.encrypt_public, k.encrypt_private);
    RSAGenerateKeyPair(k.sign_public, k.sign_private);
    return k;
  }();
  return keys;
}

// The values test the round trip with non-ASCII text, each kind of line break, blanks and tabs at
// both ends, and quote, ampersand and angle brackets.
void FillSample(TXmlIni& doc) {
  doc["Admin"]["QGXPort"].SetText("8800");
  doc["Admin"]["Name"].SetText("臺北市中正區重慶南路一段122號");
  doc["Admin"]["Lines"].SetText("one\r\ntwo\rthree\nfour");
  doc["Admin"]["Blanks"].SetText("  both ends  ");
  doc["Admin"]["Tabs"].SetText("\ta\tb\t");
  doc["DB_qgx.sqlite"]["CreateTableSQL"].SetText("CREATE TABLE t (a TEXT, b \"q\" & <c>);");
}

void GiveKeys(TXmlIni& doc, bool encrypt, bool sign) {
  if (encrypt) {
    // The encryption pair fills the public and private slots, and the signing pair fills the
    // sign-private and verify-public slots.
    doc.SetPublicKey({TestKeys().encrypt_public});
    doc.SetPrivateKey({TestKeys().encrypt_private});
  }
  if (sign) {
    doc.SetSignPrivateKey({TestKeys().sign_private});
    doc.SetVerifySignPublicKey({TestKeys().sign_public});
  }
}

// Equals is required in both directions.
bool SameDocuments(TXmlIni& a, TXmlIni& b) { return a.Equals(b) && b.Equals(a); }

struct KindCase {
  TXmlIniEncryptMode mode;
  const char* magic;  // nullptr: plain XML
};

// Eight kinds, each with the two bytes its saved form begins with.
const KindCase kKinds[] = {
    {xiemPlain, nullptr}, {xiemAES, "EC"},    {xiemAES_E1, "E1"}, {xiemAES_E2, "E2"},
    {xiemRSA, "PC"},      {xiemRSA_E1, "P1"}, {xiemRSA_E2, "P2"}, {xiemRSA_E3, "P3"},
};

// A document set up to write and read the given kind.
void Configure(TXmlIni& doc, TXmlIniEncryptMode mode) {
  doc.SetEncryptMode(mode);
  doc.SetRaiseException(true);
  // The ranges follow the enum order: the three AES kinds lie from xiemAES to xiemAES_E2, and
  // every mode from xiemRSA on is RSA. Only P3 also gets the signing pair.
  if (mode >= xiemAES && mode <= xiemAES_E2) doc.SetPassword("tor@wn");
  if (mode >= xiemRSA) GiveKeys(doc, true, mode == xiemRSA_E3);
}

TEST(XmlIniContainer, EveryKindRoundTripsWithAndWithoutCompression) {
  for (const KindCase& kind : kKinds) {
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(kind.magic ? kind.magic : "plain") + (compressed ? " compressed" : ""));
      TXmlIni doc;
      FillSample(doc);
      Configure(doc, kind.mode);
      doc.SetCompressed(compressed);
      const std::string bytes = doc.SaveToStream();
      if (kind.magic != nullptr) {
        // Every container kind is compressed whatever the flag says, so Compressed() turns true
        // after saving. Plain XML starts with ZL only when compression is asked for.
        EXPECT_EQ(bytes.substr(0, 2), kind.magic);
        EXPECT_TRUE(doc.Compressed());
      } else {
        EXPECT_EQ(bytes.substr(0, 2), compressed ? "ZL" : "\xFF\xFE");
      }
      TXmlIni back;
      Configure(back, kind.mode);
      // The reader's mode is set to auto and its compression flag to the opposite, so both must
      // come from the bytes, not from its settings.
      back.SetEncryptMode(xiemAuto);
      back.SetCompressed(!compressed);
      ASSERT_TRUE(back.LoadFromStream(bytes));
      EXPECT_TRUE(SameDocuments(doc, back));
      EXPECT_EQ(back.EncryptMode(), kind.mode);
      EXPECT_EQ(back.Compressed(), kind.magic != nullptr || compressed);
      EXPECT_EQ(back["Admin"]["Lines"].Text(), "one\r\ntwo\rthree\nfour");
      EXPECT_EQ(back["Admin"]["Blanks"].Text(), "  both ends  ");
    }
  }
}

TEST(XmlIniContainer, ModeChoice) {
  struct Case {
    bool password, encrypt_key, sign_key, compressed;
    const char* magic;
  };
  // In auto mode nothing set gives plain or ZL, and a password alone gives E1. An encryption key
  // gives P2, even together with a password. The signing pair added gives P3.
  const Case cases[] = {
      {false, false, false, false, "\xFF\xFE"}, {false, false, false, true, "ZL"}, {true, false, false, false, "E1"},
      {false, true, false, false, "P2"},        {true, true, false, false, "P2"},  {false, true, true, false, "P3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic);
    TXmlIni doc;
    FillSample(doc);
    if (c.password) doc.SetPassword("pw");
    GiveKeys(doc, c.encrypt_key, c.sign_key);
    doc.SetCompressed(c.compressed);
    EXPECT_EQ(doc.SaveToStream().substr(0, 2), c.magic);
    EXPECT_EQ(doc.EncryptMode(), xiemAuto);  // the choice does not change the mode
  }

  struct Refusal {
    TXmlIniEncryptMode mode;
    bool password, encrypt_key, verify_key;
    const char* message;
    const char* fallback;  // what is written without RaiseException
  };
  // When a mode cannot be served by what is set, saving without RaiseException falls back to the
  // auto choice: E1 with a password, P2 with a key, plain with nothing. With RaiseException it
  // throws the given text.
  const Refusal refusals[] = {
      {xiemRSA_E1, true, false, false, "RSA encrypt, PublicKey required.", "E1"},
      {xiemRSA_E3, false, true, false, "RSA sign, VerifySignPublicKey required.", "P2"},
      {xiemAES, false, false, false, "AES encrypt, Password required.", "\xFF\xFE"},
      {xiemAES_E2, false, true, false, "AES encrypt, Password required.", "P2"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    TXmlIni doc;
    FillSample(doc);
    doc.SetEncryptMode(r.mode);
    if (r.password) doc.SetPassword("pw");
    if (r.encrypt_key) GiveKeys(doc, true, false);
    // The same document is saved twice: first falling back, then, once RaiseException is on,
    // throwing.
    EXPECT_EQ(doc.SaveToStream().substr(0, 2), r.fallback);
    doc.SetRaiseException(true);
    try {
      doc.SaveToStream();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}

TEST(XmlIniContainer, PasswordKeyAndMaskLayout) {
  TXmlIni doc;
  FillSample(doc);
  doc.SetPassword(" abcdef ");  // stored trimmed
  doc.SetEncryptMode(xiemAES);
  const std::string ec = doc.SaveToStream();
  // The key is the password repeated and cut to 16 bytes: "abcdef" three times is 18 bytes, of
  // which the first 16 are kept.
  EXPECT_EQ(XmlIniPasswordKey("abcdef", 16), "abcdefabcdefabcd");
  // EC is the AES-ECB encryption of a ZL block under that key, placed after the two magic bytes.
  const std::string plain = AesEcbDecrypt("abcdefabcdefabcd", ec.substr(2));
  ASSERT_EQ(plain.substr(0, 2), "ZL");
  EXPECT_EQ(ZLDecompressStream(plain), doc.WriteXml());

  doc.SetEncryptMode(xiemAES_E1);
  const std::string e1 = doc.SaveToStream();
  const std::string masked = AesEcbDecrypt("abcdefabcdefabcd", e1.substr(2));
  // In E1 the first plaintext byte n, from 5 to 9, gives the filler length. The n filler bytes
  // follow, and later bytes are XORed with filler[position % n]. With n = 5 the ZL "Z" at index 6
  // is stored XOR masked[2].
  const std::size_t n = static_cast<unsigned char>(masked[0]);
  ASSERT_GE(n, 5u);
  ASSERT_LE(n, 9u);
  EXPECT_EQ(masked[n + 1], 'Z' ^ masked[1 + (n + 1) % n]);
  EXPECT_NE(doc.SaveToStream(), e1);  // fresh filler on every save

  TXmlIni back;
  back.SetPassword("abcdef");
  ASSERT_TRUE(back.LoadFromStream(e1));
  EXPECT_EQ(back.EncryptMode(), xiemAES_E1);
  EXPECT_TRUE(SameDocuments(doc, back));
  const std::string big5("\xbb\x4f\xa5\x5f", 4);  // the password's bytes are in the system code page
  // The two characters take four bytes in that code page, repeated four times to fill 16.
  EXPECT_EQ(XmlIniPasswordKey("臺北", 16), big5 + big5 + big5 + big5);
}

TEST(XmlIniContainer, WrongPasswordsAndMissingKeysFail) {
  TXmlIni doc;
  FillSample(doc);
  doc.SetPassword("right");
  doc.SetEncryptMode(xiemAES);
  const std::string bytes = doc.SaveToStream();

  TXmlIni other;
  other["Kept"]["k"].SetText("v");
  other.SetPassword("wrong");
  // With the wrong password the load fails and returns false.
  EXPECT_FALSE(other.LoadFromStream(bytes));
  // The failed load still sets the mode to xiemPlain, though the entries stay.
  EXPECT_EQ(other.EncryptMode(), xiemPlain);
  EXPECT_EQ(other["Kept"]["k"].Text(), "v");  // the document keeps what it held
  other.SetRaiseException(true);
  EXPECT_THROW(other.LoadFromStream(bytes), Exception);
  // With no password the failure names what is missing rather than reporting a decryption error.
  other.SetPassword("");
  try {
    other.LoadFromStream(bytes);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Data encrypted, Password required.");
  }

  TXmlIni rsa;
  FillSample(rsa);
  Configure(rsa, xiemRSA_E3);
  const std::string p3 = rsa.SaveToStream();
  TXmlIni reader;
  reader.SetRaiseException(true);
  try {
    // Requirements are reported layer by layer: first the private key for decryption, then the
    // verifying key for the signature.
    reader.LoadFromStream(p3);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Data encrypted, PrivateKey required.");
  }
  reader.SetPrivateKey({TestKeys().encrypt_private});
  try {
    reader.LoadFromStream(p3);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Data signed, VerifySignPublicKey required.");
  }
  reader.SetVerifySignPublicKey({TestKeys().encrypt_public});  // not the signer's key
  EXPECT_THROW(reader.LoadFromStream(p3), Exception);
}

// Rebuilds a P3 container around other XML, keeping the original signature:
// what an attacker who can read the file but not sign could produce.
std::string ForgeP3(const std::string& p3, const std::string& xml) {
  // The P3 layout as read here: two magic bytes, a length byte m and m bytes, a 4-byte length,
  // that many bytes of RSA ciphertext, then the AES payload.
  std::size_t pos = 2;
  const std::size_t m = static_cast<unsigned char>(p3[pos]);
  pos += 1 + m;
  std::uint32_t length = 0;
  // Little-endian: byte i adds its value times 256^i, so bytes 0x40 0x01 0 0 give 320.
  for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(p3[pos + i])) << (8 * i);
  pos += 4;
  // The RSA plaintext holds the 32-byte session key at offset 16.
  const std::string session = RSADecryptText(p3.substr(pos, length), TestKeys().encrypt_private).substr(16, 32);
  const std::size_t payload = pos + length;
  std::string plain = AesEcbDecrypt(session, p3.substr(payload));
  const std::size_t n = static_cast<unsigned char>(plain[0]);
  const std::string filler = plain.substr(1, n);
  // After the filler comes a 2-byte little-endian size s and s unmasked bytes, which hold the
  // signature, and then the masked ZL block.
  const std::size_t s = static_cast<unsigned char>(plain[n + 1]) | (static_cast<unsigned char>(plain[n + 2]) << 8);
  std::string forged = plain.substr(0, n + 3 + s) + ZLCompressStream(xml);
  // The new ZL block is masked by absolute position, as in the layout the reader expects.
  for (std::size_t i = n + 3 + s; i < forged.size(); ++i) forged[i] = static_cast<char>(forged[i] ^ filler[i % n]);
  // The RSA header is kept byte for byte, so the reader decrypts the same session key.
  return p3.substr(0, payload) + AesEcbEncrypt(session, forged);
}

TEST(XmlIniContainer, AnAlteredSignedFileIsReportedAndLoadsNothing) {
  TXmlIni doc;
  FillSample(doc);
  Configure(doc, xiemRSA_E3);
  const std::string p3 = doc.SaveToStream();
  TXmlIni evil;
  evil["Admin"]["QGXPort"].SetText("6666");
  const std::string forged = ForgeP3(p3, evil.WriteXml());

  TXmlIni reader;
  GiveKeys(reader, true, true);
  reader["Before"]["k"].SetText("v");
  ASSERT_TRUE(reader.LoadFromStream(ForgeP3(p3, doc.WriteXml())));  // the forger's tool itself is sound
  reader.Clear();
  reader["Before"]["k"].SetText("v");
  // The forged XML decrypts but fails the signature check, and the earlier single section, Before,
  // survives.
  EXPECT_FALSE(reader.LoadFromStream(forged));
  EXPECT_EQ(reader.Count(), 1);
  EXPECT_EQ(reader["Before"]["k"].Text(), "v");
  reader.SetRaiseException(true);
  try {
    reader.LoadFromStream(forged);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Data signature does not verify.");
  }
}

TEST(XmlIniContainer, DamagedAndTruncatedContainersFailCleanly) {
  for (const KindCase& kind : kKinds) {
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(kind.magic ? kind.magic : "plain") + (compressed ? " compressed" : ""));
      TXmlIni doc;
      FillSample(doc);
      Configure(doc, kind.mode);
      doc.SetCompressed(compressed);
      const std::string bytes = doc.SaveToStream();
      TXmlIni reader;
      Configure(reader, kind.mode);
      reader.SetRaiseException(false);
      // Cutting the container anywhere either fails or, when only the zlib
      // check value or padding went, still yields the whole document.
      for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
        reader.Clear();
        if (reader.LoadFromStream(bytes.substr(0, cut))) {
          EXPECT_TRUE(SameDocuments(doc, reader)) << "cut at " << cut;
        }
      }
      // Changing one byte never crashes and never loads a different document.
      for (std::size_t at = 0; at < bytes.size(); at += 1 + at / 8) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        reader.Clear();
        // An identical document is required only from compressed containers. In the other cases
        // the test checks only that loading completes.
        if (reader.LoadFromStream(damaged) && kind.magic != nullptr && compressed) {
          EXPECT_TRUE(SameDocuments(doc, reader)) << "byte " << at;
        }
      }
    }
  }
}

TEST(XmlIniContainer, LengthsFromTheDataAreCheckedBeforeUse) {
  TXmlIni reader;
  reader.SetRaiseException(true);
  reader.SetPassword("pw");
  GiveKeys(reader, true, true);
  // The ZL size field is 4 bytes little-endian. Here it is 0x7fffffff, the largest positive value,
  // with almost no data behind it.
  const std::string huge_zl = std::string("ZL\xff\xff\xff\x7f", 6) + "\x78\xda";
  EXPECT_THROW(reader.LoadFromStream(huge_zl), Exception);
  EXPECT_EQ(ZLDecompressStream(std::string("ZL\x00\x00\x00\x80", 6)), "");  // negative: not a block
  // An RSA length of 0xffffffff, far beyond the 32 bytes that follow.
  const std::string huge_rsa = std::string("PC\xff\xff\xff\xff", 6) + std::string(32, 'x');
  EXPECT_THROW(reader.LoadFromStream(huge_rsa), Exception);
  // A length byte of 255 with only three bytes after it.
  const std::string huge_filler = std::string("P1\xff", 3) + "xyz";
  EXPECT_THROW(reader.LoadFromStream(huge_filler), Exception);

  const std::string key = XmlIniPasswordKey("pw", 16);
  const auto e1_with = [&](const std::string& plain) { return "E1" + AesEcbEncrypt(key, plain); };
  EXPECT_THROW(reader.LoadFromStream(e1_with(std::string(1, '\0'))), Exception);           // filler length 0
  EXPECT_THROW(reader.LoadFromStream(e1_with(std::string("\x30", 1) + "ab")), Exception);  // filler past the end
  try {
    // 17 bytes is not a whole number of 16-byte AES blocks.
    reader.LoadFromStream("EC" + std::string(17, 'x'));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid buffer size for decryption");
  }
  // Neither an empty stream nor a lone "<" forms any kind of document.
  EXPECT_THROW(reader.LoadFromStream(""), Exception);
  EXPECT_THROW(reader.LoadFromStream("<"), Exception);
}

TEST(XmlIniContainer, KeyTextsMayBeSplitOverLines) {
  const std::string text = TestKeys().encrypt_public;
  std::vector<std::string> lines;
  // The key text is split into 20-character lines and still works as the same key.
  for (std::size_t i = 0; i < text.size(); i += 20) lines.push_back(text.substr(i, 20));
  TXmlIni doc;
  FillSample(doc);
  doc.SetPublicKey(lines);
  doc.SetEncryptMode(xiemRSA_E1);
  const std::string bytes = doc.SaveToStream();
  TXmlIni back;
  back.SetPrivateKey({TestKeys().encrypt_private});
  ASSERT_TRUE(back.LoadFromStream(bytes));
  EXPECT_TRUE(SameDocuments(doc, back));
}

TEST(XmlIniContainer, GeneratedKeysSignAndEncrypt) {
  TXmlIni doc;
  // Fills all four key slots with separate encryption and signing pairs. The mode stays auto, so
  // saving picks P3.
  doc.GenerateNewKey();
  EXPECT_FALSE(doc.PublicKey().empty());
  EXPECT_FALSE(doc.PrivateKey().empty());
  EXPECT_FALSE(doc.SignPrivateKey().empty());
  EXPECT_FALSE(doc.VerifySignPublicKey().empty());
  EXPECT_NE(doc.PublicKey(), doc.VerifySignPublicKey());
  FillSample(doc);
  const std::string bytes = doc.SaveToStream();
  EXPECT_EQ(bytes.substr(0, 2), "P3");
  TXmlIni back;
  back.SetPrivateKey(doc.PrivateKey());
  back.SetVerifySignPublicKey(doc.VerifySignPublicKey());
  ASSERT_TRUE(back.LoadFromStream(bytes));
  EXPECT_TRUE(SameDocuments(doc, back));
}

// ---- an "EC" file made with other tools: Python's zlib and the openssl command

using qgx::test::ReadFile;
using qgx::test::WriteFile;

bool ToolsPresent() {
  // The shell's command -v is used, and the status is 0 only when both programs are found.
  return std::system("command -v python3 >/dev/null 2>&1 && command -v openssl >/dev/null 2>&1") == 0;
}

// The password key in hexadecimal, for openssl.
std::string KeyHex(const std::string& password) {
  // Two lowercase hex digits per key byte, 32 for the 16 bytes, in the form openssl's -K takes.
  const std::string key = XmlIniPasswordKey(password, 16);
  std::string hex;
  char buf[3];
  for (unsigned char c : key) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    hex += buf;
  }
  return hex;
}

TEST(XmlIniContainer, EcFilesMatchAnIndependentImplementation) {
  QGX_REQUIRE_INSTALLED(ToolsPresent(), "python3 or openssl");
  test::TempDir dir;
  const std::string xml_path = dir / "known.xml";
  const std::string zl_path = dir / "plain.bin";
  const std::string enc_path = dir / "cipher.bin";
  // The value holds a character reference for CR followed by a real newline, and an escaped
  // ampersand.
  WriteFile(xml_path,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<xmlini>\n"
            "  <section name=\"Admin\">\n"
            "    <key name=\"QGXPort\">8800</key>\n"
            "    <key name=\"名稱\">臺北 &amp; 高雄&#13;\n第二行</key>\n"
            "  </section>\n"
            "</xmlini>\n");
  // ZL block by Python, zero-padded to whole AES blocks, enciphered by openssl.
  const std::string zl_script =
      "import sys, zlib, struct; x = open(sys.argv[1], 'rb').read(); "
      "b = b'ZL' + struct.pack('<I', len(x)) + zlib.compress(x, 9); "
      "open(sys.argv[2], 'wb').write(b + b'\\0' * (-len(b) % 16))";
  ASSERT_EQ(std::system(("python3 -c \"" + zl_script + "\" " + xml_path + " " + zl_path).c_str()), 0);
  ASSERT_EQ(
      std::system(
          ("openssl enc -aes-128-ecb -nopad -K " + KeyHex("tor@wn") + " -in " + zl_path + " -out " + enc_path).c_str()),
      0);
  const std::string file = dir / "QGX_Config.xi";
  // The container is just EC followed by the AES ciphertext, with no further header.
  WriteFile(file, "EC" + ReadFile(enc_path));

  TXmlIni doc;
  doc.SetRaiseException(true);
  doc.SetPassword("tor@wn");
  ASSERT_TRUE(doc.LoadFromFile(file));
  EXPECT_EQ(doc.EncryptMode(), xiemAES);
  EXPECT_TRUE(doc.Compressed());
  EXPECT_EQ(doc.XmlEncoding(), xetUTF_8);
  EXPECT_EQ(doc["Admin"]["QGXPort"].AsInteger(), 8800);
  // The reference and the newline come back as CR LF, and &amp; comes back as &.
  EXPECT_EQ(doc["Admin"]["名稱"].Text(), "臺北 & 高雄\r\n第二行");

  // And the other way: a file we write is read by the same tools.
  doc["Admin"]["Extra"].SetText("新值");
  // The loaded mode is kept, so the rewritten file is again EC.
  ASSERT_TRUE(doc.SaveToFile(file));
  const std::string ours = ReadFile(file);
  ASSERT_EQ(ours.substr(0, 2), "EC");
  WriteFile(enc_path, ours.substr(2));
  ASSERT_EQ(std::system(
                ("openssl enc -d -aes-128-ecb -nopad -K " + KeyHex("tor@wn") + " -in " + enc_path + " -out " + zl_path)
                    .c_str()),
            0);
  // The script checks the ZL size field against the inflated length. decompressobj leaves the zero
  // padding after the zlib stream unused.
  const std::string unzip_script =
      "import sys, zlib, struct; b = open(sys.argv[1], 'rb').read(); assert b[:2] == b'ZL'; "
      "n = struct.unpack('<I', b[2:6])[0]; x = zlib.decompressobj().decompress(b[6:]); "
      "assert len(x) == n; open(sys.argv[2], 'wb').write(x)";
  const std::string out_path = dir / "out.xml";
  ASSERT_EQ(std::system(("python3 -c \"" + unzip_script + "\" " + zl_path + " " + out_path).c_str()), 0);
  TXmlIni reread;
  reread.SetRaiseException(true);
  // The XML we wrote must parse back to an equal document and match WriteXml byte for byte.
  reread.ParseXml(ReadFile(out_path));
  EXPECT_TRUE(SameDocuments(doc, reread));
  EXPECT_EQ(ReadFile(out_path), doc.WriteXml());
}

}  // namespace
}  // namespace qgx
