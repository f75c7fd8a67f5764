#include "db/database.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

#include "core/protected_files.h"
#include "db/db_log.h"
#include "db/schema.h"
#include "db/seed.h"

Q_LOGGING_CATEGORY(lcDb, "torvel.db", QtWarningMsg)

namespace torvel::db {

namespace {

// A failed statement, logged before it is thrown.
DbError statementError(const QString& message) {
    qCWarning(lcDb).noquote() << message;
    return DbError(message);
}

QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("torvel-%1").arg(counter.fetchAndAddRelaxed(1));
}

constexpr auto kDateFormat = "yyyy-MM-dd HH:mm:ss";

// SQLite's primary result codes that the messages tell apart.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoErr = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADb = 26;

}  // namespace

Database::Database(DatabaseAddress address, QString connectionName)
    : address_(std::move(address)),
      dialect_(Dialect::of(address_)),
      connectionName_(std::move(connectionName)) {}

Database::~Database() {
    // Prepared statements go before their connection does.
    cache_.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<Database> Database::open(const DatabaseAddress& address, Mode mode) {
    std::unique_ptr<Database> db(new Database(address, nextConnectionName()));
    db->mode_ = mode;
    try {
        if (address.isServer()) {
            openPostgres(*db, mode);
        } else {
            openSqlite(*db, mode);
        }
    } catch (const DbError& e) {
        qCWarning(lcDb).noquote() << "could not open" << address.text() << ":" << e.what();
        throw;
    }
    qCInfo(lcDb).noquote() << "opened" << address.text();
    return db;
}

void Database::openSqlite(Database& db, Mode mode) {
    const QString& file = db.address_.file;
    // No user-named output may replace the open database or its log.
    protectFile(QFile::encodeName(file).toStdString(), true);
    const QFileInfo info(file);
    const bool exists = info.exists();
    if (!exists && mode != Mode::CreateIfMissing) {
        throw DbError(QStringLiteral("Файл базы данных не найден: %1").arg(file));
    }
    if (exists && !info.isFile()) {
        throw DbError(
            QStringLiteral("%1 не является файлом базы данных (это папка или устройство)").arg(file));
    }
    if (exists && !info.isReadable()) {
        throw DbError(
            QStringLiteral("Нет прав на чтение файла базы данных %1. Проверьте права на файл.").arg(file));
    }
    if (mode != Mode::ReadOnly) {
        // The write-ahead log lives beside the file: the folder must take new files.
        const QFileInfo folder(info.absolutePath());
        if (!folder.isWritable()) {
            throw DbError(QStringLiteral("Папка базы данных %1 доступна только для чтения: "
                                         "запись исследований невозможна. Проверьте права на папку.")
                              .arg(folder.absoluteFilePath()));
        }
        if (exists && !info.isWritable()) {
            throw DbError(
                QStringLiteral("Файл базы данных %1 доступен только для чтения. Проверьте права на файл.")
                    .arg(file));
        }
    }
    if (QSqlDatabase::drivers().indexOf(QStringLiteral("QSQLITE")) < 0) {
        throw DbError("Не найден драйвер SQLite для Qt (пакет libqt6sql6-sqlite)");
    }
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db.connectionName_);
        c.setDatabaseName(file);
        if (mode == Mode::ReadOnly) {
            c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
        if (!c.open()) {
            throw DbError(QStringLiteral("Не удалось открыть базу данных %1: %2")
                              .arg(file, describeSqlError(c.lastError())));
        }
    }
    // A foreign or damaged file fails here, before anything is written to it.
    int version = 0;
    {
        QSqlQuery q(db.connection());
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
            const QSqlError e = q.lastError();
            const int code = e.nativeErrorCode().toInt() & 0xff;
            if (code == kSqliteNotADb || code == kSqliteCorrupt) {
                throw DbError(QStringLiteral("Файл %1 не является базой данных").arg(file));
            }
            throw DbError(
                QStringLiteral("Не удалось открыть базу данных %1: %2").arg(file, describeSqlError(e)));
        }
        version = q.value(0).toInt();
    }
    db.setBusyTimeout(db.busyTimeoutMs_);
    const bool fresh = !exists || isEmptyDatabase(db);
    if (!fresh && version > kSchemaVersion) {
        throw newerSchemaError(file, version);
    }
    if (!fresh) {
        if (const auto missing = missingStructure(db); !missing.isEmpty()) {
            throw DbError(
                QStringLiteral("Файл %1 не является базой данных программы: нет %2").arg(file, missing));
        }
    }
    if (mode != Mode::ReadOnly) {
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        db.setDurableCommits(db.durable_);
    }
    Transaction t(db);
    db.prepareSchema(fresh, version, mode);
    t.commit();
}

