// Check-only: Darwin's <unistd.h> (see _darwin_base.h). The calls of section 2 and 3 declared
// there: close(2), read(2), pread(2), write(2), unlink(2), pipe(2), dup2(2), fsync(2), getpid(2),
// geteuid(2), usleep(3), sysconf(3), confstr(3) with Darwin's per-user directories, mkostemp(3)
// (macOS 10.10). Darwin has no pipe2, dup3, getentropy here (<sys/random.h>) or gettid, and this
// header does not declare environ: a program that reads it declares it itself
// (extern char** environ;), as environ(7) says.
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
// POSIX options Darwin supports (<sys/unistd.h>).
#define _POSIX_VERSION 200112L
#define _POSIX_THREADS 200112L
#define _POSIX_TIMERS (-1)
#define _POSIX_MONOTONIC_CLOCK (-1)
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#define F_OK 0
#define X_OK (1 << 0)
#define W_OK (1 << 1)
#define R_OK (1 << 2)
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif
#define _SC_PAGESIZE 29
#define _SC_PAGE_SIZE _SC_PAGESIZE
#define _SC_NPROCESSORS_CONF 57
#define _SC_NPROCESSORS_ONLN 58
#define _SC_OPEN_MAX 5
#define _SC_IOV_MAX 56
#define _CS_PATH 1
#define _CS_DARWIN_USER_DIR 65536
#define _CS_DARWIN_USER_TEMP_DIR 65537
#define _CS_DARWIN_USER_CACHE_DIR 65538
__BEGIN_DECLS
int access(const char*, int);
unsigned alarm(unsigned);
int chdir(const char*);
int close(int);
size_t confstr(int, char*, size_t);
int dup(int);
int dup2(int, int);
int execv(const char*, char* const*);
int execve(const char*, char* const*, char* const*);
int execvp(const char*, char* const*);
void _exit(int) __attribute__((noreturn));
pid_t fork(void);
int fsync(int);
int ftruncate(int, off_t);
char* getcwd(char*, size_t);
gid_t getegid(void);
uid_t geteuid(void);
gid_t getgid(void);
int gethostname(char*, size_t);
char* getlogin(void);
pid_t getpgid(pid_t);
pid_t getpgrp(void);
pid_t getpid(void);
pid_t getppid(void);
uid_t getuid(void);
int isatty(int);
int link(const char*, const char*);
off_t lseek(int, off_t, int);
int pause(void);
int pipe(int[2]);
ssize_t pread(int, void*, size_t, off_t);
ssize_t pwrite(int, const void*, size_t, off_t);
ssize_t read(int, void*, size_t);
ssize_t readlink(const char* __restrict, char* __restrict, size_t);
int rmdir(const char*);
int setpgid(pid_t, pid_t);
pid_t setsid(void);
unsigned sleep(unsigned);
int symlink(const char*, const char*);
long sysconf(int);
int truncate(const char*, off_t);
int unlink(const char*);
int usleep(useconds_t);
ssize_t write(int, const void*, size_t);
int mkstemp(char*);
int mkostemp(char*, int) KOVA_DARWIN_AVAILABLE(10.10);
char* mkdtemp(char*);
__END_DECLS
