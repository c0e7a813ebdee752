# Build for DOS on a 386 or later with the host's own g++ (g++-multilib):
# real-mode code (-m16), freestanding, linked by GNU ld into a small-model
# MZ .EXE (platform/dos.ld):
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake -DMAILWAX_TESTS=OFF
#   cmake --build build-dos
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
# Nothing links before the linker script is given.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(MAILWAX_PLATFORM dos CACHE STRING "platform files")

# No C++ run time: no exceptions, RTTI, thread-safe statics or unwind tables,
# and no calls the compiler makes up for loops (memset and the like). Every
# byte of code is memory PGP does not get while it runs: the stack is kept
# at the 4-byte alignment the 386 needs, not 16, the small functions of the
# texts are called rather than copied into every caller (16 KB less), and
# the first three arguments go in registers (3 KB less).
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-tree-loop-distribute-patterns -fno-builtin-printf \
-mpreferred-stack-boundary=2 -fno-inline-small-functions -mregparm=3")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--no-check-sections \
-Wl,-T,${CMAKE_CURRENT_LIST_DIR}/../platform/dos.ld -Wl,-u,_start -Wl,--gc-sections -Wl,--build-id=none")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT} -ffunction-sections -fdata-sections")
