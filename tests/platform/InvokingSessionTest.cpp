// Who counts as the person behind a run as root: only an account in the system's range for
// people who log in. A system account (daemon) or nobody named by PKEXEC_UID, SUDO_UID or the
// login uid tells nobody, and the next source is asked.

#include "platform/core/InvokingSession.h"
#include "platform/shell/OpenAsUser.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedLoginUid.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

using vimo::ScopedEnv;
using vimo::ScopedLoginUid;

// Each case writes login.defs afresh. A missing file, a silent file, a value that is no number, or
// an end before the start all give the defaults 1000 and 60000.
TEST(LoginUserIds, ComeFromTheLoginDefinitionsWithDebiansDefaultsWhereTheyAreSilent)
{
    // A null text means the file is removed and not rewritten, so loginUserIds finds no file at
    // the path.
    struct Case {
        const char *why;
        const char *text;  // nullptr: no file
        uid_t first;
        uid_t last;
    };
    const Case cases[] = {
        {"no file", nullptr, 1000, 60000},
        {"silent: other names and commented lines",
         "MAIL_DIR /var/mail\n#UID_MIN 500\n  # UID_MAX 900\nSYS_UID_MIN 101\nSUB_UID_MIN 100000\n", 1000, 60000},
        {"both, with tabs and blanks", "UID_MIN\t\t\t  500\n  UID_MAX 2000  \n", 500, 2000},
        {"one of them", "UID_MAX 30000\n", 1000, 30000},
        {"a value that is no number", "UID_MIN 5OO\nUID_MAX -1\n", 1000, 60000},
        {"the later line wins, as login reads it", "UID_MIN 500\nUID_MIN 1500\n", 1500, 60000},
        {"an end before the start", "UID_MIN 5000\nUID_MAX 4000\n", 1000, 60000},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : cases) {
        const QString path = folder.filePath(QStringLiteral("login.defs"));
        // Removing first keeps the previous case's file from reaching a case that has no text.
        QFile::remove(path);
        if (c.text) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        // For "UID_MIN 5000\nUID_MAX 4000" the range would end before it starts, so both bounds
        // fall back to 1000 and 60000 rather than keeping either line.
        const vimo::LoginUserIds ids = vimo::loginUserIds(path);
        EXPECT_EQ(ids.first, c.first) << c.why;
        EXPECT_EQ(ids.last, c.last) << c.why;
    }
}

// A person's account of this machine: the first passwd entry in the login range.
std::optional<passwd> loginUserOfTheMachine()
{
    // Walks the passwd database from its start and copies the first entry whose uid the login
    // range contains. Only pw_uid of the copy is read by the caller.
    const vimo::LoginUserIds ids = vimo::loginUserIds();
    ::setpwent();
    std::optional<passwd> found;
    while (const passwd *entry = ::getpwent()) {
        if (ids.contains(entry->pw_uid)) {
            found = *entry;
            break;
        }
    }
    ::endpwent();
    return found;
}

TEST(InvokingUser, IsAPersonNeverASystemAccountOrNobody)
{
    const std::optional<passwd> person = loginUserOfTheMachine();
    if (!person)
        GTEST_SKIP() << "no account in the login range on this machine";
    // The test skips unless the machine has accounts at both uids.
    const uid_t daemonUid = 1;
    const uid_t nobodyUid = 65534;
    if (!::getpwuid(daemonUid) || !::getpwuid(nobodyUid))
        GTEST_SKIP() << "the machine has no daemon or nobody account";
    const QByteArray personUid = QByteArray::number(person->pw_uid);
    // Cases with this value set no login uid, so that source names nobody and only the environment
    // variables decide.
    const quint32 unset = ScopedLoginUid::kUnset;
    struct Case {
        const char *why;
        const char *pkexecUid;  // nullptr: unset
        const char *sudoUid;
        quint32 loginUid;
        bool person;  // the person, else nobody
    };
    const Case cases[] = {
        {"pkexec for the person", personUid.constData(), nullptr, unset, true},
        {"pkexec for daemon, sudo for the person", "1", personUid.constData(), unset, true},
        {"pkexec for nobody, the person's login", "65534", nullptr, person->pw_uid, true},
        {"sudo for nobody, the person's login", nullptr, "65534", person->pw_uid, true},
        {"pkexec for daemon alone", "1", nullptr, unset, false},
        {"sudo for nobody alone", nullptr, "65534", unset, false},
        {"root, then daemon", "0", "1", unset, false},
        {"a login as daemon", nullptr, nullptr, daemonUid, false},
    };
    for (const Case &c : cases) {
        // A ScopedEnv made from a name alone clears the variable. Both live to the end of the loop
        // body, so no case's variables reach the next case.
        const ScopedEnv pkexec = c.pkexecUid ? ScopedEnv("PKEXEC_UID", c.pkexecUid) : ScopedEnv("PKEXEC_UID");
        const ScopedEnv sudo = c.sudoUid ? ScopedEnv("SUDO_UID", c.sudoUid) : ScopedEnv("SUDO_UID");
        const ScopedLoginUid login(c.loginUid);
        // Without a settable login uid the sources cannot be controlled, so the whole test is
        // skipped rather than judged.
        if (!login.isSet())
            GTEST_SKIP() << "the kernel does not let the test set its login uid";
        // For "pkexec for daemon, sudo for the person", PKEXEC_UID 1 is outside the login range,
        // so SUDO_UID is asked next and names the person.
        const std::optional<vimo::InvokingUser> user = vimo::invokingUser();
        if (c.person) {
            ASSERT_TRUE(user.has_value()) << c.why;
            EXPECT_EQ(user->uid, person->pw_uid) << c.why;
        } else {
            // The name of a wrongly found user is printed to show which source let it through.
            EXPECT_FALSE(user.has_value()) << c.why << ": " << (user ? user->name.toStdString() : "");
        }
    }
}

}  // namespace
