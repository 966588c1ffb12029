#include "mainwindow/frmMain.h"

#include "ado/AdoError.h"
#include "ado/Recordset.h"
#include "controls/MStatusBar.h"
#include "controls/PvButton.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/CatalogFill.h"
#include "core/CatalogNoticeBoxes.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "core/frmAddServer.h"
#include "core/frmTip.h"
#include "core/modOptionsSummary.h"
#include "datacompare/modCompareData.h"
#include "db/KeptConnections.h"
#include "db/ObjectTypes.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "saved/frmDataAnalyze.h"
#include "saved/frmDataView.h"
#include "saved/frmReport.h"
#include "schemacompare/CompareAllCommands.h"
#include "schemacompare/PaneLines.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "util/modRegistry.h"
#include "util/modStrings.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modCombo.h"
#include "widgets/modControlHelpers.h"
#include "widgets/modHelp.h"
#include "widgets/modPVListBox.h"

#include "mainwindow/frmGetDbInfo.h"
#include "mainwindow/frmMainMenus.h"
#include "mainwindow/frmMainOptions.h"
#include "mainwindow/frmMainSavedRun.h"
#include "mainwindow/frmMainScreenshots.h"
#include "mainwindow/frmMainServices.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <exception>
#include <functional>

namespace {

frmMain *g_instance = nullptr;

// A button of the window with its object name and tool tip.
PvButton *makeButton(QWidget *parent, const QString &name, const QString &caption, const QString &tip) {
    auto *b = new PvButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}
double g_mdacOverride = 0.0;
frmMain::PopupRunner g_popupRunner;

const QString kOff = QStringLiteral("OFF");
const QString kModule = QStringLiteral("frmMain");

// Twips to pixels, rounded.
int px(int twips) { return DivideToEven(twips, 15); }

QRect pxRect(const TwipRect &r) { return QRect(px(r.left), px(r.top), px(r.width), px(r.height)); }

// A caption gets at least the room its text needs in the font in use, so it is never cut.
QRect labelRect(const QLabel *label, const TwipRect &r) {
    QRect g = pxRect(r);
    g.setWidth(qMax(g.width(), label->sizeHint().width()));
    return g;
}

void report(const std::exception &e, const QString &proc, const QString &extra = QString()) {
    ReportException(e, kModule, proc, extra);
}

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Selects the first row whose column 0 is exactly `name` as the one selected row (the panel
// lists hold one selected row), raising the selection change; -1 when there is no such row, and
// then the selection is cleared when asked.
int selectRowNamed(PvListBox *list, const QString &name, bool clearWhenMissing) {
    if (!name.isEmpty()) {
        for (int r = 0; r < list->Count(); ++r) {
            if (list->CellText(r, 0) == name) {
                list->SetSelectedIndex(r);
                return r;
            }
        }
    }
    if (clearWhenMissing || name.isEmpty())
        ClearPVListBoxSelection(list, false);
    return -1;
}

} // namespace

// ===================================================================================== set-up

frmMain::frmMain(QWidget *parent) : QMainWindow(parent) {
    g_instance = this;
    setObjectName(QStringLiteral("frmMain"));
    // A compare-all run started here shows its report in the report window, and the catalog's
    // notices appear as message boxes.
    SetCompareAllReportShower(ShowCompareAllReportWindow);
    InstallCatalogNotices();
    buildControls();
    buildPopupMenu();
    connectHandlers();
    mMenus = new MainMenus(*this);
    Form_Load();
}

frmMain::~frmMain() {
    if (g_instance == this)
        g_instance = nullptr;
    // The buttons lose their focus while the window goes: their focus hints must not reach it.
    for (PvButton *b : findChildren<PvButton *>())
        disconnect(b, nullptr, this, nullptr);
}

frmMain *frmMain::Instance() { return g_instance; }

void frmMain::SetMDACVersionOverride(double version) { g_mdacOverride = version; }

void frmMain::SetPopupRunner(PopupRunner runner) { g_popupRunner = std::move(runner); }

void frmMain::buildControls() {
    mCentral = new QWidget(this);
    mCentral->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(mCentral);
    mCentral->installEventFilter(this);

    buildToolbars();
    buildPanels();

    cmdGetAllOwners = new QPushButton(QStringLiteral("Get All Owners"), mCentral);
    cmdGetAllOwners->setObjectName(QStringLiteral("cmdGetAllOwners"));
    cmdGetAllOwners->hide();
    cmdGetOwner = new QPushButton(QStringLiteral("Get Owner"), mCentral);
    cmdGetOwner->setObjectName(QStringLiteral("cmdGetOwner"));
    cmdGetOwner->hide();

    linDivision = new QFrame(mCentral);
    linDivision->setObjectName(QStringLiteral("linDivision"));
    linDivision->setFrameShape(QFrame::VLine);
    linDivision->setFrameShadow(QFrame::Sunken);
    picSplitter = linDivision;

    buildWindowActions();

    QFont f = mCentral->font();
    f.setPixelSize(11);
    mCentral->setFont(f);

    mLayout = DesignLayout();
}

void frmMain::buildToolbars() {
    // Button bar.
    picToolbar = new QWidget(mCentral);
    picToolbar->setObjectName(QStringLiteral("picToolbar"));
    cmdConnect = makeButton(picToolbar, QStringLiteral("cmdConnect"), QStringLiteral("&Connect"),
                            QStringLiteral("Connect to the server (F5)"));
    cmbType = new QComboBox(picToolbar);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->setToolTip(QStringLiteral("Select object type (F6)"));
    cmdCompare = makeButton(picToolbar, QStringLiteral("cmdCompare"), QStringLiteral("Compare Se&l. Proc."), QString());
    cmdCompareAll = makeButton(picToolbar, QStringLiteral("cmdCompareAll"), QStringLiteral("Compare &All"),
                               QStringLiteral("Compare all objects (F8)"));
    cmdCompData = makeButton(picToolbar, QStringLiteral("cmdCompData"), QStringLiteral("Co&mpare Data"),
                             QStringLiteral("Compare data in selected tables  (F9)"));
    cmdHelp = makeButton(picToolbar, QStringLiteral("cmdHelp"), QStringLiteral("H&elp"),
                         QStringLiteral("Display Help file (F1)"));

    // Secondary type bar: designed, never shown.
    picSecToolbar = new QWidget(mCentral);
    picSecToolbar->setObjectName(QStringLiteral("picSecToolbar"));
    const char *optCaptions[7] = {"Tables", "Procedures", "Functions", "Views", "Triggers", "Relationships", "Indexes"};
    for (int i = 0; i < 7; ++i) {
        optType[i] = new QRadioButton(QString::fromLatin1(optCaptions[i]), picSecToolbar);
        optType[i]->setObjectName(QStringLiteral("optType_%1").arg(i));
    }
    picSecToolbar->hide();
}

void frmMain::buildPanels() {
    auto makeLabel = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, mCentral);
        l->setObjectName(name);
        return l;
    };
    // The captions keep the names lblGen_0 .. lblGen_5 and that order of creation.
    const QString serverCaption[2] = {QStringLiteral("SQL Server - Source"), QStringLiteral("SQL Server - Target")};
    auto caption = [&](int number, const QString &text) {
        return makeLabel(QStringLiteral("lblGen_%1").arg(number), text);
    };
    for (int i = 0; i < 2; ++i)
        Panel(i).lblOwner = caption(i, QStringLiteral("Owner"));
    for (int i = 0; i < 2; ++i)
        Panel(i).lblDb = caption(2 + i, QStringLiteral("Database"));
    for (int i = 0; i < 2; ++i)
        Panel(i).lblServer = caption(4 + i, serverCaption[i]);

    const QString copyClip[2] = {QStringLiteral("C&opy To Clipboard"), QStringLiteral("Cop&y To Clipboard")};
    const QString copyFile[2] = {QStringLiteral("Co&py To File"), QStringLiteral("Copy To F&ile")};
    const QString viewData[2] = {QStringLiteral("&View Data"), QStringLiteral("Vie&w Data")};
    const QString dbInfoTip[2] = {QStringLiteral("Database information (F10)"),
                                  QStringLiteral("Database information (F11)")};
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i);
        SidePanel &p = Panel(i);
        p.cmbServer = new QComboBox(mCentral);
        p.cmbServer->setObjectName(QStringLiteral("cmbServer_") + n);
        p.cmbServer->setToolTip(QStringLiteral("Select server"));
        p.pvlDb = new PvListBox(mCentral);
        p.pvlDb->setObjectName(QStringLiteral("pvlDb_") + n);
        p.pvlDb->setHeaderHidden(true);
        p.pvlDb->setSelectionMode(QAbstractItemView::SingleSelection);
        p.cmbOwners = new QComboBox(mCentral);
        p.cmbOwners->setObjectName(QStringLiteral("cmbOwners_") + n);
        p.cmbOwners->setToolTip(QStringLiteral("Select owner of database object"));
        p.cmdDbInfo = makeButton(mCentral, QStringLiteral("cmdDbInfo_") + n, QString(), dbInfoTip[i]);
        p.cmdDbInfo->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
        p.lblDbInfo = makeLabel(QStringLiteral("lblDbInfo_") + n, QStringLiteral("Database Info"));
        p.pvlSqlObj = new PvListBox(mCentral);
        p.pvlSqlObj->setObjectName(QStringLiteral("pvlSqlObj_") + n);
        p.pvlSqlObj->setSelectionMode(QAbstractItemView::SingleSelection);
        p.cmdAnalyzeData = makeButton(mCentral, QStringLiteral("cmdAnalyzeData_") + n, QString(),
                                      QStringLiteral("Analyze Data in Table"));
        p.cmdAnalyzeData->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        p.cmdFind = makeButton(mCentral, QStringLiteral("cmdFind_") + n, QString(), QStringLiteral("Find Object"));
        p.cmdFind->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        p.txtTXProc = new ScriptPane(mCentral);
        p.txtTXProc->setObjectName(QStringLiteral("txtTXProc_") + n);
        p.txtTXProc->setToolTip(QStringLiteral("Right click for options"));
        p.txtTXProc->setContextMenuPolicy(Qt::NoContextMenu);
        p.txtTXProc->installEventFilter(this);
        p.txtTXProc->viewport()->installEventFilter(this);
        p.cmdCopyClip = makeButton(mCentral, QStringLiteral("cmdCopyClip_") + n, copyClip[i], QString());
        p.cmdCopyToFile = makeButton(mCentral, QStringLiteral("cmdCopyToFile_") + n, copyFile[i], QString());
        p.cmdViewData = makeButton(mCentral, QStringLiteral("cmdViewData_") + n, viewData[i], QString());
        for (PvButton *b : {p.cmdDbInfo, p.cmdAnalyzeData, p.cmdFind})
            b->setIconSize(QSize(14, 14));
    }
}

