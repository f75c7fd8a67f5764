// The open database: one SQLite file reached through Qt Sql.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace torvel::db {

// A database failure, with a message for the user (in Russian).
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class Database {
  public:
    enum class Mode { CreateIfMissing, OpenExisting, ReadOnly };

    // Opens (and with CreateIfMissing creates and seeds) the database file.
    // Throws DbError when the file cannot be opened or is not one of ours.
    static std::unique_ptr<Database> open(const QString& file, Mode mode = Mode::CreateIfMissing);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    [[nodiscard]] const QString& fileName() const { return file_; }
    // How long a write waits for another program's lock before it fails.
    void setBusyTimeout(int milliseconds) const;
    [[nodiscard]] QSqlDatabase connection() const;

    // A prepared statement; throws DbError when it does not compile.
    [[nodiscard]] QSqlQuery prepare(const QString& sql) const;
    // Runs a prepared statement; throws DbError with `what` when it fails.
    static void run(QSqlQuery& query, const char* what);
    // Runs one statement without parameters.
    void exec(const QString& sql) const;
    // First column of the first row of a query without parameters.
    [[nodiscard]] QVariant scalar(const QString& sql) const;

    // One transaction; rolled back unless committed.
    class Transaction {
      public:
        explicit Transaction(const Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

      private:
        const Database& db_;
        bool done_ = false;
    };

  private:
    Database(QString file, QString connectionName);
    QString file_;
    QString connectionName_;
};

// The schema version this program writes (PRAGMA user_version).
inline constexpr int kSchemaVersion = 2;

// What went wrong, in the user's words: a busy, read-only or full database is
// named as such rather than shown as the driver's text alone.
[[nodiscard]] QString describeSqlError(const QSqlError& error);

// Dates and times are stored as "yyyy-MM-dd HH:mm:ss" text, local time without a zone.
[[nodiscard]] QVariant toDb(const QDateTime& dt);
[[nodiscard]] QDateTime dateTimeFromDb(const QVariant& v);
// A date as our files or other programs write it ("yyyy-MM-dd HH:mm:ss", with a T,
// with fractional seconds, "dd.MM.yyyy[ HH:mm:ss]"); nothing when it is none of them.
[[nodiscard]] std::optional<QDateTime> dateTimeFromText(const QString& text);
// A null QString / QByteArray / nothing is stored as NULL.
[[nodiscard]] QVariant toDb(const QString& s);
[[nodiscard]] QVariant toDb(const std::optional<QByteArray>& b);
[[nodiscard]] QVariant toDb(const std::optional<double>& d);
[[nodiscard]] std::optional<QByteArray> blobFromDb(const QVariant& v);
[[nodiscard]] std::optional<double> doubleFromDb(const QVariant& v);
[[nodiscard]] QString textFromDb(const QVariant& v);

// The current local time as stored (whole seconds).
[[nodiscard]] QDateTime nowLocal();

}  // namespace torvel::db
