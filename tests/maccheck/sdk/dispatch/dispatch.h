// Check-only declarations of the Grand Central Dispatch API that the macOS backend uses
// (see kova_maccheck.h). Reference pages: Dispatch › function.
#pragma once

#include "../Foundation/Foundation.h"

NS_ASSUME_NONNULL_BEGIN

// Dispatch › DispatchObject (macOS 10.6) and DispatchQueue (10.6). Compiled as Objective-C,
// dispatch objects are Objective-C objects that ARC retains and releases; each kind is a protocol
// refining OS_dispatch_object, so that a queue or a source converts to dispatch_object_t.
@protocol OS_dispatch_object <NSObject>
@end
typedef NSObject<OS_dispatch_object>* dispatch_object_t;
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
// The main queue's type (the 10.14 SDK's dispatch_queue_main_t), a serial queue.
@protocol OS_dispatch_queue_serial <OS_dispatch_queue>
@end
@protocol OS_dispatch_queue_main <OS_dispatch_queue_serial>
@end
typedef NSObject<OS_dispatch_queue_main>* dispatch_queue_main_t;

// Dispatch › dispatch_function_t (macOS 10.6).
typedef void (*dispatch_function_t)(void* _Nullable context);

// Dispatch › dispatch_get_main_queue() (macOS 10.6): the queue that the main thread's run loop drains.
// The SDK defines it inline, returning the main queue object; the result and its type are the same.
KOVA_MACCHECK_EXTERN dispatch_queue_main_t dispatch_get_main_queue(void) API_AVAILABLE(macos(10.6));

// Dispatch › dispatch_async_f(_:_:_:) (macOS 10.6).
KOVA_MACCHECK_EXTERN void dispatch_async_f(dispatch_queue_t queue, void* _Nullable context, dispatch_function_t work)
    API_AVAILABLE(macos(10.6));

// Dispatch › DispatchSource (macOS 10.6): event sources whose handlers run on a queue.
@protocol OS_dispatch_source <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_source>* dispatch_source_t;
typedef const struct dispatch_source_type_s* dispatch_source_type_t;
typedef void (^dispatch_block_t)(void);
// Dispatch › dispatch_async(_:_:) (macOS 10.6).
KOVA_MACCHECK_EXTERN void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) API_AVAILABLE(macos(10.6));

// Dispatch › DISPATCH_SOURCE_TYPE_SIGNAL (macOS 10.6): the handle is a signal number.
KOVA_MACCHECK_EXTERN const struct dispatch_source_type_s _dispatch_source_type_signal API_AVAILABLE(macos(10.6));
#define DISPATCH_SOURCE_TYPE_SIGNAL (&_dispatch_source_type_signal)

// Dispatch › dispatch_source_create(_:_:_:_:) (macOS 10.6). Its documentation says it returns NULL
// on invalid arguments; whether the header marks the result _Nullable is not certain here, so the
// stricter form is declared (a nil check is required).
KOVA_MACCHECK_EXTERN dispatch_source_t _Nullable dispatch_source_create(dispatch_source_type_t type, uintptr_t handle,
                                                                        uintptr_t mask,
                                                                        dispatch_queue_t _Nullable queue)
    API_AVAILABLE(macos(10.6));

// Dispatch › dispatch_source_set_event_handler(_:_:) (macOS 10.6).
KOVA_MACCHECK_EXTERN void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t _Nullable handler)
    API_AVAILABLE(macos(10.6));

// Dispatch › dispatch_resume(_:) (macOS 10.6): any dispatch object; here a source created suspended.
KOVA_MACCHECK_EXTERN void dispatch_resume(dispatch_object_t object) API_AVAILABLE(macos(10.6));

NS_ASSUME_NONNULL_END
