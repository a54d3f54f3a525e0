// CommandTable: the 40 command names of the command path /qgx in dispatch
// order, each with its handler. A handler sets status "OK" in the reply on
// success and raises an error whose message becomes the reply's message.
// Every name has its handler.
#pragma once

#include <span>

#include "foundation/requests/NameValueList.h"
#include "gateway/base/CommandContext.h"

namespace qgx::gateway {

using CommandHandler = void (*)(const CommandContext& ctx, NameValueList& params, NameValueList& reply);

struct CommandEntry {
  const char* name;
  CommandHandler handler;
};

std::span<const CommandEntry> CommandTable();

// The entry that params' "cmd" names (letter case and surrounding blanks
// aside), or null when none does.
const CommandEntry* FindCommand(const NameValueList& params);

// Runs the entry's handler on ctx. A raised error sets status ERROR and
// puts its message (as raised) last in reply.
void RunCommand(const CommandEntry& entry, const CommandContext& ctx, NameValueList& params, NameValueList& reply);

}  // namespace qgx::gateway
