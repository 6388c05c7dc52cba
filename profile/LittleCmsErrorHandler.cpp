#include "profile/LittleCmsErrorHandler.h"

#include <lcms2.h>

namespace {

// Every engine error is ignored: its text is dropped and the failing engine
// call reports the failure by its own result.
void IgnoreLittleCmsError(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

}  // namespace

void InstallLittleCmsErrorHandler() { cmsSetLogErrorHandler(IgnoreLittleCmsError); }
