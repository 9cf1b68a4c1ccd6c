// The preset store of the editor object: every panel of an instance
// reaches the one store through its editor, and two instances open at once
// over one data folder each keep their own change when both close; a
// preset neither touched is never rewritten.
#include "editor/presets/presets.h"

#include "tests/editor/editorfixture.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using QX::Ui::Presets;

namespace {

fs::path arpFolder(editorfixture::EditorRig const& rig) {
    return fs::path(rig.q->appDir.str()) / "presets" / "arpeggiator";
}

std::size_t named(Presets::ArpPresets const& kind, std::string const& name) {
    for (std::size_t i = 0; i < kind.size(); ++i)
        if (kind.at(i).name == name) return i;
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

} // namespace

TEST(EditorPresetStore, PanelsReachTheirInstancesStoreAndTwoInstancesKeepEachOthersChanges) {
    auto first = std::make_unique<editorfixture::EditorRig>();
    fs::path const folder = arpFolder(*first);
    first.reset();
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Comment lines vanish when the store rewrites a file.
    std::string const kept = "; mine\n[Global]\nSize=2\n";
    for (char const* name : {"one", "two", "untouched"}) qxtest::writeFile(folder / (std::string(name) + ".preset"), kept);

    auto a = std::make_unique<editorfixture::EditorRig>();
    auto b = std::make_unique<editorfixture::EditorRig>();
    Presets& storeA = QX::Ui::presets(a->editor());
    Presets& storeB = QX::Ui::presets(b->editor());
    EXPECT_EQ(&storeA, &a->editor().presets());
    EXPECT_NE(&storeA, &storeB);
    // A slot editor of the instance reaches the same store (and goes before
    // its instance, as the instance's own editor takes its slot editors with it).
    {
        QX::Ui::SlotEditor slot(a->editor(), a->bank().current->slots.front());
        EXPECT_EQ(&QX::Ui::presets(slot), &storeA);
    }

    auto& arpsA = storeA.arpPresets();
    auto& arpsB = storeB.arpPresets();
    ASSERT_EQ(arpsA.size(), 3u);
    ASSERT_EQ(arpsB.size(), 3u);
    ZEZuvu::FX::Arpeggiator::Params seven = arpsA.at(named(arpsA, "one")).value;
    seven.size = 7;
    arpsA.savePreset(seven, named(arpsA, "one"));
    // The other instance renames its copy of "two": the file moves.
    arpsB.renamePreset(named(arpsB, "two"), "three");
    a.reset();
    b.reset();

    EXPECT_EQ(qxtest::readFile(folder / "untouched.preset"), kept) << "an unchanged preset was rewritten";
    EXPECT_FALSE(fs::exists(folder / "two.preset"));
    EXPECT_TRUE(fs::exists(folder / "three.preset"));
    Presets reread(KRLib::FS::Filename(fs::path(folder).parent_path().parent_path().string()));
    auto& arps = reread.arpPresets();
    EXPECT_EQ(int(arps.at(named(arps, "one")).value.size), 7) << "the second instance overwrote the first's change";
    EXPECT_EQ(arps.size(), 3u);
}

TEST(EditorPresetStore, AnEditorWithoutAStoreSaysSo) {
    editorfixture::EditorRig rig;
    QX::Ui::presets(rig.editor(), nullptr);
    EXPECT_THROW(QX::Ui::presets(rig.editor()), std::logic_error);
    QX::Ui::presets(rig.editor(), &rig.editor().presets());
}
