// Check-only: Darwin's <sys/types.h> (see ../_darwin_base.h).
#pragma once
#include <_darwin_base.h>

// Gives the system's type names their Darwin representations, some through the __darwin_ base
// types and others directly as integers or structs. The pthread objects are complete types because
// callers embed them by value, though their contents belong to the library.
typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned long u_long;
typedef __darwin_ssize_t ssize_t;
typedef __darwin_off_t off_t;
typedef __darwin_pid_t pid_t;
typedef __darwin_uid_t uid_t;
typedef __darwin_gid_t gid_t;
typedef __uint32_t id_t;
typedef __darwin_mode_t mode_t;
typedef __darwin_time_t time_t;
typedef __darwin_suseconds_t suseconds_t;
typedef __darwin_useconds_t useconds_t;
typedef __darwin_dev_t dev_t;
typedef __uint64_t ino_t;
typedef __uint16_t nlink_t;
typedef __int32_t blksize_t;
typedef __int64_t blkcnt_t;
typedef __darwin_clock_t clock_t;
typedef __darwin_sigset_t sigset_t;
typedef __uint32_t fsblkcnt_t;
typedef __uint32_t fsfilcnt_t;
typedef __darwin_socklen_t socklen_t;
typedef int errno_t;
typedef unsigned long pthread_key_t;
// A pointer to a struct left incomplete here, so code can copy and compare a handle but cannot
// look inside it.
typedef struct _opaque_pthread_t* pthread_t;
typedef struct { long __sig; char __opaque[56]; } pthread_attr_t;
// With an 8-byte long this takes 64 bytes, 8 for __sig and 56 of opaque storage.
typedef struct { long __sig; char __opaque[56]; } pthread_mutex_t;
typedef struct { long __sig; char __opaque[8]; } pthread_mutexattr_t;
typedef struct { long __sig; char __opaque[40]; } pthread_cond_t;
typedef struct { long __sig; char __opaque[8]; } pthread_condattr_t;
typedef struct { long __sig; char __opaque[192]; } pthread_rwlock_t;
typedef struct { long __sig; char __opaque[16]; } pthread_rwlockattr_t;
typedef struct { long __sig; char __opaque[8]; } pthread_once_t;
