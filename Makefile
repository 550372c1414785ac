# make run   - installs what is missing, builds, opens quor11 on a shipped example
# make test  - installs what is missing, builds (normal and sanitizer) and runs every test
# make oracle - builds GNU's 68HC11 simulator from Debian's gdb source (a few minutes)
# make differential - the simulated board against that simulator on random programs
JOBS ?= $(shell nproc)
BUILD ?= build
SANBUILD ?= build-san
EXAMPLE ?= blink.asm
PREFIX ?= /usr/local
DEBBUILD ?= build-deb
DEBOUT ?= out

.PHONY: run test configure program labs build build-san install deb setup bench clean

setup:
	@bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# What make run opens: quor11, its help file and the board debugger zeph11,
# none of the tests or benchmarks.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target quor11 zeph11

# The four lab programs, into $(BUILD)/labs/<name>/<name>.
labs: configure
	cmake --build $(BUILD) -j $(JOBS) --target timerlab tablefill callargs wideshift

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-san: setup
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DQUOR11_SANITIZE=ON
	cmake --build $(SANBUILD) -j $(JOBS)

run: program
	cd examples && $(abspath $(BUILD))/ide/quor11 $(EXAMPLE)

test: build build-san
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANBUILD) && ctest --output-on-failure -j $(JOBS)

# Into $(DESTDIR)$(PREFIX): the programs, the help file, the manual page, the
# lab programs and the examples (see cmake/install.cmake).
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target installables
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, into $(DEBOUT)/: a build of its own with Debian's
# hardening flags, packed by scripts/deb.sh and checked by lintian.
deb: setup
	DEB_BUILD_MAINT_OPTIONS=hardening=+all cmake -S . -B $(DEBBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS=$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
	cmake --build $(DEBBUILD) -j $(JOBS) --target installables
	lintian --fail-on error,warning $$(bash scripts/deb.sh $(DEBBUILD) $(DEBOUT))

bench: build
	@bash scripts/setup.sh --bench
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

oracle:
	@JOBS=$(JOBS) bash scripts/oracle.sh build-oracle

differential: build oracle
	python3 scripts/differential.py --build $(BUILD)

clean:
	rm -rf $(BUILD) $(SANBUILD) $(DEBBUILD) $(DEBOUT)
