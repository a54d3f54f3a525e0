// XmlIniContainer: containers are built and taken apart entirely in memory;
// settings documents are small. A small reader class does the bounds checks
// so that no length from the data is trusted before it is compared with
// what remains.
#include "foundation/settings/XmlIniContainer.h"

#include <zlib.h>

#include <algorithm>

#include "foundation/base/Exception.h"
#include "foundation/crypto/AesEcb.h"
#include "foundation/crypto/Base64.h"
#include "foundation/crypto/RsaScheme.h"
#include "foundation/settings/XmlIni.h"
#include "platform/CodePage.h"

namespace qgx {
namespace {

// Each pass of the compress and inflate loops moves at most this many bytes in or out, and the
// inflate size check below also allows this much slack.
constexpr std::size_t kPiece = 1024;  // zlib moves data in pieces of this size
// Deflate cannot expand data by more than about 1032 to 1; a ZL length
// beyond that for the bytes present is a lie, refused before any work.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Every structural failure of a container ends here with one message; the Reader methods count on
// it not returning, so a failed bounds check never goes on to read.
[[noreturn]] void Damaged() { throw Exception("Settings data damaged"); }

// Little-endian: the low byte goes first, so 0x01020304 appends the bytes 04 03 02 01, the order
// Reader::U32 reads back.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A cursor over bytes it does not own. Each read first compares its size with remaining() and
// calls Damaged when it is short, so pos_ never passes data_.size(). The data must outlive the
// Reader and every view it hands out.
class Reader {
 public:
  // A start position past the end would make remaining() wrap around. The callers start at 2 only
  // after checking that at least 2 bytes (6 for ZL) are there.
  explicit Reader(std::string_view data, std::size_t pos = 0) : data_(data), pos_(pos) {}
  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  unsigned U8() {
    if (remaining() < 1) Damaged();
    return static_cast<unsigned char>(data_[pos_++]);
  }
  // The low byte is read in its own statement, so the order of the two reads is fixed: the bytes
  // 34 12 give 0x1234.
  unsigned U16() {
    const unsigned lo = U8();
    return lo | (U8() << 8);
  }
  // All four bytes are checked before any is taken, so a short read throws with pos_ unchanged.
  std::uint32_t U32() {
    if (remaining() < 4) Damaged();
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  // Returns a view into the same bytes, not a copy. n of 0 gives an empty view and does not move
  // the cursor.
  std::string_view Bytes(std::size_t n) {
    if (remaining() < n) Damaged();
    const std::string_view out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  // Takes everything left, so it can never fail; on an exhausted reader it returns an empty view.
  std::string_view Rest() { return Bytes(remaining()); }

 private:
  std::string_view data_;
  std::size_t pos_;
};

// One encrypted container kind: its two-character magic, its mode, whether an RSA-wrapped session
// key precedes the cipher text, whether the plaintext carries the filler mask, and whether the AES
// key is 32 bytes rather than 16.
struct Kind {
  const char* magic;
  TXmlIniEncryptMode mode;
  bool rsa;
  bool masked;
  bool aes256;
};

// The table serves both directions, magic to kind on load and mode to kind on save. P2 and P3 have
// the same flags, so the code tells them apart by comparing the mode with xiemRSA_E3.
constexpr Kind kKinds[] = {
    {"EC", xiemAES, false, false, false}, {"E1", xiemAES_E1, false, true, false}, {"E2", xiemAES_E2, false, true, true},
    {"PC", xiemRSA, true, false, false},  {"P1", xiemRSA_E1, true, true, false},  {"P2", xiemRSA_E2, true, true, true},
    {"P3", xiemRSA_E3, true, true, true},
};

// Compares the whole two-character view. "ZL" and plain XML match no row, and DecodeContainer
// treats those separately.
const Kind* KindOfMagic(std::string_view magic) {
  for (const Kind& k : kKinds) {
    if (magic == k.magic) return &k;
  }
  return nullptr;
}

// Row 0 ("EC") is returned for a mode that is not in the table. BuildContainer resolves xiemAuto
// and returns early for xiemPlain before it calls this.
const Kind& KindOfMode(TXmlIniEncryptMode mode) {
  for (const Kind& k : kKinds) {
    if (k.mode == mode) return k;
  }
  return kKinds[0];
}

// Plaintext of the masked kinds: n, filler, [u16 s, signature], masked ZL block.
std::string MaskedPlaintext(std::string_view zl, std::string_view signature, bool signed_kind) {
  // n is stored in a single byte as the first plaintext byte, and the reader needs it before it
  // can strip the filler or undo the mask.
  const std::size_t n = 5 + RandomBelow(5);
  const std::string filler = RandomPrintable(n);
  std::string plain;
  plain.push_back(static_cast<char>(n));
  plain += filler;
  if (signed_kind) {
    // The length field is a u16, so a signature longer than 65535 bytes cannot be recorded.
    if (signature.size() > 0xFFFF) throw Exception("RSA signature too long");
    plain.push_back(static_cast<char>(signature.size() & 0xFF));
    plain.push_back(static_cast<char>(signature.size() >> 8));
    plain += signature;
  }
  // Masking starts only after the filler and signature, so a reader can take n and the signature
  // length in the clear before unmasking.
  const std::size_t start = plain.size();
  plain += zl;
  // The filler index is the absolute offset i, not i - start. With n = 5 and no signature, start
  // is 6, so the first ZL byte is XORed with filler[1]. The decoder uses the same absolute
  // offsets.
  for (std::size_t i = start; i < plain.size(); ++i) plain[i] = static_cast<char>(plain[i] ^ filler[i % n]);
  return plain;
}

}  // namespace

// The stored length is 32 bits, hence the size limit. An empty source gets a single Z_FINISH pass
// and a header with length 0, which ZLDecompressStream reads back as "".
std::string ZLCompressStream(std::string_view source) {
  if (source.size() > 0xFFFFFFFFu) throw Exception("Settings data too large");
  std::string out = "ZL";
  PutU32(out, static_cast<std::uint32_t>(source.size()));
  z_stream zs{};
  if (deflateInit(&zs, 9) != Z_OK) throw Exception("zlib initialisation failed");
  std::size_t pos = 0;
  int rc = Z_OK;
  char buffer[kPiece];
  // The outer loop feeds one input piece per pass and sends Z_FINISH with the last one. The inner
  // loop drains output for as long as deflate fills the whole buffer. Z_STREAM_END comes only
  // after Z_FINISH, which ends the outer loop.
  do {
    const std::size_t take = std::min(kPiece, source.size() - pos);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data() + pos));
    zs.avail_in = static_cast<uInt>(take);
    pos += take;
    const int flush = pos == source.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      rc = deflate(&zs, flush);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  return out;
}

// The stored length is read as signed, so a u32 with its top bit set counts as negative and, like
// 0, gives "" rather than an error.
std::string ZLDecompressStream(std::string_view source) {
  if (source.size() < 6 || source.substr(0, 2) != "ZL") return "";
  Reader header(source, 2);
  const auto length = static_cast<std::int32_t>(header.U32());
  if (length <= 0) return "";
  const std::string_view stream = source.substr(6);
  // The declared length is refused before any output is allocated. For example, 10 stream bytes
  // allow at most 10 × 1032 + 1024 = 11344 bytes.
  if (static_cast<std::uint64_t>(length) > stream.size() * kMaxInflateRatio + kPiece) Damaged();

  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw Exception("zlib initialisation failed");
  std::string out;
  std::size_t pos = 0;
  char buffer[kPiece];
  // The loop runs until the declared length is reached, and new input is given only once zlib has
  // consumed the last piece. avail_out is capped at the bytes still owed, so the output never
  // exceeds the length, and bytes after that length in the stream are ignored.
  while (out.size() < static_cast<std::size_t>(length)) {
    if (zs.avail_in == 0 && pos < stream.size()) {
      const std::size_t take = std::min(kPiece, stream.size() - pos);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + pos));
      zs.avail_in = static_cast<uInt>(take);
      pos += take;
    }
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = static_cast<uInt>(std::min(sizeof buffer, static_cast<std::size_t>(length) - out.size()));
    const int rc = inflate(&zs, Z_NO_FLUSH);
    // How far next_out moved is the number of bytes this call produced.
    out.append(buffer, static_cast<std::size_t>(reinterpret_cast<char*>(zs.next_out) - buffer));
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR with the input used up but stream bytes still left only means zlib needs the
    // next piece, which the top of the loop supplies.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && pos < stream.size()) continue;
    // A corrupt stream, or one that ends before its stored length.
    inflateEnd(&zs);
    Damaged();
  }
  inflateEnd(&zs);
  // A stream that reaches Z_STREAM_END before the stored length is reported as damaged.
  if (out.size() != static_cast<std::size_t>(length)) Damaged();
  return out;
}

