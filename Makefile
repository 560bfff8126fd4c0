# Entry points. `make test` is the test command CI runs; each target installs what it needs.
#   make build | test | bench | demo      [SANITIZE=address|undefined|thread] [CXX=clang++]
#                                         [JOBS=N] [TEST_JOBS=N]
SANITIZE ?=
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Tests spend much of their time waiting on sockets, child processes and the clock: twice as
# many at once as there are build jobs keeps the cores busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DGC_SANITIZE=$(SANITIZE)
# Another compiler, named on the command line (CXX=clang++), builds in a folder of its own
# (build-clang++), with the C compiler of the same family.
ifneq ($(filter command line environment,$(origin CXX)),)
COMPILER_TAG := -$(notdir $(CXX))
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX) \
  -DCMAKE_C_COMPILER=$(subst g++,gcc,$(subst clang++,clang,$(CXX)))
endif
BUILD_DIR := build$(if $(SANITIZE),-$(SANITIZE))$(COMPILER_TAG)
# The packages of such a compiler, for the install step.
COMPILER_PKGS := $(if $(findstring clang,$(CXX)),clang)

FUZZ_DIR := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := folder_archive byte_array_file value_pack tab_table update_head trailer_gzip \
                game_frames netlog_frames asset_bundle texture_png skeleton terrain_block \
                ui_package fight_record fight_record_file map_preview

.PHONY: deps configure build test bench demo fuzz clean

deps:
	@scripts/install-deps.sh $(COMPILER_PKGS)

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS) $(CTEST_ARGS)

bench: build
	@scripts/run-bench.sh $(BUILD_DIR)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

# Builds the libFuzzer programs with Clang and runs them side by side for FUZZ_SECONDS each,
# from the seeds in fuzz/seeds; findings land in build-fuzz/findings/NAME.
fuzz:
	@scripts/install-deps.sh --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGC_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all
	@scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-*
