// qgx_make_config_default: builds the shipped defaults file of the system
// settings (Data/QGX_Config_Default.xi, an "EC" settings container under the
// settings password) from its readable XML source.
//   qgx_make_config_default <source.xml> <output.xi>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qgx_make_config_default <source.xml> <output.xi>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qgx::TXmlIni doc;
    doc.SetRaiseException(true);
    doc.ParseXml(xml);
    doc.SetEncryptMode(qgx::xiemAES);
    doc.SetPassword(qgx::SettingsPassword());
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(output.parent_path());
    doc.SaveToFile(output.string());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "qgx_make_config_default: " << e.what() << "\n";
    return 1;
  }
}
