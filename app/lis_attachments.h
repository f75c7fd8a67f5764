// The attachment of a study's LIS message, made as the window makes its pictures: the curve as
// "Графики" draws it for that one study (PNG), or that study's printed report (PDF).
#pragma once

#include "app/session_names.h"
#include "session/lis_sender.h"

namespace torvel::db {
class Database;
}

namespace torvel::app {

// The maker the sender asks for each message (on the window's thread: it draws): the curve at the
// report picture's size, or the report as "Сохранить в PDF" writes it. Nothing when the study is gone
// or its file could not be made. The database and the settings must outlive the sender.
[[nodiscard]] LisSender::AttachmentMaker lisAttachmentMaker(const db::Database& database,
                                                            const SettingsFiles& settings);

}  // namespace torvel::app
