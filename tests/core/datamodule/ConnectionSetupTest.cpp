/*
 * Tests ConnectionSetup::OpenDBConnection using the fixture's dmd, ini file path and its good and
 * wrong connection settings. The open helper builds a ConnectionSetup whose dialog callback
 * replays scripted replies and records the settings shown before each reply. Each case then checks
 * the returned flag, the sequence of dialogs, whether the CMAN connection is open and what was
 * written to the ini file. Further tests cover the hosted reference section, whose values are
 * replaced from the Site section, and settings the file cannot store, which must be refused
 * without echoing them.
 */
#include "datamodule/ConnectionSetup.h"
#include "CoreError.h"
#include "datamodule/TDMD.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/ConnectionSettingsFixture.h"
#include "support/TestText.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Builds failure text from server, port, user and database only, so the password never appears in
// test output.
std::string describe(const TDBConnectParam &p)
{
    return str(QStringLiteral("%1:%2 %3 %4").arg(p.ServerName).arg(p.Port).arg(p.UserName, p.DBName));
}

// askSettings answers from a script and records what the dialog was shown.
class ConnectionSetupTest : public ConnectionSettingsFixture
{
protected:
    using Reply = std::optional<TDBConnectParam>; // nothing: Cancel

    // The replies are captured by value in a mutable lambda, so each dialog call consumes the next
    // one. An empty reply is Cancel: the callback returns false and leaves param untouched. The
    // return value is OpenDBConnection's own result, which the cases call the end flag.
    bool open(const QString &section, bool settingsOnly, bool endOnCancel, QList<Reply> replies)
    {
        ConnectionSetup setup(dmd, [this, replies](const QString &asked, TDBConnectParam &param) mutable {
            EXPECT_EQ(str(asked), str(expectedSection));
            shown.append(param);
            if (replies.isEmpty()) {
                ADD_FAILURE() << "the dialog was shown once more than expected";
                return false;
            }
            const Reply reply = replies.takeFirst();
            if (reply)
                param = *reply;
            return reply.has_value();
        });
        // Set before OpenDBConnection runs, because the callback reads it through this at call
        // time.
        expectedSection = section;
        return setup.OpenDBConnection(section, settingsOnly, endOnCancel);
    }

    QList<TDBConnectParam> shown;
    QString expectedSection;
    // good with a different port: a second failing setting, distinct from wrong, so that two
    // corrections in a row can be scripted.
    TDBConnectParam wrongToo = [this] {
        TDBConnectParam p = good;
        p.Port = 2;
        return p;
    }();
};

TEST_F(ConnectionSetupTest, LoopConnectsSavesAndAsksForTheEnd)
{
    // What the dialog should show when there is no settings file at all.
    const TDBConnectParam defaults { QStringLiteral("localhost"), 3306, QStringLiteral("root"), QString(),
        QStringLiteral("CMAN") };
    // Worked case "corrected twice": stored wrong fails, and the dialog shows wrong. The reply
    // wrongToo also fails, and the dialog shows wrongToo. The reply good connects and is saved,
    // and the call returns true.
    const struct
    {
        const char *name;
        std::optional<TDBConnectParam> stored; // nothing: no settings file
        bool settingsOnly;
        bool endOnCancel;
        QList<Reply> replies;
        QList<TDBConnectParam> expectedShown;
        bool expectedEnd;
        bool expectedConnected; // with the last settings shown or stored
        std::optional<TDBConnectParam> expectedSaved; // nothing: the file is untouched
    } cases[] = {
        { "good settings connect without the dialog", good, false, true, {}, {}, false, true, std::nullopt },
        { "wrong server corrected at start-up", wrong, false, true, { good }, { wrong }, true, true, good },
        { "corrected twice", wrong, false, true, { wrongToo, good }, { wrong, wrongToo }, true, true, good },
        { "no settings file, cancelled at start-up", std::nullopt, false, true, { std::nullopt }, { defaults }, true,
            false, std::nullopt },
        { "failure cancelled without end-on-cancel", wrong, false, false, { std::nullopt }, { wrong }, false, false,
            std::nullopt },
        { "settings command cancelled", good, true, false, { std::nullopt }, { good }, false, false, std::nullopt },
        { "settings command confirmed", good, true, false, { wrong }, { good }, true, false, wrong },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file, a closed connection and an empty record of dialogs.
        QFile::remove(ini);
        dmd.UniCNT_CMAN.close();
        shown.clear();
        if (c.stored)
            SaveDBConnectParam(ini, QStringLiteral("CMAN"), *c.stored);
        // Byte snapshot, so "untouched" means no rewrite at all, not just equal values.
        const QByteArray before = iniBytes();

        const bool end = open(QStringLiteral("CMAN"), c.settingsOnly, c.endOnCancel, c.replies);

        EXPECT_EQ(end, c.expectedEnd);
        ASSERT_EQ(shown.size(), c.expectedShown.size());
        for (qsizetype n = 0; n < shown.size(); ++n)
            EXPECT_EQ(shown.at(n), c.expectedShown.at(n)) << describe(shown.at(n));
        EXPECT_EQ(dmd.UniCNT_CMAN.isOpen(), c.expectedConnected);
        if (c.expectedConnected) {
            // In every connected case the connection ends up on the good settings.
            EXPECT_EQ(dmd.UniCNT_CMAN.param(), good);
        }
        if (c.expectedSaved) {
            EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")), *c.expectedSaved);
        } else {
            EXPECT_EQ(iniBytes(), before);
        }
    }
}

