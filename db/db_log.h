// The database's logging category: opening, reconnecting and failed statements.
// Off unless the log rules switch torvel.db on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDb)
