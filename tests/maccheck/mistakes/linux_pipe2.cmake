# A pipe opened with pipe2 (flags and descriptors in one call), which Linux has and Darwin does not.
set(SOURCE libs/support/src/process.cpp)
set(PASS darwin)
set(FROM [=[  posix_spawnattr_t attrs;]=])
set(TO [=[  int fds[2];
  if (::pipe2(fds, 0) != 0) return fail(os_error_text(errno));
  posix_spawnattr_t attrs;]=])
set(EXPECT [=[no member named 'pipe2' in the global namespace|use of undeclared identifier 'pipe2']=])
