// Check-only: Darwin's <ftw.h> (see _darwin_base.h). ftw(3): file tree walks.
#pragma once
#include <_darwin_base.h>
#include <sys/stat.h>

// Values of the `type` argument of the walk's function.
#define FTW_F 0    // a file
#define FTW_D 1    // a directory
#define FTW_DNR 2  // a directory that cannot be read
#define FTW_DP 3   // a directory, after its entries (FTW_DEPTH)
#define FTW_NS 4   // stat failed
#define FTW_SL 5   // a symbolic link
#define FTW_SLN 6  // a symbolic link whose target does not exist

// Flags of nftw.
#define FTW_PHYS 0x01
#define FTW_MOUNT 0x02
#define FTW_DEPTH 0x04
#define FTW_CHDIR 0x08

__BEGIN_DECLS
struct FTW {
  int base;
  int level;
};
int ftw(const char*, int (*)(const char*, const struct stat*, int), int);
int nftw(const char*, int (*)(const char*, const struct stat*, int, struct FTW*), int, int);
__END_DECLS
