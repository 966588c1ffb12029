#pragma once
// Enter on a push button that has the focus presses that button, in every window of the program: a
// user who has moved to Cancel (with Tab, or by pressing the mouse on it and releasing it off it)
// and presses Enter means Cancel. Everywhere else in a window Enter does what the window says (a
// dialog presses its main button).

class QEvent;
class QObject;
class QWidget;

// True when `event` is a press of Enter (Return, or Enter on the keypad) without other modifiers
// on a push button: the button has then been clicked, when it is enabled, and the event is used
// up. False for every other event, which goes on as it would have.
bool PressButtonOnEnter(QObject *watched, QEvent *event);

// Makes every push button now in `window` (not those of windows of their own inside it) take
// Enter as above, before the window's own handling of the key (its key handler, its default
// button, the filters it installed before) sees it.
void LetButtonsTakeEnter(QWidget *window);
