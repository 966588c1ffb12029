#pragma once
// Number boxes of the dialogs: while typing only the digits and Backspace get in
// (FilterKeyPressNumeric), getting the focus selects the whole text (SelectText), and, when a
// limit is given, at most that many characters can be typed. Pasted and program-set texts are not
// filtered or cut: the dialog checks them when it reads the box. A box of any text can have the
// typing limit alone.

class QLineEdit;

void MakeNumericBox(QLineEdit *box, int maxTypedChars = 0);
// Any character can be typed, at most maxTypedChars of them (the characters left after the
// selection is replaced count); pasted and program-set texts are not cut.
void LimitTypedChars(QLineEdit *box, int maxTypedChars);
