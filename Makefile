SHELL := /bin/bash
# Two entry points: `make demo` and `make check`. Each installs what it needs.
BUILD_DIR   ?= build
RELEASE_DIR := $(BUILD_DIR)/release
ASAN_DIR    := $(BUILD_DIR)/asan
TSAN_DIR    := $(BUILD_DIR)/tsan
FUZZ_DIR    := $(BUILD_DIR)/fuzz
DEMO_DIR    := $(BUILD_DIR)/demo
WIN_X64_DIR := $(BUILD_DIR)/win-x64
WIN_X86_DIR := $(BUILD_DIR)/win-x86
DIST_DIR    := dist/windows
VERSION     := $(shell sed -n 's/^project.PDFTessaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WIN_INSTALLER := $(DIST_DIR)/PDFTessaro-$(VERSION)-setup.exe
WIN_BINARIES := $(foreach arch,x64 x86,$(addprefix $(DIST_DIR)/$(arch)/,PDFTessaro.dll pdftessaro.exe TestPDFTessaroCom.exe))
WIN_SHIPPED := $(WIN_BINARIES) $(foreach arch,x64 x86,$(DIST_DIR)/$(arch)/PDFTessaro.tlb)
# Authenticode: with SIGN_CERT and SIGN_KEY (PEM files) `make windows` signs
# every binary it ships, and the installer and uninstaller; without them it
# signs nothing. SIGN_PASS is the key's password, SIGN_FLAGS more
# osslsigncode options (a timestamp server: SIGN_FLAGS="-ts URL").
SIGN_CERT   ?=
SIGN_KEY    ?=
export SIGN_PASS SIGN_FLAGS
# Says whether, and with which certificate, the shipped files were signed:
# the installer is made again when that changes.
WIN_SIGNING := $(DIST_DIR)/signing
PREFIX      ?= /usr/local
# Looked up when used, so that ninja installed by deps is taken at once.
GENERATOR    = $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# Longest input a fuzz run makes: the faults sit in structure a few kilobytes
# show, while every further kilobyte slows each input down.
FUZZ_MAX_LEN ?= 16384

FUZZ_TARGETS := parser document job jpeg flate content png font security rebuild append

.PHONY: demo demo-build install deb deps-demo check deps release asan tsan test test-release test-asan test-tsan fuzz fuzz-build fuzz-seeds fuzz-smoke clean \
        windows windows-x64 windows-x86 windows-installer test-windows windows-screenshots

deps:
	@scripts/install-deps

$(RELEASE_DIR)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPDFTESSARO_WERROR=ON

$(ASAN_DIR)/CMakeCache.txt:
	cmake -S . -B $(ASAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DPDFTESSARO_SANITIZE=ON -DPDFTESSARO_WERROR=ON

release: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)

asan: deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The demo builds the library and the command only: no tests, no fuzzing
# toolchain, and only the packages those two need.
deps-demo:
	@scripts/install-deps demo

$(DEMO_DIR)/CMakeCache.txt: | deps-demo
	cmake -S . -B $(DEMO_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DPDFTESSARO_TESTS=OFF -DPDFTESSARO_WERROR=ON

demo-build: deps-demo $(DEMO_DIR)/CMakeCache.txt
	cmake --build $(DEMO_DIR) -j $(JOBS) --target pdftessaro PDFTessaro

demo: demo-build
	@mkdir -p out
	@$(DEMO_DIR)/cli/pdftessaro examples/data/sample.pdf out/sample-stamped.pdf -j examples/data/logo.jpg
	@echo "out/sample-stamped.pdf"

# The command, its manual page, the library, its header, the CMake package and
# the pkg-config file, from the demo build (make install PREFIX=~/.local;
# DESTDIR=... stages them elsewhere).
install: demo-build
	cmake --install $(DEMO_DIR) --prefix $(PREFIX)

# The same as a Debian package: $(DEMO_DIR)/pdftessaro_<version>_<arch>.deb.
deb: demo-build
	cd $(DEMO_DIR) && cpack -G DEB
	@ls $(DEMO_DIR)/pdftessaro_*.deb

test-release: release
	cd $(RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over what runs on several threads: the worker pool and
# the content scan, the list runner, the platform's threads, the component's
# objects on threads of their own and the command's parallel lists. The tests
# that cap memory with rlimits, or that send signals, cannot run under it.
TSAN_TESTS := WorkerPool|Picture\.ListJobsShare|ContentState|HostileFile|EndToEnd|CopyLoop|ListRunner|PlatformThread|ParallelList|PDFTessaroComThreads|PDFTessaroComFiles|PDFTessaroCom\.List|CommandLine\.ListRuns

$(TSAN_DIR)/CMakeCache.txt:
	cmake -S . -B $(TSAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPDFTESSARO_WERROR=ON \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread

tsan: deps $(TSAN_DIR)/CMakeCache.txt
	cmake --build $(TSAN_DIR) -j $(JOBS) --target platform_tests stamp_tests component_tests pdftessaro

test-tsan: tsan
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

$(FUZZ_DIR)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPDFTESSARO_FUZZ=ON -DPDFTESSARO_TESTS=OFF -DPDFTESSARO_WERROR=ON

fuzz-build: deps $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz-seeds: release
	fuzz/make-seeds $(RELEASE_DIR) $(FUZZ_DIR)/seeds $(FUZZ_MAX_LEN)

# Each target runs FUZZ_SECONDS (make fuzz FUZZ_SECONDS=600), FUZZ_PARALLEL
# of them at once (the machine is shared); what a target learns stays in
# $(FUZZ_DIR)/corpus, what it finds in $(FUZZ_DIR)/artifacts. The kept
# findings (fuzz/regressions/<target>) seed every run beside the tests'
# files; a new finding is added there, where the tests replay it.
FUZZ_PARALLEL ?= 5

fuzz: fuzz-build fuzz-seeds
	@fuzz/run-targets $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_MAX_LEN) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

fuzz-smoke:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=15

# Windows: PDFTessaro.dll (the in-process automation server),
# pdftessaro.exe and TestPDFTessaroCom.exe (the dialog test client),
# cross-built for x64 and x86 into $(DIST_DIR)/{x64,x86}/, and the installer
# of both ($(WIN_INSTALLER)). Only the x64 build runs here (under Wine); it
# also builds the Windows tests. Each build folder cross-builds libpng,
# libdeflate and HarfBuzz from Debian's sources once, under deps/
# (cmake/WindowsDependencies.cmake).
WIN_CMAKE := -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DPDFTESSARO_WERROR=ON

$(WIN_X64_DIR)/CMakeCache.txt:
	cmake -S . -B $(WIN_X64_DIR) $(GENERATOR) $(WIN_CMAKE) -DTESSARO_WINDOWS_ARCH=x86_64

$(WIN_X86_DIR)/CMakeCache.txt:
	cmake -S . -B $(WIN_X86_DIR) $(GENERATOR) $(WIN_CMAKE) -DTESSARO_WINDOWS_ARCH=i686 -DPDFTESSARO_TESTS=OFF

windows-x64: deps $(WIN_X64_DIR)/CMakeCache.txt
	cmake --build $(WIN_X64_DIR) -j $(JOBS)

windows-x86: deps $(WIN_X86_DIR)/CMakeCache.txt
	cmake --build $(WIN_X86_DIR) -j $(JOBS)

windows: windows-x64 windows-x86
	@if [ -n "$(SIGN_CERT)" ] && [ -z "$(SIGN_KEY)" ]; then echo "make windows: SIGN_CERT needs SIGN_KEY" >&2; exit 2; fi
	@for arch in x64 x86; do \
	  mkdir -p $(DIST_DIR)/$$arch && \
	  cp -p $(BUILD_DIR)/win-$$arch/PDFTessaro.dll $(BUILD_DIR)/win-$$arch/generated/PDFTessaro.tlb \
	     $(BUILD_DIR)/win-$$arch/cli/pdftessaro.exe $(BUILD_DIR)/win-$$arch/TestPDFTessaroCom.exe $(DIST_DIR)/$$arch/ \
	     || exit 1; \
	done
	@$(if $(SIGN_CERT),cmake/authenticode-sign "$(SIGN_CERT)" "$(SIGN_KEY)" $(WIN_BINARIES) || exit 1;) \
	state="$(if $(SIGN_CERT),signed with $(abspath $(SIGN_CERT)),unsigned)"; \
	[ "$$(cat $(WIN_SIGNING) 2>/dev/null)" = "$$state" ] || echo "$$state" >$(WIN_SIGNING)
	@echo "$(DIST_DIR)/x64 $(DIST_DIR)/x86"

# Made again only when the script, a shipped file or the signing changed
# (the copies keep the build's times, signed or not).
windows-installer: windows
	@$(MAKE) --no-print-directory $(WIN_INSTALLER)

$(WIN_INSTALLER): cmake/PDFTessaro.nsi $(WIN_SHIPPED) $(WIN_SIGNING) LICENSE THIRD-PARTY-NOTICES examples/data/logo.jpg
	makensis -V2 -WX -DVERSION=$(VERSION) -DDIST=$(abspath $(DIST_DIR)) -DSOURCE=$(abspath .) -DOUTFILE=$(abspath $@) \
	  $(if $(SIGN_CERT),-DSIGN_CERT=$(abspath $(SIGN_CERT)) -DSIGN_KEY=$(abspath $(SIGN_KEY))) cmake/PDFTessaro.nsi

# The component's tests, the test client's on a virtual display, the
# installer's, then signing with a throwaway certificate; each runs even
# when one before it fails, so one run reports all.
test-windows: windows-installer
	@status=0; \
	tests/windows/run $(WIN_X64_DIR) $(WIN_X86_DIR) || status=1; \
	tests/windows/run-client $(WIN_X64_DIR) $(WIN_X86_DIR) || status=1; \
	tests/windows/run-installer $(WIN_INSTALLER) $(WIN_X64_DIR) || status=1; \
	tests/windows/run-signing $(WIN_X64_DIR) || status=1; \
	exit $$status

# The README's pictures of the test client, taken while its tests run.
windows-screenshots: windows
	tests/windows/run-client $(WIN_X64_DIR) $(WIN_X86_DIR) --screenshots docs

# Every stage runs, even after one fails, and each ends with a line of its
# own counts; the last line adds them up in the form CI reads ("check: N
# passed, N failed, N skipped"). A skipped test (the corpus tests without
# ../shared/corpus, say) is neither passed nor failed: ctest lists it under
# "did not run", the Windows stage prints it as "skip". A stage that fails
# without a failed test (a build error, a fuzz finding) counts as one
# failure, so the sum never hides it.
CHECK_STAGES := test-release test-asan test-tsan fuzz-smoke test-windows

check:
	@mkdir -p $(BUILD_DIR); passed=0; failed=0; skipped=0; \
	for stage in $(CHECK_STAGES); do \
	  log=$(BUILD_DIR)/check-$$stage.log; \
	  $(MAKE) --no-print-directory $$stage 2>&1 | tee $$log; status=$${PIPESTATUS[0]}; \
	  read -r p f s < <(awk '/tests passed, [0-9]+ tests? failed out of/ {p += $$NF - $$4; f += $$4} \
	                         /^\t *[0-9]+ - .* \((Skipped|Disabled)\)$$/ {s++; c++} \
	                         /^ok   / {p++} /^FAIL / {f++} /^skip / {s++} END {print p - c, f + 0, s + 0}' $$log); \
	  if [ $$status -ne 0 ] && [ $$f -eq 0 ]; then f=1; fi; \
	  if [ $$status -eq 0 ] && [ $$p -eq 0 ]; then p=1; fi; \
	  echo "check stage $$stage: $$p passed, $$f failed, $$s skipped (log: $$log)"; \
	  passed=$$((passed + p)); failed=$$((failed + f)); skipped=$$((skipped + s)); \
	done; \
	echo "check: $$passed passed, $$failed failed, $$skipped skipped"; \
	[ $$failed -eq 0 ]

clean:
	rm -rf $(BUILD_DIR) out dist
