// Path arithmetic shared by the platform files: resolving a path against a
// drive's current directory, without touching the system.
#pragma once

// Builds the absolute form of rest on the drive whose current directory is
// base ("C:\" or "C:\DIR\SUB"). rest is the path without its drive
// designator: starting with '\' or '/' it counts from the root, otherwise
// from base. '.' components are dropped and '..' removes the component
// before it. slash is the character written for a '/' of rest ('\' on NT,
// '/' on DOS, which keeps it). Returns 0, or -1 when the path climbs above
// the root or the result does not fit in size bytes (out is then empty).
int resolvePath(char *out, int size, const char *base, const char *rest, char slash);

// Whether name is prefix, then digits and '-' only, then suffix, the letters
// of prefix and suffix in either case: one of the numbered files that
// removeOldFiles deletes (NT and the host build; DOS keeps none).
bool isNumberedName(const char *name, const char *prefix, const char *suffix);
