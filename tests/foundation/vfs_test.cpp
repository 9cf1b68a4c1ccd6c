#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/file.h"
#include "foundation/sf2provider.h"
#include "foundation/stream.h"
#include "foundation/vfs.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;
using namespace KRLib;

namespace {

std::set<std::string> names(const std::vector<VFS::ItemRef>& items) {
    std::set<std::string> out;
    for (const auto& i : items) out.insert(i->name());
    return out;
}

TEST(VFS, ListsCreatesRenamesAndRemovesInAFolder) {
    qxtest::TempDir dir;
    VFS::ItemRef root = VFS::open(dir.path().string());
    EXPECT_EQ(root->type(), VFS::Folder);
    EXPECT_TRUE(root->list().empty());

    VFS::ItemRef sub = root->create("sub", VFS::Folder);
    VFS::ItemRef file = root->create("old.wav", VFS::RegularFile);
    root->create("sub/deeper/down", VFS::Folder);
    EXPECT_TRUE(fs::is_directory(dir / "sub/deeper/down"));
    EXPECT_EQ(names(root->list()), (std::set<std::string> {"sub", "old.wav"}));
    EXPECT_TRUE(file->isFile());
    EXPECT_TRUE(sub->isFolder());

    EXPECT_THROW(root->create("old.wav", VFS::RegularFile), std::system_error);
    try {
        root->create("x", VFS::Other);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid type");
    }

    file->rename("new.wav");
    EXPECT_EQ(file->path(), (dir / "new.wav").string());
    EXPECT_TRUE(fs::exists(dir / "new.wav"));
    EXPECT_FALSE(fs::exists(dir / "old.wav"));
    EXPECT_THROW(file->rename("sub"), std::system_error); // the target exists: nothing moves
    EXPECT_EQ(file->path(), (dir / "new.wav").string());

    {
        auto out = file->output();
        out->write("data", 4);
    }
    EXPECT_EQ(file->size(), 4u);
    EXPECT_EQ(qxtest::readFile(dir / "new.wav"), "data");
    EXPECT_EQ(root->open("new.wav")->path(), file->path());
    try {
        root->open("missing");
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::error_code(EINVAL, std::system_category()));
    }

    sub->remove();
    file->remove();
    EXPECT_TRUE(root->list().empty());
}

TEST(VFS, NativeItemsDescribeThemselves) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "a b+c.wav", "12345");
    VFS::ItemRef item = VFS::open((dir / "a b+c.wav").string());
    EXPECT_EQ(item->name(), "a b+c.wav");
    EXPECT_EQ(item->size(), 5u);
    EXPECT_EQ(item->timestamp().time_since_epoch().count(),
              FS::FileInfo((dir / "a b+c.wav").string()).time.time_since_epoch().count());
    EXPECT_EQ(item->id().rfind("file:///", 0), 0u);
    EXPECT_EQ(FS::Filename(item->url()).path(), (dir / "a b+c.wav").string());
    EXPECT_EQ(*VFS::open(item->url()), *item);
    EXPECT_EQ(item->parent()->path(), dir.path().string());
    EXPECT_EQ(VFS::open("/")->parent(), nullptr);
    EXPECT_FALSE(item->isHidden());
    EXPECT_TRUE(VFS::open((dir / ".x").string())->isHidden());
    EXPECT_EQ(VFS::open("/")->type(), VFS::Volume);
}

TEST(VFS, LinksResolveToTheirTargets) {
    qxtest::TempDir dir;
    fs::create_directory(dir / "folder");
    qxtest::writeFile(dir / "file", "");
    fs::create_directory_symlink("folder", dir / "to-folder");
    fs::create_symlink(dir / "file", dir / "to-file");
    fs::create_symlink("nothing", dir / "dangling");
    VFS::ItemRef toFolder = VFS::open((dir / "to-folder").string());
    EXPECT_EQ(toFolder->type(), VFS::SymbolicLink);
    EXPECT_TRUE(toFolder->isFolder());
    EXPECT_FALSE(toFolder->isFile());
    EXPECT_TRUE(VFS::open((dir / "to-file").string())->isFile());
    VFS::ItemRef dangling = VFS::open((dir / "dangling").string());
    EXPECT_FALSE(dangling->isFile());
    EXPECT_FALSE(dangling->isFolder());
    EXPECT_EQ(VFS::open((dir / "file").string())->resolve(), nullptr);
}

