// The commands of torvel-cli.
#pragma once

#include "cli_args.h"

namespace torvel::cli {

int runIndicators(ArgList args);

}  // namespace torvel::cli
