// Failure reporting: one report per failure, where it is detected.
#pragma once

#include "platform/platform.h"
#include "resources/ids.h"

enum ErrorSite {
#define Q32_ERROR(name, area, routine, site, message) name,
#include "module/errors.inc"
#undef Q32_ERROR
    errorSiteCount
};

struct ErrorContext {
    INT areaCode;
    INT routineCode;
    INT siteCode;
    INT messageId;
};

// The context and message of a failure site.
const ErrorContext &ErrorSiteContext(ErrorSite site);

// Loads the French text of messageId and hands it with its context to MiscReportError.
void ReportError(HINSTANCE instance, INT areaCode, INT routineCode, INT siteCode, INT messageId);

// ReportError for a site of the table, with moduleInstance.
void ReportFailure(ErrorSite site);
