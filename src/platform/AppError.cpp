#include "platform/AppError.h"

#include "platform/MsgBox.h"

void ShowHelperError(const QString &procedure, qint32 number, const QString &description) {
    MsgBox(HelperErrorText(number, description), vbOKOnly, procedure);
}

void ShowHelperError(const QString &procedure, const std::exception &error) {
    if (const auto *app = dynamic_cast<const AppError *>(&error)) {
        ShowHelperError(procedure, app->number, app->description);
        return;
    }
    ShowHelperError(procedure, 5, QString::fromLocal8Bit(error.what()));
}
