// The saved comparison store: golden store and list files per kind, Id allocation, re-saving,
// refused names, damaged and older stores, and failed writes that keep the old store.

#include "SavedTestUtil.h"

#include "platform/PrivateProfile.h"
#include "platform/RegistryStore.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "platform/WriteFailure.h" // tests/platform: real write failures
#include "saved/modSavedProcess.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "support/SavedProcessBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class SavedStore : public ::testing::Test {
protected:
    void SetUp() override { UseTempSavedStore(); }
    static QByteArray Bytes(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void Write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QString List(qint32 id, bool source) { return GetObjectListFileName(id, gstrDataFolder, source); }
};

// A process of one kind between SRV1.db1 and SRV2.db2; the samples below add what their kind keeps.
qbltest::SavedProcessBuilder Between(const QString &name, qint32 type, qint32 subType, const QString &db1,
                                     const QString &db2) {
    return qbltest::SavedProcessBuilder(name, type, subType).Between("SRV1", db1, "SRV2", db2);
}

// One table's data, by key.
tSavedProcess SingleTable() {
    return Between("Orders - Mar 10, 2010", 0, 40, "Sales", "Sales")
        .Method(1)
        .Tables("Orders", "Orders")
        .ObjectIds(1977058079, 2009058193);
}

// Chosen tables' data, printed.
tSavedProcess ChosenTables() {
    return Between("Chosen tables", 0, 50, "Sales", "Sales_Ünï")
        .Types("1,0,0,0,0,0,0")
        .Objects({"Customers", "Orders"})
        .Printed();
}

// One procedure's definition.
tSavedProcess OneObject() {
    return Between("One procedure", 1, 35, "A", "B").Types("0,1,0,0,0,0,0").Tables("dbo.GetOrders", "dbo.GetOrders");
}

} // namespace

TEST_F(SavedStore, GoldenStoreAndListsForEachKind) {
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    ASSERT_TRUE(AddExportInfoToSavedProcess("Orders - Mar 10, 2010", "/home/u/Documents/20100310.csv", 2).ok);
    ASSERT_TRUE(SaveComparisonProcess(ChosenTables()).ok);
    ASSERT_TRUE(SaveComparisonProcess(OneObject()).ok);
    const QByteArray expected =
        "[Orders - Mar 10, 2010]\r\n"
        "Name=Orders - Mar 10, 2010\r\nCompType=0\r\nCompSubType=40\r\nCompSubSubType=0\r\n"
        "EncObjTypes=\r\nCompMethod=1\r\nServerName1=SRV1\r\nServerName2=SRV2\r\n"
        "DbName1=Sales\r\nDbName2=Sales\r\nTableName1=Orders\r\nTableName2=Orders\r\n"
        "ExportFilePath=/home/u/Documents/20100310.csv\r\nExportType=2\r\nId=1\r\n"
        "SelCompCountSource=0\r\nSelCompCountTarget=0\r\nPrint=False\r\n"
        "ObjId1=1977058079\r\nObjId2=2009058193\r\n"
        "[Chosen tables]\r\n"
        "Name=Chosen tables\r\nCompType=0\r\nCompSubType=50\r\nCompSubSubType=0\r\n"
        "EncObjTypes=1,0,0,0,0,0,0\r\nCompMethod=-1\r\nServerName1=SRV1\r\nServerName2=SRV2\r\n"
        "DbName1=Sales\r\nDbName2=Sales_\xc3\x9cn\xc3\xaf\r\nTableName1=\r\nTableName2=\r\n"
        "ExportFilePath=\r\nExportType=0\r\nId=2\r\n"
        "SelCompCountSource=2\r\nSelCompCountTarget=2\r\nPrint=True\r\nObjId1=0\r\nObjId2=0\r\n"
        "ListStamp=<stamp>\r\n"
        "[One procedure]\r\n"
        "Name=One procedure\r\nCompType=1\r\nCompSubType=35\r\nCompSubSubType=0\r\n"
        "EncObjTypes=0,1,0,0,0,0,0\r\nCompMethod=-1\r\nServerName1=SRV1\r\nServerName2=SRV2\r\n"
        "DbName1=A\r\nDbName2=B\r\nTableName1=dbo.GetOrders\r\nTableName2=dbo.GetOrders\r\n"
        "ExportFilePath=\r\nExportType=0\r\nId=3\r\n"
        "SelCompCountSource=0\r\nSelCompCountTarget=0\r\nPrint=False\r\nObjId1=0\r\nObjId2=0\r\n";
    // The stamp of the lists' save is new each time.
    const QString stored = QString::fromUtf8(Bytes(gstrCompsIni))
                               .replace(QRegularExpression("ListStamp=[0-9a-f]{16}\r\n"), "ListStamp=<stamp>\r\n");
    EXPECT_EQ(stored.toUtf8(), expected);
    EXPECT_EQ(Bytes(gstrDataFolder + "qbl_002_src.txt"), QByteArray("Customers\r\nOrders\r\n"));
    EXPECT_EQ(Bytes(gstrDataFolder + "qbl_002_tgt.txt"), QByteArray("Customers\r\nOrders\r\n"));
    EXPECT_FALSE(QFile::exists(List(1, true)));
    EXPECT_FALSE(QFile::exists(List(3, false)));
    EXPECT_EQ(QDir(gstrDataFolder).entryList(QDir::Files).size(), 3) << "no temporary file left behind";

    // Each kind reads back as it was saved.
    for (tSavedProcess saved : {SingleTable(), ChosenTables(), OneObject()}) {
        const SavedProcessReadResult r = GetSavedProcessDetails(saved.strName);
        ASSERT_TRUE(r.found) << saved.strName.toStdString();
        EXPECT_TRUE(r.warnings.isEmpty());
        EXPECT_TRUE(r.error.isEmpty());
        const tSavedProcess &p = r.process;
        EXPECT_EQ(p.CompType, saved.CompType);
        EXPECT_EQ(p.CompSubType, saved.CompSubType);
        EXPECT_EQ(p.EncObjTypes, saved.EncObjTypes);
        EXPECT_EQ(p.CompMethod, saved.CompMethod);
        EXPECT_EQ(p.DbName2, saved.DbName2);
        EXPECT_EQ(p.TableName1, saved.TableName1);
        EXPECT_EQ(p.SourceList, saved.SourceList);
        EXPECT_EQ(p.TargetList, saved.TargetList);
        EXPECT_EQ(p.Print, saved.Print);
        EXPECT_EQ(p.ObjId1, saved.ObjId1);
        EXPECT_EQ(p.ObjId2, saved.ObjId2);
    }
    EXPECT_EQ(GetSavedProcessDetails("Orders - Mar 10, 2010").process.ExportFilePath, "/home/u/Documents/20100310.csv");
}

