/*
 * Gives the process a usable console and brackets its use of COM on the calling thread; entering
 * and leaving must be paired on that same thread.
 */
#include "host/win32/win32_startup.h"

#include <cstdio>
#include <io.h>
#include <iostream>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>

void AttachParentOrDebugConsole()
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        AttachDebugConsole();
}

bool AttachDebugConsole()
{
    // Fails when the process already has a console.
    if (!::AllocConsole())
        return false;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    // Errors then go where the output goes.
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // Keeps the C++ streams in step with the redirected C ones.
    std::ios::sync_with_stdio();
    return true;
}

void EnterSingleThreadedApartment()
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void LeaveApartment()
{
    ::CoUninitialize();
}
