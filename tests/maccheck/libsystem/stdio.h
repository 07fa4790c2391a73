// Check-only: Darwin's <stdio.h> (see _darwin_base.h). stdio(3), printf(3), scanf(3), fopen(3),
// getline(3), fileno(3). FILE is opaque here: nothing of the project looks inside it.
#pragma once
#include <_darwin_base.h>
#include <stdarg.h>
#include <sys/types.h>
// Lets shared code that uses standard I/O be type-checked against Darwin's signatures; it declares
// functions and streams but defines none of them. FILE stays an incomplete type, so code can pass
// streams by pointer but fails to compile if it copies one or reads a field. The basic types and
// the availability macro come from _darwin_base.h, and the functions get C linkage from its
// __BEGIN_DECLS pair.
typedef struct __sFILE FILE;
// A plain 64-bit integer here, where some C libraries use a struct.
typedef __darwin_off_t fpos_t;
#define EOF (-1)
#define BUFSIZ 1024
#define FILENAME_MAX 1024
#define FOPEN_MAX 20
#define L_tmpnam 1024
#define TMP_MAX 308915776
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
__BEGIN_DECLS
extern FILE* __stdinp;
extern FILE* __stdoutp;
extern FILE* __stderrp;
// The standard streams are macros over the pointers above, so an expression such as &stdin takes
// the address of __stdinp.
#define stdin __stdinp
#define stdout __stdoutp
#define stderr __stderrp
void clearerr(FILE*);
int fclose(FILE*);
int feof(FILE*);
int ferror(FILE*);
int fflush(FILE*);
int fgetc(FILE*);
int fgetpos(FILE* __restrict, fpos_t*);
char* fgets(char* __restrict, int, FILE*);
FILE* fopen(const char* __restrict, const char* __restrict);
FILE* fdopen(int, const char*);
int fileno(FILE*);
// The attribute has the compiler check arguments against the format string: the format is
// parameter 2 and the values start at parameter 3.
int fprintf(FILE* __restrict, const char* __restrict, ...) __attribute__((format(printf, 2, 3)));
int fputc(int, FILE*);
int fputs(const char* __restrict, FILE* __restrict);
size_t fread(void* __restrict, size_t, size_t, FILE* __restrict);
FILE* freopen(const char* __restrict, const char* __restrict, FILE* __restrict);
int fscanf(FILE* __restrict, const char* __restrict, ...);
int fseek(FILE*, long, int);
int fseeko(FILE*, off_t, int);
int fsetpos(FILE*, const fpos_t*);
long ftell(FILE*);
off_t ftello(FILE*);
size_t fwrite(const void* __restrict, size_t, size_t, FILE* __restrict);
int getc(FILE*);
int getchar(void);
// The buffer is allocated or grown with malloc and its address stored through the first argument,
// so the caller frees it, even after a failed call.
ssize_t getline(char** __restrict, size_t* __restrict, FILE* __restrict);
void perror(const char*);
int printf(const char* __restrict, ...) __attribute__((format(printf, 1, 2)));
int putc(int, FILE*);
int putchar(int);
int puts(const char*);
int remove(const char*);
int rename(const char*, const char*);
// renamex_np (macOS 10.12) and its flags.
#define RENAME_SWAP 0x00000002
#define RENAME_EXCL 0x00000004
// Introduced before the macOS 11 target of this pass, so calls need no availability check around
// them.
int renamex_np(const char*, const char*, unsigned int) KOVA_DARWIN_AVAILABLE(10.12);
void rewind(FILE*);
int scanf(const char* __restrict, ...);
void setbuf(FILE* __restrict, char* __restrict);
int setvbuf(FILE* __restrict, char* __restrict, int, size_t);
int snprintf(char* __restrict, size_t, const char* __restrict, ...) __attribute__((format(printf, 3, 4)));
int sprintf(char* __restrict, const char* __restrict, ...) __attribute__((format(printf, 2, 3)));
int sscanf(const char* __restrict, const char* __restrict, ...);
FILE* tmpfile(void);
char* tmpnam(char*);
int ungetc(int, FILE*);
// The final 0 means there are no arguments to check, since they sit in a va_list; only the format
// string itself is examined.
int vfprintf(FILE* __restrict, const char* __restrict, va_list) __attribute__((format(printf, 2, 0)));
int vfscanf(FILE* __restrict, const char* __restrict, va_list);
int vprintf(const char* __restrict, va_list) __attribute__((format(printf, 1, 0)));
int vscanf(const char* __restrict, va_list);
int vsnprintf(char* __restrict, size_t, const char* __restrict, va_list) __attribute__((format(printf, 3, 0)));
int vsprintf(char* __restrict, const char* __restrict, va_list) __attribute__((format(printf, 2, 0)));
int vsscanf(const char* __restrict, const char* __restrict, va_list);
// Stores a newly allocated string through the first argument, which the caller must free.
int asprintf(char** __restrict, const char* __restrict, ...) __attribute__((format(printf, 2, 3)));
int vasprintf(char** __restrict, const char* __restrict, va_list) __attribute__((format(printf, 2, 0)));
__END_DECLS
