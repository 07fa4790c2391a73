# Naming a thread with the Linux form of pthread_setname_np (thread, name).
set(SOURCE libs/support/src/thread_name_darwin.cpp)
set(PASS host)
set(FROM [=[pthread_setname_np(name.substr(0, 63).c_str())]=])
set(TO [=[pthread_setname_np(pthread_self(), name.substr(0, 63).c_str())]=])
set(EXPECT [=[too many arguments to function call|no matching function for call to 'pthread_setname_np']=])
