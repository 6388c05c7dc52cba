#include "lcms/LittleCmsContext.h"

#include "lcms/MatrixShaperPlugin.h"

namespace {

void DropLittleCmsMessage(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

cmsContext CreateContext() {
    cmsContext context = cmsCreateContext(MatrixShaperPluginChain(), nullptr);
    if (context) cmsSetLogErrorHandlerTHR(context, DropLittleCmsMessage);
    return context;
}

}  // namespace

cmsContext VYRLittleCmsContext() {
    // A function-local static is initialised once, whichever thread comes first.
    static const cmsContext context = CreateContext();
    return context;
}
