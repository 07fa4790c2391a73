// Check-only declarations of the Network framework API that the macOS backend uses
// (see kova_maccheck.h). Reference pages: Network › function.
#pragma once

#include "../dispatch/dispatch.h"

NS_ASSUME_NONNULL_BEGIN

// Network › nw_path_t (macOS 10.14). Compiled as Objective-C, Network objects are Objective-C
// objects that ARC retains and releases.
@protocol OS_nw_path <NSObject>
@end
typedef NSObject<OS_nw_path>* nw_path_t;

// Network › nw_path_monitor_t (macOS 10.14).
@protocol OS_nw_path_monitor <NSObject>
@end
typedef NSObject<OS_nw_path_monitor>* nw_path_monitor_t;

// Network › nw_path_status_t (macOS 10.14).
typedef enum {
  nw_path_status_invalid = 0,
  nw_path_status_satisfied = 1,
  nw_path_status_unsatisfied = 2,
  nw_path_status_satisfiable = 3,
} nw_path_status_t;

// Network › nw_path_monitor_update_handler_t (macOS 10.14).
typedef void (^nw_path_monitor_update_handler_t)(nw_path_t path);

// Network › nw_path_monitor_create() (macOS 10.14): every interface.
KOVA_MACCHECK_EXTERN nw_path_monitor_t nw_path_monitor_create(void) API_AVAILABLE(macos(10.14));
// Network › nw_path_monitor_set_queue(_:_:) (macOS 10.14): where the update handler runs.
KOVA_MACCHECK_EXTERN void nw_path_monitor_set_queue(nw_path_monitor_t monitor, dispatch_queue_t queue)
    API_AVAILABLE(macos(10.14));
// Network › nw_path_monitor_set_update_handler(_:_:) (macOS 10.14): called with the current path
// once started, and again whenever it changes.
KOVA_MACCHECK_EXTERN void nw_path_monitor_set_update_handler(nw_path_monitor_t monitor,
                                                             nw_path_monitor_update_handler_t update_handler)
    API_AVAILABLE(macos(10.14));
// Network › nw_path_monitor_start(_:) (macOS 10.14).
KOVA_MACCHECK_EXTERN void nw_path_monitor_start(nw_path_monitor_t monitor) API_AVAILABLE(macos(10.14));
// Network › nw_path_get_status(_:) (macOS 10.14).
KOVA_MACCHECK_EXTERN nw_path_status_t nw_path_get_status(nw_path_t path) API_AVAILABLE(macos(10.14));

NS_ASSUME_NONNULL_END
