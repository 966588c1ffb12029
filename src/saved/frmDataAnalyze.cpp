#include "saved/frmDataAnalyze.h"

#include "controls/ReportControl.h"
#include "datacompare/IgnoredColumns.h"
#include "datacompare/frmIgnoreColumns.h"
#include "db/SchemaLookups.h"
#include "platform/AppError.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "saved/PageSetup.h"
#include "saved/ReportPrint.h"
#include "saved/frmExport.h"
#include "saved/modDataAnalyze.h"
#include "saved/modExport.h"
#include "saved/modGridReport.h"
#include "state/ErrorReport.h"
#include "util/mdlMisc.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/NumericBox.h"
#include "widgets/PrintPreview.h"
#include "widgets/PrinterService.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modHelp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

constexpr int kAnalysisMode = 3;
constexpr int kReportColumns = 23;
constexpr int kListedValues = 10;
constexpr int kRecordsTypedChars = 8; // what the user can type into the records box
// The distinct values a column's count makes room for at its start (the index grows beyond).
constexpr int kReservedValues = 1 << 20;
const QString kCrLf = QStringLiteral("\r\n");
const QString kModule = QStringLiteral("frmDataAnalyze");

IgnoredColumnsPicker &Picker() {
    static IgnoredColumnsPicker picker;
    return picker;
}

// The common ignored-columns pick window in its data-analysis mode.
IgnoredColumnsPick PickWithCommonWindow(QWidget *owner, int sourceTarget, const QString &server,
                                        const QString &database, const QString &table, int tableId) {
    const IgnoreColumnsAddResult r =
        frmIgnoreColumnsAdd::ShowUp(icmDataAnalysis, sourceTarget, server, database, table, tableId, owner);
    return {r.dataSaved, r.ignoredCount};
}

QString Grouped(qint64 n) { return QLocale().toString(n); }

int Percent(double part, double whole) { return whole <= 0 ? 100 : int(std::lround(part / whole * 100.0)); }

} // namespace

void SetAnalysisIgnoredColumnsPicker(IgnoredColumnsPicker picker) { Picker() = std::move(picker); }

