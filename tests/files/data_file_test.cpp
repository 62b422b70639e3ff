// Data files: values and lines written and read back byte for byte, the end flag, the checks,
// blocks, and a file read through the media services without changing it on disk.
#include <cstring>

#include "core/encryptor.h"
#include "files_fixture.h"
#include "memblocks/memblock_module.h"
#include "quillon/files.h"
#include "quillon/memblock.h"
#include "support/full_disk.h"

namespace {

class DataFileTest : public FilesTest {};

TEST_F(DataFileTest, ValuesAndLinesGoOutAndComeBackByteForByte) {
    OpenDataFileWrite(1, "values.dat");
    ASSERT_EQ(IsDataFileOpen(1), 1);
    // Values are cut to their size and stored low byte first: 300 becomes 0x2C, 65537 becomes 01
    // 00, and -2 becomes FE FF FF FF.
    WriteFileByte(1, 300);
    WriteFileWord(1, 65537);
    WriteFileLong(1, -2);
    WriteFileFloat(1, 1.5f);
    WriteFileLine(1, "abc");
    CloseDataFile(1);
    // The length is given because the text contains zero bytes, where a plain literal would end.
    // It adds up as 1 + 2 + 4 + 4 bytes, then three letters and the two line-end bytes.
    const std::string expected("\x2C\x01\x00\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F\x61\x62\x63\x0D\x0A", 16);
    EXPECT_EQ(Read("values.dat"), expected);

    OpenDataFileRead(1, "values.dat");
    EXPECT_EQ(ReadFileByte(1), 44);
    std::uint16_t word = 0;
    ReadFileWord(1, &word);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(ReadFileLong(1), -2);
    EXPECT_EQ(ReadFileFloat(1), 1.5f);
    EXPECT_EQ(Take(ReadFileLine(1)), "abc");
    EXPECT_EQ(IsDataFileAtEnd(1), 0);  // set only by a read at the end
    // The failed read gives 0, which a stored zero byte would give too, so the end flag is what
    // tells them apart.
    EXPECT_EQ(ReadFileByte(1), 0);
    EXPECT_EQ(IsDataFileAtEnd(1), 1);
    CloseDataFile(1);
    // A closed number reports 0, so the end flag has to be read before closing.
    EXPECT_EQ(IsDataFileAtEnd(1), 0);
    EXPECT_EQ(Error(), 0);
}

TEST_F(DataFileTest, ReadsAtTheirEdges) {
    Write("long.dat", std::string("\x01\x02\x03\x04", 4));
    OpenDataFileRead(2, "long.dat");
    EXPECT_EQ(ReadFileLong(2), 0x04030201);
    EXPECT_EQ(IsDataFileAtEnd(2), 0);
    // A read with nothing left returns 0 and sets the flag; the earlier one, which used up exactly
    // the last four bytes, did not.
    EXPECT_EQ(ReadFileLong(2), 0);
    EXPECT_EQ(IsDataFileAtEnd(2), 1);
    CloseDataFile(2);

    // Lone line feeds, a kept tab, a form feed that ends a line, a lone carriage return whose
    // next byte is kept, and a line longer than 1023 characters cut with its rest dropped.
    std::string longLine(1500, 'x');
    // The bytes after "kept" are a carriage return and line feed, which together end one line and
    // leave no empty line behind. Of the 1500 characters, 1023 are returned and 477 dropped, so
    // the next read starts at "last".
    Write("lines.txt", "one\ntwo\tthree\fnext\rkept\r\n" + longLine + "\nlast");
    OpenDataFileRead(3, "lines.txt");
    const std::string lines[] = {"one", "two\tthree", "next", "kept", std::string(1023, 'x'), "last"};
    for (const std::string& line : lines) EXPECT_EQ(Take(ReadFileLine(3)), line);
    EXPECT_EQ(IsDataFileAtEnd(3), 1);  // "last" ended at the end of the file
    CloseDataFile(3);

    Write("ff.dat", "\xFF\xFF");
    OpenDataFileRead(4, "ff.dat");
    // The same two bytes read as an unsigned word, 65535, while the peek below returns its byte
    // with a sign, -1.
    EXPECT_EQ(ReadFileWord(4), 65535);
    CloseDataFile(4);
    EXPECT_EQ(PeekFileByte("ff.dat", 1), -1);
    // Positions count from 0, so 2 is just past this two-byte file and gives 0.
    EXPECT_EQ(PeekFileByte("ff.dat", 2), 0);

    Write("skip.dat", "abcdef");
    OpenDataFileRead(5, "skip.dat");
    SkipFileBytes(5, 4);
    EXPECT_EQ(IsDataFileAtEnd(5), 0);
    EXPECT_EQ(ReadFileByte(5), 'e');
    // Only "f" is left, so skipping four bytes runs past the end and sets the flag, as a read
    // there would.
    SkipFileBytes(5, 4);
    EXPECT_EQ(IsDataFileAtEnd(5), 1);
    CloseDataFile(5);
    EXPECT_EQ(Error(), 0);
}

TEST_F(DataFileTest, OpeningChecksNumbersFilesAndNeverOverwrites) {
    Write("kept.dat", "keep me");
    // Opening an existing file for writing leaves the number closed and the content untouched; a
    // caller has to delete the file first to replace it.
    OpenDataFileWrite(1, "kept.dat");
    EXPECT_EQ(IsDataFileOpen(1), 0);
    EXPECT_EQ(Read("kept.dat"), "keep me");
    struct Case {
        const char* what;
        std::function<void()> command;
        std::int32_t error;
    };
    std::filesystem::create_directories("a-folder");
    const Case cases[] = {
        {"number 0", [] { OpenDataFileRead(0, "kept.dat"); }, 8213},
        {"number 65", [] { OpenDataFileWrite(65, "new.dat"); }, 8213},
        {"no such file", [] { OpenDataFileRead(1, "missing.dat"); }, 105},
        {"a folder is no file", [] { OpenDataFileRead(1, "a-folder"); }, 105},
        {"open twice", [] { OpenDataFileRead(2, "kept.dat"); OpenDataFileRead(2, "kept.dat"); }, 8203},
    };
    for (const Case& c : cases) {
        // Clears the last case's error, and before the first case whatever the refused open above
        // left. In the "open twice" case the first open succeeds, so 8203 comes from the second.
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.error) << c.what;
    }
    EXPECT_EQ(FileExists("a-folder"), 0);
    EXPECT_EQ(GetFileLength("kept.dat"), 7);
    EXPECT_EQ(ReadFileLong(9), 0);  // a closed number reads 0
}

