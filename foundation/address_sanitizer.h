#pragma once

// QV_ADDRESS_SANITIZER is 1 in a build under the address sanitizer, for GCC and Clang alike.
// Memory that is kept for reuse or carved from private regions would hide from it the uses
// after free it is there to catch, so such code hands every block to the heap instead.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_ADDRESS_SANITIZER
#define QV_ADDRESS_SANITIZER 0
#endif
