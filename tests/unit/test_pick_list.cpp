// The pick list of /i: the mark and scrolling under the moving keys, the key
// narrowed and widened by whole characters, paths shortened to a width,
// and whole runs in the host build's scripted console: the list is /l's
// order, Enter lands as a search does, Esc, Ctrl-C and the end of input
// leave with status 35 and change nothing, no console gives 36.
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/pick_list.h"
#include "harness.h"
#include "treedb/utf8.h"

namespace {

ConsoleEvent press(ConsoleKey key) { return ConsoleEvent{key, ""}; }

// The event starts with an empty text, so its remaining bytes are zero and copying at most size -
// 1 bytes keeps it terminated. A longer string is cut silently. The text may hold several
// characters: one event then stands for all of them.
ConsoleEvent typed(const char *text)
{
    ConsoleEvent event{ConsoleKey::character, ""};
    std::strncpy(event.text, text, sizeof event.text - 1);
    return event;
}

// Each step gets the event alone and leaves the other members of HostConsoleStep at their
// defaults. A test that changes the window size in the middle of a run has to build its steps by
// hand.
std::vector<HostConsoleStep> script(const std::vector<ConsoleEvent> &events)
{
    std::vector<HostConsoleStep> steps;
    for (const ConsoleEvent &event : events)
        steps.push_back(HostConsoleStep{event});
    return steps;
}

// Calls the list's functions directly, with no console and no program run: a test fills the list,
// feeds it events and reads the mark, the scrolling and the key from the structure itself.
class PickStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list_ = std::make_unique<PickList>();
        fill(0);
    }

    // A list of count matches in a window of rows + 2 rows.
    void fill(int count, int rows = 5)
    {
        // The key is emptied here as well as the matches, so a case that follows another one in
        // the same test starts without typed text.
        pickClear(*list_);
        list_->key[0] = '\0';
        list_->keyLength = 0;
        for (int i = 0; i < count; i++) {
            std::string path = "C:\\D" + std::to_string(i);
            // An ASSERT in a helper returns from the helper alone; the test that called fill goes
            // on after the failure.
            ASSERT_TRUE(pickAdd(path.c_str(), list_.get()));
        }
        // Two rows of the window are not for matches, hence rows + 2: the default of 5 asks for a
        // window of 7. The width of 80 plays no part in the moving keys.
        pickFit(*list_, rows + 2, 80);
        ASSERT_EQ(list_->rows, rows);
    }

    std::unique_ptr<PickList> list_;
};

// Two rules are checked together: the mark stays within 0 and count - 1 (at 0 for an empty list),
// and top changes just enough to keep the mark among the rows shown.
TEST_F(PickStateTest, MovingKeysKeepTheMarkInTheListAndInView)
{
    using K = ConsoleKey;
    struct Case {
        int count;
        std::vector<K> keys;
        int mark;
        int top;
    };
    // With 5 rows, the fifth down puts the mark on 5, so top becomes 5 - 5 + 1 = 1. A page is 5
    // matches: three of them give 5, 10 and then 11, the last match, with top 12 - 5 = 7. Going up
    // from the end, top stays at 7 until the mark passes it: five ups reach 6, and top follows to
    // 6.
    const Case cases[] = {
        {12, {}, 0, 0},
        {12, {K::up}, 0, 0},
        {12, {K::down, K::down, K::down}, 3, 0},
        {12, {K::down, K::down, K::down, K::down, K::down}, 5, 1},
        {12, {K::pageDown}, 5, 1},
        {12, {K::pageDown, K::pageDown, K::pageDown}, 11, 7},
        {12, {K::end}, 11, 7},
        {12, {K::end, K::down}, 11, 7},
        {12, {K::end, K::up, K::up, K::up, K::up, K::up}, 6, 6},
        {12, {K::end, K::pageUp}, 6, 6},
        {12, {K::end, K::home}, 0, 0},
        {12, {K::pageDown, K::pageUp, K::pageUp}, 0, 0},
        {3, {K::pageDown}, 2, 0},
        {1, {K::down, K::end, K::up}, 0, 0},
        {0, {K::down, K::end, K::pageDown, K::up}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " matches, " << c.keys.size() << " keys");
        fill(c.count);
        // A moving key asks nothing of the caller but a redraw, even where the mark can't move, so
        // the step is stay throughout.
        for (K key : c.keys)
            EXPECT_EQ(pickKey(*list_, press(key)), PickStep::stay);
        EXPECT_EQ(list_->mark, c.mark);
        EXPECT_EQ(list_->top, c.top);
    }
}

TEST_F(PickStateTest, AWindowThatShrinksKeepsTheMarkInView)
{
    // A window of 12 rows shows ten matches. Nine downs put the mark on index 9, the tenth and
    // last row, which is the furthest it can go without scrolling.
    fill(12, 10);
    for (int i = 0; i < 9; i++)
        pickKey(*list_, press(ConsoleKey::down));
    EXPECT_EQ(list_->top, 0);
    pickFit(*list_, 5, 80);  // three rows for matches
    EXPECT_EQ(list_->rows, 3);
    EXPECT_EQ(list_->mark, 9);
    // The mark keeps its match and the scrolling gives way: 9 - 3 + 1 = 7 is the smallest top that
    // still shows index 9 in three rows.
    EXPECT_EQ(list_->top, 7);
    pickFit(*list_, 40, 80);  // room for all: nothing scrolled off
    EXPECT_EQ(list_->top, 0);
}

