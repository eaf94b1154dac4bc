// Fuzzes the path arithmetic. Byte 0 picks the buffer size and the slash
// mode; the zero-separated pieces after it are a base directory, a path,
// and the four parts for makePath. Checks resolvePath against a plain model
// of '.' and '..' components, absolutePath against resolvePath, and that
// splitPath and makePath give back the path they split.
#include <cstring>

#include "fuzz_common.h"
#include "platform/pathops.h"
#include "platform/platform.h"
#include "platform/platform_host.h"

namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

// The absolute form of rest against base, or "" when it climbs above the
// root; separators written as '\'.
std::string modelResolve(const std::string &base, const std::string &rest)
{
    std::vector<std::string> parts;
    auto addComponents = [&parts](const std::string &text) {
        std::string component;
        for (size_t i = 0; i <= text.size(); i++) {
            if (i < text.size() && !isSlash(text[i])) {
                component += text[i];
                continue;
            }
            if (component == "..") {
                if (parts.empty())
                    return false;
                parts.pop_back();
            } else if (!component.empty() && component != ".") {
                parts.push_back(component);
            }
            component.clear();
        }
        return true;
    };
    if (rest.empty() || !isSlash(rest[0]))
        if (!addComponents(base.substr(2)))
            return "";
    if (!addComponents(rest))
        return "";
    std::string out = base.substr(0, 2);
    for (const std::string &part : parts)
        out += "\\" + part;
    return parts.empty() ? out + "\\" : out;
}

void checkResolve(const std::string &base, const std::string &rest, int size)
{
    std::vector<char> out(static_cast<size_t>(size) + 1, '?');
    int result = resolvePath(out.data(), size, base.c_str(), rest.c_str(), '\\');
    std::string expected = modelResolve(base, rest);
    bool fits = !expected.empty() && static_cast<int>(expected.size()) < size;
    if (size < 4)
        fits = false;
    FUZZ_CHECK((result == 0) == fits);
    if (result == 0)
        FUZZ_CHECK(expected == out.data());
    else if (size > 0)
        FUZZ_CHECK(out[0] == '\0');
    FUZZ_CHECK(out[static_cast<size_t>(size)] == '?');  // never past size bytes
}

void checkSplitJoin(const std::string &path)
{
    if (path.size() >= static_cast<size_t>(HOP_PATH_SIZE))
        return;
    char drive[HOP_PATH_SIZE], dir[HOP_PATH_SIZE], name[HOP_PATH_SIZE], ext[HOP_PATH_SIZE];
    FUZZ_CHECK(splitPath(path.c_str(), drive, dir, name, ext) == 0);
    FUZZ_CHECK(strlen(drive) + strlen(dir) + strlen(name) + strlen(ext) == path.size());
    FUZZ_CHECK(strchr(name, '\\') == nullptr && strchr(name, '/') == nullptr);
    FUZZ_CHECK(ext[0] == '\0' || (ext[0] == '.' && strchr(ext + 1, '.') == nullptr));
    char joined[HOP_PATH_SIZE];
    FUZZ_CHECK(makePath(joined, HOP_PATH_SIZE, drive, dir, name, ext) == 0);
    FUZZ_CHECK(path == joined);
}

void checkMake(const std::vector<std::string> &parts, int size)
{
    std::vector<char> out(static_cast<size_t>(size) + 1, '?');
    int result = makePath(out.data(), size, parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                          parts[3].c_str());
    std::string expected;
    if (!parts[0].empty())
        expected += parts[0].substr(0, 1) + ":";
    expected += parts[1];
    if (!parts[1].empty() && !isSlash(parts[1].back()))
        expected += "\\";
    expected += parts[2];
    if (!parts[3].empty() && parts[3][0] != '.')
        expected += ".";
    expected += parts[3];
    if (size < 1) {
        FUZZ_CHECK(result != 0);
    } else if (static_cast<int>(expected.size()) < size) {
        FUZZ_CHECK(result == 0 && expected == out.data());
    } else {
        FUZZ_CHECK(result != 0 && out[0] == '\0');
    }
    FUZZ_CHECK(out[static_cast<size_t>(size)] == '?');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int bufferSize = data[0] & 0x7f ? data[0] & 0x7f : HOP_PATH_SIZE;
    if (data[0] & 0x80)
        bufferSize += HOP_PATH_SIZE - 0x80;
    std::vector<std::string> pieces = fuzz::splitAtZeros(data + 1, size - 1);
    pieces.resize(6);

    // A base as the platform gives one: an absolute form on drive C.
    char base[HOP_PATH_SIZE];
    if (resolvePath(base, HOP_PATH_SIZE, "C:\\", ("\\" + pieces[0]).c_str(), '\\') != 0)
        return 0;
    checkResolve(base, pieces[1], bufferSize);

    // The '/'-keeping mode writes a '/' where the path had one and is the
    // same path otherwise.
    char kept[HOP_PATH_SIZE], plain[HOP_PATH_SIZE];
    int keptResult = resolvePath(kept, HOP_PATH_SIZE, base, pieces[1].c_str(), '/');
    int plainResult = resolvePath(plain, HOP_PATH_SIZE, base, pieces[1].c_str(), '\\');
    FUZZ_CHECK(keptResult == plainResult);
    if (keptResult == 0) {
        FUZZ_CHECK(strlen(kept) == strlen(plain));
        for (size_t i = 0; kept[i]; i++)
            FUZZ_CHECK(kept[i] == plain[i] || (kept[i] == '/' && plain[i] == '\\'));
    }

    // absolutePath on the host resolves against the drive's own directory.
    fuzz::beginInput();
    hostSetCurrent("C:\\SRC\\HOP");
    const char *path = pieces[1].c_str();
    char absolute[HOP_PATH_SIZE];
    char *viaBuffer = absolutePath(absolute, path, bufferSize < HOP_PATH_SIZE ? bufferSize : HOP_PATH_SIZE);
    char *allocated = absolutePath(nullptr, path, bufferSize);
    FUZZ_CHECK((viaBuffer == nullptr) == (allocated == nullptr) || bufferSize > HOP_PATH_SIZE);
    if (viaBuffer && allocated)
        FUZZ_CHECK(strcmp(viaBuffer, allocated) == 0);
    if (allocated) {
        FUZZ_CHECK(static_cast<int>(strlen(allocated)) < bufferSize);
        FUZZ_CHECK(allocated[1] == ':' && allocated[2] == '\\');
        freeMemory(allocated);
    }
    fuzz::endInput();

    checkSplitJoin(pieces[1]);
    checkMake({pieces[2], pieces[3], pieces[4], pieces[5]}, bufferSize);
    return 0;
}