void Database::prepareSchema(bool fresh, int version, Mode mode) const {
    if (fresh) {
        createSchema(*this);
        seedDatabase(*this);
        writeSchemaVersion(*this, kSchemaVersion);
    } else if (mode != Mode::ReadOnly) {
        if (version < kSchemaVersion) {
            upgradeSchema(*this, version);
            writeSchemaVersion(*this, kSchemaVersion);
        }
        updateListIndexes(*this);
    }
}

DbError newerSchemaError(const QString& where, int version) {
    return DbError(QStringLiteral("База данных %1 создана более новой версией программы (версия базы %2, "
                                  "программа понимает версии до %3). База не изменена.")
                       .arg(where)
                       .arg(version)
                       .arg(kSchemaVersion));
}

void Database::setBusyTimeout(int milliseconds) const {
    busyTimeoutMs_ = milliseconds;
    exec(dialect_->busyTimeout(milliseconds));
}

void Database::setDurableCommits(bool durable) const {
    durable_ = durable;
    exec(dialect_->durableCommits(durable));
}

qint64 Database::storedBytes() const {
    return dialect_->storedBytes(*this);
}

QString Database::integrityCheck() const {
    return dialect_->integrityCheck(*this);
}

QString Database::serverProcess() const {
    return dialect_->serverProcess(*this);
}

QSqlDatabase Database::connection() const {
    return QSqlDatabase::database(connectionName_, false);
}

QSqlQuery Database::prepare(const QString& sql) const {
    if (!connection().isOpen()) {
        throw statementError(
            QStringLiteral("Ошибка запроса к базе данных: %1").arg(dialect_->notConnected()));
    }
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        throw statementError(
            QStringLiteral("Ошибка запроса к базе данных: %1\n%2").arg(describeSqlError(q.lastError()), sql));
    }
    return q;
}

QSqlQuery& Database::cached(const QString& sql) const {
    if (const auto it = cache_.find(sql); it != cache_.end()) {
        return it->second;
    }
    return cache_.emplace(sql, prepare(sql)).first->second;
}

void Database::run(QSqlQuery& query, const char* what) {
    if (!query.exec()) {
        throw statementError(
            QStringLiteral("%1: %2").arg(QString::fromUtf8(what), describeSqlError(query.lastError())));
    }
}

void Database::exec(const QString& sql) const {
    QSqlQuery q(connection());
    if (!q.exec(sql)) {
        throw statementError(
            QStringLiteral("Ошибка базы данных: %1\n%2").arg(describeSqlError(q.lastError()), sql));
    }
}

QVariant Database::scalar(const QString& sql) const {
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        throw statementError(
            QStringLiteral("Ошибка базы данных: %1\n%2").arg(describeSqlError(q.lastError()), sql));
    }
    return q.next() ? q.value(0) : QVariant();
}

Database::Transaction::Transaction(const Database& db) : db_(db) {
    if (!db_.connection().transaction()) {
        throw statementError(QStringLiteral("Не удалось начать транзакцию: %1")
                                 .arg(describeSqlError(db_.connection().lastError())));
    }
}

Database::Transaction::~Transaction() {
    if (!done_) {
        db_.connection().rollback();
    }
}

void Database::Transaction::commit() {
    if (!db_.connection().commit()) {
        throw statementError(QStringLiteral("Не удалось записать изменения: %1")
                                 .arg(describeSqlError(db_.connection().lastError())));
    }
    done_ = true;
}

namespace {

// A server's SQLSTATE: the classes and codes the messages tell apart.
QString describeServerError(const QString& state, const QString& driver) {
    static const std::pair<const char*, const char*> kStates[] = {
        {"08", "нет связи с сервером базы данных"},
        {"57P", "сервер базы данных остановлен или перезапускается"},
        {"53100", "на диске сервера базы данных нет свободного места"},
        {"53", "серверу базы данных не хватает ресурсов"},
        {"28", "сервер базы данных не принял имя пользователя или пароль (~/.pgpass)"},
        {"42501", "у пользователя нет прав на это действие в базе данных"},
        {"25006", "база данных открыта только для чтения"},
        {"55P03", "запись заблокирована другой программой"},
        {"40P01", "взаимная блокировка с другой программой, действие отменено"},
        {"3D000", "на сервере нет такой базы данных"},
    };
    for (const auto& [prefix, what] : kStates) {
        if (state.startsWith(QLatin1String(prefix))) {
            return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(what), driver.trimmed());
        }
    }
    return driver.trimmed();
}

}  // namespace