// Example: password "abc" with size 16 gives "abcabcabcabcabca". A password that converts to no
// bytes throws here, because repeating it would never reach the size.
std::string XmlIniPasswordKey(std::string_view password, std::size_t size) {
  const std::string bytes = platform::Utf8ToAnsi(password);
  if (bytes.empty()) throw Exception("AES encrypt, Password required.");
  std::string key;
  while (key.size() < size) key += bytes;
  return key.substr(0, size);
}

// Resolves the mode first. With FRaiseException off, refuse falls back to xiemAuto, and the later
// checks no longer match, so the fallback is then chosen from the keys and password that are
// present.
std::string TXmlIni::BuildContainer(bool AXmlAsText) {
  TXmlIniEncryptMode mode = FEncryptMode;
  const std::string public_key = XmlIniKeyText(FPublicKey);
  const std::string sign_key = XmlIniKeyText(FSignPrivateKey);
  const auto refuse = [&](const char* message) {
    if (FRaiseException) throw Exception(message);
    mode = xiemAuto;
  };
  if (mode >= xiemRSA && mode <= xiemRSA_E3 && public_key.empty()) refuse("RSA encrypt, PublicKey required.");
  if (mode == xiemRSA_E3 && XmlIniKeyText(FVerifySignPublicKey).empty()) {
    refuse("RSA sign, VerifySignPublicKey required.");
  }
  if (mode == xiemRSA_E3 && sign_key.empty()) refuse("RSA sign, SignPrivateKey required.");
  if (mode >= xiemAES && mode <= xiemAES_E2 && FPassword.empty()) refuse("AES encrypt, Password required.");
  // Auto picks RSA when a public key is set (E3 when a sign key is also set, else E2), otherwise
  // AES_E1 with a password, otherwise plain.
  if (mode == xiemAuto) {
    if (!public_key.empty()) {
      mode = sign_key.empty() ? xiemRSA_E2 : xiemRSA_E3;
    } else {
      mode = FPassword.empty() ? xiemPlain : xiemAES_E1;
    }
  }

  const std::string xml = WriteXml(AXmlAsText);
  // Plain mode compresses only when FCompressed is set; every encrypted kind always carries a ZL
  // block.
  if (mode == xiemPlain) return FCompressed ? ZLCompressStream(xml) : xml;

  const Kind& kind = KindOfMode(mode);
  const std::string zl = ZLCompressStream(xml);
  std::string out = kind.magic;
  std::string key;
  if (kind.rsa) {
    // The wrapped session text is 16 random characters followed by the session key; the loader
    // drops those first 16.
    const std::string session = RandomPrintable(kind.aes256 ? 32 : 16);
    const std::string wrapped = RSAEncryptText(RandomPrintable(16) + session, public_key);
    // Every RSA kind except PC writes m and m random characters before the length, which the
    // loader skips with in.Bytes(in.U8()).
    if (mode != xiemRSA) {
      const std::size_t m = 5 + RandomBelow(5);
      out.push_back(static_cast<char>(m));
      out += RandomPrintable(m);
    }
    PutU32(out, static_cast<std::uint32_t>(wrapped.size()));
    out += wrapped;
    key = session;
  } else {
    key = XmlIniPasswordKey(FPassword, kind.aes256 ? 32 : 16);
  }
  std::string plain;
  if (!kind.masked) {
    plain = zl;
  } else if (mode == xiemRSA_E3) {
    // The signature covers the Base64 of the uncompressed XML, which the loader recomputes from
    // the XML it decompresses.
    plain = MaskedPlaintext(zl, RSASignText(Base64EncodeStream(xml), sign_key), true);
  } else {
    plain = MaskedPlaintext(zl, {}, false);
  }
  out += AesEcbEncrypt(key, plain);
  // After an encrypted save, the document and every section are marked compressed, which later
  // makes SaveToString choose Base64.
  FCompressed = true;
  for (const auto& section : FList) section->SetCompressed(true);
  return out;
}

