#include "core/modOptionsSummary.h"

#include "core/modSettings.h"
#include "state/Globals.h"
#include "util/mdlMisc.h"

QString GetOptionsSummary() {
    return FormatOptionsSummary(GetCursorConnectionUseServer(), gblnIgnoreSysObjects, gblnIgnoreColSeq);
}
