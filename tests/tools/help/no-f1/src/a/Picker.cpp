// A fixture of the help check: a window whose Help button shows its page, without F1.
void Picker::cmdHelp_Click() { ShowHelpContext(this, kHelpOne); }
