// A fixture of the help check: a window with a page and F1 bound to it passes.
Bound::Bound() { BindHelpKey(this, cmdHelp); }
void Bound::cmdHelp_Click() { ShowHelpContext(this, kHelpTwo); }
