// Standard atomic weights to three decimals, by atomic number: the weights that RDKit-compatible
// identifiers and descriptors are defined over. The molecule model's element table carries more
// digits (oxygen 15.9994 there, 15.999 here), which moves a truncated mass difference across an
// integer for some isotopes (18O differs from oxygen by 1 there, by 2 here).

#ifndef QV_FP_CORE_ELEMENT_WEIGHTS_H
#define QV_FP_CORE_ELEMENT_WEIGHTS_H

namespace QvFP {

// 0.0 for atomic number 0 and above 118.
double compatible_atomic_weight(unsigned atomic_num);

}  // namespace QvFP

#endif
