#include "db/address.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cstdlib>

#include "core/ini_file.h"
#include "db/database.h"

namespace torvel::db {

namespace {

bool isServerUrl(const QString& url) {
    return url.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// A refusal is shown and logged, so a password typed into the address never appears in it.
QString withoutPasswords(QString text) {
    static const QRegularExpression inUserInfo(QStringLiteral("(://[^/@:\\s]*):[^@/\\s]*@"));
    static const QRegularExpression inQuery(QStringLiteral("(password=)[^&\\s\"]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    text.replace(inUserInfo, QStringLiteral("\\1:…@"));
    text.replace(inQuery, QStringLiteral("\\1…"));
    return text;
}

[[noreturn]] void refuse(const QString& url, const QString& why) {
    throw DbError(withoutPasswords(QStringLiteral("Адрес базы данных \"%1\" не подходит: %2").arg(url, why)));
}

}  // namespace

DatabaseAddress DatabaseAddress::sqlite(const QString& file) {
    DatabaseAddress a;
    a.file = file;
    return a;
}

QString DatabaseAddress::text() const {
    if (!isServer()) {
        return file;
    }
    QString t = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        t += QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char('@');
    }
    t += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    t += QStringLiteral(":%1/").arg(port) + dbname;
    if (!options.isEmpty()) {
        t += QLatin1Char('?') + options.join(QLatin1Char('&'));
    }
    return t;
}

DatabaseAddress parseDatabaseAddress(const QString& url, const QString& sqliteFile) {
    const QString trimmed = url.trimmed();
    if (!isServerUrl(trimmed)) {
        return DatabaseAddress::sqlite(sqliteFile);
    }
    const QUrl u(trimmed, QUrl::StrictMode);
    if (!u.isValid()) {
        refuse(trimmed, u.errorString());
    }
    if (!u.password().isEmpty()) {
        // The settings file is readable by others; libpq finds the password on its own.
        refuse(trimmed,
               QStringLiteral("пароль в адресе не хранится, укажите его в файле ~/.pgpass (или PGPASSFILE)"));
    }
    DatabaseAddress a;
    a.kind = DatabaseAddress::Kind::Postgres;
    a.host = u.host();
    a.port = u.port(5432);
    a.user = u.userName();
    a.dbname = u.path().mid(1);
    if (a.host.isEmpty()) {
        refuse(trimmed, QStringLiteral("не указан сервер"));
    }
    if (a.dbname.isEmpty() || a.dbname.contains(QLatin1Char('/'))) {
        refuse(trimmed, QStringLiteral("не указано имя базы данных"));
    }
    if (a.port <= 0 || a.port > 65535) {
        refuse(trimmed, QStringLiteral("неверный порт"));
    }
    const QUrlQuery query(u);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Only plain libpq keywords pass, so that nothing can smuggle another option in.
        static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
        if (!keyword.match(key).hasMatch() || key == QLatin1String("password") ||
            value.contains(QLatin1Char(';')) || value.contains(QLatin1Char(' '))) {
            refuse(trimmed, QStringLiteral("недопустимый параметр %1").arg(key));
        }
        a.options << key + QLatin1Char('=') + value;
    }
    return a;
}

DatabaseAddress resolveDatabaseAddress(const std::optional<QString>& option, const ProgramFolder& folder) {
    const QString file = QString::fromStdString(folder.databaseFile().string());
    if (option) {
        return parseDatabaseAddress(*option, file);
    }
    if (const char* env = std::getenv("TORVEL_DB"); env != nullptr && *env != '\0') {
        return parseDatabaseAddress(QString::fromLocal8Bit(env), file);
    }
    if (const auto conf = IniFile::load(folder.confFile())) {
        if (const auto url = conf->value(kAddressSection, kAddressKey)) {
            return parseDatabaseAddress(QString::fromStdString(*url), file);
        }
    }
    return DatabaseAddress::sqlite(file);
}

}  // namespace torvel::db
