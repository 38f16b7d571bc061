# Corvane: `make run` shows the emulated screen in a window; `make test` builds everything and
# runs every test. Both install what is missing with apt-get first.

JOBS  := $(shell nproc)
BUILD := build
# The test scripts import helpers from the source tree: no __pycache__ folders there.
export PYTHONDONTWRITEBYTECODE := 1

# What the desktop program needs to build and run.
RUN_PACKAGES := build-essential cmake pkg-config libsdl2-dev libpng-dev console-setup-linux python3
# What the tests need on top: sanitizers and libFuzzer (clang), GoogleTest, Google Benchmark,
# a display server and screenshot tools, the cross toolchain, QEMU and FAT image tools.
TEST_PACKAGES := $(RUN_PACKAGES) clang libclang-rt-14-dev llvm libgtest-dev libgmock-dev \
  libbenchmark-dev xvfb xauth xdotool imagemagick binutils strace \
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib \
  qemu-system-arm dosfstools mtools
# `make qemu` shows the Pi's screen in QEMU's GTK window, which Debian ships apart from QEMU
# (without it QEMU falls back to a VNC server); the tests need no window.
QEMU_PACKAGES := $(TEST_PACKAGES) qemu-system-gui

CLANG := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
SAN_ASAN := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_TSAN := -fsanitize=thread

.PHONY: run test bench deps-run deps-test deps-qemu release asan tsan fuzz rpi sdcard qemu clean

run: deps-run
	cmake -S . -B $(BUILD)/run -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF
	cmake --build $(BUILD)/run -j$(JOBS) --target corvane demo-sdcard
	$(BUILD)/run/bin/corvane $(BUILD)/run/demo-sdcard

test: deps-test
	$(MAKE) release asan tsan fuzz rpi
	@echo "All test suites passed."

bench: deps-test
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF
	cmake --build $(BUILD)/bench -j$(JOBS)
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
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=ON
	cmake --build $(BUILD)/release -j$(JOBS)
	ctest --no-tests=error --test-dir $(BUILD)/release --output-on-failure -j$(JOBS)

# AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite.
asan:
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug $(CLANG) "-DCMAKE_CXX_FLAGS=$(SAN_ASAN)" \
	  "-DCMAKE_C_FLAGS=$(SAN_ASAN)" "-DCMAKE_EXE_LINKER_FLAGS=$(SAN_ASAN)"
	cmake --build $(BUILD)/asan -j$(JOBS)
	ctest --no-tests=error --test-dir $(BUILD)/asan --output-on-failure -j$(JOBS) -LE e2e

# ThreadSanitizer over the tests that run more than one thread.
tsan:
	cmake -S . -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=Debug $(CLANG) "-DCMAKE_CXX_FLAGS=$(SAN_TSAN)" \
	  "-DCMAKE_C_FLAGS=$(SAN_TSAN)" "-DCMAKE_EXE_LINKER_FLAGS=$(SAN_TSAN)"
	cmake --build $(BUILD)/tsan -j$(JOBS)
	ctest --no-tests=error --test-dir $(BUILD)/tsan --output-on-failure -j$(JOBS) -L threads

# The bus and the FAT reader under libFuzzer, each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 20
fuzz:
	cmake -S . -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=Debug $(CLANG) -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF
	FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build $(BUILD)/fuzz -j$(JOBS) --target run-fuzz

# The Raspberry Pi 3 kernel image, booted in QEMU by its tests.
rpi:
	cmake -S . -B $(BUILD)/rpi -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/rpi -j$(JOBS)
	ctest --no-tests=error --test-dir $(BUILD)/rpi --output-on-failure -j$(JOBS)

sdcard: deps-test
	cmake -S . -B $(BUILD)/rpi -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/rpi -j$(JOBS) --target sdcard

qemu: deps-qemu sdcard
	cmake --build $(BUILD)/rpi --target qemu

clean:
	rm -rf $(BUILD)
