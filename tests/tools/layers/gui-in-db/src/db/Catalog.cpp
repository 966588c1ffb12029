#include <QString>
#include <QGuiApplication>
