#include "core/frmOptions.h"

#include "core/OptionSettings.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "util/modNumbers.h"
#include "util/modRegistry.h"
#include "widgets/NumericBox.h"
#include "widgets/modHelp.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kBr = QStringLiteral("\r\n");
const QString kPara = QStringLiteral("\r\n\r\n");
constexpr int kMaxRowsTab = 2;
constexpr int kNumberBoxLength = 8;

QCheckBox *checkBox(const QString &name, const QString &caption) {
    auto *box = new QCheckBox(caption);
    box->setObjectName(name);
    return box;
}

QLineEdit *numberBox(const QString &name) {
    auto *box = new QLineEdit;
    box->setObjectName(name);
    box->setMaxLength(kNumberBoxLength);
    MakeNumericBox(box);
    return box;
}

// The value of a number box: the number its text begins with, an exponent form included ("2e3" is
// 2000; a pasted "1e9999" is far too large), rounded half to even; error 6 (Overflow) outside the
// 32-bit range, so that such a text is refused rather than read as its first digits.
qint32 boxNumber(const QString &text) {
    static const QRegularExpression lead(QStringLiteral("^[ \\t]*([+-]?(?:\\d+\\.?\\d*|\\.\\d+))(?:[eE]([+-]?\\d+))?"));
    const QRegularExpressionMatch m = lead.match(text);
    if (!m.hasMatch())
        return 0;
    if (m.captured(2).isEmpty())
        return ValLong(m.captured(1));
    bool ok = false;
    const double value = (m.captured(1) + QLatin1Char('e') + m.captured(2)).toDouble(&ok);
    if (!ok && !m.captured(2).startsWith(QLatin1Char('-')))
        return RoundToLong(HUGE_VAL); // beyond any double: overflow
    return RoundToLong(ok ? value : 0.0);
}

// Writes a flag as 1 or 0 and returns the global's value: on exactly when 1 was stored.
bool saveFlag(const QString &key, const QString &name, const QAbstractButton *box) {
    const int value = box->isChecked() ? 1 : 0;
    SetValueLong(HKEY_CURRENT_USER, key, name, value);
    return value == 1;
}

} // namespace

frmOptions::frmOptions(QWidget *parent) : OptionsFrame(parent) {
    setObjectName(QStringLiteral("frmOptions"));
    BindHelpTopic(this, QStringLiteral("options"));
    setWindowTitle(QStringLiteral("Options"));
    buildTabs();
    loadValues();
    FinishLayout();
    connect(tabOptions, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == kMaxRowsTab)
            txtMaxRows->setFocus();
    });
}

bool frmOptions::ShowUp(QWidget *parent) {
    frmOptions dlg(parent);
    dlg.ShowModal();
    return dlg.mblnSaved;
}

void frmOptions::buildTabs() {
    buildStartupTabs();
    buildTextComparisonTabs();
    buildRecordsetTabs();
    buildObjectTabs();

    // On no tab: the user never sees it.
    chkPrompt = checkBox(QStringLiteral("chkPrompt"), QStringLiteral("Prompt to save comparison process"));
    chkPrompt->setParent(this);
    chkPrompt->hide();
}

void frmOptions::buildStartupTabs() {
    chkAutoConnect = checkBox(QStringLiteral("chkAutoConnect"), QStringLiteral("Connect to SQL Server(s) at startup"));
    AddOptionTab(QStringLiteral("Auto Connect"),
                 QStringLiteral("The program can automatically connect to SQL Server(s) at startup"),
                 {QStringLiteral("The program can automatically connect to SQL Server(s) at startup.")},
                 chkAutoConnect);

    chkShowOwners = checkBox(QStringLiteral("chkShowOwners"), QStringLiteral("Show Ownership of database objects"));
    AddOptionTab(QStringLiteral("Show Owners"), QStringLiteral("The program can show Ownership property of objects"),
                 {QStringLiteral("The program can show Ownership property of objects."),
                  QStringLiteral("Each database object is owned by either a user or a role.  If the owner is a role, "
                                 "the object is co-owned by every user belonging to that role.") +
                      kPara + QStringLiteral("(Each object also has privileges associated with it.  ") +
                      QStringLiteral("A privilege grants a particular authority to an object for either an individual "
                                     "user or for all users belonging to a particular role.)")},
                 chkShowOwners);

    txtMaxRows = numberBox(QStringLiteral("txtMaxRows"));
    AddOptionTab(
        QStringLiteral("Rows to Display"),
        QStringLiteral("You can specify maximum number of rows to be displayed in differences table"),
        {QStringLiteral("When comparing data in selected tables, differences are displayed in a table.") + kPara +
         QStringLiteral("If the number of rows with different data reaches couple of thousands, it is not "
                        "practical to display all of them on the screen.") +
         kPara + QStringLiteral("You can specify maximum number of rows to be displayed in differences table.")},
        txtMaxRows);
}

