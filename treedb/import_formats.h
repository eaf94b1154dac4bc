// The history files of other directory changers, as -import reads them: one
// reader a line for each format, and where each tool keeps its file.
#pragma once

enum class ImportFormat : unsigned char { zoxide, autojump, z, fasd };
inline constexpr int IMPORT_FORMATS = 4;

// A tool's score is kept in hundredths of its unit, at most
// IMPORT_SCORE_MAX (a larger one counts as that).
inline constexpr unsigned long IMPORT_SCORE_MAX = 1000000000UL;

// One line of a history file: the directory, the tool's score and the time
// of the last visit (seconds since 1970; 0 where the format has none).
struct ImportRecord {
    char *path;           // in the line, terminated there
    unsigned long score;  // hundredths of the tool's score (0 for a negative one)
    unsigned long time;
};

// The format called name ("zoxide", "autojump", "z", "fasd", case
// ignored); false when there is none of that name.
bool importFormatNamed(const char *name, ImportFormat *format);

const char *importFormatName(ImportFormat format);

// Whether lines of format give the time of the last visit (z, fasd).
bool importFormatHasTimes(ImportFormat format);

// Reads line (its line end removed, terminated; the reader cuts it in
// place) as a line of format into record:
//   zoxide    SCORE PATH     what `zoxide query --list --score` prints: blanks
//                            before the score, one blank after it
//   autojump  WEIGHT\tPATH   autojump.txt
//   z, fasd   PATH|RANK|TIME the data file (PATH may itself hold '|')
// A score is a decimal number with an optional fraction and exponent
// ("12", "17.3", "1e-05"), TIME whole seconds, PATH not empty. false when
// the line is not of the format.
bool readImportLine(ImportFormat format, char *line, ImportRecord *record);

// Whether hop can record path: absolute (a drive letter and a separator
// where there are drives) and shorter than a path buffer.
bool importPathRecordable(const char *path);

// The file that format is read from when none is named, into out of size
// bytes: of the places where the tool keeps it, the first that holds a
// file, else the first that the environment names. autojump:
// $XDG_DATA_HOME/autojump/autojump.txt, $XDG_DATA_HOME/autojump.txt (where
// Debian's autojump keeps it), ~/.local/share/autojump/autojump.txt,
// %APPDATA%\autojump\autojump.txt; z: $_Z_DATA, ~/.z; fasd: $_FASD_DATA,
// ~/.fasd. The home is $HOME, else %USERPROFILE%. false when the
// environment names none, or for zoxide, whose text is always given.
bool defaultImportFile(ImportFormat format, char *out, int size);
