// Windows: the XInput library the windowing library loaded is pinned, so its freeing leaves
// it mapped.
#include "platform/windowing_libraries.h"

#include <windows.h>

void keep_windowing_libraries_loaded() {
    // The names the windowing library tries, in its order; the one it loaded is pinned.
    static const wchar_t* const kXinput[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll",
                                             L"xinput1_2.dll", L"xinput1_1.dll"};
    for (const wchar_t* name : kXinput) {
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module)) return;
    }
}