void frmOptions::buildTextComparisonTabs() {
    chkCaseSensitive = checkBox(QStringLiteral("chkCaseSensitive"), QStringLiteral("Make comparisons case sensitive"));
    AddOptionTab(
        QStringLiteral("Case Sensitivity"), QStringLiteral("All comparisons can be case sensitive or insensitive"),
        {QStringLiteral("All comparisons are by default case insensitive.") + kBr +
             QStringLiteral("You can make them case sensitive by checking on the checkbox below."),
         QStringLiteral("Term 'case sensitivity' describes a program's ability to distinguish between uppercase "
                        "(capital) and lowercase (small) letters.") +
             kPara +
             QStringLiteral("A default SQL Server installation is case insensitive, which means that SQL Server will "
                            "not differentiate between upper and lower case characters/letters.") +
             kBr + QStringLiteral("That is, 'Select' is the same as 'SELECT' or 'select'.")},
        chkCaseSensitive);

    chkIgnoreWhitespaces = checkBox(QStringLiteral("chkIgnoreWhitespaces"), QStringLiteral("Ignore whitespaces"));
    AddOptionTab(QStringLiteral("Whitespace"),
                 QStringLiteral("All whitespace characters can be ignored during comparisons"),
                 {QStringLiteral("By default, all whitespace characters (spaces. tabs and newlines) are ignored during "
                                 "comparisons."),
                  QStringLiteral("This option can be turned off, which would cause the whitespaces to be recognized "
                                 "during comparisons.")},
                 chkIgnoreWhitespaces);

    chkIgnoreComments = checkBox(QStringLiteral("chkIgnoreComments"), QStringLiteral("Ignore comments"));
    AddOptionTab(QStringLiteral("Ignore Comments"),
                 QStringLiteral("Comments can be ignored during comparisons of stored procedures, triggers, functions "
                                "and views"),
                 {QStringLiteral("When this option is turned on, all comments in stored procedures, triggers, "
                                 "functions and views are ignored during comparisons.") +
                      kPara + QStringLiteral("(SQL Server supports two types of commenting characters:") + kBr +
                      QStringLiteral("     -- double hyphens, and") + kBr +
                      QStringLiteral("     /* ... */ forward slash-asterisk character pairs.)"),
                  QStringLiteral("The program can ignore all comments during comparisons.")},
                 chkIgnoreComments);

    chkIgnoreIndexes = checkBox(QStringLiteral("chkIgnoreIndexes"), QStringLiteral("Ignore indexes"));
    AddOptionTab(QStringLiteral("Ignore Indexes"),
                 QStringLiteral("Indexes can be ignored during comparisons of tables"),
                 {QStringLiteral("The program can ignore all indexes during comparisons of tables."),
                  QStringLiteral("When this option is turned on, all indexes (primary keys, clustered and "
                                 "non-clustered indexes) are ignored during comparisons of tables.")},
                 chkIgnoreIndexes);
}

void frmOptions::buildRecordsetTabs() {
    auto *cursorBox = new QWidget;
    auto *cursorLayout = new QVBoxLayout(cursorBox);
    cursorLayout->setContentsMargins(0, 0, 0, 0);
    optCurLoc[0] = new QRadioButton(QStringLiteral("Client-side"), cursorBox);
    optCurLoc[0]->setObjectName(QStringLiteral("optCurLoc_0"));
    optCurLoc[1] = new QRadioButton(QStringLiteral("Server-side"), cursorBox);
    optCurLoc[1]->setObjectName(QStringLiteral("optCurLoc_1"));
    cursorLayout->addWidget(optCurLoc[0]);
    cursorLayout->addWidget(optCurLoc[1]);
    AddOptionTab(QStringLiteral("Cursor Location"),
                 QStringLiteral("You can set the location of the cursor for the current recordset"),
                 {QStringLiteral("Cursor location tells the program where to create a recordset returned from calling "
                                 "the Execute method.")},
                 cursorBox);

    txtCacheSize = numberBox(QStringLiteral("txtCacheSize"));
    AddOptionTab(
        QStringLiteral("Cache Size"),
        QStringLiteral("You can specify the number of records cached in local memory (applies only to server-side "
                       "cursor location)"),
        {QStringLiteral("This property is used to fine-tune server-side cursors.") + kBr +
             QStringLiteral("Because the recordset data resides remotely on SQL Server, each time QBL accesses a "
                            "record it must make a round trip to the server.") +
             QStringLiteral(" ") +
             QStringLiteral("Tuning the Cache Size stores more records locally and makes data access performance "
                            "much faster."),
         QStringLiteral("The Cache Size option sets the number of records that the data provider keeps in the "
                        "buffer.") +
             QStringLiteral(" ") +
             QStringLiteral("The default value is one, which means that only one record at a time is retrieved into "
                            "local memory.")},
        txtCacheSize);
}