void frmMain::buildWindowActions() {
    auto makeAction = [this](const QString &name, const QString &text, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    actConnect = makeAction(QStringLiteral("actConnect"), QStringLiteral("&Connect to the Server"), Qt::Key_F5);
    actCompare = makeAction(QStringLiteral("actCompare"), QStringLiteral("Compare &Selected Objects"), Qt::Key_F7);
    actCompareAll = makeAction(QStringLiteral("actCompareAll"), QStringLiteral("Compare &All Objects"), Qt::Key_F8);
    actCompData =
        makeAction(QStringLiteral("actCompData"), QStringLiteral("Compare &Data in Single Pair of Tables"), Qt::Key_F9);
    actHelp = makeAction(QStringLiteral("actHelp"), QStringLiteral("&Index..."), Qt::Key_F1);
}

void frmMain::buildPopupMenu() {
    mnuPopUp = new QMenu(this);
    mnuPopUp->setObjectName(QStringLiteral("mnuPopUp"));
    mnuPopUpRefresh = mnuPopUp->addAction(QStringLiteral("Refresh"));
    mnuPopUpRefresh->setObjectName(QStringLiteral("mnuPopUpRefresh"));
    mnuPopUpShowColorSchema = mnuPopUp->addAction(QStringLiteral("Show Color Schema"));
    mnuPopUpShowColorSchema->setObjectName(QStringLiteral("mnuPopUpShowColorSchema"));
    mnuPopUp->addSeparator();
    mnuPopUpIgnoreCols = mnuPopUp->addAction(QStringLiteral("Ignore Columns"));
    mnuPopUpIgnoreCols->setObjectName(QStringLiteral("mnuPopUpIgnoreCols"));
    mnuPopUpCompareSections = mnuPopUp->addAction(QStringLiteral("Compare Highlighted Sections"));
    mnuPopUpCompareSections->setObjectName(QStringLiteral("mnuPopUpCompareSections"));
    mnuPopUp->setDefaultAction(mnuPopUpRefresh);
    // The items' enabling and commands are wired with the menu bar (frmMainMenus).
}

void frmMain::connectHandlers() {
    for (int i = 0; i < 2; ++i) {
        SidePanel &p = Panel(i);
        // The marks of a comparison belong to the pair compared: a new script in either pane
        // takes them off the other one too (its own go with its old text).
        connect(p.txtTXProc, &ScriptPane::textReplaced, this, [this, i] { Panel(1 - i).txtTXProc->clearColours(); });
        // A choice raises the click once: a changed entry through currentIndexChanged (also when
        // the program selects), the same entry picked again by the user through activated.
        connect(p.cmbServer, &QComboBox::currentIndexChanged, this, [this, i] {
            Panel(i).m_serverClickDone = true; // a user's choice brings activated right after this
            QTimer::singleShot(0, this, [this, i] { Panel(i).m_serverClickDone = false; });
            if (ComboTag(Panel(i).cmbServer) != kOff)
                cmbServer_Click(i);
        });
        connect(p.cmbServer, &QComboBox::activated, this, [this, i] {
            if (!Panel(i).m_serverClickDone && ComboTag(Panel(i).cmbServer) != kOff)
                cmbServer_Click(i);
            Panel(i).m_serverClickDone = false;
        });
        connect(p.cmbOwners, &QComboBox::currentIndexChanged, this, [this, i] {
            if (ComboTag(Panel(i).cmbOwners) != kOff)
                cmbOwners_Click(i);
        });
        connect(p.pvlDb, &PvListBox::SelectChange, this, [this, i](int row) { pvlDb_SelectChange(i, row); });
        connect(p.pvlSqlObj, &PvListBox::SelectChange, this, [this, i](int row) { pvlSqlObj_SelectChange(i, row); });
        connect(p.pvlSqlObj, &PvListBox::KeyDown, this, [this, i](int key, Qt::KeyboardModifiers mods) {
            pvlSqlObj_KeyDown(i, key, PvButton::ShiftState(mods));
        });
        connect(p.cmdCopyClip, &QPushButton::clicked, this, [this, i] { cmdCopyClip_Click(i); });
        connect(p.cmdCopyToFile, &QPushButton::clicked, this, [this, i] { cmdCopyToFile_Click(i); });
        connect(p.cmdViewData, &QPushButton::clicked, this, [this, i] { cmdViewData_Click(i); });
        connect(p.cmdFind, &QPushButton::clicked, this, [this, i] { cmdFind_Click(i); });
        connect(p.cmdAnalyzeData, &QPushButton::clicked, this, [this, i] { cmdAnalyzeData_Click(i); });
        connect(p.cmdDbInfo, &QPushButton::clicked, this, [this, i] { cmdDbInfo_Click(i); });
        for (QWidget *w : {static_cast<QWidget *>(p.cmbServer), static_cast<QWidget *>(p.cmbOwners)})
            w->installEventFilter(this);
    }
    for (int k = 0; k < 7; ++k)
        connect(optType[k], &QRadioButton::clicked, this, [this, k] { optType_Click(k); });
    cmbType->installEventFilter(this);
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { cmbType_Click(); });
    connect(cmdCompare, &QPushButton::clicked, this, [this] { cmdCompare_Click(); });
    connect(cmdCompareAll, &QPushButton::clicked, this, [this] { cmdCompareAll_Click(); });
    connect(cmdCompData, &QPushButton::clicked, this, [this] {
        // Shift held at the click asks for the options dialog too, wherever the focus was: a mouse
        // click does not pass the key through the button.
        if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            mblnShowDataCompOptions = true;
        cmdCompData_Click();
    });
    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    // The window actions run their commands through the menu bar, whose entries they are.

    // Focus hints of the buttons: the tool tip on focus, "" on leaving (Find and Analyze keep
    // their hint until another control replaces it).
    auto hint = [this](PvButton *b, bool clearOnLeaving) {
        connect(b, &PvButton::gotFocus, this, [this, b] { SetStatusText(b->toolTip()); });
        if (clearOnLeaving)
            connect(b, &PvButton::lostFocus, this, [this] { SetStatusText(QString()); });
    };
    for (PvButton *b : {cmdConnect, cmdCompare, cmdCompareAll, cmdCompData, cmdHelp})
        hint(b, true);
    for (const SidePanel &p : m_panels) {
        for (PvButton *b : {p.cmdCopyClip, p.cmdCopyToFile, p.cmdViewData, p.cmdDbInfo})
            hint(b, true);
        for (PvButton *b : {p.cmdFind, p.cmdAnalyzeData})
            hint(b, false);
    }

    // Shift held on the focused Compare Data button asks for the options dialog.
    connect(cmdCompData, &PvButton::keyDown, this, [this](int, int shift) {
        if (shift & 1)
            mblnShowDataCompOptions = true;
    });
    connect(cmdCompData, &PvButton::keyUp, this, [this](int, int) { mblnShowDataCompOptions = false; });

    // Window keys: F6 to the type box, F10 and F11 the database information of a panel.
    auto *f6 = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(f6, &QShortcut::activated, this, [this] { cmbType->setFocus(); });
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { cmdDbInfo_Click(0); });
    auto *f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(f11, &QShortcut::activated, this, [this] { cmdDbInfo_Click(1); });
}

