#include "saved/frmDataView.h"

#include "controls/DataGrid.h"
#include "controls/Gauge.h"
#include "db/SchemaLookups.h"
#include "db/TableScript.h"
#include "platform/AppError.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "saved/RowSource.h"
#include "saved/frmExport.h"
#include "saved/modExport.h"
#include "state/ErrorReport.h"
#include "state/IgnoredColumnsStore.h"
#include "state/TraceLog.h"
#include "util/mdlMisc.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modControlHelpers.h"
#include "widgets/modGridHelpers.h"
#include "widgets/modHelp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace {

constexpr int kStatusLoading = 1;
constexpr int kStatusLoaded = 2;
constexpr int kRecordColumnTwips = 540;
const QColor kStripeColour(0, 255, 255); // &HFFFF00

QString Grouped(qint64 n) { return QLocale().toString(n); }

} // namespace

frmDataView::frmDataView(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDataView"));
    BindHelpTopic(this, QStringLiteral("data-viewer"));
    setWindowTitle(QStringLiteral("Data in Table"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);

    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    lblTableName0 = label("lblTableName0", QString());
    lblStats = label("lblStats", QString());
    lblCur = label("lblCur", QStringLiteral("Current Record:"));
    lblCurRec = label("lblCurRec", QString());
    lblTime = label("lblTime", QStringLiteral("00:00:00"));
    prbProgress = NewProgressGauge(this);
    prbProgress->SetMin(0);
    prbProgress->SetMax(100);
    prbProgress->SetValue(0);
    prbProgress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    prbProgress->setFixedHeight(lblCur->sizeHint().height());
    VSFlexGrid1 = new DataGrid(this);
    VSFlexGrid1->setObjectName(QStringLiteral("VSFlexGrid1"));
    VSFlexGrid1->hide();
    cmdExport = button("cmdExport", QStringLiteral("&Export"));
    cmdStop = button("cmdStop", QStringLiteral("Stop"));
    cmdExit = button("cmdExit", QStringLiteral("E&xit"));

    auto *top = new QHBoxLayout;
    top->addWidget(lblTableName0);
    top->addWidget(lblCur);
    top->addWidget(lblCurRec);
    top->addWidget(prbProgress, 1);
    top->addWidget(lblTime);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblStats);
    buttons->addStretch();
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdStop);
    buttons->addWidget(cmdExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(VSFlexGrid1, 1);
    // While the grid is hidden (rows being read) the space below the progress row stays empty
    // instead of stretching the progress bar down the window.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addLayout(buttons);
    resize(760, 520);

    connect(cmdExport, &QPushButton::clicked, this, &frmDataView::cmdExport_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmDataView::cmdStop_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmDataView::cmdExit_Click);
    cmdStop->hide();
    lblCur->hide();
    lblCurRec->hide();
    lblTime->hide();
    prbProgress->hide();
    LetButtonsTakeEnter(this);
}

frmDataView::~frmDataView() { glngGridRefreshRate = 0; }

void frmDataView::ShowUp(const QString &pstrExtTableName, const QString &pstrPureTableName, const QString &pstrDbName,
                         int plngIndex, int plngObjId) {
    try {
        if (plngIndex != 0 && plngIndex != 1)
            throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        mudtServer = gudtCurServer[plngIndex];
        mstrExtTableName = pstrExtTableName;
        mstrPureTableName = pstrPureTableName;
        mstrDbName = pstrDbName;
        mlngObjId = plngObjId;
        const QString location = FormatObjectLocation(mudtServer.strName, mstrDbName, mstrPureTableName, true);
        lblTableName0->setText(QStringLiteral("Table: ") + location);
        mlngRecordsCount = GetNumberOfRecordsInTable(mudtServer, mstrExtTableName, mstrDbName);
        if (mlngRecordsCount == -1) {
            MsgBox(QStringLiteral("Error while reading data from table ") + location + QLatin1Char('.'), vbExclamation,
                   QStringLiteral("View Data"));
            return;
        }
        if (mlngRecordsCount == 0) {
            MsgBox(QStringLiteral("Table ") + location + QStringLiteral(" doesn't contain any data."), vbInformation,
                   QStringLiteral("View Data"));
            return;
        }
        lblStats->setText(QStringLiteral("Number of records: ") + Grouped(mlngRecordsCount));
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("frmDataView"), QStringLiteral("ShowUp"));
        return;
    }
    glngGridRefreshRate = 1;
    CenterForm(this);
    exec();
    glngGridRefreshRate = 0;
}

void frmDataView::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!mblnActivated)
        QTimer::singleShot(0, this, &frmDataView::Form_Activate);
}

void frmDataView::Form_Activate() {
    if (mblnActivated || mblnRunning)
        return;
    (cmdExit->isVisible() ? cmdExit : cmdStop)->setFocus();
    LoadData();
    mblnActivated = true;
}

void frmDataView::ShowHideControls(int status) {
    const bool loading = status == kStatusLoading;
    cmdStop->setVisible(loading);
    cmdExport->setVisible(!loading);
    prbProgress->setVisible(loading);
    lblCur->setVisible(loading);
    lblCurRec->setVisible(loading);
    lblTime->setVisible(loading);
    lblTableName0->setVisible(!loading);
    QCoreApplication::processEvents();
}

void frmDataView::UpdateProgress(int r) {
    lblCurRec->setText(Grouped(r));
    prbProgress->SetValue(int(std::lround(double(r) / mlngRecordsCount * 100.0)));
    lblTime->setText(ElapsedHms(mdtStartTime));
    QCoreApplication::processEvents();
}