void frmOptions::buildObjectTabs() {
    chkIgnoreSysObjects = checkBox(QStringLiteral("chkIgnoreSysObjects"), QStringLiteral("Ignore system objects"));
    AddOptionTab(
        QStringLiteral("Ignore Sys. Objects"), QStringLiteral("System objects can be ignored during comparisons"),
        {QStringLiteral("The program can ignore all system objects during comparisons."),
         QStringLiteral("When this option is turned on, all system objects are ignored during comparisons.") + kBr +
             QStringLiteral("System stored procedures and UDFs can be found in the master database (for pre-SQL Server "
                            "2005) or in hidden resource database (for SQL Server 2005 or newer).") +
             QStringLiteral("  ") +
             QStringLiteral("These objects can be executed from any database and will run from the context of that "
                            "database.") +
             kBr +
             QStringLiteral("Since by definition system objects are the same for all databases within given server, "
                            "comparing system objects makes sense only when comparing databases from different "
                            "servers.")},
        chkIgnoreSysObjects);

    chkDataComp = checkBox(QStringLiteral("chkDataComp"), QStringLiteral("Show Data Comparison Options screen"));
    AddOptionTab(
        QStringLiteral("Data Comparison"), QStringLiteral("You can turn on/off Data Comparison Options screen"),
        {QStringLiteral("When this option is set on, the program displays 'Data Comparison Options' screen before "
                        "comparing data to allow for customizations of comparison process.") +
             kPara +
             QStringLiteral("When this option is set off, you can still trigger displaying the options dialog by "
                            "pressing SHIFT key while clicking 'Compare Data' button on the main screen."),
         QStringLiteral("You can turn on/off Data Comparison Options screen")},
        chkDataComp);

    chkPreserveDbSel = checkBox(QStringLiteral("chkPreserveDbSel"), QStringLiteral("Preserve database selection"));
    AddOptionTab(QStringLiteral("Preserve Selection"), QStringLiteral("The program can preserve database selection"),
                 {QStringLiteral("The program can preserve database selection (i.e. 'remember' the last database it "
                                 "accessed for given server).")},
                 chkPreserveDbSel);

    chkIgnoreColSeq = checkBox(QStringLiteral("chkIgnoreColSeq"), QStringLiteral("Ignore columns order"));
    AddOptionTab(QStringLiteral("Columns Order"),
                 QStringLiteral("Determine if column's order is to be ignored during structure comparisons"),
                 {QStringLiteral("The program can ignore columns order when comparing structure of objects."),
                  QStringLiteral("When this option is set on, the program considers two tables with the same columns "
                                 "but ordered differently as having the same structure.") +
                      kPara +
                      QStringLiteral("Note: Please note that this option applies not only to tables but also to other "
                                     "objects (like views, relationships etc).")},
                 chkIgnoreColSeq);

    chkAutoSelTargetObj =
        checkBox(QStringLiteral("chkAutoSelTargetObj"), QStringLiteral("Automatically select Target object"));
    AddOptionTab(
        QStringLiteral("Target Selection"),
        QStringLiteral("When the user selects Source object, the program can automatically find the match in Target "
                       "object"),
        {QStringLiteral("When the user selects Source object, the program can try to find matching object in Target "
                        "database.") +
             QStringLiteral("  ") +
             QStringLiteral("If the match is found, the program can automatically select Target object."),
         QStringLiteral("This option is useful when there are many objects of given type.") + kBr +
             QStringLiteral("Some databases have thousands of tables, stored procedures, etc, and manual matching of "
                            "objects to be compared may be tedious, time consuming and error prone.") +
             kBr +
             QStringLiteral("Option of automatic selection of Target objects is designed to solve this problem.")},
        chkAutoSelTargetObj);

    chkAnalyzeConstraints = checkBox(QStringLiteral("chkAnalyzeConstraints"),
                                     QStringLiteral("Treat Constraints as a separate object type"));
    AddOptionTab(
        QStringLiteral("Analyze Constraints"),
        QStringLiteral("Program can treat Constraints as a separate object type (along with Tables, Procedures, etc)"),
        {QStringLiteral("Program can treat Constraints as a separate object type (along with Tables, Procedures, "
                        "etc).") +
             QStringLiteral("  ") +
             QStringLiteral("When this option is set on, program can perform comparisons just on Constraints."),
         QStringLiteral("Constraints are dealt with when comparing structures of tables, but in some cases it may be "
                        "convenient to have differences in Constraints listed in separate report.")},
        chkAnalyzeConstraints);
}

