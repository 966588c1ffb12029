#pragma once
// A fixture of the help check: two contexts.
constexpr qint32 kHelpOne = 1;
constexpr qint32 kHelpTwo = 2;
bool ShowHelpContext(QWidget *owner, qint32 lContextId);
