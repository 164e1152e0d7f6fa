// The path resolver and scripted keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "engine/files.h"
#include "engine/keyboard.h"
#include "support/test_support.h"

namespace {

TEST(PathResolver, BackslashesAndLetterCase)
{
    // The resolver works on paths relative to the current directory, so the test builds a tree in
    // a temporary directory and restores the old directory at the end.
    char buf[4096];
    const std::string old = ::getcwd(buf, sizeof buf);
    const std::string dir = testsupport::makeTempDir("paths");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    ::mkdir("datas", 0755);
    ::mkdir("scenes", 0755);
    ::mkdir("scenes/oeil", 0755);
    testsupport::writeFile("datas/lapin2.gpk", "a");
    testsupport::writeFile("scenes/oeil/oeilopt2.3ds", "b");

    // Backslashes become slashes, and each component that exists is matched regardless of letter
    // case, giving back the spelling found on disk.
    EXPECT_EQ(pyx_resolvePath("datas\\lapin2.gpk"), "datas/lapin2.gpk");
    EXPECT_EQ(pyx_resolvePath("SCENES\\OEIL\\OEILOPT2.3DS"), "scenes/oeil/oeilopt2.3ds");
    // new.TRK does not exist. The directories still resolve to their disk names, while the last
    // component keeps the caller's spelling, which gives a path a new file can be created at.
    EXPECT_EQ(pyx_resolvePath("Scenes/Oeil/new.TRK"), "scenes/oeil/new.TRK");
    // In an absolute path, the prefix from makeTempDir comes back unchanged, and the components
    // after it are matched by case.
    EXPECT_EQ(pyx_resolvePath((dir + "/DATAS/LAPIN2.GPK").c_str()), dir + "/datas/lapin2.gpk");
    EXPECT_TRUE(pyx_fileExists("DATAS\\LAPIN2.GPK"));
    // A directory of that name does not count as an existing file.
    EXPECT_FALSE(pyx_fileExists("datas"));
    EXPECT_FALSE(pyx_fileExists("datas\\missing.gpk"));
    // pyx_fopen resolves the name the same way before opening it.
    FILE* f = pyx_fopen("SCENES\\oeil\\OEILOPT2.3ds", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'b');
    std::fclose(f);
    ASSERT_EQ(::chdir(old.c_str()), 0);
}

// A data file named by a script may be anything on the machine: only
// regular files read, so a FIFO (open would wait for a writer), a device
// (/dev/console and the like wait for input; /dev/zero never ends) or a
// folder reads as a missing file, at once.
TEST(PathResolver, OnlyRegularFilesOpenForReading)
{
    const std::string dir = testsupport::makeTempDir("special");
    const std::string fifo = dir + "/PIPE.PCX";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testsupport::writeFile(dir + "/plain.pcx", "p");
    ::mkdir((dir + "/folder.pcx").c_str(), 0755);

    // The open runs on another thread with a 5-second limit, so an open that blocks becomes a test
    // failure instead of hanging the whole suite.
    auto opened = std::async(std::launch::async, [&] { return pyx_fopen(fifo.c_str(), "rb"); });
    if (opened.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "opening a FIFO for reading waits for a writer";
        // Opening the write end without blocking gives the waiting reader its writer, so get()
        // returns and the thread can finish.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the open return
        if (FILE* f = opened.get())
            std::fclose(f);
        ::close(w);
    } else {
        FILE* f = opened.get();
        EXPECT_EQ(f, nullptr);
        if (f)
            std::fclose(f);
    }
    // For the FIFO, the folder and both devices, the stdio opener gives null and the descriptor
    // opener gives -1.
    for (const std::string& name : {fifo, dir + "/folder.pcx", std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        FILE* f = pyx_fopen(name.c_str(), "rb");
        EXPECT_EQ(f, nullptr);
        if (f)
            std::fclose(f);
        EXPECT_EQ(pyx_openForReading(name.c_str()), -1);
    }
    // Regular files open as before, by any letter case; writing is unchanged.
    FILE* f = pyx_fopen((dir + "/PLAIN.PCX").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'p');
    std::fclose(f);
    const int fd = pyx_openForReading((dir + "/plain.pcx").c_str());
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1);  // blocking reads again, after the non-blocking open
    EXPECT_EQ(c, 'p');
    ::close(fd);
    // The check covers reading only: a file that does not exist yet can still be created for
    // writing.
    FILE* w = pyx_fopen((dir + "/new.raw").c_str(), "wb");
    ASSERT_NE(w, nullptr);
    std::fclose(w);
}

TEST(ScriptedKeys, HeldThroughTheirTickRange)
{
    pyx_clearScriptedKeys();
    // Forms: NAME@from-to is held over an inclusive range, and NAME@tick is held from that tick
    // onward (F12 and W stay down at 100000). A raw code such as 0x10 also works, and the table
    // shows that code lands on Q.
    ASSERT_TRUE(pyx_parseKeyScript("ESC@3-5"));
    ASSERT_TRUE(pyx_parseKeyScript("F12@10"));
    ASSERT_TRUE(pyx_parseKeyScript("0x10@1-1"));
    ASSERT_TRUE(pyx_parseKeyScript("W@2"));
    // Rejected: empty text, a missing name or tick, a tick that is not a number, a range with no
    // end, a reversed or negative range, an unknown name, a code out of range, and trailing text.
    for (const char* bad : {"", "@3", "ESC@", "ESC@x", "ESC@3-", "ESC@5-4", "ESC@-1", "F13@1", "200@1", "Q@1-2x"})
        EXPECT_FALSE(pyx_parseKeyScript(bad)) << bad;

    struct Expect {
        long tick;
        int esc, f12, q, w;
    } table[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {2, 0, 0, 0, 1}, {3, 1, 0, 0, 1},
                 {5, 1, 0, 0, 1}, {6, 0, 0, 0, 1}, {10, 0, 1, 0, 1}, {100000, 0, 1, 0, 1}};
    for (const auto& e : table) {
        // Each call sets every scripted key from its own range. ESC is down from tick 3 to tick 5
        // and is released at tick 6.
        pyx_applyScriptedKeys(e.tick);
        EXPECT_EQ(keyState[KEY_ESC], e.esc) << e.tick;
        EXPECT_EQ(keyState[KEY_F12], e.f12) << e.tick;
        EXPECT_EQ(keyState[KEY_Q], e.q) << e.tick;
        EXPECT_EQ(keyState[KEY_W], e.w) << e.tick;
    }
    // Clearing the scripts stops them from pressing keys in later tests of the same process.
    pyx_clearScriptedKeys();
}

}  // namespace
