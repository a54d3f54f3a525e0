/*
 * Fetches the back end's /vorns.json under a login and parses its release members into a
 * VornRelease, then writes the five texts into the core's version fields through WithVornVersions.
 * The stop callback is checked before parsing, so a stop during the request leaves the fields
 * unchanged.
 */
#include "gateway/jobs/VornRelease.h"

#include "foundation/backend/JsonReply.h"
#include "foundation/backend/WebService.h"
#include "foundation/base/Exception.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

VornRelease ParseVornRelease(const std::string& reply) {
  const auto root = ParseJsonObject(RemoveBlanks(reply));
  if (!root) throw qgx::Exception("vorns.json: the reply is not a JSON object.");
  VornRelease found;
  for (const auto& [name, value] : root->members) {
    if (name == "lastest_version_url") found.lastest_version_url = value.ValueText();
    // Both tests run for every member. A "release" that is not an object is skipped, and a later
    // "release" object overwrites only the fields it names.
    if (name != "release" || value.kind != TJsonNode::Kind::Object) continue;
    for (const auto& [key, item] : value.members) {
      if (key == "major_version") found.major_version = item.ValueText();
      if (key == "minor_version") found.minor_version = item.ValueText();
      if (key == "tiny_version") found.tiny_version = item.ValueText();
      if (key == "url") found.url = item.ValueText();
    }
  }
  return found;
}

void CheckVornRelease(const CommandContext& core, const BackEndLogin& login,
                      const std::function<bool()>& stopRequested) {
  std::string reply;
  WebServiceGet(login.host, "/vorns.json", login.customerId, login.authCode, "", reply);
  if (stopRequested()) return;
  const VornRelease release = ParseVornRelease(reply);
  core.WithVornVersions([&](TVornVersions& fields) {
    fields.FVornMajorVersion = release.major_version;
    fields.FVornMinorVersion = release.minor_version;
    fields.FVornTinyVersion = release.tiny_version;
    fields.FVornUrl = release.url;
    fields.FVornLastestVersionUrl = release.lastest_version_url;
  });
}

}  // namespace qgx::gateway
