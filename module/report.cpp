// ReportError: the French text of a message and its ErrorContext, handed to Q32MISC.
#include "module/report.h"

#include "module/globals.h"
#include "support/q32misc.h"

namespace {

// The ErrorSite enum expands the same errors.inc, so each enumerator is the index of its own row
// here.
const ErrorContext errorSites[errorSiteCount] = {
#define Q32_ERROR(name, area, routine, site, message) {area, routine, site, message},
#include "module/errors.inc"
#undef Q32_ERROR
};

}  // namespace

const ErrorContext &ErrorSiteContext(ErrorSite site)
{
    return errorSites[site];
}

// Picks the text in three steps: the two memory messages come from the copies loaded at attach,
// others from the string resources, and a failed load switches the whole report to errNoString.
void ReportError(HINSTANCE instance, INT areaCode, INT routineCode, INT siteCode, INT messageId)
{
    char text[260];

    if (messageId == msgGlobalMemory) {
        lstrcpyA(text, textGlobalMemory);
    } else if (messageId == msgLocalMemory) {
        lstrcpyA(text, textLocalMemory);
    } else if (LoadStringA(instance, (UINT)messageId, text, sizeof text) <= 0) {
        // The caller's context is lost: what is reported is the missing text.
        const ErrorContext &noString = errorSites[errNoString];
        lstrcpyA(text, textNoString);
        areaCode = noString.areaCode;
        routineCode = noString.routineCode;
        siteCode = noString.siteCode;
        messageId = noString.messageId;
    }
    MiscReportError(areaCode, routineCode, siteCode, messageId, text);
}

void ReportFailure(ErrorSite site)
{
    // The site indexes the table unchecked: it must be a real enumerator, below errorSiteCount.
    const ErrorContext &context = errorSites[site];
    ReportError(moduleInstance, context.areaCode, context.routineCode, context.siteCode,
                context.messageId);
}
