// A fixture of the help check: asks for a topic without a page.
void Three(QWidget *w) { ShowHelpTopic(w, QStringLiteral("three")); }