// ===================================================================================== events

void frmMain::Form_Load() {
    try {
        setWindowTitle(QStringLiteral("Quorbel"));
        ResizeClientTwips(kDesignClientWidth, kDesignClientHeight);
        if (IsScreen640x480())
            SizeControls640x480();
        applyLayout();
        PlaceFirstTime();
        ConstraintsMenuItems_MaintainVisibility();
        for (SidePanel &p : m_panels)
            InitializeTXTextControl(*p.txtTXProc);
        ResetCurrentServers();
        FillObjectTypeCombo(cmbType);
        for (SidePanel &p : m_panels)
            FillServersCombo(p.cmbServer, 0);
        cmdConnect->setPictureNumber(2);
        SetToolTips();
        mstrHelpFile = gstrAppPath + QStringLiteral("qbl.chm");
        if (GetAutoConnect()) {
            if (CheckMDAC())
                InitializeDisplay(true);
        }
        ArrangeOwnerControls();
        CreateStatusBar(mlngStatusBarHwnd, this, QStringLiteral("   ") + cmdConnect->toolTip());
        picSplitter->setCursor(Qt::ArrowCursor);
        picSecToolbar->hide();
        SizeControlsY();
        SaveLayoutMetrics();
        applyLayout();
        mnuPopUpShowColorSchema->setVisible(true);
        InstallOptionsDisplayHooks(this);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("Form_Load"));
    }
}

void frmMain::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!mblnActivatedOnce) {
        mblnActivatedOnce = true;
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
    }
}

void frmMain::Form_Activate() {
    if (mblnDisplayInitialized)
        return;
    try {
        mblnDisplayInitialized = true;
        // A first place larger than the designed size (PlaceFirstTime): the panels now fill it.
        if (ClientWidthTwips() != mMetrics.mlngMinWidth || ClientHeightTwips() != mMetrics.mlngMinHeight)
            Form_Resize();
        if (gblnUnattended) {
            SavedRun::RunUnattended(*this);
            return;
        }
        const bool shots = ScreenshotRunRequested();
        if (GetShowTipOfDay() && !shots)
            frmTip::ShowUp(this);
        const bool serverSet = ServerInfoSet();
        if (serverSet && glngRunSavedComp > 0) {
            if (CheckMDAC())
                MainServices::RunSavedProcess(this, glngRunSavedComp);
        }
        if (serverSet && shots)
            QTimer::singleShot(0, this, [this] { RunScreenshotScript(this); });
    } catch (const std::exception &e) {
        report(e, QStringLiteral("Form_Activate"));
    }
}

void frmMain::closeEvent(QCloseEvent *event) {
    Form_Unload();
    event->accept();
}

void frmMain::Form_Unload() {
    DestroyStatusBar(mlngStatusBarHwnd);
    // Every other window of the program goes with the main window.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && !w->isAncestorOf(this))
            w->close();
    }
}

