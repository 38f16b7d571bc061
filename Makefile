# Corvane: `make run` shows the emulated screen in a window; `make test` builds everything and
# runs every test. Both install what is missing with apt-get first.

JOBS  := $(shell nproc)
BUILD := build
# No "Entering directory" lines, from this make's own recursion nor from the makes that
# `cmake --build` runs, which inherit MAKEFLAGS.
MAKEFLAGS += --no-print-directory
# The test scripts import helpers from the source tree: no __pycache__ folders there.
export PYTHONDONTWRITEBYTECODE := 1

# What the desktop program needs to build and run.
RUN_PACKAGES := build-essential cmake pkg-config libsdl2-dev libpng-dev console-setup-linux python3
# What the tests need on top: sanitizers and libFuzzer (clang), GoogleTest, Google Benchmark,
# a display server and screenshot tools, the cross toolchain, QEMU and FAT image tools.
TEST_PACKAGES := $(RUN_PACKAGES) clang libclang-rt-14-dev llvm libgtest-dev \
  libbenchmark-dev xvfb xdotool imagemagick binutils strace \
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib \
  qemu-system-arm dosfstools mtools
# `make qemu` shows the Pi's screen in QEMU's GTK window, which Debian ships apart from QEMU
# (without it QEMU falls back to a VNC server); the tests need no window.
QEMU_PACKAGES := $(TEST_PACKAGES) qemu-system-gui

# $(call configure,FOLDER,OPTIONS): configures the build in $(BUILD)/FOLDER.
configure = cmake -S . -B $(BUILD)/$(1) $(2)
# $(call build,FOLDER,OPTIONS): builds in $(BUILD)/FOLDER.
build = cmake --build $(BUILD)/$(1) -j$(JOBS) $(2)
# $(call check,FOLDER,OPTIONS): runs the folder's tests; a run that finds none fails.
check = ctest --no-tests=error --test-dir $(BUILD)/$(1) --output-on-failure -j$(JOBS) $(2)

CLANG := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# $(call sanitized,FLAGS): a clang Debug build with FLAGS on every compile and link.
sanitized = -DCMAKE_BUILD_TYPE=Debug $(CLANG) "-DCMAKE_CXX_FLAGS=$(1)" "-DCMAKE_C_FLAGS=$(1)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(1)"
SAN_ASAN := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_TSAN := -fsanitize=thread
# CMake reads the toolchain file on a folder's first configure only and warns that a later one
# did not use it: it is given while the folder has no cache yet.
RPI = $(if $(wildcard $(BUILD)/rpi/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake) \
  -DCMAKE_BUILD_TYPE=Release

.PHONY: run test bench deps-run deps-test deps-qemu release asan tsan fuzz rpi sdcard qemu clean

run: deps-run
	$(call configure,run,-DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF)
	$(call build,run,--target corvane demo-sdcard)
	$(BUILD)/run/bin/corvane $(BUILD)/run/demo-sdcard

test: deps-test
	$(MAKE) release asan tsan fuzz rpi
	@echo "All test suites passed."

bench: deps-test
	$(call configure,bench,-DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF)
	$(call build,bench)
	cmake --build $(BUILD)/bench --target run-benchmarks
	cmake --build $(BUILD)/bench --target measure-corvane
	cmake --build $(BUILD)/bench --target measure-long-chain

deps-run:
	@tools/install-deps.sh $(RUN_PACKAGES)

deps-test:
	@tools/install-deps.sh $(TEST_PACKAGES)

deps-qemu:
	@tools/install-deps.sh $(QEMU_PACKAGES)

# Normal build: every test, the end-to-end ones in a real window included.
release:
	$(call configure,release,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=ON)
	$(call build,release)
	$(call check,release)

# AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite.
asan:
	$(call configure,asan,$(call sanitized,$(SAN_ASAN)))
	$(call build,asan)
	$(call check,asan,-LE e2e)

# ThreadSanitizer over the tests that run more than one thread.
tsan:
	$(call configure,tsan,$(call sanitized,$(SAN_TSAN)))
	$(call build,tsan)
	$(call check,tsan,-L threads)

# The bus and the FAT reader under libFuzzer, each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 20
fuzz:
	$(call configure,fuzz,-DCMAKE_BUILD_TYPE=Debug $(CLANG) -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF)
	FUZZ_SECONDS=$(FUZZ_SECONDS) $(call build,fuzz,--target run-fuzz)

# The Raspberry Pi 3 kernel image, booted in QEMU by its tests.
rpi:
	$(call configure,rpi,$(RPI))
	$(call build,rpi)
	$(call check,rpi)

sdcard: deps-test
	$(call configure,rpi,$(RPI))
	$(call build,rpi,--target sdcard)

qemu: deps-qemu sdcard
	cmake --build $(BUILD)/rpi --target qemu

clean:
	rm -rf $(BUILD)
