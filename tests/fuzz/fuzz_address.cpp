// Database addresses as a user or a settings file gives them. The input is a
// template and a password (split at the first newline); the password is put
// into every place an address can carry one, and no refusal and no accepted
// address may show any of it. Without a newline the input is an address alone.
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "db/address.h"
#include "db/database.h"

namespace {

// Cut into the password every three bytes: a shown piece of it of more than
// three characters carries the mark.
constexpr std::string_view kMark = "q9";

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

bool hasControl(const QString& s) {
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) {
            return true;
        }
    }
    return false;
}

// Escapes of two hex digits decoded, as the shown address decodes them.
QString decoded(const QString& text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const bool escape = in[i] == '%' && i + 2 < in.size() &&
                            std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(in[i + 2]));
        out += escape ? QByteArray::fromHex(in.mid(i + 1, 2)) : in.mid(i, 1);
        i += escape ? 2 : 0;
    }
    return QString::fromUtf8(out);
}

// Whatever the parser makes of `url`: the text shown, and for an accepted address its text.
QString shown(const QString& url) {
    try {
        const auto a = torvel::db::parseDatabaseAddress(url, QStringLiteral("f.db"));
        if (!a.isServer()) {
            return {};
        }
        const QString text = a.text();
        // An accepted address holds no control character and reads back as itself.
        check(!hasControl(text));
        const auto again = torvel::db::parseDatabaseAddress(text, {});
        check(again.isServer() && again.host == a.host && again.port == a.port && again.user == a.user &&
              again.dbname == a.dbname && again.options == a.options);
        for (const QString& o : a.options) {
            check(!o.startsWith(QLatin1String("password="), Qt::CaseInsensitive));
        }
        return text;
    } catch (const torvel::db::DbError& e) {
        const QString what = QString::fromUtf8(e.what());
        check(!hasControl(what));
        return what;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string_view::npos) {
        (void)shown(QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())));
        return 0;
    }
    const QString tail = QString::fromUtf8(input.data(), static_cast<qsizetype>(newline));
    const std::string_view raw = input.substr(newline + 1);
    // A mark that the template brings itself (even escaped) would be no sign of a leak.
    if (decoded(tail).contains(QLatin1String(kMark.data()), Qt::CaseInsensitive) || raw.empty()) {
        return 0;
    }
    std::string marked;
    for (std::size_t i = 0; i < raw.size(); i += 3) {
        marked.append(raw.substr(i, 3)).append(kMark);
    }
    const QString password = QString::fromUtf8(marked.data(), static_cast<qsizetype>(marked.size()));
    // In the user part the password is written as it is, "/", "@" and spaces included
    // (a "?" or "#" would end that part and make the rest an option); as an option
    // value it is escaped, as a value must be.
    const QString escaped = QString::fromUtf8(QUrl::toPercentEncoding(password));
    std::vector<QString> urls = {
        QStringLiteral("postgresql://u@") + tail + QStringLiteral("?password=") + escaped,
        QStringLiteral("postgresql://u@h/d?") + tail + QStringLiteral("&PassWord=") + escaped,
        QStringLiteral("postgresql://u@h/d?pass%77ord=") + escaped + QStringLiteral("&") + tail,
        QStringLiteral("postgresql://u@h/d?application_name=x%09password=") + escaped,
        QStringLiteral("postgresql://u@h/d?application_name=") + tail + QStringLiteral("%09password=") +
            escaped,
    };
    const auto plain = [](const QString& text, const char* stops) {
        return std::none_of(stops, stops + std::strlen(stops),
                            [&text](char c) { return text.contains(QLatin1Char(c)); });
    };
    if (plain(password, "?#")) {
        urls.push_back(QStringLiteral("postgresql://u:") + password + QStringLiteral("@") + tail);
        if (plain(tail, "/?#@")) {  // the tail is the user
            urls.push_back(QStringLiteral("postgres://") + tail + QStringLiteral(":") + password +
                           QStringLiteral("@h/d"));
        }
    }
    for (const QString& url : urls) {
        check(!shown(url).contains(QLatin1String(kMark.data()), Qt::CaseInsensitive));
    }
    return 0;
}
