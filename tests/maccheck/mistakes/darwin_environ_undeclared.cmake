# The child's environment passed as environ without declaring it: Linux's <unistd.h> declares it
# (with _GNU_SOURCE, which C++ compilers there define), Darwin's does not.
set(SOURCE libs/support/src/process.cpp)
set(PASS darwin)
set(FROM [=[
extern char** environ;
]=])
set(TO [=[
]=])
set(EXPECT [=[use of undeclared identifier 'environ']=])
