// The window's side of the study runs: the new-study dialog, the offer to add a
// patient, and the commands a running study blocks.
#pragma once

#include "app/app_context.h"
#include "session/study_runs.h"

namespace torvel::app {

// The hooks on the window's dialogs and commands; `ask` replaces the new-study dialog when given.
[[nodiscard]] RunHooks windowRunHooks(AppContext& context,
                                      std::function<acquisition::NewStudyDecision(const Analyser&)> ask = {});

}  // namespace torvel::app
