#include "db/address.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cctype>
#include <cstdlib>

#include "core/ini_file.h"
#include "db/database.h"

namespace torvel::db {

namespace {

bool isServerUrl(const QString& url) {
    return url.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

[[noreturn]] void refuse(const QString& url, const QString& why) {
    throw DbError(QStringLiteral("Адрес базы данных \"%1\" не подходит: %2").arg(shownAddress(url), why));
}

// A libpq option value as Qt passes it on: unquoted, so nothing that would end it
// (a space, a tab, a quote, a backslash, "=" or ";") may be part of it.
bool plainOptionValue(const QString& value) {
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}\\p{N}._:/,+@~-]+$"));
    return plain.match(value).hasMatch();
}

// Percent escapes of exactly two hex digits decoded, anything else kept as it is
// (a lone "%" must not swallow the characters after it).
QString percentDecoded(const QString& text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out += static_cast<char>(QByteArray::fromHex(in.mid(i + 1, 2)).at(0));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

// "user:password@" before the options, even where the password makes the address
// invalid ("/" or "@" in it).
bool hasPasswordPart(const QString& url) {
    const qsizetype from = url.indexOf(QLatin1String("://")) + 3;
    static const QRegularExpression optionsStart(QStringLiteral("[?#]"));
    const qsizetype options = url.indexOf(optionsStart, from);
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), options < 0 ? -1 : options - 1);
    const qsizetype colon = url.indexOf(QLatin1Char(':'), from);
    return at > from && colon >= from && colon < at;
}

}  // namespace

QString shownAddress(const QString& url) {
    QString text = url.trimmed();
    // Everything between the first ":" after the scheme and the last "@" may be a
    // password, whatever it contains ("/", "@", "?", spaces, escapes): none of it is shown.
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at > from) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), from);
        if (colon >= 0 && colon < at) {
            text.replace(colon + 1, at - colon - 1, QStringLiteral("…"));
        }
    }
    // Each option is decoded on its own (an escaped "&" stays inside its value); from a
    // password option on, in any case and spelling of escapes, nothing of it is shown.
    const qsizetype q = text.indexOf(QLatin1Char('?'));
    QStringList parts = text.mid(q < 0 ? text.size() : q + 1).split(QLatin1Char('&'));
    for (QString& part : parts) {
        part = percentDecoded(part);
        if (const qsizetype p = part.indexOf(QLatin1String("password"), 0, Qt::CaseInsensitive); p >= 0) {
            part = part.left(p) + QStringLiteral("password=…");
        }
    }
    QString shown = percentDecoded(text.left(q < 0 ? text.size() : q));
    if (const qsizetype p = shown.indexOf(QLatin1String("password"), 0, Qt::CaseInsensitive); p >= 0) {
        shown = shown.left(p) + QStringLiteral("password=…");  // after a "#", or in a mistyped address
    }
    if (q >= 0) {
        shown += QLatin1Char('?') + parts.join(QLatin1Char('&'));
    }
    for (QChar& c : shown) {
        if (hasControlCharacter(QString(c))) {
            c = QLatin1Char('?');
        }
    }
    return shown;
}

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
    t += QStringLiteral(":%1/").arg(port) + QString::fromUtf8(QUrl::toPercentEncoding(dbname));
    if (!options.isEmpty()) {
        QStringList written;
        for (const QString& o : options) {
            const qsizetype eq = o.indexOf(QLatin1Char('='));
            written << o.left(eq + 1) + QString::fromUtf8(QUrl::toPercentEncoding(o.mid(eq + 1), "/:,+@"));
        }
        t += QLatin1Char('?') + written.join(QLatin1Char('&'));
    }
    return t;
}

DatabaseAddress parseDatabaseAddress(const QString& url, const QString& sqliteFile) {
    const QString trimmed = url.trimmed();
    if (!isServerUrl(trimmed)) {
        return DatabaseAddress::sqlite(sqliteFile);
    }
    // One rule for every part: percent escapes decoded, and then no control character anywhere.
    if (hasControlCharacter(trimmed) || trimmed.contains(QLatin1Char(' '))) {
        refuse(trimmed, QStringLiteral("в адресе пробел или управляющий символ"));
    }
    const QUrl u(trimmed, QUrl::StrictMode);
    if (u.userInfo(QUrl::FullyEncoded).contains(QLatin1Char(':')) || hasPasswordPart(trimmed)) {
        // The settings file is readable by others; libpq finds the password on its own.
        refuse(trimmed,
               QStringLiteral("пароль в адресе не хранится, укажите его в файле ~/.pgpass (или PGPASSFILE)"));
    }
    if (!u.isValid()) {
        refuse(trimmed, QStringLiteral("адрес записан с ошибкой"));
    }
    DatabaseAddress a;
    a.kind = DatabaseAddress::Kind::Postgres;
    a.host = u.host();
    a.port = u.port(5432);
    a.user = u.userName(QUrl::FullyDecoded);
    a.dbname = u.path(QUrl::FullyDecoded).mid(1);
    if (hasControlCharacter(a.user) || hasControlCharacter(a.host) || hasControlCharacter(a.dbname)) {
        refuse(trimmed, QStringLiteral("в адресе управляющий символ"));
    }
    if (a.host.isEmpty()) {
        refuse(trimmed, QStringLiteral("не указан сервер"));
    }
    if (a.dbname.isEmpty() || a.dbname.contains(QLatin1Char('/'))) {
        refuse(trimmed, QStringLiteral("не указано имя базы данных"));
    }
    if (a.port <= 0 || a.port > 65535) {
        refuse(trimmed, QStringLiteral("неверный порт"));
    }
    if (!u.fragment().isEmpty()) {
        refuse(trimmed, QStringLiteral("лишняя часть после \"#\""));
    }
    const QUrlQuery query(u);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Only plain libpq keywords with plain values pass, so that nothing can smuggle another option in.
        static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
        if (!keyword.match(key).hasMatch()) {
            refuse(trimmed, QStringLiteral("недопустимый параметр"));
        }
        if (key == QLatin1String("password") || !plainOptionValue(value)) {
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
