#pragma once
// A wave matrix in the editor rig's bank, active in the first slot's
// editor: three columns (breakpoints 0, 40, 80) and two rows (0, 64), the
// cells holding the rig's three sine waves in turn, renamed so that the
// grid shows them. The rig's second group plays the matrix over the whole
// keyboard. A picture of the bank includes every matrix's content, so that
// undo is checked to give back exactly the matrices it found.
#include "editor/core/sloteditor.h"
#include "sampler/group.h"
#include "sampler/plugin.h"
#include "sampler/program.h"
#include "sampler/region.h"
#include "sampler/wave.h"
#include "sampler/wavematrix.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace matrixfixture {

using KRUi::Point;
using KRUi::Rect;
using Cell = QX::Ui::SlotEditor::Cell;

// The bank and the content of each of its matrices.
struct Image {
    editorfixture::BankImage bank;
    std::map<void const*, std::shared_ptr<QX::WaveMatrix>> matrices;
    explicit Image(QX::Bank const& b) : bank(b) {
        for (auto const& m : b.matrices) matrices[m.get()] = std::make_shared<QX::WaveMatrix>(*m);
    }
    std::string difference(Image const& o) const {
        if (std::string d = bank.difference(o.bank); !d.empty()) return d;
        if (!editorfixture::BankImage::sameValues(matrices, o.matrices)) return "a matrix";
        return {};
    }
};

struct MatrixRig {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    KRLib::Ref<QX::WaveMatrix> matrix = KRLib::make_ref<QX::WaveMatrix>();
    std::vector<KRLib::Ref<QX::Wave>> waves;
    QX::RegionRef player;

    MatrixRig() {
        QX::Bank& bank = rig.bank();
        char const* const names[] = {"Alpha", "Beta", "Gamma"};
        for (std::size_t i = 0; i < bank.waves.size() && i < 3; ++i) {
            bank.waves[i]->name = names[i];
            waves.push_back(bank.waves[i]);
        }
        matrix->name = "Grid";
        matrix->xinsert(40);
        matrix->xinsert(80);
        matrix->yinsert(64);
        for (int y = 0; y < matrix->rows(); ++y)
            for (int x = 0; x < matrix->columns(); ++x) matrix->cell(x, y).wave(waves[std::size_t(x + y) % 3]);
        player = slot.program().groups.back()->regions.front();
        {
            std::lock_guard lock(rig.q->processLock);
            bank.add(matrix);
            player->mapped(QX::Mapping::Mapped(std::in_place_index<1>, matrix));
        }
        slot.matrices.reset(bank.matrices);
        slot.matrices.insert(matrix, true);
    }

    QX::Bank& bank() const { return rig.bank(); }
    KRUi::Undo::Queue& queue() const { return rig.editor().queue(); }
    std::size_t steps() const { return queue().size(); }
    std::vector<Cell> selected() const {
        std::vector<Cell> out;
        for (Cell const& c : slot.cells) out.push_back(c);
        return out;
    }
    std::string waveAt(int x, int y) const { return matrix->cell(x, y).wave()->name; }
    // Turns the idle tick until the editor has polled its views.
    void idle(WidgetWindow& win) {
        win.run();
        rig.editor().onIdle();
        win.run();
    }
};

} // namespace matrixfixture
