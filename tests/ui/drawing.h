#pragma once
// Drawing through the facade into offscreen images, references drawn
// directly with cairo or by rsvg-convert, and a copy of every result as a
// PNG under the test folder for a person to look at.
#include "tests/support/imagefiles.h"
#include "ui/graphics.h"

#include <cairo.h>

#include <functional>
#include <string>

TestImage drawn(int w, int h, std::function<void(KRUi::Graphics&)> const& paint, std::string const& name);
TestImage cairoReference(int w, int h, std::function<void(cairo_t*)> const& paint);
// The SVG document's body rendered at w x h by rsvg-convert.
TestImage svgReference(int w, int h, std::string const& body, std::string const& name);
