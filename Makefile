# The two set-up commands of the README: `make run` and `make test`.
BUILD_DIR    ?= build
FUZZ_DIR     ?= build-fuzz
ASAN_DIR     ?= build-asan
BUILD_TYPE   ?= Release
JOBS         ?= $(shell nproc)
CCACHE       := $(shell command -v ccache 2>/dev/null)
CMAKE_EXTRA  ?=
CMAKE_FLAGS  := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache) $(CMAKE_EXTRA)

.PHONY: all deps build run test test-crowded asan-test package fuzz screenshots bench clean

all: build

deps:
	@tools/install-packages.sh build

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

# Twice: a changed .ui file regenerates its header during the first pass, too late for the objects that
# include it to be seen as out of date.
build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@tools/install-packages.sh run
	tools/run-on-display.sh $(BUILD_DIR)/bin/Sorvane

# The end-to-end scenarios run after the others, on a quieter machine. They drive a real program
# through timed X input, so one that fails is run once more; its first failure stays in the output.
test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen dbus-run-session -- ctest --output-on-failure -j $(JOBS) -LE e2e
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen dbus-run-session -- ctest --output-on-failure -j $(JOBS) -L e2e --repeat until-pass:2

# The end-to-end scenarios once more on a crowded machine, as a person's often is: six extra block volumes
# in every location list and a CPU load above the core count (tools/crowded.sh; root or sudo, and loop
# devices). The volumes are unmounted and the load stopped however the run ends.
test-crowded: build
	@tools/install-packages.sh crowded
	cd $(BUILD_DIR) && $(CURDIR)/tools/crowded.sh env QT_QPA_PLATFORM=offscreen dbus-run-session -- ctest --output-on-failure -L e2e --repeat until-pass:2

# The same tests on a build with AddressSanitizer, in build-asan/. Leaks are not reported: the toolkit
# keeps much of what it allocates until the process ends.
asan-test: export ASAN_OPTIONS ?= detect_leaks=0
asan-test:
	$(MAKE) test BUILD_DIR=$(ASAN_DIR) BUILD_TYPE=RelWithDebInfo CMAKE_EXTRA=-DSORVANE_ASAN=ON

# The Debian package and the release archive QVUpdate installs, in build/packages/; the archive is signed
# when SORVANE_SIGNING_KEY names an Ed25519 private key (PEM).
package: build
	cd $(BUILD_DIR) && cpack

screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tests/screenshots/sorvane_screenshots $(BUILD_DIR)/screenshots

fuzz:
	@tools/install-packages.sh build fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	@echo "Fuzzers are in $(FUZZ_DIR)/fuzz; see fuzz/README.md."

bench: build
	@tools/install-packages.sh bench
	@echo "See bench/README.md for the benchmark runs."

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(ASAN_DIR)
