#pragma once
// Inside the Core Graphics stand-in, and for the stand-ins built on it
// (Image I/O, Core Text): the objects behind the references and their
// cairo resources.
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/corefoundation/cfobject.h"

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cg {

// Objects compared by identity.
template <class T>
struct Identity : cf::Object {
    static Boolean equal(const T& a, const T& b) { return &a == &b; }
    static CFHashCode hash(const T& a) { return CFHashCode(reinterpret_cast<std::uintptr_t>(&a)); }
    static std::string describe(const T&) { return T::kClassName; }
};

struct ColorSpace : CGColorSpace, Identity<ColorSpace> {
    static constexpr const char* kClassName = "__CGColorSpace";
    std::size_t components;
    explicit ColorSpace(std::size_t n) : components(n) {}
};

struct Color : CGColor, Identity<Color> {
    static constexpr const char* kClassName = "__CGColor";
    std::array<CGFloat, 4> rgba;
    explicit Color(std::array<CGFloat, 4> c) : rgba(c) {}
};

struct Gradient : CGGradient, Identity<Gradient> {
    static constexpr const char* kClassName = "__CGGradient";
    struct Stop {
        CGFloat location;
        std::array<CGFloat, 4> rgba;
    };
    std::vector<Stop> stops;
};

struct Element {
    enum Kind { Move, Line, Quad, Cubic, Close } kind;
    std::array<CGPoint, 3> p{};
};

struct Path : CGPath, Identity<Path> {
    static constexpr const char* kClassName = "__CGPath";
    std::vector<Element> elements;
    // Where the current subpath started, for closing.
    CGPoint start{0, 0};
    bool hasCurrent = false;
    CGPoint current{0, 0};
    void add(Element e);
};

struct DataProvider : CGDataProvider, Identity<DataProvider> {
    static constexpr const char* kClassName = "__CGDataProvider";
    CFDataRef data; // retained
    explicit DataProvider(CFDataRef d) : data(d) {}
    ~DataProvider() { if (data) CFRelease(data); }
};

// An image is an ARGB32 cairo surface that nothing draws into any more.
struct Image : CGImage, Identity<Image> {
    static constexpr const char* kClassName = "__CGImage";
    cairo_surface_t* surface;
    CGDataProviderRef provider = nullptr; // made on first request
    // Tells this image from any other the process ever made, also from one
    // made later at the same address.
    std::uint64_t serial;
    explicit Image(cairo_surface_t* s);
    ~Image();
};
// Adopts the surface, which must be an ARGB32 image surface.
CGImageRef makeImage(cairo_surface_t* surface);
Image* image(CGImageRef ref);

// A clip that cairo cannot hold as a path: an alpha mask in device space.
struct MaskClip {
    cairo_pattern_t* pattern = nullptr;
    cairo_matrix_t matrix{}; // user space when the mask was made
    ~MaskClip() { if (pattern) cairo_pattern_destroy(pattern); }
};

struct ImageDrawMemory;
struct ImageDrawMemoryDeleter {
    void operator()(ImageDrawMemory* m) const;
};

struct Context : CGContext, Identity<Context> {
    static constexpr const char* kClassName = "__CGContext";
    // The clip no clip operation has narrowed, and one whose history is not
    // followed (a path's, a mask's, text's).
    static constexpr std::uint64_t NoClip = 0, UntrackedClip = ~std::uint64_t(0);
    struct State {
        std::array<CGFloat, 4> fill{0, 0, 0, 1};
        std::array<CGFloat, 4> stroke{0, 0, 0, 1};
        CGFloat alpha = 1;
        CGAffineTransform textMatrix{1, 0, 0, 1, 0, 0};
        CGTextDrawingMode textMode = kCGTextFill;
        std::shared_ptr<MaskClip> mask;
        // Names the clip by its history of rectangles since the context was
        // made, but for the last rectangle, which is kept as it was given:
        // two states of one name and last rectangle clip alike.
        std::uint64_t clip = NoClip;
        std::array<std::uint64_t, 11> lastClip{};
        bool hasLastClip = false;
    };
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0;
    int height = 0;
    State state;
    std::vector<State> saved;
    // Layers: the alpha each one composites with when it ends.
    std::vector<CGFloat> layers;
    // The current path was replaced by its stroked outline.
    bool strokedPath = false;
    CGPoint textPosition{0, 0};
    // The colours of one line of a gradient painted along an axis, and the
    // pixels they were painted over: as long as the surface's side at most.
    std::vector<std::uint32_t> lineScratch;
    // Small image draws already made here, made on the first.
    std::unique_ptr<ImageDrawMemory, ImageDrawMemoryDeleter> imageDraws;
    ~Context();

    void save();
    void restore();
    // Paints the current source over the clip, through the mask, with alpha.
    void paint();
    // Fills or strokes the current path with a colour, through the mask.
    void fillPath(cairo_fill_rule_t rule, bool preserve);
    void strokePath(bool preserve);
    void setColor(std::array<CGFloat, 4> const& rgba);
};
Context* context(CGContextRef ref);

// Paints a linear gradient of cairo's (stops and extension set) that runs
// along a device axis over a clip of whole pixels, row by row; false, with
// nothing drawn, when the paint is not of that kind.
bool paintAxisGradient(Context& x, cairo_pattern_t* pattern);
// Paints an image whose space `m` maps onto the device unscaled and on
// whole pixels, under a clip of whole pixels; false, with nothing drawn,
// when the paint is not of that kind.
bool paintAlignedImage(Context& x, Image& image, cairo_matrix_t const& m);

// Narrows the clip's name by a rectangle of user space clipped to now, or
// stops following it.
void clipToRectangle(Context& x, CGRect r);
void clipUntracked(Context& x);

// A draw of a small image with the context's state as cairo's current one
// (the image as source, its clip set): true when the same draw was made
// here before over the same pixels, which are then given the pixels it
// made; otherwise, after cairo's paint, `remember` keeps what it made.
struct ImageDraw {
    bool replay(Context& x, Image const& image, cairo_matrix_t const& ctm, CGRect r);
    void remember(Context& x);
    bool pending = false;
};
// How many draws were given remembered pixels, and what the remembered
// draws hold, in bytes.
std::uint64_t imageDrawsReplayed(Context const& x);
std::size_t imageDrawBytes(Context const& x);

// Appends a CG path to cairo's current path, mapping points by m when given.
void appendPath(cairo_t* cr, Path const& path);

} // namespace cg
