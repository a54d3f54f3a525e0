// Sets keys of a program folder's system settings, for tools that lay out a
// folder for a real QGX_SERVICE (run by hand):
//   gateway_set_settings <program folder> <Section>.<Key>=<value> ...
// The folder must hold Data/ with its settings or the built defaults.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "foundation/settings/QGX_Common.h"
#include "foundation/settings/XmlIni.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program folder> <Section>.<Key>=<value> ...\n", argv[0]);
    return 2;
  }
  std::vector<qgx::TConfigChange> changes;
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    const auto dot = item.find('.');
    const auto eq = item.find('=');
    if (dot == 0 || dot == std::string::npos || eq == std::string::npos || eq < dot + 2) {
      std::fprintf(stderr, "%s: \"%s\" is no <Section>.<Key>=<value>\n", argv[0], argv[i]);
      return 2;
    }
    changes.push_back({item.substr(0, dot), item.substr(dot + 1, eq - dot - 1), item.substr(eq + 1)});
  }
  ::setenv("QGX_APP_DIR", argv[1], 1);
  try {
    qgx::TXmlIni settings;
    qgx::UpdateConfigFile(settings, changes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
