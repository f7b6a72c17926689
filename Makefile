# Vorlek: `make run` starts the workbench, `make test` runs every test.
JOBS      ?= $(shell nproc)
BUILD     ?= build
FUZZ_TIME ?= 60
FUZZ_LONG_TIME ?= 3600
# cmake --build runs make again; without this every line of it says which directory it is in.
MAKEFLAGS += --no-print-directory
PREFIX    ?= /usr/local
DEB_BUILD ?= build-deb
VERSION   := $(shell sed -n 's/^project(Vorlek VERSION \([0-9.]*\).*)$$/\1/p' CMakeLists.txt)
DEB       := dist/vorlek_$(VERSION)_$(shell dpkg --print-architecture 2>/dev/null || echo amd64).deb

.PHONY: all setup configure build run test bench fuzz-build fuzz fuzz-long test-asan test-tsan \
        format clean install uninstall deb check-package

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the workbench and the kvelta tool beside it, not the tests.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vorlek kvelta
	./$(BUILD)/window/vorlek

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: setup
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORLEK_BENCH=ON -DVORLEK_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	scripts/run-bench build-bench

fuzz-build: setup
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEK_FUZZ=ON \
	  -DVORLEK_TESTS=OFF -DVORLEK_WINDOW=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

# FUZZ_TIME seconds per target.
fuzz: fuzz-build
	scripts/run-fuzz build-fuzz $(FUZZ_TIME)

# FUZZ_LONG_TIME seconds in all (an hour unless set), shared evenly among the targets.
fuzz-long: fuzz-build
	scripts/run-fuzz --total build-fuzz $(FUZZ_LONG_TIME)

test-asan: setup
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEK_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

test-tsan: setup
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEK_SANITIZE=thread -DVORLEK_WINDOW=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Installs under PREFIX (and DESTDIR, for a staged install); uninstall removes what it installed.
install: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)
	@printf '%s\n' "$(DESTDIR)" >$(BUILD)/install_destdir.txt
	@DESTDIR="$(DESTDIR)" packaging/refresh-caches $(BUILD)/install_manifest.txt

uninstall:
	@DESTDIR="$(DESTDIR)" packaging/uninstall $(BUILD)/install_manifest.txt

# The Debian package, built with Debian's hardening flags in a build folder of its own.
deb: setup
	@eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)" && \
	  CXXFLAGS="$$CPPFLAGS $$CXXFLAGS" cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr -DVORLEK_TESTS=OFF >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	@cd $(DEB_BUILD) && cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX=$(CURDIR)/dist >/dev/null
	@echo "Wrote $(DEB)"

check-package: deb
	packaging/check-package $(DEB_BUILD) $(DEB)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-bench build-fuzz build-asan build-tsan $(DEB_BUILD) dist
