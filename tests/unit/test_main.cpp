// The unit tests link the module's own code: attach it here as the loader would.
#include <gtest/gtest.h>

#include "module/globals.h"
#include "resources/resources.h"

int main(int argc, char **argv)
{
#ifdef _WIN32
    ModuleAttach(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH);
#else
    ModuleAttach(PlatformRegisterModule(&q32Resources), DLL_PROCESS_ATTACH);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
