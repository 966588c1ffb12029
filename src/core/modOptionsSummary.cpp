#include "core/modOptionsSummary.h"

#include "core/Globals.h"
#include "core/modSettings.h"
#include "util/mdlMisc.h"

QString GetOptionsSummary() {
    return FormatOptionsSummary(GetCursorConnectionUseServer(), gblnIgnoreSysObjects, gblnIgnoreColSeq);
}
