// StatusPage: the texts of the gateway's status page ("/"). The page itself
// is built by the core module (BuildStatusPage), which holds the data.
#pragma once

#include <string>

namespace qgx::gateway {

// "1" gives "是", anything else "否".
std::string YesNoText(const std::string& value);
// "A" -> "A 一般託運單", "B" -> "B 代收託運單", "C" -> "C 兩岸-陸到台",
// "E" -> "E 國宅(進口)", "G" -> "G 報值", anything else "".
std::string WaybillTypeCaption(const std::string& type);

}  // namespace qgx::gateway
