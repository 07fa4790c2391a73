// Shared ground of the compile check's declaration headers: the guard that keeps them out of
// every real build, the Objective-C basics, and the annotation macros of Apple's headers.
//
// The declarations under sdk/ are the project's own, written from Apple's public API reference
// (no SDK file is on these machines or copied here). Each one declares only what the macOS
// backend uses, names its reference page and carries the macOS version it appeared in as an
// availability attribute, so the check for the real target reports a use newer than the
// deployment target.
#pragma once

#ifndef KOVA_MACCHECK
#error "tests/maccheck/sdk holds check-only declarations; build for macOS against the real SDK"
#endif

#include <stddef.h>
#include <stdint.h>

// Availability: API_AVAILABLE(macos(11.0)) as in Apple's headers.
#define KOVA_MACCHECK_AVAILABLE_macos(version) __attribute__((availability(macos, introduced = version)))
#define API_AVAILABLE(platform) KOVA_MACCHECK_AVAILABLE_##platform

#define NS_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NS_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")
#define NS_DESIGNATED_INITIALIZER __attribute__((objc_designated_initializer))
#define NS_UNAVAILABLE __attribute__((unavailable))
// Enumerations are written as Apple's headers expand them for C++: NS_ENUM as an enumeration with a
// fixed underlying type, NS_OPTIONS as an integer type plus an unnamed enumeration of its bits.

#ifdef __cplusplus
#define KOVA_MACCHECK_EXTERN extern "C"
#else
#define KOVA_MACCHECK_EXTERN extern
#endif

// Objective-C runtime basics (objc/objc.h): BOOL is bool on Apple silicon, signed char on Intel.
#if defined(__APPLE__) && defined(__arm64__)
typedef bool BOOL;
#else
typedef signed char BOOL;
#endif
#define YES __objc_yes
#define NO __objc_no
#ifdef __cplusplus
#define nil nullptr
#else
#define nil ((void*)0)
#endif

// Foundation's integer types (NSObjCRuntime.h) and Core Graphics' float, 64-bit only.
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double CGFloat;
typedef double NSTimeInterval;
