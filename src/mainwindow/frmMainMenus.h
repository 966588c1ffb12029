#pragma once
// The main window's menu bar: one table of entries (where each sits, its caption with its
// Alt-letter, its key and the command it runs), built into menus, and the wiring of the script
// panes' pop-up menu. The commands themselves are in frmMainMenuCommands.
//
// Every entry is visible and enabled at all times (each command checks its own preconditions),
// except the Constraints entries of the four compare-by-type menus, which follow the option
// AnalyzeConstraints, and the Debug menu, which exists only in debug mode. The menus' Alt-letters
// are unique among themselves and among the window's buttons, so Alt and a letter always reaches
// one thing.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class frmMain;

// One entry of the menu bar.
struct MainMenuEntry {
    // The captions from the menu bar down to the entry, joined by "|"
    // ("&Structure Comparisons|&Bulk Comparisons|&Simple|Compare All &Tables"); a last part "-"
    // is a separator.
    QString path;
    QKeySequence key; // empty: none
    QString name;     // the control's name (mnuFileConnect, ...)
    QString command;  // what the entry runs, as the command observer sees it
    std::function<void(frmMain &)> run;
    QAction *frmMain::*windowAction = nullptr; // a window action (with its key) the entry shares
    bool constraintsItem = false;              // visible only with AnalyzeConstraints
};

// The menu bar's entries, in order.
const std::vector<MainMenuEntry> &MainMenuTable();

class MainMenus : public QObject {
public:
    // Builds the menu bar of the window and wires the pop-up menu of its script panes.
    explicit MainMenus(frmMain &window);

    // The entry or menu at a path of MainMenuTable (separators have none); nullptr when none.
    QAction *Action(const QString &path) const;
    QMenu *Menu(const QString &path) const;

    // Shows or hides the Constraints entries of the compare-by-type menus.
    void SetConstraintItemsVisible(bool visible);

    // Test seam: while an observer is set, an entry hands its command name to it instead of
    // running the command (nullptr: entries run their commands).
    using CommandObserver = std::function<void(const QString &command)>;
    static void SetCommandObserver(CommandObserver observer);

private:
    QMenu *menuFor(const QStringList &parts);
    void addEntry(const MainMenuEntry &entry);
    void wirePopUp();

    frmMain &m_window;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QList<QAction *> m_constraintItems;
};
