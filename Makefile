# Thin wrapper over CMake. Every target first makes sure the Debian packages
# the project builds with are installed (tools/deps.sh).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan
BENCH := build/bench

.PHONY: deps demo test test-release test-sanitize bench clean

deps:
	@bash tools/deps.sh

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

bench: deps
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF
	cmake --build $(BENCH) -j $(JOBS)
	@for b in $(BENCH)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
