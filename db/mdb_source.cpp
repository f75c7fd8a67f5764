// Merge source: a Microsoft Access (Jet 3/4) file read through mdbtools.
//
// mdbtools turns values into text with losses (two-digit years, doubles with 16
// digits), so fixed-size values (doubles, dates, integers, yes/no) are read from
// the raw bytes of the row; texts come from mdbtools' UTF-8 conversion and long
// binary values through its OLE reader. A zero-length text reads as nothing:
// F, I and O then become "", the other texts NULL.
#include <glib.h>
// glib must come first: mdbtools.h includes it inside extern "C".
#include <mdbtools.h>

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "db/merge_source.h"
#include "db/schema.h"

namespace torvel::db {

namespace {

// Jet date: days since 1899-12-30; a negative value counts its whole days
// backwards while the fraction still runs forwards.
QDateTime jetDate(double d) {
    const double whole = std::trunc(d);
    auto seconds = static_cast<qint64>(std::llround(std::fabs(d - whole) * 86400.0));
    qint64 days = static_cast<qint64>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += d < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    return {date, QTime(0, 0).addSecs(static_cast<int>(seconds)), Qt::UTC};
}

// Dates past 9999-12-31 are no dates.
constexpr double kLastJetDay = 2958466.0;

class Table {
  public:
    Table(MdbHandle* mdb, const char* name) : mdb_(mdb) {
        def_ = mdb_read_table_by_name(mdb, const_cast<gchar*>(name), MDB_TABLE);
        if (def_ == nullptr) {
            throw SourceStructureError(QStringLiteral("нет таблицы %1").arg(QLatin1String(name)));
        }
        // A damaged table definition leaves no column list behind.
        if (mdb_read_columns(def_) == nullptr || def_->columns == nullptr ||
            def_->columns->len != def_->num_cols) {
            mdb_free_tabledef(def_);
            throw SourceStructureError(
                QStringLiteral("столбцы таблицы %1 не читаются").arg(QLatin1String(name)));
        }
        // The rows are found through the table's page map; a damaged one leaves none.
        if (def_->usage_map == nullptr || def_->map_sz < 1) {
            mdb_free_tabledef(def_);
            throw SourceStructureError(
                QStringLiteral("карта страниц таблицы %1 не читается").arg(QLatin1String(name)));
        }
        const auto n = static_cast<std::size_t>(def_->num_cols);
        buffers_.assign(n, std::vector<char>(MDB_BIND_SIZE, 0));
        lengths_.assign(n, 0);
        for (unsigned i = 0; i < def_->num_cols; ++i) {
            mdb_bind_column(def_, static_cast<int>(i + 1), buffers_[i].data(), &lengths_[i]);
            names_ << QString::fromUtf8(column(static_cast<int>(i))->name);
        }
        mdb_rewind_table(def_);
    }
    ~Table() { mdb_free_tabledef(def_); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    [[nodiscard]] const QStringList& names() const { return names_; }
    // The next row; at the end, fewer rows than the table declares means pages
    // that could not be read (a truncated or damaged file). Rows are walked here
    // rather than by mdb_fetch_row so that each row's layout is checked before
    // mdbtools copies its values.
    bool next() {
        for (;;) {
            if (!started_ ||
                row_ >= static_cast<unsigned>(mdb_get_int16(mdb_->pg_buf, mdb_->fmt->row_count_offset))) {
                started_ = true;
                row_ = 0;
                if (mdb_read_next_dpg(def_) == 0) {
                    return atEnd();
                }
                continue;
            }
            const unsigned row = row_++;
            checkRowLayout(row);
            if (mdb_read_row(def_, row) != 0) {
                ++fetched_;
                return true;
            }
        }
    }

  private:
    bool atEnd() {
        if (fetched_ != def_->num_rows) {
            throw SourceStructureError(QStringLiteral("таблица %1: прочитано строк %2 из %3, файл повреждён")
                                           .arg(QString::fromUtf8(def_->name))
                                           .arg(fetched_)
                                           .arg(def_->num_rows));
        }
        return false;
    }

    // A value whose place in the row lies outside it (a damaged offset table of
    // the variable-length values) would be copied from beyond the page.
    void checkRowLayout(unsigned row) {
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb_, static_cast<int>(row), &start, &size) != 0 || size == 0 ||
            (start & 0x4000) != 0) {
            return;  // mdbtools skips it
        }
        start &= 0x1FFF;
        std::vector<MdbField> fields(def_->num_cols);
        if (mdb_crack_row(def_, start, size, fields.data()) < 0) {
            return;  // refused by mdbtools itself: the row is skipped
        }
        const long end = static_cast<long>(start) + static_cast<long>(size);
        for (unsigned i = 0; i < def_->num_cols; ++i) {
            const MdbField& f = fields[i];
            const MdbColumn* col = column(static_cast<int>(i));
            if (f.is_null != 0 || col->col_type == MDB_BOOL) {
                continue;
            }
            const bool memo = col->col_type == MDB_OLE || col->col_type == MDB_MEMO;
            if (f.siz < (memo ? MDB_MEMO_OVERHEAD : 0) || f.start < start || f.start + f.siz > end) {
                throw SourceStructureError(
                    QStringLiteral("таблица %1, строка %2: значение поля %3 лежит вне строки, файл повреждён")
                        .arg(QString::fromUtf8(def_->name))
                        .arg(fetched_ + 1)
                        .arg(names_[static_cast<qsizetype>(i)]));
            }
        }
    }