bool frmMain::eventFilter(QObject *watched, QEvent *event) {
    if (watched == mCentral && event->type() == QEvent::Resize) {
        Form_Resize();
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (!Panel(i).txtTXProc)
            continue; // still being built
        if (watched == Panel(i).txtTXProc && event->type() == QEvent::FocusIn) {
            // The focus coming back from the pane's own pop-up menu, from another window (a
            // message box) or with a right click is no new visit: the highlighted section stays,
            // so that the pop-up can compare it.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                !(QGuiApplication::mouseButtons() & Qt::RightButton))
                txtTXProc_GotFocus(i);
            return false;
        }
        if ((watched == Panel(i).txtTXProc->viewport() || watched == Panel(i).txtTXProc) &&
            event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::RightButton) {
                txtTXProc_MouseDown(i, 2);
                return true; // the right button neither moves the caret nor clears the selection
            }
            txtTXProc_MouseDown(i, me->button() == Qt::LeftButton ? 1 : 4);
            return false;
        }
    }
    // Focus hints of the combo boxes.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto *w = qobject_cast<QWidget *>(watched);
        const auto panelCombo = [w](const SidePanel &p) { return w == p.cmbServer || w == p.cmbOwners; };
        if (w && (panelCombo(Panel(0)) || panelCombo(Panel(1)) || w == cmbType)) {
            const auto *fe = static_cast<QFocusEvent *>(event);
            if (fe->reason() != Qt::PopupFocusReason)
                focusHint(w, event->type() == QEvent::FocusIn);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::focusHint(QWidget *control, bool gained) { SetStatusText(gained ? control->toolTip() : QString()); }

void frmMain::notAvailableYet(const QString &what) { MainServices::NotAvailableYet(what); }

void frmMain::yieldToLoop() {
    // A load yields so the window repaints, but user input waits until the load is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ===================================================================================== state

int frmMain::ConnectPicture() const { return cmdConnect->pictureNumber(); }

bool frmMain::InitializeDisplay(bool pblnLoadMRUDb) {
    BusyGuard busy(mblnBusy);
    tKeptConnections kept; // both sides' lists: one connection per server and database
    bool anyLoaded = false;
    try {
        ClearSide(0);
        ClearSide(1);
        cmdConnect->setPictureNumber(2);
        if (!ServerInfoSet())
            return false;
        cmdConnect->setPictureNumber(1);
        const bool ok0 = LoadServer(gudtCurServer[0], 0, pblnLoadMRUDb);
        const bool ok1 = LoadServer(gudtCurServer[1], 1, pblnLoadMRUDb);
        anyLoaded = ok0 || ok1;
        cmdConnect->setPictureNumber(anyLoaded ? 0 : 2);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("InitializeDisplay"));
    }
    return anyLoaded;
}

bool frmMain::ServerInfoSet() {
    if (!CheckMDAC())
        return false;
    if (gudtCurServer[0].strName.isEmpty()) {
        MsgBox(QStringLiteral("There is no SQL server to connect to.\r\n\r\n") +
                   QStringLiteral("Please add server by filling in following form or by clicking menu item "
                                  "'Tools' -> 'Add Server' ") +
                   QStringLiteral("and specifying info for the server."),
               vbInformation, QStringLiteral("No SQL Server"));
        if (!gblnUnattended) // nobody there to fill in the form
            AddServer();
        return false;
    }
    return true;
}

void frmMain::AddServer() {
    if (frmAddServer::ShowUp(this)) {
        for (SidePanel &p : m_panels)
            FillServersCombo(p.cmbServer, 0);
        InitializeDisplay(false);
    }
}

void frmMain::ClearSide(int index) {
    SidePanel &p = Panel(index);
    PvListBox *db = p.pvlDb;
    db->SetTag(kOff);
    db->SetRedraw(false);
    db->Clear();
    db->SetTag(QString());
    db->SetRedraw(true);
    p.pvlSqlObj->SetTag(kOff);
    p.pvlSqlObj->Clear();
    p.pvlSqlObj->SetTag(QString());
    p.txtTXProc->setText(QString());
    SetComboTag(p.cmbOwners, kOff);
    p.cmbOwners->clear();
    SetComboTag(p.cmbOwners, QString());
    yieldToLoop();
}

double frmMain::GetMDACVersion() {
    if (g_mdacOverride > 0)
        return g_mdacOverride;
    return MainServices::DataAccessVersion();
}

bool frmMain::CheckMDAC() {
    if (GetMDACVersion() >= 2.5)
        return true;
    const QString address = QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("DataAccessDownload"),
                                             GetWebAddress() + QStringLiteral("/download.html"));
    const QString email = QueryValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("SupportEmail"),
                                           QStringLiteral("support@quorbel.example"));
    const QString gap = QStringLiteral("\r\n\r\n");
    MsgBox(QStringLiteral("The program detected that this computer has no MDAC installed, ") +
               QStringLiteral("or the installed version of MDAC is lower than 2.5.") + gap +
               QStringLiteral("To connect to the server this program requires MDAC 2.5 or higher to be installed.") +
               gap + QStringLiteral("MDAC means: Microsoft Data Access Components.") + gap +
               QStringLiteral("For more information about installing Microsoft Data Access Components please visit ") +
               gap + address + gap + QStringLiteral("or contact") + gap + email + QStringLiteral("."),
           vbCritical, QStringLiteral("Cannot Continue - MDAC Missing Or Out Of Date"));
    return false;
}

void frmMain::SetStatusText(const QString &text) {
    QString shown = text;
    if (gblnDebugMode) {
        const QString summary = GetOptionsSummary();
        shown = text.isEmpty() ? summary : text + QStringLiteral("     ") + summary;
    }
    // A bar that is not there (or not yet) simply takes no hint.
    ::SetStatusText(mlngStatusBarHwnd, 0, GetStatusTextType(), QStringLiteral("   ") + shown);
}

void frmMain::SetToolTips() {
    cmdCompare->setToolTip(QStringLiteral("Compare selected tables (F7)"));
    const QString clipKey[2] = {QStringLiteral(" (Alt + O)"), QStringLiteral(" (Alt + Y)")};
    const QString fileKey[2] = {QStringLiteral(" (Alt + P)"), QStringLiteral(" (Alt + I)")};
    const QString viewKey[2] = {QStringLiteral(" (Alt + V)"), QStringLiteral(" (Alt + W)")};
    for (int i = 0; i < 2; ++i) {
        Panel(i).pvlSqlObj->setToolTip(QStringLiteral("List of all tables"));
        Panel(i).cmdCopyClip->setToolTip(QStringLiteral("Copy selected object structure to the clipboard") +
                                         clipKey[i]);
        Panel(i).cmdCopyToFile->setToolTip(QStringLiteral("Copy selected object structure to the file") + fileKey[i]);
        Panel(i).cmdViewData->setToolTip(QStringLiteral("View data stored in selected table") + viewKey[i]);
    }
}

bool frmMain::AreTablesActive() {
    if (CurrentObjectType() == otTable)
        return true;
    MsgBox(QStringLiteral("This functionality is enabled only when Tables are selected as active objects.\r\n\r\n") +
               QStringLiteral("To set Tables as active objects set focus to Objects Type combo box ") +
               QStringLiteral("(using mouse or by pressing key F6) and select first item from the list."),
           vbInformation);
    cmbType->setFocus();
    return false;
}

void frmMain::ShowColorSchema() {
    if (!MainServices::ShowColorSchema(this))
        notAvailableYet(QStringLiteral("The colour legend"));
}

bool frmMain::ConstraintsMenuItems_MaintainVisibility() {
    mMenus->SetConstraintItemsVisible(gblnAnalyzeConstraints);
    return true;
}

void frmMain::ArrangeOwnerControls() {
    MainServices::ArrangeOwnerControls(this);
    ArrangeOwnerValues(mLayout, gblnShowOwners);
    applyLayout();
}

// ===================================================================================== panels

QString frmMain::PanelDatabase(int index) const { return Panel(index).pvlDb->Text(); }

int frmMain::CurrentObjectType() const { return ComboCurrentItemData(cmbType); }

int frmMain::SelectedObjectId(int index) const {
    const PvListBox *list = Panel(index).pvlSqlObj;
    const int row = list->SelectedIndex();
    return row >= 0 ? list->CellText(row, 2).toInt() : 0;
}

void frmMain::cmbServer_Click(int index) {
    try {
        tServer entry;
        entry.strName = Panel(index).cmbServer->currentText();
        GetServerInfo(entry); // also forgets what was cached about the panel's previous server
        tServer &cur = gudtCurServer[index];
        cur = entry;
        if (!LoadServer(cur, index, true))
            ClearSide(index); // never keep the previous server's lists under the new name
    } catch (const std::exception &e) {
        report(e, QStringLiteral("cmbServer_Click"));
    }
}

