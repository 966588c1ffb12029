#pragma once
// Facts about the machine and the signed-in user.

#include <QString>

QString SysUserName();     // login name of the current user
QString SysComputerName(); // host name
QString SysLanguageName(); // English name of the user's language ("English")
QString SysOsName();       // pretty product name of the operating system
int SysOsMajorVersion();
int SysOsMinorVersion();
QString SysKernelVersion();
QString SysNewGuid(); // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", upper case