void frmDataView::LoadData() {
    HourglassGuard hourglass;
    mdtStartTime = QDateTime::currentDateTime();
    mblnRunning = true;
    ShowHideControls(kStatusLoading);
    bool loopEntered = false;
    try {
        // Every column of the table, ignored ones included.
        const tTableStructure structure = ReadTableStructure(mudtServer, mstrDbName, mstrPureTableName,
                                                             {.mode = icmDataComparison, .objectId = mlngObjId});
        if (structure.ok) {
            const int columnCount = int(structure.columns.size());
            VSFlexGrid1->SetBackColorAlt(kStripeColour);
            VSFlexGrid1->SetCols(columnCount + 1);
            VSFlexGrid1->SetColWidth(0, kRecordColumnTwips);
            VSFlexGrid1->SetTextMatrix(0, 0, QStringLiteral("Row"));
            for (int i = 0; i < columnCount; ++i)
                VSFlexGrid1->SetTextMatrix(0, i + 1, structure.columns[i].strColumnName);
            std::unique_ptr<RowSource> rows =
                OpenRowSource(mudtServer, mstrDbName, QStringLiteral("SELECT * FROM ") + mstrExtTableName);
            if (!rows)
                throw AppError(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
            QCoreApplication::processEvents();
            if (!mblnExitRequested && !mblnStopRequested) {
                loopEntered = true;
                const int loaded = LoadRows(*rows, std::min(rows->FieldCount(), columnCount));
                VSFlexGrid1->SetRows(loaded + 1);
            }
        }
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Error in Sub frmDataView.LoadData, error nr ") +
                                QString::number(ErrNumberOf(e)) + QStringLiteral(" (") + ErrDescriptionOf(e) +
                                QStringLiteral(").");
        WriteErrorLog(message);
        MsgBox(message, vbCritical);
    }
    mblnRunning = false;
    hourglass.release();
    if (mblnExitRequested) {
        mblnExitRequested = false;
        GridSetRedraw(VSFlexGrid1, -1);
        done(QDialog::Accepted);
        return;
    }
    if (mblnStopRequested) {
        cmdStop->hide();
        cmdExport->show();
    } else {
        ShowHideControls(kStatusLoaded);
    }
    if (loopEntered && VSFlexGrid1->Rows() > 1)
        VSFlexGrid1->SetTopRow(1);
    GridSetRedraw(VSFlexGrid1, -1);
}

// Reads the records into the grid; returns the number of records added.
int frmDataView::LoadRows(RowSource &rows, int cols) {
    if (glngGridRefreshRate != 1)
        GridSetRedraw(VSFlexGrid1, 0);
    int capacity = mlngRecordsCount;
    try {
        GridSetRows(VSFlexGrid1, mlngRecordsCount + 1);
    } catch (const AppError &e) {
        if (e.number != kErrGridOutOfMemory)
            throw;
        capacity = std::min<qint64>(VSFlexGrid1->MaxRows(), DataGrid::kMaxCells / VSFlexGrid1->Cols()) - 1;
        GridSetRows(VSFlexGrid1, capacity + 1);
    }
    VSFlexGrid1->show();
    GridRefresh(VSFlexGrid1);
    (cmdExit->isVisible() ? cmdExit : cmdStop)->setFocus();
    m_throttle.Restart();
    m_gridThrottle.Restart();
    GridRowText texts; // the record number and the row's values
    char number[16];
    for (int r = 1; r <= mlngRecordsCount; ++r) {
        if (!rows.Next())
            return r - 1;
        if (onRecordRead)
            onRecordRead(r);
        const bool due = m_throttle.Due() || r == mlngRecordsCount;
        if (due)
            UpdateProgress(r);
        if (mblnExitRequested || mblnStopRequested) {
            if (mblnStopRequested && !mblnExitRequested) {
                m_stoppedAt = r;
                UpdateProgress(r);
            }
            return r - 1;
        }
        if (r > capacity) {
            ShowRecordsLimitMessage(r - 1);
            return r - 1;
        }
        texts.Clear();
        texts.AppendLatin1(QByteArrayView(number, std::to_chars(number, number + sizeof number, r).ptr - number));
        for (int i = 0; i < cols; ++i) {
            const ado::ValueTextView value = rows.FieldTextView(i);
            if (value.isString)
                texts.Append(value.string);
            else
                texts.AppendUtf8(value.utf8);
        }
        VSFlexGrid1->SetRowTexts(r, texts);
        // The grid follows the newest rows, repainted by time rather than every so many rows.
        if (due && glngGridRefreshRate != 0 && (m_gridThrottle.Due() || r == mlngRecordsCount))
            GridRefreshEveryNRows(VSFlexGrid1, r, 1, glngGridRefreshRate);
    }
    return mlngRecordsCount;
}

void frmDataView::cmdExport_Click() {
    if (mblnRunning)
        return;
    try {
        tGridExportHeading heading;
        heading.kind = GridExportKind::DataViewer;
        heading.windowCaption = windowTitle();
        heading.tableLabel1 = lblTableName0->text();
        if (m_stoppedAt > 0) {
            heading.viewerStatsLabel = lblStats->text();
            heading.loadedRecords = m_stoppedAt - 1;
        }
        DataGridExport source(*VSFlexGrid1);
        frmExport dialog(this);
        dialog.mlngMode = 2;
        dialog.SetGridSource(&source, heading);
        dialog.exec();
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("frmDataView"), QStringLiteral("cmdExport_Click"));
    }
}

void frmDataView::cmdStop_Click() { mblnStopRequested = true; }

void frmDataView::cmdExit_Click() {
    mblnExitRequested = true;
    if (!mblnRunning) {
        mblnExitRequested = false;
        done(QDialog::Accepted);
    }
}

void frmDataView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        cmdExit_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmDataView::reject() { cmdExit_Click(); }

void frmDataView::closeEvent(QCloseEvent *event) {
    if (mblnRunning) {
        mblnExitRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