void frmOptions::loadValues() {
    txtMaxRows->setText(QString::number(glngMaxRowsInDiffTable));
    chkAutoConnect->setChecked(GetAutoConnect());
    chkShowOwners->setChecked(GetShowOwners());
    chkDataComp->setChecked(GetShowDataCompOpt());
    chkPrompt->setChecked(GetPromptToSave());
    chkPreserveDbSel->setChecked(GetPreserveDbSel());
    optCurLoc[GetCursorConnectionUseServer() ? 1 : 0]->setChecked(true);
    txtCacheSize->setText(QString::number(glngCacheSize));
    chkCaseSensitive->setChecked(gblnCaseSensitive);
    chkIgnoreWhitespaces->setChecked(gblnIgnoreWhitespace);
    chkIgnoreComments->setChecked(gblnIgnoreComments);
    chkIgnoreIndexes->setChecked(gblnIgnoreIndexes);
    chkIgnoreSysObjects->setChecked(gblnIgnoreSysObjects);
    chkIgnoreColSeq->setChecked(gblnIgnoreColSeq);
    chkAutoSelTargetObj->setChecked(gblnAutoSelTargetObj);
    chkAnalyzeConstraints->setChecked(gblnAnalyzeConstraints);
}

bool frmOptions::ValidateData() {
    try {
        if (boxNumber(txtMaxRows->text()) < 10) {
            MsgBox(QStringLiteral("Maximum number of rows displayed in differences table cannot be smaller than 10.") +
                       kPara + QStringLiteral("Program will reset this value to 10."),
                   vbExclamation | vbOKOnly);
            txtMaxRows->setText(QStringLiteral("10"));
        }
        if (boxNumber(txtCacheSize->text()) < 1) {
            MsgBox(QStringLiteral("Cache Size cannot be smaller than 1.") + kPara +
                       QStringLiteral("Program will reset this value to 1."),
                   vbExclamation | vbOKOnly);
            txtCacheSize->setText(QStringLiteral("1"));
        }
        return true;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("frmOptions"), QStringLiteral("ValidateData"));
        return false;
    }
}

bool frmOptions::WriteData() {
    SaveOptions();
    return true;
}

void frmOptions::SaveOptions() {
    saveFlag(kRegKeyServers, QStringLiteral("AutoConnect"), chkAutoConnect);
    gblnShowOwners = saveFlag(kRegKeyServers, QStringLiteral("ShowOwners"), chkShowOwners);
    glngMaxRowsInDiffTable = boxNumber(txtMaxRows->text());
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("MaxRowsInDiffTable"), glngMaxRowsInDiffTable);
    gblnCaseSensitive = saveFlag(kRegKeyComparisons, QStringLiteral("CaseSensitive"), chkCaseSensitive);
    gblnIgnoreWhitespace = saveFlag(kRegKeyComparisons, QStringLiteral("IgnoreWhitespace"), chkIgnoreWhitespaces);
    gblnIgnoreComments = saveFlag(kRegKeyComparisons, QStringLiteral("IgnoreComments"), chkIgnoreComments);
    gblnIgnoreIndexes = saveFlag(kRegKeyComparisons, QStringLiteral("IgnoreIndexes"), chkIgnoreIndexes);
    glngCursorLocation = saveFlag(kRegKeyServers, QStringLiteral("CursorConnectionUseServer"), optCurLoc[1]) ? 2 : 3;
    glngCacheSize = boxNumber(txtCacheSize->text());
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("CacheSize"), glngCacheSize);
    gblnIgnoreSysObjects = saveFlag(kRegKeyComparisons, QStringLiteral("IgnoreSysObjects"), chkIgnoreSysObjects);
    saveFlag(kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), chkDataComp);
    saveFlag(kRegKeyComparisons, QStringLiteral("PromptToSave"), chkPrompt);
    saveFlag(kRegKeyQBL, QStringLiteral("PreserveDbSel"), chkPreserveDbSel);
    gblnIgnoreColSeq = saveFlag(kRegKeyComparisons, QStringLiteral("IgnoreColSeq"), chkIgnoreColSeq);
    gblnAutoSelTargetObj = saveFlag(kRegKeyQBL, QStringLiteral("AutoSelTargetObj"), chkAutoSelTargetObj);
    gblnAnalyzeConstraints = saveFlag(kRegKeyQBL, QStringLiteral("AnalyzeConstraints"), chkAnalyzeConstraints);
    mblnSaved = true;
}
