// Check-only declarations of the Foundation API that the macOS backend uses (see kova_maccheck.h).
// Reference pages are named as in Apple's Foundation documentation: Foundation › Class › member.
#pragma once

#include "../kova_maccheck.h"

NS_ASSUME_NONNULL_BEGIN

@class NSString, NSData, NSURL, NSError, NSNumber, NSDictionary;

// Foundation › NSZone (macOS 10.0): only passed through.
typedef struct _NSZone NSZone;

// Foundation › NSObject protocol (macOS 10.0).
@protocol NSObject
- (BOOL)isKindOfClass:(Class)aClass;  // Foundation › NSObject › isKindOfClass(_:) (10.0)
@end

// Foundation › NSObject (macOS 10.0): the root class.
__attribute__((objc_root_class)) API_AVAILABLE(macos(10.0))
@interface NSObject <NSObject>
+ (instancetype)alloc;   // Foundation › NSObject › alloc (10.0)
- (instancetype)init NS_DESIGNATED_INITIALIZER;  // Foundation › NSObject › init() (10.0)
+ (instancetype)new;     // Foundation › NSObject › new (10.0)
+ (Class)class;          // Foundation › NSObject › class (10.0)
@end

// Foundation › NSCopying (macOS 10.0): dictionary keys conform to it.
@protocol NSCopying
- (id)copyWithZone:(nullable NSZone*)zone;  // Foundation › NSCopying › copy(with:) (10.0)
@end

// Foundation › NSCoding (macOS 10.0) and NSSecureCoding (10.8), with their required members: the
// SDK's classes conform to them; a class of ours that adopts one must implement them.
@class NSCoder;
@protocol NSCoding
- (void)encodeWithCoder:(NSCoder*)coder;              // encode(with:) (10.0)
- (nullable instancetype)initWithCoder:(NSCoder*)coder;  // init(coder:) (10.0)
@end
API_AVAILABLE(macos(10.8))
@protocol NSSecureCoding <NSCoding>
@property(class, readonly) BOOL supportsSecureCoding;  // supportsSecureCoding (10.8)
@end

// Foundation › NSFastEnumeration (macOS 10.5): for ... in over collections.
typedef struct {
  unsigned long state;
  id __unsafe_unretained _Nullable* _Nullable itemsPtr;
  unsigned long* _Nullable mutationsPtr;
  unsigned long extra[5];
} NSFastEnumerationState;
@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id __unsafe_unretained _Nullable[_Nonnull])buffer
                                    count:(NSUInteger)len;
@end

// Foundation › NSComparisonResult (macOS 10.0).
enum NSComparisonResult : NSInteger { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// Foundation › NSStringEncoding (macOS 10.0); Foundation › NSUTF8StringEncoding (10.0).
typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };

// Foundation › NSString (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSString : NSObject <NSCopying>
// Foundation › NSString › init(bytes:length:encoding:) (10.3): nil when the bytes are not valid.
- (nullable instancetype)initWithBytes:(const void*)bytes
                                length:(NSUInteger)len
                              encoding:(NSStringEncoding)encoding API_AVAILABLE(macos(10.3));
