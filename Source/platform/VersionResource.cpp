// Finds the ".qgx_version" section through the ELF section headers. Every
// offset and size comes from the file and is checked against the file's size
// before it is used, so a truncated or hostile file yields no record.
#include "platform/VersionResource.h"

#include <elf.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

namespace qgx::platform {
namespace {

constexpr char kSectionName[] = ".qgx_version";
// Caps the version section read into memory, so a header that claims a huge size cannot force a
// large allocation.
constexpr std::uint64_t kMaxSectionSize = 64 * 1024;
// The same cap for the section-name string table.
constexpr std::uint64_t kMaxStringTableSize = 1024 * 1024;
// One FixedVersionRecord is thirteen words, so RecordIn needs 52 bytes for each candidate.
constexpr std::size_t kRecordWords = 13;

class ElfReader {
 public:
  // ok_ is set only when the file opened and its size could be measured; otherwise every Read
  // fails.
  explicit ElfReader(const std::string& fileName) : in_(fileName, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    const auto end = in_.tellg();
    if (end < 0) return;
    size_ = static_cast<std::uint64_t>(end);
    ok_ = true;
  }

  bool ok() const { return ok_; }
  bool bigEndian() const { return bigEndian_; }

  // Reads count bytes at offset; false when any of them lies outside the file.
  bool Read(std::uint64_t offset, std::uint64_t count, void* out) {
    // Comparing count with size_ - offset avoids the overflow that offset + count could have.
    // Offset 10 and count 8 on a 16-byte file fail, since 8 > 6.
    if (!ok_ || offset > size_ || count > size_ - offset) return false;
    // Clears eof or fail left by an earlier short read; otherwise the seek and the read would do
    // nothing.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(in_.gcount()) == count;
  }

  std::uint64_t Word(const unsigned char* p, int bytes) const {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      // Bytes 01 02 give 0x0201 in little-endian order and 0x0102 in big-endian order.
      const int shift = bigEndian_ ? 8 * (bytes - 1 - i) : 8 * i;
      v |= static_cast<std::uint64_t>(p[i]) << shift;
    }
    return v;
  }