// Links that lead round in a circle, as a broken install or a copied tree
// may hold, are neither files nor folders; a browser asking must get its
// answer.
TEST(VFS, LinksInACircleAreNeitherFilesNorFolders) {
    qxtest::TempDir dir;
    fs::create_symlink("self", dir / "self");
    fs::create_symlink("b", dir / "a");
    fs::create_symlink(dir / "a", dir / "b");
    for (const char* name : {"self", "a", "b"}) {
        SCOPED_TRACE(name);
        VFS::ItemRef link = VFS::open((dir / name).string());
        EXPECT_EQ(link->type(), VFS::SymbolicLink);
        EXPECT_FALSE(link->isFile());
        EXPECT_FALSE(link->isFolder());
    }
    std::size_t listed = 0;
    for (const VFS::ItemRef& item : VFS::open(dir.path().string())->list()) {
        EXPECT_FALSE(item->isFile() || item->isFolder()) << item->name();
        ++listed;
    }
    EXPECT_EQ(listed, 3u);
    // A long chain that ends is followed to its end.
    fs::create_directory(dir / "folder");
    fs::create_symlink("folder", dir / "chain9");
    for (int i = 8; i >= 0; --i)
        fs::create_symlink("chain" + std::to_string(i + 1), dir / ("chain" + std::to_string(i)));
    EXPECT_TRUE(VFS::open((dir / "chain0").string())->isFolder());
}

TEST(VFS, TempfilesAreUniqueAndRemovedUnlessRenamed) {
    qxtest::TempDir dir;
    VFS::ItemRef root = VFS::open(dir.path().string());
    std::string first, second;
    {
        VFS::ItemRef a = root->tempfile("take.wav", true);
        VFS::ItemRef b = root->tempfile("take.wav", true);
        first = a->path();
        second = b->path();
        EXPECT_NE(first, second);
        const std::string n = a->name();
        ASSERT_GT(n.size(), 8u);
        EXPECT_EQ(n.substr(0, 4), "take");
        EXPECT_EQ(n.substr(n.size() - 4), ".wav");
        EXPECT_TRUE(std::all_of(n.begin() + 4, n.end() - 4, [](char c) { return c >= '0' && c <= '9'; }));
        EXPECT_TRUE(fs::exists(first));
        b->rename("kept.wav");
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(dir / "kept.wav"));
    std::string stays;
    {
        VFS::ItemRef c = root->tempfile("x", false);
        stays = c->path();
    }
    EXPECT_TRUE(fs::exists(stays));
}

