// Install: writes the ConfigFile from the install command's words and the
// LauncherBatch hop.bat through which the shell runs the program.
#pragma once

// Writes the command line's words (all but the install word) as the new
// ConfigFile, one option per line. Ends the program with status 19 when a
// search key was given, 20 when the file cannot be written.
void writeConfigFile(int argc, char **argv);

// Writes hop.bat into the current directory: it starts the build that fits
// the running system and then runs the ResultBatch. Status 8 on failure.
void writeLauncherBatch();
