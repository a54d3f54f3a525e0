// The tests' fake back end as a program of its own, for tools that drive a
// real QGX_SERVICE from outside (run by hand):
//   gateway_fake_back_end <replies file> <record file>
// Each line of the replies file is "<path><TAB><status><TAB><body>" (lines
// that are empty or start with "#" are skipped): the requests to that path
// get the replies of its lines in their order, and the last one from then
// on; a path without a line answers 404. The program prints the host
// ("127.0.0.1:<port>") on a line of its own, serves until its standard input
// ends, and then writes every request it received to the record file, in the
// order they came: "<method> <target>", the body, and an empty line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/FakeBackEnd.h"

namespace {

using qgx::test::FakeBackEnd;

// The replies of each path in the order of the file; false when a line is
// not of the form above.
bool ReadReplies(const char* file, std::map<std::string, std::vector<FakeBackEnd::Reply>>& replies) {
  std::ifstream in(file);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto first = line.find('\t');
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    const std::string status = line.substr(first + 1, second - first - 1);
    if (status.empty() || status.find_first_not_of("0123456789") != std::string::npos || status.size() > 3)
      return false;
    replies[line.substr(0, first)].push_back({std::stoi(status), line.substr(second + 1)});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <replies file> <record file>\n", argv[0]);
    return 2;
  }
  std::map<std::string, std::vector<FakeBackEnd::Reply>> replies;
  if (!ReadReplies(argv[1], replies)) {
    std::fprintf(stderr, "%s: %s is no replies file (<path> TAB <status> TAB <body> a line)\n", argv[0], argv[1]);
    return 2;
  }
  FakeBackEnd backEnd;
  for (auto& [path, list] : replies) {
    for (const auto& reply : list) backEnd.QueueReply(path, reply);
    backEnd.SetReply(path, std::move(list.back()));
  }
  std::cout << backEnd.Host() << std::endl;
  for (std::string ignored; std::getline(std::cin, ignored);) {
  }
  std::ofstream record(argv[2], std::ios::binary);
  for (const auto& request : backEnd.Requests())
    record << request.method << ' ' << request.target << '\n' << request.body << "\n\n";
  return record ? 0 : 1;
}
