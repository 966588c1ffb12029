#pragma once
// A fixture of the help check: two contexts, one of them without a page.
constexpr qint32 kHelpOne = 1;
constexpr qint32 kHelpTwo = 2;
bool ShowHelpContext(QWidget *owner, qint32 lContextId);
