// The process-wide Little CMS error handler shared by Little CMS profiles and
// transforms.
//
// Little CMS 2 never ends the process on an error: the failing call returns
// NULL or FALSE. The handler only drops the engine's message, so that nothing
// is shown; the failing call's result is what the caller sees. Installing it is
// a process-wide engine setting, done again (always to the same handler) at
// every construction of a Little CMS profile or transform.
#pragma once

// Installs the handler (cmsSetLogErrorHandler).
void InstallLittleCmsErrorHandler();
