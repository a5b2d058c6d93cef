#pragma once
// The pictures drawn in place of a page's own: a document icon for a PDF whose first page
// cannot be drawn cheaply, and the "cannot show" picture for a file that cannot be read.
#include "page_thumbnails/rgb_image.h"

namespace page_thumbnails {

// A page of A4 proportions fitted into the box.
BoxSize PageShapeIn(BoxSize box);

// A white page with grey lines of text and a red "PDF" band; the window writes the page count on it.
RgbImage DocumentIcon(BoxSize box);

// A pale grey page with a dark red cross.
RgbImage CannotShowPicture(BoxSize box);

}  // namespace page_thumbnails