// Landing and leaving are only reported as a step; the caller acts on them. The mark is what tells
// it which match was chosen, so Enter must leave it where it was.
TEST_F(PickStateTest, EnterChoosesAndEscCtrlCOrTheEndOfInputLeave)
{
    fill(3);
    pickKey(*list_, press(ConsoleKey::down));
    EXPECT_EQ(pickKey(*list_, press(ConsoleKey::enter)), PickStep::land);
    EXPECT_EQ(list_->mark, 1);
    // The list is not refilled between these keys: a leave has no state of its own, and the keys
    // after it are still answered.
    for (ConsoleKey key : {ConsoleKey::escape, ConsoleKey::interrupt, ConsoleKey::closed})
        EXPECT_EQ(pickKey(*list_, press(key)), PickStep::leave);
    for (ConsoleKey key : {ConsoleKey::other, ConsoleKey::resized})
        EXPECT_EQ(pickKey(*list_, press(key)), PickStep::stay);
    fill(0);
    EXPECT_EQ(pickKey(*list_, press(ConsoleKey::enter)), PickStep::stay);  // nothing to choose
}

// With no blank in the key, each change of it returns narrow, by which the caller knows to gather
// the matches again. Text that can't be part of a key, and a backspace on an empty key, change
// nothing and return stay.
TEST_F(PickStateTest, TypingLengthensTheKeyAndBackspaceTakesOffWholeCharacters)
{
    fill(3);
    std::strcpy(list_->key, "hop");
    list_->keyLength = 3;
    // The matches count as gathered for all three characters of "hop". The backspaces below go
    // past that length down to the empty key.
    list_->searchLength = 3;
    struct Step {
        ConsoleEvent event;
        PickStep step;
        const char *key;
    };
    // The steps build on each other, so their order matters: every row starts from the key the row
    // before it left. One backspace removes the two bytes of ж or the three of 日, not a single
    // byte.
    const Step steps[] = {
        {typed("p"), PickStep::narrow, "hopp"},
        {typed("\xD0\xB6"), PickStep::narrow, "hopp\xD0\xB6"},              // ж
        {typed("\xE6\x97\xA5"), PickStep::narrow, "hopp\xD0\xB6\xE6\x97\xA5"},  // 日
        {typed("\x01"), PickStep::stay, "hopp\xD0\xB6\xE6\x97\xA5"},         // a control character
        {press(ConsoleKey::backspace), PickStep::narrow, "hopp\xD0\xB6"},
        {press(ConsoleKey::backspace), PickStep::narrow, "hopp"},
        {press(ConsoleKey::backspace), PickStep::narrow, "hop"},
        {press(ConsoleKey::backspace), PickStep::narrow, "ho"},
        {press(ConsoleKey::backspace), PickStep::narrow, "h"},
        {press(ConsoleKey::backspace), PickStep::narrow, ""},
        {press(ConsoleKey::backspace), PickStep::stay, ""},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(pickKey(*list_, s.event), s.step);
        EXPECT_STREQ(list_->key, s.key);
        // The length is kept in bytes, not in characters: "hopp" with ж after it gives 6.
        EXPECT_EQ(list_->keyLength, static_cast<int>(std::strlen(s.key)));
    }
}

