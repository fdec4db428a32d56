// Linked into the i686 test programs: OutputDebugStringA does nothing. GoogleTest copies every
// failure to the debugger with it, and in these programs, under the emulated 32-bit Wine of the tests,
// the exception that carries the text to a debugger brought the whole process down, so the other
// tests never ran. The failure itself is on standard output as well.
#include <windows.h>

namespace {
void WINAPI quietOutputDebugString(LPCSTR) {}
}  // namespace

// The import slot that calls of OutputDebugStringA go through; defined here, it wins over kernel32's.
extern "C" void(WINAPI* const vexloOutputDebugStringA)(LPCSTR) __asm__("__imp__OutputDebugStringA@4");
extern "C" void(WINAPI* const vexloOutputDebugStringA)(LPCSTR) = quietOutputDebugString;
