#pragma once
// The main window's two-part status bar. The caller keeps a handle (0 = no bar); the bar itself
// is a QStatusBar with a stretching first part and a second part 100 pixels wide. Part 255 is the
// bar's simple-mode text, kept but never shown.

#include <QStatusBar>
#include <QString>

class QLabel;
class QMainWindow;

using StatusBarHandle = quintptr;

// Text drawing types of a part: sunken border (the default), no border, raised.
enum StatusTextType : int { SBT_SUNKEN = 0, SBT_NOBORDERS = 256, SBT_POPOUT = 512 };

// Creates the bar at the bottom of `form` with `initialText` in part 0 and stores its handle;
// the handle is 0 (after the message "Uh oh...") when the bar cannot be created.
void CreateStatusBar(StatusBarHandle &handle, QMainWindow *form, const QString &initialText);
// The bar's window style: child, visible, size grip, placed at the bottom.
int GetStatusBarStyle();
// The drawing type of every text the main window writes: 0.
int GetStatusTextType();
// Sets the text of a part (0, 1, or 255 for the simple-mode text) with a drawing type. Returns
// false when the handle names no bar or the part does not exist, and then nothing is written.
bool SetStatusText(StatusBarHandle handle, int part, int drawType, const QString &text);
// The drawing type of a part as a number ("0", "256", ...) or, with asName, as "SBT_SUNKEN",
// "SBT_NOBORDERS", "SBT_POPOUT" ("" for any other value). "" when the handle names no bar.
QString GetStatusPartType(int part, bool asName, StatusBarHandle handle);
// The text of a part as shown; "" when the handle names no bar.
QString GetStatusText(StatusBarHandle handle, int part);
// Destroys the bar when the handle names one and sets the handle to 0; else leaves it unchanged.
void DestroyStatusBar(StatusBarHandle &handle);
// The bar a handle names, nullptr when none.
class MStatusBarWidget;
MStatusBarWidget *StatusBarFromHandle(StatusBarHandle handle);

class MStatusBarWidget : public QStatusBar {
    Q_OBJECT
public:
    explicit MStatusBarWidget(QWidget *parent = nullptr);

    QLabel *part(int index) const;
    int partType(int index) const;
    void setPartType(int index, int type);
    QString simpleText() const { return m_simpleText; }
    void setSimpleText(const QString &text) { m_simpleText = text; }
    // How often the whole bar was invalidated because a part's drawing type changed.
    int invalidations() const { return m_invalidations; }
    void invalidateAll();

private:
    QLabel *m_parts[2];
    int m_types[2] = {0, 0};
    int m_simpleType = 0;
    QString m_simpleText;
    int m_invalidations = 0;
};