TEST_F(ConnectionSetupTest, HostedReferenceNameStartsTheDialogFromTheReplacedValuesWithoutTheSitePassword)
{
    {
        // Scoped so the file is saved and released before the calls below write to the same ini.
        // The final true stores RefPassword as a secret.
        IniFile file(ini);
        file.setValue(QStringLiteral("Site"), QStringLiteral("RefServer2"), QStringLiteral("127.0.0.9"));
        file.setValue(QStringLiteral("Site"), QStringLiteral("RefPassword"), QStringLiteral("0123456789"), true);
        file.save();
    }
    SaveDBConnectParam(ini, QStringLiteral("REF"),
        { QStringLiteral("elsewhere.example"), 3399, QStringLiteral("own"), QStringLiteral("ownpw"),
            QStringLiteral("ref_qm030") });
    SaveDBConnectParam(ini, QStringLiteral("EXP"), good);
    const QByteArray before = iniBytes();

    // The dialog starts from the Site server and fixed port and user, with the section's database
    // name. The password box is empty, so neither the site password nor the section's own password
    // is shown. With endOnCancel set, the cancel returns true, and the file is not touched.
    EXPECT_TRUE(open(QStringLiteral("REF"), false, true, { std::nullopt }));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0),
        (TDBConnectParam {
            QStringLiteral("127.0.0.9"), 3306, QStringLiteral("YIKVM"), QString(), QStringLiteral("ref_qm030") }))
        << describe(shown.at(0));
    EXPECT_TRUE(dmd.F_RefCloud);
    EXPECT_EQ(iniBytes(), before);

    // Confirmed with the password box left empty: the section keeps its own
    // password and the site's never lands in it.
    shown.clear();
    EXPECT_TRUE(open(QStringLiteral("REF"), true, false,
        { TDBConnectParam {
            QStringLiteral("127.0.0.9"), 3306, QStringLiteral("YIKVM"), QString(), QStringLiteral("ref_qm030") } }));
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("REF")).Password, QStringLiteral("ownpw"));
    // The confirmation may have rewritten REF with the replaced server and user, so REF is put
    // back before the next snapshot.
    SaveDBConnectParam(ini, QStringLiteral("REF"),
        { QStringLiteral("elsewhere.example"), 3399, QStringLiteral("own"), QStringLiteral("ownpw"),
            QStringLiteral("ref_qm030") });
    const QByteArray restored = iniBytes(); // secrets get a fresh nonce on every change

    // The section opened last decides.
    EXPECT_FALSE(open(QStringLiteral("EXP"), true, false, { std::nullopt }));
    EXPECT_FALSE(dmd.F_RefCloud);
    EXPECT_EQ(iniBytes(), restored);
}

TEST_F(ConnectionSetupTest, SettingsTheFileCannotHoldAreRefusedWithoutShowingThem)
{
    // A member pointer lets one loop plant each unstorable value (non-ASCII password,
    // 303-character server name, embedded newline) into an otherwise good setting.
    const struct
    {
        const char *field;
        QString TDBConnectParam::*member;
        QString value;
    } cases[] = {
        { "password", &TDBConnectParam::Password, QStringLiteral("pw-รหัส-9") },
        { "server name", &TDBConnectParam::ServerName, QStringLiteral("db-") + QString(300, u'x') },
        { "user name", &TDBConnectParam::UserName, QStringLiteral("user\nroot") },
    };
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), wrong);
    const QByteArray before = iniBytes();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        TDBConnectParam typed = good;
        typed.*c.member = c.value;
        EXPECT_FALSE(ConnectionSetup::unstorableReason(typed).isEmpty());
        try {
            // The dialog hands the typed value back, and opening must then throw InputError before
            // anything is saved.
            open(QStringLiteral("CMAN"), false, true, { typed });
            ADD_FAILURE() << "no error";
        } catch (const InputError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.field))) << str(error.message());
            // Splitting on '-' checks that no piece of the typed value leaks into the message. A
            // value without '-', like the user name, is checked whole.
            for (const QString &part : c.value.split(u'-'))
                EXPECT_FALSE(error.message().contains(part)) << str(error.message());
        }
        EXPECT_EQ(iniBytes(), before);
    }
    EXPECT_TRUE(ConnectionSetup::unstorableReason(good).isEmpty());
}

} // namespace
