#include "modOptionsSummary.h"

#include "Globals.h"
#include "mdlMisc.h"
#include "modSettings.h"

QString GetOptionsSummary() {
    return FormatOptionsSummary(GetCursorConnectionUseServer(), gblnIgnoreSysObjects, gblnIgnoreColSeq);
}
