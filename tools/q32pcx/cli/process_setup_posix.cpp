// The process natively: the search path of libraries is fixed at link time ($ORIGIN),
// and the terminal takes the UTF-8 the tool prints.
#include "tools/q32pcx/cli/process_setup.h"

void SetUpProcess()
{
}
