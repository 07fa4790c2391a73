// Check-only declarations of the Grand Central Dispatch API that the macOS backend uses
// (see kova_maccheck.h). Reference pages: Dispatch › function.
#pragma once

#include "../Foundation/Foundation.h"

NS_ASSUME_NONNULL_BEGIN

// Dispatch › DispatchQueue (macOS 10.6). Compiled as Objective-C, dispatch objects are
// Objective-C objects that ARC retains and releases.
@protocol OS_dispatch_queue <NSObject>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;

// Dispatch › dispatch_function_t (macOS 10.6).
typedef void (*dispatch_function_t)(void* _Nullable context);

// Dispatch › dispatch_get_main_queue() (macOS 10.6): the queue that the main thread's run loop drains.
KOVA_MACCHECK_EXTERN dispatch_queue_t dispatch_get_main_queue(void) API_AVAILABLE(macos(10.6));

// Dispatch › dispatch_async_f(_:_:_:) (macOS 10.6).
KOVA_MACCHECK_EXTERN void dispatch_async_f(dispatch_queue_t queue, void* _Nullable context, dispatch_function_t work)
    API_AVAILABLE(macos(10.6));

NS_ASSUME_NONNULL_END
