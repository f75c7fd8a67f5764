#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "session/access.h"

namespace torvel::session {
namespace {

namespace t = access_texts;

struct RecordingUi final : AccessUi {
    void showError(const QString& caption, const QString& text) override { shown << caption + "|" + text; }
    void showInformation(const QString& caption, const QString& text) override {
        shown << caption + "|" + text;
    }
    void showMessage(const QString& text) override { shown << text; }
    void modeChanged(bool administrator) override { modes << administrator; }
    QStringList shown;
    QList<bool> modes;
};

struct Rig {
    Rig() : store(dir.filePath(QStringLiteral("passwords"))), access(store, ui) { EXPECT_TRUE(store.load()); }
    QTemporaryDir dir;
    PasswordStore store;
    RecordingUi ui;
    Access access;
};

QString line(const char* caption, const char* text) {
    return QString::fromUtf8(caption) + "|" + QString::fromUtf8(text);
}

TEST(Access, LoginOnANewInstallationAndItsFailures) {
    Rig r;
    int copies = 0;
    EXPECT_TRUE(r.access.login(QString(), QDate(2026, 12, 12), [&] { ++copies; }));
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(r.access.login(std::nullopt, QDate(2026, 12, 12), [&] { ++copies; }));
    EXPECT_FALSE(r.access.login(QStringLiteral("x"), QDate(2026, 12, 12), [&] { ++copies; }));
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(r.ui.shown, (QStringList{line(t::kPasswordCaption, t::kNoPassword),
                                       line(t::kPasswordCaption, t::kWrongPassword)}));
}

TEST(Access, ChangeChecksInOrderAndTheThirtyDayReminder) {
    Rig r;
    const QDate day(2026, 11, 1);
    ASSERT_TRUE(r.store.set(PasswordStore::Which::Admin, QStringLiteral("boss"), day));
    r.access.enterUser();  // the administrator password is the one changed now
    EXPECT_FALSE(r.access.changePassword("", "", "", day));
    EXPECT_FALSE(r.access.changePassword("old", "", "", day));
    EXPECT_FALSE(r.access.changePassword("old", "a", "b", day));
    EXPECT_FALSE(r.access.changePassword("old", "a", "a", day));  // no password stored: "old" is wrong
    EXPECT_EQ(r.ui.shown, (QStringList{line(t::kInfo, t::kNoOld), line(t::kInfo, t::kNoNew),
                                       line(t::kCritical, t::kMismatch), line(t::kCritical, t::kOldWrong)}));
    r.access.enterUser();  // back to the program password
    r.ui.shown.clear();
    // Nothing stored yet: the first password is set with an empty old one.
    EXPECT_TRUE(r.access.changePassword("", "first", "first", day));
    EXPECT_FALSE(r.access.changePassword("", "x", "x", day));  // from now on the old one is asked for
    r.ui.shown.clear();
    EXPECT_TRUE(r.access.changePassword("first", "second", "second", day));
    EXPECT_EQ(r.ui.shown, QStringList{line(t::kInfo, t::kProgramChanged)});
    r.ui.shown.clear();
    EXPECT_TRUE(r.access.login(QStringLiteral("second"), day.addDays(30), {}));
    EXPECT_TRUE(r.ui.shown.isEmpty());
    EXPECT_TRUE(r.access.login(QStringLiteral("second"), day.addDays(31), {}));
    EXPECT_EQ(r.ui.shown, QStringList{QString::fromUtf8(t::kReminder)});
}

TEST(Access, AdministratorAndUserModes) {
    Rig r;
    ASSERT_TRUE(r.store.set(PasswordStore::Which::Admin, QStringLiteral("boss"), QDate(2026, 1, 1)));
    r.access.enterAdministrator(QStringLiteral("wrong"));
    EXPECT_FALSE(r.access.administrator());
    EXPECT_EQ(r.ui.shown, QStringList{line(t::kPasswordCaption, t::kWrongAdmin)});
    r.access.enterAdministrator(std::nullopt);
    EXPECT_FALSE(r.access.administrator());
    r.access.enterAdministrator(QStringLiteral("boss"));
    EXPECT_TRUE(r.access.administrator());
    EXPECT_FALSE(r.access.userChecked());
    r.access.enterUser();
    EXPECT_FALSE(r.access.administrator());
    EXPECT_TRUE(r.access.userChecked());
    r.access.enterUser();  // chosen again: its check mark goes, and the change dialog then changes the admin
                           // password
    EXPECT_FALSE(r.access.userChecked());
    EXPECT_EQ(r.ui.modes, (QList<bool>{true, false, false}));
    r.ui.shown.clear();
    EXPECT_TRUE(r.access.changePassword("boss", "chief", "chief", QDate(2026, 2, 1)));
    EXPECT_EQ(r.ui.shown, QStringList{line(t::kInfo, t::kAdminChanged)});
    EXPECT_TRUE(r.store.verify(PasswordStore::Which::Admin, QStringLiteral("chief")));
    EXPECT_FALSE(r.store.lastChange().isValid() && r.store.lastChange() == QDate(2026, 2, 1));
}

}  // namespace
}  // namespace torvel::session