namespace {

// How far a load of a server's database list got: the step and the counts its error report names.
struct DbListProgress {
    int step = 0;
    long recordCount = 0;
    int rowsSeen = 0;
    int errCount = 0;
};

// Lists the names of the recordset that `listed` accepts and selects the first, the list kept
// quiet (tag "OFF") and without redraw until the caller ends that. progress (in/out) is advanced
// step by step so that an error report can say how far the walk got.
void FillDatabaseList(ado::Recordset &rs, PvListBox *dbList, const std::function<bool(const QString &)> &listed,
                      DbListProgress &progress) {
    progress.step = 4;
    dbList->SetTag(kOff);
    dbList->SetRedraw(false);
    dbList->Clear();
    dbList->AddColumn(QString());
    if (rs.IsNothing() || rs.State() == 0)
        return;
    progress.step = 6;
    try {
        progress.recordCount = rs.RecordCount();
    } catch (const std::exception &) {
        progress.recordCount = 0;
    }
    if (progress.recordCount > 0) {
        progress.step = 7;
        rs.MoveFirst();
        progress.step = 8;
        while (!rs.Eof()) {
            try {
                progress.step = 9;
                ++progress.rowsSeen;
                const QString name = rs.Value(0).toString();
                progress.step = 10;
                if (listed(name)) {
                    progress.step = 11;
                    dbList->AddItem(name);
                }
                progress.step = 12;
                rs.MoveNext();
            } catch (const ado::Error &e) {
                // A deleted row in the middle of the walk ends it once; keep what is listed.
                if (e.number == ado::adErrDeletedRow && progress.errCount == 0) {
                    progress.errCount = 1;
                    break;
                }
                throw;
            }
        }
    }
    progress.step = 14;
    if (dbList->Count() > 0)
        dbList->SetSelectedIndex(0);
}

// Selects the remembered database in the filled list and returns the database now shown: the
// remembered one when listed; when it is gone, the first (selected quietly); the list's text when
// nothing is remembered.
QString SelectRememberedDatabase(PvListBox *dbList, const QString &mruDb) {
    if (mruDb.isEmpty())
        return dbList->Text();
    if (selectRowNamed(dbList, mruDb, true) >= 0)
        return mruDb;
    if (dbList->Count() > 0) {
        dbList->SetTag(kOff);
        dbList->SetSelectedIndex(0);
        dbList->SetTag(QString());
    }
    return dbList->Text();
}

} // namespace

bool frmMain::LoadServer(tServer &p_Serv, int index, bool pblnLoadMRUDb) {
    BusyGuard busy(mblnBusy);
    tKeptConnections kept; // the server's lists: one connection per database
    SidePanel &p = Panel(index);
    PvListBox *dbList = p.pvlDb;
    DbListProgress progress;
    QString db;
    try {
        p.unopenedDbs.clear();
        progress.step = 1;
        if (const QString unread = PasswordUnreadText(p_Serv); !unread.isEmpty()) {
            NoteRunFailed(unread);
            MsgBox(unread, vbExclamation);
            return false;
        }
        if (!CheckSQLServerVersion(p_Serv))
            return false;
        progress.step = 2;
        ado::Recordset rs;
        const long rc = MainServices::ExecSql(p_Serv, QStringLiteral("SELECT name FROM sysdatabases ORDER BY name"), rs,
                                              QStringLiteral("master"));
        progress.step = 3;
        if (rc == -1)
            return false;
        FillDatabaseList(
            rs, dbList,
            [this, &p_Serv, &p](const QString &name) {
                QString why;
                const bool probed = gblnFilterOfflineDbs && (mstrProbedDbsOnly.isEmpty() ||
                                                             mstrProbedDbsOnly.contains(name, Qt::CaseInsensitive));
                if (!probed || CanConnectToDb(p_Serv, name, &why))
                    return true;
                p.unopenedDbs.insert(name, why);
                return false;
            },
            progress);
        dbList->SetTag(QString());
        dbList->SetRedraw(true);
        yieldToLoop();
        progress.step = 15;
        db = dbList->Text();
        progress.step = 16;
        if (pblnLoadMRUDb && GetPreserveDbSel()) {
            progress.step = 17;
            db = SelectRememberedDatabase(dbList, p_Serv.strMRUDb);
        }
        progress.step = 18;
        MainServices::LoadOwners(p_Serv, db, cmbType, p.cmbOwners);
        progress.step = 19;
        const int type = CurrentObjectType();
        p.pvlSqlObj->SetTag(kOff);
        p.pvlSqlObj->SetSelectedIndex(0);
        p.pvlSqlObj->SetTag(QString());
        progress.step = 20;
        MainServices::LoadObjects(p_Serv, p.pvlSqlObj, p.txtTXProc, type, db, true, QString());
        yieldToLoop();
        return true;
    } catch (const std::exception &e) {
        dbList->SetTag(QString());
        dbList->SetRedraw(true);
        const QString extra =
            QStringLiteral("Server name: ") + p_Serv.strName + QStringLiteral(", ver. ") + p_Serv.strVersion +
            QStringLiteral(", db name: ") + db + QStringLiteral(", pblnLoadMRUDb: ") + boolText(pblnLoadMRUDb) +
            QStringLiteral(", db count = ") + QString::number(progress.recordCount) + QStringLiteral(", db num = ") +
            QString::number(progress.rowsSeen) + QStringLiteral(", line num = ") + QString::number(progress.step) +
            QStringLiteral(", err count = ") + QString::number(progress.errCount);
        report(e, QStringLiteral("LoadServer"), extra);
        return false;
    }
}

void frmMain::LoadDatabase(tServer &p_Serv, const QString &strDb, int index) {
    tKeptConnections kept; // the database's lists on one connection
    SidePanel &p = Panel(index);
    const int type = CurrentObjectType();
    p.pvlSqlObj->SetTag(kOff);
    p.pvlSqlObj->SetSelectedIndex(0);
    p.pvlSqlObj->SetTag(QString());
    MainServices::LoadObjects(p_Serv, p.pvlSqlObj, p.txtTXProc, type, strDb, true, QString());
    MainServices::LoadOwners(p_Serv, strDb, cmbType, p.cmbOwners);
    if (p_Serv.lngRegIndex > 0) {
        p_Serv.strMRUDb = strDb;
        if (p_Serv.lngRegIndex < gudtServers.size())
            gudtServers[p_Serv.lngRegIndex].strMRUDb = strDb;
        SetValueString(HKEY_CURRENT_USER, ServerKey(p_Serv.lngRegIndex), QStringLiteral("MRUDb"), strDb);
    }
}

bool frmMain::CanConnectToDb(tServer &p_Serv, const QString &strDb, QString *why) {
    QuietErrors quiet;
    QString sql;
    try {
        sql = MainServices::TableListQuery();
        ado::Recordset rs;
        const long rc = MainServices::ExecSql(p_Serv, sql, rs, strDb, why);
        rs.Release();
        return rc != -1;
    } catch (const std::exception &e) {
        if (why)
            *why = ErrDescriptionOf(e);
        report(e, QStringLiteral("CanConnectToDb"),
               QStringLiteral("db name = '") + strDb + QStringLiteral("', sql = '") + sql + QStringLiteral("'"));
        return false;
    }
}

