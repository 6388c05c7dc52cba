// The factory of transform objects: the one place that names the engines'
// transform classes.
#include "transform/VYRColorManagementTransform.h"
#include "transform/icm/VYRColorManagementTransformICM.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

using namespace vyr_internal;

VYRColorManagementTransform* VYRColorManagementTransform::GetNewInstance(
    VYRColorManagementAPI_ID api) {
    // The engine that API_Default stands for, as the Windows-colour-system
    // transform's GetAPI_ID answers it.
    if (api == API_Default) api = API_ICM;
    switch (int(api)) {
        case API_LCMS:
        case 2:
            // The class's operator new gives null on exhausted memory and then
            // no constructor runs.
            return new VYRColorManagementTransformLCMS();
        case API_ICM: return new VYRColorManagementTransformICM();
        default:
            return nullptr;
    }
}
