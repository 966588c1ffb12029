#include "mainwindow/frmMainMenus.h"

#include "core/OptionsCommand.h"
#include "mainwindow/DeveloperMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainMenuCommands.h"
#include "state/Globals.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

MainMenus::CommandObserver &Observer() {
    static MainMenus::CommandObserver observer;
    return observer;
}

using Run = std::function<void(frmMain &)>;

MainMenuEntry Entry(const QString &path, const QString &name, const QString &command, Run run,
                    const QKeySequence &key = QKeySequence()) {
    MainMenuEntry e;
    e.path = path;
    e.key = key;
    e.name = name;
    e.command = command;
    e.run = std::move(run);
    return e;
}

MainMenuEntry Shared(const QString &path, const QString &name, const QString &command, QAction *frmMain::*action,
                     Run run) {
    MainMenuEntry e = Entry(path, name, command, std::move(run));
    e.windowAction = action;
    return e;
}

MainMenuEntry Separator(const QString &menu) { return Entry(menu + QStringLiteral("|-"), QString(), QString(), {}); }

const QString kFile = QStringLiteral("&File");
const QString kStructure = QStringLiteral("&Structure Comparisons");
const QString kData = QStringLiteral("&Data Comparisons");
const QString kSql = QStringLiteral("S&QL");
const QString kTools = QStringLiteral("&Tools");
const QString kHelp = QStringLiteral("&Help");
// "&Debug" would share Alt+D with the Data Comparisons menu.
const QString kDebug = QStringLiteral("De&bug");

QString Side(int i, const QString &source, const QString &target) { return i == 0 ? source : target; }

void AddFileMenu(std::vector<MainMenuEntry> &t) {
    t.push_back(Shared(kFile + QStringLiteral("|&Connect to the Server"), QStringLiteral("mnuFIleConnect"),
                       QStringLiteral("cmdConnect_Click"), &frmMain::actConnect,
                       [](frmMain &w) { w.cmdConnect_Click(); }));
    t.push_back(Separator(kFile));
    for (int i = 0; i < 2; ++i)
        t.push_back(Entry(kFile + Side(i, QStringLiteral("|Refresh - &Source"), QStringLiteral("|Refresh - &Target")),
                          QStringLiteral("mnuFileRefresh_%1").arg(i), QStringLiteral("FileRefresh(%1)").arg(i),
                          [i](frmMain &w) { MenuCommands::FileRefresh(w, i); }));
    t.push_back(Separator(kFile));
    t.push_back(Entry(kFile + QStringLiteral("|&Run Saved Comparison Process"), QStringLiteral("mnuFileRunSavedComp"),
                      QStringLiteral("RunSavedProcess(0)"), MenuCommands::RunSavedComparison,
                      QKeySequence(Qt::CTRL | Qt::Key_F5)));
    t.push_back(Separator(kFile));
    t.push_back(Entry(kFile + QStringLiteral("|E&xit"), QStringLiteral("mnuFIleExit"), QStringLiteral("Exit"),
                      [](frmMain &w) { w.close(); }));
}