TEST_F(DataFileTest, BlocksGoInAndOutWithTheirChecks) {
    Write("ten.dat", "0123456789");
    OpenDataFileRead(1, "ten.dat");
    // Moves the position on by four bytes, so the block loaded next starts at "4". Its size is
    // still the whole file's 10, so six bytes are read and the last four stay zero.
    ReadFileLong(1);
    LoadBlockFromDataFile(3, 1);  // the whole file's size, from where it stands
    ASSERT_EQ(Error(), 0);
    ASSERT_EQ(GetBlockSize(3), 10);
    const auto* bytes = static_cast<const std::uint8_t*>(GetBlockAddress(3));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 10), std::string("456789\0\0\0\0", 10));
    CloseDataFile(1);

    OpenDataFileWrite(2, "blocks.dat");
    // Writing a block puts its four-byte size in front, while dumping puts out the bare bytes.
    // That makes 4 + 10 + 10 = 24 bytes in the file.
    WriteBlockToDataFile(2, 3);
    DumpBlockToDataFile(2, 3);
    CloseDataFile(2);
    EXPECT_EQ(Read("blocks.dat"), std::string("\x0A\0\0\0", 4) + std::string("456789\0\0\0\0", 10) +
                                      std::string("456789\0\0\0\0", 10));
    OpenDataFileRead(2, "blocks.dat");
    // Takes the size from the four bytes in front, so it stops after 10 bytes and leaves the
    // dumped copy unread. File 2 stays open for reading, which the last case below needs.
    ReadBlockFromDataFile(2, 4);
    EXPECT_EQ(GetBlockSize(4), 10);
    EXPECT_EQ(Error(), 0);

    // A size past what the file holds is refused before a block is made.
    Write("liar.dat", std::string("\xFF\xFF\xFF\x7F", 4) + "abc");
    OpenDataFileRead(5, "liar.dat");
    // The stored size is 0x7FFFFFFF but three bytes follow it. The check comes before the
    // allocation, so block 6 does not exist afterwards.
    ReadBlockFromDataFile(5, 6);
    EXPECT_EQ(Error(), 8211);
    EXPECT_EQ(BlockExists(6), 0);
    struct Case {
        const char* what;
        std::function<void()> command;
        std::int32_t error;
    };
    // The cases lean on the state built above: block 3 exists, file 2 is open for reading, and
    // number 9 and block 7 are unused.
    const Case cases[] = {
        {"file 65", [] { WriteBlockToDataFile(65, 3); }, 8213},
        {"file not open", [] { WriteBlockToDataFile(9, 3); }, 8204},
        {"block 256", [] { WriteBlockToDataFile(2, 256); }, 5101},
        {"no block 7", [] { DumpBlockToDataFile(2, 7); }, 5103},
        {"writing into a file read", [] { DumpBlockToDataFile(2, 3); }, 8212},
    };
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.error) << c.what;
    }
}