QString describeSqlError(const QSqlError& error) {
    const QString driver = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // SQLite's codes are numbers below 10000; a server's SQLSTATE has five characters.
    if (error.nativeErrorCode().size() == 5) {
        return describeServerError(error.nativeErrorCode(), driver);
    }
    if (error.driverText().contains(QLatin1String("Unable to connect")) &&
        error.nativeErrorCode().isEmpty()) {
        // A refused login carries no code, only libpq's words.
        const bool login = driver.contains(QLatin1String("password")) ||
                           driver.contains(QLatin1String("authentication failed"));
        const bool noDatabase =
            driver.contains(QLatin1String("database \"")) && driver.contains(QLatin1String("does not exist"));
        return describeServerError(QLatin1String(login ? "28000" : noDatabase ? "3D000" : "08000"), driver);
    }
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric) {
        return driver;
    }
    QString what;
    switch (code) {
        case kSqliteBusy:
        case kSqliteLocked:
            what = QStringLiteral("база данных занята другой программой (запись заблокирована)");
            break;
        case kSqliteReadOnly:
            what = QStringLiteral(
                "база данных доступна только для чтения (нет прав на запись в файл или папку)");
            break;
        case kSqliteFull:
            what = QStringLiteral("на диске нет свободного места");
            break;
        case kSqliteIoErr:
            what = QStringLiteral("ошибка чтения или записи диска");
            break;
        case kSqliteCantOpen:
            what = QStringLiteral("файл базы данных не открывается (нет файла или прав на папку)");
            break;
        case kSqliteCorrupt:
        case kSqliteNotADb:
            what = QStringLiteral("файл базы данных повреждён или не является базой данных");
            break;
        default:
            return driver;
    }
    return QStringLiteral("%1 (%2)").arg(what, driver);
}

QVariant toDb(const QDateTime& dt) {
    return dt.isValid() ? QVariant(dt.toString(QString::fromLatin1(kDateFormat)))
                        : QVariant(QMetaType(QMetaType::QString));
}

QDateTime dateTimeFromDb(const QVariant& v) {
    if (v.isNull()) {
        return {};
    }
    return dateTimeFromText(v.toString()).value_or(QDateTime());
}

std::optional<QDateTime> dateTimeFromText(const QString& text) {
    // Ours first; then what other programs commonly write into a SQLite file.
    static const char* const kFormats[] = {kDateFormat,  "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                                           "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm",
                                           "dd.MM.yyyy"};
    QString t = text.trimmed();
    // Fractions of a second are dropped: studies are stored to the second.
    static const QRegularExpression fraction(QStringLiteral("(\\d\\d:\\d\\d:\\d\\d)[.,]\\d+$"));
    t.replace(fraction, QStringLiteral("\\1"));
    for (const char* format : kFormats) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid()) {
            // Stored to the second; naive local time: no zone, no daylight-saving gaps.
            dt = QDateTime(dt.date(), QTime(dt.time().hour(), dt.time().minute(), dt.time().second()),
                           Qt::UTC);
            return dt;
        }
    }
    return std::nullopt;
}

QVariant toDb(const QString& s) {
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

QVariant toDb(const std::optional<QByteArray>& b) {
    if (!b) {
        return QVariant(QMetaType(QMetaType::QByteArray));
    }
    // An empty blob stays an empty blob, not NULL.
    return QVariant(b->isNull() ? QByteArray("", 0) : *b);
}

QVariant toDb(const std::optional<double>& d) {
    return d ? QVariant(*d) : QVariant(QMetaType(QMetaType::Double));
}

std::optional<QByteArray> blobFromDb(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return v.toByteArray();
}

std::optional<double> doubleFromDb(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return v.toDouble();
}

QString textFromDb(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

QDateTime nowLocal() {
    const QDateTime local = QDateTime::currentDateTime();
    QDateTime naive(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()),
                    Qt::UTC);
    return naive;
}

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    });
}

}  // namespace torvel::db