// Errors go through Fail; with exceptions off the result is "".
std::string TXmlIni::SaveToStream() {
  try {
    return BuildContainer(false);
  } catch (const std::exception& e) {
    Fail(e);
    return "";
  }
}

// The mode reads plain until decoding succeeds. An input shorter than two bytes, or one with
// unknown magic, that is not "ZL" is parsed as XML text.
void TXmlIni::DecodeContainer(std::string_view AStream) {
  FEncryptMode = xiemPlain;
  const std::string_view magic = AStream.substr(0, 2);
  const Kind* kind = AStream.size() >= 2 ? KindOfMagic(magic) : nullptr;
  if (kind == nullptr) {
    if (magic == "ZL") {
      FCompressed = true;
      // A ZL block whose length is 0 or negative decompresses to "", so ParseXml gets empty text.
      ParseXml(ZLDecompressStream(AStream));
    } else {
      FCompressed = false;
      ParseXml(AStream);
    }
    FEncryptMode = xiemPlain;
    return;
  }

  Reader in(AStream, 2);
  std::string key;
  if (kind->rsa) {
    const std::string private_key = XmlIniKeyText(FPrivateKey);
    // Keys are checked before any container byte is read, so a missing key throws its own message
    // rather than a damage error.
    if (private_key.empty()) throw Exception("Data encrypted, PrivateKey required.");
    if (kind->mode == xiemRSA_E3 && XmlIniKeyText(FVerifySignPublicKey).empty()) {
      throw Exception("Data signed, VerifySignPublicKey required.");
    }
    FCompressed = true;
    if (kind->mode != xiemRSA) in.Bytes(in.U8());
    const std::uint32_t wrapped_length = in.U32();
    // Bytes checks the wrapped length against what is there before RSA decryption sees it.
    const std::string session_text = RSADecryptText(in.Bytes(wrapped_length), private_key);
    const std::size_t key_length = kind->aes256 ? 32 : 16;
    // Example for P2: at least 16 + 32 = 48 bytes, and the key is bytes 16 to 47.
    if (session_text.size() < 16 + key_length) Damaged();
    key = session_text.substr(16, key_length);
  } else {
    if (FPassword.empty()) throw Exception("Data encrypted, Password required.");
    FCompressed = true;
    key = XmlIniPasswordKey(FPassword, kind->aes256 ? 32 : 16);
  }

  // Everything after the header is the AES cipher text.
  std::string plain = AesEcbDecrypt(key, in.Rest());
  std::string xml;
  if (!kind->masked) {
    xml = ZLDecompressStream(plain);
    ParseXml(xml);
  } else {
    Reader p(plain);
    const std::size_t n = p.U8();
    // n of 0 is refused because the unmasking below takes i % n.
    if (n == 0) Damaged();
    const std::string filler(p.Bytes(n));
    std::string_view signature;
    // The signature view points into the part of plain before p.pos(), which the unmasking loop
    // never changes.
    if (kind->mode == xiemRSA_E3) signature = p.Bytes(p.U16());
    // These are the same absolute offsets MaskedPlaintext used, so the same filler byte undoes
    // each XOR.
    for (std::size_t i = p.pos(); i < plain.size(); ++i) plain[i] = static_cast<char>(plain[i] ^ filler[i % n]);
    xml = ZLDecompressStream(std::string_view(plain).substr(p.pos()));
    if (kind->mode == xiemRSA_E3 &&
        !RSAVerifyText(Base64EncodeStream(xml), signature, XmlIniKeyText(FVerifySignPublicKey))) {
      // Unlike a silent empty load, an altered signed file is reported; the
      // document keeps what it held.
      throw Exception("Data signature does not verify.");
    }
    ParseXml(xml);
  }
  // The kind is recorded only after a full load, so the next save writes the container kind that
  // was read.
  FEncryptMode = kind->mode;
}