  public:
    [[nodiscard]] qint64 rowNumber() const { return fetched_; }
    [[nodiscard]] int index(const QString& name) const { return static_cast<int>(names_.indexOf(name)); }

    [[nodiscard]] bool isNull(int c) const {
        const MdbColumn* col = column(c);
        return col->col_type == MDB_BOOL ? false : lengths_[static_cast<std::size_t>(c)] == 0;
    }
    [[nodiscard]] QString text(int c) const {
        return isNull(c) ? QString() : QString::fromUtf8(buffers_[static_cast<std::size_t>(c)].data());
    }
    [[nodiscard]] bool boolean(int c) const {
        return column(c)->cur_value_len == 0;
    }  // the null bit is the value

    // An infinity or NaN in the file is no value: the merge is refused naming it.
    [[nodiscard]] double finite(int c, double d) const {
        if (!std::isfinite(d)) {
            SourceCell{def_->name, fetched_}.refuse(names_[c], QVariant(d));
        }
        return d;
    }

    [[nodiscard]] std::optional<double> number(int c) const {
        const MdbColumn* col = column(c);
        if (isNull(c) || col->cur_value_len <= 0) {
            return std::nullopt;
        }
        const unsigned char* raw = mdb_->pg_buf + col->cur_value_start;
        switch (col->col_type) {
            case MDB_DOUBLE:
            case MDB_DATETIME: {
                double d = 0;
                std::memcpy(&d, raw, sizeof d);  // Jet stores little-endian IEEE doubles
                return finite(c, d);
            }
            case MDB_FLOAT: {
                float f = 0;
                std::memcpy(&f, raw, sizeof f);
                return finite(c, f);
            }
            case MDB_LONGINT: {
                std::int32_t v = 0;
                std::memcpy(&v, raw, sizeof v);
                return v;
            }
            case MDB_INT: {
                std::int16_t v = 0;
                std::memcpy(&v, raw, sizeof v);
                return v;
            }
            case MDB_BYTE:
                return raw[0];
            default:
                return SourceCell{def_->name, fetched_}.number(names_[c], text(c));
        }
    }

    // A date column's value; a text column is read as the text forms of a date.
    [[nodiscard]] QDateTime dateTime(int c) const {
        const SourceCell cell{def_->name, fetched_};
        if (isNull(c)) {
            return {};
        }
        if (column(c)->col_type != MDB_DATETIME) {
            return cell.dateTime(names_[c], text(c));
        }
        const auto d = number(c);
        const QDateTime dt =
            d && std::isfinite(*d) && std::fabs(*d) < kLastJetDay ? jetDate(*d) : QDateTime();
        if (!dt.isValid() || dt.date().year() < 1800) {
            cell.refuse(names_[c], d ? QVariant(*d) : QVariant(QStringLiteral("?")));
        }
        return dt;
    }