bool frmMain::CheckSQLServerVersion(tServer &p_Serv) {
    // The version decides how names and schemas are read: it is the one the server gives now (a
    // stored one may be that of a server since upgraded or replaced under the same name). A read
    // that failed leaves it unknown, never guessed, and the server is not loaded.
    const ServerVersionRead asked = ReadServerVersion(p_Serv);
    if (!asked.error.isEmpty()) {
        const QString text = QStringLiteral("The version of SQL Server '") + p_Serv.strName +
                             QStringLiteral("' could not be read (") + asked.error.simplified() +
                             QStringLiteral("), so its databases are not listed.");
        NoteRunFailed(text);
        MsgBox(text, vbExclamation);
        return false;
    }
    if (p_Serv.lngRegIndex > 0) {
        const QString key = ServerKey(p_Serv.lngRegIndex);
        if (QueryValueString(HKEY_CURRENT_USER, key, QStringLiteral("Version"), QString()) != asked.version)
            SetValueString(HKEY_CURRENT_USER, key, QStringLiteral("Version"), asked.version);
        if (p_Serv.lngRegIndex < gudtServers.size())
            gudtServers[p_Serv.lngRegIndex].strVersion = asked.version;
    }
    if (p_Serv.strVersion != asked.version) {
        // what was learnt under another version (the schema decision) does not hold for this one
        ResetServerCachedFacts(p_Serv);
        p_Serv.strVersion = asked.version;
    }
    p_Serv.lngNumVersion = p_Serv.strVersion.section(QLatin1Char('.'), 0, 0).toInt();
    return true;
}

void frmMain::pvlDb_SelectChange(int index, int row) {
    SidePanel &p = Panel(index);
    if (p.pvlDb->Tag() == kOff)
        return;
    try {
        // The item text is the database's name exactly (no separator to strip, no blanks to trim).
        const QString name = p.pvlDb->ItemText(row);
        LoadDatabase(gudtCurServer[index], name, index);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("pvlDb_SelectChange"));
    }
}

void frmMain::cmbOwners_Click(int index) {
    SidePanel &p = Panel(index);
    try {
        MainServices::FilterObjectListByOwner(this, gudtCurServer[index], p.pvlDb, p.pvlSqlObj, p.txtTXProc,
                                              p.cmbOwners, p.cmbOwners->currentText());
    } catch (const std::exception &e) {
        report(e, QStringLiteral("cmbOwners_Click"));
    }
}

void frmMain::cmbType_Click() { ObjectTypeChanged(10, -1, 3); }

void frmMain::optType_Click(int index) { ObjectTypeChanged(20, index, 3); }

int frmMain::GetObjectTypeFromOption(int index) {
    static const int codes[7] = {50, 10, 20, 30, 40, 60, 70};
    return index >= 0 && index < 7 ? codes[index] : 0;
}

void frmMain::ObjectTypeChanged(int source, int index, int panels) {
    if (mblnBusy)
        return;
    BusyGuard busy(mblnBusy);
    try {
        if (ComboTag(cmbType) == kOff)
            return;
        if (!ServerInfoSet())
            return;
        const int code = source == 10 ? CurrentObjectType() : GetObjectTypeFromOption(index);
        tKeptConnections kept; // both sides' lists: one connection per server and database
        QString name = GetObjectTypeName(code, false);
        if (name.isEmpty())
            name = QStringLiteral("objects");
        cmdCompare->setToolTip(QStringLiteral("Compare selected ") + name + QStringLiteral(" (F7)"));
        for (SidePanel &p : m_panels)
            p.pvlSqlObj->setToolTip(QStringLiteral("List of all ") + name);
        if (PanelDatabase(0).isEmpty() && PanelDatabase(1).isEmpty()) {
            InitializeDisplay(false);
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(panels & (1 << i)))
                continue;
            const QString db = PanelDatabase(i);
            Panel(i).pvlSqlObj->SetTag(kOff);
            Panel(i).pvlSqlObj->SetSelectedIndex(0);
            Panel(i).pvlSqlObj->SetTag(QString());
            MainServices::LoadObjects(gudtCurServer[i], Panel(i).pvlSqlObj, Panel(i).txtTXProc, code, db, true,
                                      QString());
        }
    } catch (const std::exception &e) {
        report(e, QStringLiteral("ObjectTypeChanged"));
    }
}

void frmMain::pvlSqlObj_SelectChange(int index, int row) {
    try {
        ShowSelectedObjectStructure(index, row);
        if (mblnDisplayInitialized && !mblnBusy && index == 0 && gblnAutoSelTargetObj &&
            Panel(0).pvlSqlObj->Tag() != kOff) {
            const int sel = Panel(0).pvlSqlObj->SelectedIndex();
            const QString name = sel >= 0 ? Panel(0).pvlSqlObj->CellText(sel, 0) : QString();
            if (!name.isEmpty())
                selectRowNamed(Panel(1).pvlSqlObj, name, false);
        }
    } catch (const std::exception &e) {
        report(e, QStringLiteral("pvlSqlObj_SelectChange"));
    }
}

void frmMain::ShowSelectedObjectStructure(int index, int row) {
    PvListBox *list = Panel(index).pvlSqlObj;
    if (list->Tag() == kOff)
        return;
    list->SetTag(kOff);
    struct TagBack {
        PvListBox *l;
        ~TagBack() { l->SetTag(QString()); }
    } back{list};
    const int type = CurrentObjectType();
    const QString db = PanelDatabase(index);
    const QString name = list->CellText(row, 0);
    const int id = list->CellText(row, 2).toInt();
    MainServices::UpdateProcedureTextBox(gudtCurServer[index], Panel(index).txtTXProc, list, type, db, name, id);
}

void frmMain::pvlSqlObj_KeyDown(int index, int /*keyCode*/, int shift) {
    if (shift != 7)
        return;
    PvListBox *list = Panel(index).pvlSqlObj;
    QString id, name, refDate;
    for (int r = 0; r < list->Count(); ++r) {
        if (list->IsSelected(r)) {
            bool ok = false;
            const qlonglong n = list->CellText(r, 2).toLongLong(&ok);
            id = ok && n != 0 ? QLocale(QLocale::English).toString(n) : QString();
            name = list->CellText(r, 0);
            refDate = list->CellText(r, 1);
            break;
        }
    }
    MsgBox(QStringLiteral("Id: ") + id + QStringLiteral(", Name: ") + name + QStringLiteral(", Ref. Date: ") + refDate,
           vbOKOnly);
}

void frmMain::RefreshDisplayForPanel(int index) {
    try {
        mblnBusy = false;
        if (index != 0 && index != 1)
            return;
        const int sel = Panel(index).pvlSqlObj->SelectedIndex();
        const QString name = sel >= 0 ? Panel(index).pvlSqlObj->CellText(sel, 0) : QString();
        ObjectTypeChanged(10, -1, index == 0 ? 1 : 2);
        if (!name.isEmpty())
            selectRowNamed(Panel(index).pvlSqlObj, name, false);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("RefreshDisplayForPanel"));
    }
}

void frmMain::txtTXProc_GotFocus(int index) { Panel(index).txtTXProc->setSelLength(0); }

void frmMain::txtTXProc_MouseDown(int index, int button) {
    if (!mblnDisplayInitialized || mblnBusy)
        return;
    BusyGuard busy(mblnBusy);
    if (button == 2) {
        mintPopUpIndex = index;
        if (g_popupRunner)
            g_popupRunner(mnuPopUp);
        else
            mnuPopUp->exec(QCursor::pos(), mnuPopUpRefresh);
        mintPopUpIndex = -1;
    }
}

// ===================================================================================== commands

void frmMain::cmdCompare_Click() {
    const SingleRun run;
    if (!run.held())
        return;
    // The comparison shows the hourglass itself and takes it away before its report shows.
    BusyGuard busy(mblnBusy);
    try {
        MainServices::CompareSelProcs(this, false, QString(), QString());
    } catch (const std::exception &e) {
        report(e, QStringLiteral("cmdCompare_Click"));
    }
}

void frmMain::cmdCompareAll_Click() {
    const SingleRun run;
    if (run.held())
        RunCompareAll();
}

