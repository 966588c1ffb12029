#pragma once
// The program's run-time error: an error number in the platform's numbering (6 overflow,
// 9 subscript out of range, 3704 closed recordset, 0x80040E37 unknown object, ...) and its
// description. Procedures that trap errors catch it at their boundary.

#include <QString>

#include <exception>
#include <string>

struct AppError : std::exception {
    AppError(qint32 number, QString description)
        : number(number), description(std::move(description)), what_(this->description.toStdString()) {}
    const char *what() const noexcept override { return what_.c_str(); }

    qint32 number;
    QString description;

private:
    std::string what_;
};

// The common error numbers.
constexpr qint32 kErrOverflow = 6;
constexpr qint32 kErrSubscriptOutOfRange = 9;
constexpr qint32 kErrTypeMismatch = 13;
constexpr qint32 kErrFileNotFound = 53;
constexpr qint32 kErrPermissionDenied = 70;
constexpr qint32 kErrPathNotFound = 76;
constexpr qint32 kErrObjectNotSet = 91;
constexpr qint32 kErrCancel = 32755;

[[noreturn]] inline void RaiseOverflow() { throw AppError(kErrOverflow, QStringLiteral("Overflow")); }

// "Error: <number>. <description>", the text the small helpers show when they trap an error.
inline QString HelperErrorText(qint32 number, const QString &description) {
    return QStringLiteral("Error: ") + QString::number(number) + QStringLiteral(". ") + description;
}

// Shows the small helpers' error box: the text above, OK only, no icon, titled with the
// procedure's name.
void ShowHelperError(const QString &procedure, qint32 number, const QString &description);
// The same for a caught exception (AppError keeps its number; anything else is error 5,
// "Invalid procedure call or argument", with its own text).
void ShowHelperError(const QString &procedure, const std::exception &error);