void AddStructureMenu(std::vector<MainMenuEntry> &t) {
    t.push_back(Shared(kStructure + QStringLiteral("|Compare &Selected Objects"), QStringLiteral("mnuComparisonSelObj"),
                       QStringLiteral("cmdCompare_Click"), &frmMain::actCompare,
                       [](frmMain &w) { w.cmdCompare_Click(); }));
    t.push_back(Shared(kStructure + QStringLiteral("|Compare &All Objects"), QStringLiteral("mnuComparisonAllObj"),
                       QStringLiteral("cmdCompareAll_Click"), &frmMain::actCompareAll,
                       [](frmMain &w) { w.cmdCompareAll_Click(); }));
    t.push_back(Separator(kStructure));
    static const char *const kTypes[7] = {"&Tables",   "&Procedures",    "&Functions",  "&Views",
                                          "T&riggers", "R&elationships", "&Constraints"};
    struct Kind {
        const char *menu, *sub, *verb, *suffix, *name;
        bool selective, detailed;
    };
    // "&Selective Comparisons" would share its letter with "Compare &Selected Objects".
    static const Kind kKinds[4] = {
        {"&Bulk Comparisons", "&Simple", "Compare All ", "", "mnuComparisonAllObjects_Simple", false, false},
        {"&Bulk Comparisons", "&Details", "Compare All ", " - Details", "mnuComparisonAllObjects", false, true},
        {"S&elective Comparisons", "&Simple", "Compare Selected ", "", "mnuComparisonAllObjectsSelective_Simple", true,
         false},
        {"S&elective Comparisons", "&Details", "Compare Selected ", " - Details", "mnuComparisonAllObjectsSelective",
         true, true},
    };
    for (const Kind &k : kKinds) {
        for (int i = 0; i < 7; ++i) {
            const QString path = kStructure + QLatin1Char('|') + QLatin1String(k.menu) + QLatin1Char('|') +
                                 QLatin1String(k.sub) + QLatin1Char('|') + QLatin1String(k.verb) +
                                 QLatin1String(kTypes[i]) + QLatin1String(k.suffix);
            const QString command = QStringLiteral("MenuCompareAll_Click(%1,%2,%3)")
                                        .arg(i)
                                        .arg(k.selective ? QStringLiteral("selective") : QStringLiteral("bulk"))
                                        .arg(k.detailed ? QStringLiteral("details") : QStringLiteral("simple"));
            const bool selective = k.selective, detailed = k.detailed;
            MainMenuEntry e =
                Entry(path, QStringLiteral("%1_%2").arg(QLatin1String(k.name)).arg(i), command,
                      [i, selective, detailed](frmMain &w) { MenuCommands::CompareByType(w, i, selective, detailed); });
            e.constraintsItem = i == 6;
            t.push_back(e);
        }
    }
}

void AddDataAndSqlMenus(std::vector<MainMenuEntry> &t) {
    t.push_back(Shared(kData + QStringLiteral("|Compare &Data in Single Pair of Tables"),
                       QStringLiteral("mnuDataCompSingle"), QStringLiteral("cmdCompData_Click"), &frmMain::actCompData,
                       [](frmMain &w) { w.cmdCompData_Click(); }));
    t.push_back(Entry(kData + QStringLiteral("|Compare Data in &Selected Tables"),
                      QStringLiteral("mnuDataCompSelective"), QStringLiteral("DataCompareSelective"),
                      MenuCommands::CompareDataSelectedTables));
    t.push_back(Entry(kData + QStringLiteral("|Compare Data in &All Tables"), QStringLiteral("mnuDataCompAll"),
                      QStringLiteral("DataCompareAll"), MenuCommands::CompareDataAllTables));
    for (int i = 0; i < 2; ++i)
        t.push_back(Entry(kSql + Side(i, QStringLiteral("|Build SQL CREATE Statement - &Source"),
                                      QStringLiteral("|Build SQL CREATE Statement - &Target")),
                          QStringLiteral("mnuSqlCreate_%1").arg(i), QStringLiteral("SqlCreate(%1)").arg(i),
                          [i](frmMain &w) { MenuCommands::SqlCreate(w, i); }));
}