void frmMain::RunCompareAll() {
    try {
        tCompareAllReplay replay;
        replay.playing = mblnPlayingSavedComp;
        replay.encObjTypes = mstrSavedEncObjTypes;
        replay.compSubType = mlngSavedCompSubType;
        replay.compSubSubType = mlngSavedCompSubSubType;
        replay.exportFilePath = mstrSavedFullExportFilePath;
        replay.print = mblnSavedPrint;
        CompareAllObjects(this, PanelDatabase(0), PanelDatabase(1), replay);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("cmdCompareAll_Click"));
    }
}

void frmMain::cmdCompData_Click() {
    const SingleRun run;
    if (!run.held())
        return;
    try {
        const QString t0 = Panel(0).txtTXProc->text().trimmed();
        const QString t1 = Panel(1).txtTXProc->text().trimmed();
        if (t0.isEmpty() && t1.isEmpty()) {
            MsgBox(QStringLiteral("Cannot compare - the list of objects is empty."), vbInformation,
                   QStringLiteral("Cannot Compare"));
            return;
        }
        if (!AreTablesActive())
            return;
        if (t0 != t1) {
            if (MsgBox(QStringLiteral("Compared tables have different structures.\r\n\r\nDo you still want to "
                                      "compare them?"),
                       vbYesNo | vbQuestion, QStringLiteral("Different Structures")) != vbYes)
                return;
        }
        const DataCompareTables tables{.sourceDb = PanelDatabase(0),
                                       .targetDb = PanelDatabase(1),
                                       .sourceTable = Panel(0).pvlSqlObj->Text(),
                                       .targetTable = Panel(1).pvlSqlObj->Text(),
                                       .sourceTableId = SelectedObjectId(0),
                                       .targetTableId = SelectedObjectId(1)};
        PerformDataComparison(tables, mblnShowDataCompOptions, false, true, this);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("cmdCompData_Click"));
    }
}

void frmMain::cmdConnect_Click() {
    if (CheckMDAC())
        InitializeDisplay(true);
}

void frmMain::cmdHelp_Click() { ShowHelpContext(this, kHelpMainWindow); }

void frmMain::cmdCopyClip_Click(int index) {
    if (Panel(index).pvlSqlObj->SelectedCount() < 1) {
        MsgBox(QStringLiteral("There is nothing to copy."), vbInformation, QStringLiteral("Cannot Copy"));
        return;
    }
    CopyTxTextToClipboard(*Panel(index).txtTXProc);
}

void frmMain::cmdCopyToFile_Click(int index) {
    PvListBox *list = Panel(index).pvlSqlObj;
    if (list->SelectedCount() < 1) {
        MsgBox(QStringLiteral("There is nothing to copy."), vbInformation, QStringLiteral("Cannot Copy"));
        return;
    }
    tCompLines lines;
    int error = 0;
    const int count = TXText_ConvTextToArray(*Panel(index).txtTXProc, lines, error);
    if (error != 0 || count < 1)
        return;
    const QString text = TXText_ConvArrayToText(lines, count, error);
    if (error != 0)
        return;
    // The proposed file name is the object's name made safe for a file name.
    QString name = GetListCurrentItemText(list);
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (bad.contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    QString saved;
    CopyToFile(text, name, this, saved, QString());
}

void frmMain::cmdDbInfo_Click(int index) {
    const SingleRun run;
    if (!run.held())
        return;
    if (PanelDatabase(index).isEmpty()) {
        MsgBox(QStringLiteral("Cannot display database info - the list of databases is empty."), vbExclamation,
               QStringLiteral("Cannot Display Info"));
        return;
    }
    gstrReportText.clear();
    {
        frmGetDbInfo analyzing(this);
        analyzing.ShowUp(index, PanelDatabase(index));
    }
    if (!gstrReportText.isEmpty()) {
        frmReport report(this);
        report.HelpContextID = kHelpDatabaseReport;
        report.ShowUp_Generic(QStringLiteral("Database Information"));
    }
    gstrReportText.clear();
}

frmMain::PanelTarget frmMain::SearchTarget(int index, int idColumn) {
    PanelTarget target;
    try {
        if (!CheckMDAC())
            return target;
        target.database = PanelDatabase(index);
        if (target.database.isEmpty()) {
            MsgBox(QStringLiteral("Cannot search for object - the list of databases is empty."), vbExclamation,
                   QStringLiteral("Cannot Search"));
            return target;
        }
        target.objectType = CurrentObjectType();
        PvListBox *list = Panel(index).pvlSqlObj;
        const int row = list->SelectedIndex();
        const QString text = list->Text();
        const int id = row >= 0 ? list->CellText(row, idColumn).toInt() : 0;
        if (!text.isEmpty() && id != 0) {
            target.ok = true;
            return target;
        }
        QString plural = GetObjectTypeName(target.objectType, false).toLower();
        if (plural.isEmpty())
            plural = QStringLiteral("objects");
        MsgBox(QStringLiteral("Cannot search for object - the list of ") + plural + QStringLiteral(" is empty."),
               vbExclamation, QStringLiteral("Cannot Search"));
        return target;
    } catch (const std::exception &e) {
        report(e, QStringLiteral("CanSearchForObject"));
        return target;
    }
}

bool frmMain::CanSearchForObject(QString &strDb, int &objType, int index, int idColumn) {
    const PanelTarget target = SearchTarget(index, idColumn);
    if (!target.database.isEmpty())
        strDb = target.database;
    if (target.objectType != 0)
        objType = target.objectType;
    return target.ok;
}

frmMain::PanelTarget frmMain::ViewAnalyzeTarget(int mode, int index, int idColumn) {
    PanelTarget target;
    try {
        if (!CheckMDAC())
            return target;
        const QString verb = mode == 0 ? QStringLiteral("view") : QStringLiteral("analyze");
        const QString title =
            QStringLiteral("Cannot ") + (mode == 0 ? QStringLiteral("View") : QStringLiteral("Analyze"));
        const QString db = PanelDatabase(index);
        if (db.isEmpty()) {
            MsgBox(QStringLiteral("Cannot ") + verb + QStringLiteral(" - the list of databases is empty."),
                   vbInformation, title);
            return target;
        }
        if (!AreTablesActive())
            return target;
        PvListBox *list = Panel(index).pvlSqlObj;
        const QString noTables = QStringLiteral("Cannot ") + verb + QStringLiteral(" - the list of tables is empty.");
        if (list->Count() < 1) {
            MsgBox(noTables, vbInformation, title);
            return target;
        }
        const int type = CurrentObjectType();
        const int row = list->SelectedIndex();
        const QString text = list->Text();
        const int id = row >= 0 ? list->CellText(row, idColumn).toInt() : 0;
        if (text.isEmpty() || id == 0) {
            MsgBox(noTables, vbInformation, title);
            return target;
        }
        QString rest;
        const QString pure = GetLastWord(list->CellText(row, 0), rest, QStringLiteral("."));
        // A table whose name could not be had is not read at all: its bare name could be another
        // owner's table, and no name would read as an empty table.
        const QualifiedNameRead extended =
            MainServices::ReadExtendedObjectName(gudtCurServer[index], db, pure, otTable, id);
        if (extended.name.isEmpty()) {
            MsgBox(QStringLiteral("Cannot ") + verb + QStringLiteral(" - the owner or schema of table ") + text +
                       QStringLiteral(" could not be read (") +
                       (extended.error.isEmpty() ? QStringLiteral("no table has its id any more") : extended.error) +
                       QStringLiteral(")."),
                   vbExclamation, title);
            return target;
        }
        target = {true, db, type, pure, id, extended.name};
        return target;
    } catch (const std::exception &e) {
        report(e, QStringLiteral("CanViewAnalyzeData"));
        return PanelTarget();
    }
}

bool frmMain::CanViewAnalyzeData(int mode, QString &strDb, int &objType, int index, int idColumn, QString &pureName,
                                 int &objectId, QString &extendedName) {
    const PanelTarget target = ViewAnalyzeTarget(mode, index, idColumn);
    strDb = target.database;
    objType = target.objectType;
    pureName = target.pureName;
    objectId = target.objectId;
    extendedName = target.extendedName;
    return target.ok;
}

void frmMain::cmdFind_Click(int index) { FindObject(index, false); }

void frmMain::cmdViewData_Click(int index) {
    const SingleRun run;
    if (!run.held())
        return;
    try {
        const PanelTarget table = ViewAnalyzeTarget(0, index, 2);
        if (!table.ok)
            return;
        frmDataView viewer(this);
        viewer.ShowUp(table.extendedName, table.pureName, table.database, index, table.objectId);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("cmdViewData_Click"));
    }
}