frmDataAnalyze::frmDataAnalyze(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDataAnalyze"));
    BindHelpTopic(this, QStringLiteral("data-analyser"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);

    auto label = [this](int index, const QString &text) {
        lblGen[index] = new QLabel(text, this);
        lblGen[index]->setObjectName(QStringLiteral("lblGen%1").arg(index));
        return lblGen[index];
    };
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    label(0, QStringLiteral("None"));
    label(2, QStringLiteral("0"));
    label(3, QStringLiteral("0"));
    label(5, QString());
    label(9, QStringLiteral("0"));
    fedRecsToAnalyze = new QLineEdit(this);
    fedRecsToAnalyze->setObjectName(QStringLiteral("fedRecsToAnalyze"));
    // The user types at most 8 characters; the count the window writes in is never cut, and there
    // is room to show the largest one whole ("2,147,483,647").
    LimitTypedChars(fedRecsToAnalyze, kRecordsTypedChars);
    const QString largestCount = QLocale(QLocale::English).toString(std::numeric_limits<int>::max());
    fedRecsToAnalyze->setMinimumWidth(fedRecsToAnalyze->fontMetrics().horizontalAdvance(largestCount + u' ') +
                                      fedRecsToAnalyze->textMargins().left() + fedRecsToAnalyze->textMargins().right() +
                                      16);
    prbColumns = new QProgressBar(this);
    prbRows = new QProgressBar(this);
    prbColumns->setObjectName(QStringLiteral("prbColumns"));
    prbRows->setObjectName(QStringLiteral("prbRows"));
    lblCurRec = new QLabel(QStringLiteral("0"), this);
    lblCurRec->setObjectName(QStringLiteral("lblCurRec"));
    lblTime = new QLabel(QStringLiteral("00:00:00"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    rdbFrequency[0] = new QRadioButton(QStringLiteral("Most Frequently"), this);
    rdbFrequency[1] = new QRadioButton(QStringLiteral("Least Frequently"), this);
    rdbFrequency[0]->setObjectName(QStringLiteral("rdbFrequency0"));
    rdbFrequency[1]->setObjectName(QStringLiteral("rdbFrequency1"));
    rdbFrequency[0]->setChecked(true);
    btnIgnoreColumns = button("btnIgnoreColumns", QStringLiteral("..."));
    const QString ignoreHint = QStringLiteral("Specify the columns to be ignored");
    btnIgnoreColumns->setToolTip(ignoreHint);
    lblGen[9]->setToolTip(ignoreHint);
    cmdStart = button("cmdStart", QStringLiteral("&Start (F5)"));
    cmdStop = button("cmdStop", QStringLiteral("S&top (F6)"));
    cmdExport = button("cmdExport", QStringLiteral("&Export"));
    cmdPrint = button("cmdPrint", QStringLiteral("&Print"));
    cmdPrintPreview = button("cmdPrintPreview", QStringLiteral("Print Pre&view"));
    cmdPageSetup = button("cmdPageSetup", QStringLiteral("P&age Setup"));
    cmdExit = button("cmdExit", QStringLiteral("E&xit"));
    rpcReport = new ReportControl(this);
    rpcReport->setObjectName(QStringLiteral("rpcReport"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *facts = new QGridLayout;
    auto *ignoreCaption = new QLabel(QStringLiteral("Ignore Columns:"), this);
    ignoreCaption->setToolTip(ignoreHint);
    facts->addWidget(new QLabel(QStringLiteral("Records:"), this), 0, 0);
    facts->addWidget(lblGen[3], 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("Records to be analyzed:"), this), 1, 0);
    facts->addWidget(fedRecsToAnalyze, 1, 1);
    facts->addWidget(new QLabel(QStringLiteral("Columns:"), this), 2, 0);
    facts->addWidget(lblGen[2], 2, 1);
    facts->addWidget(ignoreCaption, 3, 0);
    auto *ignoreRow = new QHBoxLayout;
    ignoreRow->addWidget(lblGen[9]);
    ignoreRow->addWidget(btnIgnoreColumns);
    facts->addLayout(ignoreRow, 3, 1);
    auto *progress = new QGroupBox(QStringLiteral("Progress"), this);
    auto *progressGrid = new QGridLayout(progress);
    progressGrid->addWidget(prbColumns, 0, 0, 1, 2);
    progressGrid->addWidget(prbRows, 1, 0, 1, 2);
    progressGrid->addWidget(new QLabel(QStringLiteral("Current column:"), this), 2, 0);
    progressGrid->addWidget(lblGen[0], 2, 1);
    progressGrid->addWidget(new QLabel(QStringLiteral("Current record:"), this), 3, 0);
    progressGrid->addWidget(lblCurRec, 3, 1);
    progressGrid->addWidget(new QLabel(QStringLiteral("Time elapsed:"), this), 4, 0);
    progressGrid->addWidget(lblTime, 4, 1);
    auto *frequency = new QGroupBox(QStringLiteral("Find data used in columns"), this);
    auto *frequencyBox = new QVBoxLayout(frequency);
    frequencyBox->addWidget(rdbFrequency[0]);
    frequencyBox->addWidget(rdbFrequency[1]);
    auto *top = new QHBoxLayout;
    top->addLayout(facts);
    top->addWidget(progress);
    top->addWidget(frequency);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {cmdStart, cmdStop, cmdExport, cmdPrint, cmdPrintPreview, cmdPageSetup, cmdExit})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblGen[5]);
    layout->addWidget(rpcReport, 1);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    resize(900, 560);

    connect(cmdStart, &QPushButton::clicked, this, &frmDataAnalyze::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmDataAnalyze::cmdStop_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmDataAnalyze::cmdExit_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmDataAnalyze::cmdExport_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmDataAnalyze::cmdPrint_Click);
    connect(cmdPrintPreview, &QPushButton::clicked, this, &frmDataAnalyze::cmdPrintPreview_Click);
    connect(cmdPageSetup, &QPushButton::clicked, this, &frmDataAnalyze::cmdPageSetup_Click);
    connect(btnIgnoreColumns, &QPushButton::clicked, this, &frmDataAnalyze::btnIgnoreColumns_Click);
    lblGen[9]->installEventFilter(this);
    LetButtonsTakeEnter(this);
}

frmDataAnalyze::~frmDataAnalyze() { glngGridRefreshRate = 0; }

void frmDataAnalyze::ReportError(const std::exception &e, const QString &procedure) {
    ReportException(e, kModule, procedure);
}

void frmDataAnalyze::ShowUp(const QString &pstrExtTableName, const QString &pstrPureTableName,
                            const QString &pstrDbName, int plngIndex, int plngObjId) {
    try {
        if (plngIndex != 0 && plngIndex != 1)
            throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        mstrExtTableName = pstrExtTableName;
        mstrPureTableName = pstrPureTableName;
        mstrDbName = pstrDbName;
        mlngIndex = plngIndex;
        mlngObjId = plngObjId;
        mudtServer = gudtCurServer[plngIndex];
        mstrTableFullName = FormatObjectLocation(mudtServer.strName, mstrDbName, mstrPureTableName, true);
        mlngRecordsCount = GetNumberOfRecordsInTable(mudtServer, mstrExtTableName, mstrDbName);
        if (mlngRecordsCount == -1) {
            MsgBox(QStringLiteral("Error while reading data from table ") + mstrTableFullName + QLatin1Char('.'),
                   vbExclamation, QStringLiteral("View Data"));
            return;
        }
        if (mlngRecordsCount == 0) {
            MsgBox(QStringLiteral("Table ") + mstrTableFullName + QStringLiteral(" doesn't contain any data."),
                   vbInformation, QStringLiteral("View Data"));
            return;
        }
        lblGen[3]->setText(Grouped(mlngRecordsCount));
        fedRecsToAnalyze->setText(Grouped(mlngRecordsCount));
        mlngRecordsToAnalyze = mlngRecordsCount;
        setWindowTitle(QStringLiteral("Data Analyzer     Table: ") + mstrTableFullName);
        glngGridRefreshRate = 1;
        ShowIntroText();
        CenterForm(this);
        ScreenInitializeDataAnalysis_GridRep();
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("ShowUp"));
        return;
    }
    exec();
    glngGridRefreshRate = 0;
}

void frmDataAnalyze::ShowIntroText() {
    lblGen[5]->setWordWrap(true);
    lblGen[5]->setText(QStringLiteral("Click button 'Start' (or press F5) to analyze data.  To stop the process at any "
                                      "time click button 'Stop' (or press F6).") +
                       kCrLf + kCrLf +
                       QStringLiteral("Data Analyzer will scan the values stored in particular columns to find number "
                                      "of unique values stored in each columns and most frequently (or least "
                                      "frequently, depending on your choice) values stored in each column."));
}

void frmDataAnalyze::ScreenInitializeDataAnalysis_GridRep() {
    QVector<QString> captions = {QStringLiteral("Column Name"), QStringLiteral("Data Type"),
                                 QStringLiteral("Unique Values")};
    QVector<int> widths = {120, 100, 90};
    QVector<int> alignments = {0, 0, 1};
    for (int i = 1; i <= kListedValues; ++i) {
        captions << QStringLiteral("Value ") + QString::number(i) << QStringLiteral("Count");
        widths << 120 << 40;
        alignments << 0 << 1;
    }
    GridRep_SetUpReport(rpcReport, kReportColumns, captions, widths, QVector<bool>(kReportColumns, true), alignments,
                        QVector<int>(kReportColumns, 0), 10);
}

void frmDataAnalyze::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!mblnActivated)
        QTimer::singleShot(0, this, &frmDataAnalyze::Form_Activate);
}