TEST_F(DataFileTest, AnEncryptedMediaFileReadsPlainAndStaysAsItWas) {
    std::filesystem::path media = folder / "game";
    std::string plain("\x07\0\0\0hello\r\n", 11);
    std::string stored = plain;
    // Encrypts the copy in place, so plain keeps the readable text. The key must equal the fileKey
    // set below, or the read would give garbage.
    quillon::core::CEncryptor(321).Encrypt(reinterpret_cast<std::uint8_t*>(stored.data()), stored.size());
    Write(media / "media" / "save.dat", stored);
    // Taken before the file is opened. Comparing bytes alone would miss a file that was decrypted
    // on disk and then encrypted back; the time shows any rewrite.
    auto written = std::filesystem::last_write_time(media / "media" / "save.dat");
    std::snprintf(record().mediaFolder, sizeof record().mediaFolder, "%s", media.c_str());
    record().fileKey = 321;
    OpenDataFileRead(1, "save.dat");
    ASSERT_EQ(IsDataFileOpen(1), 1);
    EXPECT_EQ(Read(media / "media" / "save.dat"), stored);  // during
    EXPECT_EQ(ReadFileLong(1), 7);
    EXPECT_EQ(Take(ReadFileLine(1)), "hello");
    CloseDataFile(1);
    EXPECT_EQ(Read(media / "media" / "save.dat"), stored);  // after
    EXPECT_EQ(std::filesystem::last_write_time(media / "media" / "save.dat"), written);
    record().fileKey = 0;
    record().mediaFolder[0] = '\0';
}

// On a full disk every way of writing a data file raises the write error instead of losing
// its bytes quietly: the last bytes at closing, a write past the buffer, packed files and
// packed folders.
TEST_F(DataFileTest, AFullDiskRaisesTheWriteErrorOnEveryPath) {
    // The source lies on the ordinary disk, so packing can read it in full and the failure comes
    // from writing the target.
    Write("source/a.bin", std::string(100000, 'a'));
    struct Case {
        const char* what;
        void (*write)(std::int32_t number);
    };
    const Case cases[] = {
        {"the last bytes at closing", [](std::int32_t n) { WriteFileLong(n, 7); }},
        {"a write past the buffer", [](std::int32_t n) { for (int i = 0; i < 70000; ++i) WriteFileByte(n, i); }},
        {"a packed file", [](std::int32_t n) { PackFile(n, "source/a.bin"); }},
        {"a packed folder", [](std::int32_t n) { PackFolder(n, "source"); }},
    };
    std::string why;
    std::optional<std::string> report = quillon::testing::OnAFullDisk(
        [](const std::filesystem::path&) {},
        [&](const std::filesystem::path& disk) {
            std::string seen;
            std::int32_t number = 1;
            for (const Case& c : cases) {
                ClearError();
                // Each case has its own file, named after its description, and its own number, so
                // one failure cannot get in the way of the next open.
                OpenDataFileWrite(number, (disk / c.what).c_str());
                c.write(number);
                // Closing comes before the error is read, because the first case's four bytes wait
                // in the buffer and fail only when they are written out here.
                CloseDataFile(number);
                seen += std::string(c.what) + ": " + std::to_string(Error()) + "; ";
                ++number;
            }
            return seen;
        },
        &why);
    // An empty result means no full disk could be set up on this machine, so the test is skipped
    // with the reason instead of failing.
    if (!report) GTEST_SKIP() << why;
    EXPECT_EQ(*report,
              "the last bytes at closing: 8212; a write past the buffer: 8212; a packed file: 8212; "
              "a packed folder: 8212; ");
}

}  // namespace
