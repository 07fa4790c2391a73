// Check-only declarations of the UserNotifications framework API that the macOS backend uses
// (see kova_maccheck.h). Reference pages: UserNotifications › UNUserNotificationCenter and the
// classes it hands over.
#pragma once

#include "../Foundation/Foundation.h"

NS_ASSUME_NONNULL_BEGIN

// UserNotifications › UNAuthorizationOptions (macOS 10.14).
typedef NSUInteger UNAuthorizationOptions;
enum : UNAuthorizationOptions {
  UNAuthorizationOptionBadge = 1 << 0,
  UNAuthorizationOptionSound = 1 << 1,
  UNAuthorizationOptionAlert = 1 << 2,
};

// UserNotifications › UNNotificationPresentationOptions (macOS 10.14); banner and list (11.0).
typedef NSUInteger UNNotificationPresentationOptions;
enum : UNNotificationPresentationOptions {
  UNNotificationPresentationOptionBadge = 1 << 0,
  UNNotificationPresentationOptionSound = 1 << 1,
  UNNotificationPresentationOptionList API_AVAILABLE(macos(11.0)) = 1 << 3,
  UNNotificationPresentationOptionBanner API_AVAILABLE(macos(11.0)) = 1 << 4,
};

// UserNotifications › UNNotificationContent (macOS 10.14).
API_AVAILABLE(macos(10.14))
@interface UNNotificationContent : NSObject
@property(readonly, copy) NSDictionary* userInfo;  // userInfo (10.14)
@end

// UserNotifications › UNMutableNotificationContent (macOS 10.14).
API_AVAILABLE(macos(10.14))
@interface UNMutableNotificationContent : UNNotificationContent
@property(copy) NSString* title;         // title (10.14)
@property(copy) NSString* body;          // body (10.14)
@property(copy) NSDictionary* userInfo;  // userInfo (10.14)
@end

// UserNotifications › UNNotificationTrigger (macOS 10.14): nil delivers at once.
API_AVAILABLE(macos(10.14))
@interface UNNotificationTrigger : NSObject
@end

// UserNotifications › UNNotificationRequest (macOS 10.14).
API_AVAILABLE(macos(10.14))
@interface UNNotificationRequest : NSObject
// init(identifier:content:trigger:) (10.14).
+ (instancetype)requestWithIdentifier:(NSString*)identifier
                              content:(UNNotificationContent*)content
                              trigger:(nullable UNNotificationTrigger*)trigger;
@property(readonly, copy) NSString* identifier;        // identifier (10.14)
@property(readonly, copy) UNNotificationContent* content;  // content (10.14)
@end

// UserNotifications › UNNotification (macOS 10.14).
API_AVAILABLE(macos(10.14))
@interface UNNotification : NSObject
@property(readonly, copy) UNNotificationRequest* request;  // request (10.14)
@end

// UserNotifications › UNNotificationResponse (macOS 10.14).
API_AVAILABLE(macos(10.14))
@interface UNNotificationResponse : NSObject
@property(readonly, copy) UNNotification* notification;  // notification (10.14)
@end

@class UNUserNotificationCenter;

// UserNotifications › UNUserNotificationCenterDelegate (macOS 10.14): every method is optional.
API_AVAILABLE(macos(10.14))
@protocol UNUserNotificationCenterDelegate <NSObject>
@optional
// userNotificationCenter(_:willPresent:withCompletionHandler:) (10.14): the handler must be called.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions options))completionHandler;
// userNotificationCenter(_:didReceive:withCompletionHandler:) (10.14): the handler must be called.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler;
@end

// UserNotifications › UNUserNotificationCenter (macOS 10.14).
API_AVAILABLE(macos(10.14))
@interface UNUserNotificationCenter : NSObject
+ (UNUserNotificationCenter*)currentNotificationCenter;  // current() (10.14)
@property(nullable, weak) id<UNUserNotificationCenterDelegate> delegate;  // delegate (10.14)
// requestAuthorization(options:completionHandler:) (10.14): the handler runs on another queue.
- (void)requestAuthorizationWithOptions:(UNAuthorizationOptions)options
                      completionHandler:(void (^)(BOOL granted, NSError* _Nullable error))completionHandler;
// add(_:withCompletionHandler:) (10.14): the handler runs on another queue.
- (void)addNotificationRequest:(UNNotificationRequest*)request
         withCompletionHandler:(nullable void (^)(NSError* _Nullable error))completionHandler;
// removeDeliveredNotifications(withIdentifiers:) (10.14).
- (void)removeDeliveredNotificationsWithIdentifiers:(NSArray<NSString*>*)identifiers;
@end

NS_ASSUME_NONNULL_END