  void SetBigEndian(bool big) { bigEndian_ = big; }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  bool ok_ = false;
  bool bigEndian_ = false;
};

// The fields of one section header that matter here.
struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

// Where the section header table lies and how its entries are sized, taken from the ELF header, or
// from section 0 when the counts do not fit there.
struct Layout {
  bool is64 = false;
  std::uint64_t shoff = 0;
  std::uint64_t shentsize = 0;
  std::uint64_t shnum = 0;
  std::uint64_t shstrndx = 0;
};

bool ReadSection(ElfReader& elf, const Layout& l, std::uint64_t index, Section& s) {
  if (index >= l.shnum) return false;
  // Sized for the larger 64-bit header, so either class fits.
  std::array<unsigned char, sizeof(Elf64_Shdr)> raw{};
  const std::uint64_t need = l.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // Entries smaller than the class's header would overlap, so such a table is refused.
  if (l.shentsize < need) return false;
  // Keeps shoff + index * shentsize from wrapping; Read then checks the result against the file.
  if (index > (UINT64_MAX - l.shoff) / l.shentsize) return false;
  if (!elf.Read(l.shoff + index * l.shentsize, need, raw.data())) return false;
  const unsigned char* p = raw.data();
  if (l.is64) {
    s.name = static_cast<std::uint32_t>(elf.Word(p + offsetof(Elf64_Shdr, sh_name), 4));
    s.type = static_cast<std::uint32_t>(elf.Word(p + offsetof(Elf64_Shdr, sh_type), 4));
    s.offset = elf.Word(p + offsetof(Elf64_Shdr, sh_offset), 8);
    s.size = elf.Word(p + offsetof(Elf64_Shdr, sh_size), 8);
    s.link = static_cast<std::uint32_t>(elf.Word(p + offsetof(Elf64_Shdr, sh_link), 4));
  } else {
    s.name = static_cast<std::uint32_t>(elf.Word(p + offsetof(Elf32_Shdr, sh_name), 4));
    s.type = static_cast<std::uint32_t>(elf.Word(p + offsetof(Elf32_Shdr, sh_type), 4));
    s.offset = elf.Word(p + offsetof(Elf32_Shdr, sh_offset), 4);
    s.size = elf.Word(p + offsetof(Elf32_Shdr, sh_size), 4);
    s.link = static_cast<std::uint32_t>(elf.Word(p + offsetof(Elf32_Shdr, sh_link), 4));
  }
  return true;
}

bool ReadLayout(ElfReader& elf, Layout& l) {
  std::array<unsigned char, sizeof(Elf64_Ehdr)> h{};
  // Only the identification bytes are read first, because the class decides how many header bytes
  // follow.
  if (!elf.Read(0, EI_NIDENT, h.data())) return false;
  if (std::memcmp(h.data(), ELFMAG, SELFMAG) != 0) return false;
  if (h[EI_CLASS] != ELFCLASS32 && h[EI_CLASS] != ELFCLASS64) return false;
  if (h[EI_DATA] != ELFDATA2LSB && h[EI_DATA] != ELFDATA2MSB) return false;
  l.is64 = h[EI_CLASS] == ELFCLASS64;
  // Must come before any Word call, since every later field is decoded in this byte order.
  elf.SetBigEndian(h[EI_DATA] == ELFDATA2MSB);
  const std::uint64_t headerSize = l.is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  if (!elf.Read(0, headerSize, h.data())) return false;
  const unsigned char* p = h.data();
  if (l.is64) {
    l.shoff = elf.Word(p + offsetof(Elf64_Ehdr, e_shoff), 8);
    l.shentsize = elf.Word(p + offsetof(Elf64_Ehdr, e_shentsize), 2);
    l.shnum = elf.Word(p + offsetof(Elf64_Ehdr, e_shnum), 2);
    l.shstrndx = elf.Word(p + offsetof(Elf64_Ehdr, e_shstrndx), 2);
  } else {
    l.shoff = elf.Word(p + offsetof(Elf32_Ehdr, e_shoff), 4);
    l.shentsize = elf.Word(p + offsetof(Elf32_Ehdr, e_shentsize), 2);
    l.shnum = elf.Word(p + offsetof(Elf32_Ehdr, e_shnum), 2);
    l.shstrndx = elf.Word(p + offsetof(Elf32_Ehdr, e_shstrndx), 2);
  }
  if (l.shoff == 0) return false;
  // Files with very many sections keep the real counts in section 0.
  if (l.shnum == 0 || l.shstrndx == SHN_XINDEX) {
    // A copy with shnum 1 lets ReadSection read section 0 before the real count is known.
    Layout first = l;
    first.shnum = 1;
    Section s0;
    if (!ReadSection(elf, first, 0, s0)) return false;
    if (l.shnum == 0) l.shnum = s0.size;
    if (l.shstrndx == SHN_XINDEX) l.shstrndx = s0.link;
  }
  return true;
}

std::optional<FixedVersionRecord> RecordIn(const ElfReader& elf, const std::vector<unsigned char>& data) {
  const std::size_t recordSize = kRecordWords * 4;
  // Scans at every 4-byte step, not only at the section start, for the first word equal to the
  // signature in the file's byte order. A match with fewer than 52 bytes after it is never tried.
  for (std::size_t at = 0; at + recordSize <= data.size(); at += 4) {
    if (elf.Word(data.data() + at, 4) != kVersionBlockSignature) continue;
    std::array<std::uint32_t, kRecordWords> w{};
    for (std::size_t i = 0; i < kRecordWords; ++i) {
      w[i] = static_cast<std::uint32_t>(elf.Word(data.data() + at + 4 * i, 4));
    }
    return FixedVersionRecord{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]};
  }
  return std::nullopt;
}

}  // namespace

std::optional<FixedVersionRecord> ReadVersionRecord(const std::string& fileName) {
  ElfReader elf(fileName);
  Layout layout;
  if (!elf.ok() || !ReadLayout(elf, layout)) return std::nullopt;

  Section names;
  // The section-name string table; its index may have come from section 0.
  if (!ReadSection(elf, layout, layout.shstrndx, names)) return std::nullopt;
  // SHT_NOBITS sections occupy no bytes in the file, so there is nothing to read.
  if (names.type == SHT_NOBITS || names.size > kMaxStringTableSize) return std::nullopt;
  std::vector<char> table(names.size);
  if (!elf.Read(names.offset, names.size, table.data())) return std::nullopt;

  for (std::uint64_t i = 0; i < layout.shnum; ++i) {
    Section s;
    if (!ReadSection(elf, layout, i, s)) return std::nullopt;
    // A name offset past the table is skipped rather than read out of bounds.
    if (s.name >= table.size()) continue;
    const std::size_t room = table.size() - s.name;
    if (strnlen(table.data() + s.name, room) == room) continue;  // unterminated name
    if (std::strcmp(table.data() + s.name, kSectionName) != 0) continue;
    // Only the first section with the name counts. If it is unusable, the search ends with no
    // record.
    if (s.type == SHT_NOBITS || s.size > kMaxSectionSize) return std::nullopt;
    std::vector<unsigned char> data(s.size);
    if (!elf.Read(s.offset, s.size, data.data())) return std::nullopt;
    return RecordIn(elf, data);
  }
  return std::nullopt;
}

}  // namespace qgx::platform
