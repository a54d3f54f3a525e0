// VornRelease: the companion desktop product's release information as the
// back end's /vorns.json gives it, read by the job thread (CheckVornVersion)
// into the core module's five version fields.
#pragma once

#include <functional>
#include <string>

#include "gateway/jobs/BackEndLogin.h"

namespace qgx::gateway {

struct VornRelease {
  std::string major_version, minor_version, tiny_version, url;  // of "release"
  std::string lastest_version_url;
};

// Reads every top-level member of the reply (blanks removed, reduced to
// ASCII): "lastest_version_url", and "release" when its value is an object,
// with its "major_version", "minor_version", "tiny_version" and "url". A
// repeated member: the later one counts. Absent members give "". Raises
// qgx::Exception when the reply is not a JSON object.
VornRelease ParseVornRelease(const std::string& reply);

class CommandContext;

// The body of CheckVornVersion: GET /vorns.json under login, returning
// early when stopRequested answers true after it; then the five texts
// (empty ones too) into the core's fields under FVornVersions_Lock. Raises
// when the request fails or the reply is no JSON object.
void CheckVornRelease(const CommandContext& core, const BackEndLogin& login,
                      const std::function<bool()>& stopRequested);

}  // namespace qgx::gateway