    // Reads a long binary value; must come after every fixed-size read of the row,
    // since the reader moves through other pages.
    [[nodiscard]] std::optional<QByteArray> blob(int c) const {
        if (isNull(c)) {
            return std::nullopt;
        }
        MdbColumn* col = column(c);
        if (col->col_type != MDB_OLE) {
            return QByteArray(buffers_[static_cast<std::size_t>(c)].data());
        }
        // The value's header declares its length; a chain that ends early ran into a page that is not there.
        std::uint32_t header = 0;
        std::memcpy(&header, buffers_[static_cast<std::size_t>(c)].data(), sizeof header);
        const std::size_t declared = header & 0x3FFFFFFFU;
        size_t size = 0;
        void* data = mdb_ole_read_full(mdb_, col, &size);
        if (size != declared) {
            g_free(data);
            throw SourceStructureError(
                QStringLiteral("таблица %1, строка %2, поле %3: значение прочитано не полностью "
                               "(%4 байт из %5), файл повреждён")
                    .arg(QString::fromUtf8(def_->name))
                    .arg(fetched_)
                    .arg(names_[c])
                    .arg(size)
                    .arg(declared));
        }
        QByteArray bytes = size > 0 && data != nullptr
                               ? QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size))
                               : QByteArray("", 0);
        g_free(data);
        return bytes;
    }

    [[nodiscard]] MdbColumn* column(int c) const {
        return static_cast<MdbColumn*>(g_ptr_array_index(def_->columns, static_cast<guint>(c)));
    }

  private:
    MdbHandle* mdb_;
    MdbTableDef* def_ = nullptr;
    std::vector<std::vector<char>> buffers_;
    std::vector<int> lengths_;
    QStringList names_;
    unsigned fetched_ = 0;
    bool started_ = false;
    unsigned row_ = 0;  // the next row of the current data page
};

class MdbSource final : public MergeSource {
  public:
    explicit MdbSource(const QString& file) {
        mdb_ = mdb_open(file.toLocal8Bit().constData(), MDB_NOFLAGS);
        if (mdb_ == nullptr) {
            throw SourceStructureError(QStringLiteral("файл не читается как база Access"));
        }
        // A Jet file is whole pages; a cut one is refused before any page is read.
        const qint64 size = QFileInfo(file).size();
        const qint64 page = mdb_->fmt->pg_size;
        if (page <= 0 || size < 2 * page || size % page != 0) {
            close();
            throw SourceStructureError(
                QStringLiteral("файл обрезан (%1 байт при размере страницы %2)").arg(size).arg(page));
        }
        if (!catalogReadable() || mdb_read_catalog(mdb_, MDB_TABLE) == nullptr) {
            close();
            throw SourceStructureError(QStringLiteral("нет каталога таблиц"));
        }
        QStringList tables;
        for (guint i = 0; i < mdb_->num_catalog; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (e->object_type == MDB_TABLE && !mdb_is_system_table(e)) {
                tables << QString::fromUtf8(e->object_name);
            }
        }
        if (!tables.contains(QStringLiteral("patients")) || !tables.contains(QStringLiteral("labdata"))) {
            close();
            throw SourceStructureError(QStringLiteral("нет таблиц patients и labdata"));
        }
        try {
            checkColumns("patients", requiredPatientColumns());
            checkColumns("labdata", requiredStudyColumns());
        } catch (...) {
            close();
            throw;
        }
    }
    ~MdbSource() override { close(); }

    // mdbtools reads its catalog table (page 2) without checking it: a damaged
    // column list or page map there is refused before the catalog is read.
    [[nodiscard]] bool catalogReadable() const {
        MdbCatalogEntry entry{};
        entry.mdb = mdb_;
        entry.object_type = MDB_TABLE;
        entry.table_pg = 2;
        std::strcpy(entry.object_name, "MSysObjects");
        MdbTableDef* table = mdb_read_table(&entry);
        if (table == nullptr) {
            return false;
        }
        const bool ok = mdb_read_columns(table) != nullptr && table->columns != nullptr &&
                        table->columns->len == table->num_cols && table->usage_map != nullptr &&
                        table->map_sz >= 1;
        mdb_free_tabledef(table);
        return ok;
    }

