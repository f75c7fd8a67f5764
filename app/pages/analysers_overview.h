// The overview page "Анализаторы" of three or more analysers, following their
// study runs and calibrations; its "Открыть" brings the analyser's live page to the front.
#pragma once

#include <QWidget>

#include "app/app_context.h"

namespace torvel::app {

// Nothing without study runs (no database).
[[nodiscard]] QWidget* makeAnalysersOverview(AppContext& context, QWidget* parent);

}  // namespace torvel::app