TEST_F(SavedStore, PropertiesText) {
    tSavedProcess p = ChosenTables();
    p.CompType = 1;
    p.CompSubType = 30;
    p.CompSubSubType = 40;
    p.ExportFilePath = "/tmp/report.txt";
    ASSERT_TRUE(SaveComparisonProcess(p).ok);
    EXPECT_EQ(SavedProcessPropertiesText("Chosen tables"),
              "Comparison Process Name: Chosen tables\r\nComparison Process Id: 1\r\n\r\n"
              "Comparison Type: Meta-Data Comparison\r\nComparison Sub Type: Selective\r\n"
              "Comparison Sub Sub Type: Details\r\nObject Types: Tables\r\n\r\n"
              "Number of objects compared: 2\r\n\r\nSource: SRV1.Sales\r\nTarget: SRV2.Sales_Ünï\r\n\r\n"
              "Export File Path: /tmp/report.txt\r\n\r\nAutomatically print final report: Yes\r\n");
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    ASSERT_TRUE(AddExportInfoToSavedProcess(SingleTable().strName, "/x/a.htm", 1).ok);
    const QString single = SavedProcessPropertiesText(SingleTable().strName);
    EXPECT_TRUE(single.contains("Comparison Method: Primary Key\r\n\r\nSource: SRV1.Sales.Orders\r\n"));
    EXPECT_TRUE(single.contains("Export Type: Hyper Text Markup Language (HTML) file\r\n"));
    EXPECT_TRUE(single.endsWith("No\r\n\r\nSource Object Id: 1977058079\r\n\r\nTarget Object Id: 2009058193\r\n"));
    EXPECT_EQ(SavedProcessPropertiesText(""), "");
}

TEST_F(SavedStore, IdAllocationTakesTheLowestFreeId) {
    EXPECT_EQ(GetNewProcessId(), 1);
    EXPECT_EQ(CountSavedProcesses(), 0);
    EXPECT_EQ(GetSavedProcessNameById(1), "");
    Write(gstrCompsIni, "[a]\r\nId=1\r\n[b]\r\nId=2\r\n[NoId]\r\nName=NoId\r\n[d]\r\nId=4\r\n");
    EXPECT_EQ(GetNewProcessId(), 3);
    EXPECT_EQ(GetSavedProcessNameById(4), "d");
    EXPECT_EQ(SavedProcessNames(), (QStringList{"a", "b", "NoId", "d"}));
    Write(gstrCompsIni, "[b]\r\nId=2\r\n[c]\r\nId=3\r\n");
    EXPECT_EQ(GetNewProcessId(), 1);
    tSavedProcess p = OneObject();
    p.strName = "new";
    EXPECT_EQ(SaveComparisonProcess(p).lngId, 1);
    EXPECT_EQ(GetSavedProcessNameById(1), "new");
}

// A run by Id reads the count, the name and the details in one go; a section that repeats an
// earlier name is no process of its own (every look-up by name finds the earlier one).
TEST_F(SavedStore, ReadingAProcessById) {
    EXPECT_EQ(GetSavedProcessById(1).count, 0);
    EXPECT_FALSE(GetSavedProcessById(1).read.found);
    Write(gstrCompsIni, "[a]\r\nId=1\r\n[b]\r\nId=2\r\nServerName1=S\r\nSelCompCountSource=1\r\n"
                        "[c]\r\nId=2\r\n[A]\r\nId=7\r\n[NoId]\r\nName=NoId\r\n");
    Write(List(2, true), "T\r\n");
    const struct {
        qint32 id;
        const char *name; // "" when no process has the Id
    } cases[] = {{1, "a"}, {2, "b"}, {7, ""}, {0, ""}, {-1, ""}, {3, ""}};
    for (const auto &c : cases) {
        const SavedProcessByIdResult r = GetSavedProcessById(c.id);
        EXPECT_EQ(r.count, 5) << c.id;
        EXPECT_EQ(r.read.found, *c.name != 0) << c.id;
        EXPECT_EQ(r.read.process.strName, QString::fromLatin1(c.name)) << c.id;
        if (c.id >= 1) {
            EXPECT_EQ(GetSavedProcessNameById(c.id), QString::fromLatin1(c.name)) << c.id;
        }
    }
    const SavedProcessReadResult b = GetSavedProcessById(2).read;
    EXPECT_EQ(b.process.lngId, 2);
    EXPECT_EQ(b.process.ServerName1, "S");
    EXPECT_EQ(b.process.SourceList, QStringList{"T"});
    EXPECT_TRUE(b.warnings.isEmpty());
}

