// XmlIniIni: the ini medium of settings documents and sections, over the
// profile-file rules of platform/IniFile. A profile line cannot hold a line
// break, so texts with one are escaped: "&" as "&amp;", LF as "&#xA;", CR
// as "&#xD;"; a text without line breaks is written unchanged.
#include <filesystem>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace qgx {
namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to, bool ignore_case) {
  const auto matches = [&](std::size_t pos) {
    if (text.size() - pos < from.size()) return false;
    return ignore_case ? platform::SameText(std::string_view(text).substr(pos, from.size()), from)
                       : std::string_view(text).substr(pos, from.size()) == from;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (matches(i)) {
      out += to;
      i += from.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  text = std::move(out);
}

std::string IniEscape(std::string_view text) {
  std::string out(text);
  if (out.find_first_of("\r\n") == std::string::npos) return out;
  ReplaceAll(out, "&", "&amp;", false);
  ReplaceAll(out, "\n", "&#xA;", false);
  ReplaceAll(out, "\r", "&#xD;", false);
  return out;
}

std::string IniUnescape(std::string_view text) {
  std::string out(text);
  if (out.find('&') == std::string::npos) return out;
  ReplaceAll(out, "&#xD;", "\r", true);
  ReplaceAll(out, "&#xA;", "\n", true);
  ReplaceAll(out, "&amp;", "&", true);
  return out;
}

}  // namespace

bool TXmlIni::LoadFromIni(std::string_view AIniFileName) {
  try {
    Clear();
    const std::string name = ResolveFileName(AIniFileName, ".ini");
    const platform::IniFile ini(name);
    if (!ini.Exists()) throw Exception("File \"" + name + "\" not exists.");
    for (const std::string& section_name : ini.ReadSections()) {
      TXmlIniSection& section = NewSection(IniUnescape(section_name));
      for (const auto& [key, value] : ini.ReadSectionValues(section_name)) {
        if (!value.empty()) section.NewKey(IniUnescape(key)).SetText(IniUnescape(value));
      }
    }
    Collation();
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

bool TXmlIni::WriteIni(std::string_view AIniFileName, bool ADeleteFirst) {
  try {
    Collation();
    const std::string name = ResolveFileName(AIniFileName, ".ini");
    // The whole file in one save: a crash part-way leaves the old file, not
    // the first half of the new one.
    std::vector<platform::IniFile::Entry> entries;
    for (const auto& section : FList) {
      const std::string section_name = IniEscape(section->Name());
      for (int i = 0; i < section->Count(); ++i) {
        const TXmlIniKey& key = section->Keys(i);
        entries.push_back({section_name, IniEscape(key.Name()), IniEscape(key.Text())});
      }
    }
    if (!platform::IniFile(name).WriteStrings(entries, ADeleteFirst)) {
      throw Exception("Cannot write file \"" + name + "\".");
    }
    return true;
  } catch (const std::exception& e) {
    return Fail(e);
  }
}

bool TXmlIni::SaveToIni(std::string_view AIniFileName) { return WriteIni(AIniFileName, true); }

bool TXmlIni::UpdateToIni(std::string_view AIniFileName) { return WriteIni(AIniFileName, false); }

bool TXmlIniSection::LoadFromIni(std::string_view AFileName, std::string_view ASectionName) {
  TXmlIni temp;
  temp.SetRaiseException(FRaiseException);
  if (!temp.LoadFromIni(AFileName)) return false;
  TakeFromTemporary(temp, ASectionName);
  return true;
}

bool TXmlIniSection::SaveToIni(std::string_view AFileName, std::string_view ASectionName) {
  TXmlIni temp;
  PutIntoTemporary(temp, ASectionName);
  return temp.SaveToIni(AFileName);
}

}  // namespace qgx