void frmDataAnalyze::Form_Activate() {
    if (mblnActivated)
        return;
    cmdExit->setFocus();
    SetUpColumnsLabels();
    mblnActivated = true;
}

void frmDataAnalyze::SetUpColumnsLabels() {
    try {
        lblGen[2]->setText(
            Grouped(GetColumnsCount(mudtServer, mstrDbName, mstrPureTableName, kAnalysisMode, mlngObjId)));
        int mode = kAnalysisMode;
        QStringList ignored;
        lblGen[9]->setText(Grouped(ReadIgnoredColumns(
            mode, FormatObjectLocation(mudtServer.strName, mstrDbName, mstrPureTableName, false), ignored)));
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("SetUpColumnsLabels"));
    }
}

void frmDataAnalyze::ValidateRecordsToAnalyze() {
    mlngRecordsToAnalyze = RecordsToAnalyze(fedRecsToAnalyze->text(), mlngRecordsCount);
    fedRecsToAnalyze->setText(Grouped(mlngRecordsToAnalyze));
}

void frmDataAnalyze::UpdateElapsedTime() {
    lblTime->setText(ElapsedHms(mdtStartTime));
    QCoreApplication::processEvents();
}

void frmDataAnalyze::cmdStart_Click() {
    if (mblnBusy || !mblnActivated)
        return;
    BusyGuard busy(mblnBusy);
    mblnStopRequested = false;
    mblnMostFrequent = rdbFrequency[0]->isChecked();
    LoadData();
}

