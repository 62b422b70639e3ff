// Quillon files: the current folder and its listings, files and folders by name, other
// programs, small slots shared with other processes, and numbered data files (1 to 64) read
// and written value by value (little-endian), which can also carry whole files, folder trees
// and memory blocks. Names may use '\' and any letter case; "c:" is the root folder. Texts
// returned are new, for the caller to free with std::free.
#pragma once

#include <cstdint>

// Folders.
void ChangeFolder(const char* path);  // 8003 when it cannot be entered
char* GetCurrentFolder();
void PrintFolderListing();  // through the console: the folder, ":", then "<dir>name" or name
void PrintDriveLetters();
// The result list: the current folder's entries (value A 1 for folders), or the drive roots.
void ListFolder();
void ListDrives();
// One entry at a time: ".", "..", then names in letter order, case aside.
void BeginFolderScan();
void NextFolderEntry();  // 8002 past the last entry
char* GetEntryName();
std::int32_t GetEntryKind();  // 1 folder, 0 file, -1 no entry
char* GetEntryWriteTime();    // "Thu Jan  1 00:00:00 1970"
char* GetEntryCreationTime();

// Files and folders by name. Copies and moves never replace an existing destination.
void CreateEmptyFile(const char* name);
void RemoveFile(const char* name);
void DuplicateFile(const char* source, const char* destination);
void ChangeFileName(const char* source, const char* destination);
void RelocateFile(const char* source, const char* destination);
void PatchFileByte(const char* name, std::int32_t offset, std::int32_t value);  // inside the file only
std::int32_t PeekFileByte(const char* name, std::int32_t offset);            // -128 to 127; 0 outside
void CreateFolder(const char* path);
// Removes the folder and everything below it; links go, not what they name; never "/".
void RemoveFolderTree(const char* path);
std::int32_t FileExists(const char* name);     // a readable file (a folder is no file)
std::int32_t GetFileLength(const char* name);  // 0 when it does not open
std::int32_t PathExists(const char* path);
char* GetProgramPath();
char* GetWindowsFolder();  // "/usr/share" here

// Other programs, started directly (never through a shell). Parameters split as a command
// line: blanks separate, quotes group, \" is a quote.
void ShellOpenFile(const char* file, const char* parameters, const char* folder);
void ShellOpenFile(const char* file, const char* parameters, const char* folder, std::int32_t wait);
std::int32_t StartProcess(const char* file, const char* parameters, const char* folder);
std::int32_t StartProcess(const char* file, const char* parameters, const char* folder, std::int32_t highPriority);
void CloseProcessWindows(std::int32_t processId);
std::int32_t IsProcessRunning(std::int32_t processId);

// Slots shared with other processes by name: a value and a text of up to 1000 characters.
void PutSharedValue(const char* name, std::int32_t value);
void PutSharedText(const char* name, const char* text);
std::int32_t GetSharedValue(const char* name);
char* GetSharedText(const char* name);

// Data files. Reads of a closed number give 0; the end flag is set by a read at the end.
void OpenDataFileRead(std::int32_t file, const char* name);   // 8213 number, 8203 open, 105 no file
void OpenDataFileWrite(std::int32_t file, const char* name);  // never over an existing file
void CloseDataFile(std::int32_t file);
std::int32_t IsDataFileOpen(std::int32_t file);
std::int32_t IsDataFileAtEnd(std::int32_t file);
std::int32_t ReadFileByte(std::int32_t file);
std::int32_t ReadFileWord(std::int32_t file);
std::int32_t ReadFileLong(std::int32_t file);
float ReadFileFloat(std::int32_t file);
void ReadFileByte(std::int32_t file, std::uint8_t* value);
void ReadFileWord(std::int32_t file, std::uint16_t* value);
void ReadFileLong(std::int32_t file, std::int32_t* value);
void ReadFileFloat(std::int32_t file, float* value);
// A line ends at CR LF, a lone CR or LF, or any other control character but tab; at most
// 1023 characters are kept.
char* ReadFileLine(std::int32_t file);
void SkipFileBytes(std::int32_t file, std::int32_t count);
void WriteFileByte(std::int32_t file, std::int32_t value);
void WriteFileWord(std::int32_t file, std::int32_t value);
void WriteFileLong(std::int32_t file, std::int32_t value);
void WriteFileFloat(std::int32_t file, float value);
void WriteFileLine(std::int32_t file, const char* text);  // then CR LF
// Whole files and folder trees inside a data file. Unpacking replaces a file only once all of
// its bytes arrived, and writes nothing outside the target folder.
void PackFile(std::int32_t file, const char* name);
void UnpackFile(std::int32_t file, const char* name);
void PackFolder(std::int32_t file, const char* folder);
void UnpackFolder(std::int32_t file, const char* folder);
// Memory blocks 1 to 255: with a size prefix (Read/Write), the whole file's size from where it
// stands (Load), or the bytes alone (Dump).
void ReadBlockFromDataFile(std::int32_t file, std::int32_t block);
void LoadBlockFromDataFile(std::int32_t block, std::int32_t file);
void WriteBlockToDataFile(std::int32_t file, std::int32_t block);
void DumpBlockToDataFile(std::int32_t file, std::int32_t block);

// Runtime errors:
//   105  the file does not exist
//   5101  block number outside 1 to 255
//   5103  no block of that number
//   5104  the block could not be made
//   8002  no further folder entry
//   8003  the folder cannot be entered
//   8203  file number already open
//   8204  file number not open
//   8211  the size or data cannot be read
//   8212  the data cannot be written
//   8213  file number outside 1 to 64