TEST_F(SavedStore, SavingOverAProcessKeepsItsIdAndReplacesItsLists) {
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    ASSERT_EQ(SaveComparisonProcess(ChosenTables()).lngId, 2);
    tSavedProcess again = ChosenTables();
    again.strName = "CHOSEN TABLES"; // names match without regard to case
    again.SelCompCountSource = 1;
    again.SourceList = {"Invoices"};
    again.SelCompCountTarget = 0;
    again.TargetList.clear();
    const SavedProcessSaveResult r = SaveComparisonProcess(again);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.lngId, 2);
    EXPECT_EQ(CountSavedProcesses(), 2);
    EXPECT_EQ(Bytes(List(2, true)), QByteArray("Invoices\r\n"));
    EXPECT_FALSE(QFile::exists(List(2, false)));
    const SavedProcessReadResult back = GetSavedProcessDetails("Chosen tables");
    EXPECT_EQ(back.process.lngId, 2);
    EXPECT_EQ(back.process.SourceList, QStringList{"Invoices"});
    EXPECT_TRUE(back.warnings.isEmpty());

    ASSERT_TRUE(DeleteSavedProcess("Chosen tables").ok);
    EXPECT_FALSE(QFile::exists(List(2, true)));
    EXPECT_EQ(SavedProcessNames(), QStringList{SingleTable().strName});
}

TEST_F(SavedStore, RefusedNames) {
    const QString tooLong(kMaxProcessNameLength + 1, 'x');
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {"", "Please enter a name for comparison process."},
        {"a]b", "The name of a comparison process cannot contain \"]\"."},
        {"[a", "The name of a comparison process cannot start with \"[\"."},
        {"a=b", "The name of a comparison process cannot contain \"=\"."},
        {"a\nb", "The name of a comparison process cannot contain a line break."},
        {"a\rb", "The name of a comparison process cannot contain a line break."},
        {tooLong, "The name of a comparison process can be at most 254 characters long."},
        {"a[b", ""},
        {QString(kMaxProcessNameLength, 'x'), ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ValidateProcessName(c.name), c.message) << c.name.toStdString();
        tSavedProcess p = OneObject();
        p.strName = c.name;
        const SavedProcessSaveResult r = SaveComparisonProcess(p);
        EXPECT_EQ(r.ok, c.message.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(r.error, c.message);
        if (r.ok) {
            EXPECT_EQ(GetSavedProcessNameById(r.lngId), c.name);
        }
    }
    EXPECT_EQ(CountSavedProcesses(), 2);
}

TEST_F(SavedStore, LongValuesRoundTripWhole) {
    tSavedProcess p = SingleTable();
    ASSERT_TRUE(SaveComparisonProcess(p).ok);
    const QString path = "/home/u/" + QString(600, 'd') + "/export.csv";
    ASSERT_TRUE(AddExportInfoToSavedProcess(p.strName, path, 2).ok);
    EXPECT_EQ(GetSavedProcessDetails(p.strName).process.ExportFilePath, path);
}

// Names with line breaks, "]" and "%" are stored and read back whole; a later save of the same
// process with plain names stores them as they are again, and an older store's "%" is kept.
TEST_F(SavedStore, NamesWithLineBreaksRoundTrip) {
    tSavedProcess p = SingleTable();
    p.ServerName1 = "SRV\\one";
    p.DbName2 = "Sales%25";
    p.TableName1 = "Order\nLines]";
    p.TableName2 = "Order\r\nLines 100%";
    const SavedProcessSaveResult saved = SaveComparisonProcess(p);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    const tSavedProcess back = GetSavedProcessDetails(p.strName).process;
    EXPECT_EQ(back.ServerName1, p.ServerName1);
    EXPECT_EQ(back.DbName2, p.DbName2);
    EXPECT_EQ(back.TableName1, p.TableName1);
    EXPECT_EQ(back.TableName2, p.TableName2);
    EXPECT_EQ(back.DbName1, "Sales");

    p.TableName1 = p.TableName2 = "Plain%25";
    ASSERT_TRUE(SaveComparisonProcess(p).ok);
    EXPECT_EQ(GetSavedProcessDetails(p.strName).process.TableName1, "Plain%25");
    EXPECT_EQ(GetSavedProcessDetails(p.strName).process.DbName2, "Sales%25");
    EXPECT_TRUE(Bytes(gstrCompsIni).contains("TableName1=Plain%25\r\nTableName2=Plain%25\r\n"))
        << Bytes(gstrCompsIni).constData();
    EXPECT_TRUE(Bytes(gstrCompsIni).contains("NamesEscaped=0\r\n"));
}

TEST_F(SavedStore, OlderAndDamagedStores) {
    // A store written before ObjId2 existed; numbers with trailing text; a bad Print; garbage lines.
    Write(gstrCompsIni, "garbage before any section\n[Old]\nName=Old\nCompSubType=40 x\nCompMethod=-1\n"
                        "Id=5\nSelCompCountSource=3\nPrint=maybe\nObjId1=12.6\nno equals sign here\n"
                        "[Broken\nId=abc\n");
    Write(List(5, true), "T1\nT2\n");
    const SavedProcessReadResult r = GetSavedProcessDetails("old");
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.process.CompType, 0) << "a missing CompType reads as data";
    EXPECT_EQ(r.process.CompSubType, 40);
    EXPECT_EQ(r.process.CompMethod, -1);
    EXPECT_EQ(r.process.lngId, 5);
    EXPECT_FALSE(r.process.Print);
    EXPECT_EQ(r.process.ObjId1, 13);
    EXPECT_EQ(r.process.ObjId2, 0);
    EXPECT_EQ(r.process.SourceList, (QStringList{"T1", "T2"}));
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_EQ(r.warnings.at(0), "Inconsistent data while retrieving details of saved comparison process.\r\n\r\n"
                                "Comparison Id: 5\r\n\r\nSource objects count: 3\r\n\r\nSource objects in file: 2");
    EXPECT_EQ(GetNewProcessId(), 1);

    const SavedProcessReadResult none = GetSavedProcessDetails("");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.process.CompType, -1);
    EXPECT_EQ(none.process.CompMethod, -1);
    EXPECT_FALSE(GetSavedProcessDetails("Nobody").found);
    EXPECT_FALSE(AddPrintInfoToSavedProcess("Nobody", true).ok);
}