void AddToolsMenu(std::vector<MainMenuEntry> &t) {
    t.push_back(Entry(kTools + QStringLiteral("|&Add Server"), QStringLiteral("mnuToolsAddServer"),
                      QStringLiteral("AddServer"), MenuCommands::AddServer));
    t.push_back(Entry(kTools + QStringLiteral("|&Remove Server"), QStringLiteral("mnuToolsRemoveServer"),
                      QStringLiteral("RemoveServer"), MenuCommands::RemoveServer));
    t.push_back(Separator(kTools));
    for (int i = 0; i < 2; ++i)
        t.push_back(Entry(kTools + Side(i, QStringLiteral("|Data A&nalyzer|Analyze Data in &Source Table"),
                                        QStringLiteral("|Data A&nalyzer|Analyze Data in &Target Table")),
                          QStringLiteral("mnuToolsDataAnalyzerTable_%1").arg(i),
                          QStringLiteral("cmdAnalyzeData_Click(%1)").arg(i),
                          [i](frmMain &w) { w.cmdAnalyzeData_Click(i); }));
    t.push_back(Separator(kTools));
    for (int i = 0; i < 2; ++i)
        t.push_back(Entry(kTools + Side(i, QStringLiteral("|&Find Object|In &Source Database"),
                                        QStringLiteral("|&Find Object|In &Target Database")),
                          QStringLiteral("mnuToolsFindInDb_%1").arg(i), QStringLiteral("FindObject(%1)").arg(i),
                          [i](frmMain &w) { MenuCommands::FindObject(w, i); }));
    t.push_back(Separator(kTools));
    t.push_back(Entry(kTools + QStringLiteral("|Atta&ch Database"), QStringLiteral("mnuToolsAttachDb"),
                      QStringLiteral("AttachDatabase"), MenuCommands::AttachDatabaseMenu));
    t.push_back(Separator(kTools));
    t.push_back(Entry(kTools + QStringLiteral("|List All Ignored Columns - &Data Comparisons"),
                      QStringLiteral("mnuToolsIgnoredColsData"), QStringLiteral("IgnoredColumnsList(1)"),
                      [](frmMain &w) { MenuCommands::IgnoredColumnsList(w, 1); }));
    t.push_back(Entry(kTools + QStringLiteral("|List All Ignored Columns - &Structure Comparisons"),
                      QStringLiteral("mnuToolsIgnoredColsStruct"), QStringLiteral("IgnoredColumnsList(2)"),
                      [](frmMain &w) { MenuCommands::IgnoredColumnsList(w, 2); }));
    t.push_back(Separator(kTools));
    t.push_back(Entry(kTools + QStringLiteral("|&Timeout"), QStringLiteral("mnuToolsTimeout"),
                      QStringLiteral("Timeout"), MenuCommands::Timeout));
    t.push_back(Entry(kTools + QStringLiteral("|&Options..."), QStringLiteral("mnuToolsOptions"),
                      QStringLiteral("Options"), [](frmMain &w) { RunOptionsCommand(&w); }));
}

void AddHelpMenu(std::vector<MainMenuEntry> &t) {
    t.push_back(Shared(kHelp + QStringLiteral("|&Index..."), QStringLiteral("mnuHelpIndex"),
                       QStringLiteral("cmdHelp_Click"), &frmMain::actHelp, [](frmMain &w) { w.cmdHelp_Click(); }));
    t.push_back(Entry(kHelp + QStringLiteral("|&Tip of the Day..."), QStringLiteral("mnuTipOfDay"),
                      QStringLiteral("TipOfDay"), MenuCommands::TipOfDay, QKeySequence(Qt::CTRL | Qt::Key_F1)));
    t.push_back(Entry(kHelp + QStringLiteral("|Technical &Support"), QStringLiteral("mnuHelpTechSupport"),
                      QStringLiteral("TechnicalSupport"), MenuCommands::TechnicalSupport));
    t.push_back(Separator(kHelp));
    t.push_back(Entry(kHelp + QStringLiteral("|&About..."), QStringLiteral("mnuHelpAbout"), QStringLiteral("About"),
                      MenuCommands::About, QKeySequence(Qt::SHIFT | Qt::Key_F1)));
}

void AddDebugMenu(std::vector<MainMenuEntry> &t) {
    auto add = [&t](const char *caption, const char *name, const char *command, Run run) {
        t.push_back(Entry(kDebug + QLatin1Char('|') + QLatin1String(caption), QLatin1String(name),
                          QLatin1String(command), std::move(run)));
    };
    using Tool = void (*)(frmMain *);
    auto tool = [](Tool f) { return [f](frmMain &w) { f(&w); }; };
    add("&Create Objects", "mnuDebugCreateObjects", "DebugCreateObjects", tool(DeveloperMenu::CreateObjects));
    add("Db_GetObj&SchemaById", "mnuDebugGetObjSchemaById", "DebugGetObjSchemaById",
        tool(DeveloperMenu::GetObjSchemaById));
    add("Te&mp", "mnuDebugTemp", "DebugTemp", [](frmMain &) {}); // a developer's placeholder: does nothing
    t.push_back(Separator(kDebug));
    add("&Execute Stored Procedure", "mnuDebugExecSp", "DebugExecuteStoredProcedure",
        tool(DeveloperMenu::ExecuteStoredProcedure));
    add("&Attach Database", "mnuDebugAttachDb", "DebugAttachDatabase", tool(DeveloperMenu::AttachDatabase));
    add("Get Table Co&nstrains", "mnuDebugGetTableConstraints", "DebugGetTableConstraints",
        tool(DeveloperMenu::GetTableConstrains));
    add("Get Table &Indexes", "mnuDebugGetTableIndexes", "DebugGetTableIndexes", tool(DeveloperMenu::GetTableIndexes));
    // Calls an empty routine a thousand times: nothing to see.
    add("Create Stored P&rocedures", "mnuDebugCreateProcedures", "DebugCreateProcedures", [](frmMain &) {});
    add("&Options", "mnuDebugOptions", "DebugOptions", tool(DeveloperMenu::DebugOptions));
    add("&Data Comparison Options", "mnuDebugDataCompOptions", "DebugDataComparisonOptions",
        MenuCommands::DebugDataComparisonOptions);
    add("&Get Server Version", "mnuDebugGetServerVersion", "DebugGetServerVersion",
        tool(DeveloperMenu::GetServerVersion));
    add("Strip Commen&ts", "mnuDebugStripComments", "DebugStripComments", MenuCommands::DebugStripComments);
}