// The part of the key up to searchLength is what the paths were gathered for. Words after a blank
// filter the paths already held, so pickKey does the work itself and returns stay; the caller has
// nothing to gather.
TEST_F(PickStateTest, WordsAfterABlankNarrowToThePathsThatHoldEachAnywhere)
{
    // The comparison of words depends on runState.caseInsensitive, which is global, so the test
    // starts from the defaults whatever ran before it.
    resetRunState();
    pickClear(*list_);
    for (const char *path : {"C:\\WORK\\API\\SRC", "C:\\WORK\\WEB\\SRC", "C:\\OLD\\Api-Server\\SRC",
                             "C:\\Москва\\SRC", "C:\\ЁЛКА\\SRC"})
        ASSERT_TRUE(pickAdd(path, list_.get()));
    std::strcpy(list_->key, "src");
    // Setting searchLength to the length of "src" makes the five paths the complete result for
    // that key. Everything typed from here on lies beyond it.
    list_->keyLength = list_->searchLength = 3;
    pickFit(*list_, 12, 80);
    pickKey(*list_, press(ConsoleKey::down));
    pickKey(*list_, press(ConsoleKey::down));  // on Api-Server
    struct Step {
        ConsoleEvent event;
        PickStep step;
        const char *line;
        std::vector<int> shown;  // indexes of the paths above
        // An index into the paths as they were added, not a position in the narrowed list. For
        // "src ap L" the list holds one path at position 0, and this is 2.
        int marked;              // of them, the marked one
    };
    auto back = press(ConsoleKey::backspace);
    // The rows run in sequence. Narrowing may not lose the paths it hides: "src ap L srv" leaves
    // none, yet backspaces bring back first one, then two, then all five, in their first order and
    // still with stay. A mark follows its path while that path is shown; when "w" removes the
    // marked path 2, the mark goes to path 0 and remains there as the list widens.
    const std::vector<Step> steps = {
        {typed(" "), PickStep::stay, "src ", {0, 1, 2, 3, 4}, 2},
        {typed("a"), PickStep::stay, "src a", {0, 2}, 2},  // case folded, ASCII only
        {typed("p"), PickStep::stay, "src ap", {0, 2}, 2},
        {typed(" "), PickStep::stay, "src ap ", {0, 2}, 2},
        {typed("w"), PickStep::stay, "src ap w", {0}, 0},  // in any order; the marked path gone
        {back, PickStep::stay, "src ap ", {0, 2}, 0},       // widens, the mark stays
        {typed("L"), PickStep::stay, "src ap L", {2}, 2},
        {typed(" "), PickStep::stay, "src ap L ", {2}, 2},
        {typed("srv"), PickStep::stay, "src ap L srv", {}, 0},
        {back, PickStep::stay, "src ap L sr", {2}, 2},
        {back, PickStep::stay, "src ap L s", {2}, 2},
        {back, PickStep::stay, "src ap L ", {2}, 2},
        {back, PickStep::stay, "src ap L", {2}, 2},
        {back, PickStep::stay, "src ap ", {0, 2}, 2},
        {back, PickStep::stay, "src ap", {0, 2}, 2},
        {back, PickStep::stay, "src a", {0, 2}, 2},
        {back, PickStep::stay, "src ", {0, 1, 2, 3, 4}, 2},
        {typed("\xD0\xBC\xD0\x9E"), PickStep::stay, "src мО", {3}, 3},  // every script folds
        {back, PickStep::stay, "src м", {3}, 3},
        {typed(" \xD1\x91"), PickStep::stay, "src м ё", {}, 0},
        {back, PickStep::stay, "src м ", {3}, 3},
        {back, PickStep::stay, "src м", {3}, 3},
        {back, PickStep::stay, "src ", {0, 1, 2, 3, 4}, 3},
        {typed("\xD1\x91"), PickStep::stay, "src ё", {4}, 4},
        {back, PickStep::stay, "src ", {0, 1, 2, 3, 4}, 4},
        {back, PickStep::stay, "src", {0, 1, 2, 3, 4}, 4},
        // Within the gathered key, the matches are asked for anew.
        {back, PickStep::narrow, "sr", {0, 1, 2, 3, 4}, 4},
        {typed("c"), PickStep::narrow, "src", {0, 1, 2, 3, 4}, 4},
    };
    // The same paths in the same order as they were added above; shown and marked index into this
    // array, so the two lists must be changed together.
    const char *const paths[] = {"C:\\WORK\\API\\SRC", "C:\\WORK\\WEB\\SRC",
                                 "C:\\OLD\\Api-Server\\SRC", "C:\\Москва\\SRC", "C:\\ЁЛКА\\SRC"};
    for (const Step &s : steps) {
        // The expected key names the failing row in the output, which helps because a failure in
        // one row usually carries over to the later ones.
        SCOPED_TRACE(s.line);
        // " ё" is typed as one event of two characters here.
        EXPECT_EQ(pickKey(*list_, s.event), s.step);
        EXPECT_STREQ(list_->key, s.line);
        // An ASSERT, since the loop below reads as many entries of the list as the row expects.
        ASSERT_EQ(list_->count, static_cast<int>(s.shown.size()));
        for (size_t i = 0; i < s.shown.size(); i++)
            EXPECT_STREQ(list_->paths[i], paths[s.shown[i]]);
        // With no path shown there is nothing to compare, but the mark must still be 0, so that it
        // is a valid index as soon as a path comes back.
        if (!s.shown.empty())
            EXPECT_STREQ(list_->paths[list_->mark], paths[s.marked]);
        else
            EXPECT_EQ(list_->mark, 0);
    }
    // Even the last two rows, which edited the key inside its gathered part, leave this length
    // alone: pickKey asks for a new search and does not record one as done.
    EXPECT_EQ(list_->searchLength, 3);
    // With c[ase sensitive], the words keep their case.
    runState.caseInsensitive = 0;
    // The path with Api has a capital A and no small one, so "a" finds nothing once case counts.
    // With "A" the two paths with API and Api remain.
    for (const char *text : {" ", "a"})
        pickKey(*list_, typed(text));
    EXPECT_EQ(list_->count, 0);
    pickKey(*list_, press(ConsoleKey::backspace));
    pickKey(*list_, typed("A"));
    EXPECT_EQ(list_->count, 2);
    // The option is global and would otherwise stay case sensitive for tests that run later in the
    // same process.
    resetRunState();
}

// In this form of the list a digit chooses at once: "3" marks index 2 and lands. A digit outside 1
// to the number of matches, another character or a moving key does nothing.
TEST_F(PickStateTest, TheNumberedListTakesADigitOfAMatch)
{
    fill(3);
    EXPECT_EQ(pickNumberedKey(*list_, typed("0")), PickStep::stay);
    EXPECT_EQ(pickNumberedKey(*list_, typed("4")), PickStep::stay);
    EXPECT_EQ(pickNumberedKey(*list_, typed("x")), PickStep::stay);
    EXPECT_EQ(pickNumberedKey(*list_, press(ConsoleKey::down)), PickStep::stay);
    EXPECT_EQ(pickNumberedKey(*list_, typed("3")), PickStep::land);
    EXPECT_EQ(list_->mark, 2);
    EXPECT_EQ(pickNumberedKey(*list_, press(ConsoleKey::enter)), PickStep::land);
    // Enter stands for the first match here, not for the marked one: the mark was 2 after the
    // digit and is set back to 0.
    EXPECT_EQ(list_->mark, 0);
    EXPECT_EQ(pickNumberedKey(*list_, press(ConsoleKey::escape)), PickStep::leave);
    EXPECT_EQ(pickNumberedKey(*list_, press(ConsoleKey::closed)), PickStep::leave);
}

