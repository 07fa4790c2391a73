// Shared ground of the compile check's declaration headers: the guard that keeps them out of
// every real build, the Objective-C basics, and the annotation macros of Apple's headers.
//
// THE RULE for every declaration under sdk/ (and libsystem/, libc/): it states what Apple's public
// SDK declares, never what our code happens to need.
//  - The type of each parameter, result and property as the SDK has it, including the protocol of
//    every delegate property (NSSearchField's delegate is id<NSSearchFieldDelegate>, not its
//    superclass's id<NSTextFieldDelegate>; NSSavePanel's is id<NSOpenSavePanelDelegate>, not
//    NSWindow's), a subclass's redeclaration where the SDK has one, and the protocols a class
//    adopts.
//  - The nullability of each parameter, result and property as the SDK has it (the headers are in
//    NS_ASSUME_NONNULL regions; what is not marked nullable there is nonnull).
//  - Availability: API_AVAILABLE(macos(N)) with the version the SDK gives, on every class,
//    protocol, method, property, enumerator and constant from macOS 10.10 on (older API is below
//    any target we build for; the comment names its version), so that the passes for the real
//    target (deployment target 11.0) report a use that needs an @available guard. A member newer
//    than its class carries its own version.
//  - Public only: nothing that Apple's headers keep private (names with a leading underscore,
//    SPI, values that only WebKit's own sources spell). What no public header declares is not
//    declared here; code that needs such a value spells it itself (see web_objects.mm's menu item
//    identifiers) and says so.
//  - Where the SDK's declaration is not known for certain, nothing is declared, and the use is
//    reported instead: a stand-in guessed from our code agrees with our mistakes.
// The declarations are the project's own, written from Apple's public API reference and SDK
// headers as documented (no SDK file is on these machines or copied here). Each names its
// reference page. They cover only what the macOS backend uses, but each one is complete in the
// points above; a seeded mistake (mistakes/*.cmake) shows each kind of error being caught.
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