TEST_F(SavedStore, FailedWritesLeaveTheStoreIntact) {
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    const QByteArray before = Bytes(gstrCompsIni);

    tSavedProcess lineBreak = OneObject();
    lineBreak.ExportFilePath = "/tmp/x\n[Injected]";
    SavedProcessSaveResult r = SaveComparisonProcess(lineBreak);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("Failed to save the comparison process \"One procedure\"")) << r.error.toStdString();

    // The new process's list file cannot be written: nothing of it is stored.
    QDir().mkpath(List(2, true));
    r = SaveComparisonProcess(ChosenTables());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("qbl_002_src.txt")) << r.error.toStdString();

    // The target's list file cannot be written after the source's was: nothing is stored.
    ASSERT_TRUE(QDir(List(2, true)).removeRecursively());
    QDir().mkpath(List(2, false));
    r = SaveComparisonProcess(ChosenTables());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("qbl_002_tgt.txt")) << r.error.toStdString();

    EXPECT_EQ(Bytes(gstrCompsIni), before);
    EXPECT_FALSE(GetSavedProcessDetails(SingleTable().strName).process.Print);
}

// A save that fails, wherever it fails, leaves the store and both list files as they were and
// no file of its own behind: the ini that cannot be written (a full disk), a store that is a
// symbolic link, a store the user made read-only. The failed save would replace the source list
// and remove the target list (a count of 0).
TEST_F(SavedStore, FailedSaveKeepsTheStoreAndItsListsTogether) {
    const struct {
        const char *name;
        std::function<std::shared_ptr<void>()> arrange; // what makes the save fail, while it lives
        const char *says;
    } cases[] = {
        {"the store cannot be written",
         [] {
             // Room for the new lists, not for the store.
             return std::make_shared<qbltest::FileSizeLimit>(Bytes(gstrCompsIni).size() / 2);
         },
         "could not be written"},
        {"the store is a symbolic link",
         [] {
             const QString real = qbltest::TestHome() + "/real_comps.ini";
             EXPECT_TRUE(QFile::rename(gstrCompsIni, real));
             EXPECT_TRUE(QFile::link(real, gstrCompsIni));
             return std::shared_ptr<void>(nullptr, [real](void *) {
                 QFile::remove(gstrCompsIni);
                 QFile::rename(real, gstrCompsIni);
             });
         },
         "symbolic link"},
        {"the store is read-only",
         [] {
             EXPECT_TRUE(QFile::setPermissions(gstrCompsIni, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                                 QFileDevice::ReadOther));
             return std::shared_ptr<void>(nullptr, [](void *) {
                 QFile::setPermissions(gstrCompsIni, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             });
         },
         "read-only"},
    };
    for (const auto &c : cases) {
        UseTempSavedStore();
        QFile::remove(gstrCompsIni);
        ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok) << c.name;
        const tSavedProcess chosen = ChosenTables();
        const qint32 id = SaveComparisonProcess(chosen).lngId;
        ASSERT_GT(id, 0) << c.name;
        const QByteArray store = Bytes(gstrCompsIni), source = Bytes(List(id, true)), target = Bytes(List(id, false));
        ASSERT_NE(target, "<missing>") << c.name;
        const QStringList entries = qbltest::FolderEntries(gstrDataFolder);

        tSavedProcess changed = chosen;
        changed.SourceList = QStringList{"Products", "Shippers", "Suppliers"};
        changed.SelCompCountSource = 3;
        changed.TargetList.clear();
        changed.SelCompCountTarget = 0;
        SavedProcessSaveResult r;
        {
            const std::shared_ptr<void> failure = c.arrange();
            r = SaveComparisonProcess(changed);
        }
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(c.says)) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(Bytes(gstrCompsIni), store) << c.name;
        EXPECT_EQ(Bytes(List(id, true)), source) << c.name;
        EXPECT_EQ(Bytes(List(id, false)), target) << c.name;
        EXPECT_EQ(qbltest::FolderEntries(gstrDataFolder), entries) << c.name;
        const SavedProcessReadResult read = GetSavedProcessDetails(chosen.strName);
        EXPECT_TRUE(read.warnings.isEmpty()) << c.name;
        EXPECT_EQ(read.process.SourceList, chosen.SourceList) << c.name;

        // Once the cause is gone the same save succeeds, lists and all.
        ASSERT_TRUE(SaveComparisonProcess(changed).ok) << c.name;
        EXPECT_EQ(GetSavedProcessDetails(chosen.strName).process.SourceList, changed.SourceList) << c.name;
        EXPECT_FALSE(QFile::exists(List(id, false))) << c.name;
    }
}