void frmDataAnalyze::LoadData() {
    HourglassGuard hourglass;
    mdtStartTime = QDateTime::currentDateTime();
    mblnRunning = true;
    try {
        const tTableStructure structure =
            ReadTableStructure(mudtServer, mstrDbName, mstrPureTableName,
                               {.skipIgnored = true, .mode = kAnalysisMode, .objectId = mlngObjId});
        const QVector<tColumnInfo> &columns = structure.columns;
        const int upper = int(columns.size()) - 1;
        if (!structure.ignoredUnread.isEmpty())
            MsgBox(QStringLiteral("The table is not analysed: the columns to leave out could not be read (") +
                       structure.ignoredUnread + QStringLiteral(")."),
                   vbExclamation);
        if (structure.ok) {
            ValidateRecordsToAnalyze();
            for (QProgressBar *bar : {prbColumns, prbRows}) {
                bar->setRange(0, 100);
                bar->setValue(0);
            }
            rpcReport->RemoveAllRecords();
            ValueCounter counter; // one for all columns: its memory serves each in turn
            for (int i = 0; i <= upper; ++i) {
                prbColumns->setValue(Percent(i, upper));
                lblGen[0]->setText(columns[i].strColumnName);
                prbRows->setValue(0);
                QCoreApplication::processEvents();
                if (ExitOrStopRequested())
                    break;
                counter.Clear();
                if (!AnalyzeColumn(i, columns[i], counter))
                    break;
                if (!LoadColumnDataToGrid(columns[i], counter.Distinct(),
                                          counter.Ordered(mblnMostFrequent, kListedValues)))
                    break;
                UpdateElapsedTime();
                if (ExitOrStopRequested())
                    break;
            }
            if (!ExitOrStopRequested())
                cmdExit->setFocus();
        }
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("LoadData"));
    }
    mblnRunning = false;
    hourglass.release();
    if (mblnExitRequested) {
        mblnExitRequested = false;
        done(QDialog::Accepted);
    }
}

bool frmDataAnalyze::AnalyzeColumn(int column, const tColumnInfo &info, ValueCounter &counter) {
    try {
        const int n = std::max(mlngRecordsToAnalyze, 1);
        const int rowsToRead = n < mlngRecordsCount ? n : mlngRecordsCount;
        std::unique_ptr<RowSource> rows = OpenRowSource(
            mudtServer, mstrDbName, AnalyzeColumnSql(info.strColumnName, mstrExtTableName, n, mlngRecordsCount));
        if (!rows)
            return false;
        QCoreApplication::processEvents();
        if (ExitOrStopRequested())
            return true;
        counter.Reserve(std::min(rowsToRead, kReservedValues));
        m_throttle.Restart();
        CountColumnValues(*rows, rowsToRead, counter, [&](int r) {
            if (onRowRead)
                onRowRead(column, r);
            if (m_throttle.Due() || r == rowsToRead) {
                lblCurRec->setText(Grouped(r));
                prbRows->setValue(Percent(r, rowsToRead));
                UpdateElapsedTime();
            }
            return !ExitOrStopRequested();
        });
        return true;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("AnalyzeColumn"));
        return false;
    }
}

bool frmDataAnalyze::LoadColumnDataToGrid(const tColumnInfo &info, int distinct, const QVector<tDbObject> &values) {
    bool ok = true;
    try {
        const int row = rpcReport->AddRecord();
        rpcReport->SetItemText(row, 0, info.strColumnName);
        rpcReport->SetItemText(row, 1, info.strTypeWithSize);
        rpcReport->SetItemText(row, 2, Grouped(distinct));
        const int listed = std::min<int>(kListedValues, int(values.size()));
        for (int k = 0; k < listed; ++k) {
            const int col = 3 + 2 * k;
            const QColor back = k % 2 == 0 ? QColor(255, 255, 192) : QColor(192, 255, 255);
            rpcReport->SetItemText(row, col, values[k].strName);
            rpcReport->SetItemText(row, col + 1, QString::number(values[k].lngCount));
            rpcReport->SetItemBackColor(row, col, back);
            rpcReport->SetItemBackColor(row, col + 1, back);
        }
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("LoadColumnDataToGrid"));
        ok = false;
    }
    rpcReport->Populate();
    return ok;
}

