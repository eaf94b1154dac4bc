# make bench: the programs, the native hop and the native pass driver, then
# bench/bench.py, which measures and writes build/bench/report.md and the
# picture build/bench/report.png, and
# bench/shells.py, which times build/hop beside zoxide and autojump and adds
# its section to the report, bench/walk.py, which times the full scan beside
# fd, find and bfs, bench/landing.py, which replays two generated
# months of use with whole names and typed keys with hop -f (this build and
# the build before), hop -t, zoxide and autojump and adds how often each lands
# right, and bench/keyspeed.py, which times the search with a piece of a name
# and with two words, add, and the pick list. Wine and DOSBox come from the test group's packages;
# hyperfine, /usr/bin/time, matplotlib, zoxide, autojump, libfaketime, fd and
# bfs from the bench group's.

BENCH_DIR := $(BUILD)/bench
BENCH_DRIVER_OBJS := $(filter-out %/main_host.o,$(HOST_OBJS))

.PHONY: bench bench-deps
bench-deps:
	@scripts/ensure-deps.sh bench test host

# The build that the search pass is compared with: the sources of commit
# BENCH_BEFORE (the last one before names were matched by characters),
# exported under build/bench and built there with its own makefiles.
BENCH_BEFORE ?= 29d62e0
BENCH_BEFORE_DIR := $(BENCH_DIR)/before-$(BENCH_BEFORE)

$(BENCH_BEFORE_DIR)/.built: | bench-deps
	rm -rf $(@D)
	mkdir -p $(@D)
	git archive $(BENCH_BEFORE) | tar -x -C $(@D)
	$(MAKE) -C $(@D) build/hopi386.exe build/host/hop
	touch $@

# The pass driver over that build's objects (its core has the same calls).
$(BENCH_BEFORE_DIR)/search_pass: bench/search_pass.cpp $(BENCH_BEFORE_DIR)/.built
	g++ -I$(BENCH_BEFORE_DIR) $(CXXSTD) -O2 -DHOP_PLATFORM_HOST bench/search_pass.cpp \
	    $(filter-out %/main_host.o,$(wildcard $(BENCH_BEFORE_DIR)/build/host/obj/*/*.o)) -o $@

# The Windows pass driver over that build's NT objects.
$(BENCH_BEFORE_DIR)/search_pass.exe: bench/search_pass_nt.cpp $(BENCH_BEFORE_DIR)/.built
	$(NT_CXX) -I$(BENCH_BEFORE_DIR) $(NT_CXXFLAGS) -c $< -o $(@D)/search_pass_nt.o
	$(NT_CXX) $(NT_LDFLAGS) -o $@ $(@D)/search_pass_nt.o \
	    $(filter-out %/frontend/driver.o,$(wildcard $(BENCH_BEFORE_DIR)/build/nt/*/*.o)) \
	    -lkernel32 -lgcc

# The build that the landing bench's "hop -f before" runs: build/hop of commit
# LANDING_BEFORE (the last before the matching of pieces and several words),
# exported under build/bench the same way (into the same folder when the two
# commits are one).
LANDING_BEFORE ?= 656a404
LANDING_BEFORE_DIR := $(BENCH_DIR)/before-$(LANDING_BEFORE)
LANDING_ENV := LANDING_BEFORE=$(LANDING_BEFORE) LANDING_BEFORE_DIR=$(LANDING_BEFORE_DIR)

$(LANDING_BEFORE_DIR)/.built-hop: | bench-deps
	test -f $(@D)/Makefile || { mkdir -p $(@D) && git archive $(LANDING_BEFORE) | tar -x -C $(@D); }
	$(MAKE) -C $(@D) build/hop
	touch $@

