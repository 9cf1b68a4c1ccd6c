// Fonts: fontconfig finds the file (through our configuration only),
// FreeType reads it, HarfBuzz measures and cairo draws.
#include "platform/coretext/ct_impl.h"

#include "fontsconf.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>

const CFStringRef kCTFontAttributeName = CFSTR("NSFont");
const CFStringRef kCTParagraphStyleAttributeName = CFSTR("NSParagraphStyle");

namespace {
// Device pixels an em past which glyphs are not drawn: half of what the font
// library can size, and more than any window is wide.
constexpr double kFontLargestEm = 32768;
} // namespace

namespace ct {

namespace {

FT_Library ctLibrary() {
    // Lives until the process ends: faces are released from cairo's caches late.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return library;
}

// Built from the text in ctFontsConf, not from fontconfig's current configuration. The first call
// pays for the font scan and later ones return the same object.
FcConfig* ctConfig() {
    static FcConfig* config = [] {
        FcConfig* c = FcConfigCreate();
        FcConfigParseAndLoadFromMemory(c, reinterpret_cast<FcChar8 const*>(ctFontsConf), FcTrue);
        FcConfigBuildFonts(c);
        return c;
    }();
    return config;
}

// cairo tells user data apart by the address of the key, so this one object serves both setting
// and getting; its contents do not matter.
cairo_user_data_key_t const ctFaceKey{};

// Run by cairo once the font face is destroyed. HarfBuzz and FreeType read straight from `bytes`,
// so both are let go before the delete frees that buffer.
void ctFreeFace(void* p) {
    auto* f = static_cast<Face*>(p);
    if (f->hb) hb_face_destroy(f->hb);
    if (f->ft) FT_Done_Face(f->ft);
    delete f;
}

// Faces of files, kept for the process: fonts by name are few.
std::map<std::string, cairo_font_face_t*>& ctFileFaces() {
    static auto* faces = new std::map<std::string, cairo_font_face_t*>;
    return *faces;
}

// Returns a reference the caller must release; the map holds a second one, so a face once opened
// stays. An unreadable file gives no bytes, which openFace refuses; that failure is not
// remembered, and the next call reads the file again.
cairo_font_face_t* ctFaceOfFile(std::string const& path) {
    auto& faces = ctFileFaces();
    if (auto it = faces.find(path); it != faces.end()) return cairo_font_face_reference(it->second);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Face* face = nullptr;
    cairo_font_face_t* c = openFace(std::move(bytes), path, face);
    if (!c) return nullptr;
    faces[path] = cairo_font_face_reference(c);
    return c;
}

// The file fontconfig matches for a family and traits.
std::string ctMatch(std::string const& family, CTFontSymbolicTraits traits) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, traits & kCTFontBoldTrait ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, traits & kCTFontItalicTrait ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before the match: the first applies the configuration's rules,
    // the second fills in what the pattern leaves open. FcFontMatch answers with the nearest font,
    // which may be of another family or style, so a caller that cares has to compare.
    FcConfigSubstitute(ctConfig(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(ctConfig(), pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    // `file` points into the match, so the path is copied before the match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

// Gives an empty string for null or a failed conversion. The buffer has room for the worst case
// and a terminator, then is cut at the first zero byte, so text with an embedded null character
// ends there.
std::string ctText(CFStringRef s) {
    if (!s) return {};
    CFIndex const n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(s, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace

// FreeType and HarfBuzz use the buffer without copying it, so it moves into the Face first and
// must not change or be resized while the face lives. On success the caller owns the returned
// reference; on failure `out` is left untouched.
cairo_font_face_t* openFace(std::vector<unsigned char> bytes, std::string const& path, Face*& out) {
    auto* face = new Face;
    face->bytes = std::move(bytes);
    face->path = path;
    // Bitmap-only fonts are refused along with broken ones, and so is an em of zero, since
    // Font::scale divides by it.
    if (face->bytes.empty() ||
        FT_New_Memory_Face(ctLibrary(), face->bytes.data(), FT_Long(face->bytes.size()), 0, &face->ft) != 0 ||
        !FT_IS_SCALABLE(face->ft) || face->ft->units_per_EM == 0) {
        if (face->ft) FT_Done_Face(face->ft);
        delete face;
        return nullptr;
    }
    face->family = face->ft->family_name ? face->ft->family_name : "";
    if (face->ft->style_flags & FT_STYLE_FLAG_BOLD) face->traits |= kCTFontBoldTrait;
    if (face->ft->style_flags & FT_STYLE_FLAG_ITALIC) face->traits |= kCTFontItalicTrait;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<char const*>(face->bytes.data()), unsigned(face->bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face->hb = hb_face_create(blob, 0);
    // The HarfBuzz face keeps its own reference to the blob.
    hb_blob_destroy(blob);
    cairo_font_face_t* c = cairo_ft_font_face_create_for_ft_face(face->ft, FT_LOAD_NO_HINTING);
    // From here the Face lives as long as the cairo font face, and ctMake finds it again through
    // this key.
    cairo_font_face_set_user_data(c, &ctFaceKey, face, ctFreeFace);
    face->cairo = c;
    out = face;
    return c;
}

void setUnhinted(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Takes over the caller's reference to `c`; the destructor releases it.
Font::Font(cairo_font_face_t* c, Face* f, CGFloat s) : cairo(c), face(f), size(s), hb(hb_font_create(f->hb)) {
    // Font units: measurements scale them by size / units per em.
    hb_font_set_scale(hb, int(face->ft->units_per_EM), int(face->ft->units_per_EM));
}

Font::~Font() {
    // HarfBuzz goes first, because releasing the cairo face may free the Face and the bytes under
    // it.
    hb_font_destroy(hb);
    cairo_font_face_destroy(cairo);
}

} // namespace ct

namespace {

// Uses up the reference in `c`, so a caller that keeps its own must add one first. The face must
// come from openFace, which attached the Face looked up here. A size of zero or less becomes 12.
CTFontRef ctMake(cairo_font_face_t* c, CGFloat size) {
    if (!c) return nullptr;
    auto* face = static_cast<ct::Face*>(cairo_font_face_get_user_data(c, &ct::ctFaceKey));
    return cf::create<ct::Font>(c, face, size > 0 ? size : 12);
}

ct::Font const* ctFont(CTFontRef f) { return cf::as<ct::Font>(f); }

} // namespace

namespace ct {

// The fallbacks of one face: fontconfig's ranking of every other font for
// the face's family, with the characters each has, listed on first need;
// their faces opened and their fonts made as characters ask for them.
struct FallbackCache {
    // `chars` and `face` are references the cache owns. `opened` records that the file was tried,
    // so one that failed is not read again for another size.
    struct Candidate {
        std::string path;
        FcCharSet* chars;
        cairo_font_face_t* face = nullptr;
        bool opened = false;
    };
    // Guards the fields below; fallbackFont holds it from the listing to the return.
    std::mutex lock;
    bool listed = false;
    std::vector<Candidate> candidates;
    std::unordered_map<char32_t, int> byCodePoint; // a candidate, or -1
    std::map<std::pair<int, CGFloat>, CTFontRef> fonts;

    FallbackCache() = default;
    FallbackCache(FallbackCache const&) = delete;
    FallbackCache& operator=(FallbackCache const&) = delete;
    ~FallbackCache() {
        for (auto const& [key, font] : fonts) CFRelease(font);
        for (auto const& c : candidates) {
            FcCharSetDestroy(c.chars);
            if (c.face) cairo_font_face_destroy(c.face);
        }
    }

    // Fills `candidates` once, best first. The order must not change afterwards, since byCodePoint
    // and `fonts` store indices into it. `listed` is set even if fontconfig finds nothing, so an
    // empty list is not asked for again.
    void list(Face const& face) {
        listed = true;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(face.family.c_str()));
        // The generic family our configuration gives the fallbacks of.
        char const* const generic = FT_IS_FIXED_WIDTH(face.ft) ? "monospace" : "sans-serif";
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(generic));
        FcPatternAddInteger(pattern, FC_WEIGHT, face.traits & kCTFontBoldTrait ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, face.traits & kCTFontItalicTrait ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(ctConfig(), pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        // Trimmed: a font that adds no character to those ranked before it never serves.
        FcFontSet* set = FcFontSort(ctConfig(), pattern, FcTrue, nullptr, &result);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            FcCharSet* chars = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch)
                continue;
            std::string path = reinterpret_cast<char const*>(file);
            // The face's own file cannot stand in for itself. FcCharSetCopy adds a reference,
            // which keeps the characters once the set is destroyed below.
            if (path != face.path) candidates.push_back({std::move(path), FcCharSetCopy(chars)});
        }
        if (set) FcFontSetDestroy(set);
        FcPatternDestroy(pattern);
    }

    // The first candidate having every code point, or -1. For two code points, a candidate 0 with
    // just one of them is passed over and a candidate 1 with both gives 1. A count of 0 would
    // accept candidate 0, which is why fallbackFont returns early for it.
    int find(char32_t const* cps, std::size_t count) const {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            bool all = true;
            for (std::size_t k = 0; all && k < count; ++k) all = FcCharSetHasChar(candidates[i].chars, cps[k]);
            if (all) return int(i);
        }
        return -1;
    }
};

std::shared_ptr<FallbackCache> makeFallbackCache() { return std::make_shared<FallbackCache>(); }

bool hasGlyph(Font const& font, char32_t c) {
    if (c < 0x20 || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    // FreeType answers 0 for a character the font does not map.
    return FT_Get_Char_Index(font.face->ft, FT_ULong(c)) != 0;
}

CTFontRef fallbackFont(Font const& font, char32_t const* cps, std::size_t count) {
    if (count == 0) return nullptr;
    FallbackCache& cache = *font.face->fallbacks;
    std::lock_guard const hold(cache.lock);
    if (!cache.listed) cache.list(*font.face);
    int index;
    // Single code points are remembered, also the -1 of those no candidate has, so each is
    // searched for once. Longer sequences are searched on every call.
    if (count == 1) {
        auto [it, added] = cache.byCodePoint.try_emplace(cps[0], -1);
        if (added) it->second = cache.find(cps, 1);
        index = it->second;
    } else {
        index = cache.find(cps, count);
    }
    if (index < 0) return nullptr;
    auto [it, added] = cache.fonts.try_emplace({index, font.size}, nullptr);
    if (!added) return it->second;
    auto& candidate = cache.candidates[std::size_t(index)];
    if (!candidate.opened) {
        candidate.opened = true;
        // The candidate keeps this reference until the cache goes; ctMake uses one up, hence the
        // extra one taken below.
        candidate.face = ctFaceOfFile(candidate.path);
    }
    it->second = candidate.face ? ctMake(cairo_font_face_reference(candidate.face), font.size) : nullptr;
    return it->second;
}

} // namespace ct

extern "C" {

CGFontRef CGFontCreateWithDataProvider(CGDataProviderRef provider) {
    CFDataRef data = CGDataProviderCopyData(provider);
    if (!data) return nullptr;
    // Copied because the face reads its buffer for as long as it lives, while the CFData is
    // released here.
    std::vector<unsigned char> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    CFRelease(data);
    ct::Face* face = nullptr;
    cairo_font_face_t* c = ct::openFace(std::move(bytes), {}, face);
    if (!c) return nullptr;
    auto* g = cf::create<ct::GraphicsFont>();
    g->cairo = c;
    g->face = face;
    return g;
}

// Fonts made from this one hold their own reference to the cairo face and may outlive it.
void CGFontRelease(CGFontRef font) {
    if (font) CFRelease(font);
}

// Traits of 0 ask for regular weight and upright slant. A name fontconfig does not know can still
// give a font, the nearest match; the transform is ignored.
CTFontRef CTFontCreateWithName(CFStringRef name, CGFloat size, const CGAffineTransform*) {
    std::string const path = ct::ctMatch(ct::ctText(name), 0);
    return path.empty() ? nullptr : ctMake(ct::ctFaceOfFile(path), size);
}

// The new font shares the Face, and so its cached glyphs and fallbacks, with the graphics font.
// The added reference is the one ctMake uses up.
CTFontRef CTFontCreateWithGraphicsFont(CGFontRef graphicsFont, CGFloat size, const CGAffineTransform*, const void*) {
    auto const* g = cf::as<ct::GraphicsFont>(graphicsFont);
    return g ? ctMake(cairo_font_face_reference(g->cairo), size) : nullptr;
}

CTFontRef CTFontCreateCopyWithSymbolicTraits(CTFontRef font, CGFloat size, const CGAffineTransform*,
                                             CTFontSymbolicTraits value, CTFontSymbolicTraits mask) {
    auto const* f = ctFont(font);
    if (!f) return nullptr;
    // Bits in `mask` come from `value`, the others from the face: a bold face with italic in both
    // gives bold italic, and a value of 0 with bold in the mask drops bold.
    CTFontSymbolicTraits const wanted = (f->face->traits & ~mask) | (value & mask);
    // Unchanged traits need no search, so a font made from data, which fontconfig may not know,
    // can still be resized.
    if (wanted == f->face->traits) return ctMake(cairo_font_face_reference(f->cairo), size > 0 ? size : f->size);
    std::string const path = ct::ctMatch(f->face->family, wanted);
    if (path.empty()) return nullptr;
    cairo_font_face_t* c = ct::ctFaceOfFile(path);
    auto* face = c ? static_cast<ct::Face*>(cairo_font_face_get_user_data(c, &ct::ctFaceKey)) : nullptr;
    // Only a face of the same family that really has the traits.
    if (!face || face->family != f->face->family || (face->traits & wanted) != wanted) {
        if (c) cairo_font_face_destroy(c);
        return nullptr;
    }
    return ctMake(c, size > 0 ? size : f->size);
}

CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font) { return ctFont(font) ? ctFont(font)->face->traits : 0; }

CFStringRef CTFontCopyFamilyName(CTFontRef font) {
    auto const* f = ctFont(font);
    return f ? CFStringCreateWithCString(kCFAllocatorDefault, f->face->family.c_str(), kCFStringEncodingUTF8) : nullptr;
}

CGFloat CTFontGetSize(CTFontRef font) { return ctFont(font) ? ctFont(font)->size : 0; }

CGFloat CTFontGetAscent(CTFontRef font) {
    auto const* f = ctFont(font);
    return f ? f->face->ft->ascender * f->scale() : 0;
}

// FreeType's descender is negative below the baseline, so the sign is turned: -512 in an em of
// 2048 at size 16 gives 4.
CGFloat CTFontGetDescent(CTFontRef font) {
    auto const* f = ctFont(font);
    return f ? -f->face->ft->descender * f->scale() : 0;
}

// The line height beyond ascent and descent. With height 1200, ascender 900, descender -200 and an
// em of 1000, the gap is 100, or 1 at size 10. A negative gap counts as 0.
CGFloat CTFontGetLeading(CTFontRef font) {
    auto const* f = ctFont(font);
    if (!f) return 0;
    FT_Face ft = f->face->ft;
    double const gap = ft->height - (ft->ascender - ft->descender);
    return gap > 0 ? gap * f->scale() : 0;
}

CGFloat CTFontGetCapHeight(CTFontRef font) {
    auto const* f = ctFont(font);
    if (!f) return 0;
    auto const* os2 = static_cast<TT_OS2 const*>(FT_Get_Sfnt_Table(f->face->ft, FT_SFNT_OS2));
    // The OS/2 table has a cap height from version 2 on; older or missing tables fall back to the
    // ascender.
    return os2 && os2->version >= 2 ? os2->sCapHeight * f->scale() : f->face->ft->ascender * f->scale();
}

std::uint32_t CTFontGetUnitsPerEm(CTFontRef font) { return ctFont(font) ? ctFont(font)->face->ft->units_per_EM : 0; }

void CTFontDrawGlyphs(CTFontRef font, const CGGlyph* glyphs, const CGPoint* positions, std::size_t count,
                      CGContextRef context) {
    auto const* f = ctFont(font);
    auto* x = cg::context(context);
    if (!f || !x || !glyphs || !positions || count == 0 || x->state.textMode == kCGTextInvisible) return;
    cairo_t* cr = x->cr;
    CGAffineTransform const tm = x->state.textMatrix;
    CGPoint const tp = x->textPosition;
    std::vector<cairo_glyph_t> run(count);
    for (std::size_t i = 0; i < count; ++i) {
        CGPoint const p = positions[i];
        // The offset comes from the text position, and the matrix turns and scales each point
        // about it: with an identity matrix, (5, 0) at text position (10, 20) lands on (15, 20).
        run[i] = cairo_glyph_t{glyphs[i], tp.x + tm.a * p.x + tm.c * p.y, tp.y + tm.b * p.x + tm.d * p.y};
    }
    // Glyph outlines are y-up in text space, y-down in cairo's font space.
    cairo_matrix_t fm;
    // Negating c and d does the flip: at size 12 with an identity matrix, yy is -12, so a point
    // one em above the baseline, y -1 in font space, goes to +12.
    cairo_matrix_init(&fm, f->size * tm.a, f->size * tm.b, -f->size * tm.c, -f->size * tm.d, 0, 0);
    // The font library sizes no glyph of 65535 device pixels an em or more,
    // and cairo would answer such a glyph by leaving the context unable to
    // draw ever after. A glyph that large shows nothing of itself in any
    // window: it is drawn as nothing, and as a clip it lets nothing through.
    {
        cairo_matrix_t ctm, device;
        cairo_get_matrix(cr, &ctm);
        cairo_matrix_multiply(&device, &fm, &ctm);
        // The longer of the em's two axes in device pixels: size 12 under a uniform scale of 3000
        // gives 36000, past the limit. The negated comparison below also catches a NaN.
        double const em = std::max(std::hypot(device.xx, device.yx), std::hypot(device.xy, device.yy));
        if (!(em <= kFontLargestEm)) {
            if (x->state.textMode == kCGTextClip) {
                // cairo_clip consumes the current path, so the caller's is set aside and put back.
                // The rectangle encloses nothing, which leaves an empty clip.
                cairo_path_t* path = cairo_copy_path(cr);
                cairo_new_path(cr);
                cairo_rectangle(cr, 0, 0, 0, 0);
                cairo_clip(cr);
                cg::clipUntracked(*x);
                cairo_append_path(cr, path);
                cairo_path_destroy(path);
            }
            return;
        }
    }
    // Filled text in a plain clip comes from the glyph cache; text joining
    // the clip and text through a mask clip need the outlines.
    if (x->state.textMode != kCGTextClip && !x->state.mask && ct::drawGlyphMasks(*x, *f, fm, run.data(), count)) return;
    // The glyph outlines are built in the context's current path, so whatever the caller had there
    // is set aside until the end.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    // Save and restore bracket the font settings only. cairo does not count the path as saved
    // state, so the outlines survive the restore and can be filled or clipped with.
    cairo_save(cr);
    cairo_set_font_face(cr, f->cairo);
    cairo_set_font_matrix(cr, &fm);
    ct::setUnhinted(cr);
    cairo_glyph_path(cr, run.data(), int(count));
    cairo_restore(cr);
    if (x->state.textMode == kCGTextClip) {
        // With the winding rule, overlapping glyphs of the run stay solid where even-odd would cut
        // holes.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        cg::clipUntracked(*x);
    } else {
        x->fillPath(CAIRO_FILL_RULE_WINDING, false);
    }
    // Clears any outlines still there, so that they do not join the caller's path.
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

} // extern "C"
