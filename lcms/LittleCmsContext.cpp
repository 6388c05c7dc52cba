#include "lcms/LittleCmsContext.h"

#include <lcms2_plugin.h>

#include "lcms/FloatPipelinePlugin.h"
#include "lcms/MatrixShaperPlugin.h"

namespace vyr_internal {

namespace {

void DropLittleCmsMessage(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

cmsContext CreateContext() {
    // The matrix-shaper plug-in, then the float pipeline for what it leaves
    // (each refuses the other's pipelines, so their order does not matter).
    auto* plugins = static_cast<cmsPluginBase*>(MatrixShaperPluginChain());
    plugins->Next = static_cast<cmsPluginBase*>(FloatPipelinePluginChain());
    cmsContext context = cmsCreateContext(plugins, nullptr);
    if (context) cmsSetLogErrorHandlerTHR(context, DropLittleCmsMessage);
    return context;
}

}  // namespace

cmsContext VYRLittleCmsContext() {
    // A function-local static is initialised once, whichever thread comes first.
    static const cmsContext context = CreateContext();
    return context;
}

}  // namespace vyr_internal