bench: all $(HOST_BUILD)/hop $(BENCH_DIR)/search_pass $(BENCH_DIR)/search_pass.exe \
       $(BENCH_BEFORE_DIR)/search_pass $(BENCH_BEFORE_DIR)/search_pass.exe \
       $(LANDING_BEFORE_DIR)/.built-hop | bench-deps
	BENCH_BEFORE=$(BENCH_BEFORE) BENCH_BEFORE_DIR=$(BENCH_BEFORE_DIR) /usr/bin/python3 bench/bench.py
	/usr/bin/python3 bench/shells.py
	/usr/bin/python3 bench/walk.py
	$(LANDING_ENV) /usr/bin/python3 bench/landing.py
	/usr/bin/python3 bench/keyspeed.py
	/usr/bin/python3 bench/import_bench.py

.PHONY: bench-shells
bench-shells: $(BUILD)/hop | bench-deps
	/usr/bin/python3 bench/shells.py

# make bench-walk: the full scan against fd, find and bfs (build/bench/walk.md;
# cold runs too as root).
.PHONY: bench-walk
bench-walk: $(BUILD)/hop | bench-deps
	/usr/bin/python3 bench/walk.py

# make bench-import: -import's speed beside zoxide's and its worth to a user
# coming from zoxide (build/bench/import.md).
.PHONY: bench-import
bench-import: $(BUILD)/hop | bench-deps
	/usr/bin/python3 bench/import_bench.py

# make bench-landing: the landing quality alone (build/bench/landing.md).
.PHONY: bench-landing
bench-landing: $(BUILD)/hop $(LANDING_BEFORE_DIR)/.built-hop | bench-deps
	$(LANDING_ENV) /usr/bin/python3 bench/landing.py

# make bench-keys: the landing quality and the sections on keys, the search
# with pieces and words, add, and the pick list (build/bench/keys.md).
.PHONY: bench-keys
bench-keys: all $(HOST_BUILD)/hop $(BENCH_DIR)/search_pass.exe $(LANDING_BEFORE_DIR)/.built-hop \
            | bench-deps
	$(LANDING_ENV) /usr/bin/python3 bench/landing.py
	/usr/bin/python3 bench/keyspeed.py

$(BENCH_DIR)/search_pass: bench/search_pass.cpp $(BENCH_DRIVER_OBJS) $(SHARED_HDRS) | bench-deps
	@mkdir -p $(@D)
	g++ $(CXXSTD) -O2 -DHOP_PLATFORM_HOST bench/search_pass.cpp $(BENCH_DRIVER_OBJS) -o $@

# The same pass inside one Windows process, over hopi386.exe's own objects
# with this driver in place of the program's (it defines hopMain).
BENCH_NT_OBJS := $(filter-out $(NT_DIR)/frontend/driver.o,$(NT_OBJS))
$(BENCH_DIR)/search_pass_nt.o: bench/search_pass_nt.cpp $(SHARED_HDRS) | $(NT_DIR)/.deps-ok
	@mkdir -p $(@D)
	$(NT_CXX) $(NT_CXXFLAGS) -c $< -o $@

$(BENCH_DIR)/search_pass.exe: $(BENCH_DIR)/search_pass_nt.o $(BENCH_NT_OBJS)
	$(NT_CXX) $(NT_LDFLAGS) -o $@ $^ -lkernel32 -lgcc

# make bench-threads: the rescan under Wine by number of list-ahead worker
# threads, against dir /s (bench/rescan_threads.py, build/bench/threads/).
.PHONY: bench-threads
bench-threads: all | bench-deps
	/usr/bin/python3 bench/rescan_threads.py

# make bench-rescan-dir: hopi386.exe /r against dir /s /b /ad under Wine, run
# after run, and the floor of listing every folder through KERNEL32 with no
# order kept (bench/rescan_dir.py, bench/list_floor_nt.cpp,
# build/bench/rescan-dir/).
$(BENCH_DIR)/list_floor.exe: bench/list_floor_nt.cpp | $(NT_DIR)/.deps-ok
	@mkdir -p $(@D)
	$(NT_CXX) -O2 -municode -static -D_WIN32_WINNT=0x0602 -o $@ $<

.PHONY: bench-rescan-dir
bench-rescan-dir: $(BUILD)/hopi386.exe $(BENCH_DIR)/list_floor.exe | bench-deps
	/usr/bin/python3 bench/rescan_dir.py
