// Check-only: Darwin's <string.h> (see _darwin_base.h). string(3), memory(3), strerror(3),
// strlcpy(3), strnlen(3), memset_s(3). memset_s belongs to C11's Annex K: Darwin declares it (with
// rsize_t) only when __STDC_WANT_LIB_EXT1__ is defined to 1 before the header is first included.
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>

__BEGIN_DECLS
void* memchr(const void*, int, size_t);
int memcmp(const void*, const void*, size_t);
void* memcpy(void*, const void*, size_t);
void* memmove(void*, const void*, size_t);
void* memset(void*, int, size_t);
char* strcat(char*, const char*);
char* strchr(const char*, int);
int strcmp(const char*, const char*);
int strcoll(const char*, const char*);
char* strcpy(char*, const char*);
size_t strcspn(const char*, const char*);
char* strerror(int);
int strerror_r(int, char*, size_t);
size_t strlen(const char*);
size_t strnlen(const char*, size_t);
char* strncat(char*, const char*, size_t);
int strncmp(const char*, const char*, size_t);
char* strncpy(char*, const char*, size_t);
char* strpbrk(const char*, const char*);
char* strrchr(const char*, int);
size_t strspn(const char*, const char*);
char* strstr(const char*, const char*);
char* strtok(char*, const char*);
char* strtok_r(char*, const char*, char**);
size_t strxfrm(char*, const char*, size_t);
char* strdup(const char*);
char* strndup(const char*, size_t);
char* strsignal(int);
size_t strlcpy(char*, const char*, size_t);
size_t strlcat(char*, const char*, size_t);
__END_DECLS
#if defined(__STDC_WANT_LIB_EXT1__) && __STDC_WANT_LIB_EXT1__ >= 1
typedef __darwin_size_t rsize_t;
__BEGIN_DECLS
errno_t memset_s(void*, rsize_t, int, rsize_t) KOVA_DARWIN_AVAILABLE(10.9);
__END_DECLS
#endif
#include <strings.h>
