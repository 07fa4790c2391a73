// Check-only: Darwin's <limits.h> (see _darwin_base.h): the compiler's integer limits and the
// system limits of <sys/syslimits.h>.
#pragma once
#include_next <limits.h>
#define ARG_MAX (1024 * 1024)
#define PATH_MAX 1024
#define NAME_MAX 255
#define PIPE_BUF 512
#define IOV_MAX 1024
#define OPEN_MAX 10240
#define SSIZE_MAX __LONG_MAX__
