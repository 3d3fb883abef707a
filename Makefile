# Thin wrapper over CMake. Every target first makes sure the Debian packages
# the project builds with are installed (tools/deps.sh).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan
BENCH := build/bench
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_signal_file fuzz_transforms_1d fuzz_denoise fuzz_csv_reader fuzz_wav_reader fuzz_stream_reader fuzz_image_reader

.PHONY: deps deps-fuzz demo test test-release test-sanitize bench bench-build fuzz memcheck clean

deps:
	@bash tools/deps.sh

deps-fuzz:
	@bash tools/deps_fuzz.sh

$(RELEASE)/CMakeCache.txt: | deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release

demo: deps $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)
	@echo '== shrink_demo (visushrink over dwt)'
	@cd data && ../$(RELEASE)/bin/shrink_demo
	@echo '== overlap_shrink_demo (modwtshrink)'
	@cd data && ../$(RELEASE)/bin/overlap_shrink_demo

test: test-release test-sanitize

test-release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

# Debug build with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer build; runs the test of parallel calls on different data.
.PHONY: test-tsan
test-tsan: deps
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS) --target test_concurrency
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN)/bin/test_concurrency

# The benchmarks built, not run (CI keeps them compiling).
bench-build: deps
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF
	cmake --build $(BENCH) -j $(JOBS)

bench: bench-build
	@for b in $(BENCH)/bin/bench_*; do echo "== $$b"; $$b; done

# libFuzzer targets (clang, ASan + UBSan), each run for FUZZ_SECONDS on a
# working copy of its checked-in corpus; findings go to $(FUZZ)/artifacts.
fuzz: deps-fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORVANE_FUZZ=ON -DKORVANE_BUILD_TESTS=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ)/corpus/$$t; mkdir -p $(FUZZ)/corpus/$$t $(FUZZ)/artifacts; \
	  cp tests/fuzz/corpus/$$t/* $(FUZZ)/corpus/$$t/; \
	  dict=""; if [ -f tests/fuzz/$${t#fuzz_}.dict ]; then dict="-dict=tests/fuzz/$${t#fuzz_}.dict"; fi; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(FUZZ)/bin/$$t $$dict -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ)/artifacts/$$t- $(FUZZ)/corpus/$$t; \
	done

# valgrind memcheck over the eleven programs of the Release build.
memcheck: deps-fuzz
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)
	bash tools/memcheck.sh $(RELEASE)/bin

clean:
	rm -rf build

# The API reference: Doxygen from the public headers (C and C++), Sphinx with
# autodoc from the Python package's docstrings; any warning fails the target,
# and so does an empty output.
DOCS := build/docs
.PHONY: docs
docs:
	@bash tools/deps.sh docs
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS) --target korvane_python korvane_cli_docs
	rm -rf $(DOCS)/api $(DOCS)/python && mkdir -p $(DOCS)
	doxygen docs/api/Doxyfile
	PYTHONPATH=$(RELEASE)/python /usr/bin/python3 -m sphinx -W --keep-going -q -b html docs/python $(DOCS)/python
	@test -s $(DOCS)/api/html/index.html && test -s $(DOCS)/api/html/korvane_8h.html \
	  && test -s $(DOCS)/python/index.html && grep -q korvane.denoise $(DOCS)/python/denoise.html \
	  || { echo "make docs: the reference is empty or partial"; exit 1; }
	@echo "API reference: $(DOCS)/api/html/index.html, $(DOCS)/python/index.html"

# Debian packages (libkorvane1, libkorvane-dev, korvane, python3-korvane) in
# build/package/, and the Python wheel in build/wheel/.
PACKAGE := build/package
.PHONY: package package-test wheel
package:
	@bash tools/deps.sh package
	cmake -S . -B $(PACKAGE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKORVANE_BUILD_TESTS=OFF
	cmake --build $(PACKAGE) -j $(JOBS)
	rm -f $(PACKAGE)/*.deb
	cd $(PACKAGE) && LD_LIBRARY_PATH=$$(dirname $$(find $$PWD/lib -name libkorvane.so.1 | head -1)) cpack -G DEB
	@n=$$(ls $(PACKAGE)/*.deb 2>/dev/null | wc -l); [ "$$n" -ge 3 ] \
	  || { echo "make package: expected the Debian packages in $(PACKAGE), found $$n"; exit 1; }
	@ls -l $(PACKAGE)/*.deb

wheel:
	@bash tools/deps.sh
	rm -rf build/wheel && mkdir -p build/wheel
	/usr/bin/python3 -m pip wheel --no-build-isolation --no-index --no-deps -w build/wheel .
	@ls build/wheel/korvane-*.whl >/dev/null 2>&1 || { echo "make wheel: no wheel was made"; exit 1; }

# Installs the packages and the wheel in a fresh Debian root (debootstrap,
# no container) and runs a C program, the tool and the Python module there.
package-test: package wheel
	bash tests/install/check_packages.sh $(PACKAGE) build/wheel

# The shared library's ABI against the last release's recorded one
# (abi/libkorvane-<version>.abi; `make abi-record` records this release's).
.PHONY: abi-check abi-record
abi-check:
	@bash tools/deps.sh abi
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS) --target korvane
	bash tools/abi_check.sh $$(find $(RELEASE)/lib -name 'libkorvane.so.*.*' | head -1)

abi-record: abi-check
	bash tools/abi_check.sh $$(find $(RELEASE)/lib -name 'libkorvane.so.*.*' | head -1) --record
