// RangeGrants: the fake back end's number-range path for the top-up tests.
// Each customer and type gets the grants queued for it, in order, and
// nothing (an empty message) once they are used up or when none were queued.
// A grant is the message text the back end sends: range lines, or anything
// else for a wrong answer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/FakeBackEnd.h"

namespace qgx::gateway::test {

inline constexpr char kNewRangePath[] = "/quoba_tracking_numbers/dispatchNew3G.json";

// A form value of a request's query ("" when absent).
inline std::string QueryParam(const qgx::test::FakeBackEnd::Request& r, const std::string& name) {
  for (const auto& [key, value] : qgx::test::FakeBackEnd::DecodeForm(r.query))
    if (key == name) return value;
  return {};
}

// The range line of a grant: 9-digit serials for kind 1, 11 for any other.
inline std::string RangeLine(std::int64_t start, std::int64_t end, int kind = 1) {
  char line[40];
  if (kind == 1)
    std::snprintf(line, sizeof line, "X%09lldX%09lldX%d", static_cast<long long>(start), static_cast<long long>(end),
                  kind);
  else
    std::snprintf(line, sizeof line, "X%011lldX%011lldX%d", static_cast<long long>(start), static_cast<long long>(end),
                  kind);
  return line;
}

class RangeGrants {
 public:
  explicit RangeGrants(qgx::test::FakeBackEnd& backEnd) {
    backEnd.SetResponder(kNewRangePath, [this](const qgx::test::FakeBackEnd::Request& r) {
      const std::string message = Next(QueryParam(r, "login"), QueryParam(r, "abCode"));
      if (message.starts_with("refuse:"))
        return qgx::test::FakeBackEnd::Reply{
            200, R"({"state":false,"message":")" + message.substr(7) + R"(","retry":true})"};
      return qgx::test::FakeBackEnd::Reply{200, R"({"state":true,"message":")" + message + "\"}"};
    });
  }
  RangeGrants(const RangeGrants&) = delete;
  RangeGrants& operator=(const RangeGrants&) = delete;

  // Queues a message for the customer's next request of that type; a
  // message "refuse:<text>" answers state false with the text (and a "true"
  // elsewhere in the reply, without which the client reads no answer at all).
  void Queue(const std::string& login, const std::string& type, std::string message) {
    std::lock_guard lock(mutex_);
    queued_[{login, type}].push_back(std::move(message));
  }
  // The message every request of the customer and type gets once the
  // queue is empty (nothing when not set).
  void Always(const std::string& login, const std::string& type, std::string message) {
    std::lock_guard lock(mutex_);
    always_[{login, type}] = std::move(message);
  }

 private:
  std::string Next(const std::string& login, const std::string& type) {
    std::lock_guard lock(mutex_);
    auto& queue = queued_[{login, type}];
    if (queue.empty()) return always_[{login, type}];
    std::string message = std::move(queue.front());
    queue.pop_front();
    return message;
  }

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::deque<std::string>> queued_;
  std::map<std::pair<std::string, std::string>, std::string> always_;
};

// "login,abCode,remain" of each range request so far, in order.
inline std::vector<std::string> RangeRequests(const qgx::test::FakeBackEnd& backEnd) {
  std::vector<std::string> out;
  for (const auto& r : backEnd.RequestsTo(kNewRangePath))
    out.push_back(QueryParam(r, "login") + "," + QueryParam(r, "abCode") + "," + QueryParam(r, "remain"));
  return out;
}

}  // namespace qgx::gateway::test
