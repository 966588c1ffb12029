// A fixture of the help check: asks for both contexts.
void One(QWidget *w) { ShowHelpContext(w, kHelpOne); }
void Two(QWidget *w) { ShowHelpContext(w, kHelpTwo); }
