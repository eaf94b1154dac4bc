# make bench: the programs, the native hop and the native pass driver, then
# bench/bench.py, which measures and writes build/bench/report.md and the
# picture build/bench/report.png, and
# bench/shells.py, which times build/hop beside zoxide and autojump and adds
# its section to the report. Wine and DOSBox come from the test group's
# packages; hyperfine, /usr/bin/time, matplotlib, zoxide and autojump from
# the bench group's.

BENCH_DIR := $(BUILD)/bench
BENCH_DRIVER_OBJS := $(filter-out %/main_host.o,$(HOST_OBJS))

.PHONY: bench bench-deps
bench-deps:
	@scripts/ensure-deps.sh bench test host

bench: all $(HOST_BUILD)/hop $(BENCH_DIR)/search_pass | bench-deps
	/usr/bin/python3 bench/bench.py
	/usr/bin/python3 bench/shells.py

.PHONY: bench-shells
bench-shells: $(BUILD)/hop | bench-deps
	/usr/bin/python3 bench/shells.py

$(BENCH_DIR)/search_pass: bench/search_pass.cpp $(BENCH_DRIVER_OBJS) $(SHARED_HDRS) | bench-deps
	@mkdir -p $(@D)
	g++ $(CXXSTD) -O2 -DHOP_PLATFORM_HOST bench/search_pass.cpp $(BENCH_DRIVER_OBJS) -o $@

# make bench-threads: the rescan under Wine by number of list-ahead worker
# threads, against dir /s (bench/rescan_threads.py, build/bench/threads/).
.PHONY: bench-threads
bench-threads: all | bench-deps
	/usr/bin/python3 bench/rescan_threads.py
