// What closing the program asks and what it ends before the settings are written.
#pragma once

#include <QString>

#include "app/app_context.h"

namespace torvel::app {

// The question of the exit dialog: the plain one, or one that names the running studies and says
// what becomes of them.
[[nodiscard]] QString exitQuestion(const AppContext& context);

// After "&ДА": running studies end where they are (their stored points keep their indicators) and
// device tests are switched off, so no analyser is left showing a test or study text.
void endRunningWork(AppContext& context);

}  // namespace torvel::app