// A program killed in the middle of a save leaves its temporary files; the next change of the
// store removes them (it holds the store alone), and nothing else: a new file of a list itself,
// which no writer makes under the store's lock, goes only once nobody holds it and it has stood
// for a while.
TEST_F(SavedStore, TheNextChangeRemovesWhatAKilledSaveLeftBehind) {
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    const QStringList stale = {".qbl_comps.ini.new-Ab12Cd", ".qbl_002_src.txt.new-x9Y8z7", ".qbl_002_tgt.txt.staged",
                               "..qbl_002_src.txt.staged.new-QwErTy"};
    const QStringList kept = {".qbl_comps.ini.keep",
                              "notes.txt",
                              "qbl_007_src.txt",
                              ".qbl_comps.ini.new-toolong1",
                              "qbl_comps.ini.new-Ab12Cd",
                              ".qbl_003_src.txt.new-Fresh1",
                              ".qbl_003_tgt.txt.new-Held12"};
    for (const QString &name : stale + kept)
        Write(gstrDataFolder + name, "x");
    const timespec hourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    for (const char *old : {".qbl_002_src.txt.new-x9Y8z7", ".qbl_003_tgt.txt.new-Held12"})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(gstrDataFolder + old).constData(), times, 0), 0);
    // A writer at work holds its new file locked.
    const int held = ::open(QFile::encodeName(gstrDataFolder + ".qbl_003_tgt.txt.new-Held12").constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // A reader leaves them: a writer might still be at work.
    EXPECT_TRUE(GetSavedProcessDetails(SingleTable().strName).found);
    EXPECT_TRUE(QFile::exists(gstrDataFolder + stale.first()));

    ASSERT_TRUE(AddPrintInfoToSavedProcess(SingleTable().strName, true).ok);
    ::close(held);
    QStringList expected = kept + QStringList{"qbl_comps.ini", ".qbl_comps.ini.flock", ".qbl_comps.ini.turn"};
    expected.sort();
    EXPECT_EQ(qbltest::FolderEntries(gstrDataFolder), expected);
}

namespace {
// The stamp of the lists the section of `name` names (ListStamp), as the store holds it.
QString ListStampOf(const QString &name) {
    return ProfileDocument::Read(gstrCompsIni).Value(name, "ListStamp").value_or(QString());
}
} // namespace

// Something that no save stages standing at the name of a staged list the store names (a FIFO, a
// folder): a reader refuses the comparison with the reason, never reading the list in place
// instead, and the next change of the store removes it.
TEST_F(SavedStore, AStagedListThatIsNotARegularFileIsRefusedAndRemoved) {
    const struct {
        const char *name;
        void (*plant)(const QString &path);
    } cases[] = {
        {"FIFO", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"folder",
         [](const QString &path) {
             ASSERT_TRUE(QDir().mkpath(path + "/inside"));
             Write(path + "/inside/file", "x");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UseTempSavedStore();
        QFile::remove(gstrCompsIni);
        const tSavedProcess chosen = ChosenTables();
        const qint32 id = SaveComparisonProcess(chosen).lngId;
        ASSERT_GT(id, 0);
        const QString stamp = ListStampOf(chosen.strName);
        ASSERT_EQ(stamp.size(), 16);
        const QFileInfo list(List(id, true));
        const QString staging = list.path() + "/." + list.fileName() + "." + stamp + ".staged";
        c.plant(staging);

        const SavedProcessReadResult read = GetSavedProcessDetails(chosen.strName);
        EXPECT_TRUE(read.error.contains(staging + "\" cannot be read: it is not a regular file"))
            << read.error.toStdString();
        ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok); // another program's change
        EXPECT_FALSE(QFileInfo::exists(staging));
        const SavedProcessReadResult again = GetSavedProcessDetails(chosen.strName);
        EXPECT_TRUE(again.error.isEmpty()) << again.error.toStdString();
        EXPECT_EQ(again.process.SourceList, chosen.SourceList);
    }
}

// The store's lock held by a program that never lets go (stopped, hung): a save and a read wait
// at most the lock wait, then fail and name the lock.
TEST_F(SavedStore, ALockHeldForEverFailsAfterTheWait) {
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    const QByteArray before = Bytes(gstrCompsIni);
    const int savedWait = SettingsLockWaitMs();
    SetSettingsLockWaitMs(50);
    {
        // Another descriptor of the lock file, as another program's: flock does not share it.
        const StoreLock holder(gstrCompsIni, StoreLock::Exclusive);
        ASSERT_TRUE(holder.locked());
        const SavedProcessSaveResult saved = SaveComparisonProcess(ChosenTables());
        EXPECT_FALSE(saved.ok);
        EXPECT_TRUE(saved.error.contains("/.qbl_comps.ini.flock")) << saved.error.toStdString();
        EXPECT_TRUE(saved.error.contains("for more than 0.05 seconds")) << saved.error.toStdString();
        const SavedProcessReadResult read = GetSavedProcessDetails(SingleTable().strName);
        EXPECT_FALSE(read.found);
        EXPECT_TRUE(read.error.contains(".flock")) << read.error.toStdString();
        EXPECT_TRUE(GetSavedProcessById(1).error.contains(".flock"));
    }
    SetSettingsLockWaitMs(savedWait);
    EXPECT_EQ(Bytes(gstrCompsIni), before);
    EXPECT_TRUE(GetSavedProcessById(1).error.isEmpty());
    EXPECT_TRUE(SaveComparisonProcess(ChosenTables()).ok);
}

// Something planted in the place of the store's lock file (a FIFO, which nobody would ever open
// for writing): a save fails at once naming the lock file; a reader reads without the lock.
TEST_F(SavedStore, ALockFileThatIsNotARegularFileIsNamed) {
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    const QString lock = gstrDataFolder + ".qbl_comps.ini.flock";
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    const SavedProcessSaveResult r = SaveComparisonProcess(ChosenTables());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("its lock file " + lock + " cannot be opened: it is not a regular file"))
        << r.error.toStdString();
    EXPECT_TRUE(GetSavedProcessDetails(SingleTable().strName).found);
    QFile::remove(lock);
}

