#include "support/MainWindowFixture.h"

#include "controls/PvListBox.h"

namespace qbltest {

std::unique_ptr<frmMain> OpenMainWindow(WindowStart start) {
    auto window = std::make_unique<frmMain>();
    window->Form_Activate();
    if (start == WindowStart::Connected)
        window->cmdConnect_Click();
    return window;
}

bool PickRow(PvListBox *list, const QString &name) {
    for (int r = 0; r < list->Count(); ++r) {
        if (list->CellText(r, 0) == name) {
            list->SetSelectedIndex(r);
            return true;
        }
    }
    return false;
}

} // namespace qbltest