bool frmDataAnalyze::RepControl_NoData(const QString &text) {
    if (rpcReport->RecordCount() > 0)
        return false;
    MsgBox(text + kCrLf + kCrLf + QStringLiteral("Click button 'Start' (or press F5) to analyze data."), vbInformation);
    return true;
}

void frmDataAnalyze::RunGuarded(const QString &procedure, const std::function<void()> &body) {
    if (mblnBusy)
        return;
    BusyGuard busy(mblnBusy);
    try {
        body();
    } catch (const std::exception &e) {
        ReportError(e, procedure);
    }
}

QPrinter &frmDataAnalyze::Printer() {
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>();
        // The report is wide (23 columns): across the page by default; Page Setup may change it.
        m_printer->setPageOrientation(QPageLayout::Landscape);
    }
    m_printPdf = ConfigurePrinter(*m_printer, windowTitle());
    return *m_printer;
}

void frmDataAnalyze::cmdExport_Click() {
    RunGuarded(QStringLiteral("cmdExport_Click"), [this] {
        if (RepControl_NoData(QStringLiteral("There is no data to be exported.")))
            return;
        ReportControlExport source(*rpcReport);
        frmExport dialog(this);
        dialog.mlngMode = 3;
        dialog.SetReportSource(&source, windowTitle());
        dialog.exec();
    });
}

void frmDataAnalyze::cmdPrint_Click() {
    RunGuarded(QStringLiteral("cmdPrint_Click"), [this] {
        if (RepControl_NoData(QStringLiteral("There is no data to be printed.")))
            return;
        QPrinter &printer = Printer();
        const PrintOutcome outcome = PrintOn(
            printer, m_printPdf, [this](QPrinter &p) { PrintReport(p, PrintedReportOf(*rpcReport, windowTitle())); });
        if (!outcome.ok)
            throw AppError(482, QStringLiteral("Printer error"));
        lblStatus->setText(PrintStatusText(outcome));
    });
}

void frmDataAnalyze::cmdPrintPreview_Click() {
    RunGuarded(QStringLiteral("cmdPrintPreview_Click"), [this] {
        if (RepControl_NoData(QStringLiteral("There is no data to be printed.")))
            return;
        ShowPrintPreview(Printer(), this, windowTitle(), [this](QPrinter &printer) {
            PrintReport(printer, PrintedReportOf(*rpcReport, windowTitle()));
        });
    });
}

void frmDataAnalyze::cmdPageSetup_Click() {
    RunGuarded(QStringLiteral("cmdPageSetup_Click"), [this] { RunPageSetup(Printer(), this); });
}

void frmDataAnalyze::btnIgnoreColumns_Click() {
    RunGuarded(QStringLiteral("btnIgnoreColumns_Click"), [this] {
        const IgnoredColumnsPicker picker = Picker() ? Picker() : IgnoredColumnsPicker(PickWithCommonWindow);
        const IgnoredColumnsPick pick =
            picker(this, mlngIndex, mudtServer.strName, mstrDbName, mstrPureTableName, mlngObjId);
        if (pick.saved)
            lblGen[9]->setText(Grouped(pick.count));
    });
}

void frmDataAnalyze::cmdStop_Click() { mblnStopRequested = true; }

void frmDataAnalyze::cmdExit_Click() {
    mblnExitRequested = true;
    if (!mblnRunning) {
        mblnExitRequested = false;
        done(QDialog::Accepted);
    }
}

void frmDataAnalyze::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        cmdExit_Click();
        break;
    case Qt::Key_F5:
        cmdStart_Click();
        break;
    case Qt::Key_F6:
        cmdStop_Click();
        break;
    default:
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool frmDataAnalyze::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lblGen[9] && event->type() == QEvent::MouseButtonRelease) {
        btnIgnoreColumns_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmDataAnalyze::reject() { cmdExit_Click(); }

void frmDataAnalyze::closeEvent(QCloseEvent *event) {
    if (mblnRunning) {
        mblnExitRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