TEST_F(SavedStore, ObjectListFiles) {
    EXPECT_EQ(GetObjectListFileName(7, "/d/", true), "/d/qbl_007_src.txt");
    EXPECT_EQ(GetObjectListFileName(1234, "/d/", false), "/d/qbl_1234_tgt.txt");
    EXPECT_TRUE(ArrayReadFromFile(9, gstrDataFolder, true).names.isEmpty()) << "no file, no names";
    Write(List(9, true), "dbo.A\r\n\r\nZo\xc3\xab\nlast");
    EXPECT_EQ(ArrayReadFromFile(9, gstrDataFolder, true).names, (QStringList{"dbo.A", "", "Zoë", "last"}));
}

TEST_F(SavedStore, ObjectTypeSets) {
    const struct {
        qint32 code;
        QString encoded;
        qint32 index;
        QString text;
    } cases[] = {{50, "1,0,0,0,0,0,0", 0, "Tables"},
                 {10, "0,1,0,0,0,0,0", 1, "Procedures"},
                 {20, "0,0,1,0,0,0,0", 2, "Functions"},
                 {30, "0,0,0,1,0,0,0", 3, "Views"},
                 {40, "0,0,0,0,1,0,0", 4, "Triggers"},
                 {60, "0,0,0,0,0,1,0", 5, "Relationships"},
                 {80, "0,0,0,0,0,0,1", 6, "Constraints"},
                 {0, "0,0,0,0,0,0,0", -1, "N/A"},
                 {70, "", -1, "N/A"}};
    for (const auto &c : cases) {
        EXPECT_EQ(ObjTypeToEncObjTypes(c.code), c.encoded) << c.code;
        EXPECT_EQ(EncObjTypesToIndex(c.encoded), c.index) << c.code;
        EXPECT_EQ(EncObjTypesToText(c.encoded), c.text) << c.code;
    }
    EXPECT_TRUE(ValidateEncObjTypes("0,1,0,0,0,1"));
    EXPECT_EQ(EncObjTypesToText("0,1,0,0,0,1"), "Procedures, Relationships");
    EXPECT_EQ(EncObjTypesToText("1,1,0,0,0,0,1"), "Tables, Procedures, Constraints");
    EXPECT_EQ(EncObjTypesToIndex("1,1,0,0,0,0,0"), -1);
    for (const QString bad : {"", "1,0,0", "1,0,0,0,0,0,0,0", "1,,0,0,0,0,00", "2,0,0,0,0,0,0"})
        EXPECT_FALSE(ValidateEncObjTypes(bad)) << bad.toStdString();
    EXPECT_EQ(GetCompSubTypeName(40), "Single Table");
    EXPECT_EQ(GetCompSubSubTypeName(30), "Simple");
    EXPECT_EQ(GetExportTypeName(2), "Excel - Comma Separated Values (CSV) file");
    EXPECT_EQ(GetCompTypeName(-1), "N/A");
}

namespace {

// Every stored process has an Id of its own and, on both sides, the list it was saved with.
void ExpectOwnIdsAndLists(int count, const std::function<QStringList(const QString &)> &listOf) {
    const QStringList names = SavedProcessNames();
    ASSERT_EQ(names.size(), count);
    QSet<qint32> ids;
    for (const QString &name : names) {
        const tSavedProcess p = GetSavedProcessDetails(name).process;
        ids.insert(p.lngId);
        EXPECT_EQ(p.SourceList, listOf(name)) << name.toStdString();
        EXPECT_EQ(p.TargetList, listOf(name)) << name.toStdString();
    }
    EXPECT_EQ(ids.size(), count);
    EXPECT_FALSE(ids.contains(0));
}

// Several writers saving at once, each its own processes with lists of its own: every process
// gets an Id of its own, every list file holds its own process's objects, and no writer gives
// up while others hold the store. Readers meanwhile always see whole processes.
TEST_F(SavedStore, WritersSavingAtOnceNeverShareAnId) {
    constexpr int kWriters = 3;
    constexpr int kSaves = 20;
    std::atomic<int> failures{0};
    std::mutex errorMutex;
    QString firstError;
    std::atomic<int> halfSeen{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([w, &failures, &errorMutex, &firstError] {
            for (int i = 0; i < kSaves; ++i) {
                const QString name = QStringLiteral("w%1-%2").arg(w).arg(i);
                const tSavedProcess p = Between(name, 1, 30, "Sales", "Sales").Objects({name + "-a", name + "-b"});
                const SavedProcessSaveResult r = SaveComparisonProcess(p);
                if (!r.ok) {
                    ++failures;
                    const std::lock_guard<std::mutex> lock(errorMutex);
                    firstError = firstError.isEmpty() ? r.error : firstError;
                }
            }
        });
    std::thread reader([&] {
        while (writing) {
            const QStringList names = SavedProcessNames();
            if (names.isEmpty())
                continue;
            const SavedProcessReadResult r = GetSavedProcessDetails(names.last());
            if (!r.warnings.isEmpty() || r.process.SourceList.value(0) != names.last() + "-a")
                ++halfSeen;
        }
    });
    for (std::thread &t : threads)
        t.join();
    writing = false;
    reader.join();

    EXPECT_EQ(failures, 0) << firstError.toStdString();
    EXPECT_EQ(halfSeen, 0);
    ExpectOwnIdsAndLists(kWriters * kSaves, [](const QString &name) { return QStringList{name + "-a", name + "-b"}; });
}

// Programs, not only threads: each child saves its own processes into the same store. Half of
// them have a data folder of their own (another XDG_DATA_HOME, as a scheduler beside a desktop
// session): every program that opens the store still meets the same lock.
TEST_F(SavedStore, ProgramsSavingAtOnceNeverShareAnId) {
    constexpr int kPrograms = 4;
    constexpr int kSaves = 12;
    const QString otherDataHome = qbltest::TestHome() + QStringLiteral("/other-data-home");
    std::vector<pid_t> children;
    for (int c = 0; c < kPrograms; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c % 2 == 1)
                qputenv("XDG_DATA_HOME", QFile::encodeName(otherDataHome));
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) {
                const QString name = QStringLiteral("p%1-%2").arg(c).arg(i);
                const tSavedProcess p = Between(name, 1, 30, "Sales", "Sales").Objects({name});
                failed += SaveComparisonProcess(p).ok ? 0 : 1;
            }
            ::_exit(failed);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed in a child";
    }
    ExpectOwnIdsAndLists(kPrograms * kSaves, [](const QString &name) { return QStringList{name}; });
    // Beside the store and its lists there are its two lock files, nothing else.
    const QStringList hidden = QDir(gstrDataFolder)
                                   .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                                   .filter(QRegularExpression("^\\."));
    EXPECT_EQ(hidden, (QStringList{".qbl_comps.ini.flock", ".qbl_comps.ini.turn"}));
}

} // namespace

