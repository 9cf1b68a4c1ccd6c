#include "editor/commands/programfilecommands.h"

#include "editor/commands/bankcommands.h"
#include "editor/core/editing.h"
#include "editor/core/wavebuffercache.h"
#include "sampler/formats/filetypes.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace QX::Ui {

using State = Editor::State;
using Kinds = URLFilter::Kinds;

namespace {

enum class Completion { ProgramToSlot, SelectMatrix, None, MapRegions, MapCells };

struct Road {
    std::vector<KRUi::FileType const*> types;
    int extensions;
    bool multiple;
    Settings::Flag* preview; // remembered "Preview" box, or none
    Kinds kinds;
    Completion completion;
    bool audition = false; // the play button plays the file under the cursor
};

// Plays the wave file under the chooser's cursor through the instance's
// previewer. The play state is shared with the previewer's completion,
// which may come after the chooser has gone.
class Audition final : public KRUi::FileSelectCallbacks {
public:
    explicit Audition(SlotEditor& editor) : editor_(editor) {}
    ~Audition() override { stop(); }

    int beginPlay(KRUi::FileSelector&, std::string const& path) override {
        stop();
        try {
            auto wave = KRLib::make_ref<QX::Wave>(KRLib::URL(KRLib::FS::Filename(path)), editor_.waveContext());
            int const token = ++next_;
            *playing_ = token;
            std::weak_ptr<int> playing = playing_;
            editor_.plugin().begin_preview(wave, [playing, token] {
                if (auto p = playing.lock(); p && *p == token) *p = -1;
            });
            wave_ = std::move(wave);
            return token;
        } catch (...) {
            // A file that does not play is simply not heard.
            return -1;
        }
    }
    void endPlay(KRUi::FileSelector&, int token) override {
        if (token == *playing_) stop();
    }
    double playPosition(KRUi::FileSelector&, int token) override {
        if (token != *playing_ || !wave_) return -1;
        double const frames = double(wave_->info().frames);
        return frames > 0 ? std::clamp(double(editor_.plugin().preview_position()) / frames, 0.0, 1.0) : 0.0;
    }

private:
    void stop() {
        if (*playing_ < 0) return;
        *playing_ = -1;
        editor_.plugin().kill_preview();
    }

    SlotEditor& editor_;
    std::shared_ptr<int> playing_ = std::make_shared<int>(-1);
    KRLib::Ref<QX::Wave> wave_;
    int next_ = 0;
};

// The chooser's form of a file kind; made once per kind and kept, since
// the chooser holds pointers. Main thread only.
KRUi::FileType const* chooser_type(QX::FileType const& row) {
    static std::map<QX::FileType const*, KRUi::FileType> made;
    auto it = made.find(&row);
    if (it == made.end()) it = made.emplace(&row, KRUi::FileType{row.name(), row.patterns(), "", 0}).first;
    return &it->second;
}

std::vector<KRUi::FileType const*> members(std::initializer_list<QX::FileTypes const*> sets) {
    std::vector<KRUi::FileType const*> out;
    for (QX::FileTypes const* s : sets)
        for (QX::FileType const* row : s->rows()) out.push_back(chooser_type(*row));
    return out;
}

void program_to_slot(SlotEditor& editor, QX::Bank& loaded) {
    if (loaded.programs.empty() || !editor.slot()->active()) return;
    Editing edit(editor, State::Slot);
    {
        std::lock_guard lock(editor.plugin().processLock);
        editor.slot()->program = loaded.programs.front();
    }
    editor.programs.reset(editor.bank().programs, loaded.programs.front());
}

template <class Item>
void map_regions(SlotEditor& editor, Item const& item) {
    if (editor.regions.empty()) return;
    Editing edit(editor, State::Region);
    std::lock_guard lock(editor.plugin().processLock);
    for (auto const& [position, region] : editor.regions.indexed()) region->mapped(QX::Mapping::Mapped(item));
}

void map_cells(SlotEditor& editor, QX::Bank& loaded) {
    QX::WaveMatrix& matrix = *editor.matrix();
    if (loaded.waves.empty() || editor.cells.empty() || !matrix.active()) return;
    Editing edit(editor, State::MatrixCell);
    std::lock_guard lock(editor.plugin().processLock);
    for (auto const& [cell, mapping] : editor.cells.indexed()) matrix.cell(cell.x, cell.y).wave(loaded.waves.front());
}

void complete(SlotEditor& editor, Completion completion, QX::Bank& loaded) {
    switch (completion) {
    case Completion::ProgramToSlot:
        program_to_slot(editor, loaded);
        break;
    case Completion::SelectMatrix:
        if (!loaded.matrices.empty()) editor.matrices.insert(loaded.matrices.front(), true);
        break;
    case Completion::MapRegions:
        if (!loaded.waves.empty()) map_regions(editor, loaded.waves.front());
        if (!loaded.matrices.empty()) map_regions(editor, loaded.matrices.front());
        break;
    case Completion::MapCells:
        map_cells(editor, loaded);
        break;
    case Completion::None:
        break;
    }
}

// Asks for files and loads them. Returns without loading when the chooser
// was cancelled or gave no file.
void run_load(SlotEditor& editor, Road const& road) {
    KRUi::FileSelector chooser;
    chooser.mode = KRUi::FileSelector::Open;
    chooser.types = road.types;
    chooser.extensions = road.extensions;
    chooser.multiple = road.multiple;
    if (road.preview) chooser.preview = bool(*road.preview);
    std::optional<Audition> audition;
    if (road.audition) audition.emplace(editor);
    if (!chooser.run(audition ? &*audition : nullptr)) return;
    audition.reset();
    // The box is remembered also when the load then fails.
    struct Remember {
        Settings::Flag* flag;
        bool value;
        ~Remember() {
            if (flag) *flag = value;
        }
    } remember{road.preview, chooser.preview};
    if (chooser.files.empty()) return;
    Completion const completion = road.completion;
    load_files(editor, chooser.files, URLFilter(road.kinds),
               [&editor, completion](QX::Bank& loaded) { complete(editor, completion, loaded); });
}

void reported(SlotEditor& editor, Road const& road) {
    try {
        run_load(editor, road);
    } catch (...) {
        editor.plugin().onException();
    }
}

} // namespace