TEST_F(PickStateTest, AFullListSaysItIsCut)
{
    fill(0);
    int added = 0;
    // The loop ends with the first path refused. That path is not counted in added, and its
    // refusal is what sets cut.
    while (pickAdd("C:\\A\\LONG\\ENOUGH\\PATH", list_.get()))
        added++;
    EXPECT_TRUE(list_->cut);
    EXPECT_EQ(list_->count, added);
    // An upper bound, not an equality: the test doesn't depend on which limit stops the list, the
    // number of matches or another one.
    EXPECT_LE(added, HOP_PICK_MATCHES);
    char row[4096];
    // Row 0 is the header. It must give the number really held, so the text to look for is built
    // from added and not from the limit.
    pickRowText(*list_, 0, row, sizeof row);
    EXPECT_NE(std::string(row).find("(the first " + std::to_string(added) + " matches)"),
              std::string::npos)
        << row;
}

TEST(PickFitTest, PathsAreShortenedInTheMiddleByWholeCharacters)
{
    // columns is the return value expected from fitToWidth. It differs from the length of shown in
    // bytes wherever a character takes more than one byte.
    struct Case {
        const char *text;
        int width;
        const char *shown;
        int columns;
    };
    // The three dots are part of the width. At 20 columns, 17 are left: 5 for "C:\aa" and 12 for
    // the end of the path. At 14 columns the end gets 8 but uses 7, as 都 would need two more; the
    // result is 13 columns and the spare one is not given to the start.
    const Case cases[] = {
        {"C:\\SRC\\HOP", 20, "C:\\SRC\\HOP", 10},
        {"C:\\SRC\\HOP", 10, "C:\\SRC\\HOP", 10},
        {"C:\\aaaaaaaaaa\\bbbbbbbbbb\\name", 20, "C:\\aa...bbbbbbb\\name", 20},
        {"C:\\Москва\\Подмосковье\\Дача", 15, "C:\\М...вье\\Дача", 15},
        {"C:\\日本語\\東京都\\渋谷区", 12, "C:\\...渋谷区", 12},
        {"C:\\日本語\\東京都\\渋谷区", 13, "C:\\...\\渋谷区", 13},
        {"C:\\日本語\\東京都\\渋谷区", 14, "C:\\...\\渋谷区", 13},  // a wide one does not fit the 14th
        {"C:\\SRC\\HOP", 4, "C:\\S", 4},  // too narrow for the dots: the start alone
        {"a\x1b[2Jb", 10, "a?[2Jb", 6},   // a control character is never sent
        {"a\xFF\xC3z", 10, "a??z", 4},     // bytes that begin no character
        {"e\xCC\x81t\xC3\xA9", 10, "e\xCC\x81t\xC3\xA9", 3},  // a combining accent takes no column
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " in " << c.width);
        char out[512];
        EXPECT_EQ(fitToWidth(c.text, c.width, out, sizeof out), c.columns);
        EXPECT_STREQ(out, c.shown);
        // Holds for the rows with broken input too: a cut falls between characters, and a byte
        // that begins none is replaced by a '?', so the output is valid even when the text was
        // not.
        EXPECT_TRUE(isValidUtf8(out, static_cast<int>(std::strlen(out))));
    }
}

