# The two commands of the README, and the few others around them.
#   make run    install what building and running need, build the program and
#               the tools it starts, start ddsdial (the simulator when no USB
#               serial port has a device)
#   make demo   the same, always with the simulator
#   make test   install what is missing, build, check the code (make lint),
#               run every test
SHELL := /bin/bash
.DEFAULT_GOAL := run

.PHONY: run demo test test-windows windows deps deps-run deps-all build build-run build-ci bench bench-windows fuzz sanitizers screenshot pictures package format lint

deps-run:
	@scripts/install-deps.sh run

deps:
	@scripts/install-deps.sh

deps-all:
	@scripts/install-deps.sh windows

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

build-ci: deps-all
	@cmake --preset ci >/dev/null
	@cmake --build --preset ci

# Only what make run starts: no tests, no benchmarks.
build-run: deps-run
	@cmake --preset run >/dev/null
	@cmake --build --preset run --target ddsdial ddssim grab_window port_survey

run: build-run
	@scripts/run.sh build/run

demo: build-run
	@scripts/run.sh --demo build/run

test: build-ci
	@scripts/lint.sh build/ci
	@ctest --preset ci
	@$(MAKE) --no-print-directory test-windows

# The portable libraries and their tests built for 32- and 64-bit Windows and
# run under Wine.
test-windows: deps-all
	@scripts/wine-test.sh

# ddsdial.exe for 32- and 64-bit Windows, each as a zip (one folder with
# the program, README.txt, LICENSE.txt, NOTICES.txt) and as a per-user MSI:
# build/dist/ddsdial-VERSION-{win32,win64}.zip, ddsdial-VERSION-{x86,x64}.msi.
windows: deps-all
	@scripts/windows-dist.sh

# With Windows builds there (make test makes them), also their start-up under Wine.
bench: build
	@scripts/bench.sh build/default
	@if [ -f build/win32/CMakeCache.txt ] || [ -f build/win64/CMakeCache.txt ]; then $(MAKE) --no-print-directory bench-windows; fi

# ddsdial.exe against a minimal Win32 window under Wine: start-up to the first
# painted frame, peak memory, size (bench/wine_startup.sh).
bench-windows: deps-all
	@for p in win32 win64; do cmake --preset $$p >/dev/null && cmake --build --preset $$p || exit 1; done
	@bench/wine_startup.sh

# Each libFuzzer target in turn, FUZZ_SECONDS long on FUZZ_JOBS processes
# (clang): from its seeds in fuzz/corpus/<target>, learning into
# build/fuzz/corpus/<target>; a failing input lands in build/fuzz/artifacts.
#   make fuzz FUZZ_SECONDS=600      ten minutes each on all cores
FUZZ_SECONDS ?= 30
FUZZ_JOBS ?= $(shell nproc)
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@mkdir -p build/fuzz/artifacts
	@for f in build/fuzz/fuzz/fuzz_*; do \
	  [ -f $$f ] && [ -x $$f ] || continue; \
	  t=$$(basename $$f); \
	  mkdir -p build/fuzz/corpus/$$t; \
	  echo "== $$t: $(FUZZ_SECONDS) s on $(FUZZ_JOBS) processes"; \
	  $$f -fork=$(FUZZ_JOBS) -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/artifacts/$$t- \
	    build/fuzz/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

# ThreadSanitizer and AddressSanitizer+UBSan over the portable libraries' tests
# (the presets leave Qt out: its own threads are not ours to vet).
sanitizers: deps
	@for p in asan tsan; do \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p && ctest --preset $$p || exit 1; \
	done

# The picture of the window at the top of the README.
screenshot: build
	@QT_QPA_PLATFORM=offscreen build/default/tools/render_window docs/window.png
	@echo "docs/window.png"

# Redraws the pictures and the icon under resources/ with our own drawing tool.
pictures: build
	@build/default/tools/draw_pictures resources
	@cmake --build --preset default
	@echo "resources/pictures resources/rcdata resources/icons"

# The Debian package: a release build with Debian's hardening flags, CPack,
# then lintian's verdict.
package: deps
	@cmake --preset package \
	  -DCMAKE_CXX_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build --preset package
	@cd build/package && cpack -G DEB >/dev/null
	@lintian --fail-on error build/package/ddsdial_*.deb
	@ls build/package/ddsdial_*.deb

format:
	@git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format -i

# Fails on a file make format would change, or on a finding of clang-tidy
# (.clang-tidy) in the project's own translation units of the ci build.
lint: deps
	@cmake --preset ci >/dev/null
	@scripts/lint.sh build/ci
