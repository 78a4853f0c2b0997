// The modules' resource tables, registered at load time under instance
// handles, and LoadStringA over them.
#include "internal.h"

#include <dlfcn.h>

namespace {

struct ResourceState {
    platform::HandleTable<const PlatformResources *> modules{platform::instanceFirst,
                                                             platform::instanceLast};
};

// Never destroyed: a module that a host keeps loaded until the process exits unregisters
// from its destructor, which runs after this library's static objects are gone.
ResourceState &resources = *new ResourceState;

const PlatformResources *FindModule(HINSTANCE instance)
{
    const PlatformResources *const *module = resources.modules.Find(instance);
    return module ? *module : nullptr;
}

const char *FindString(HINSTANCE instance, UINT id)
{
    const PlatformResources *module = FindModule(instance);
    if (!module)
        return nullptr;
    for (int i = 0; i < module->stringCount; ++i)
        if (module->strings[i].id == id)
            return module->strings[i].text;
    return nullptr;
}

}  // namespace

namespace platform {

const PlatformDialogResource *FindDialogResource(HINSTANCE instance, UINT id)
{
    const PlatformResources *module = FindModule(instance);
    if (!module)
        return nullptr;
    for (int i = 0; i < module->dialogCount; ++i)
        if (module->dialogs[i].id == id)
            return &module->dialogs[i];
    return nullptr;
}

}  // namespace platform

HINSTANCE PlatformRegisterModule(const PlatformResources *table)
{
    return table ? resources.modules.Add(table) : 0;
}

void PlatformUnregisterModule(HINSTANCE instance)
{
    resources.modules.Remove(instance);
}

BOOL PlatformModuleFileVersion(const void *address, WORD version[4])
{
    // The shared object that holds the address, and the module whose table lies in it.
    Dl_info wanted, candidate;
    if (!address || !version || !dladdr(address, &wanted) || !wanted.dli_fbase)
        return FALSE;
    const PlatformVersionResource *found = nullptr;
    resources.modules.ForEach([&](uint32_t, const PlatformResources *table) {
        if (table->version && dladdr(table, &candidate) && candidate.dli_fbase == wanted.dli_fbase)
            found = table->version;
    });
    if (!found)
        return FALSE;
    for (int i = 0; i < 4; ++i)
        version[i] = found->fileVersion[i];
    return TRUE;
}

// Copies at most size - 1 characters and a NUL; returns the count copied, 0 when
// the string is missing (the buffer then holds an empty string).
int LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int size)
{
    bool fails = platform::CallFails(PlatformCallString);
    if (!out || size <= 0)
        return 0;
    const char *text = fails ? nullptr : FindString(instance, id);
    return platform::CopyText(text ? text : "", out, size);
}
