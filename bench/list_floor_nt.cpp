// What listing every folder of a tree costs through KERNEL32 alone, with no
// order to keep and nothing written: FindFirstFileExW (FindExInfoBasic,
// FIND_FIRST_EX_LARGE_FETCH), FindNextFileW to the end and FindClose for
// each folder, on THREADS threads that share one stack of folders to list.
// The floor under hopi386.exe's rescan on the same system (bench/rescan_dir.py
// runs it under Wine).
//
//   list_floor.exe ROOT THREADS [h]    prints "folders N ms M"
//
// With a third word each folder is listed through CreateFileW and
// GetFileInformationByHandleEx (FileFullDirectoryInfo) instead.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>
#include <string>

namespace {

CRITICAL_SECTION lock;
CONDITION_VARIABLE changed;
std::vector<std::wstring> work;
int busy = 0;
long folders = 0;
bool byHandle = false;

DWORD __stdcall lister(void *)
{
    EnterCriticalSection(&lock);
    for (;;) {
        while (work.empty() && busy > 0)
            SleepConditionVariableCS(&changed, &lock, INFINITE);
        if (work.empty())
            break;
        std::wstring path = work.back();
        work.pop_back();
        busy++;
        LeaveCriticalSection(&lock);
        std::vector<std::wstring> found;
        if (byHandle) {
            HANDLE dir = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (dir != INVALID_HANDLE_VALUE) {
                static thread_local unsigned char buffer[65536];
                while (GetFileInformationByHandleEx(dir, FileFullDirectoryInfo, buffer,
                                                    sizeof buffer)) {
                    auto *info = reinterpret_cast<FILE_FULL_DIR_INFO *>(buffer);
                    for (;;) {
                        std::wstring name(info->FileName, info->FileNameLength / 2);
                        if ((info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name[0] != L'.')
                            found.push_back(path + L"\\" + name);
                        if (!info->NextEntryOffset)
                            break;
                        info = reinterpret_cast<FILE_FULL_DIR_INFO *>(
                            reinterpret_cast<unsigned char *>(info) + info->NextEntryOffset);
                    }
                }
                CloseHandle(dir);
            }
        } else {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    data.cFileName[0] != L'.')
                    found.push_back(path + L"\\" + data.cFileName);
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        }
        EnterCriticalSection(&lock);
        folders++;
        busy--;
        for (auto &f : found)
            work.push_back(f);
        WakeAllConditionVariable(&changed);
    }
    LeaveCriticalSection(&lock);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 4)
        byHandle = true;  // a third word: CreateFileW and GetFileInformationByHandleEx
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: list_floor.exe ROOT THREADS\n");
        return 2;
    }
    int threads = _wtoi(argv[2]);
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&changed);
    std::wstring root = argv[1];
    while (!root.empty() && root.back() == L'\\')
        root.pop_back();
    work.push_back(root);
    DWORD start = GetTickCount();
    std::vector<HANDLE> handles;
    for (int i = 0; i < threads; i++)
        handles.push_back(CreateThread(nullptr, 0, lister, nullptr, 0, nullptr));
    for (HANDLE h : handles)
        WaitForSingleObject(h, INFINITE);
    std::printf("folders %ld ms %lu\n", folders, GetTickCount() - start);
    return 0;
}
