#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "answers.h"
#include "db/patients.h"
#include "db/studies.h"
#include "page_context.h"

namespace torvel::app::testing {

namespace {

// Asked for the server back-end without a server to use, the run is skipped as a
// whole rather than failed or quietly run on a file.
class NeedsServer : public ::testing::Environment {
  public:
    void SetUp() override {
        if (pageBackend() == Backend::Server && !torvel::testing::testServerUrl()) {
            GTEST_SKIP() << torvel::testing::kNoServer;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const kNeedsServer =
    ::testing::AddGlobalTestEnvironment(new NeedsServer);  // NOLINT: gtest owns it

}  // namespace

Backend pageBackend() {
    const char* name = std::getenv("TORVEL_PAGE_BACKEND");
    return name != nullptr && std::string_view(name) == "server" ? Backend::Server : Backend::File;
}

std::unique_ptr<db::Database> seededDatabase(const db::DatabaseAddress& address) {
    auto database = db::Database::open(address);
    struct Row {
        const char* f;
        const char* i;
        const char* o;
        const char* born;
        bool male;
        const char* nd1;
    };
    static const Row kRows[] = {
        {"Иванов", "Пётр", "Сергеевич", "1948-03-15", true, "I48.0"},
        {"Щербакова", "Анна", "Юрьевна", "1930-01-01", false, "I80.2"},
        {"Ким", "Виктория", "", "2020-02-29", false, "D68.0"},
        {"Кузнецов", "Алексей", "Иванович", "1965-07-20", true, "I21.0"},
        {"Ёлкина", "Юлия", "Эдуардовна", "1989-11-05", false, nullptr},
        {"Егоров", "Илья", "Петрович", "1977-04-02", true, "I10"},
        {"Абрамова", "Ольга", "Николаевна", "1958-09-30", false, "E11.9"},
        {"Яковлев", "Максим", "Андреевич", "2001-12-24", true, nullptr},
        {"Соколова", "Мария", "Дмитриевна", "1969-06-11", false, "I26.9"},
        {"Фёдоров", "Роман", "Викторович", "1983-01-19", true, "K74.6"},
        {"Лебедева", "Елена", "Сергеевна", "1992-08-08", false, nullptr},
        {"Морозов", "Никита", "Алексеевич", "1955-05-05", true, "I21.0"},
        {"Волкова", "Татьяна", "Ивановна", "1946-10-10", false, "I10"},
        {"Новиков", "Егор", "Михайлович", "1999-03-03", true, nullptr},
        {"Павлова", "Ирина", "Олеговна", "1961-02-14", false, "D68.0"},
        {"Семёнов", "Кирилл", "Петрович", "1974-07-07", true, "I48.0"},
        {"Григорьева", "Наталья", "Андреевна", "1988-11-11", false, nullptr},
        {"Захаров", "Матвей", "Ильич", "2010-06-01", true, nullptr},
        {"Борисова", "Анна", "Викторовна", "1952-12-12", false, "E11.9"},
        {"Романов", "Артём", "Сергеевич", "1937-04-04", true, "I80.2"},
        {"Орлова", "Ольга", "Петровна", "1971-09-09", false, "I21.0"},
        {"Зайцев", "Дмитрий", "Олегович", "1966-01-01", true, "I10"},
        {"Макарова", "Юлия", "Андреевна", "1995-05-15", false, nullptr},
        {"Андреев", "Сергей", "Николаевич", "1949-08-18", true, "I26.9"},
        {"Никитина", "Мария", "Ивановна", "1980-03-30", false, nullptr},
        {"Степанов", "Алексей", "Юрьевич", "1963-10-20", true, "K74.6"},
        {"Воробьёва", "Елена", "Олеговна", "1957-07-17", false, "I10"},
        {"Сергеев", "Михаил", "Петрович", "1944-02-02", true, nullptr},
        {"Егорова", "Анна", "Ильинична", "1986-04-24", false, "D68.0"},
        {"Титов", "Олег", "Романович", "1970-12-31", true, "I48.0"},
    };
    const db::PatientRepository patients(*database);
    const db::StudyRepository studies(*database);
    int n = 0;
    for (const auto& r : kRows) {
        db::Patient p;
        p.F = QString::fromUtf8(r.f);
        p.I = QString::fromUtf8(r.i);
        p.O = QString::fromUtf8(r.o);
        p.DATAR =
            QDateTime(QDate::fromString(QString::fromLatin1(r.born), Qt::ISODate), QTime(0, 0), Qt::UTC);
        p.SEX = r.male;
        p.NIB = QStringLiteral("%1/%2").arg(100 + n * 7).arg(n % 20 + 2000);
        if (r.nd1 != nullptr) {
            p.ND1 = QString::fromLatin1(r.nd1);
        }
        if (n % 5 == 0) {
            p.INF = QStringLiteral("Аллергия: пенициллин. Запись %1.").arg(n).toUtf8();
        }
        const qint64 nn = patients.insert(p);
        for (int s = 0; s < n % 4; ++s) {
            db::Study st;
            st.NN = nn;
            st.DATAI = QDateTime(QDate(2024, 1 + s, 1 + n % 28), QTime(9, s * 10), Qt::UTC);
            st.KP = (n + s) % 12;
            QByteArray blob;
            for (int k = 0; k < 700; ++k) {
                const int v = 500 + (k < 20 ? 0 : std::min(560, (k - 20) * 3));
                blob.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
            }
            st.LABDATA = blob;
            IndicatorFields d{};
            d[0] = 500;
            d[1] = 520 + n;
            d[2] = 2.4 + 0.1 * s;
            d[13] = 1060;
            st.D = d;
            studies.insert(st);
        }
        ++n;
    }
    return database;
}

}  // namespace torvel::app::testing