void frmMain::cmdAnalyzeData_Click(int index) {
    if (mblnBusy)
        return;
    const SingleRun run;
    if (!run.held())
        return;
    BusyGuard busy(mblnBusy);
    try {
        const PanelTarget table = ViewAnalyzeTarget(1, index, 2);
        if (!table.ok)
            return;
        frmDataAnalyze analyser(this);
        analyser.ShowUp(table.extendedName, table.pureName, table.database, index, table.objectId);
    } catch (const std::exception &e) {
        report(e, QStringLiteral("cmdAnalyzeData_Click"));
    }
}

// ===================================================================================== layout

int frmMain::ClientWidthTwips() const { return mCentral->width() * 15; }

int frmMain::ClientHeightTwips() const {
    // The client area holds the status bar at its bottom, 20 pixels high.
    return (mCentral->height() + 20) * 15;
}

void frmMain::ResizeClientTwips(int widthTwips, int heightTwips) {
    int extra = 20; // the status bar
    if (menuWidget())
        extra += menuWidget()->sizeHint().height();
    resize(px(widthTwips), px(heightTwips) - 20 + extra);
}

void frmMain::PlaceFirstTime() {
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (mblnCompact || !screen) {
        CenterForm(this);
        return;
    }
    const QRect free = screen->availableGeometry();
    const PixelRect place = FirstWindowPlace({free.x(), free.y(), free.width(), free.height()}, width(), height());
    resize(place.width, place.height);
    move(place.left, place.top);
}

void frmMain::SizeControlsY() {
    if (mblnCompact)
        SizeControlsYCompact(mLayout, gblnShowOwners);
    else
        ::SizeControlsY(mLayout, gblnShowOwners);
    picSecToolbar->hide();
    applyLayout();
}

void frmMain::SizeControls640x480() {
    mblnCompact = true;
    ::SizeControls640x480(mLayout);
    ResizeClientTwips(9630, 6585);
    applyLayout();
}

void frmMain::SaveLayoutMetrics() {
    const int w = mblnCompact ? 9630 : kDesignClientWidth;
    const int h = mblnCompact ? 6585 : kDesignClientHeight;
    mMetrics = ::SaveLayoutMetrics(mLayout, w, h);
}

void frmMain::Form_Resize() {
    const int state = isMinimized() ? 1 : (isMaximized() ? 2 : 0);
    const int W = ClientWidthTwips();
    const int V = ClientHeightTwips();
    switch (DecideResize(mblnDisplayInitialized, mstrTag == kOff, state, mlngPrevWindowState, W, V, mMetrics)) {
    case ResizeAction::Nothing:
        return;
    case ResizeAction::Restore:
        RestoreMinimumLayout();
        return;
    case ResizeAction::Arrange:
        break;
    }
    LayoutHorizontal(mLayout, mMetrics, W);
    LayoutVertical(mLayout, mMetrics, V);
    applyLayout();
    mlngPrevWindowState = state;
}

void frmMain::RestoreMinimumLayout() {
    mstrTag = kOff;
    ResizeClientTwips(mMetrics.mlngMinWidth, mMetrics.mlngMinHeight);
    LayoutHorizontal(mLayout, mMetrics, mMetrics.mlngMinWidth);
    LayoutVertical(mLayout, mMetrics, mMetrics.mlngMinHeight);
    applyLayout();
    mlngPrevWindowState = isMinimized() ? 1 : (isMaximized() ? 2 : 0);
    mstrTag.clear();
}

void frmMain::applyLayout() {
    if (!mCentral)
        return;
    picToolbar->setGeometry(0, 0, qMax(mCentral->width(), px(mToolbar.picToolbar.width)),
                            px(mToolbar.picToolbar.height));
    cmdConnect->setGeometry(pxRect(mToolbar.cmdConnect));
    cmbType->setGeometry(pxRect(mToolbar.cmbType));
    cmdCompare->setGeometry(pxRect(mToolbar.cmdCompare));
    cmdCompareAll->setGeometry(pxRect(mToolbar.cmdCompareAll));
    cmdCompData->setGeometry(pxRect(mToolbar.cmdCompData));
    cmdHelp->setGeometry(pxRect(mToolbar.cmdHelp));
    for (int i = 0; i < 2; ++i) {
        SidePanel &p = Panel(i);
        p.lblServer->setGeometry(labelRect(p.lblServer, mLayout.lblServer[i]));
        p.cmbServer->setGeometry(pxRect(mLayout.cmbServer[i]));
        p.lblDb->setGeometry(labelRect(p.lblDb, mLayout.lblDb[i]));
        p.pvlDb->setGeometry(pxRect(mLayout.pvlDb[i]));
        p.lblOwner->setGeometry(labelRect(p.lblOwner, mLayout.lblOwner[i]));
        p.cmbOwners->setGeometry(pxRect(mLayout.cmbOwners[i]));
        p.cmdDbInfo->setGeometry(pxRect(mLayout.cmdDbInfo[i]));
        p.lblDbInfo->setGeometry(labelRect(p.lblDbInfo, mLayout.lblDbInfo[i]));
        p.pvlSqlObj->setGeometry(pxRect(mLayout.pvlSqlObj[i]));
        p.cmdAnalyzeData->setGeometry(pxRect(mLayout.cmdAnalyzeData[i]));
        p.cmdFind->setGeometry(pxRect(mLayout.cmdFind[i]));
        p.txtTXProc->setGeometry(pxRect(mLayout.txtTXProc[i]));
        p.cmdCopyClip->setGeometry(pxRect(mLayout.cmdCopyClip[i]));
        p.cmdCopyToFile->setGeometry(pxRect(mLayout.cmdCopyToFile[i]));
        p.cmdViewData->setGeometry(pxRect(mLayout.cmdViewData[i]));
        // The first column width is in the list's own unit (pixels); the compact second column
        // width is given in twips.
        if (mLayout.objColumn0Width > 0 && p.pvlSqlObj->columnCount() > 0)
            p.pvlSqlObj->setColumnWidth(0, mLayout.objColumn0Width);
        if (mLayout.objColumn1Width > 0 && p.pvlSqlObj->columnCount() > 1)
            p.pvlSqlObj->setColumnWidth(1, px(mLayout.objColumn1Width));
    }
    linDivision->setGeometry(px(mLayout.divisionX1) - 1, px(mLayout.divisionY1), 3,
                             px(mLayout.divisionY2 - mLayout.divisionY1));
}
