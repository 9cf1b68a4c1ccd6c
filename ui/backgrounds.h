#pragma once
// Backgrounds made of other backgrounds: layers, a choice by pseudo-class,
// a wrapper, a frame line over a background and a rounded outline.
#include "ui/background.h"
#include "ui/line.h"

#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KRUi {

// The merged description of several members: the flags they all allow, the
// largest minimal size and the most frames.
class Backgrounds : public Background {
public:
    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    int length() const override { return length_; }
    Point size() const override { return minimal_; }
    Resize resizeFlags() const override { return flags_; }

    void merge(Background const* member);

private:
    int length_ = 1;
    Resize flags_ = ResizeBoth;
    Point minimal_;
};

// The first layer is on top.
class LayeredBackground : public Backgrounds {
public:
    using Layers = std::vector<KRLib::Ref<Background>>;
    LayeredBackground() = default;
    explicit LayeredBackground(Layers layers);
    LayeredBackground(std::initializer_list<KRLib::Ref<Background>> layers) : LayeredBackground(Layers(layers)) {}

    // Beneath the layers already there.
    void add(KRLib::Ref<Background> layer);
    Layers const& layers() const { return layers_; }

    using Backgrounds::paint;
    void paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const override;
    Color color() const override;
    bool respondsTo(PsuedoClass pc) const override;

private:
    Layers layers_;
};

class BackgroundMapper : public Backgrounds {
public:
    using Map = std::unordered_map<PsuedoClass, KRLib::Ref<Background>>;
    BackgroundMapper() = default;
    BackgroundMapper(std::initializer_list<std::pair<PsuedoClass const, KRLib::Ref<Background>>> entries);

    // Replaces an earlier entry; its merged contribution stays.
    void add(PsuedoClass pc, KRLib::Ref<Background> background);
    KRLib::Ref<Background> get(PsuedoClass pc) const;

    using Backgrounds::paint;
    // Exactly the pseudo-class, else that of 0 painted as 0, else nothing.
    void paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const override;
    Color color() const override;
    bool respondsTo(PsuedoClass pc) const override { return map_.count(pc) != 0; }

private:
    Map map_;
};

class BackgroundWrapper : public Background {
public:
    explicit BackgroundWrapper(KRLib::Ref<Background> wrapped) : wrapped_(std::move(wrapped)) {}

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    void paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const override;
    Point size() const override;
    Resize resizeFlags() const override;
    Color color() const override;
    bool respondsTo(PsuedoClass pc) const override;
    KRLib::Ref<Background> const& wrapped() const { return wrapped_; }

private:
    KRLib::Ref<Background> wrapped_;
};

// The wrapped background, then a line centred on the area's outline. It
// leaves the graphics' draw mode and line attributes set.
class FrameBackground : public BackgroundWrapper {
public:
    FrameBackground(KRLib::Ref<Background> wrapped, LineAttributes line)
        : BackgroundWrapper(std::move(wrapped)), line_(std::move(line)) {}
    using BackgroundWrapper::paint;
    void paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const override;
    LineAttributes const& line() const { return line_; }

private:
    LineAttributes line_;
};

// The wrapped background painted into a rounded rectangle.
class RoundedBackground : public BackgroundWrapper {
public:
    RoundedBackground(KRLib::Ref<Background> wrapped, Point radii)
        : BackgroundWrapper(std::move(wrapped)), radii_(radii) {}
    using BackgroundWrapper::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point radii() const { return radii_; }

private:
    Point radii_;
};

} // namespace KRUi