// Any failure resets the mode to plain before Fail decides whether to throw or return false.
bool TXmlIni::LoadFromStream(std::string_view AStream) {
  try {
    DecodeContainer(AStream);
    return true;
  } catch (const std::exception& e) {
    FEncryptMode = xiemPlain;
    return Fail(e);
  }
}

// Returns false only when exceptions are off, so callers can write return Fail(e). Exceptions of
// other types are rethrown as qgx::Exception with the same message. Outside a catch handler, the
// bare throw would call std::terminate.
bool TXmlIni::Fail(const std::exception& AError) const {
  // Called from inside a catch block: a bare throw keeps the original object.
  if (FRaiseException) {
    if (dynamic_cast<const Exception*>(&AError) != nullptr) throw;
    throw Exception(AError.what());
  }
  return false;
}

// Replaces both halves of the encryption pair; a container written before can then be read only
// with the old private key.
void TXmlIni::GenerateNewEncryptKey() {
  std::string public_text;
  std::string private_text;
  RSAGenerateKeyPair(public_text, private_text);
  FPublicKey = {public_text};
  FPrivateKey = {private_text};
}

// A separate pair: the private key signs on save, and the public key verifies on load.
void TXmlIni::GenerateNewSignKey() {
  std::string public_text;
  std::string private_text;
  RSAGenerateKeyPair(public_text, private_text);
  FSignPrivateKey = {private_text};
  FVerifySignPublicKey = {public_text};
}

void TXmlIni::GenerateNewKey() {
  GenerateNewEncryptKey();
  GenerateNewSignKey();
}

}  // namespace qgx
