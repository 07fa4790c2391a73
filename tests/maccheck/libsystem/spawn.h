// Check-only: Darwin's <spawn.h> (see _darwin_base.h). posix_spawn(2), posix_spawnattr_*(3),
// posix_spawn_file_actions_*(3), with Darwin's additions (POSIX_SPAWN_CLOEXEC_DEFAULT, addinherit_np
// in macOS 10.7, addchdir_np in 10.15).
#pragma once
#include <_darwin_base.h>
#include <signal.h>
#include <sys/types.h>
// Starts child processes from two optional descriptions, one of attributes and one of file
// actions. Each is initialized, filled in, passed to posix_spawn or posix_spawnp, and destroyed
// afterwards. The calls return an error number instead of setting errno.
typedef void* posix_spawnattr_t;
typedef void* posix_spawn_file_actions_t;
#define POSIX_SPAWN_RESETIDS 0x0001
#define POSIX_SPAWN_SETPGROUP 0x0002
#define POSIX_SPAWN_SETSIGDEF 0x0004
#define POSIX_SPAWN_SETSIGMASK 0x0008
// With this flag the call replaces the current process as exec does, so it returns only on
// failure.
#define POSIX_SPAWN_SETEXEC 0x0040
#define POSIX_SPAWN_START_SUSPENDED 0x0080
// Descriptors are closed in the child by default, except those that file actions create or
// addinherit_np names.
#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000
__BEGIN_DECLS
int posix_spawn(pid_t* __restrict, const char* __restrict, const posix_spawn_file_actions_t*,
                const posix_spawnattr_t* __restrict, char* const[], char* const[]);
// Differs from posix_spawn in looking up a name without a slash through PATH.
int posix_spawnp(pid_t* __restrict, const char* __restrict, const posix_spawn_file_actions_t*,
                 const posix_spawnattr_t* __restrict, char* const[], char* const[]);
int posix_spawnattr_init(posix_spawnattr_t*);
int posix_spawnattr_destroy(posix_spawnattr_t*);
// Setting a group, default signals or mask has no effect unless the matching flag is also set
// here.
int posix_spawnattr_setflags(posix_spawnattr_t*, short);
int posix_spawnattr_getflags(const posix_spawnattr_t* __restrict, short* __restrict);
int posix_spawnattr_setpgroup(posix_spawnattr_t*, pid_t);
int posix_spawnattr_setsigdefault(posix_spawnattr_t* __restrict, const sigset_t* __restrict);
int posix_spawnattr_setsigmask(posix_spawnattr_t* __restrict, const sigset_t* __restrict);
int posix_spawn_file_actions_init(posix_spawn_file_actions_t*);
int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t*);
int posix_spawn_file_actions_addclose(posix_spawn_file_actions_t*, int);
// File actions run in the child in the order they were added, so a descriptor must be duplicated
// before it is closed.
int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t*, int, int);
int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* __restrict, int, const char* __restrict, int, mode_t);
int posix_spawn_file_actions_addinherit_np(posix_spawn_file_actions_t*, int) KOVA_DARWIN_AVAILABLE(10.7);
int posix_spawn_file_actions_addchdir_np(posix_spawn_file_actions_t* __restrict, const char* __restrict)
    KOVA_DARWIN_AVAILABLE(10.15);
__END_DECLS