    int patientCount() override {
        Table t(mdb_, "patients");
        int n = 0;
        while (t.next()) {
            ++n;
        }
        return n;
    }

    void forEachPatient(const std::function<void(const SourcePatient&)>& visit) override {
        const auto studies = readStudies();
        Table t(mdb_, "patients");
        const int nn = t.index(QStringLiteral("NN"));
        const int f = t.index(QStringLiteral("F")), i = t.index(QStringLiteral("I")),
                  o = t.index(QStringLiteral("O"));
        const int datar = t.index(QStringLiteral("DATAR")), sex = t.index(QStringLiteral("SEX"));
        const int nib = t.index(QStringLiteral("NIB")), nd1 = t.index(QStringLiteral("ND1"));
        const int nd2 = t.index(QStringLiteral("ND2")), inf = t.index(QStringLiteral("INF"));
        while (t.next()) {
            SourcePatient sp;
            Patient& p = sp.patient;
            const auto number = t.number(nn);
            p.NN = number ? static_cast<qint64>(*number) : 0;
            p.F = t.text(f).isNull() ? QStringLiteral("") : t.text(f);
            p.I = t.text(i).isNull() ? QStringLiteral("") : t.text(i);
            p.O = t.text(o).isNull() ? QStringLiteral("") : t.text(o);
            p.DATAR = t.dateTime(datar);
            p.SEX = t.boolean(sex);
            p.NIB = t.text(nib);
            p.ND1 = t.text(nd1);
            p.ND2 = t.text(nd2);
            p.INF = t.blob(inf);
            if (const auto it = studies.find(p.NN); number && it != studies.end()) {
                sp.studies = it->second;
            }
            visit(sp);
        }
    }

  private:
    void checkColumns(const char* table, const QStringList& required) {
        Table t(mdb_, table);
        for (const auto& c : required) {
            if (!t.names().contains(c)) {
                throw SourceStructureError(
                    QStringLiteral("в таблице %1 нет столбца %2").arg(QLatin1String(table), c));
            }
        }
        if (!t.names().contains(QStringLiteral("NN"))) {
            throw SourceStructureError(
                QStringLiteral("в таблице %1 нет столбца NN").arg(QLatin1String(table)));
        }
    }

    // Studies by patient number, each patient's in stored order.
    std::map<qint64, QVector<Study>> readStudies() {
        std::map<qint64, QVector<Study>> byPatient;
        Table t(mdb_, "labdata");
        const int nn = t.index(QStringLiteral("NN")), datai = t.index(QStringLiteral("DATAI"));
        const int labdata = t.index(QStringLiteral("LABDATA")), kp = t.index(QStringLiteral("KP"));
        std::array<int, 20> d{};
        for (int k = 0; k < 20; ++k) {
            d[static_cast<std::size_t>(k)] =
                t.index(QStringLiteral("D%1").arg(k + 1, 2, 10, QLatin1Char('0')));
        }
        while (t.next()) {
            Study s;
            const auto number = t.number(nn);
            if (!number) {
                continue;  // a study of no patient cannot be merged
            }
            s.NN = static_cast<qint64>(*number);
            s.DATAI = t.dateTime(datai);
            if (const auto v = t.number(kp)) {
                s.KP = SourceCell{"labdata", t.rowNumber()}.period(QVariant(*v));
            }
            for (std::size_t k = 0; k < d.size(); ++k) {
                s.D[k] = t.number(d[k]);
            }
            s.LABDATA = t.blob(labdata);
            byPatient[s.NN] << s;
        }
        return byPatient;
    }

    void close() {
        if (mdb_ != nullptr) {
            mdb_close(mdb_);
            mdb_ = nullptr;
        }
    }

    MdbHandle* mdb_ = nullptr;
};

}  // namespace

std::unique_ptr<MergeSource> openMdbSource(const QString& file) {
    return std::make_unique<MdbSource>(file);
}

}  // namespace torvel::db