void load_files(SlotEditor& editor, std::vector<KRLib::FS::Filename> const& files, URLFilter const& filter,
                LoadCompletion const& completion) {
    std::vector<std::string> paths;
    for (KRLib::FS::Filename const& f : files) paths.push_back(f.path());
    loadFiles(editor, paths, filter, completion);
}

void loadProgram(SlotEditor& editor) {
    Settings& s = editor.settings();
    reported(editor, {members({&Formats::Programs}), KRUi::FileSelector::Search | KRUi::FileSelector::Preview, false,
                      &s.previewPrograms, {QX::Bank::Item::Program}, Completion::ProgramToSlot});
}

void loadMatrix(SlotEditor& editor) {
    reported(editor, {members({&Formats::Matrices}), KRUi::FileSelector::Search, false, nullptr,
                      {QX::Bank::Item::WaveMatrix}, Completion::SelectMatrix});
}

void loadWave(SlotEditor& editor) {
    reported(editor, {members({&Formats::Waves}), KRUi::FileSelector::Search | KRUi::FileSelector::Play, true,
                      nullptr, {QX::Bank::Item::Wave}, Completion::None, true});
}

void loadRegion(SlotEditor& editor) {
    Settings& s = editor.settings();
    reported(editor, {members({&Formats::Waves, &Formats::Matrices}),
                      KRUi::FileSelector::Search | KRUi::FileSelector::Preview | KRUi::FileSelector::Play, false,
                      &s.previewWaves, {QX::Bank::Item::Wave, QX::Bank::Item::WaveMatrix}, Completion::MapRegions,
                      true});
}

void loadCell(SlotEditor& editor) {
    Settings& s = editor.settings();
    run_load(editor, {members({&Formats::Waves}),
                      KRUi::FileSelector::Search | KRUi::FileSelector::Preview | KRUi::FileSelector::Play, false,
                      &s.previewWaves, {QX::Bank::Item::Wave}, Completion::MapCells, true});
}

void saveProgram(SlotEditor& editor, bool saveAs) {
    save(editor, Formats::Prog, editor.program(), saveAs, editor.settings().programSaveCopyContent);
}

void saveMatrix(SlotEditor& editor, bool saveAs) {
    save(editor, Formats::Matrix, *editor.matrix(), saveAs, editor.settings().matrixSaveCopyContent);
}

void saveWave(SlotEditor& editor, bool saveAs) {
    // The wave chooser's box starts unchecked every time.
    CopyContentFlag copy{false};
    save(editor, Formats::Wave, *editor.wave(), saveAs, copy);
}

void assignIcon(SlotEditor& editor, IconRef icon) {
    QX::Program& program = editor.program();
    // The program is marked modified when the transaction keeps the
    // action (prune): touching it before the exchange would hand undo a
    // modified state the program never had.
    editor.run(std::make_unique<SetIconAction>(program, std::move(icon)));
}

void SetIconAction::swap() {
    swapCounter();
    std::swap(parent_.icon, icon_);
}

bool SetIconAction::prune() {
    if (icon_.get() == parent_.icon.get() || (icon_ && parent_.icon && icon_->url.str() == parent_.icon->url.str()))
        return true;
    parent_.touch();
    return false;
}

} // namespace QX::Ui