// The columns that a terminal gives each character, written out by hand
// (not counted by the code under test): letters of every script one,
// combining and zero-width marks none, the wide East Asian characters and
// emoji two; a control character is drawn as a '?' of one column.
TEST(PickFitTest, EachCharacterTakesTheColumnsATerminalGivesIt)
{
    // shown equals text except for the control characters, which come out as '?'. The names go
    // into the trace, since many of these characters can't be seen in a test log.
    struct Case {
        const char *name;
        const char *text;  // one character
        const char *shown;
        int columns;
    };
    const Case cases[] = {
        {"A", "A", "A", 1},
        {"tilde", "~", "~", 1},
        {"no-break space U+00A0", "\xC2\xA0", "\xC2\xA0", 1},
        {"e acute U+00E9", "\xC3\xA9", "\xC3\xA9", 1},
        {"Cyrillic Zhe U+0416", "\xD0\x96", "\xD0\x96", 1},
        {"Greek omega U+03C9", "\xCF\x89", "\xCF\x89", 1},
        {"Hebrew alef U+05D0", "\xD7\x90", "\xD7\x90", 1},
        {"box drawing U+2500", "\xE2\x94\x80", "\xE2\x94\x80", 1},
        {"halfwidth katakana a U+FF71", "\xEF\xBD\xB1", "\xEF\xBD\xB1", 1},
        {"halfwidth stop U+FF61", "\xEF\xBD\xA1", "\xEF\xBD\xA1", 1},
        // combining and zero-width
        {"combining acute U+0301", "\xCC\x81", "\xCC\x81", 0},
        {"combining titlo U+0483", "\xD2\x83", "\xD2\x83", 0},
        {"Hebrew sheva U+05B0", "\xD6\xB0", "\xD6\xB0", 0},
        {"Thai mai han-akat U+0E31", "\xE0\xB8\xB1", "\xE0\xB8\xB1", 0},
        {"zero width space U+200B", "\xE2\x80\x8B", "\xE2\x80\x8B", 0},
        {"zero width joiner U+200D", "\xE2\x80\x8D", "\xE2\x80\x8D", 0},
        {"kana voiced mark U+3099", "\xE3\x82\x99", "\xE3\x82\x99", 0},
        {"variation selector U+FE0F", "\xEF\xB8\x8F", "\xEF\xB8\x8F", 0},
        {"byte order mark U+FEFF", "\xEF\xBB\xBF", "\xEF\xBB\xBF", 0},
        // wide
        {"Hangul jamo U+1100", "\xE1\x84\x80", "\xE1\x84\x80", 2},
        {"hiragana a U+3042", "\xE3\x81\x82", "\xE3\x81\x82", 2},
        {"katakana a U+30A2", "\xE3\x82\xA2", "\xE3\x82\xA2", 2},
        {"CJK middle U+4E2D", "\xE4\xB8\xAD", "\xE4\xB8\xAD", 2},
        {"Hangul ga U+AC00", "\xEA\xB0\x80", "\xEA\xB0\x80", 2},
        {"fullwidth A U+FF21", "\xEF\xBC\xA1", "\xEF\xBC\xA1", 2},
        {"grinning face U+1F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 2},
        {"CJK extension B U+20000", "\xF0\xA0\x80\x80", "\xF0\xA0\x80\x80", 2},
        // control characters
        {"U+0001", "\x01", "?", 1},
        {"tab", "\t", "?", 1},
        {"escape", "\x1b", "?", 1},
        {"delete", "\x7f", "?", 1},
        {"next line U+0085", "\xC2\x85", "?", 1},
        {"control sequence introducer U+009B", "\xC2\x9B", "?", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Alone, and after a letter that a mark of no column would join.
        char out[64];
        // Ten columns are more than any of these characters needs, so nothing is shortened and the
        // return value is the character's own width.
        EXPECT_EQ(fitToWidth(c.text, 10, out, sizeof out), c.columns);
        EXPECT_STREQ(out, c.shown);
        std::string joined = std::string("x") + c.text;
        // A mark of no column must still be copied: after "x" the result is 1 + 0 columns, but the
        // bytes of the mark follow the letter.
        EXPECT_EQ(fitToWidth(joined.c_str(), 10, out, sizeof out), 1 + c.columns);
        EXPECT_STREQ(out, (std::string("x") + c.shown).c_str());
        // A wide character does not fit one column.
        EXPECT_EQ(fitToWidth(c.text, 1, out, sizeof out), c.columns <= 1 ? c.columns : 0);
    }
}

// The columns of the path below as a terminal shows it: of its characters,
// those of three bytes are the wide Japanese ones, two columns each; every
// other one (ASCII, Cyrillic, è) takes one.
int columnsOfJapanesePath(const std::string &text)
{
    int columns = 0;
    for (size_t at = 0; at < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length in UTF-8, and stepping by whole characters means a
        // continuation byte is never taken for a lead. Characters of four bytes are not handled,
        // so the text must hold none. The dots of a shortened path are three ASCII characters and
        // count as three.
        size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        columns += bytes == 3 ? 2 : 1;
        at += bytes;
    }
    return columns;
}

TEST(PickFitTest, AShortenedPathNeverPassesItsWidthNorItsBuffer)
{
    const std::string path = "C:\\Проекты\\日本語のフォルダ\\très long\\名前";
    EXPECT_EQ(columnsOfJapanesePath(path), 42);  // 22 narrow, 10 wide
    // The widths run from 0, where nothing fits, to 59, well past the 42 columns of the whole
    // path, so both the shortened and the unshortened result are covered.
    for (int width = 0; width < 60; width++) {
        char out[512];
        int columns = fitToWidth(path.c_str(), width, out, sizeof out);
        EXPECT_LE(columns, width);
        // The returned number is compared with an independent count of the output, so a wrong
        // return value is noticed even when it stays within the width.
        EXPECT_EQ(columnsOfJapanesePath(out), columns);
        EXPECT_TRUE(isValidUtf8(out, static_cast<int>(std::strlen(out))));
    }
    // Here the buffer is the limit and not the width: 40 columns are allowed, but only seven bytes
    // fit before the terminating zero.
    char small[8];
    fitToWidth(path.c_str(), 40, small, sizeof small);
    EXPECT_LT(std::strlen(small), sizeof small);
}

// ---- whole runs in the scripted console --------------------------------------------

class PickRunTest : public HopTest {
protected:
    // Lays out the sample directories and a tree file for them before each test, so the runs below
    // start from a known tree and from no recorded use.
    void SetUp() override
    {
        HopTest::SetUp();
        makeDirs(SAMPLE_DIRS);
        writeDosFile("dirtree.C", sampleTreeFile());
    }

    // Runs hop with words and the console's events.
    Outcome pick(const std::vector<std::string> &words, const std::vector<ConsoleEvent> &events,
                 int rows = 24, int columns = 80)
    {
        // The script has to be set before the run, which reads its events from it. The frames
        // drawn can be read after pick returns, through shown and header.
        hostSetConsoleScript(rows, columns, script(events));
        Outcome outcome = run(words);
        EXPECT_FALSE(hostConsoleHeld());  // given back on every way out
        return outcome;
    }

    // The matches as the last frame shows them, the marked one with "> ".
    std::vector<std::string> shown(int frame = -1) const
    {
        const auto &frames = hostConsoleFrames();
        EXPECT_FALSE(frames.empty());
        // The EXPECT above reports the failure but doesn't stop the test, so this return keeps the
        // code below from indexing an empty vector.
        if (frames.empty())
            return {};
        const HostConsoleFrame &f = frames[frame < 0 ? frames.size() - 1 : static_cast<size_t>(frame)];
        std::vector<std::string> rows;
        // The first and the last row of the window hold no matches. Writing r + 1 < size rather
        // than r < size - 1 keeps the unsigned arithmetic right for a frame without rows.
        for (size_t r = 1; r + 1 < f.rows.size(); r++) {
            std::string text = f.rows[r];
            // Rows are padded with blanks to the window's width. For a row of blanks alone,
            // find_last_not_of gives npos, and npos + 1 is 0, so the whole text is erased and the
            // row is dropped as empty.
            text.erase(text.find_last_not_of(' ') + 1);
            if (!text.empty())
                rows.push_back(text);
        }
        return rows;
    }

    // Needs at least one frame to have been drawn, as it indexes the frames without a check. The
    // blanks at the end are cut, those inside the header are kept.
    std::string header(int frame = -1) const
    {
        const auto &frames = hostConsoleFrames();
        std::string text = frames[frame < 0 ? frames.size() - 1 : static_cast<size_t>(frame)].rows[0];
        return text.erase(text.find_last_not_of(' ') + 1);
    }

    // Takes the expected order from the program's own /l, run from the same current directory, so
    // the tests compare two ways to the same matches instead of repeating the order by hand.
    std::vector<std::string> listed(const std::vector<std::string> &words)
    {
        std::vector<std::string> all = words;
        all.push_back("/l");
        Outcome outcome = run(all);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return linesOf(outcome.out);
    }

    // Gives paths the look they have in a frame, with two characters before each, so that the
    // result can be compared with shown directly.
    static std::vector<std::string> marked(const std::vector<std::string> &paths, size_t mark)
    {
        std::vector<std::string> rows;
        for (size_t i = 0; i < paths.size(); i++)
            rows.push_back((i == mark ? "> " : "  ") + paths[i]);
        return rows;
    }
};

TEST_F(PickRunTest, TheListHoldsTheMatchesInLandingOrderAndEnterLandsOnTheMarkedOne)
{
    struct Case {
        const char *from;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"C:\\", {"/q", "hop"}},
        {"C:\\SRC\\HOP", {"/q", "hop"}},  // the cycle's order from there
        {"C:\\", {"/q", "hop*"}},
        {"C:\\", {"/q", "tools\\hop"}},
        {"C:\\", {"/q", "\\TMP"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.words[1]);
        // Set anew for each case, because the case before landed somewhere else and the order of
        // the matches depends on the current directory.
        ASSERT_EQ(hostSetCurrent(c.from), 0);
        std::vector<std::string> order = listed(c.words);
        ASSERT_FALSE(order.empty());
        // One down from the first match reaches index 1, or stays on 0 when there is a single
        // match; the expectation works for both.
        size_t mark = order.size() > 1 ? 1 : 0;
        std::vector<std::string> words = c.words;
        words.push_back("/i");
        Outcome outcome = pick(words, {press(ConsoleKey::down), press(ConsoleKey::enter)});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // Frame 0 is drawn before a key is read, so it shows the mark on the first match. The last
        // frame is the one after the down key.
        EXPECT_EQ(shown(0), marked(order, 0));
        EXPECT_EQ(shown(), marked(order, mark));
        EXPECT_EQ(currentDirectory(), order[mark]);
        EXPECT_NE(readRawFile("dohop.bat").find("cd \"" + order[mark] + "\""), std::string::npos);
        // The directory left behind is recorded with its line end, as after a search, so the way
        // back works from a pick too.
        EXPECT_EQ(readRawFile("back.hop"), std::string(c.from) + "\r\n");
    }
}

TEST_F(PickRunTest, TypingNarrowsAsALongerKeyWouldAndBackspaceWidensAgain)
{
    // The expected lists are gathered before the pick, while the current directory is still the
    // one it will start from.
    std::vector<std::string> hop = listed({"/q", "hop"});
    std::vector<std::string> hopp = listed({"/q", "hopp"});
    std::vector<std::string> prefix = listed({"/q", "hop*"});
    // Frame 0 is the start, and each event that stays in the list adds one: "p" gives 1, backspace
    // 2, "*" 3, "x" 4, the Enter without effect 5, the second backspace 6, End 7. The final Enter
    // then lands on the last match of "hop*".
    Outcome outcome = pick({"/q", "/i", "hop"},
                           {typed("p"), press(ConsoleKey::backspace), typed("*"), typed("x"),
                            press(ConsoleKey::enter), press(ConsoleKey::backspace),
                            press(ConsoleKey::end), press(ConsoleKey::enter)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(header(0), "Key: hop  (2 matches)");
    EXPECT_EQ(shown(1), marked(hopp, 0));
    EXPECT_EQ(header(1), "Key: hopp  (1 match)");
    EXPECT_EQ(shown(2), marked(hop, 0));
    EXPECT_EQ(shown(3), marked(prefix, 0));
    EXPECT_EQ(header(3), "Key: hop*  (" + std::to_string(prefix.size()) + " matches)");
    // A key without a match shows an empty list: no rescan, and Enter waits.
    EXPECT_EQ(header(4), "Key: hop*x  (no match)");
    EXPECT_EQ(shown(4), std::vector<std::string>{});
    EXPECT_EQ(shown(5), shown(4));
    EXPECT_EQ(shown(6), marked(prefix, 0));
    EXPECT_EQ(currentDirectory(), prefix.back());
    EXPECT_EQ(outcome.out, "");  // no rescan's messages
}

TEST_F(PickRunTest, LeavingChangesNothingAndEndsWithItsOwnStatus)
{
    for (ConsoleKey key : {ConsoleKey::escape, ConsoleKey::interrupt, ConsoleKey::closed}) {
        SCOPED_TRACE(static_cast<int>(key));
        ASSERT_EQ(hostSetCurrent("C:\\SRC"), 0);
        // The mark is moved first, so leaving is seen to ignore a mark that is not on the first
        // match. With /f a landing would be recorded, which gives the check for use.hop its
        // meaning.
        Outcome outcome = pick({"/f", "/i", "hop"}, {press(ConsoleKey::down), press(key)});
        EXPECT_EQ(outcome.status, STATUS_PICK_LEFT);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(currentDirectory(), "C:\\SRC");
        EXPECT_EQ(readRawFile("dohop.bat"), "");
        EXPECT_FALSE(exists("back.hop"));
        EXPECT_FALSE(exists("use.hop"));
        // The expectation is 1 in every pass of the loop, so the count starts again with each new
        // script.
        EXPECT_EQ(hostConsoleOpenings(), 1);
    }
}

TEST_F(PickRunTest, WithoutAConsoleTheRunSaysSoAndChangesNothing)
{
    // Takes away whatever console the harness holds; run is then called directly, because pick
    // would set up a new one.
    hostResetConsole();
    Outcome outcome = run({"/i", "hop"});
    EXPECT_EQ(outcome.status, STATUS_PICK_NO_CONSOLE);
    EXPECT_EQ(outcome.err, "hop: There is no console to show the list of matches in.\r\n");
    EXPECT_EQ(currentDirectory(), "C:\\");
    EXPECT_EQ(readRawFile("dohop.bat"), "");
    EXPECT_FALSE(exists("back.hop"));
}

TEST_F(PickRunTest, AKeyWithoutAMatchFailsAsASearchDoesBeforeTheListIsShown)
{
    Outcome outcome = pick({"/q", "/i", "xyz"}, {press(ConsoleKey::enter)});
    EXPECT_EQ(outcome.status, STATUS_NO_MATCH);
    EXPECT_EQ(outcome.err, "hop: No match found for \"xyz\".\r\n");
    // Checked before the next pick, which does open the console. No opening shows that the search
    // had already failed before the list was to be drawn.
    EXPECT_EQ(hostConsoleOpenings(), 0);
    // After the rescan, a partial match is a match, as for a search.
    Outcome partial = pick({"/q", "/i", "hopx"}, {press(ConsoleKey::enter)});
    EXPECT_EQ(partial.status, 0) << partial.err;
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");
}

TEST_F(PickRunTest, TheListFitsTheWindowAndScrollsWithTheMark)
{
    std::vector<std::string> dirs;
    // Numbers from 10 to 39 have two digits each, so the order by name is also the order by
    // number: index i of the list is D(10 + i).
    for (int i = 0; i < 30; i++)
        dirs.push_back("LONG/D" + std::to_string(10 + i) + "/A_RATHER_LONG_NAME/NEST");
    writeTree(dirs);
    Outcome outcome = pick({"/q", "/i", "nest"},
                           {press(ConsoleKey::end), press(ConsoleKey::pageUp),
                            press(ConsoleKey::enter)},
                           8, 24);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto &frames = hostConsoleFrames();
    // One frame at the start, one after End and one after PgUp; the Enter that lands draws none.
    ASSERT_EQ(frames.size(), 3u);
    for (const HostConsoleFrame &frame : frames) {
        ASSERT_EQ(frame.rows.size(), 8u);
        for (const std::string &row : frame.rows)
            EXPECT_EQ(row.size(), 23u) << row;  // the window less its last column
    }
    // End: the last six shown, the last marked; PgUp: six up.
    EXPECT_EQ(frames[1].markedRow, 6);
    // Of the 23 columns, two go to the mark before the path. The 21 left hold six columns of the
    // start, the three dots and twelve of the end.
    EXPECT_EQ(frames[1].rows[6], "> C:\\LON...NG_NAME\\NEST");
    EXPECT_EQ(frames[2].markedRow, 1);
    // Eight rows show six matches. End marks index 29, and a page up gives 29 - 6 = 23, which is
    // D33 and now stands in the first row for matches.
    EXPECT_EQ(currentDirectory(), "C:\\LONG\\D33\\A_RATHER_LONG_NAME\\NEST");
}

TEST_F(PickRunTest, AChangedWindowSizeIsTakenAtOnce)
{
    // The first step carries the new size, 4 rows by 30 columns, along with its event. The second
    // names no size, and the window stays as it was changed.
    std::vector<HostConsoleStep> steps = {HostConsoleStep{press(ConsoleKey::resized), 4, 30},
                                          HostConsoleStep{press(ConsoleKey::enter)}};
    hostSetConsoleScript(24, 80, steps);
    Outcome outcome = run({"/q", "/i", "hop"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto &frames = hostConsoleFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].rows.size(), 24u);
    EXPECT_EQ(frames[1].rows.size(), 4u);
    // The width follows the window as the height does: 30 columns less the last one.
    EXPECT_EQ(frames[1].rows[0].size(), 29u);
}

TEST_F(PickRunTest, WithFrequentFirstAPickIsAVisitAndAnEmptyKeyListsTheRecorded)
{
    // A fixed time makes the records in use.hop exact text, which the test can look for below.
    hostSetTime(1767225600);
    // Three visits against one put TOOLS\HOP before TMP in the list, although the first down then
    // chooses TMP.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(run({"/q", "/add", "C:\\SRC\\TOOLS\\HOP"}).status, EXIT_NO_SEARCH);
    ASSERT_EQ(run({"/q", "/add", "C:\\TMP"}).status, EXIT_NO_SEARCH);
    ASSERT_EQ(run({"/q", "/add", "C:\\USERS\\ANNA"}).status, EXIT_NO_SEARCH);
    std::filesystem::remove_all(unix("USERS/ANNA"));  // gone: never listed

    hostSetTime(1767225600 + 10);
    Outcome outcome = pick({"/q", "/f", "/i"}, {press(ConsoleKey::down), press(ConsoleKey::enter)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(shown(0), marked({"C:\\SRC\\TOOLS\\HOP", "C:\\TMP"}, 0));
    EXPECT_EQ(header(0), "Key:   (2 matches)");
    EXPECT_EQ(currentDirectory(), "C:\\TMP");
    std::string use = readRawFile("use.hop");
    // One visit by /add and one by the pick make 2.00, and the time is that of the pick, ten
    // seconds after the /add.
    EXPECT_NE(use.find("2.00 1767225610 C:\\TMP"), std::string::npos) << use;
    EXPECT_EQ(use.find("landing"), std::string::npos) << use;  // a pick is never withdrawn

    // A search's landing, then a pick of the same key from there: the
    // landing was passed through, and is taken back.
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    // The three recorded visits make TOOLS\HOP the first match of "hop" here, ahead of SRC\HOP,
    // which a run without records would land on.
    ASSERT_EQ(run({"/q", "/f", "hop"}).status, 0);
    ASSERT_EQ(currentDirectory(), "C:\\SRC\\TOOLS\\HOP");
    outcome = pick({"/q", "/f", "/i", "hop"}, {press(ConsoleKey::down), press(ConsoleKey::enter)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // hop's order from there: SRC\HOP, then the prefix SRC\HOPPER (every
    // class is in the cycle), TOOLS\HOP itself last.
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOPPER");
    use = readRawFile("use.hop");
    // Taking the landing back restores the weight and the time: the record has 3.00 and the second
    // of the /add runs, not 4.00 and ten seconds later.
    EXPECT_NE(use.find("3.00 1767225600 C:\\SRC\\TOOLS\\HOP"), std::string::npos) << use;
    EXPECT_NE(use.find("1.00 1767225610 C:\\SRC\\HOPPER"), std::string::npos) << use;

    // In tree order nothing is recorded.
    std::string before = readRawFile("use.hop");
    // The file is compared as a whole, so neither a new visit nor a rewritten time of an old one
    // would pass.
    outcome = pick({"/q", "/t", "/i", "hop"}, {press(ConsoleKey::enter)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readRawFile("use.hop"), before);
}

TEST_F(PickRunTest, APickAmongNarrowedMatchesCountsForTheKeyOfTheCommandLine)
{
    // The same run of a landing and a pick as in tree order before, with
    // words typed into the list: they narrow the list, but the pick is
    // recorded as one for "hop", and the landing of "hop" it passed
    // through is taken back.
    hostSetTime(1767225600);
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    ASSERT_EQ(run({"/q", "/f", "hop"}).status, 0);
    ASSERT_EQ(currentDirectory(), "C:\\SRC\\HOP");
    // Shows that the landing is there to begin with; without this, its absence after the pick
    // would prove nothing.
    EXPECT_NE(readRawFile("use.hop").find("landing"), std::string::npos);
    // The blank starts a filter over the two matches of "hop", and "Too" is found in TOOLS with
    // case folded, which leaves one match for Enter.
    Outcome outcome = pick({"/q", "/f", "/i", "hop"},
                           {typed(" "), typed("T"), typed("o"), typed("o"), press(ConsoleKey::enter)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(header(), "Key: hop Too  (1 match)");
    EXPECT_EQ(shown(), marked({"C:\\SRC\\TOOLS\\HOP"}, 0));
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\TOOLS\\HOP");
    std::string use = readRawFile("use.hop");
    EXPECT_EQ(use.find("landing"), std::string::npos) << use;
    EXPECT_NE(use.find("1767225600 C:\\SRC\\TOOLS\\HOP"), std::string::npos) << use;
}

TEST_F(PickRunTest, PickAndListCancelEachOther)
{
    // Of the two options the one given last counts. With /l last, the scripted Enter is not used
    // and the console isn't opened; with /i last, nothing is printed and Enter lands on the first
    // match.
    Outcome listing = pick({"/q", "/i", "/l", "hop"}, {press(ConsoleKey::enter)});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out, "C:\\SRC\\HOP\r\nC:\\SRC\\TOOLS\\HOP\r\n");
    EXPECT_EQ(hostConsoleOpenings(), 0);
    Outcome picking = pick({"/q", "/l", "/i", "hop"}, {press(ConsoleKey::enter)});
    EXPECT_EQ(picking.status, 0);
    EXPECT_EQ(picking.out, "");
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");
}

} // namespace
