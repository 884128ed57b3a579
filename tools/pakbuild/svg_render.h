// The librsvg-to-cairo steps that the picture converter and the icons share.
#pragma once

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>

// Opens the SVG file at path; the handle, or null with *error set as below.
RsvgHandle* open_svg(const std::string& path, std::string* error);

// Renders svg into a new ARGB32 (premultiplied) surface of width x height through viewport and
// releases svg; the surface, or null with *error set ("path: message", with the line when known).
cairo_surface_t* render_svg_surface(RsvgHandle* svg, const RsvgRectangle& viewport, int width, int height,
                                    const std::string& path, std::string* error);
