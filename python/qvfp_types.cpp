#include "python/qvfp_types.h"

namespace QvFPTypes {

namespace {

// The derived descriptor sources reach functions taking QvFP::DescriptorSource through
// these. Each derives from DescriptorSource alone, so the address is the base's; the
// descriptor bindings turn them into static_casts when they bind the source classes.
void* SourceToBase(void* source, int*) { return source; }

}  // namespace

const QvPy::TypeDesc kTypes[kTypeCount] = {
#define QVFP_TYPE(name, display) {#name, display},
#include "python/qvfp_types.inc"
#undef QVFP_TYPE
};

const QvPy::CastDesc kCasts[] = {
    {_p_QvFP__DescriptorSource, _p_QvFP__MordredDescriptorSource, &SourceToBase},
    {_p_QvFP__DescriptorSource, _p_QvFP__TrelvanPropertyDescriptorSource, &SourceToBase},
    {_p_QvFP__DescriptorSource, _p_QvFP__RDKitDescriptorSource, &SourceToBase},
};
const std::size_t kCastCount = sizeof(kCasts) / sizeof(kCasts[0]);

}  // namespace QvFPTypes
