// The layers below the widget line, every object of them linked without Qt's widgets module
// (tools/CMakeLists.txt): a widget symbol any of them reaches fails the link. Run, it shows a
// box the way a tool without windows does.
#include "platform/MsgBox.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int answer = MsgBox(QStringLiteral("Linked without widgets."), vbYesNo | vbDefaultButton2);
    if (answer != vbNo) {
        std::puts("a box without windows was not answered with its default button");
        return 1;
    }
    std::puts("the layers below the widget line linked and ran without widgets");
    return 0;
}
