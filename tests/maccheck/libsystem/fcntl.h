// Check-only: Darwin's <fcntl.h> (see _darwin_base.h). open(2), fcntl(2), openat(2) (macOS 10.10).
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
// Gives the open and fcntl calls their flag values, which are Darwin's own numbers and differ from
// those of other systems, so they must be used by name.
#define O_RDONLY 0x0000
#define O_WRONLY 0x0001
#define O_RDWR 0x0002
// The access modes are values, not separate bits: O_RDONLY is 0, so test (flags & O_ACCMODE) ==
// O_RDONLY rather than flags & O_RDONLY.
#define O_ACCMODE 0x0003
#define O_NONBLOCK 0x00000004
#define O_APPEND 0x00000008
#define O_SHLOCK 0x00000010
#define O_EXLOCK 0x00000020
#define O_NOFOLLOW 0x00000100
#define O_CREAT 0x00000200
#define O_TRUNC 0x00000400
#define O_EXCL 0x00000800
#define O_NOCTTY 0x00020000
#define O_DIRECTORY 0x00100000
#define O_SYMLINK 0x00200000
#define O_CLOEXEC 0x01000000
#define O_NOFOLLOW_ANY 0x20000000
#define F_DUPFD 0
#define F_GETFD 1
#define F_SETFD 2
#define F_GETFL 3
#define F_SETFL 4
#define F_GETLK 7
#define F_SETLK 8
#define F_SETLKW 9
#define F_FULLFSYNC 51
#define F_DUPFD_CLOEXEC 67
#define FD_CLOEXEC 1
#define AT_FDCWD -2
#define AT_SYMLINK_NOFOLLOW 0x0020
#define AT_REMOVEDIR 0x0080
struct flock {
  off_t l_start;
  off_t l_len;
  pid_t l_pid;
  short l_type;
  short l_whence;
};
#define F_RDLCK 1
#define F_UNLCK 2
#define F_WRLCK 3
__BEGIN_DECLS
int open(const char*, int, ...);
// The variadic argument is the mode, which must be passed when the flags hold O_CREAT.
int openat(int, const char*, int, ...) KOVA_DARWIN_AVAILABLE(10.10);
int creat(const char*, mode_t);
int fcntl(int, int, ...);
__END_DECLS
