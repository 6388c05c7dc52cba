#include "support/ExactReference.h"

namespace {

cmsUInt32Number DoubleFormat(int channels) {
    return channels == 1 ? TYPE_GRAY_DBL : channels == 4 ? TYPE_CMYK_DBL : TYPE_RGB_DBL;
}

}  // namespace

ExactReference::ExactReference(cmsHPROFILE from, int inChannels, cmsHPROFILE to, int outChannels,
                               cmsUInt32Number intent)
    : in_(inChannels), out_(outChannels) {
    transform_ = cmsCreateTransform(from, DoubleFormat(inChannels), to, DoubleFormat(outChannels), intent,
                                    cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
}

ExactReference::~ExactReference() {
    if (transform_) cmsDeleteTransform(transform_);
}

std::vector<double> ExactReference::Evaluate(const uint32_t* codes, std::size_t count, double inMax) const {
    std::vector<double> in(count * std::size_t(in_)), out(count * std::size_t(out_));
    // Little CMS's double CMYK is ink in percent.
    const double inScale = in_ == 4 ? 100.0 : 1.0, outScale = out_ == 4 ? 100.0 : 1.0;
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = codes[i] / inMax * inScale;
    if (transform_ && count) cmsDoTransform(transform_, in.data(), out.data(), cmsUInt32Number(count));
    for (double& v : out) {
        v /= outScale;
        v = v < 0 ? 0 : v > 1 ? 1 : v;
    }
    return out;
}
