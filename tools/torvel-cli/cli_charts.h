// Charts drawn without the window (off screen): the stored-study chart as "Графики" draws it.
#pragma once

#include "charts/chart_view.h"
#include "core/conf_settings.h"
#include "core/program_folder.h"
#include "reports/stored_set.h"

namespace torvel::cli {

// The studies of `set` in the 50 line and point series of `chart`, in the settings' pens, the
// value axis grown to hold them and the cursor at `cursor` minutes.
void drawStoredChart(charts::ChartView& chart, const reports::StoredSet& set, const ConfSettings& conf,
                     char sep, double cursor);

}  // namespace torvel::cli
