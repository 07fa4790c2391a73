// Check-only: Darwin's <dirent.h> (see _darwin_base.h). directory(3) with the 64-bit inode layout.
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
// Models directory reading as a pass over an opaque DIR: opendir or fdopendir starts it, readdir
// returns one entry per call and null at the end or on error, and closedir ends it.
struct dirent {
  __uint64_t d_ino;
  __uint64_t d_seekoff;
  __uint16_t d_reclen;
  __uint16_t d_namlen;
  __uint8_t d_type;
  char d_name[1024];
};
#define DT_UNKNOWN 0
#define DT_FIFO 1
#define DT_CHR 2
#define DT_DIR 4
#define DT_BLK 6
#define DT_REG 8
#define DT_LNK 10
#define DT_SOCK 12
typedef struct _kova_darwin_DIR DIR;
__BEGIN_DECLS
int closedir(DIR*);
int dirfd(DIR*);
DIR* fdopendir(int) KOVA_DARWIN_AVAILABLE(10.10);
DIR* opendir(const char*);
struct dirent* readdir(DIR*);
void rewinddir(DIR*);
__END_DECLS
