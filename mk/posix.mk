# build/hop: the POSIX build for bash, zsh and fish, from the shared sources,
# platform/unix.cpp, platform/platform_posix.cpp and its listings, linked against
# the C library only (its threads included), statically: a search is a short
# process, and the dynamic loader's work would be a sixth of it; its installation with the manual page doc/hop.1.

POSIX_DIR := $(BUILD)/posix
POSIX_SRCS := $(SHARED_SRCS) platform/unix.cpp platform/platform_posix.cpp platform/console_posix.cpp \
              platform/tree_files_unix.cpp platform/tree_times_posix.cpp platform/detach_posix.cpp \
              platform/posix_list_ahead.cpp
POSIX_OBJS := $(patsubst %.cpp,$(POSIX_DIR)/%.o,$(POSIX_SRCS))
POSIX_CXXFLAGS := -O2 -DHOP_PLATFORM_POSIX $(CXXSTD) -fno-asynchronous-unwind-tables

$(POSIX_DIR)/%.o: %.cpp $(SHARED_HDRS)
	@mkdir -p $(@D)
	g++ $(POSIX_CXXFLAGS) -c $< -o $@

$(BUILD)/hop: $(POSIX_OBJS)
	g++ -pthread -static -o $@ $(POSIX_OBJS)

# make install PREFIX=/usr/local DESTDIR=: the program as $(PREFIX)/bin/hop
# and its manual page as $(PREFIX)/share/man/man1/hop.1, both under DESTDIR
# (empty for the running system; a staging directory for a package).
# make uninstall, with the same PREFIX and DESTDIR, removes those two files.
PREFIX ?= /usr/local
BINDIR ?= $(PREFIX)/bin
MANDIR ?= $(PREFIX)/share/man

.PHONY: install uninstall
install: $(BUILD)/hop doc/hop.1
	install -d '$(DESTDIR)$(BINDIR)' '$(DESTDIR)$(MANDIR)/man1'
	install -m 755 $(BUILD)/hop '$(DESTDIR)$(BINDIR)/hop'
	install -m 644 doc/hop.1 '$(DESTDIR)$(MANDIR)/man1/hop.1'

uninstall:
	rm -f '$(DESTDIR)$(BINDIR)/hop' '$(DESTDIR)$(MANDIR)/man1/hop.1'
