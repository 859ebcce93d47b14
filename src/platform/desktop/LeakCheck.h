#pragma once
// The sanitizer build's leak check and the GL driver: the driver is loaded at run time and
// unloaded before the check, so what it keeps until the end is reported as a leak of an unknown
// module, which no suppression can name. Keeping the driver loaded lets the check see it.
namespace desktop {

// Pins every GL driver library loaded so far (".../dri/*_dri.so") until the process ends.
// Does nothing outside the sanitizer build.
void keepGlDriverLoaded();

// The suppressions of the program's leak check: the GL driver's own frames, nothing else.
inline constexpr const char* kLeakSuppressions = "leak:_dri.so\n";

}  // namespace desktop
