#include "FuzzSupport.h"

#include <QTemporaryDir>

namespace qblfuzz {

QString ScratchFolder() {
    static QTemporaryDir dir;
    return dir.path();
}

} // namespace qblfuzz
