#include "WriteFailure.h"
#include "platform/SafeFile.h"
#include "platform/SecretProtect.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString keyFile() { return qbltest::TestHome() + "/.config/quorbel/key"; }

TEST(SecretProtect, RoundTripAndTheStoredFormHidesTheSecret) {
    const QString secret = "s3cr3t 'pwd' ü";
    const QString stored = ProtectSecret(secret);
    ASSERT_TRUE(stored.startsWith("qblenc1:"));
    EXPECT_FALSE(stored.contains("s3cr3t"));
    EXPECT_NE(ProtectSecret(secret), stored); // a fresh nonce every time
    QString plain;
    ASSERT_TRUE(UnprotectSecret(stored, plain));
    EXPECT_EQ(plain, secret);
}

TEST(SecretProtect, KeyFileIsPrivateAndMadeOnce) {
    ASSERT_FALSE(ProtectSecret("x").isEmpty());
    ASSERT_TRUE(QFileInfo::exists(keyFile()));
    EXPECT_EQ(QFileInfo(keyFile()).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
    QFile f(keyFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    f.close();
    ProtectSecret("y");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), key);
}

TEST(SecretProtect, PlainValuesOfEarlierVersionsReadAsThemselves) {
    QString plain;
    EXPECT_TRUE(UnprotectSecret("old plain password", plain));
    EXPECT_EQ(plain, "old plain password");
    EXPECT_TRUE(UnprotectSecret("", plain));
    EXPECT_EQ(plain, "");
    EXPECT_EQ(ProtectSecret(""), "");
}

TEST(SecretProtect, DamagedOrForeignValuesDoNotOpen) {
    const QString stored = ProtectSecret("secret");
    QString plain = "junk";
    QByteArray blob = QByteArray::fromBase64(stored.mid(8).toLatin1());
    blob[blob.size() - 1] = char(blob[blob.size() - 1] ^ 0x01); // one bit of the cipher text
    const QString tampered = "qblenc1:" + QString::fromLatin1(blob.toBase64());
    EXPECT_FALSE(UnprotectSecret(tampered, plain));
    EXPECT_EQ(plain, "");
    EXPECT_FALSE(UnprotectSecret("qblenc1:not base64!", plain));
    EXPECT_FALSE(UnprotectSecret("qblenc1:", plain));
    // another user's key: a new key file cannot open the value
    ASSERT_TRUE(QFile::remove(keyFile()));
    EXPECT_FALSE(UnprotectSecret(stored, plain));
    EXPECT_FALSE(QFile::exists(keyFile())); // reading never makes a key
}

TEST(SecretProtect, AKeyFileOfTheWrongSizeIsNeverReplaced) {
    QDir().mkpath(QFileInfo(keyFile()).absolutePath());
    QFile f(keyFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    EXPECT_EQ(ProtectSecret("x"), "");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short"));
    QString plain, why;
    EXPECT_FALSE(UnprotectSecret("qblenc1:" + QString(QByteArray(60, 'a').toBase64()), plain, &why));
    EXPECT_TRUE(why.endsWith("cannot be read: it holds 5 bytes, not a key of 32")) << why.toStdString();
}

TEST(SecretProtect, NothingIsProtectedWithAKeyThatDidNotReachTheDisk) {
    QDir().mkpath(QFileInfo(keyFile()).absolutePath());
    {
        const qbltest::FileSizeLimit full(8);
        EXPECT_EQ(ProtectSecret("secret"), "");
    }
    EXPECT_FALSE(QFile::exists(keyFile()));
    EXPECT_EQ(qbltest::FolderEntries(QFileInfo(keyFile()).absolutePath()), QStringList());
    const QString stored = ProtectSecret("secret");
    QString plain;
    ASSERT_TRUE(UnprotectSecret(stored, plain));
    EXPECT_EQ(plain, "secret");
}

TEST(SecretProtect, TheKeyIsNotMadeWhileAnotherProgramHoldsItsLock) {
    QDir().mkpath(QFileInfo(keyFile()).absolutePath());
    const int savedWait = SettingsLockWaitMs();
    SetSettingsLockWaitMs(50);
    {
        const SettingsFileLock other(keyFile());
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(ProtectSecret("secret"), "");
        EXPECT_FALSE(QFile::exists(keyFile()));
    }
    SetSettingsLockWaitMs(savedWait);
    EXPECT_NE(ProtectSecret("secret"), "");
}

// Two programs that protect a value at once, both making the key: each value must open afterwards.
TEST(SecretProtect, ProgramsMakingTheKeyAtOnceAgreeOnIt) {
    QDir().mkpath(QFileInfo(keyFile()).absolutePath());
    for (int round = 0; round < 6; ++round) {
        QFile::remove(keyFile());
        std::array<pid_t, 2> children{};
        for (int side = 0; side < 2; ++side) {
            children[side] = fork();
            ASSERT_GE(children[side], 0);
            if (children[side] == 0) {
                QFile out(qbltest::TestHome() + QStringLiteral("/protected-%1").arg(side));
                const QString stored = ProtectSecret(QStringLiteral("secret-%1").arg(side));
                const bool ok = !stored.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(stored.toUtf8()) > 0;
                out.close();
                _exit(ok ? 0 : 1);
            }
        }
        for (int side = 0; side < 2; ++side) {
            int status = 0;
            ASSERT_EQ(waitpid(children[side], &status, 0), children[side]);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        for (int side = 0; side < 2; ++side) {
            QFile in(qbltest::TestHome() + QStringLiteral("/protected-%1").arg(side));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            QString plain;
            EXPECT_TRUE(UnprotectSecret(QString::fromUtf8(in.readAll()), plain)) << "round " << round;
            EXPECT_EQ(plain, QStringLiteral("secret-%1").arg(side));
        }
    }
}

// A link in the key's place, whether it leads nowhere (relative or absolute) or to a key, is never
// followed: no key is made through it and nothing beside its target (the key's lock neither).
TEST(SecretProtect, ALinkInTheKeysPlaceIsNeverFollowed) {
    const QString elsewhere = qbltest::TestHome() + "/elsewhere";
    const QString folder = QFileInfo(keyFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto everything = [&elsewhere] {
        return QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    for (const QString &target :
         {QDir(folder).relativeFilePath(elsewhere + "/relative-key"), elsewhere + "/absolute-key"}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(keyFile());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(keyFile()).constData()), 0);
        EXPECT_EQ(ProtectSecret("x"), "");
        EXPECT_TRUE(everything().isEmpty()) << everything().join(' ').toStdString();
        EXPECT_TRUE(QFileInfo(keyFile()).isSymLink());
    }
    // A link to the very key: the values it protects do not open through it, and the caller is told.
    QFile::remove(keyFile());
    const QString stored = ProtectSecret("secret");
    ASSERT_TRUE(QFile::rename(keyFile(), elsewhere + "/key"));
    ASSERT_TRUE(QFile::link(elsewhere + "/key", keyFile()));
    QString plain, why;
    EXPECT_FALSE(UnprotectSecret(stored, plain, &why));
    EXPECT_EQ(why, "the file " + keyFile() + " cannot be read: a symbolic link stands in its place");
    // No key at all is no refusal: a value protected elsewhere does not open, and nothing is said.
    QFile::remove(keyFile());
    EXPECT_FALSE(UnprotectSecret(stored, plain, &why));
    EXPECT_EQ(why, "");
}

} // namespace
