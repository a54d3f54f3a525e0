// AddressDBDownload: the job that asks the back end for the newest address
// database and downloads it as Data/address.sqlite.new, for the swap of
// AddressDBInstall to take in. Runs on the job thread.
#pragma once

#include <cstddef>
#include <string>

#include "gateway/jobs/BackEndLogin.h"
#include "platform/Event.h"

namespace qgx::gateway {

class CommandContext;

// The largest address database the gateway downloads (it is held in memory
// whole before it is written).
inline constexpr std::size_t kAddressDBMaxBytes = std::size_t{512} << 20;
// A download slower than this many bytes a second for the back-end time-out
// (WebServiceTimeout) is given up, so that a stalled transfer cannot hold
// the job thread for ever.
inline constexpr long kAddressDBLowSpeedBytesPerSecond = 1024;

// GETs url with a plain HTTP client (no login) and writes the body to file:
// first to a temporary file in its folder, synced and then renamed over
// file, so that file is either what it was or the whole download. Raises
// "儲存更新的 address.sqlite 失敗." when the write fails or file then does not
// exist or differs in size from the bytes received; HTTP failures (status,
// time-out, a body over kAddressDBMaxBytes, a transfer aborted by the stop
// of the thread) raise platform::HttpClientError.
void DownloadAddressDB(const std::string& url, const std::string& file);

// The body of CheckAndDownloadAddressDB: GET /address_conversions/latest.json
// under login; returns early when stop is set after it, and the download
// itself is aborted once stop is set.
// Stores the announced version in the binding state (FNewAddressDBVersion,
// under the binding's lock), compares it
// with the binding's and, when a download is due, downloads the file into
// Data/address.sqlite.new and signals updateLocal. A failed download is
// logged with its URL and ends the job normally; every other failure (the
// request, a reply that is no JSON object) raises.
void CheckForNewAddressDB(const CommandContext& core, const BackEndLogin& login, const platform::TEvent& stop,
                          platform::TEvent& updateLocal);

}  // namespace qgx::gateway
