# A wipe with memset_s (C11 Annex K) without asking for it: Darwin's <string.h> declares it only
# when __STDC_WANT_LIB_EXT1__ is defined to 1 before the header is first included.
set(SOURCE tools/embed/src/icon.cpp)
set(PASS darwin)
set(FROM [=[std::memset(&image, 0, sizeof image);]=])
set(TO [=[memset_s(&image, sizeof image, 0, sizeof image);]=])
set(EXPECT [=[use of undeclared identifier 'memset_s']=])