// Foundation › NSString › data(using:) (10.0): nil when the text cannot be encoded.
- (nullable NSData*)dataUsingEncoding:(NSStringEncoding)encoding;
// Foundation › NSString › appending(_:) (10.0).
- (NSString*)stringByAppendingString:(NSString*)aString;
// Foundation › NSString › lowercased (10.0).
@property(readonly, copy) NSString* lowercaseString;
// Foundation › NSString › isEqual(to:) (10.0).
- (BOOL)isEqualToString:(NSString*)aString;
// Foundation › NSString › caseInsensitiveCompare(_:) (10.0).
- (enum NSComparisonResult)caseInsensitiveCompare:(NSString*)string;
// Foundation › NSString › length (10.0).
@property(readonly) NSUInteger length;
// Foundation › NSString › init(utf8String:) (10.0 as stringWithUTF8String:): nil for bytes that are not UTF-8.
+ (nullable instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
// Foundation › NSString › utf8String (10.0).
@property(nullable, readonly) const char* UTF8String;
// Foundation › NSString › lastPathComponent (10.0).
@property(readonly, copy) NSString* lastPathComponent;
// Foundation › NSString › hasPrefix(_:) (10.0).
- (BOOL)hasPrefix:(NSString*)str;
// Foundation › NSString › init(format:_:) (10.0 as stringWithFormat:) and appendingFormat(_:_:) (10.0).
+ (instancetype)stringWithFormat:(NSString*)format, ... __attribute__((format(__NSString__, 1, 2)));
- (NSString*)stringByAppendingFormat:(NSString*)format, ... __attribute__((format(__NSString__, 1, 2)));
@end

// Foundation › NSData (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSData : NSObject
+ (instancetype)dataWithBytes:(nullable const void*)bytes length:(NSUInteger)length;  // dataWithBytes:length: (10.0)
@property(readonly) const void* bytes;                                                  // bytes (10.0)
@property(readonly) NSUInteger length;                                                  // length (10.0)
@end

// Foundation › NSArray (macOS 10.0), with the lightweight generics of the 10.11 SDK.
API_AVAILABLE(macos(10.0))
@interface NSArray<__covariant ObjectType> : NSObject <NSCopying, NSFastEnumeration>
@property(readonly) NSUInteger count;  // Foundation › NSArray › count (10.0)
+ (instancetype)array;                 // Foundation › NSArray › array (10.0)
- (ObjectType)objectAtIndex:(NSUInteger)index;  // Foundation › NSArray › object(at:) (10.0)
- (BOOL)containsObject:(ObjectType)anObject;  // Foundation › NSArray › contains(_:) (10.0)
// Array literals (@[...]) call this class method (10.0).
+ (instancetype)arrayWithObjects:(const ObjectType _Nonnull[_Nonnull])objects count:(NSUInteger)cnt;
@end

// Foundation › NSMutableArray (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSMutableArray<ObjectType> : NSArray<ObjectType>
- (void)addObject:(ObjectType)anObject;   // Foundation › NSMutableArray › add(_:) (10.0)
- (void)removeObject:(ObjectType)anObject;  // Foundation › NSMutableArray › remove(_:) (10.0)
- (void)removeObjectAtIndex:(NSUInteger)index;  // Foundation › NSMutableArray › removeObject(at:) (10.0)
@end

// Foundation › NSDictionary (macOS 10.0). Dictionary literals (@{...}) call the class method.
API_AVAILABLE(macos(10.0))
@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject <NSCopying, NSFastEnumeration>
+ (instancetype)dictionaryWithObjects:(const ObjectType _Nonnull[_Nullable])objects
                              forKeys:(const KeyType<NSCopying> _Nonnull[_Nullable])keys
                                count:(NSUInteger)cnt;
- (nullable ObjectType)objectForKey:(KeyType)aKey;  // Foundation › NSDictionary › object(forKey:) (10.0)
@end

// Foundation › NSValue (macOS 10.0) and NSNumber (10.0), one of its kinds.
API_AVAILABLE(macos(10.0))
@interface NSValue : NSObject <NSCopying>
@end
API_AVAILABLE(macos(10.0))
@interface NSNumber : NSValue
@property(readonly) NSInteger integerValue API_AVAILABLE(macos(10.5));  // integerValue (10.5)
+ (NSNumber*)numberWithBool:(BOOL)value;                                 // init(value:) for @YES, @NO (10.0)
+ (NSNumber*)numberWithUnsignedLongLong:(unsigned long long)value;       // init(value:) for @(n) (10.0)
@property(readonly) unsigned long long unsignedLongLongValue;            // uint64Value (10.0)
@end

// Foundation › NSURL (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSURL : NSObject <NSCopying>
+ (nullable instancetype)URLWithString:(NSString*)URLString;  // Foundation › NSURL › init(string:) (10.0)
+ (NSURL*)fileURLWithPath:(NSString*)path;  // Foundation › NSURL › init(fileURLWithPath:) (10.0)
@property(nullable, readonly, copy) NSString* absoluteString;  // absoluteString (10.0)
@property(nullable, readonly, copy) NSString* scheme;          // scheme (10.0)
@property(nullable, readonly, copy) NSString* host;            // host (10.0)
@property(nullable, readonly, copy) NSNumber* port;            // port (10.0)
@property(nullable, readonly, copy) NSString* path;            // path (10.0)
// Foundation › NSURL › deletingLastPathComponent() (10.6).
@property(nullable, readonly, copy) NSURL* URLByDeletingLastPathComponent API_AVAILABLE(macos(10.6));
// Foundation › NSURL › appendingPathComponent(_:) (10.6).
- (nullable NSURL*)URLByAppendingPathComponent:(NSString*)pathComponent API_AVAILABLE(macos(10.6));
@end

// Foundation › NSURLRequest (macOS 10.2).
API_AVAILABLE(macos(10.2))
@interface NSURLRequest : NSObject <NSCopying>
+ (instancetype)requestWithURL:(NSURL*)URL;          // Foundation › NSURLRequest › init(url:) (10.2)
@property(nullable, readonly, copy) NSURL* URL;      // Foundation › NSURLRequest › url (10.2)
@end

// Foundation › URLResponse (macOS 10.2) and HTTPURLResponse (10.2).
API_AVAILABLE(macos(10.2))
@interface NSURLResponse : NSObject <NSCopying>
@property(nullable, readonly, copy) NSURL* URL;  // Foundation › URLResponse › url (10.2)
@end
API_AVAILABLE(macos(10.2))
@interface NSHTTPURLResponse : NSURLResponse
// Foundation › HTTPURLResponse › init(url:statusCode:httpVersion:headerFields:) (10.7).
- (nullable instancetype)initWithURL:(NSURL*)url
                          statusCode:(NSInteger)statusCode
                         HTTPVersion:(nullable NSString*)HTTPVersion
                        headerFields:(nullable NSDictionary<NSString*, NSString*>*)headerFields
    API_AVAILABLE(macos(10.7));
// Foundation › HTTPURLResponse › value(forHTTPHeaderField:) (10.15).
- (nullable NSString*)valueForHTTPHeaderField:(NSString*)field API_AVAILABLE(macos(10.15));
@end

// Foundation › NSErrorDomain (macOS 10.0) and NSError (10.0).
typedef NSString* NSErrorDomain;
API_AVAILABLE(macos(10.0))
@interface NSError : NSObject <NSCopying>
// Foundation › NSError › init(domain:code:userInfo:) (10.3 as errorWithDomain:code:userInfo:).
+ (instancetype)errorWithDomain:(NSErrorDomain)domain
                           code:(NSInteger)code
                       userInfo:(nullable NSDictionary<NSString*, id>*)dict API_AVAILABLE(macos(10.3));
@property(readonly, copy) NSErrorDomain domain;  // domain (10.0)
@property(readonly) NSInteger code;              // code (10.0)
@property(readonly, copy) NSString* localizedDescription;  // localizedDescription (10.0)
@property(readonly, copy) NSDictionary<NSString*, id>* userInfo;  // userInfo (10.0)
@end

// Foundation › NSURLErrorDomain (macOS 10.2); URL Loading System Error Codes › NSURLErrorFileDoesNotExist (10.2).
KOVA_MACCHECK_EXTERN NSErrorDomain const NSURLErrorDomain API_AVAILABLE(macos(10.2));
// NSURLErrorCancelled (10.2).
enum : NSInteger { NSURLErrorFileDoesNotExist = -1100, NSURLErrorCancelled = -999 };
// NSURLErrorTimedOut, NSURLErrorCannotFindHost, NSURLErrorCannotConnectToHost,
// NSURLErrorNetworkConnectionLost, NSURLErrorDNSLookupFailed, NSURLErrorNotConnectedToInternet (10.2);
// NSURLErrorSecureConnectionFailed and the NSURLErrorServerCertificate* codes (10.2).
enum : NSInteger {
  NSURLErrorTimedOut = -1001,
  NSURLErrorCannotFindHost = -1003,
  NSURLErrorCannotConnectToHost = -1004,
  NSURLErrorNetworkConnectionLost = -1005,
  NSURLErrorDNSLookupFailed = -1006,
  NSURLErrorNotConnectedToInternet = -1009,
  NSURLErrorSecureConnectionFailed = -1200,
  NSURLErrorServerCertificateHasBadDate = -1201,
  NSURLErrorServerCertificateUntrusted = -1202,
  NSURLErrorServerCertificateHasUnknownRoot = -1203,
  NSURLErrorServerCertificateNotYetValid = -1204,
};
// Foundation › NSURLErrorFailingURLErrorKey (macOS 10.6): the NSURL whose load failed.
KOVA_MACCHECK_EXTERN NSString* const NSURLErrorFailingURLErrorKey API_AVAILABLE(macos(10.6));

// Foundation › TimeInterval (macOS 10.0) and Timer (10.0).
typedef double NSTimeInterval;
API_AVAILABLE(macos(10.0))
@interface NSTimer : NSObject
// Foundation › Timer › scheduledTimer(withTimeInterval:repeats:block:) (10.12): on the current run loop.
+ (NSTimer*)scheduledTimerWithTimeInterval:(NSTimeInterval)interval
                                   repeats:(BOOL)repeats
                                     block:(void (^)(NSTimer* timer))block API_AVAILABLE(macos(10.12));
// Foundation › Timer › init(timeInterval:repeats:block:) (10.12): not yet on any run loop.
+ (NSTimer*)timerWithTimeInterval:(NSTimeInterval)interval
                          repeats:(BOOL)repeats
                            block:(void (^)(NSTimer* timer))block API_AVAILABLE(macos(10.12));
- (void)invalidate;  // invalidate() (10.0)
@end

// Foundation › NSDate (macOS 10.0); init(timeIntervalSinceNow:) (10.0).
API_AVAILABLE(macos(10.0))
@interface NSDate : NSObject
+ (instancetype)dateWithTimeIntervalSinceNow:(NSTimeInterval)secs;
@end

// Foundation › RunLoop.Mode (macOS 10.0, typed in the 10.12 SDK): default (10.0) and common (10.5).
typedef NSString* NSRunLoopMode;
KOVA_MACCHECK_EXTERN NSRunLoopMode const NSDefaultRunLoopMode;
KOVA_MACCHECK_EXTERN NSRunLoopMode const NSRunLoopCommonModes API_AVAILABLE(macos(10.5));

// Foundation › RunLoop (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSRunLoop : NSObject
@property(class, readonly, strong) NSRunLoop* currentRunLoop;                        // current (10.0)
@property(class, readonly, strong) NSRunLoop* mainRunLoop API_AVAILABLE(macos(10.5));  // main (10.5)
// add(_:forMode:) (10.0).
- (void)addTimer:(NSTimer*)timer forMode:(NSRunLoopMode)mode;
// run(mode:before:) (10.0): runs the loop once, returning NO when nothing is there to run.
- (BOOL)runMode:(NSRunLoopMode)mode beforeDate:(NSDate*)limitDate;
@end

// Foundation › Bundle (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSBundle : NSObject
@property(class, readonly, strong) NSBundle* mainBundle;         // main (10.0)
@property(nullable, readonly, copy) NSString* bundleIdentifier;  // bundleIdentifier (10.0)
@end

// Foundation › NSUUID (macOS 10.8).
API_AVAILABLE(macos(10.8))
@interface NSUUID : NSObject <NSCopying>
+ (instancetype)UUID;                                // init() as UUID (10.8): a new random one
@property(readonly, copy) NSString* UUIDString;      // uuidString (10.8)
@end

// Foundation › FileManager.SearchPathDirectory.applicationSupportDirectory (10.0), .downloadsDirectory (10.5) and
// SearchPathDomainMask.userDomainMask (10.0). The directory is an NS_ENUM (no integer converts to
// it in C++), the domain an NS_OPTIONS.
enum NSSearchPathDirectory : NSUInteger { NSApplicationSupportDirectory = 14, NSDownloadsDirectory = 15 };
typedef NSUInteger NSSearchPathDomainMask;
enum : NSSearchPathDomainMask { NSUserDomainMask = 1 };
typedef NSUInteger NSFileManagerItemReplacementOptions;

// Foundation › FileManager (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSFileManager : NSObject
@property(class, readonly, strong) NSFileManager* defaultManager;  // default (10.0)
// urls(for:in:) (10.6).
- (NSArray<NSURL*>*)URLsForDirectory:(NSSearchPathDirectory)directory
                           inDomains:(NSSearchPathDomainMask)domainMask API_AVAILABLE(macos(10.6));
// homeDirectoryForCurrentUser (10.12).
@property(readonly, copy) NSURL* homeDirectoryForCurrentUser API_AVAILABLE(macos(10.12));
// fileExists(atPath:) (10.0): follows symbolic links.
- (BOOL)fileExistsAtPath:(NSString*)path;
// moveItem(at:to:) (10.6): fails when something exists at the destination.
- (BOOL)moveItemAtURL:(NSURL*)srcURL toURL:(NSURL*)dstURL error:(NSError* _Nullable* _Nullable)error
    API_AVAILABLE(macos(10.6));
// replaceItemAt(_:withItemAt:backupItemName:options:) (10.6).
- (BOOL)replaceItemAtURL:(NSURL*)originalItemURL
           withItemAtURL:(NSURL*)newItemURL
          backupItemName:(nullable NSString*)backupItemName
                 options:(NSFileManagerItemReplacementOptions)options
        resultingItemURL:(NSURL* _Nullable* _Nullable)resultingURL
                   error:(NSError* _Nullable* _Nullable)error API_AVAILABLE(macos(10.6));
// displayName(atPath:) (10.1): the name the Finder shows.
- (NSString*)displayNameAtPath:(NSString*)path API_AVAILABLE(macos(10.1));
// removeItem(at:) (10.6).
- (BOOL)removeItemAtURL:(NSURL*)URL error:(NSError* _Nullable* _Nullable)error API_AVAILABLE(macos(10.6));
@end

// Foundation › NSNotification (macOS 10.0): only passed through.
API_AVAILABLE(macos(10.0))
@interface NSNotification : NSObject
@end

// Foundation › Thread › isMainThread (macOS 10.5).
API_AVAILABLE(macos(10.0))
@interface NSThread : NSObject
@property(class, readonly) BOOL isMainThread API_AVAILABLE(macos(10.5));
@end

// Foundation › Key-Value Observing: NSKeyValueChangeKey (10.0, typed in the 10.12 SDK),
// NSKeyValueObservingOptions (10.3), and the NSObject methods of the informal protocol.
typedef NSString* NSKeyValueChangeKey;
typedef NSUInteger NSKeyValueObservingOptions;
enum : NSKeyValueObservingOptions { NSKeyValueObservingOptionNew = 0x01 };

@interface NSObject (NSKeyValueObserverRegistration)
// Foundation › NSObject › addObserver(_:forKeyPath:options:context:) (10.3).
- (void)addObserver:(NSObject*)observer
         forKeyPath:(NSString*)keyPath
            options:(NSKeyValueObservingOptions)options
            context:(nullable void*)context API_AVAILABLE(macos(10.3));
// Foundation › NSObject › removeObserver(_:forKeyPath:context:) (10.7).
- (void)removeObserver:(NSObject*)observer
            forKeyPath:(NSString*)keyPath
               context:(nullable void*)context API_AVAILABLE(macos(10.7));
@end

@interface NSObject (NSKeyValueObserving)
// Foundation › NSObject › observeValue(forKeyPath:of:change:context:) (10.3).
- (void)observeValueForKeyPath:(nullable NSString*)keyPath
                      ofObject:(nullable id)object
                        change:(nullable NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(nullable void*)context API_AVAILABLE(macos(10.3));
@end

// Foundation › UserDefaults (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSUserDefaults : NSObject
@property(class, readonly, strong) NSUserDefaults* standardUserDefaults;  // standard (10.0)
// register(defaults:) (10.0): values used where the user set none.
- (void)registerDefaults:(NSDictionary<NSString*, id>*)registrationDictionary;
@end

// Foundation › Progress (macOS 10.9) and ProgressReporting (10.11).
API_AVAILABLE(macos(10.9))
@interface NSProgress : NSObject
@property int64_t totalUnitCount;      // totalUnitCount (10.9): -1 when not known
@property int64_t completedUnitCount;  // completedUnitCount (10.9), observable
@end
API_AVAILABLE(macos(10.11))
@protocol NSProgressReporting <NSObject>
@property(readonly) NSProgress* progress;  // progress (10.11)
@end

// Foundation › NSSelectorFromString(_:) (macOS 10.0): the selector of that name, for an action no
// public header declares.
KOVA_MACCHECK_EXTERN SEL NSSelectorFromString(NSString* aSelectorName);

NS_ASSUME_NONNULL_END