TEST(VFS, OpensUrlsByScheme) {
    qxtest::TempDir dir;
    VFS::ItemRef missing = VFS::open(URL("vfs://" + (dir / "no such.wav").string()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->path(), (dir / "no such.wav").string());
    try {
        missing->input();
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not open file: ", 0), 0u) << e.what();
    }
    try {
        VFS::open(URL("nosuch:thing"));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "nosuch:thing");
    }
    try {
        SF2Provider().open(URL("sf2:///x/y.sf2?samples#1"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not resolve item: sf2:///x/y.sf2?samples#1");
    }
    EXPECT_EQ(SF2Provider().open(URL("res:x")), nullptr);
}

// A provider of its own scheme, installed while it lives.
class EchoProvider final : public VFS::Provider {
public:
    struct Item final : VFS::AbstractItem {
        explicit Item(URL u) : u_(std::move(u)) {}
        URL url() const override { return u_; }
        VFS::Timestamp timestamp() const override { return {}; }
        std::uint64_t size() const override { return 0; }
        VFS::Type type() const override { return VFS::RegularFile; }
        URL u_;
    };
    VFS::ItemRef open(const URL& url) const override {
        return url.scheme() == "echo" ? make_ref<Item>(url) : nullptr;
    }
};

TEST(VFS, ProvidersAnswerWhileInstalled) {
    const std::size_t before = VFS::Provider::installed().size();
    {
        EchoProvider echo;
        EXPECT_EQ(VFS::Provider::installed().size(), before + 1);
        EXPECT_EQ(VFS::Provider::installed().back(), &echo);
        VFS::ItemRef item = VFS::open(URL("echo:///a/b.txt"));
        EXPECT_EQ(item->path(), "/a/b.txt");
        EXPECT_EQ(item->name(), "b");
        EXPECT_EQ(item->id(), "b");
        EXPECT_TRUE(URL("echo:///z").exists());
        try {
            item->remove();
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported");
        }
        EXPECT_THROW(VFS::open(URL("echo:#x"))->path(), std::out_of_range);
    }
    EXPECT_EQ(VFS::Provider::installed().size(), before);
    EXPECT_THROW(VFS::open(URL("echo:///a")), std::invalid_argument);
}

TEST(VFS, AbstractItemsSortFoldersFirst) {
    struct Node final : VFS::AbstractItem {
        Node(const char* u, VFS::Type t) : u_(u), t_(t) {}
        URL url() const override { return u_; }
        VFS::Timestamp timestamp() const override { return {}; }
        std::uint64_t size() const override { return 0; }
        VFS::Type type() const override { return t_; }
        URL u_;
        VFS::Type t_;
    };
    std::vector<VFS::ItemRef> items {
        make_ref<Node>("x:/b", VFS::RegularFile), make_ref<Node>("x:/z", VFS::Folder),
        make_ref<Node>("x:/a", VFS::RegularFile), make_ref<Node>("x:/c", VFS::Volume)};
    std::stable_sort(items.begin(), items.end(), [](const auto& l, const auto& r) { return *l < *r; });
    std::vector<std::string> order;
    for (const auto& i : items) order.push_back(i->url().str());
    EXPECT_EQ(order, (std::vector<std::string> {"x:/z", "x:/c", "x:/a", "x:/b"}));
    // Items meet as items, as the browser compares them through references.
    auto same = [](const VFS::Item& l, const VFS::Item& r) { return l == r; };
    EXPECT_TRUE(same(Node("x:/a", VFS::Folder), Node("x:/a", VFS::Folder)));
    EXPECT_FALSE(same(Node("x:/a", VFS::Folder), Node("x:/a", VFS::RegularFile)));
}

TEST(VFS, RootsFollowTheEnvironment) {
    EXPECT_EQ(VFS::open(VFS::Home)->path(), std::getenv("HOME"));
    EXPECT_EQ(VFS::open(VFS::ApplicationSupport)->path(), std::getenv("XDG_DATA_HOME"));
    EXPECT_EQ(VFS::open(VFS::Temporary)->path(), std::getenv("TMPDIR"));
    EXPECT_EQ(VFS::open(VFS::Library)->path(), std::string(std::getenv("HOME")) + "/.local");
    try {
        VFS::open(static_cast<VFS::Root>(7));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unsupported root type");
    }
}

TEST(VFS, RootListingAppendsOtherVolumes) {
    // The root's URL names the root, never the folder the program runs in.
    for (const char* text : {"file:///", "file:////", "vfs:///"}) {
        const VFS::ItemRef root = VFS::open(URL(text));
        EXPECT_EQ(root->path(), "/") << text;
        EXPECT_EQ(root->type(), VFS::Volume) << text;
        EXPECT_EQ(root->url().str(), VFS::open("/")->url().str()) << text;
    }
    auto items = VFS::open("/")->list();
    auto slash = std::count_if(items.begin(), items.end(), [](const auto& i) { return i->path() == "/"; });
    EXPECT_EQ(slash, 0);
    EXPECT_FALSE(items.empty());
}

} // namespace
