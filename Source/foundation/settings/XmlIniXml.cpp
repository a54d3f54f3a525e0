// XmlIniXml: the XML text of a settings document, read and written with
// pugixml. pugixml works in UTF-8 here; the encodings it does not know
// (BIG5 and the other code pages a declaration may name) pass through iconv.
//
// What the writer must guard: XML 1.0 cannot carry most control characters
// at all, and conforming readers turn a raw CR into LF. So the writer drops
// the characters XML forbids (a value can never make the file unreadable)
// and writes CR as a character reference (it survives the round trip).
#include <pugixml.hpp>

#include <cstring>
#include <sstream>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"
#include "platform/Charset.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

namespace qgx {
namespace {

// The iconv name for an encoding pugixml cannot read or write itself. The
// Windows code pages stand for the names as Windows readers take them.
const char* IconvNameFor(std::string_view declared) {
  struct Alias {
    const char* name;
    const char* iconv;
  };
  static const Alias kAliases[] = {
      {"BIG5", "CP950"}, {"BIG-5", "CP950"},  {"CP950", "CP950"},           {"GB2312", "CP936"},
      {"GBK", "CP936"},  {"S-JIS", "CP932"},  {"SHIFT_JIS", "CP932"},       {"SHIFT-JIS", "CP932"},
      {"SJIS", "CP932"}, {"EUC-KR", "CP949"}, {"IS0-8859-1", "ISO-8859-1"},
  };
  for (const Alias& a : kAliases) {
    if (platform::SameText(declared, a.name)) return a.iconv;
  }
  return nullptr;
}

// The encoding named by the declaration of an ASCII-compatible text, or "".
std::string DeclaredEncoding(std::string_view bytes) {
  std::size_t start = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  if (bytes.substr(start, 5) != "<?xml") return "";
  const std::size_t end = bytes.find("?>", start);
  const std::string_view decl = bytes.substr(start, end == std::string_view::npos ? 200 : end - start);
  const std::size_t enc = decl.find("encoding");
  if (enc == std::string_view::npos) return "";
  std::size_t pos = enc + 8;
  while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '=' || decl[pos] == '\t')) ++pos;
  if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return "";
  const char quote = decl[pos++];
  const std::size_t close = decl.find(quote, pos);
  if (close == std::string_view::npos) return "";
  return std::string(decl.substr(pos, close - pos));
}

bool LooksWide(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || b0 == 0 || b1 == 0;
}

// Keeps the characters XML 1.0 allows (#x9 #xA #xD #x20-#xD7FF #xE000-#xFFFD
// #x10000-#x10FFFF); drops the rest, and bytes that are not UTF-8.
std::string XmlSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const long cp = platform::DecodeUtf8(text, i);
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    if (allowed) out.append(text.substr(start, i - start));
  }
  return out;
}

void AppendTextContent(const pugi::xml_node& node, std::string& out) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += child.value();
    } else if (child.type() == pugi::node_element) {
      AppendTextContent(child, out);
    }
  }
}

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  std::string out;
};

std::string Utf16LeBytes(std::string_view utf8, bool bom) {
  const std::u16string wide = platform::Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(wide.size() * 2 + 2);
  if (bom) out += "\xFF\xFE";
  for (char16_t u : wide) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

}  // namespace

void TXmlIni::ParseXml(std::string_view AStream) {
  std::string converted;
  pugi::xml_encoding encoding = pugi::encoding_auto;
  if (!LooksWide(AStream)) {
    if (const char* iconv_name = IconvNameFor(DeclaredEncoding(AStream))) {
      converted = platform::ConvertCharset(AStream, iconv_name, "UTF-8");
      AStream = converted;
      encoding = pugi::encoding_utf8;
    }
  }
  pugi::xml_document doc;
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result result = doc.load_buffer(AStream.data(), AStream.size(), flags, encoding);
  if (!result) {
    throw Exception(std::string("XML parse error: ") + result.description() + " at offset " +
                    std::to_string(result.offset));
  }
  Clear();
  FXmlEncoding = xetUnknow;
  for (const pugi::xml_node& node : doc.children()) {
    if (node.type() != pugi::node_declaration) continue;
    const char* name = node.attribute("encoding").value();
    for (std::size_t i = 0; i < XmlEncodingNames.size(); ++i) {
      // XML encoding names ignore letter case: encoding="utf-8" is UTF-8.
      if (platform::SameText(name, XmlEncodingNames[i])) FXmlEncoding = static_cast<TXmlEncodingType>(i);
    }
    break;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), "xmlini") == 0) {
    for (const pugi::xml_node& section_node : root.children("section")) {
      TXmlIniSection& section = Add(section_node.attribute("name").value());
      for (const pugi::xml_node& key_node : section_node.children("key")) {
        std::string text;
        AppendTextContent(key_node, text);
        section.SetValues(key_node.attribute("name").value(), text);
      }
    }
  }
  Collation();
}

std::string TXmlIni::WriteXml(bool AsText) {
  Collation();
  // The system code page is CP950, so an unknown encoding becomes BIG5.
  if (FXmlEncoding == xetUnknow) FXmlEncoding = xetBIG5;
  const TXmlEncodingType encoding = AsText ? xetUTF_16 : FXmlEncoding;

  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = XmlEncodingNames[static_cast<std::size_t>(FXmlEncoding)];
  decl.append_attribute("standalone") = "yes";
  pugi::xml_node root = doc.append_child("xmlini");
  for (const auto& section : FList) {
    pugi::xml_node s = root.append_child("section");
    s.append_attribute("name") = XmlSafe(section->Name()).c_str();
    for (int i = 0; i < section->Count(); ++i) {
      const TXmlIniKey& key = section->Keys(i);
      pugi::xml_node k = s.append_child("key");
      k.append_attribute("name") = XmlSafe(key.Name()).c_str();
      k.text().set(XmlSafe(key.Text()).c_str());
    }
  }
  StringWriter writer;
  doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);

  // pugixml writes CR raw in text (it escapes it only in attributes) and
  // never emits CR of its own, so every CR left is part of a value.
  std::string utf8;
  utf8.reserve(writer.out.size());
  for (char c : writer.out) {
    if (c == '\r') {
      utf8 += "&#13;";
    } else {
      utf8.push_back(c);
    }
  }

  switch (encoding) {
    case xetUTF_16: return Utf16LeBytes(utf8, !AsText);
    case xetBIG5:
    case xetGB2312:
    case xetS_JIS:
    case xetEUC_KR:
    case xetIS0_8859_1:
      return platform::ConvertCharset(utf8, "UTF-8",
                                      IconvNameFor(XmlEncodingNames[static_cast<std::size_t>(encoding)]));
    case xetUTF_8:
    case xetUnknow: break;
  }
  return utf8;
}

}  // namespace qgx
