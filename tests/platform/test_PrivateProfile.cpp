#include "WriteFailure.h"
#include "platform/PrivateProfile.h"
#include "platform/SafeFile.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

QString iniPath() { return qbltest::TestHome() + "/test.ini"; }

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString get(const std::optional<QString> &section, const std::optional<QString> &key, const QString &def = "DEF",
            int buffer = 256) {
    QString out;
    const int n = GetPrivateProfileString(section, key, def, out, buffer, iniPath());
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(PrivateProfile, ReadingRules) {
    writeAll(iniPath(), "orphan=before any section\n"
                        "; comment\n"
                        "[Main]\r\n"
                        "  Name  =  padded value  \r\n"
                        "Quoted=\"  keep  \"\r\n"
                        "Single='x'\r\n"
                        "Empty=\r\n"
                        "Dup=first\r\n"
                        "dup=second\r\n"
                        "NoEquals\r\n"
                        "\r\n"
                        "[ other ]\r\n"
                        "k=v\r\n"
                        "[main]\r\n"
                        "Late=ignored, the first section wins\r\n");
    struct Case {
        const char *section, *key, *expected;
    };
    const Case cases[] = {
        {"Main", "Name", "padded value"},
        {"MAIN", "name", "padded value"},
        {"Main", "Quoted", "  keep  "},
        {"Main", "Single", "x"},
        {"Main", "Empty", ""},
        {"Main", "Dup", "first"},
        {"Main", "Missing", "DEF"},
        {"Main", "Late", "DEF"},
        {"Other", "K", "v"},
        {"None", "orphan", "DEF"},
        {"Main", "NoEquals", "DEF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get(QString(c.section), QString(c.key)), c.expected) << c.section << "/" << c.key;
}

TEST(PrivateProfile, ListsAreNullSeparatedAndCutToTheBuffer) {
    writeAll(iniPath(), "[A]\nk1=1\nk2=2\n[B]\n[C]\n");
    EXPECT_EQ(get(std::nullopt, std::nullopt), QString("A") + QChar(0) + "B" + QChar(0) + "C" + QChar(0));
    EXPECT_EQ(get(QString("a"), std::nullopt), QString("k1") + QChar(0) + "k2" + QChar(0));
    EXPECT_EQ(get(QString("missing"), std::nullopt), "DEF");
    // "A\0B\0C\0" plus the final null needs 7 characters; with 6 the last name loses its null
    EXPECT_EQ(get(std::nullopt, std::nullopt, "", 7), QString("A") + QChar(0) + "B" + QChar(0) + "C" + QChar(0));
    EXPECT_EQ(get(std::nullopt, std::nullopt, "", 6), QString("A") + QChar(0) + "B" + QChar(0));
    // single values: at most bufferSize - 1 characters, the default too
    writeAll(iniPath(), "[A]\nlong=" + QByteArray(300, 'x') + "\n");
    EXPECT_EQ(get(QString("A"), QString("long"), "", 255).size(), 254);
    EXPECT_EQ(get(QString("A"), QString("none"), QString(300, 'd'), 256).size(), 255);
}

TEST(PrivateProfile, Integers) {
    writeAll(iniPath(), "[S]\na=42\nb= 17abc\nc=abc\nd=-5\ne=2147483647\nf=2147483648\ng=\n");
    const std::pair<const char *, qint32> cases[] = {{"a", 42},         {"b", 17}, {"c", 0}, {"d", 0},
                                                     {"e", 2147483647}, {"f", 0},  {"g", 0}, {"missing", 99}};
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(GetPrivateProfileInt("S", key, 99, iniPath()), expected) << key;
}

TEST(PrivateProfile, WritesKeepEveryOtherLine) {
    writeAll(iniPath(), "; my notes\n[One]\nA=1\n\n[Two]\nB=2\n");
    ASSERT_TRUE(WritePrivateProfileString(QString("one"), QString("a"), QString("10"), iniPath()));
    ASSERT_TRUE(WritePrivateProfileString(QString("One"), QString("C"), QString("3"), iniPath()));
    ASSERT_TRUE(WritePrivateProfileString(QString("Three"), QString("D"), QString(" padded "), iniPath()));
    EXPECT_EQ(readAll(iniPath()), QByteArray("; my notes\r\n[One]\r\na=10\r\nC=3\r\n\r\n[Two]\r\nB=2\r\n"
                                             "[Three]\r\nD=\" padded \"\r\n"));
    EXPECT_EQ(get(QString("Three"), QString("D")), " padded ");
}

TEST(PrivateProfile, RewriteKeepsTheFilePermissions) {
    writeAll(iniPath(), "[S]\nk=v\n");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(iniPath(), perms));
    ASSERT_TRUE(WritePrivateProfileString(QString("S"), QString("k"), QString("w"), iniPath()));
    EXPECT_EQ(QFile::permissions(iniPath()) & 0xF0FF, perms & 0xF0FF);
}

TEST(PrivateProfile, QuotedLookingValuesReadBackUnchanged) {
    for (const QString &v : {QString("\"x\""), QString("'y'"), QString("\t"), QString("a=b"), QString("[z]")}) {
        ASSERT_TRUE(WritePrivateProfileString(QString("S"), QString("k"), v, iniPath()));
        EXPECT_EQ(get(QString("S"), QString("k")), v);
    }
}

TEST(PrivateProfile, DeletingKeysAndSections) {
    writeAll(iniPath(), "[One]\nA=1\nB=2\n[Two]\nC=3\n[one]\nD=4\n");
    ASSERT_TRUE(WritePrivateProfileString(QString("One"), QString("A"), std::nullopt, iniPath()));
    EXPECT_EQ(get(QString("One"), QString("A")), "DEF");
    EXPECT_EQ(get(QString("One"), QString("B")), "2");
    ASSERT_TRUE(WritePrivateProfileString(QString("ONE"), std::nullopt, std::nullopt, iniPath()));
    EXPECT_EQ(readAll(iniPath()), QByteArray("[Two]\r\nC=3\r\n"));
    // an empty value is a value, not a delete
    ASSERT_TRUE(WritePrivateProfileString(QString("Two"), QString("C"), QString(""), iniPath()));
    EXPECT_EQ(get(QString("Two"), QString("C")), "");
}

TEST(PrivateProfile, DeletingWhatIsNotThereSucceedsAndCreatesNothing) {
    EXPECT_TRUE(WritePrivateProfileString(QString("S"), std::nullopt, std::nullopt, iniPath()));
    EXPECT_TRUE(WritePrivateProfileString(QString("S"), QString("k"), std::nullopt, iniPath()));
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST(PrivateProfile, RefusesTextsThatWouldChangeTheFileStructure) {
    writeAll(iniPath(), "[S]\nk=v\n");
    const QByteArray before = readAll(iniPath());
    struct Case {
        const char *name;
        QString section, key, value;
    };
    const Case cases[] = {
        {"] in section", "a]b", "k", "v"},
        {"LF in section", "a\nb", "k", "v"},
        {"CR in key", "S", "k\rx", "v"},
        {"] in key", "S", "k]", "v"},
        {"= in key", "S", "a=b", "v"},
        {"; key", "S", ";k", "v"},
        {"[ key", "S", "[k", "v"},
        {"LF in value", "S", "k", "line1\nline2"},
        {"CRLF in value", "S", "k", "x\r\n[Evil]"},
        {"lone surrogate in value", "S", "k", QString("a") + QChar(0xDC00)},
        {"lone surrogate in key", "S", QString(QChar(0xD800)), "v"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, iniPath())) << c.name;
    EXPECT_EQ(readAll(iniPath()), before);
}

TEST(PrivateProfile, BadFiles) {
    // missing folder: no write, no folder made
    const QString nowhere = qbltest::TestHome() + "/no/such/folder/x.ini";
    EXPECT_FALSE(WritePrivateProfileString(QString("S"), QString("k"), QString("v"), nowhere));
    EXPECT_FALSE(QDir(qbltest::TestHome() + "/no").exists());
    // a folder whose "parent" is a file
    writeAll(qbltest::TestHome() + "/plain", "x");
    EXPECT_FALSE(
        WritePrivateProfileString(QString("S"), QString("k"), QString("v"), qbltest::TestHome() + "/plain/x.ini"));
    // unreadable (a folder in place of the file): reads default, never replaced
    QDir().mkpath(iniPath());
    EXPECT_EQ(get(QString("S"), QString("k")), "DEF");
    EXPECT_FALSE(WritePrivateProfileString(QString("S"), QString("k"), QString("v"), iniPath()));
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
    QDir(iniPath()).removeRecursively();
    // empty file
    writeAll(iniPath(), "");
    EXPECT_EQ(get(QString("S"), QString("k")), "DEF");
    EXPECT_EQ(get(std::nullopt, std::nullopt, ""), "");
    EXPECT_TRUE(WritePrivateProfileString(QString("S"), QString("k"), QString("v"), iniPath()));
    EXPECT_EQ(get(QString("S"), QString("k")), "v");
}

TEST(PrivateProfile, EncodingUtf8WithoutBomAndLatin1Files) {
    ASSERT_TRUE(WritePrivateProfileString(QString("Größe"), QString("名前"), QString("Wert ü"), iniPath()));
    EXPECT_EQ(readAll(iniPath()), QString("[Größe]\r\n名前=Wert ü\r\n").toUtf8());
    EXPECT_EQ(get(QString("GRÖSSE").replace("SS", "ß"), QString("名前")), "Wert ü");
    // a legacy Latin-1 file reads, and stays Latin-1 (its other bytes untouched) when written
    writeAll(iniPath(), "[S]\nold=Gr\xfc\xdf"
                        "e\n");
    EXPECT_EQ(get(QString("S"), QString("old")), QString("Grüße"));
    ASSERT_TRUE(WritePrivateProfileString(QString("S"), QString("new"), QString("x"), iniPath()));
    EXPECT_EQ(readAll(iniPath()), QByteArray("[S]\r\nold=Gr\xfc\xdf"
                                             "e\r\nnew=x\r\n"));
}

TEST(PlainTextFiles, WrittenAsUtf8WithoutBomAndReplaced) {
    const QString path = qbltest::TestHome() + "/out.txt";
    writeAll(path, "a much longer old content");
    ASSERT_TRUE(WriteTextFile(path, "ä\r\nb"));
    EXPECT_EQ(readAll(path), QString("ä\r\nb").toUtf8());
    EXPECT_EQ(ReadTextFile(path).value(), "ä\r\nb");
    EXPECT_FALSE(WriteTextFile(qbltest::TestHome() + "/missing/out.txt", "x"));
    EXPECT_FALSE(ReadTextFile(qbltest::TestHome() + "/missing/out.txt").has_value());
}

// A text file read by a run on its own (an object list) is a regular file of its own: whatever
// else stands in its place is refused at once with the reason, never followed, waited on or read
// without end.
TEST(PlainTextFiles, OnlyARegularFileOfItsOwnIsRead) {
    const QString home = qbltest::TestHome();
    writeAll(home + "/names.txt", "dbo.A\r\ndbo.B\r\n");
    ASSERT_TRUE(QFile::link(home + "/names.txt", home + "/link.txt"));
    ASSERT_TRUE(QFile::link("/dev/zero", home + "/zero.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/fifo.txt").constData(), 0600), 0);
    // Sparse: one byte more than the bound, without the disk space.
    QFile big(home + "/big.txt");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kTextFileMaxBytes + 1));
    big.close();

    EXPECT_EQ(ReadRegularTextFile(home + "/names.txt").text.value_or("<none>"), "dbo.A\r\ndbo.B\r\n");
    const struct {
        const char *name;
        const char *why;
    } refused[] = {
        {"/link.txt", "a symbolic link stands in its place"},
        {"/zero.txt", "a symbolic link stands in its place"},
        {"/fifo.txt", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {"/big.txt", "it is larger than 67108864 bytes"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const QString path = QByteArray(c.name).startsWith("/dev/") ? QString(c.name) : home + c.name;
        const TextFileRead r = ReadRegularTextFile(path);
        EXPECT_FALSE(r.text.has_value());
        EXPECT_FALSE(r.missing);
        EXPECT_EQ(r.error, c.why);
        EXPECT_FALSE(ReadTextFile(path).has_value());
    }
    const TextFileRead missing = ReadRegularTextFile(home + "/missing.txt");
    EXPECT_TRUE(missing.missing);
    EXPECT_FALSE(missing.text.has_value());
}

TEST(PrivateProfile, SectionNamesMatchWithoutTheBlanksAroundThem) {
    ASSERT_TRUE(WritePrivateProfileString(QString(" Columns\t"), QString("Width"), QString("10"), iniPath()));
    EXPECT_EQ(readAll(iniPath()), QByteArray("[Columns]\r\nWidth=10\r\n"));
    writeAll(iniPath(), "[ Columns ]\r\nWidth=10\r\n");
    for (const QString &section : {QString("Columns"), QString(" Columns"), QString("Columns\t ")}) {
        EXPECT_EQ(get(section, QString("Width")), "10") << section.toStdString();
        EXPECT_EQ(GetPrivateProfileInt(section, "Width", -1, iniPath()), 10) << section.toStdString();
    }
    ASSERT_TRUE(WritePrivateProfileString(QString(" columns"), QString("Width"), QString("11"), iniPath()));
    EXPECT_EQ(readAll(iniPath()), QByteArray("[ Columns ]\r\nWidth=11\r\n"));
    // Names end at a null character, on reads as on writes.
    const QString withNul = QString("Columns") + QChar(0) + "x";
    EXPECT_EQ(get(withNul, QString("Width") + QChar(0)), "11");
    ASSERT_TRUE(WritePrivateProfileString(withNul, QString("Width"), QString("12"), iniPath()));
    EXPECT_EQ(get(withNul, QString("Width")), "12");
}

// Every writer keeps the old file when the disk fills up during the write.
TEST(PrivateProfile, AFailedWriteKeepsTheOldFile) {
    const QString textPath = qbltest::TestHome() + "/out.txt";
    writeAll(iniPath(), "[S]\r\nk=old\r\n");
    writeAll(textPath, "old text");
    const QStringList entries = qbltest::FolderEntries(qbltest::TestHome());
    {
        const qbltest::FileSizeLimit full(64);
        EXPECT_FALSE(WritePrivateProfileString(QString("S"), QString("k"), QString(100, 'x'), iniPath()));
        EXPECT_FALSE(WriteTextFile(textPath, QString(100, 'x')));
        EXPECT_FALSE(WriteTextFile(qbltest::TestHome() + "/new.txt", QString(100, 'x')));
    }
    EXPECT_EQ(readAll(iniPath()), QByteArray("[S]\r\nk=old\r\n"));
    EXPECT_EQ(readAll(textPath), QByteArray("old text"));
    EXPECT_EQ(qbltest::FolderEntries(qbltest::TestHome()), entries);
}

TEST(PrivateProfile, AWriteWaitsForAnotherWritersLockThenFails) {
    writeAll(iniPath(), "[S]\r\nk=old\r\n");
    const int savedWait = SettingsLockWaitMs();
    SetSettingsLockWaitMs(50);
    {
        const SettingsFileLock other(iniPath());
        ASSERT_TRUE(other.locked());
        EXPECT_FALSE(WritePrivateProfileString(QString("S"), QString("k"), QString("new"), iniPath()));
        EXPECT_TRUE(WritePrivateProfileString(QString("S"), QString("absent"), std::nullopt, iniPath()));
    }
    SetSettingsLockWaitMs(savedWait);
    EXPECT_EQ(readAll(iniPath()), QByteArray("[S]\r\nk=old\r\n"));
    EXPECT_TRUE(WritePrivateProfileString(QString("S"), QString("k"), QString("new"), iniPath()));
    EXPECT_EQ(get(QString("S"), QString("k")), "new");
}

// A document reads what the single-value reads read, whatever the line ends and however the names
// are written.
TEST(ProfileDocument, ReadsAsTheSingleValueReads) {
    writeAll(iniPath(), "orphan=1\n[ First ]\r\nKey = \"quoted \" \r\n;key=comment\rdup=1\ndup=2\n"
                        "[first]\nKey=shadowed\n[Größe]\n名前='x'\n[Last]\nend=no break");
    const ProfileDocument doc = ProfileDocument::Read(iniPath());
    ASSERT_TRUE(doc.readable());
    EXPECT_EQ(doc.SectionNames(), (QStringList{"First", "first", "Größe", "Last"}));
    ASSERT_EQ(doc.SectionCount(), 4);
    EXPECT_EQ(doc.SectionName(1), "first");
    EXPECT_FALSE(doc.RepeatsName(0));
    EXPECT_TRUE(doc.RepeatsName(1));
    EXPECT_FALSE(doc.RepeatsName(2));
    EXPECT_EQ(doc.ValueAt(1, "key"), "shadowed");
    const struct {
        const char *section, *key;
        bool sectionThere;
    } reads[] = {{"first", "key", true},    {" FIRST\t", "KEY", true}, {"First", "dup", true},
                 {"First", "orphan", true}, {"First", ";key", true},   {"GRÖSSE", "名前", true},
                 {"Last", "end", true},     {"Nowhere", "key", false}, {"Last", "missing", true}};
    for (const auto &r : reads) {
        const QString section = QString::fromUtf8(r.section).replace("SS", "ß");
        const QString key = QString::fromUtf8(r.key);
        EXPECT_EQ(doc.Value(section, key).value_or("<none>"), get(section, key, "<none>")) << r.section << " " << r.key;
        EXPECT_EQ(doc.HasSection(section), r.sectionThere) << r.section;
    }
    EXPECT_EQ(doc.Value("first", "Key"), "quoted ");
    EXPECT_EQ(doc.Value("Größe", "名前"), "x");
    EXPECT_EQ(ProfileDocument::Read(qbltest::TestHome() + "/absent.ini").SectionCount(), 0);
}

// Changes rewrite the document with CR LF line ends, keep every other line, and add what is new at
// the end, also after a last line without its line break.
TEST(ProfileDocument, ChangesKeepTheRestOfTheFile) {
    using Values = QList<std::pair<QString, QString>>;
    const struct {
        const char *name;
        QByteArray file;
        std::function<bool(ProfileDocument &)> change;
        QByteArray expected;
    } cases[] = {
        {"new section after a last line without a break", "[A]\na=1",
         [](ProfileDocument &d) {
             return d.SetValues("B", Values{{"b", "2"}, {"c", " padded"}});
         },
         "[A]\r\na=1\r\n[B]\r\nb=2\r\nc=\" padded\"\r\n"},
        {"keys replaced in place, new ones before the blank lines", "; head\n[A]\na=1\nb=2\n\n[C]\rc=3\r",
         [](ProfileDocument &d) {
             return d.SetValues("a", Values{{"B", "20"}, {"new", "x"}});
         },
         "; head\r\n[A]\r\na=1\r\nB=20\r\nnew=x\r\n\r\n[C]\r\nc=3\r\n"},
        {"only the first of two sections of a name changes", "[A]\na=1\n[a]\na=2\n",
         [](ProfileDocument &d) {
             return d.SetValues("A", Values{{"a", "3"}});
         },
         "[A]\r\na=3\r\n[a]\r\na=2\r\n"},
        {"every section of the name removed, lines before them kept", "top\n[A]\na=1\n[B]\nb=2\n[a]\na=3\n[C]",
         [](ProfileDocument &d) { return d.RemoveSection(" a "); }, "top\r\n[B]\r\nb=2\r\n[C]\r\n"},
        {"a value with a line break is refused", "[A]\na=1\n",
         [](ProfileDocument &d) {
             return !d.SetValues("A", Values{{"a", "2"}, {"b", "x\ny"}});
         },
         "[A]\r\na=1\r\n"},
        {"removing a missing section fails", "[A]\n", [](ProfileDocument &d) { return !d.RemoveSection("B"); },
         "[A]\r\n"},
    };
    for (const auto &c : cases) {
        writeAll(iniPath(), c.file);
        ProfileDocument doc = ProfileDocument::Read(iniPath());
        EXPECT_TRUE(c.change(doc)) << c.name;
        EXPECT_EQ(doc.Bytes(), c.expected) << c.name;
        // The document reads its own change back as a fresh read of the written text does.
        writeAll(iniPath(), doc.Bytes());
        EXPECT_EQ(doc.SectionNames(), ProfileDocument::Read(iniPath()).SectionNames()) << c.name;
    }
}

// Many changes in a row, past any room kept for growth, and a copy taken before them: each
// document reads its own text.
TEST(ProfileDocument, ManyChangesAndCopiesReadTheirOwnText) {
    writeAll(iniPath(), "[S0]\nk=0\n");
    ProfileDocument doc = ProfileDocument::Read(iniPath());
    const ProfileDocument before = doc;
    const QString big(1000, 'v');
    for (int i = 1; i <= 200; ++i)
        ASSERT_TRUE(doc.SetValues(QStringLiteral("S%1").arg(i), {{"k", big + QString::number(i)}}));
    ASSERT_TRUE(doc.SetValues("s0", {{"k", "changed"}}));
    ASSERT_TRUE(doc.RemoveSection("S100"));
    EXPECT_EQ(doc.SectionCount(), 200);
    EXPECT_EQ(doc.Value("S0", "k"), "changed");
    EXPECT_EQ(doc.Value("S200", "k"), big + "200");
    EXPECT_FALSE(doc.HasSection("S100"));
    EXPECT_EQ(doc.ValueAt(199, "k"), big + "200");
    EXPECT_EQ(before.SectionNames(), QStringList{"S0"});
    EXPECT_EQ(before.Value("S0", "k"), "0");
    EXPECT_EQ(before.Bytes(), QByteArray("[S0]\r\nk=0\r\n"));
}

// Every section's name and the value of every key of it, in file order.
QStringList Everything(const ProfileDocument &doc) {
    QStringList all;
    for (qsizetype place = 0; place < doc.SectionCount(); ++place) {
        all << "[" + doc.SectionName(place) + "]";
        for (const char *key : {"Neme", "k", "old", "new"})
            all << QString::fromLatin1(key) + "=" + doc.ValueAt(place, key).value_or("<none>");
    }
    return all;
}

// A store read as Latin-1 stays Latin-1 while its bytes still read as Latin-1; when a change would
// let them read as UTF-8 (the last byte that is not valid UTF-8 removed, a character Latin-1 cannot
// hold added), the whole file becomes UTF-8 at once. Either way no name or value the change did not
// touch reads differently afterwards, through the document or the single-value reads.
TEST(ProfileDocument, AChangeNeverChangesWhatItDidNotTouch) {
    const struct {
        const char *name;
        QByteArray file;
        std::function<bool(ProfileDocument &)> change;
        QByteArray written; // "" when only the read back is checked
    } cases[] = {
        {"Latin-1 stays Latin-1", "[S]\nold=Gr\xfc\xdf" "e\n",
         [](ProfileDocument &d) { return d.SetValues("S", {{"new", "é"}}); },
         "[S]\r\nold=Gr\xfc\xdf" "e\r\nnew=\xe9\r\n"},
        {"removing the last Latin-1 byte leaves bytes that are valid UTF-8",
         "[Mai\xef\xbb\xbfn]\nNeme=1\n[X]\nk=\xe9\n[T\xc3\xa9]\nk=2\n",
         [](ProfileDocument &d) { return d.RemoveSection("X"); },
         "[Mai\xc3\xaf\xc2\xbb\xc2\xbfn]\r\nNeme=1\r\n[T\xc3\x83\xc2\xa9]\r\nk=2\r\n"},
        {"changing the last Latin-1 byte to plain text", "[Mai\xef\xbb\xbfn]\nNeme=1\n[X]\nk=\xe9\n",
         [](ProfileDocument &d) { return d.SetValues("X", {{"k", "e"}}); }, ""},
        {"a character Latin-1 cannot hold", "[S]\nold=Gr\xfc\xdf" "e\n",
         [](ProfileDocument &d) { return d.SetValues("S", {{"new", "名"}}); },
         "[S]\r\nold=Gr\xc3\xbc\xc3\x9f" "e\r\nnew=\xe5\x90\x8d\r\n"},
        {"a Latin-1 text that starts with the bytes of a byte-order mark",
         "\xef\xbb\xbf\xef\xbb\xbf[A]\nk=\xe9\n[B]\nk=1\n", [](ProfileDocument &d) { return d.RemoveSection("B"); },
         ""},
        // (Reading drops two marks: one by itself and one the UTF-8 decoder drops.)
        {"a UTF-8 text that starts with a byte-order mark of its own",
         "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf[A]\nk=1\n[B]\nk=2\n", [](ProfileDocument &d) { return d.RemoveSection("B"); },
         "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf[A]\r\nk=1\r\n"},
    };
    for (const auto &c : cases) {
        writeAll(iniPath(), c.file);
        ProfileDocument doc = ProfileDocument::Read(iniPath());
        ASSERT_TRUE(c.change(doc)) << c.name;
        const QByteArray bytes = doc.Bytes();
        if (!c.written.isEmpty()) {
            EXPECT_EQ(bytes, c.written) << c.name;
        }
        EXPECT_EQ(Everything(ProfileDocument::FromBytes(bytes)), Everything(doc)) << c.name;
        writeAll(iniPath(), bytes);
        EXPECT_EQ(Everything(ProfileDocument::Read(iniPath())), Everything(doc)) << c.name;
    }
    // The single-value writes follow the same rule.
    writeAll(iniPath(), "[Mai\xef\xbb\xbfn]\nNeme=1\n[X]\nk=\xe9\n");
    ASSERT_TRUE(WritePrivateProfileString(QString("X"), std::nullopt, std::nullopt, iniPath()));
    EXPECT_EQ(get(QString("Maiï»¿n"), QString("Neme")), "1");
}

// Read as a regular file of its own, a document refuses what stands in the file's place without
// following it or waiting on it; a missing file still reads as empty.
TEST(ProfileDocument, RegularFileOnlyRefusesLinksAndFifos) {
    const QString home = qbltest::TestHome();
    writeAll(home + "/real.ini", "[A]\nk=1\n");
    ASSERT_TRUE(QFile::link(home + "/real.ini", home + "/link.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/fifo.ini").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(home + "/folder.ini"));
    const struct {
        const char *file;
        bool readable;
        const char *why;
    } cases[] = {{"real.ini", true, ""},
                 {"absent.ini", true, ""},
                 {"link.ini", false, "symbolic link"},
                 {"fifo.ini", false, "not a regular file"},
                 {"folder.ini", false, "not a regular file"}};
    for (const auto &c : cases) {
        const ProfileDocument doc = ProfileDocument::Read(home + "/" + c.file, ProfileOpen::RegularFileOnly);
        EXPECT_EQ(doc.readable(), c.readable) << c.file;
        EXPECT_TRUE(doc.error().contains(c.why)) << c.file << ": " << doc.error().toStdString();
    }
    EXPECT_EQ(ProfileDocument::Read(home + "/real.ini", ProfileOpen::RegularFileOnly).Value("A", "k"), "1");
    EXPECT_EQ(ProfileDocument::Read(home + "/link.ini").Value("A", "k"), "1") << "followed unless asked not to";
}

// The settings files read by key (the table settings, the ignored columns) follow a link to a
// regular file, but nothing else in their place is waited on or read to its end: a FIFO, a link to
// a device, a file larger than any settings file. Reads give the default and writes refuse it,
// leaving it as it is.
TEST(PrivateProfile, OnlyARegularFileIsRead) {
    const QString home = qbltest::TestHome();
    writeAll(home + "/real.ini", "[A]\nk=1\n");
    ASSERT_TRUE(QFile::link(home + "/real.ini", home + "/link.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/fifo.ini").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", home + "/zero.ini"));
    {
        QFile huge(home + "/huge.ini");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(kTextFileMaxBytes + 1)); // sparse: no disk space taken
    }
    const struct {
        const char *file;
        const char *value; // what A/k reads
        bool writable;
        const char *refusal; // what the reader is told
    } cases[] = {{"link.ini", "1", true, ""},
                 {"absent.ini", "none", true, ""},
                 {"fifo.ini", "none", false, "it is not a regular file"},
                 {"zero.ini", "none", false, "it is not a regular file"},
                 {"huge.ini", "none", false, "it is larger than 67108864 bytes"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = home + "/" + c.file;
        QString out, refusal = "unset";
        GetPrivateProfileString(QString("A"), QString("k"), QString("none"), out, 255, path, &refusal);
        EXPECT_EQ(out, QString::fromLatin1(c.value));
        EXPECT_EQ(refusal, QString::fromLatin1(c.refusal));
        refusal = "unset";
        GetPrivateProfileInt("A", "k", 0, path, &refusal);
        EXPECT_EQ(refusal, QString::fromLatin1(c.refusal));
        EXPECT_EQ(WritePrivateProfileString(QString("A"), QString("j"), QString("2"), path), c.writable);
    }
    EXPECT_EQ(QFileInfo(home + "/huge.ini").size(), kTextFileMaxBytes + 1);
    EXPECT_TRUE(QFileInfo(home + "/zero.ini").isSymLink());
}

} // namespace

namespace {

// A file whose writes refuse a symbolic link in its place (RefuseLinkAt: a file in a folder others
// could have planted something in) is read the same way: a link there is refused, never followed.
TEST(PrivateProfile, AFileThatRefusesLinksIsNeverReadThroughOne) {
    const QString home = qbltest::TestHome();
    writeAll(home + "/real.ini", "[A]\nk=1\n");
    ASSERT_TRUE(QFile::link(home + "/real.ini", home + "/guarded.ini"));
    RefuseLinkAt(home + "/guarded.ini");
    QString out;
    GetPrivateProfileString(QString("A"), QString("k"), QString("none"), out, 255, home + "/guarded.ini");
    EXPECT_EQ(out, "none");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, home + "/guarded.ini"), 7);
}

} // namespace
