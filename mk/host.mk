# Host (Linux) builds of the shared sources: the native unit tests, the
# fuzzers, and a native hop for the benchmarks.

UNIT_BUILD := $(BUILD)/unit
HOST_BUILD := $(BUILD)/host
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: test-unit fuzz test-fuzz host

# GoogleTest programs under CTest, built with the address and undefined
# behaviour sanitizers.
test-unit:
	scripts/ensure-deps.sh host
	cmake -S tests/unit -B $(UNIT_BUILD) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(UNIT_BUILD) -j $(JOBS)
	cd $(UNIT_BUILD) && ctest --output-on-failure -j $(JOBS)

# The native hop (platform/main_host.cpp): drive C is $$HOP_HOST_ROOT.
host: $(HOST_BUILD)/hop

HOST_SRCS := $(SHARED_SRCS) platform/unix.cpp platform/tree_files_unix.cpp platform/platform_host.cpp platform/console_host.cpp \
             platform/main_host.cpp
HOST_OBJS := $(patsubst %.cpp,$(HOST_BUILD)/obj/%.o,$(HOST_SRCS))

$(HOST_BUILD)/obj/%.o: %.cpp $(SHARED_HDRS)
	@mkdir -p $(dir $@)
	g++ $(CXXSTD) -O2 -DHOP_PLATFORM_HOST -c $< -o $@

$(HOST_BUILD)/hop: $(HOST_OBJS)
	scripts/ensure-deps.sh host
	g++ -O2 $^ -o $@

# libFuzzer targets (tests/fuzz/fuzz_*.cpp) over the same sources, with the
# address and undefined behaviour sanitizers. Each run starts from the seeds
# and regression inputs in tests/fuzz/corpus/<target>/ and keeps what it
# learns in build/fuzz/work/<target>/; a crash is saved under
# build/fuzz/artifacts/ and fails the target.
FUZZ_BUILD := $(BUILD)/fuzz
FUZZ_TARGETS := options search fastpass pathops format utf8 words usefile picklist import
FUZZ_SECONDS ?= 60
FUZZ_SHORT_SECONDS ?= 15
FUZZ_CXXFLAGS := $(CXXSTD) -g -O1 -DHOP_PLATFORM_HOST -fsanitize=fuzzer-no-link,address,undefined \
                 -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_LDFLAGS := -fsanitize=fuzzer,address,undefined
FUZZ_CORE_OBJS := $(patsubst %.cpp,$(FUZZ_BUILD)/obj/%.o,\
                    $(SHARED_SRCS) platform/unix.cpp platform/tree_files_unix.cpp platform/platform_host.cpp platform/console_host.cpp \
                    tests/common/host_fixture.cpp tests/fuzz/fuzz_common.cpp)
FUZZ_BINS := $(addprefix $(FUZZ_BUILD)/fuzz_,$(FUZZ_TARGETS))

.PHONY: fuzz-deps fuzz-build
fuzz-deps:
	@scripts/ensure-deps.sh fuzz

$(FUZZ_BUILD)/obj/%.o: %.cpp $(SHARED_HDRS) tests/common/host_fixture.h tests/fuzz/fuzz_common.h | fuzz-deps
	@mkdir -p $(dir $@)
	clang++ $(FUZZ_CXXFLAGS) -c $< -o $@

$(FUZZ_BUILD)/fuzz_%: $(FUZZ_BUILD)/obj/tests/fuzz/fuzz_%.o $(FUZZ_CORE_OBJS)
	clang++ $(FUZZ_LDFLAGS) $^ -o $@

fuzz-build: $(FUZZ_BINS)

# $(1): target, $(2): seconds.
define run-fuzzer
	@mkdir -p $(FUZZ_BUILD)/work/$(1) $(FUZZ_BUILD)/artifacts
	@echo "fuzz_$(1): $(2) s (log: $(FUZZ_BUILD)/$(1).log)"
	@$(FUZZ_BUILD)/fuzz_$(1) -max_total_time=$(2) -timeout=10 -rss_limit_mb=2048 \
	    $(if $(wildcard tests/fuzz/$(1).dict),-dict=tests/fuzz/$(1).dict) \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$(1)- \
	    $(FUZZ_BUILD)/work/$(1) tests/fuzz/corpus/$(1) >$(FUZZ_BUILD)/$(1).log 2>&1 || \
	    { tail -n 60 $(FUZZ_BUILD)/$(1).log; exit 1; }
	@grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' $(FUZZ_BUILD)/$(1).log | tail -n 1
endef

# Every target for FUZZ_SECONDS each.
fuzz: $(addprefix fuzz-run-,$(FUZZ_TARGETS))

# A short run of every target (the corpus first, then new inputs), for make test.
test-fuzz: $(addprefix test-fuzz-run-,$(FUZZ_TARGETS))

fuzz-run-%: $(FUZZ_BUILD)/fuzz_%
	$(call run-fuzzer,$*,$(FUZZ_SECONDS))

test-fuzz-run-%: $(FUZZ_BUILD)/fuzz_%
	$(call run-fuzzer,$*,$(FUZZ_SHORT_SECONDS))