std::vector<MainMenuEntry> BuildTable() {
    std::vector<MainMenuEntry> t;
    AddFileMenu(t);
    AddStructureMenu(t);
    AddDataAndSqlMenus(t);
    AddToolsMenu(t);
    AddHelpMenu(t);
    AddDebugMenu(t);
    return t;
}

} // namespace

const std::vector<MainMenuEntry> &MainMenuTable() {
    static const std::vector<MainMenuEntry> table = BuildTable();
    return table;
}

void MainMenus::SetCommandObserver(CommandObserver observer) { Observer() = std::move(observer); }

MainMenus::MainMenus(frmMain &window) : QObject(&window), m_window(window) {
    for (const MainMenuEntry &e : MainMenuTable())
        addEntry(e);
    // The Debug menu exists only in debug mode; hidden, it also takes no Alt-letter.
    if (QMenu *debug = Menu(kDebug)) {
        debug->menuAction()->setVisible(gblnDebugMode);
        debug->menuAction()->setEnabled(gblnDebugMode);
    }
    wirePopUp();
}

QMenu *MainMenus::menuFor(const QStringList &parts) {
    const QString path = parts.join(QLatin1Char('|'));
    if (QMenu *m = m_menus.value(path))
        return m;
    QMenu *menu = nullptr;
    if (parts.size() == 1) {
        menu = m_window.menuBar()->addMenu(parts.first());
    } else {
        menu = menuFor(parts.mid(0, parts.size() - 1))->addMenu(parts.last());
    }
    m_menus.insert(path, menu);
    return menu;
}

void MainMenus::addEntry(const MainMenuEntry &e) {
    QStringList parts = e.path.split(QLatin1Char('|'));
    const QString caption = parts.takeLast();
    QMenu *menu = menuFor(parts);
    if (caption == QLatin1String("-")) {
        menu->addSeparator();
        return;
    }
    QAction *action = e.windowAction ? m_window.*(e.windowAction) : nullptr;
    if (action) {
        // The window's own action keeps its key; the menu shows it and runs the command here.
        action->setText(caption);
        menu->addAction(action);
    } else {
        action = menu->addAction(caption);
        action->setShortcut(e.key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    action->setObjectName(e.name);
    const QString command = e.command;
    const auto run = e.run;
    frmMain *window = &m_window;
    connect(action, &QAction::triggered, this, [window, command, run] {
        if (Observer())
            Observer()(command);
        else
            run(*window);
    });
    m_actions.insert(e.path, action);
    if (e.constraintsItem)
        m_constraintItems << action;
}

QAction *MainMenus::Action(const QString &path) const { return m_actions.value(path); }

QMenu *MainMenus::Menu(const QString &path) const { return m_menus.value(path); }

void MainMenus::SetConstraintItemsVisible(bool visible) {
    for (QAction *a : m_constraintItems)
        a->setVisible(visible);
}

void MainMenus::wirePopUp() {
    frmMain &w = m_window;
    connect(w.mnuPopUp, &QMenu::aboutToShow, this, [&w] { MenuCommands::PopUpOpening(w); });
    connect(w.mnuPopUpRefresh, &QAction::triggered, this, [&w] { MenuCommands::PopUpRefresh(w); });
    connect(w.mnuPopUpShowColorSchema, &QAction::triggered, this, [&w] { w.ShowColorSchema(); });
    connect(w.mnuPopUpIgnoreCols, &QAction::triggered, this, [&w] { MenuCommands::PopUpIgnoreColumns(w); });
    connect(w.mnuPopUpCompareSections, &QAction::triggered, this, [&w] { MenuCommands::PopUpCompareSections(w); });
}
