// Reading a directory for a mask: the chooser's plain files and the
// directory listing's entries and cells.
#include "chooser/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "chooser/directory_display.h"
#include "scenario.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A directory with files of several kinds; the current directory while it lives.
struct Tree {
    TempDir dir;
    Tree() {
        for (const char* n :
             {"b.txt", "a.TXT", "c.bin", "README", ".hidden", ".hidden.txt", "empty.txt"}) {
            dir.write(n, std::string(*n == 'e' ? 0 : 3, 'x'));
        }
        fs::create_directory(dir.path() / "sub");
        fs::create_directory(dir.path() / "dir.txt");
        dir.write("sub/inner.bin", "in");
        dir.write("sub/Other.TXT", "ot");
        fs::create_symlink("b.txt", dir.path() / "link.txt");
        fs::create_symlink("nowhere", dir.path() / "dangling.txt");
        fs::create_symlink("sub", dir.path() / "subl.txt");
        ::mkfifo((dir.path() / "fifo.txt").c_str(), 0600);
    }
};

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST(FileList, PlainFilesMatchingTheMaskSorted) {
    Tree t;
    struct {
        const char* mask;
        const char* dir;
        const char* names;
    } cases[] = {
        // Regular files and links to them; no directories, fifos, dangling
        // links or hidden names; sorted by their bytes.
        {"*.*", "", "README a.TXT b.txt c.bin empty.txt link.txt"},
        {"*", "", "README a.TXT b.txt c.bin empty.txt link.txt"},
        {"*.txt", "", "a.TXT b.txt empty.txt link.txt"},
        {"?.TXT", "", "a.TXT b.txt"},
        {".*", "", ".hidden .hidden.txt"},
        {".*.txt", "", ".hidden.txt"},
        {"readme", "", "README"},
        // A directory part selects the directory; a directory's name, with or
        // without "/", and in another case, lists it whole.
        {"sub/*.bin", "sub/", "inner.bin"},
        {"sub/", "sub/", "Other.TXT inner.bin"},
        {"sub", "sub/", "Other.TXT inner.bin"},
        {"SUB/*.txt", "sub/", "Other.TXT"},
        {"Sub", "sub/", "Other.TXT inner.bin"},
        // A backslash separates directories too.
        {"sub\\", "sub/", "Other.TXT inner.bin"},
        {"SUB\\*.txt", "sub/", "Other.TXT"},
        {"sub\\..\\c.*", "sub/../", "c.bin"},
        // Nothing matches, or the directory is not there: no names.
        {"*.xyz", "", ""},
        {"nodir/*.*", "nodir/", ""},
    };
    for (const auto& c : cases) {
        FileList l = fill_file_list(c.mask);
        EXPECT_EQ(l.dir, c.dir) << c.mask;
        EXPECT_EQ(joined(l.names), c.names) << c.mask;
    }
    EXPECT_EQ(fill_file_list(t.dir.path().string() + "/sub").dir, t.dir.path().string() + "/sub/");
}

TEST(FileList, TheFirst499NamesInSortedOrderAreListed) {
    TempDir d;
    std::vector<int> order(600);
    for (int i = 0; i < 600; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.bin", i);
        d.write(name, "x");
    }
    FileList l = fill_file_list("*.*");
    ASSERT_EQ(l.names.size(), 499u);
    EXPECT_EQ(l.matched, 600u);
    EXPECT_EQ(l.names.front(), "f000.bin");
    EXPECT_EQ(l.names.back(), "f498.bin");
    EXPECT_TRUE(std::is_sorted(l.names.begin(), l.names.end()));
}

TEST(DirectoryListing, EntriesWithDirectoriesDotsIncludedSorted) {
    Tree t;
    DirListing l = read_listing("*.*");
    std::vector<std::string> names;
    std::string dirs;
    for (const auto& e : l.entries) {
        names.push_back(e.name);
        if (e.is_dir) dirs += e.name + " ";
    }
    EXPECT_EQ(joined(names),
              ". .. README a.TXT b.txt c.bin dangling.txt dir.txt empty.txt fifo.txt link.txt sub "
              "subl.txt");
    EXPECT_EQ(dirs, ". .. dir.txt sub subl.txt ");
    EXPECT_TRUE(l.problem.empty());
    EXPECT_FALSE(read_listing("nodir/*.*").problem.empty());
    // A mask ending in a backslash lists that directory with "*.*".
    names.clear();
    for (const auto& e : read_listing("sub\\").entries) names.push_back(e.name);
    EXPECT_EQ(joined(names), ". .. Other.TXT inner.bin");
    EXPECT_EQ(read_listing("..\\").dir, "../");
}

TEST(DirectoryListing, CellsOf18Columns) {
    const std::string long40(40, 'n');
    struct {
        std::string name;
        bool is_dir;
        std::string cells;
    } cases[] = {
        {"a.txt", false, "a       .txt      "},
        {"ABCDEFGH.TXT", false, "ABCDEFGH.TXT      "},
        {"README", false, "README            "},
        {"sub", true, "sub         <DIR> "},
        {".", true, ".           <DIR> "},
        {"..", true, "..          <DIR> "},
        {".profile", false, ".profile          "},
        {"abc.", false, "abc     .         "},
        {"caf\xC3\xA9.c", false, "caf\x82    .c        "},
        // Longer names take whole cells, the tag at the end of the last.
        {"longername.txt", false, "longername.txt" + std::string(22, ' ')},
        {"a.json", false, "a.json" + std::string(12, ' ')},  // one cell still holds it
        {"twelve_chars", true, "twelve_chars<DIR> "},
        {"thirteen_char", true, "thirteen_char" + std::string(17, ' ') + "<DIR> "},
        {long40 + ".x", false, long40 + ".x" + std::string(12, ' ')},
        // Beyond four cells the name is cut with a marker.
        {std::string(66, 'z'), false, std::string(66, 'z') + std::string(6, ' ')},
        {std::string(67, 'z'), true, std::string(65, 'z') + "\xAF" + "<DIR> "},
    };
    for (const auto& c : cases) {
        std::string got = listing_cells(c.name, c.is_dir);
        EXPECT_EQ(got, c.cells) << c.name;
        EXPECT_EQ(got.size() % 18, 0u) << c.name;
    }
}

}  // namespace
}  // namespace qv::test
