#include "core/frmTip.h"

#include "state/Globals.h"
#include "util/modRegistry.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kTipsFileName = QStringLiteral("TipOfDay.txt");
const QString kQblKey = QStringLiteral("Software\\QBL");

// The lines of a tips file; a line ends at CR, CR LF or LF.
QStringList splitLines(const QString &text) {
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

} // namespace

frmTip::frmTip(QWidget *parent) : ModalDialog(parent) {
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Tip of the Day"));

    auto *heading = new QLabel(QStringLiteral("Did you know..."), this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading->setFont(f);

    auto *bulb = new QLabel(this);
    bulb->setObjectName(QStringLiteral("imgTip"));
    bulb->setText(QStringLiteral("\u2139"));
    QFont bf = bulb->font();
    bf.setPointSizeF(bf.pointSizeF() * 2.5);
    bulb->setFont(bf);
    bulb->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    bulb->setFixedWidth(48);

    lblTipText = new QLabel(this);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setTextFormat(Qt::PlainText);
    lblTipText->setWordWrap(true);
    lblTipText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblTipText->setMinimumSize(360, 150);

    lblTipNum = new QLabel(this);
    lblTipNum->setObjectName(QStringLiteral("lblTipNum"));
    lblTipNum->setTextFormat(Qt::PlainText);

    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), this);
    cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
    cmdNextTip->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    SetOkButton(cmdOK);

    auto *text = new QVBoxLayout;
    text->addWidget(heading);
    text->addWidget(lblTipText, 1);
    text->addWidget(lblTipNum);
    auto *top = new QHBoxLayout;
    top->addWidget(bulb);
    top->addLayout(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkLoadTipsAtStartup);
    buttons->addStretch(1);
    buttons->addWidget(cmdNextTip);
    buttons->addWidget(cmdOK);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);

    connect(cmdNextTip, &QPushButton::clicked, this, [this] { ShowNextTip(); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // Loading: the start-up box is always checked, then the tip after the one shown last.
    chkLoadTipsAtStartup->setChecked(true);
    mlngCurrentTip = QueryValueLong(HKEY_CURRENT_USER, kQblKey, QStringLiteral("DisplayedTipNum"), 0);
    if (mlngCurrentTip < 0)
        mlngCurrentTip = 0; // a damaged stored number starts again at the first tip
    if (!LoadTips(gstrAppPath + kTipsFileName)) {
        lblTipText->setText(QStringLiteral("That the ") + kTipsFileName + QStringLiteral(" file was not found? ") +
                            QStringLiteral("\r\n\r\n") + QStringLiteral("Create a text file named ") + kTipsFileName +
                            QStringLiteral(" using NotePad with 1 tip per line, leaving first 6 lines empty. ") +
                            QStringLiteral("Then place it in the same directory as the application. ") +
                            QStringLiteral("\r\n\r\n") + QStringLiteral("Optionally, reinstall this program."));
        lblTipNum->setText(QStringLiteral("Error"));
    }
    adjustSize();
    if (QScreen *screen = this->screen()) {
        const QRect avail = screen->geometry();
        move(avail.x() + (avail.width() - width()) / 2, avail.y() + (avail.height() - height()) / 2);
    }
}

void frmTip::ShowUp(QWidget *parent) {
    frmTip dlg(parent);
    dlg.ShowModal();
}

QString frmTip::FormatTipParagraphs(const QString &text) {
    QString out = text;
    const QString run(5, QLatin1Char(' '));
    qsizetype pos;
    while ((pos = out.indexOf(run)) >= 0)
        out = out.left(pos) + QStringLiteral("\r\n\r\n") + out.mid(pos + 5);
    return out;
}

bool frmTip::LoadTips(const QString &pstrFile) {
    if (pstrFile.isEmpty())
        return false;
    QFile file(pstrFile);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = splitLines(QString::fromUtf8(file.readAll()));
    file.close();
    mTips.clear();
    for (qsizetype i = 6; i < lines.size(); ++i)
        mTips << FormatTipParagraphs(lines.at(i));
    ShowNextTip();
    return true;
}

void frmTip::ShowNextTip() {
    ++mlngCurrentTip;
    if (mlngCurrentTip > mTips.size())
        mlngCurrentTip = 1;
    DisplayCurrentTip();
}

void frmTip::DisplayCurrentTip() {
    if (mTips.isEmpty() || mlngCurrentTip < 1 || mlngCurrentTip > mTips.size())
        return;
    // The labels show line breaks as "\n"; the tip keeps its CR LF pairs for whoever reads it.
    lblTipText->setText(QString(mTips.at(mlngCurrentTip - 1)).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    lblTipNum->setText(QStringLiteral("Tip number ") + QString::number(mlngCurrentTip) + QLatin1Char('/') +
                       QString::number(mTips.size()));
}

void frmTip::done(int result) {
    if (!mblnSaved) {
        mblnSaved = true;
        SetValueLong(HKEY_CURRENT_USER, kQblKey, QStringLiteral("ShowTipOfDay"),
                     chkLoadTipsAtStartup->isChecked() ? 1 : 0);
        SetValueLong(HKEY_CURRENT_USER, kQblKey, QStringLiteral("DisplayedTipNum"), mlngCurrentTip);
    }
    ModalDialog::done(result);
}
