// The subcommands of torvel-cli lis.
#pragma once

#include "cli_args.h"

namespace torvel::cli {

// lis send: a study stays queued (not acknowledged by the LIS).
inline constexpr int kExitLisQueued = 3;

// lis listen: our own small laboratory system on TCP.
int runLisListen(ArgList args);

}  // namespace torvel::cli
