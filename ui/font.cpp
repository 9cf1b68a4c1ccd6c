/*
 * Both public ways of making a font build an Impl and end in the third constructor, which reads
 * the name and size back from it, so the handle reports what the platform made and not what was
 * asked for. Metrics and measuring go straight to the Impl. stdfont() hands out shared fonts from
 * a table filled on its first call.
 */
#include "ui/font.h"

#include "ui/macos/fontimpl.h"

#include <string>
#include <unordered_map>

namespace KRUi {

Font::Font(std::string const& family, double size, unsigned face)
    : Font(std::make_unique<Impl>(family, size, face), face) {}

Font::Font(KRLib::IO::InStream& in, double size, unsigned face) : Font(std::make_unique<Impl>(in, size, face), face) {}

// impl_ must stay declared before name_ and size_ in the class, since members are set up in that
// order and both read from it.
Font::Font(std::unique_ptr<Impl> impl, unsigned face)
    : impl_(std::move(impl)), name_(impl_->name()), size_(impl_->size()), face_(face) {}

Font::~Font() = default;

double Font::ascent() const { return impl_->ascent(); }
double Font::descent() const { return impl_->descent(); }
double Font::leading() const { return impl_->leading(); }
double Font::lineHeight() const { return impl_->lineHeight(); }

Point Font::textSize(std::string_view utf8, bool flag) const { return impl_->calculateBounds(utf8, flag); }

Point Font::textSize(int count, bool flag) const {
    // No characters still take one line's height. The test also keeps a negative count from the
    // cast below, where -1 would become a huge length.
    if (count <= 0) return {0, impl_->calculateBounds("A", flag).y};
    return impl_->calculateBounds(std::string(std::size_t(count), 'A'), flag);
}

double Font::textWidth(int count, bool flag) const {
    if (count <= 0) return 0;
    return impl_->calculateWidth(std::string(std::size_t(count), 'A'), flag);
}

KRLib::Ref<Font> Font::stdfont(StdFont which) {
    // The platform's names; our font configuration maps them onto DejaVu.
    static std::unordered_map<int, KRLib::Ref<Font>> const fonts = [] {
        std::unordered_map<int, KRLib::Ref<Font>> m;
        struct Entry {
            int which;
            char const* family;
            double size;
        };
        static constexpr Entry entries[] = {{0, "Lucida Grande", 12}, {1, "Lucida Grande", 18}, {2, "Lucida Grande", 14},
                                            {3, "Lucida Grande", 12}, {4, "Lucida Grande", 11}, {5, "Lucida Grande", 10},
                                            {6, "Lucida Grande", 9},  {7, "Symbol", 12}};
        for (auto const& e : entries) m.emplace(e.which, KRLib::make_ref<Font>(e.family, e.size, Plain));
        return m;
    }();
    return fonts.at(int(which));
}

} // namespace KRUi
