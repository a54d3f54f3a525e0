// Settings containers from arbitrary bytes: loading never crashes, never
// allocates without bound, and whatever loads is written back as a
// container that loads again (the writer never makes an unreadable file).
// The first byte chooses what the reader holds: nothing, a password, or RSA
// keys (with or without the signature key), and whether it raises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"

namespace {

// Fixed keys, so that seed containers made with them stay meaningful
// from one run to the next.
struct Keys {
  const char* encrypt_public;
  const char* encrypt_private;
  const char* sign_public;
  const char* sign_private;
};

const Keys& FuzzKeys() {
  static const Keys keys = {
      "BBG0DUw6B7FHW147SzcUAAAMF0IvT6K93ht2XVYNdVJyZSwO4XRC4cZLR51sYTGFIU/ABA4TKW9YJmVQK3ZrKgAA",
      "DKnrNikdO+U9sY6iL4SBmxQOh1xM7Ti8akqvxBK3MA9nu/3sTUMXcFGFFstDQxsAAAwXQi9Por3eG3ZdVg11UnJlLA7hdELhxktHnWxh"
      "MYUhT8AEDhMpb1gmZVArdmsqAAA=",
      "BGeA5R65njc87Lh+f1QTAAAMmc2SO8tz6wGTNsh9gxUHF0M5gyp1k6YgkIE6OrugGmResa8wGMq1XGYr4U4UUwUA",
      "DGdzIipBBMZezJUlS3B5gVKzub1NJC9Aba8LXjhVgfwHeZ+mchWvbnSyiPwzeH0AAAyZzZI7y3PrAZM2yH2DFQcXQzmDKnWTpiCQgTo6"
      "u6AaZF6xrzAYyrVcZivhThRTBQA=",
  };
  return keys;
}

void Configure(qgx::TXmlIni& doc, unsigned choice) {
  switch (choice % 4) {
    case 1: doc.SetPassword("tor@wn"); break;
    case 2:
      doc.SetPrivateKey({FuzzKeys().encrypt_private});
      doc.SetPublicKey({FuzzKeys().encrypt_public});
      break;
    case 3:
      doc.SetPrivateKey({FuzzKeys().encrypt_private});
      doc.SetPublicKey({FuzzKeys().encrypt_public});
      doc.SetVerifySignPublicKey({FuzzKeys().sign_public});
      doc.SetSignPrivateKey({FuzzKeys().sign_private});
      break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  qgx::TXmlIni doc;
  Configure(doc, choice);
  doc.SetRaiseException((choice & 4) != 0);
  bool loaded = false;
  try {
    loaded = doc.LoadFromStream(bytes);
  } catch (const qgx::Exception&) {
    return 0;  // a clean failure
  }
  if (!loaded) return 0;

  doc.SetRaiseException(true);
  const std::string again = doc.SaveToStream();
  qgx::TXmlIni back;
  Configure(back, choice);
  back.SetRaiseException(true);
  try {
    back.LoadFromStream(again);
  } catch (const qgx::Exception&) {
    std::abort();  // we wrote something we cannot read
  }
  return 0;
}
