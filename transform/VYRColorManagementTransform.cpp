/*
 * Construction, copying and destruction of the base transform; stepTrace starts at 0 and is what a
 * copy or an assignment carries over.
 */
#include "transform/VYRColorManagementTransform.h"

VYRColorManagementTransform::VYRColorManagementTransform() : stepTrace(0) {}

VYRColorManagementTransform::VYRColorManagementTransform(const VYRColorManagementTransform& other)
    : stepTrace(other.stepTrace) {}

VYRColorManagementTransform& VYRColorManagementTransform::operator=(
    const VYRColorManagementTransform& other) {
    stepTrace = other.stepTrace;
    return *this;
}

VYRColorManagementTransform::~VYRColorManagementTransform() = default;
