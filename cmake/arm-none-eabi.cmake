# Cross build for the bare-metal Raspberry Pi 3 running 32-bit ARMv7 code (Cortex-A53 in
# AArch32; -mcpu=cortex-a7 is the common subset of the Pi 2 and Pi 3 cores).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "objcopy for the kernel image")

# No host executables can be linked while CMake probes the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CORVANE_ARM_CPU "-mcpu=cortex-a7 -marm -mfpu=neon-vfpv4 -mfloat-abi=hard")
# -mno-unaligned-access: our own code never relies on the MMU being on for unaligned loads.
set(CORVANE_ARM_COMMON "${CORVANE_ARM_CPU} -mno-unaligned-access -ffreestanding \
-ffunction-sections -fdata-sections -fno-unwind-tables -fno-asynchronous-unwind-tables")

set(CMAKE_C_FLAGS_INIT "${CORVANE_ARM_COMMON}")
set(CMAKE_CXX_FLAGS_INIT "${CORVANE_ARM_COMMON} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "${CORVANE_ARM_CPU}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -nostartfiles -Wl,--gc-sections")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
