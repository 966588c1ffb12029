#pragma once
// The two-panel main window: source panel (index 0, left) and target panel (index 1, right),
// each choosing a server, a database, an owner and an object of the type chosen once for both,
// and showing the object's script in its pane. The button bar and the panel buttons run the
// commands; the F-keys F1, F5, F7, F8 and F9 are window actions (act*) that the menu bar shares.

#include "controls/MStatusBar.h"
#include "mainwindow/SidePanel.h"
#include "mainwindow/frmMainLayout.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>

class MainMenus;
class PvButton;
class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QPushButton;
class QRadioButton;
struct tServer;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The main window that exists, nullptr when none.
    static frmMain *Instance();

    // ---- controls ----
    // The two sides (0 source, 1 target), each with its own controls and state.
    SidePanel &Panel(int side) { return m_panels[side]; }
    const SidePanel &Panel(int side) const { return m_panels[side]; }
    QComboBox *cmbType = nullptr;
    PvButton *cmdConnect = nullptr;
    PvButton *cmdCompare = nullptr;
    PvButton *cmdCompareAll = nullptr;
    PvButton *cmdCompData = nullptr;
    PvButton *cmdHelp = nullptr;
    QPushButton *cmdGetAllOwners = nullptr;
    QPushButton *cmdGetOwner = nullptr;
    QWidget *picToolbar = nullptr;
    QWidget *picSecToolbar = nullptr;
    std::array<QRadioButton *, 7> optType{};
    QWidget *picSplitter = nullptr;
    QFrame *linDivision = nullptr;
    QMenu *mnuPopUp = nullptr;
    QAction *mnuPopUpRefresh = nullptr;
    QAction *mnuPopUpShowColorSchema = nullptr;
    QAction *mnuPopUpIgnoreCols = nullptr;
    QAction *mnuPopUpCompareSections = nullptr;
    // Window actions with their keys: Connect (F5), Compare (F7), Compare All (F8), Compare Data
    // (F9), Help (F1). The menu bar puts these same actions into its menus.
    QAction *actConnect = nullptr;
    QAction *actCompare = nullptr;
    QAction *actCompareAll = nullptr;
    QAction *actCompData = nullptr;
    QAction *actHelp = nullptr;
    // The menu bar (its entries by path).
    MainMenus *Menus() const { return mMenus; }

    // ---- form state ----
    bool mblnDisplayInitialized = false;
    // Set while a long run works; its Stop / Cancel buttons and nested event loops read it.
    std::atomic<bool> mblnBusy = false;
    bool mblnShowDataCompOptions = false;
    int mintPopUpIndex = -1;
    StatusBarHandle mlngStatusBarHwnd = 0;
    // Saved-run state (written around a replay of a saved comparison).
    bool mblnPlayingSavedComp = false;
    int mlngSavedCompSubType = 0;
    int mlngSavedCompSubSubType = 0;
    QString mstrSavedEncObjTypes;
    QString mstrSavedFullExportFilePath;
    bool mblnSavedPrint = false;
    // When not empty, the only databases a load of a server's list tries to open (with the option
    // to leave out those that cannot be opened): an unattended run's own, as nobody sees its lists.
    QStringList mstrProbedDbsOnly;
    // The program's help file.
    QString mstrHelpFile;

    // ---- start-up and state ----
    void Form_Activate();
    bool InitializeDisplay(bool pblnLoadMRUDb);
    bool ServerInfoSet();
    void AddServer();
    void ClearSide(int index);
    bool CheckMDAC();
    static double GetMDACVersion();
    // Test seam: the data-access version GetMDACVersion reports (a value <= 0 restores the real one).
    static void SetMDACVersionOverride(double version);
    void SetStatusText(const QString &text);
    void SetToolTips();
    bool AreTablesActive();
    void ShowColorSchema();
    bool ConstraintsMenuItems_MaintainVisibility();
    void ArrangeOwnerControls();
    // Picture number of the Connect button: 0 loaded, 1 loading, 2 nothing loaded.
    int ConnectPicture() const;

    // ---- panels ----
    void cmbServer_Click(int index);
    bool LoadServer(tServer &p_Serv, int index, bool pblnLoadMRUDb);
    void LoadDatabase(tServer &p_Serv, const QString &strDb, int index);
    // Whether the database can be read; when not, `why` (when given) gets the server's words.
    bool CanConnectToDb(tServer &p_Serv, const QString &strDb, QString *why = nullptr);
    // Fills the entry's version with the one the server gives now (the stored one, only shown,
    // is brought up to date when it differs); false (after its message, noted as a failure of
    // the run) when the server's answer could not be read.
    bool CheckSQLServerVersion(tServer &p_Serv);
    void pvlDb_SelectChange(int index, int row);
    void cmbOwners_Click(int index);
    void cmbType_Click();
    void optType_Click(int index);
    void ObjectTypeChanged(int source, int index, int panels);
    static int GetObjectTypeFromOption(int index);
    void pvlSqlObj_SelectChange(int index, int row);
    void ShowSelectedObjectStructure(int index, int row);
    void pvlSqlObj_KeyDown(int index, int keyCode, int shift);
    void RefreshDisplayForPanel(int index);
    void txtTXProc_GotFocus(int index);
    void txtTXProc_MouseDown(int index, int button);
    // The panel's database (the database list's text, "" when none) and the current type code.
    QString PanelDatabase(int index) const;
    int CurrentObjectType() const;
    // The Id of the object selected in the panel's object list (its third column); 0 when none.
    int SelectedObjectId(int index) const;

    // ---- commands ----
    // One run at a time. A run's window closed by the user (the data comparison's progress window)
    // hides while its run winds down, and the main window then takes input again: the commands
    // that start a run (a comparison, the replay of a saved one, the data viewer or analyser, the
    // database information, a CREATE statement) each hold this slot while they run and do nothing
    // while another one holds it. One slot for the whole program.
    class SingleRun {
    public:
        SingleRun() : m_held(!s_active) { s_active = true; }
        ~SingleRun() {
            if (m_held)
                s_active = false;
        }
        SingleRun(const SingleRun &) = delete;
        SingleRun &operator=(const SingleRun &) = delete;
        // False when another run already held the slot: the command must not start.
        bool held() const { return m_held; }

    private:
        static inline bool s_active = false;
        bool m_held;
    };
    void cmdCompare_Click();
    void cmdCompareAll_Click();
    // The Compare All of the two panels' databases, replaying the saved-run state when one plays:
    // cmdCompareAll_Click without the slot, for a saved comparison's replay, which holds it.
    void RunCompareAll();
    void cmdCompData_Click();
    void cmdConnect_Click();
    void cmdHelp_Click();
    void cmdCopyClip_Click(int index);
    void cmdCopyToFile_Click(int index);
    void cmdDbInfo_Click(int index);
    void cmdFind_Click(int index);
    void cmdViewData_Click(int index);
    void cmdAnalyzeData_Click(int index);
    // The object a panel's search, view or analysis works on, once its checks have passed (each
    // failed check has shown its message).
    struct PanelTarget {
        bool ok = false;
        QString database;     // the panel's database (set from the first check on)
        int objectType = 0;   // the current type code
        QString pureName;     // view / analysis: the table's name without its schema
        int objectId = 0;     // view / analysis: the table's id
        QString extendedName; // view / analysis: the table's name as the server names it
    };
    // Whether the panel's current object can be searched for; idColumn: the list's id column.
    PanelTarget SearchTarget(int index, int idColumn);
    // Whether the panel's current table can be viewed (mode 0) or analysed (1). Only ok carries
    // data.
    PanelTarget ViewAnalyzeTarget(int mode, int index, int idColumn);
    // The same with out-parameters, for the callers that use them.
    bool CanSearchForObject(QString &strDb, int &objType, int index, int idColumn);
    // Catalog tools (frmMainCatalogTools.cpp): find an object of any type in a panel's database,
    // attach a database to the source server, the CREATE script of a panel's selected object
    // shown in the report window or copied to the clipboard.
    void mnuToolsFindInDb_Click(int index) { FindObject(index, true); }
    // Searches the panel's database (chooseType: in a type the user picks, which the panel then
    // switches to) and selects the chosen object in the panel's list.
    void FindObject(int index, bool chooseType);
    void AttachDatabase();
    void BuildSQLCreateStatement(int index);
    void CopySQLCreateStatement(int index);
    // The CREATE script of the panel's selected object ("" when there is none; refusals shown).
    QString PanelCreateScript(int index);
    bool CanViewAnalyzeData(int mode, QString &strDb, int &objType, int index, int idColumn, QString &pureName,
                            int &objectId, QString &extendedName);

    // ---- layout ----
    void Form_Resize();
    void RestoreMinimumLayout();
    void SizeControlsY();
    void SizeControls640x480();
    void SaveLayoutMetrics();
    const MainLayout &Layout() const { return mLayout; }
    const LayoutMetrics &Metrics() const { return mMetrics; }
    // The client size the layout measures, in twips.
    int ClientWidthTwips() const;
    int ClientHeightTwips() const;
    // Sets the window to the client size given in twips.
    void ResizeClientTwips(int widthTwips, int heightTwips);
    // Gives the window its first size and place from the designed size it has (FirstWindowPlace;
    // centred at the compact size on a 640 x 480 screen). The panels are arranged to that size on
    // the first activation.
    void PlaceFirstTime();
    QString mstrTag; // "OFF" while RestoreMinimumLayout works

    // Test seam: the pop-up menu runner (nullptr: QMenu::exec at the mouse).
    using PopupRunner = std::function<void(QMenu *menu)>;
    static void SetPopupRunner(PopupRunner runner);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Form_Unload();
    void buildControls();
    // Parts of buildControls, in their order of creation: the button bars, the captions and
    // controls of both panels, the window's actions and keys.
    void buildToolbars();
    void buildPanels();
    void buildWindowActions();
    void buildPopupMenu();
    void connectHandlers();
    void applyLayout();
    void yieldToLoop();
    void focusHint(QWidget *control, bool gained);
    void notAvailableYet(const QString &what);

    MainLayout mLayout;
    LayoutMetrics mMetrics;
    ToolbarLayout mToolbar;
    int mlngPrevWindowState = 0;
    bool mblnActivatedOnce = false;
    bool mblnCompact = false;
    std::array<SidePanel, 2> m_panels{};
    QWidget *mCentral = nullptr;
    MainMenus *mMenus = nullptr;
};
