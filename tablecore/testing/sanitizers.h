// TABLECODES_SANITIZER_BUILD is 1 in a build with AddressSanitizer (GCC or
// clang), whose programs need far more address space than a plain build and
// so cannot be run under tight memory limits.
#ifndef TABLECORE_TESTING_SANITIZERS_H_
#define TABLECORE_TESTING_SANITIZERS_H_

#if defined(__SANITIZE_ADDRESS__)
#define TABLECODES_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABLECODES_SANITIZER_BUILD 1
#endif
#endif
#ifndef TABLECODES_SANITIZER_BUILD
#define TABLECODES_SANITIZER_BUILD 0
#endif

#endif  // TABLECORE_TESTING_SANITIZERS_H_
