#include "core/modOptionsSummary.h"

#include "core/OptionSettings.h"
#include "state/Globals.h"
#include "util/mdlMisc.h"

QString GetOptionsSummary() {
    return FormatOptionsSummary(GetCursorConnectionUseServer(), gblnIgnoreSysObjects, gblnIgnoreColSeq);
}