namespace {

// The list a process keeps of one side: none for a count below 1.
QStringList KeptList(const tSavedProcess &p, bool source) {
    return (source ? p.SelCompCountSource : p.SelCompCountTarget) < 1 ? QStringList()
                                                                      : (source ? p.SourceList : p.TargetList);
}

// The process reads back whole as `expected`: its section (told apart by its first table) and
// both of its lists, without a warning.
void ExpectWhole(const tSavedProcess &expected) {
    const SavedProcessReadResult r = GetSavedProcessDetails(expected.strName);
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(" | ").toStdString();
    EXPECT_EQ(r.process.TableName1, expected.TableName1);
    EXPECT_EQ(r.process.SourceList, KeptList(expected, true));
    EXPECT_EQ(r.process.TargetList, KeptList(expected, false));
}

// The hidden files in the data folder (staged lists, temporaries), the store's lock files aside.
QStringList HiddenFiles() {
    QStringList hidden = QDir(gstrDataFolder)
                             .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                             .filter(QRegularExpression("^\\."));
    hidden.removeAll(".qbl_comps.ini.flock");
    hidden.removeAll(".qbl_comps.ini.turn");
    return hidden;
}

// Two versions of one comparison of picked procedures, with lists of their own: the older picks
// two on each side, the newer three on the source side and none on the target side.
tSavedProcess Older() { return Between("Nightly", 1, 30, "Sales", "Sales").Tables("older", "").Objects({"a1", "a2"}); }
tSavedProcess Newer() {
    tSavedProcess p = Between("Nightly", 1, 30, "Sales", "Sales").Tables("newer", "").Objects({"n1", "n2", "n3"});
    p.SelCompCountTarget = 0;
    p.TargetList.clear();
    return p;
}

// Saves `p` in a child program that is killed (SIGKILL) when its save reaches `step`; true when
// it was killed.
bool SaveKilledAt(const tSavedProcess &p, const char *step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QBL_TEST_KILL_AT", step, 1);
        SaveComparisonProcess(p);
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

// A save killed at each step of its change: before the store is in place the whole older
// comparison reads back, from then on the whole newer one (never the newer section with older
// lists, nor one new list with one old), and the next change of the store by anyone keeps it so
// and leaves no staged file behind.
TEST_F(SavedStore, ASaveKilledAtAnyStepLeavesTheOldOrTheNewComparisonWhole) {
    const struct {
        const char *step;
        bool newer; // what a reader sees afterwards
    } cases[] = {{"staged", false}, {"stored", true}, {"moved-1", true}, {"moved-2", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_TRUE(QDir(gstrDataFolder).removeRecursively());
        UseTempSavedStore();
        ASSERT_TRUE(SaveComparisonProcess(Older()).ok);
        ASSERT_TRUE(SaveKilledAt(Newer(), c.step)) << "the save was not killed at that step";
        const tSavedProcess expected = c.newer ? Newer() : Older();
        ExpectWhole(expected);

        ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok); // another program's change
        ExpectWhole(expected);
        EXPECT_EQ(HiddenFiles(), QStringList());
        EXPECT_EQ(Bytes(List(1, true)), c.newer ? QByteArray("n1\r\nn2\r\nn3\r\n") : QByteArray("a1\r\na2\r\n"));
        EXPECT_EQ(QFile::exists(List(1, false)), !c.newer);
    }
}

// Killed at a random moment while it saves one version after the other (a scheduler's timeout,
// a user's kill): after every kill the comparison reads whole, and stays so after the next change.
TEST_F(SavedStore, ASaveKilledAtARandomMomentLeavesAWholeComparison) {
    ASSERT_TRUE(SaveComparisonProcess(Older()).ok);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i)
                SaveComparisonProcess(i % 2 == 0 ? Newer() : Older());
        }
        ::usleep(useconds_t(2000 + (round * 7919) % 30000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const bool newer = GetSavedProcessDetails("Nightly").process.TableName1 == "newer";
        ExpectWhole(newer ? Newer() : Older());
        ASSERT_TRUE(AddPrintInfoToSavedProcess("Nightly", false).ok);
        ExpectWhole(newer ? Newer() : Older());
    }
}

// Object names with line breaks (and "%") are saved into the list files so that they read back
// whole; a later save with plain names writes them plain again, and lists of earlier saves, which
// have no marker, read as they stand ("%0A" included).
TEST_F(SavedStore, ObjectNamesWithLineBreaksReadBackWhole) {
    tSavedProcess p = Between("Breaks", 1, 30, "A", "B")
                          .Types("0,1,0,0,0,0,0")
                          .Objects({"line\nbreak", "100%", "cr\r\nlf", "tail\r"});
    ASSERT_TRUE(SaveComparisonProcess(p).ok);
    SavedProcessReadResult r = GetSavedProcessDetails("Breaks");
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(" | ").toStdString();
    EXPECT_EQ(r.process.SourceList, p.SourceList);
    EXPECT_EQ(r.process.TargetList, p.TargetList);

    p = Between("Breaks", 1, 30, "A", "B").Types("0,1,0,0,0,0,0").Objects({"plain", "100%"});
    ASSERT_TRUE(SaveComparisonProcess(p).ok);
    EXPECT_EQ(Bytes(List(1, true)), QByteArray("plain\r\n100%\r\n"));
    EXPECT_EQ(GetSavedProcessDetails("Breaks").process.SourceList, p.SourceList);

    Write(gstrCompsIni, "[Old]\r\nId=9\r\nSelCompCountSource=2\r\n");
    Write(List(9, true), "a%0Ab\r\n50%\r\n");
    r = GetSavedProcessDetails("Old");
    EXPECT_TRUE(r.warnings.isEmpty());
    EXPECT_EQ(r.process.SourceList, (QStringList{"a%0Ab", "50%"}));
}

// Saved again over a process from a window that brings no export step of its own, the process
// keeps its export file and type; a comparison that brings its own replaces them.
TEST_F(SavedStore, SavingOverAProcessKeepsItsExportStep) {
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    ASSERT_TRUE(AddExportInfoToSavedProcess(SingleTable().strName, "/home/u/orders.csv", 2).ok);
    ASSERT_TRUE(SaveComparisonProcess(SingleTable()).ok);
    tSavedProcess p = GetSavedProcessDetails(SingleTable().strName).process;
    EXPECT_EQ(p.ExportFilePath, "/home/u/orders.csv");
    EXPECT_EQ(p.ExportType, 2);

    tSavedProcess replay = SingleTable();
    replay.ExportFilePath = "/home/u/orders.htm";
    replay.ExportType = 1;
    ASSERT_TRUE(SaveComparisonProcess(replay).ok);
    p = GetSavedProcessDetails(SingleTable().strName).process;
    EXPECT_EQ(p.ExportFilePath, "/home/u/orders.htm");
    EXPECT_EQ(p.ExportType, 1);
}

// A comparison of another kind (type and sub type) saved over a process keeps its Id but none of
// its export step: a structure comparison's report file is no export of a table's data, nor a
// data comparison's CSV file one of a report. The same kind between other objects keeps it.
TEST_F(SavedStore, SavingAnotherKindOverAProcessDropsItsExportStep) {
    tSavedProcess report = OneObject();
    report.strName = "Customers - Dec 16, 2026";
    tSavedProcess otherObject = report;
    otherObject.TableName1 = otherObject.TableName2 = "dbo.GetCustomers";
    tSavedProcess data = SingleTable();
    data.strName = report.strName;
    const struct {
        tSavedProcess first, second;
        QString exportPath;
        qint32 exportType;
        bool kept;
    } cases[] = {
        {report, data, "/home/u/customers.txt", 0, false},
        {data, report, "/home/u/customers.csv", 2, false},
        {report, otherObject, "/home/u/customers.txt", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportPath.toStdString() + " " + std::to_string(c.second.CompSubType));
        DeleteSavedProcess(report.strName); // the case before's
        ASSERT_TRUE(SaveComparisonProcess(c.first).ok);
        ASSERT_TRUE(AddExportInfoToSavedProcess(report.strName, c.exportPath, c.exportType).ok);
        const qint32 id = GetSavedProcessId(report.strName);
        ASSERT_TRUE(SaveComparisonProcess(c.second).ok);
        const tSavedProcess p = GetSavedProcessDetails(report.strName).process;
        EXPECT_EQ(p.lngId, id);
        EXPECT_EQ(p.CompType, c.second.CompType);
        EXPECT_EQ(p.ExportFilePath, c.kept ? c.exportPath : QString());
        EXPECT_EQ(p.ExportType, c.kept ? c.exportType : 0);
    }
}

// An export file that is one of the program's own files, however it is spelled, is refused at
// save time (as an export step or with the process), and the store stays as it was.
TEST_F(SavedStore, AnExportOverTheProgramsOwnFilesIsRefused) {
    ASSERT_TRUE(SaveComparisonProcess(ChosenTables()).ok);
    const QString link = qbltest::TestHome() + "/comps-link.ini";
    ASSERT_TRUE(QFile::link(gstrCompsIni, link));
    const QByteArray before = Bytes(gstrCompsIni);
    const QString own[] = {
        gstrCompsIni, gstrDataFolder + "../data/./qbl_comps.ini", link, List(1, true),
        gstrDataFolder + "qbl_004_tgt.txt", RegistryFilePath(), AppDataFolder() + "/LogUnattended.txt",
        // The hidden files that go with them: new files of a safe write (the
        // next write's clean-up removes them), staged lists and lock files.
        gstrDataFolder + ".qbl_comps.ini.new-abc123", gstrDataFolder + ".qbl_001_src.txt.0123456789abcdef.staged",
        gstrDataFolder + ".qbl_comps.ini.flock", QFileInfo(RegistryFilePath()).path() + "/.registry.reg.new-Xy12Zw",
        RegistryFilePath() + ".lock"};
    for (const QString &path : own) {
        SCOPED_TRACE(path.toStdString());
        SavedProcessSaveResult r = AddExportInfoToSavedProcess(ChosenTables().strName, path, 2);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("one of the program's own files")) << r.error.toStdString();
        tSavedProcess p = SingleTable();
        p.ExportFilePath = path;
        EXPECT_FALSE(SaveComparisonProcess(p).ok);
        EXPECT_EQ(Bytes(gstrCompsIni), before);
    }
    for (const char *name : {"comps.csv", "qbl_comps.ini.csv", ".qbl_comps.csv"})
        EXPECT_TRUE(AddExportInfoToSavedProcess(ChosenTables().strName, gstrDataFolder + name, 2).ok) << name;
}
